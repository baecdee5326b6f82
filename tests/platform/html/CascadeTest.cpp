// currentStyle answers IE's cascaded values: the winning declaration as written, inherited or initial.
#include <gtest/gtest.h>

#include "vl/html.h"
#include "vl/mshtml.h"

namespace {

// Loads small pages from strings and compares the style values read back through COM with expected
// strings. Load builds the document; Current finds an element by id, asks for its current style
// and turns the returned VARIANT into a wide string. Booleans become "true" or "false", strings
// stay as they are, and another variant type gives "<null>"; an id that isn't found gives "<no
// element>" before the empty pointer is used. The table rows get a fresh page each, while the
// later tests keep changing one document, so the order of their steps matters.
std::wstring Current(IHTMLDocument2* doc, const wchar_t* id, const wchar_t* name) {
  ComPtr<IHTMLElement> e;
  ComPtr<IHTMLDocument2>(doc).As<IHTMLDocument3>()->getElementById(id, e.put());
  if (!e) return L"<no element>";
  ComPtr<IHTMLCurrentStyle> cs;
  e.As<IHTMLElement2>()->get_currentStyle(cs.put());
  VARIANT v;
  cs->getAttribute(name, 0, &v);
  if (v.vt == VT_BOOL) return v.boolVal ? L"true" : L"false";
  return v.vt == VT_BSTR ? v.bstrVal : L"<null>";
}

ComPtr<IHTMLDocument2> Load(const std::string& html) {
  ComPtr<IHTMLDocument2> doc;
  vl::CreateHtmlDocument(html, L"about:blank", "", doc.put());
  return doc;
}

// One row: css goes into a STYLE element, body follows an opening body tag, and the element with
// id x is the one read. property is the scripting name, such as marginLeft.
struct CascadeCase {
  const char* css;
  const char* body;
  const wchar_t* property;
  const wchar_t* expect;
};

// gtest names the parameterised suite Rules/Cascade, so the plain TESTs below can use the name
// Cascade as well.
class Cascade : public ::testing::TestWithParam<CascadeCase> {};

TEST_P(Cascade, CurrentStyleGivesTheWinner) {
  const auto& c = GetParam();
  // The body, and in many rows the element too, is left open, so the parser has to close them at
  // the end of the input.
  auto doc = Load(std::string("<style>") + c.css + "</style><body>" + c.body);
  EXPECT_EQ(Current(doc.get(), L"x", c.property), c.expect) << c.css << " | " << c.body;
}

// Some rows worked through: #x beats p.a although it stands first, so fontSize is 10pt; between
// two equal p rules the later one wins; !important on p beats #x. font-size inherits as written,
// 1.2em, but margin-left doesn't inherit and the span reads auto. margin: 1px 2px 3px gives top
// 1px, right and left 2px, bottom 3px. Where color is expected as #000000, the initial value, the
// rule must not have applied. The garbage row checks that a p rule after broken text still counts.
INSTANTIATE_TEST_SUITE_P(
    Rules, Cascade,
    ::testing::Values(
        CascadeCase{"p { color: #f00 }", "<p id=x>", L"color", L"#f00"},
        CascadeCase{"#x { font-size: 10pt } p.a { font-size: 12px }", "<p id=x class=a>", L"fontSize", L"10pt"},
        CascadeCase{".a { color: red } p { color: blue }", "<p id=x class=a>", L"color", L"red"},
        CascadeCase{"p { color: red } p { color: blue }", "<p id=x>", L"color", L"blue"},
        CascadeCase{"p { color: red !important } #x { color: blue }", "<p id=x>", L"color", L"red"},
        CascadeCase{"p { color: red }", "<p id=x style='color: green'>", L"color", L"green"},
        CascadeCase{"div { font-size: 1.2em }", "<div><span id=x>t</span></div>", L"fontSize", L"1.2em"},
        CascadeCase{"div { margin-left: 4px }", "<div><span id=x>t</span></div>", L"marginLeft", L"auto"},
        CascadeCase{"div { margin: 1px 2px 3px }", "<div id=x>", L"marginLeft", L"2px"},
        CascadeCase{"div { margin: 1px 2px 3px }", "<div id=x>", L"marginBottom", L"3px"},
        CascadeCase{"div { border: 2px solid #00f }", "<div id=x>", L"borderLeftColor", L"#00f"},
        CascadeCase{"div { border: 2px solid #00f }", "<div id=x>", L"borderTopWidth", L"2px"},
        CascadeCase{"div { font: italic bold 12px/30px Georgia, serif }", "<div id=x>", L"fontFamily",
                    L"Georgia, serif"},
        CascadeCase{"div { font: italic bold 12px/30px Georgia, serif }", "<div id=x>", L"lineHeight", L"30px"},
        CascadeCase{"div { background: url(a.png) no-repeat #fff }", "<div id=x>", L"backgroundColor", L"#fff"},
        CascadeCase{"div { text-decoration: underline }", "<div id=x>", L"textDecorationUnderline", L"true"},
        CascadeCase{"ul > li:first-child { color: red }", "<ul><li id=x>a<li>b</ul>", L"color", L"red"},
        CascadeCase{"li:nth-child(2n) { color: red }", "<ul><li>a<li id=x>b</ul>", L"color", L"red"},
        CascadeCase{"h1 + p { color: red }", "<h1>t</h1><p id=x>", L"color", L"red"},
        CascadeCase{"h1 ~ p { color: red }", "<h1>t</h1><div></div><p id=x>", L"color", L"red"},
        CascadeCase{"[data-k^=ab] { color: red }", "<p id=x data-k=abc>", L"color", L"red"},
        CascadeCase{"P#X { color: red }", "<p id=x>", L"color", L"#000000"},  // ids compare as written
        CascadeCase{"DIV P { color: red }", "<div><p id=x></div>", L"color", L"red"},
        CascadeCase{"p:not(.a) { color: red }", "<p id=x class=a>", L"color", L"#000000"},
        CascadeCase{"p::before { color: red }", "<p id=x>", L"color", L"#000000"},
        CascadeCase{"@media print { p { color: red } }", "<p id=x>", L"color", L"#000000"},
        CascadeCase{"@media screen { p { color: red } }", "<p id=x>", L"color", L"red"},
        CascadeCase{"@media (max-width: 600px) { p { color: red } }", "<p id=x>", L"color", L"#000000"},
        CascadeCase{"p { color: red; } garbage { ; } } p { font-weight: bold }", "<p id=x>", L"fontWeight", L"bold"},
        CascadeCase{"", "<div id=x>", L"display", L"block"}, CascadeCase{"", "<span id=x>", L"display", L"inline"},
        CascadeCase{"", "<div id=x>", L"pixelWidth", L"<null>"},
        CascadeCase{"div { visibility: hidden }", "<div><b id=x>t</b></div>", L"visibility", L"hidden"}));

// The steps share one document and one sheet pointer, and each starts from the state the last one
// left, so none can be moved or dropped alone.
TEST(Cascade, ChangesAreSeenByTheNextRead) {
  auto doc = Load("<style id=s>p { color: red }</style><body><p id=x class=a>t</p>");
  EXPECT_EQ(Current(doc.get(), L"x", L"color"), L"red");
  ComPtr<IHTMLStyleSheetsCollection> sheets;
  doc->get_styleSheets(sheets.put());
  VARIANT index = VARIANT::FromInt(0), item;
  ASSERT_EQ(sheets->item(&index, &item), S_OK);
  ComPtr<IHTMLStyleSheet> sheet;
  item.pdispVal->QueryInterface(IHTMLStyleSheet::kIID, sheet.put_void());
  // Nothing but this sheet sets the colour, so without it the read falls back to the initial
  // value.
  sheet->put_disabled(VARIANT_TRUE);
  EXPECT_EQ(Current(doc.get(), L"x", L"color"), L"#000000");
  sheet->put_disabled(VARIANT_FALSE);
  sheet->put_cssText(L".a { color: lime }");
  EXPECT_EQ(Current(doc.get(), L"x", L"color"), L"lime");
  ComPtr<IHTMLElement> p;
  doc.As<IHTMLDocument3>()->getElementById(L"x", p.put());
  ComPtr<IHTMLStyle> style;
  p->get_style(style.put());
  // The inline declaration has to win over the .a rule, which still matches.
  style->setAttribute(L"color", VARIANT::FromString(L"navy"), 0);
  EXPECT_EQ(Current(doc.get(), L"x", L"color"), L"navy");
  // Both sources must go before the default can show: with the class still there, removing the
  // inline colour would uncover lime again.
  p->put_className(L"");
  style->removeAttribute(L"color", 0, nullptr);
  EXPECT_EQ(Current(doc.get(), L"x", L"color"), L"#000000");
  // A STYLE element's sheet is the same object as the collection's.
  ComPtr<IHTMLElement> styleElement;
  doc.As<IHTMLDocument3>()->getElementById(L"s", styleElement.put());
  ComPtr<IHTMLStyleSheet> own;
  styleElement.As<IHTMLStyleElement>()->get_styleSheet(own.put());
  EXPECT_TRUE(vl::SameObject(own.get(), sheet.get()));
  // Print media rules apply while printing.
  sheet->put_cssText(L"@media print { p { color: gray } }");
  EXPECT_EQ(Current(doc.get(), L"x", L"color"), L"#000000");
  // The sheet's text stays the same; only the answer of its @media rule changes.
  vl::SetHtmlMedium(doc.get(), L"print");
  EXPECT_EQ(Current(doc.get(), L"x", L"color"), L"gray");
  vl::SetHtmlMedium(doc.get(), L"screen");
  // Editing the style element's own text takes the sheet back to that text.
  ComPtr<IHTMLDOMNode> text;
  styleElement.As<IHTMLDOMNode>()->get_firstChild(text.put());
  ASSERT_TRUE(text);
  text->put_nodeValue(VARIANT::FromString(L"p { color: olive }"));
  EXPECT_EQ(Current(doc.get(), L"x", L"color"), L"olive");
  // VARIANT_TRUE takes the text along with the element. The rules must leave the cascade even
  // though sheet and own still hold the sheet object.
  styleElement.As<IHTMLDOMNode>()->removeNode(VARIANT_TRUE, nullptr);
  EXPECT_EQ(Current(doc.get(), L"x", L"color"), L"#000000");
}

TEST(Cascade, LinkedSheetsComeThroughTheHostsLoader) {
  ComPtr<IHTMLDocument2> doc;
  // The icon link also points to a .css name, so the test shows that rel decides what is a style
  // sheet, not the extension. css/site.css on a page in /dir/ resolves to /dir/css/site.css.
  vl::CreateHtmlDocument("<link rel=stylesheet href='css/site.css'><link rel=icon href=x.css><p id=x>t",
                         L"http://example.test/dir/page.html", "", doc.put());
  std::vector<std::wstring> asked;
  // Installed after the page is created, so the linked sheet has to be fetched later than parsing
  // for the colour below to be teal.
  vl::SetHtmlResourceLoader(doc.get(), [&](const std::wstring& url, std::string* bytes) {
    asked.push_back(url);
    *bytes = "p { color: teal }";
    return true;
  });
  EXPECT_EQ(Current(doc.get(), L"x", L"color"), L"teal");
  // Comparing the whole vector also rules out a second request for the sheet and a request for the
  // icon.
  EXPECT_EQ(asked, std::vector<std::wstring>{L"http://example.test/dir/css/site.css"});
  LONG n = 0;
  ComPtr<IHTMLStyleSheetsCollection> sheets;
  doc->get_styleSheets(sheets.put());
  sheets->get_length(&n);
  EXPECT_EQ(n, 1);
}

TEST(Cascade, InlineStyleObjectUsesScriptingNames) {
  auto doc = Load("<body><div id=x style='background-color: red; margin: 0'>");
  ComPtr<IHTMLElement> e;
  doc.As<IHTMLDocument3>()->getElementById(L"x", e.put());
  ComPtr<IHTMLStyle> s;
  e->get_style(s.put());
  VARIANT v;
  s->getAttribute(L"backgroundColor", 0, &v);
  EXPECT_EQ(v.bstrVal, L"red");
  // Answered from the margin shorthand, as written: "0" with no unit added.
  s->getAttribute(L"marginTop", 0, &v);
  EXPECT_EQ(v.bstrVal, L"0");
  // An inline property that isn't set reads as an empty string, whereas currentStyle would give
  // the initial value.
  s->getAttribute(L"color", 0, &v);
  EXPECT_EQ(v.bstrVal, L"");
  VARIANT_BOOL removed;
  s->removeAttribute(L"color", 0, &removed);
  EXPECT_EQ(removed, VARIANT_FALSE);
  s->removeAttribute(L"backgroundColor", 0, &removed);
  EXPECT_EQ(removed, VARIANT_TRUE);
  // The number is stored as a length, so 12 shows up as left: 12px in the text below.
  s->put_pixelLeft(12);
  s.As<IHTMLStyle2>()->put_position(L"absolute");
  LONG left = 0;
  s->get_pixelLeft(&left);
  EXPECT_EQ(left, 12);
  // Both flags are views of the one text-decoration property: setting two and clearing the first
  // leaves line-through alone.
  s->setAttribute(L"textDecorationUnderline", VARIANT::FromBool(true), 0);
  s->setAttribute(L"textDecorationLineThrough", VARIANT::FromBool(true), 0);
  s->setAttribute(L"textDecorationUnderline", VARIANT::FromBool(false), 0);
  BSTR css;
  s->get_cssText(&css);
  EXPECT_EQ(css, L"margin: 0; left: 12px; position: absolute; text-decoration: line-through;");
}

}  // namespace
