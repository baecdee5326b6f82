// Encoding sniffing for page bytes, as browsers do it (see vl/pageencoding.h).
#include "vl/pageencoding.h"

#include <uchardet.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <vector>

#include "vl/text.h"

namespace vl {
namespace {

constexpr UINT kUtf8 = 65001, kUtf16Le = 1200, kUtf16Be = 1201, kWindows1252 = 1252;
constexpr std::size_t kPrescanBytes = 1024;
// The detector's guess settles within the first part of a page; reading it all costs time only.
constexpr std::size_t kDetectorBytes = 256 * 1024;

std::atomic<UINT (*)()> g_ansiSource{nullptr};

UINT LocaleCodePage() {
  UINT (*source)() = g_ansiSource.load();
  const UINT cp = source ? source() : kWindows1252;
  return cp && !CodePageName(cp).empty() ? cp : kWindows1252;
}

bool IsSpace(unsigned char c) { return c == 0x09 || c == 0x0A || c == 0x0C || c == 0x0D || c == 0x20; }
char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; }
bool IsAlpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

bool StartsNoCase(std::string_view s, std::size_t at, std::string_view word) {
  if (at + word.size() > s.size()) return false;
  for (std::size_t i = 0; i < word.size(); ++i)
    if (Lower(s[at + i]) != word[i]) return false;
  return true;
}

// The standard's "get an encoding" with the few labels browsers read differently from the
// code page of the same name.
UINT CodePageOfLabel(std::string_view label) {
  while (!label.empty() && IsSpace(label.front())) label.remove_prefix(1);
  while (!label.empty() && IsSpace(label.back())) label.remove_suffix(1);
  std::string key;
  for (char c : label) key += Lower(c);
  if (key == "iso-8859-9" || key == "iso8859-9" || key == "latin5" || key == "l5") return 1254;
  if (key == "x-user-defined") return kWindows1252;
  const UINT cp = CodePageFromCharset(key);
  return cp && !CodePageName(cp).empty() ? cp : 0;
}

// A declaration inside the bytes it was read from cannot claim UTF-16.
UINT DeclaredCodePage(std::string_view label) {
  const UINT cp = CodePageOfLabel(label);
  return cp == kUtf16Le || cp == kUtf16Be ? kUtf8 : cp;
}

// "extract a character encoding from a meta element".
std::string CharsetFromContent(std::string_view s) {
  std::size_t at = 0;
  while (true) {
    std::size_t found = std::string_view::npos;
    for (std::size_t i = at; i + 7 <= s.size(); ++i)
      if (StartsNoCase(s, i, "charset")) {
        found = i;
        break;
      }
    if (found == std::string_view::npos) return {};
    std::size_t p = found + 7;
    while (p < s.size() && IsSpace(s[p])) ++p;
    if (p >= s.size() || s[p] != '=') {
      at = p;
      continue;
    }
    ++p;
    while (p < s.size() && IsSpace(s[p])) ++p;
    if (p >= s.size()) return {};
    if (s[p] == '"' || s[p] == '\'') {
      const std::size_t close = s.find(s[p], p + 1);
      return close == std::string_view::npos ? std::string() : std::string(s.substr(p + 1, close - p - 1));
    }
    std::size_t end = p;
    while (end < s.size() && !IsSpace(s[end]) && s[end] != ';') ++end;
    return std::string(s.substr(p, end - p));
  }
}

struct Attribute {
  std::string name, value;
};

// "get an attribute": false when there is none (at '>' or the end of the bytes).
bool GetAttribute(std::string_view s, std::size_t& p, Attribute* a) {
  auto end = [&] { return p >= s.size(); };
  while (!end() && (IsSpace(s[p]) || s[p] == '/')) ++p;
  if (end() || s[p] == '>') return false;
  a->name.clear();
  a->value.clear();
  while (true) {
    if (end()) return false;
    const char c = s[p];
    if (c == '=' && !a->name.empty()) {
      ++p;
      break;
    }
    if (IsSpace(c)) {
      while (!end() && IsSpace(s[p])) ++p;
      if (end()) return false;
      if (s[p] != '=') return true;
      ++p;
      break;
    }
    if (c == '/' || c == '>') return true;
    a->name += Lower(c);
    ++p;
  }
  while (!end() && IsSpace(s[p])) ++p;
  if (end()) return false;
  if (s[p] == '"' || s[p] == '\'') {
    const char quote = s[p++];
    while (true) {
      if (end()) return false;
      if (s[p] == quote) {
        ++p;
        return true;
      }
      a->value += Lower(s[p++]);
    }
  }
  if (s[p] == '>') return true;
  while (!end() && !IsSpace(s[p]) && s[p] != '>') a->value += Lower(s[p++]);
  return !end();
}

// A <meta> whose attributes start at p; the code page it declares or 0. p ends after its attributes.
UINT MetaCodePage(std::string_view s, std::size_t& p) {
  std::vector<std::string> seen;
  bool gotPragma = false;
  int needPragma = -1;  // unknown
  std::string charset;
  Attribute a;
  while (GetAttribute(s, p, &a)) {
    bool repeated = false;
    for (const auto& n : seen) repeated = repeated || n == a.name;
    if (repeated) continue;
    seen.push_back(a.name);
    if (a.name == "http-equiv") {
      gotPragma = gotPragma || a.value == "content-type";
    } else if (a.name == "content") {
      if (charset.empty()) {
        std::string c = CharsetFromContent(a.value);
        if (!c.empty()) {
          charset = std::move(c);
          needPragma = 1;
        }
      }
    } else if (a.name == "charset") {
      charset = a.value;
      needPragma = 0;
    }
  }
  if (needPragma == -1 || (needPragma == 1 && !gotPragma)) return 0;
  return DeclaredCodePage(charset);
}

// Skips a tag's name and attributes from p (just after "<" or "</").
void SkipTag(std::string_view s, std::size_t& p) {
  while (p < s.size() && !IsSpace(s[p]) && s[p] != '/' && s[p] != '>') ++p;
  Attribute a;
  while (GetAttribute(s, p, &a)) {
  }
}

std::size_t AfterComment(std::string_view s, std::size_t at) {
  // The "-->" may share its dashes with the "<!--".
  const std::size_t close = s.find("-->", at + 2);
  return close == std::string_view::npos ? s.size() : close + 3;
}

// The prescan of the HTML standard. Tags begin within the first 1024 bytes; a tag that begins
// there is read to its end, so a declaration across the boundary is found whole.
UINT Prescan(std::string_view s) {
  const std::size_t limit = std::min(s.size(), kPrescanBytes);
  std::size_t p = 0;
  while (p < limit) {
    if (s[p] != '<') {
      ++p;
      continue;
    }
    if (s.compare(p, 4, "<!--") == 0) {
      p = AfterComment(s, p + 2);
      continue;
    }
    if (StartsNoCase(s, p + 1, "meta") && p + 5 < s.size() && (IsSpace(s[p + 5]) || s[p + 5] == '/')) {
      std::size_t q = p + 6;
      if (UINT cp = MetaCodePage(s, q)) return cp;
      p = q + 1;
      continue;
    }
    if (p + 1 < s.size() && (IsAlpha(s[p + 1]) || (s[p + 1] == '/' && p + 2 < s.size() && IsAlpha(s[p + 2])))) {
      std::size_t q = p + (s[p + 1] == '/' ? 2 : 1);
      SkipTag(s, q);
      p = q + 1;
      continue;
    }
    if (p + 1 < s.size() && (s[p + 1] == '!' || s[p + 1] == '/' || s[p + 1] == '?')) {
      const std::size_t close = s.find('>', p + 1);
      p = close == std::string_view::npos ? s.size() : close + 1;
      continue;
    }
    ++p;
  }
  return 0;
}

bool IsHeadElement(std::string_view name) {
  static constexpr std::string_view kHead[] = {"html",   "head", "meta",     "link",     "title",    "style",
                                               "script", "base", "noscript", "template", "basefont", "bgsound"};
  for (auto h : kHead)
    if (name == h) return true;
  return false;
}

bool IsRawText(std::string_view name) {
  return name == "script" || name == "style" || name == "title" || name == "textarea" || name == "noscript" ||
         name == "xmp" || name == "noframes" || name == "template";
}

// A declaration past the prescan's reach but still in the head: a browser that meets it while
// parsing starts again in that encoding. The walk ends where the body's content begins.
UINT HeadCodePage(std::string_view s) {
  std::size_t p = 0;
  while ((p = s.find('<', p)) != std::string_view::npos) {
    if (s.compare(p, 4, "<!--") == 0) {
      p = AfterComment(s, p + 2);
      continue;
    }
    const bool closing = p + 1 < s.size() && s[p + 1] == '/';
    std::size_t q = p + (closing ? 2 : 1);
    if (q >= s.size() || !IsAlpha(s[q])) {
      if (q < s.size() && (s[q] == '!' || s[q] == '?' || closing)) {
        const std::size_t close = s.find('>', q);
        p = close == std::string_view::npos ? s.size() : close + 1;
      } else {
        ++p;
      }
      continue;
    }
    std::string name;
    while (q < s.size() && !IsSpace(s[q]) && s[q] != '/' && s[q] != '>') name += Lower(s[q++]);
    if (closing) {
      if (name == "head") return 0;
      SkipTag(s, q);
      p = q + 1;
      continue;
    }
    if (!IsHeadElement(name)) return 0;
    if (name == "meta") {
      if (UINT cp = MetaCodePage(s, q)) return cp;
      p = q + 1;
      continue;
    }
    SkipTag(s, q);
    if (IsRawText(name)) {
      // The element's text is not markup: look for its end tag.
      const std::string end = "</" + name;
      std::size_t at = q;
      while ((at = s.find("</", at)) != std::string_view::npos && !StartsNoCase(s, at, end)) at += 2;
      if (at == std::string_view::npos) return 0;
      q = at;
    }
    p = q + 1;
  }
  return 0;
}

// Valid UTF-8 with at least one character beyond ASCII (a sequence cut by the end of the bytes counts).
bool LooksUtf8(std::string_view s, bool* beyondAscii) {
  *beyondAscii = false;
  std::size_t i = 0;
  const std::size_t n = s.size();
  while (i < n) {
    const auto b = static_cast<unsigned char>(s[i]);
    if (b < 0x80) {
      ++i;
      continue;
    }
    int length = 0;
    unsigned char low = 0x80, high = 0xBF;
    if (b >= 0xC2 && b <= 0xDF) length = 2;
    else if (b == 0xE0) length = 3, low = 0xA0;
    else if (b == 0xED) length = 3, high = 0x9F;
    else if (b >= 0xE1 && b <= 0xEF) length = 3;
    else if (b == 0xF0) length = 4, low = 0x90;
    else if (b >= 0xF1 && b <= 0xF3) length = 4;
    else if (b == 0xF4) length = 4, high = 0x8F;
    else return false;
    for (int k = 1; k < length; ++k) {
      if (i + k >= n) return *beyondAscii = true;  // cut short by the end
      const auto c = static_cast<unsigned char>(s[i + k]);
      if (c < (k == 1 ? low : 0x80) || c > (k == 1 ? high : 0xBF)) return false;
    }
    *beyondAscii = true;
    i += length;
  }
  return true;
}

UINT DetectorCodePage(std::string_view s) {
  uchardet_t detector = uchardet_new();
  if (!detector) return 0;
  s = s.substr(0, std::min(s.size(), kDetectorBytes));
  UINT cp = 0;
  if (uchardet_handle_data(detector, s.data(), s.size()) == 0) {
    uchardet_data_end(detector);
    const char* name = uchardet_get_charset(detector);
    if (name && *name && std::strcmp(name, "ASCII") != 0) cp = CodePageOfLabel(name);
  }
  uchardet_delete(detector);
  // A guess of UTF-16 for bytes without a byte order mark is not one a browser makes.
  return cp == kUtf16Le || cp == kUtf16Be ? 0 : cp;
}

std::string FromUtf16(std::string_view bytes, bool bigEndian) {
  std::string out;
  out.reserve(bytes.size());
  auto unit = [&](std::size_t i) -> char32_t {
    const auto a = static_cast<unsigned char>(bytes[i]), b = static_cast<unsigned char>(bytes[i + 1]);
    return bigEndian ? (a << 8 | b) : (b << 8 | a);
  };
  std::size_t i = 0;
  for (; i + 1 < bytes.size(); i += 2) {
    char32_t u = unit(i);
    if (u >= 0xD800 && u <= 0xDBFF && i + 3 < bytes.size()) {
      const char32_t u2 = unit(i + 2);
      if (u2 >= 0xDC00 && u2 <= 0xDFFF) {
        AppendUtf8(out, 0x10000 + ((u - 0xD800) << 10) + (u2 - 0xDC00));
        i += 2;
        continue;
      }
    }
    AppendUtf8(out, u >= 0xD800 && u <= 0xDFFF ? 0xFFFD : u);
  }
  if (i < bytes.size()) AppendUtf8(out, 0xFFFD);  // an odd byte at the end
  return out;
}

// windows-1252 as browsers have it: the five bytes the code page leaves out map to C1 controls.
std::string From1252(std::string_view bytes) {
  static const char16_t kHigh[32] = {0x20AC, 0x81,   0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                     0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x8D,   0x017D, 0x8F,
                                     0x90,   0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                     0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x9D,   0x017E, 0x0178};
  std::string out;
  out.reserve(bytes.size() + bytes.size() / 8);
  for (unsigned char c : bytes) AppendUtf8(out, c >= 0x80 && c < 0xA0 ? kHigh[c - 0x80] : c);
  return out;
}

}  // namespace

