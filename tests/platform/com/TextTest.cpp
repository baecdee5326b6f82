/*
 * Checks the conversions between wide text and UTF-8, UTF-16 and numbered code pages, along with
 * charset labels and ASCII case folding. Most tests walk a table of inputs and expected outputs
 * and print the row's name, label or code page on failure. The code page functions come in two
 * kinds: the strict ones fail and leave the output alone, while the lenient ones substitute and
 * report through a flag that they did. The expected values rely on a 32-bit wchar_t, so a
 * character such as U+1F600 is one element.
 */
#include <gtest/gtest.h>

#include <string>

#include "vl/text.h"

TEST(Text, Utf8DecodingReplacesEachBadSequence) {
  // The number of U+FFFD depends on the fault. A sequence that starts well and is cut short gives
  // one for the whole piece, so E2 82 becomes a single mark. Bytes that can never form a character
  // give one each: two for C0 AF, three for ED A0 80, four for F4 90 80 80.
  struct Case {
    const char* name;
    std::string in;
    std::wstring out;
  } cases[] = {
      {"ascii", "abc", L"abc"},
      {"two to four bytes", "\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80", L"\u00e9\u20ac\U0001F600"},
      {"stray byte",
       "a\xff"
       "b",
       L"a\uFFFDb"},
      {"truncated at end", "x\xe2\x82", L"x\uFFFD"},
      {"truncated before ascii", "\xe2\x82z", L"\uFFFDz"},
      {"overlong", "\xc0\xaf", L"\uFFFD\uFFFD"},
      {"encoded surrogate", "\xed\xa0\x80", L"\uFFFD\uFFFD\uFFFD"},
      {"above U+10FFFF", "\xf4\x90\x80\x80", L"\uFFFD\uFFFD\uFFFD\uFFFD"},
      {"lone continuation", "\x80", L"\uFFFD"},
      {"embedded nul", std::string("a\0b", 3), std::wstring(L"a\0b", 3)},
  };
  for (const auto& c : cases) EXPECT_EQ(vl::FromUtf8(c.in), c.out) << c.name;
}

TEST(Text, Utf8EncodingRoundTripsAndReplacesNonCharacters) {
  std::wstring text = L"Gr\u00fc\u00dfe \u4e2d\u6587 \U0001F600";
  EXPECT_EQ(vl::FromUtf8(vl::ToUtf8(text)), text);
  // EF BF BD is U+FFFD in UTF-8; it stands in for a lone surrogate and for a value above 10FFFF.
  EXPECT_EQ(vl::ToUtf8(std::wstring(1, static_cast<wchar_t>(0xD800))), "\xef\xbf\xbd");
  EXPECT_EQ(vl::ToUtf8(std::wstring(1, static_cast<wchar_t>(0x110000))), "\xef\xbf\xbd");
}

TEST(Text, AppendingUtf8KeepsWhatWasThereAndEncodesAsToUtf8) {
  std::string out = "x";
  vl::AppendUtf8(out, U'\u00e9');
  // DFFF is a surrogate, so the single-character overload must append the same three replacement
  // bytes that ToUtf8 gives.
  vl::AppendUtf8(out, static_cast<char32_t>(0xDFFF));
  vl::AppendUtf8(out, std::wstring_view(L"\U0001F600"));
  EXPECT_EQ(out, "x\xc3\xa9\xef\xbf\xbd\xf0\x9f\x98\x80");
}

TEST(Text, Utf16CountsAndRoundTrips) {
  EXPECT_EQ(vl::Utf16Length(L""), 0u);
  // One unit each for a and é and two for the emoji make 4.
  EXPECT_EQ(vl::Utf16Length(L"a\u00e9\U0001F600"), 4u);
  std::u16string units = vl::ToUtf16(L"a\U0001F600");
  // 1F600 less 10000 is F600; its upper bits, 3D, give D83D and its low ten bits, 200, give DE00.
  EXPECT_EQ(units, (std::u16string{u'a', 0xD83D, 0xDE00}));
  EXPECT_EQ(vl::FromUtf16(units), L"a\U0001F600");
  // A low half with nothing before it and a high half at the end each become one U+FFFD.
  EXPECT_EQ(vl::FromUtf16(std::u16string{u'x', 0xDC00, u'y', 0xD800}), L"x\uFFFDy\uFFFD");
}

