// Page bytes to text as browsers read them: one table of the ways a page states (or hides) its charset.
#include <gtest/gtest.h>

#include <string>

#include "vl/pageencoding.h"
#include "vl/text.h"

namespace {

using vl::PageEncodingSource;

// The bytes of `text` in a code page.
std::string Encoded(UINT codePage, const std::wstring& text) {
  std::string out;
  // EXPECT rather than ASSERT, because gtest's ASSERT macros cannot be used in a function that
  // returns a value.
  EXPECT_TRUE(vl::WideToCodePage(codePage, text, &out)) << codePage;
  return out;
}

// A head of exactly `at` bytes before the declaration (a comment pads it).
std::string PaddedTo(std::size_t at) {
  std::string head = "<html><head><title>t</title><!--";
  std::string tail = "-->";
  // The fixed parts take 32 and 3 bytes, so at must be at least 35 or the unsigned subtraction
  // wraps. For 990 the comment is filled with 955 x's.
  return head + std::string(at - head.size() - tail.size(), 'x') + tail;
}

// One row of the table: bytes and transport are the input, codePage and source must match exactly,
// and text need only occur somewhere in the result.
struct Case {
  const char* name;
  std::string bytes;
  std::string transport;
  UINT codePage;
  PageEncodingSource source;
  std::wstring text;  // found in the decoded page
};

TEST(PageEncoding, SniffsAsBrowsersDo) {
  // In code page 1252 each accented letter is a single high byte followed by ASCII, which is not
  // valid UTF-8, so the undeclared page cannot pass as UTF-8.
  const std::wstring french =
      L"<p>Le caf\u00e9 est servi tr\u00e8s chaud, la cr\u00e8me fra\u00eeche \u00e0 part. D\u00e9j\u00e0 "
      L"l'\u00e9t\u00e9 s'ach\u00e8ve et les \u00e9l\u00e8ves r\u00e9p\u00e8tent leurs le\u00e7ons.</p>";
  // The expected texts below are cut from this string; index 3 is the first character after the
  // <p> tag.
  const std::wstring chinese =
      L"<p>\u4e2d\u534e\u4eba\u6c11\u5171\u548c\u56fd\u662f\u5de5\u4eba\u9636\u7ea7\u9886\u5bfc\u7684"
      L"\u3001\u4ee5\u5de5\u519c\u8054\u76df\u4e3a\u57fa\u7840\u7684\u4eba\u6c11\u6c11\u4e3b\u4e13\u653f"
      L"\u7684\u793e\u4f1a\u4e3b\u4e49\u56fd\u5bb6\u3002</p>";
  const std::string utf8Meta = "<meta charset=\"utf-8\">";
  // C3 A9 is é in UTF-8 but two letters in a single-byte page, so finding "café" also proves which
  // decoder ran.
  const std::string body = "<body><p>caf\xC3\xA9</p></body>";
  std::string gbkBad = "<meta charset=gbk>" + Encoded(936, chinese);
  // The 3 passes the tag and the 4 passes two double-byte characters. The expected text is
  // therefore characters 3 and 4, one U+FFFD, then characters 5 to 8.
  gbkBad.insert(gbkBad.find("<p>") + 3 + 4, "\xFF");  // one stray byte after two characters
  // The lengths are given because the literals contain zero bytes, which would otherwise end them.
  // The 12 bytes are six units: <p>, é, a zero and x.
  const std::string utf16 = std::string("\xFF\xFE", 2) + std::string("<\0p\0>\0\xE9\0\0\0x\0", 12);
  const std::string utf16be = std::string("\xFE\xFF", 2) + std::string("\0<\0p\0>\x4E\x2D", 8);
  // The rows pin the order of precedence: byte order mark, transport, meta, then the bytes
  // themselves. The 22-byte meta covers bytes 990 to 1011, 1007 to 1028 or 1020 to 1041, and each
  // counts as Prescan although two run past 1024; the one at 70000 counts as Head. GBK found by
  // the detector is reported as 54936, declared GBK as 936. Some literals are split because a hex
  // escape would swallow a following a or b as another digit.
  const Case cases[] = {
      {"undeclared UTF-8",
       "<p>Play\xE2\x80\xA6"
       "and Pay</p>",
       "", 65001, PageEncodingSource::Utf8Bytes, L"Play\u2026and Pay"},
      {"undeclared Latin-1", vl::ToUtf8(L"") + Encoded(1252, french), "", 1252, PageEncodingSource::Detector,
       L"cr\u00e8me fra\u00eeche"},
      {"undeclared GBK", Encoded(936, chinese), "", 54936, PageEncodingSource::Detector, chinese.substr(3, 6)},
      {"meta at byte 990", PaddedTo(990) + utf8Meta + body, "", 65001, PageEncodingSource::Prescan, L"caf\u00e9"},
      {"meta at byte 1007 (across the 1024th byte)", PaddedTo(1007) + utf8Meta + body, "", 65001,
       PageEncodingSource::Prescan, L"caf\u00e9"},
      {"meta at byte 1020", PaddedTo(1020) + utf8Meta + body, "", 65001, PageEncodingSource::Prescan, L"caf\u00e9"},
      {"meta at byte 70000, still in the head", PaddedTo(70000) + "<meta charset=\"windows-1251\">" + "<p>\xCF\xF0</p>",
       "", 1251, PageEncodingSource::Head, L"\u041f\u0440"},
      {"meta in the body counts for nothing",
       "<head></head><body>" + std::string(2000, ' ') + "<meta charset=windows-1251><p>caf\xC3\xA9</p>", "", 65001,
       PageEncodingSource::Utf8Bytes, L"caf\u00e9"},
      {"meta inside a script of the head is not markup",
       "<head><script>" + std::string(2000, ' ') +
           "document.write('<meta charset=windows-1251>')</script>"
           "</head><p>caf\xC3\xA9</p>",
       "", 65001, PageEncodingSource::Utf8Bytes, L"caf\u00e9"},
      {"meta in a comment", "<!-- <meta charset=windows-1251> --><p>caf\xC3\xA9</p>", "", 65001,
       PageEncodingSource::Utf8Bytes, L"caf\u00e9"},
      {"http-equiv content type",
       "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=ISO-8859-1\"><p>\xE9\x80", "", 1252,
       PageEncodingSource::Prescan, L"\u00e9\u20ac"},
      {"content without http-equiv declares nothing", "<meta content=\"text/html; charset=windows-1251\"><p>\xC3\xA9",
       "", 65001, PageEncodingSource::Utf8Bytes, L"\u00e9"},
      {"a meta claiming UTF-16 means UTF-8", "<meta charset=utf-16><p>\xC3\xA9", "", 65001, PageEncodingSource::Prescan,
       L"\u00e9"},
      {"an unknown label is passed over", "<meta charset=ut><meta charset=windows-1251><p>\xCF", "", 1251,
       PageEncodingSource::Prescan, L"\u041f"},
      {"UTF-8 byte order mark", "\xEF\xBB\xBF<meta charset=windows-1251><p>caf\xC3\xA9", "windows-1251", 65001,
       PageEncodingSource::ByteOrderMark, L"caf\u00e9"},
      {"UTF-16LE byte order mark, zero bytes kept", utf16, "", 1200, PageEncodingSource::ByteOrderMark,
       std::wstring(L"<p>\u00e9\0x", 6)},
      {"UTF-16BE byte order mark", utf16be, "", 1201, PageEncodingSource::ByteOrderMark, L"<p>\u4e2d"},
      {"the transport's charset wins over the meta", "<meta charset=utf-8><p>\xCF\xF0", "windows-1251", 1251,
       PageEncodingSource::Transport, L"\u041f\u0440"},
      {"an unknown transport label leaves the meta", "<meta charset=windows-1251><p>\xCF", "x-klingon", 1251,
       PageEncodingSource::Prescan, L"\u041f"},
      {"GBK with one bad byte keeps the rest", gbkBad, "", 936, PageEncodingSource::Prescan,
       chinese.substr(3, 2) + L"\uFFFD" + chinese.substr(5, 4)},
      {"gbk's lone 0x80 is the euro sign (the gb18030 decoder)",
       "<meta charset=gb2312><p>a\x80"
       "b",
       "", 936, PageEncodingSource::Prescan, L"a\u20acb"},
      {"iso-8859-9 is read as windows-1254", "<meta charset=iso-8859-9><p>\x80\xFD", "", 1254,
       PageEncodingSource::Prescan, L"\u20ac\u0131"},
      {"windows-1252 bytes the code page leaves out",
       "<meta charset=windows-1252><p>a\x81"
       "b",
       "", 1252, PageEncodingSource::Prescan, L"a\u0081b"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const vl::PageEncoding found = vl::SniffPageEncoding(c.bytes, c.transport);
    EXPECT_EQ(found.codePage, c.codePage);
    // Compared as int so that a failure prints the values as numbers.
    EXPECT_EQ(static_cast<int>(found.source), static_cast<int>(c.source));
    // DecodePage gets the same two inputs rather than the encoding found above, so its own choice
    // is tested as well.
    const std::wstring text = vl::DecodePage(c.bytes, c.transport);
    // The search goes by string length, so expected text with a zero character in it is matched in
    // full.
    EXPECT_NE(text.find(c.text), std::wstring::npos) << vl::ToUtf8(text.substr(0, 300));
  }
}

// The parameter name matches in any case, spaces around the equals sign and quotes around the
// value are dropped, and the value keeps its own case and ends at the next semicolon.
TEST(PageEncoding, ContentTypeCharsets) {
  EXPECT_EQ(vl::CharsetOfContentType("text/html; charset=UTF-8"), "UTF-8");
  EXPECT_EQ(vl::CharsetOfContentType("text/html;charset=\"windows-1251\""), "windows-1251");
  EXPECT_EQ(vl::CharsetOfContentType("text/html; Charset = gbk; q=1"), "gbk");
  EXPECT_EQ(vl::CharsetOfContentType("text/html"), "");
  // Here the text stands where the media type belongs, so it is not a parameter and yields
  // nothing.
  EXPECT_EQ(vl::CharsetOfContentType("charset=utf-8"), "");
}

// Plain ASCII is valid UTF-8 too, yet the source reported is Locale, not Utf8Bytes. The code page
// is left unchecked because it depends on the locale; ASCII text decodes the same here.
TEST(PageEncoding, UndeclaredAsciiPagesFallToTheLocaleCodePage) {
  const vl::PageEncoding e = vl::SniffPageEncoding("<p>plain</p>");
  EXPECT_EQ(static_cast<int>(e.source), static_cast<int>(PageEncodingSource::Locale));
  EXPECT_EQ(vl::DecodePage("<p>plain</p>"), L"<p>plain</p>");
}

}  // namespace