void SetAnsiCodePageSource(UINT (*source)()) { g_ansiSource.store(source); }

std::string CharsetOfContentType(std::string_view type) {
  const std::size_t semi = type.find(';');
  if (semi == std::string_view::npos) return {};
  std::string c = CharsetFromContent(type.substr(semi + 1));
  while (!c.empty() && (IsSpace(c.back()) || c.back() == ';')) c.pop_back();
  return c;
}

PageEncoding SniffPageEncoding(std::string_view bytes, std::string_view transportCharset) {
  using S = PageEncodingSource;
  if (bytes.starts_with("\xEF\xBB\xBF")) return {kUtf8, S::ByteOrderMark};
  if (bytes.starts_with("\xFE\xFF")) return {kUtf16Be, S::ByteOrderMark};
  if (bytes.starts_with("\xFF\xFE")) return {kUtf16Le, S::ByteOrderMark};
  if (UINT cp = CodePageOfLabel(transportCharset)) return {cp, S::Transport};
  if (UINT cp = Prescan(bytes)) return {cp, S::Prescan};
  if (UINT cp = HeadCodePage(bytes)) return {cp, S::Head};
  bool beyondAscii = false;
  if (LooksUtf8(bytes, &beyondAscii))
    return beyondAscii ? PageEncoding{kUtf8, S::Utf8Bytes} : PageEncoding{LocaleCodePage(), S::Locale};
  if (UINT cp = DetectorCodePage(bytes)) return {cp, S::Detector};
  return {LocaleCodePage(), S::Locale};
}

