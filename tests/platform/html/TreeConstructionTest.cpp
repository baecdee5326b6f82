// Parsing follows the HTML standard's tree construction; serialization gives it back.
#include <gtest/gtest.h>

#include "HtmlParser.h"
#include "Serializer.h"
#include "StyleSheet.h"
#include "Utf8.h"

using namespace vl::html;

namespace {

// Returns the markup inside the body as UTF-8, so expected values leave the body tag out. The
// marker for a missing body equals none of the expected trees.
std::string BodyHtml(std::string_view page) {
  Ref<Document> doc = ParseDocumentUtf8(page, L"about:blank");
  Element* body = doc->body();
  return body ? WideToUtf8(InnerHtml(*body)) : "<no body>";
}

struct TreeCase {
  const char* input;
  const char* body;
};

class TreeConstruction : public ::testing::TestWithParam<TreeCase> {};

TEST_P(TreeConstruction, BodyMatchesTheStandardTree) { EXPECT_EQ(BodyHtml(GetParam().input), GetParam().body); }

// In "<b>1<p>2</b>3</p>" the end tag </b> arrives while p is still open inside b. The first b is
// closed before the p, a new b is made inside the p around 2, and 3 stays in the p without it. In
// the table row, x moves in front of the table and a tbody is supplied around the tr.
INSTANTIATE_TEST_SUITE_P(
    Standard, TreeConstruction,
    ::testing::Values(
        // misnested formatting: the adoption agency
        TreeCase{"<b>1<p>2</b>3</p>", "<b>1</b><p><b>2</b>3</p>"}, TreeCase{"<a><p>x</a>y", "<a></a><p><a>x</a>y</p>"},
        TreeCase{"<b><i>a</b>b</i>", "<b><i>a</i></b><i>b</i>"},
        // stray text in a table is fostered out before it
        TreeCase{"<table>x<tr><td>y</td></tr></table>", "x<table><tbody><tr><td>y</td></tr></tbody></table>"},
        // <p> closes at a block start
        TreeCase{"<p>a<div>b</div>", "<p>a</p><div>b</div>"}, TreeCase{"<p>a<p>b", "<p>a</p><p>b</p>"},
        // stray end tags are ignored; </br> and </p> make elements
        TreeCase{"</div>a</span>b", "ab"}, TreeCase{"a</p>b", "a<p></p>b"},
        // attributes: lower-case names, first duplicate wins, values quoted and escaped
        TreeCase{"<DIV ID=x Class=\"A\" id=y title='a\"b&amp;'>t</DIV>",
                 "<div id=\"x\" class=\"A\" title=\"a&quot;b&amp;\">t</div>"},
        // void and raw-text elements
        TreeCase{"<br><img src=a.png><hr>", "<br><img src=\"a.png\"><hr>"},
        TreeCase{"<p>a</p><script>if (a < b && c) {}</script>", "<p>a</p><script>if (a < b && c) {}</script>"},
        TreeCase{"<p>1 &lt; 2 &amp;&nbsp;3</p>", "<p>1 &lt; 2 &amp;&nbsp;3</p>"},
        TreeCase{"<p>x</p><!--note-->", "<p>x</p><!--note-->"},
        // unclosed everything
        TreeCase{"<div><span><em>deep", "<div><span><em>deep</em></span></div>"}));

// A page without a doctype is in quirks mode. The HTML 4.01 Transitional doctype depends on its
// system identifier: without the address it means quirks, with it the mode is the limited one,
// which does not count as quirks here.
TEST(TreeConstruction, DocumentKeepsDoctypeHeadAndCompatMode) {
  struct {
    const char* page;
    bool quirks;
  } cases[] = {{"<!DOCTYPE html><title>T</title>", false},
               {"<title>T</title>", true},
               {"<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.01 Transitional//EN\"><p>", true},
               {"<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.01 Transitional//EN\" "
                "\"http://www.w3.org/TR/html4/loose.dtd\"><p>",
                false}};
  for (const auto& c : cases) {
    Ref<Document> doc = ParseDocumentUtf8(c.page, L"about:blank");
    EXPECT_EQ(doc->quirksMode(), c.quirks) << c.page;
    // None of the four pages writes html, head or body tags; the parser has to supply them.
    ASSERT_NE(doc->documentElement(), nullptr);
    EXPECT_NE(doc->head(), nullptr);
    EXPECT_NE(doc->body(), nullptr);
  }
  Ref<Document> doc = ParseDocumentUtf8("<!DOCTYPE html><title> A  \n title </title><p>x", L"file:///a.html");
  // The title is trimmed and its inner white space collapsed when it is asked for; the serialized
  // tree below still has the blanks and the line break of the source.
  EXPECT_EQ(doc->title(), L"A title");
  EXPECT_EQ(WideToUtf8(OuterHtml(*doc->documentElement())),
            "<html><head><title> A  \n title </title></head><body><p>x</p></body></html>");
}

TEST(TreeConstruction, FragmentsParseInTheirContext) {
  Ref<Document> doc = ParseDocumentUtf8("<table><tbody id=b></tbody></table><div id=d></div>", L"about:blank");
  Element* tbody = doc->elementById(L"b");
  Element* div = doc->elementById(L"d");
  ASSERT_TRUE(tbody && div);
  // A fragment is parsed as if it stood inside the given element. In a tbody a tr is in place, so
  // it comes back as the one top-level node.
  auto rows = ParseFragment(L"<tr><td>1</td></tr>", *tbody);
  ASSERT_EQ(rows.size(), 1u);
  ASSERT_TRUE(rows[0]->isElement());
  EXPECT_EQ(rows[0]->asElement()->tag(), L"tr");
  // The same markup in a div loses the table structure, as in browsers.
  auto loose = ParseFragment(L"<tr><td>1</td></tr>", *div);
  ASSERT_EQ(loose.size(), 1u);
  EXPECT_TRUE(loose[0]->isText());
}

TEST(TreeConstruction, MalformedInputNeverBreaksTheParser) {
  std::string nested;
  for (int i = 0; i < 100000; ++i) nested += "<div>";
  nested += "end";
  Ref<Document> deep = ParseDocumentUtf8(nested, L"about:blank");
  std::size_t depth = 0;
  // Declared outside the loop because the walk ends on the deepest node, which is examined
  // afterwards. Following first children is enough, as each div has a single child.
  Node* n = deep->body();
  for (; n && n->firstChild(); n = n->firstChild()) ++depth;
  // Browsers flatten what lies deeper than a few hundred levels; the text survives.
  EXPECT_GE(depth, 100u);
  EXPECT_LE(depth, 1000u);
  EXPECT_EQ(n->data(), L"end");
  std::wstring html = OuterHtml(*deep->documentElement());
  EXPECT_NE(html.find(L"end</div></div>"), std::wstring::npos);
  // Ordinary deep but sane nesting is kept exactly.
  std::string sane;
  // Each round closes its p and ul but leaves its div open, so the 200 divs lie inside one
  // another. That depth has to stay below the point where flattening starts.
  for (int i = 0; i < 200; ++i) sane += "<div><p>x</p><ul><li>a<li>b</ul>";
  Ref<Document> kept = ParseDocumentUtf8(sane, L"about:blank");
  std::size_t divs = 0;
  for (Node* k = kept->body(); k; k = k->nextInTree(kept->body()))
    if (k->isElement() && k->asElement()->is(L"div")) ++divs;
  EXPECT_EQ(divs, 200u);
  Ref<Node> copy = deep->body()->clone(true);  // deep copy and release without recursion
  EXPECT_EQ(copy->childCount(), 1u);

  // The explicit length is needed because the constructor would otherwise stop at the first zero
  // byte. The text has 15 characters, and 16 takes in the literal's own closing zero as well.
  std::string nul("<p>a\0b</p><p\0>c", 16);
  EXPECT_NO_THROW(ParseDocumentUtf8(nul, L"about:blank"));
  // Holds three kinds of broken UTF-8: a lead byte followed by an ordinary character, two bytes
  // that never occur in UTF-8, and a three-byte sequence cut short after two.
  std::string invalid = "<p>\xC3\x28 \xFF\xFE \xE2\x82</p>";
  std::string body = BodyHtml(invalid);
  EXPECT_NE(body.find("\xEF\xBF\xBD"), std::string::npos);  // replacement characters
  // 4 << 20 is 4194304 characters in a single attribute value, and the length check below expects
  // every one of them.
  std::string huge = "<div title=\"" + std::string(4 << 20, 'x') + "\">z</div>";
  Ref<Document> big = ParseDocumentUtf8(huge, L"about:blank");
  ASSERT_NE(big->body()->firstChild(), nullptr);
  EXPECT_EQ(big->body()->firstChild()->asElement()->attribute(L"title")->size(), std::size_t(4 << 20));
}

TEST(Charset, BytesAreDecodedAsBrowsersDo) {
  struct {
    // A std::string and not a pointer, because the UTF-16 row contains zero bytes and needs its
    // length of 10.
    std::string bytes;
    // Windows numbers: 65001 is UTF-8, 1200 is little-endian UTF-16 and 1252 is Western European.
    // A page that declares ISO-8859-1 is read as 1252 too, so its byte 0x80 becomes the euro sign
    // U+20AC, and 1252 is also what a page without any declaration gets here.
    unsigned codePage;
    const wchar_t* text;
  } cases[] = {
      {"\xEF\xBB\xBF<p>\xC3\xA9</p>", 65001, L"\u00e9"},
      {"<meta charset=\"utf-8\"><p>\xC3\xA9</p>", 65001, L"\u00e9"},
      {"<meta http-equiv=\"Content-Type\" content=\"text/html; charset=ISO-8859-1\"><p>\xE9\x80</p>", 1252,
       L"\u00e9\u20ac"},
      {"<p>\x93quoted\x94</p>", 1252, L"\u201cquoted\u201d"},
      {std::string("\xFF\xFE<\0p\0>\0\xE9\0", 10), 1200, L"\u00e9"},
      {"<!-- <meta charset=utf-8> --><p>\xE9</p>", 1252, L"\u00e9"},
      // A charset declared late in the head still holds; one in the body does not.
      {"<head><title>t</title>" + std::string(4000, ' ') + "<meta charset=utf-8></head><p>\xC3\xA9</p>", 65001,
       L"\u00e9"},
      {"<head></head><body>" + std::string(2000, ' ') + "<meta charset=utf-8><p>\xE9</p>", 1252, L"\u00e9"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(DetectCodePage(c.bytes), c.codePage) << c.bytes;
    Ref<Document> doc = ParseDocument(c.bytes, L"about:blank");
    Element* body = doc->body();
    ASSERT_NE(body, nullptr);
    // Looks for the text anywhere in the body, as one row has two thousand blanks before it.
    EXPECT_NE(TextContent(*body).find(c.text), std::wstring::npos) << c.bytes;
  }
}

}  // namespace
