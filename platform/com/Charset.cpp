// Charset labels as pages and HTTP headers write them, mapped to the Windows code page that decodes them.
#include <string>
#include <unordered_map>

#include "vl/text.h"

namespace vl {

namespace {

// Turns a charset label into a code page number by trimming it, lowering its ASCII capitals and
// looking it up in a fixed table that is built on first use. CodePageFromCharset is the way in,
// and it returns 0 for a label that is empty, too long or unknown. Each number in the table also
// has a row in kCodePages in CodePage.cpp; a new number needs a row there too, or conversions with
// it fail.
const std::unordered_map<std::string, UINT>& Labels() {
  // Keys must be lower case, because the label is lowered before the lookup and a key with a
  // capital could not match. Related names may share a number: gb2312 and gbk both give 936, while
  // gb18030 has its own, 54936. Plain utf-16 is taken as little-endian, 1200.
  static const std::unordered_map<std::string, UINT> labels = {
      {"utf-8", 65001},
      {"utf8", 65001},
      {"unicode-1-1-utf-8", 65001},
      {"x-unicode20utf8", 65001},
      // Browsers read Latin-1 and ASCII as windows-1252.
      {"windows-1252", 1252},
      {"cp1252", 1252},
      {"x-cp1252", 1252},
      {"iso-8859-1", 1252},
      {"iso8859-1", 1252},
      {"iso_8859-1", 1252},
      {"latin1", 1252},
      {"l1", 1252},
      {"us-ascii", 1252},
      {"ascii", 1252},
      {"ansi_x3.4-1968", 1252},
      {"cp819", 1252},
      {"ibm819", 1252},
      {"csisolatin1", 1252},
      {"shift_jis", 932},
      {"shift-jis", 932},
      {"sjis", 932},
      {"x-sjis", 932},
      {"ms_kanji", 932},
      {"windows-31j", 932},
      {"csshiftjis", 932},
      {"cp932", 932},
      {"gb2312", 936},
      {"gbk", 936},
      {"x-gbk", 936},
      {"cp936", 936},
      {"chinese", 936},
      {"csgb2312", 936},
      {"gb_2312-80", 936},
      {"iso-ir-58", 936},
      {"windows-936", 936},
      {"gb18030", 54936},
      {"euc-kr", 949},
      {"ks_c_5601-1987", 949},
      {"ks_c_5601-1989", 949},
      {"ksc5601", 949},
      {"ksc_5601", 949},
      {"korean", 949},
      {"windows-949", 949},
      {"cp949", 949},
      {"cseuckr", 949},
      {"big5", 950},
      {"big5-hkscs", 950},
      {"cn-big5", 950},
      {"x-x-big5", 950},
      {"csbig5", 950},
      {"cp950", 950},
      {"euc-jp", 51932},
      {"x-euc-jp", 51932},
      {"cseucpkdfmtjapanese", 51932},
      {"iso-2022-jp", 50220},
      {"csiso2022jp", 50220},
      {"iso-8859-2", 28592},
      {"iso8859-2", 28592},
      {"iso_8859-2", 28592},
      {"latin2", 28592},
      {"l2", 28592},
      {"csisolatin2", 28592},
      {"iso-8859-3", 28593},
      {"iso-8859-4", 28594},
      {"iso-8859-5", 28595},
      {"cyrillic", 28595},
      {"iso-8859-6", 28596},
      {"arabic", 28596},
      {"iso-8859-7", 28597},
      {"greek", 28597},
      {"iso-8859-8", 28598},
      {"hebrew", 28598},
      {"iso-8859-9", 28599},
      {"latin5", 28599},
      {"iso-8859-13", 28603},
      {"iso-8859-15", 28605},
      {"iso8859-15", 28605},
      {"latin9", 28605},
      {"l9", 28605},
      {"koi8-r", 20866},
      {"koi8", 20866},
      {"koi", 20866},
      {"cskoi8r", 20866},
      {"koi8-u", 21866},
      {"koi8-ru", 21866},
      {"windows-1250", 1250},
      {"cp1250", 1250},
      {"x-cp1250", 1250},
      {"windows-1251", 1251},
      {"cp1251", 1251},
      {"x-cp1251", 1251},
      {"windows-1253", 1253},
      {"cp1253", 1253},
      {"windows-1254", 1254},
      {"cp1254", 1254},
      {"windows-1255", 1255},
      {"cp1255", 1255},
      {"windows-1256", 1256},
      {"cp1256", 1256},
      {"windows-1257", 1257},
      {"cp1257", 1257},
      {"windows-1258", 1258},
      {"cp1258", 1258},
      {"windows-874", 874},
      {"tis-620", 874},
      {"iso-8859-11", 874},
      {"dos-874", 874},
      {"ibm866", 866},
      {"cp866", 866},
      {"866", 866},
      {"macintosh", 10000},
      {"mac", 10000},
      {"x-mac-roman", 10000},
      {"utf-16", 1200},
      {"utf-16le", 1200},
      {"unicode", 1200},
      {"ucs-2", 1200},
      {"utf-16be", 1201},
      {"unicodefffe", 1201},
  };
  return labels;
}

// Tests these five characters directly, so the result does not depend on the locale and a negative
// char is just no match.
bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f'; }

}  // namespace

// A label made of a space, "Latin1" and a line end is trimmed to "Latin1", lowered to "latin1" and
// gives 1252. Trimming moves only the local view, not the caller's text. Quotes are not trimmed,
// so a quoted label gives 0.
UINT CodePageFromCharset(std::string_view label) {
  while (!label.empty() && IsSpace(label.front())) label.remove_prefix(1);
  while (!label.empty() && IsSpace(label.back())) label.remove_suffix(1);
  // Measured after trimming. Every key is far shorter than 64 characters, so the limit turns away
  // no known label and keeps the copy small.
  if (label.empty() || label.size() > 64) return 0;
  std::string key(label);
  for (char& c : key)
    if (c >= 'A' && c <= 'Z') c += 32;
  auto it = Labels().find(key);
  return it == Labels().end() ? 0 : it->second;
}

}  // namespace vl