// Each row is converted both ways, so its bytes must be exactly what the wide text encodes back
// to.
struct CodePageCase {
  UINT codePage;
  std::string bytes;
  std::wstring wide;
};

TEST(Text, CodePagesRoundTrip) {
  // Code page 1200 is little-endian UTF-16 without a byte order mark: 41 00, then 3D D8 00 DE for
  // the surrogate pair. Its length is given because of the zero bytes.
  const CodePageCase cases[] = {
      {1252, "caf\xe9 \x80 \x93q\x94", L"caf\u00e9 \u20ac \u201cq\u201d"},
      {932, "\x82\xa0\x93\xfa\x96\x7b", L"\u3042\u65e5\u672c"},
      {936, "\xc4\xe3\xba\xc3", L"\u4f60\u597d"},
      {949, "\xb0\xa1\xc7\xd1", L"\uac00\ud55c"},
      {950, "\xa4\xa4\xa4\xe5", L"\u4e2d\u6587"},
      {65001, "\xe2\x82\xac\xf0\x9f\x98\x80", L"\u20ac\U0001F600"},
      {28592, "\xb1\xe6", L"\u0105\u0107"},
      {20866, "\xc1\xc2", L"\u0430\u0431"},
      {1200, std::string("A\0\x3d\xd8\x00\xde", 6), L"A\U0001F600"},
      {1251, "\xc0\xff", L"\u0410\u044f"},
  };
  for (const auto& c : cases) {
    std::wstring wide;
    ASSERT_TRUE(vl::CodePageToWide(c.codePage, c.bytes, &wide)) << c.codePage;
    EXPECT_EQ(wide, c.wide) << c.codePage;
    std::string bytes;
    ASSERT_TRUE(vl::WideToCodePage(c.codePage, c.wide, &bytes)) << c.codePage;
    EXPECT_EQ(bytes, c.bytes) << c.codePage;
  }
}

TEST(Text, CodePageFailuresWriteNothing) {
  // Strict conversion is all or nothing: in "ok" followed by 81 the good start is not written
  // either. An unknown code page fails even when there is nothing to convert.
  struct Bad {
    const char* name;
    UINT codePage;
    std::string bytes;
  } badBytes[] = {
      {"unknown code page", 12345, "abc"},   {"unknown code page, empty input", 12345, ""},
      {"undefined in 1252", 1252, "ok\x81"}, {"lead byte at end in 932", 932, "a\x82"},
      {"invalid utf-8", 65001, "a\xff"},     {"odd utf-16 length", 1200, "A"},
  };
  for (const auto& c : badBytes) {
    // The preset text would show any partial write or clearing by the failed call.
    std::wstring out = L"kept";
    EXPECT_FALSE(vl::CodePageToWide(c.codePage, c.bytes, &out)) << c.name;
    EXPECT_EQ(out, L"kept") << c.name;
  }
  struct BadWide {
    const char* name;
    UINT codePage;
    std::wstring wide;
  } badWide[] = {
      {"unknown code page", 7, L"abc"},
      {"no such character in 1252", 1252, L"a\u4e2d"},
      {"no such character in koi8-r", 20866, L"\u00e9"},
  };
  for (const auto& c : badWide) {
    std::string out = "kept";
    EXPECT_FALSE(vl::WideToCodePage(c.codePage, c.wide, &out)) << c.name;
    EXPECT_EQ(out, "kept") << c.name;
  }
}

TEST(Text, LongInputsConvertWhole) {
  std::wstring wide(100000, L'\u00e9');
  std::string bytes;
  ASSERT_TRUE(vl::WideToCodePage(65001, wide, &bytes));
  // é takes two bytes in UTF-8, so 100000 characters make 200000 bytes.
  EXPECT_EQ(bytes.size(), 200000u);
  std::wstring back;
  ASSERT_TRUE(vl::CodePageToWide(65001, bytes, &back));
  EXPECT_EQ(back, wide);
}

