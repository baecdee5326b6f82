// The one URL resolver and percent-decoder every caller uses.
#include <gtest/gtest.h>

#include "vl/url.h"

namespace {

// One reference and its full result; the base is not a field because all rows share one.
struct Resolution {
  const char* ref;
  const char* expected;
};

// RFC 3986 section 5.4: every normal and abnormal example against its base.
TEST(CombineUrl, ReferenceResolutionExamplesOfRfc3986) {
  // The base has a parameter and a query to lose. For "g" the last segment "d;p" and the query
  // both go, for "?y" just the query is replaced, and for "" both stay.
  const char* base = "http://a/b/c/d;p?q";
  // Dot segments count from the directory /b/c/: "../../g" climbs two levels to /g, and further
  // ".." stop at the root. They are resolved in the path alone, so "g?y/../x" keeps its dots after
  // the question mark.
  const Resolution cases[] = {
      // 5.4.1
      {"g:h", "g:h"},
      {"g", "http://a/b/c/g"},
      {"./g", "http://a/b/c/g"},
      {"g/", "http://a/b/c/g/"},
      {"/g", "http://a/g"},
      {"//g", "http://g"},
      {"?y", "http://a/b/c/d;p?y"},
      {"g?y", "http://a/b/c/g?y"},
      {"#s", "http://a/b/c/d;p?q#s"},
      {"g#s", "http://a/b/c/g#s"},
      {"g?y#s", "http://a/b/c/g?y#s"},
      {";x", "http://a/b/c/;x"},
      {"g;x", "http://a/b/c/g;x"},
      {"g;x?y#s", "http://a/b/c/g;x?y#s"},
      {"", "http://a/b/c/d;p?q"},
      {".", "http://a/b/c/"},
      {"./", "http://a/b/c/"},
      {"..", "http://a/b/"},
      {"../", "http://a/b/"},
      {"../g", "http://a/b/g"},
      {"../..", "http://a/"},
      {"../../", "http://a/"},
      {"../../g", "http://a/g"},
      // 5.4.2
      {"../../../g", "http://a/g"},
      {"../../../../g", "http://a/g"},
      {"/./g", "http://a/g"},
      {"/../g", "http://a/g"},
      {"g.", "http://a/b/c/g."},
      {".g", "http://a/b/c/.g"},
      {"g..", "http://a/b/c/g.."},
      {"..g", "http://a/b/c/..g"},
      {"./../g", "http://a/b/g"},
      {"./g/.", "http://a/b/c/g/"},
      {"g/./h", "http://a/b/c/g/h"},
      {"g/../h", "http://a/b/c/h"},
      {"g;x=1/./y", "http://a/b/c/g;x=1/y"},
      {"g;x=1/../y", "http://a/b/c/y"},
      {"g?y/./x", "http://a/b/c/g?y/./x"},
      {"g?y/../x", "http://a/b/c/g?y/../x"},
      {"g#s/./x", "http://a/b/c/g#s/./x"},
      {"g#s/../x", "http://a/b/c/g#s/../x"},
      // The RFC allows either; browsers read it as relative in the same scheme.
      {"http:g", "http://a/b/c/g"},
  };
  // The quotes make the row with an empty reference readable in a failure message.
  for (const auto& c : cases) EXPECT_EQ(vl::CombineUrl(base, c.ref), c.expected) << "ref '" << c.ref << "'";
}

// Covers what pages contain beyond the RFC's examples. White space around a reference is dropped
// and backslashes count as slashes, so "..\c\d.html" against /a/b.html gives /c/d.html. A scheme
// is lowercased while the host keeps its case. A base with no path to build on returns the
// reference unchanged, but a lone fragment is still appended to about:blank.
TEST(CombineUrl, FileAndProtocolRelativeAndWebAllowances) {
  struct Case {
    const char* base;
    const char* ref;
    const char* expected;
  } cases[] = {
      {"file:///home/u/page.html", "img/a.png", "file:///home/u/img/a.png"},
      {"file:///home/u/page.html", "/etc/x.css", "file:///etc/x.css"},
      {"file:///home/u/page.html", "../../../../x.css", "file:///x.css"},
      {"file:///home/u/page.html", "//server/share/x", "file://server/share/x"},
      {"file:///home/u/page.html", "file:other.html", "file:///home/u/other.html"},
      {"file:///home/u/page.html?q", "#top", "file:///home/u/page.html?q#top"},
      {"file:///home/u/dir/", "a%20b.html", "file:///home/u/dir/a%20b.html"},
      {"https://example.org/a/b.html", "//cdn.example.org/x.js", "https://cdn.example.org/x.js"},
      {"http://example.org/a/b.html", "//cdn.example.org", "http://cdn.example.org"},
      {"http://example.org", "x.html", "http://example.org/x.html"},
      {"http://example.org/a/b.html", "  c.html\n", "http://example.org/a/c.html"},
      {"http://example.org/a/b.html", "..\\c\\d.html", "http://example.org/c/d.html"},
      {"http://example.org/a/b.html", "HTTPS://Other.org/x", "https://Other.org/x"},
      {"http://example.org/a/b.html", "mailto:someone@example.org", "mailto:someone@example.org"},
      {"http://example.org/a/b.html", "javascript:void(0)", "javascript:void(0)"},
      {"vellora://resources/toolbar/blue/index.html", "style.css", "vellora://resources/toolbar/blue/style.css"},
      {"about:blank", "x.html", "x.html"},
      {"about:blank", "#s", "about:blank#s"},
      {"not a url", "x.html", "x.html"},
  };
  for (const auto& c : cases) EXPECT_EQ(vl::CombineUrl(c.base, c.ref), c.expected) << c.base << " + '" << c.ref << "'";
  // The wide overload must carry a non-ASCII letter through as it is, without escaping it.
  EXPECT_EQ(vl::CombineUrl(std::wstring_view(L"http://h/\u00e9/a"), std::wstring_view(L"b")), L"http://h/\u00e9/b");
}

// Decoding works on bytes and never fails: what is no valid escape is copied. An escaped slash
// becomes a plain one, so afterwards it can no longer be told from a separator.
TEST(UnescapeUrl, DecodesEscapesAndLeavesTheRest) {
  EXPECT_EQ(vl::UnescapeUrl("/a%20b%2fc"), "/a b/c");
  // Two escapes give the two UTF-8 bytes of one letter.
  EXPECT_EQ(vl::UnescapeUrl("%C3%A9"), "\xC3\xA9");
  EXPECT_EQ(vl::UnescapeUrl("100%"), "100%");
  EXPECT_EQ(vl::UnescapeUrl("%4"), "%4");
  // The bad escape is kept and scanning goes on, so the valid %41 after it still becomes "A".
  EXPECT_EQ(vl::UnescapeUrl("%zz%41"), "%zzA");
  // Plus means a space in form data only, not in a URL path.
  EXPECT_EQ(vl::UnescapeUrl("a+b"), "a+b");
  EXPECT_EQ(vl::UrlScheme(" HTTP://x"), "http");
  // A slash before the colon makes this a relative path, so there is no scheme.
  EXPECT_EQ(vl::UrlScheme("c/d:e"), "");
}

}  // namespace
