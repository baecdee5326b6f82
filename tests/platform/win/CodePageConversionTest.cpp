// MultiByteToWideChar on bytes the code page does not define: replaced by default, refused only
// when the caller passes MB_ERR_INVALID_CHARS; the size it reports is the size it writes.
#include <gtest/gtest.h>

#include <string>

#include "vl/winsystem.h"

namespace {

// Runs a table of byte strings through MultiByteToWideChar, once without flags and once with
// MB_ERR_INVALID_CHARS, and checks both passes against a single expected text per row. A pass
// first asks for the size with a null buffer and then converts into a larger buffer, so the two
// return values can be compared. A second test covers the buffer that is too short.
struct BadByteCase {
  const char* name;
  UINT codePage;
  std::string bytes;
  std::wstring lenient;  // without flags
  bool strictFails;      // with MB_ERR_INVALID_CHARS: fails, or gives `lenient` too
};

// The number of U+FFFD depends on how far the bytes stay well formed: E2 82 is a valid start of a
// three-byte sequence and gives one, while A0 may not follow ED, so ED A0 80 gives three. The 1252
// literal is split because \x81b would be read as one hex escape.
const BadByteCase kCases[] = {
    {"UTF-8 stray 0xFF", CP_UTF8, "caf\xC3\xA9 \xFF<p>", L"caf\u00e9 \uFFFD<p>", true},
    {"UTF-8 sequence cut short is one replacement", CP_UTF8, "a\xE2\x82<b", L"a\uFFFD<b", true},
    {"UTF-8 sequence cut by the end", CP_UTF8, "ok\xF0\x9F\x98", L"ok\uFFFD", true},
    {"UTF-8 encoded surrogate", CP_UTF8, "\xED\xA0\x80x", L"\uFFFD\uFFFD\uFFFDx", true},
    {"1252 0x81 is the C1 control", 1252,
     "a\x81"
     "b\x80",
     L"a\u0081b\u20ac", false},
    {"1250 0x98 is the C1 control", 1250, "\x98\x8A", L"\u0098\u0160", false},
    {"Shift-JIS lone lead byte at the end", 932, "\x93\xFA\x96\x7B\x82", L"\u65e5\u672c\uFFFD", true},
    {"Shift-JIS lone lead byte in the middle", 932, "\x93\xFA\x82<p>\x96\x7B", L"\u65e5\uFFFD<p>\u672c", true},
    {"Shift-JIS unassigned pair is one replacement", 932, "a\x85\x40z", L"a\uFFFDz", true},
    {"GBK lone lead byte before markup", 936, "\xD6\xD0\xB1\"x\"", L"\u4e2d\uFFFD\"x\"", true},
};

TEST(CodePageConversion, BytesThePageDoesNotDefineAreReplacedUnlessTheCallerRefusesThem) {
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    const int size = static_cast<int>(c.bytes.size());
    for (DWORD flags : {DWORD{0}, MB_ERR_INVALID_CHARS}) {
      SCOPED_TRACE(flags ? "MB_ERR_INVALID_CHARS" : "no flags");
      const bool fails = flags && c.strictFails;
      SetLastError(0);
      const int needed = MultiByteToWideChar(c.codePage, flags, c.bytes.data(), size, nullptr, 0);
      // The eight spare characters leave room for a result that is too long, and the '#' filling
      // shows whether a refused call touched the buffer.
      std::wstring out(c.lenient.size() + 8, L'#');
      const int written =
          MultiByteToWideChar(c.codePage, flags, c.bytes.data(), size, out.data(), static_cast<int>(out.size()));
      if (fails) {
        EXPECT_EQ(needed, 0);
        EXPECT_EQ(written, 0);
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NO_UNICODE_TRANSLATION));
        EXPECT_EQ(out, std::wstring(c.lenient.size() + 8, L'#'));  // nothing written
        continue;
      }
      EXPECT_EQ(needed, static_cast<int>(c.lenient.size()));
      EXPECT_EQ(written, needed);
      EXPECT_EQ(out.substr(0, static_cast<std::size_t>(written > 0 ? written : 0)), c.lenient);
    }
  }
}

// A buffer one character short is refused whole, replaced characters counted like any other.
TEST(CodePageConversion, ReplacementsCountTowardsTheBufferSize) {
  const std::string bytes = "\xFF\xFF\xFF";
  wchar_t out[3] = {L'#', L'#', L'#'};
  SetLastError(0);
  // FF cannot start a UTF-8 sequence, so three of them need three characters: a size of 2 fails
  // and 3 just fits.
  EXPECT_EQ(MultiByteToWideChar(CP_UTF8, 0, bytes.data(), 3, out, 2), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
  EXPECT_EQ(out[0], L'#');
  EXPECT_EQ(MultiByteToWideChar(CP_UTF8, 0, bytes.data(), 3, out, 3), 3);
  EXPECT_EQ(std::wstring(out, 3), L"\uFFFD\uFFFD\uFFFD");
}

}  // namespace