TEST(Text, CharsetLabels) {
  // Labels match in any case and with spaces around them. ISO-8859-1 and us-ascii both map to
  // 1252, and 0 is the answer for an empty or unknown label.
  struct Case {
    const char* label;
    UINT codePage;
  } cases[] = {
      {"utf-8", 65001},      {" UTF-8 ", 65001},
      {"ISO-8859-1", 1252},  {"us-ascii", 1252},
      {"Shift_JIS", 932},    {"gb2312", 936},
      {"GBK", 936},          {"euc-kr", 949},
      {"Big5", 950},         {"koi8-r", 20866},
      {"iso-8859-2", 28592}, {"windows-1251", 1251},
      {"utf-16", 1200},      {"", 0},
      {"klingon", 0},
  };
  for (const auto& c : cases) EXPECT_EQ(vl::CodePageFromCharset(c.label), c.codePage) << c.label;
  EXPECT_EQ(vl::CodePageName(1252), "CP1252");
  EXPECT_EQ(vl::CodePageName(4711), "");
}

TEST(Text, AsciiCaseLeavesOtherLettersAlone) {
  EXPECT_EQ(vl::ToLowerAscii(L"DIV \u00c9"), L"div \u00c9");
  EXPECT_EQ(vl::ToUpperAscii(L"span \u00e9"), L"SPAN \u00e9");
  EXPECT_TRUE(vl::EqualsNoCase(L"Content-Type", L"content-TYPE"));
  // Folding covers the ASCII letters alone, so é and É stay different.
  EXPECT_FALSE(vl::EqualsNoCase(L"\u00e9", L"\u00c9"));
  EXPECT_FALSE(vl::EqualsNoCase(L"ab", L"abc"));
}

TEST(Text, LenientConversionsReplaceWhatTheyCannotConvert) {
  // A byte that cannot be converted becomes one U+FFFD and the rest is kept: for 932 the pair 82
  // A0 gives a character and the lone 82 after it gives the mark.
  struct ToWideCase {
    UINT codePage;
    std::string bytes;
    std::wstring wide;
    bool replaced;
  } toWide[] = {
      {1252,
       "a\x81"
       "b",
       L"a\uFFFDb", true},
      {932, "\x82\xa0\x82", L"\u3042\uFFFD", true},
      {65001,
       "\xff\xfe"
       "ok",
       L"\uFFFD\uFFFDok", true},
      {1251, "\xc0", L"\u0410", false},
  };
  for (const auto& c : toWide) {
    std::wstring out;
    // Starts as the opposite of the expected value, so the function has to write the flag in both
    // cases.
    bool replaced = !c.replaced;
    ASSERT_TRUE(vl::CodePageToWideLenient(c.codePage, c.bytes, &out, &replaced)) << c.codePage;
    EXPECT_EQ(out, c.wide) << c.codePage;
    EXPECT_EQ(replaced, c.replaced) << c.codePage;
  }
  // The fallback takes the place of each character the code page lacks. An empty fallback drops
  // the character but still counts as a replacement.
  struct FromWideCase {
    UINT codePage;
    std::wstring wide;
    const char* fallback;
    std::string bytes;
    bool replaced;
  } fromWide[] = {
      {1252, L"a\u4e2db", "?", "a?b", true},
      {1252, L"\u20ac", "?", "\x80", false},
      {20866, L"\u00e9\u0430", "_", "_\xc1", true},
      {1200, L"\U0010FFFF", "?", "\xff\xdb\xff\xdf", false},
      {1252, L"x\u4e2d", "", "x", true},
  };
  for (const auto& c : fromWide) {
    std::string out;
    bool replaced = !c.replaced;
    ASSERT_TRUE(vl::WideToCodePageLenient(c.codePage, c.wide, &out, c.fallback, &replaced)) << c.codePage;
    EXPECT_EQ(out, c.bytes) << c.codePage;
    EXPECT_EQ(replaced, c.replaced) << c.codePage;
  }
  std::wstring w = L"kept";
  // Lenient does not extend to the code page itself: an unknown one fails and leaves the output
  // untouched. The flag pointer may be left out.
  EXPECT_FALSE(vl::CodePageToWideLenient(4711, "abc", &w));
  EXPECT_EQ(w, L"kept");
}