std::string DecodePageToUtf8(std::string_view bytes, PageEncoding encoding) {
  const UINT cp = encoding.codePage;
  if (cp == kUtf8) {
    if (bytes.starts_with("\xEF\xBB\xBF")) bytes.remove_prefix(3);
    bool beyondAscii = false;
    if (LooksUtf8(bytes, &beyondAscii) && (bytes.empty() || (bytes.back() & 0x80) == 0)) return std::string(bytes);
    return ToUtf8(FromUtf8(bytes));  // each broken sequence becomes one U+FFFD
  }
  if (cp == kUtf16Le || cp == kUtf16Be) {
    if (bytes.starts_with("\xFF\xFE") || bytes.starts_with("\xFE\xFF")) bytes.remove_prefix(2);
    return FromUtf16(bytes, cp == kUtf16Be);
  }
  if (cp == kWindows1252) return From1252(bytes);
  std::wstring wide;
  // Browsers decode every GBK label with the gb18030 decoder, which gives every byte pair a character.
  if (CodePageToWideLenient(cp == 936 ? 54936 : cp, bytes, &wide)) return ToUtf8(wide);
  return From1252(bytes);
}

std::string DecodePageToUtf8(std::string_view bytes, std::string_view transportCharset) {
  return DecodePageToUtf8(bytes, SniffPageEncoding(bytes, transportCharset));
}

std::wstring DecodePage(std::string_view bytes, std::string_view transportCharset) {
  return FromUtf8(DecodePageToUtf8(bytes, transportCharset));
}

}  // namespace vl
