// Copies of a page carry nothing that could run, and carry the page's style as it is now.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "ActiveContent.h"
#include "ComObjects.h"
#include "Document.h"
#include "DocumentLayout.h"
#include "HtmlParser.h"
#include "PageRule.h"
#include "Serializer.h"
#include "InlineStyle.h"
#include "StyleSheet.h"
#include "Utf8.h"
#include "vl/html.h"
#include "vl/mshtml.h"
#include "vl/text.h"

namespace {

using vl::html::IsScriptUrl;

// One URL and the answer IsScriptUrl must give for it. The answer is also true for data: URLs
// whose media type is an HTML or XHTML page, since opening one can run script just as javascript:
// does.
struct UrlCase {
  const wchar_t* url;
  bool script;
};

TEST(ScriptUrl, SchemesAreReadAsTheUrlStandardReadsThem) {
  // The URL standard trims leading and trailing spaces and control characters and drops tabs and
  // line breaks anywhere, so "java", tab, "script:" reads as javascript:. A slash or # before the
  // colon means there is no scheme. For data: the media type decides, with case and surrounding
  // blanks ignored: text/html counts, image/png does not.
  const UrlCase cases[] = {
      {L"javascript:alert(1)", true},
      {L"JaVaScRiPt:alert(1)", true},
      {L"java\tscript:alert(1)", true},
      {L"java\nscr\ript:alert(1)", true},
      {L"  \x01\x1f javascript:x", true},
      {L"javascript:x \x01", true},
      {L"vbscript:msgbox", true},
      {L"VBScript:msgbox", true},
      {L"livescript:x", true},
      {L"data:text/html,<script>x</script>", true},
      {L"data: TEXT/HTML ;base64,PHNjcmlwdD4=", true},
      {L"data:application/xhtml+xml,<x/>", true},
      {L"data:image/png;base64,iVBORw0KGgo=", false},
      {L"http://example.org/javascript:x", false},
      {L"/javascript:x", false},
      {L"java script:x", false},     // a space is no tab: no scheme at all
      {L"\x7fjavascript:x", false},  // DEL is no C0 control: the URL has no scheme
      {L"#javascript:", false},
      {L"javascript", false},
      {L"", false},
  };
  // A failure prints the URL's length, not the URL, which holds control characters in some rows.
  // Rows can share a length: the first two are both 19 characters long.
  for (const UrlCase& c : cases) EXPECT_EQ(IsScriptUrl(c.url), c.script) << std::wstring(c.url).size();
}

// Goes through the COM factory, so the test holds the page as a host does. The markup is taken as
// bytes, which is why wide text has to pass through ToUtf8 before it comes here.
ComPtr<IHTMLDocument2> Load(const std::string& html, const wchar_t* url = L"http://127.0.0.1/page.html") {
  ComPtr<IHTMLDocument2> doc;
  vl::CreateHtmlDocument(html, url, "", doc.put());
  return doc;
}

// The document behind the COM face, as the host reaches it to save a page.
vl::html::Document& DocOf(IHTMLDocument2* doc) { return vl::html::DocumentObject::Of(doc)->doc(); }

// The hostile parts every copy must lose, each with a harmless neighbour that must stay.
const char* kHostile =
    "<html><head><script>fetch('/ran?head')</script><meta http-equiv=refresh content='0;url=/ran?refresh'>"
    "<title>T</title></head><body onload=\"fetch('/ran?body')\">"
    "<p id=keep title='on the road'>kept text</p>"
    "<svg><animate onbegin=\"fetch('/ran?begin')\" attributeName=x dur=1s></animate>"
    "<a id=xl xlink:href='javascript:fetch(\"/ran?xlink\")'><text>t</text></a>"
    "<set attributeName=href to='javascript:fetch(1)'></set><script>fetch('/ran?svg')</script></svg>"
    "<div onpointerdown=x onanimationstart=y OnClick=z onfocusin=w ONSUBMIT=v>handlers</div>"
    "<a id=tab href='java&#x09;script:fetch(\"/ran?tab\")'>tab</a>"
    "<a id=mixed href=' JaVaScRiPt:fetch(1)'>mixed</a><a id=good href='/fine.html'>good</a>"
    "<form action='javascript:x'><button formaction='vbscript:y'>b</button></form>"
    "<img id=pic src='pic.png' srcset='a.png 1x, javascript:x 2x'>"
    "<iframe srcdoc='<script>fetch(1)</script>'></iframe><object data='data:text/html,<script>x</script>'></object>"
    "<iframe id=svgframe src='data:image/svg+xml,<svg onload=x>'></iframe>"
    "<video poster='javascript:x'></video><table background='javascript:x'><tr><td>c</td></tr></table>"
    "</body></html>";

// Takes outerHTML, not innerHTML, because the body tag carries an onload of its own that would
// otherwise escape the check.
std::wstring BodyHtml(IHTMLDocument2* doc) {
  ComPtr<IHTMLElement> body;
  doc->get_body(body.put());
  std::wstring html;
  body->get_outerHTML(&html);
  return html;
}

// Searches the serialized text by plain substring, with no parsing. The list of things that must
// be gone is paired with a list that must remain, so an empty or over-trimmed result fails as
// well.
void ExpectNothingRuns(const std::wstring& html) {
  // The search is case-sensitive, so OnClick and onclick, or JaVaScRiPt and javascript, need
  // entries of their own. The word fetch occurs in many of the hostile parts and so catches script
  // text that survives outside its element or attribute.
  for (const wchar_t* gone : {L"<script", L"onload", L"onbegin", L"onpointerdown", L"onanimationstart", L"OnClick",
                              L"onclick", L"onfocusin", L"onsubmit", L"javascript", L"JaVaScRiPt", L"vbscript",
                              L"srcdoc", L"data:text/html", L"data:image/svg", L"refresh", L"fetch", L"<set"})
    EXPECT_EQ(html.find(gone), std::wstring::npos) << std::wstring(gone);
  // The title "on the road" starts with "on" but is a value, not a handler name, and must stay.
  // The animate element stays without its onbegin, while the set element that writes a javascript:
  // address into href has to go entirely.
  for (const wchar_t* kept : {L"kept text", L"on the road", L"/fine.html", L"pic.png", L"handlers", L"<animate"})
    EXPECT_NE(html.find(kept), std::wstring::npos) << std::wstring(kept);
}

TEST(ActiveContent, TheCleanerLeavesNothingThatRuns) {
  auto doc = Load(kHostile);
  ComPtr<IHTMLElement> body;
  doc->get_body(body.put());
  // Works in place on the live tree, so the body is simply serialized again afterwards. The head
  // lies outside the element passed in and is not looked at by this test.
  ASSERT_EQ(vl::RemoveHtmlActiveContent(body.get()), S_OK);
  ExpectNothingRuns(BodyHtml(doc.get()));
}

TEST(ActiveContent, ThePageCopyLeavesNothingThatRunsAndLeavesThePageAlone) {
  auto doc = vl::html::ParseDocument(kHostile, L"http://127.0.0.1/page.html");
  const std::wstring copy = vl::html::PageCopyHtml(*doc);
  // The full word list is applied from the end of the head onwards; the head itself is checked for
  // script tags by the next line. If the copy had no </head>, find would give npos and substr
  // would throw, which fails the test too.
  ExpectNothingRuns(copy.substr(copy.find(L"</head>")));
  EXPECT_EQ(copy.find(L"<script"), std::wstring::npos);
  // The live page is not touched by making its copy.
  EXPECT_NE(vl::html::OuterHtml(*doc).find(L"<script>"), std::wstring::npos);
}

TEST(PageCopy, TheBaseAddressIsEscapedAndTheCharsetIsUtf8) {
  // The body bytes are windows-1251, and the page says so twice, in both forms of meta. Both must
  // vanish from the copy: its text is Unicode by then, and a leftover declaration would contradict
  // the utf-8 one.
  const std::string page =
      "<html><head><meta charset=windows-1251><meta http-equiv=Content-Type content='text/html; charset=windows-1251'>"
      "</head><body>\xcf\xf0\xe8\xe2\xe5\xf2</body></html>";
  // The quote in this address would end an href attribute and the > would end the tag, turning the
  // rest into a real svg element, if the copy wrote the address as it is.
  auto doc = vl::html::ParseDocument(page, L"http://h/p.html?q=\"><svg/onload=alert(1)>");
  const std::wstring copy = vl::html::PageCopyHtml(*doc);
  // Escaping the quote is enough inside a quoted attribute value; < and > may stand there
  // unescaped.
  EXPECT_NE(copy.find(L"<base href=\"http://h/p.html?q=&quot;><svg/onload=alert(1)>\">"), std::wstring::npos) << copy;
  EXPECT_NE(copy.find(L"<meta charset=\"utf-8\">"), std::wstring::npos);
  EXPECT_EQ(copy.find(L"1251"), std::wstring::npos) << copy;
  // In windows-1251 the byte 0xC0 maps to U+0410 and the letters follow in order, so 0xCF becomes
  // U+041F and 0xF0 becomes U+0440. Finding them shows the page was decoded by its own charset
  // before it was copied.
  EXPECT_NE(copy.find(L"\x041f\x0440\x0438\x0432\x0435\x0442"), std::wstring::npos);
  // Read back, the copy has one base element and its address intact: the quote did not end it.
  auto again = vl::html::ParseDocumentText(copy, L"file:///copy.html");
  int bases = 0;
  for (auto* e : again->allElements())
    if (e->is(L"base")) {
      ++bases;
      EXPECT_EQ(e->attributeOr(L"href"), L"http://h/p.html?q=\"><svg/onload=alert(1)>");
    }
  // Needed beside the comparison in the loop, which would pass without running if the copy had no
  // base element at all.
  EXPECT_EQ(bases, 1);
  for (auto* e : again->allElements()) EXPECT_FALSE(e->tag() == L"svg");
}

// Gives an empty pointer when the element has no IHTMLStyleElement face, that is, when it is not a
// style element.
ComPtr<IHTMLStyleSheet> SheetOfElement(IHTMLDocument2* doc, const wchar_t* id) {
  ComPtr<IHTMLElement> e;
  ComPtr<IHTMLDocument2>(doc).As<IHTMLDocument3>()->getElementById(id, e.put());
  ComPtr<IHTMLStyleSheet> sheet;
  if (auto style = e.As<IHTMLStyleElement>()) style->get_styleSheet(sheet.put());
  return sheet;
}

// Reads the computed value under its script name, such as fontFamily for font-family. The two
// marker strings cannot be mistaken for CSS values, so a failed comparison tells whether the
// element was not found or the value was no string.
std::wstring Current(IHTMLDocument2* doc, const wchar_t* id, const wchar_t* name) {
  ComPtr<IHTMLElement> e;
  ComPtr<IHTMLDocument2>(doc).As<IHTMLDocument3>()->getElementById(id, e.put());
  if (!e) return L"<no element>";
  ComPtr<IHTMLCurrentStyle> cs;
  e.As<IHTMLElement2>()->get_currentStyle(cs.put());
  VARIANT v;
  cs->getAttribute(name, 0, &v);
  return v.vt == VT_BSTR ? v.bstrVal : L"<null>";
}

TEST(PageCopy, StyleSheetsAreCopiedAsTheyAreNow) {
  auto doc = Load(
      "<html><head><style id=site>p { color: #111; font-family: Arial }</style><style id=added></style></head>"
      "<body><p id=x style='font-size: 9pt'>text</p></body></html>");
  // The add-on's way of applying a page style: the site's sheet off, the new text set through the sheet.
  SheetOfElement(doc.get(), L"site")->put_disabled(VARIANT_TRUE);
  // The text holds a literal </style>. Style content is raw text that ends at the first such tag,
  // so writing it out unchanged would cut the sheet short there and let the <b> become page
  // markup.
  SheetOfElement(doc.get(), L"added")->put_cssText(L"p { color: #a00; font-family: Georgia }</style><b>");
  // Checked before copying, so that a failure further down points at the copy and not at how the
  // live page applies the sheet.
  ASSERT_EQ(Current(doc.get(), L"x", L"fontFamily"), L"Georgia");
  // The element shows the text it was given, so markup taken from the page (mail, notes) carries it too.
  {
    ComPtr<IHTMLElement> added;
    doc.As<IHTMLDocument3>()->getElementById(L"added", added.put());
    std::wstring outer;
    added->get_outerHTML(&outer);
    // The backslash keeps the parser from seeing an end tag, and the <b> after it therefore
    // remains part of the style text.
    EXPECT_EQ(outer, L"<style id=\"added\">p { color: #a00; font-family: Georgia }<\\/style><b></style>");
  }

  const std::wstring copy = vl::html::PageCopyHtml(DocOf(doc.get()));
  // Switching a sheet off is a state of the object model that the page's markup does not show. The
  // copy expresses it as a media query that matches no medium.
  EXPECT_NE(copy.find(L"media=\"not all\""), std::wstring::npos) << copy;
  EXPECT_NE(copy.find(L"Georgia }<\\/style><b>"), std::wstring::npos) << copy;

  // Read back, the copy shows what the page showed: the added style on, the site's off, inline kept.
  auto again = Load(vl::ToUtf8(copy));
  // Both sheets style p with equal weight and the added one comes later, so Georgia and #a00 would
  // win even with the site's sheet on. The media check above is what shows that sheet to be off.
  EXPECT_EQ(Current(again.get(), L"x", L"fontFamily"), L"Georgia");
  EXPECT_EQ(Current(again.get(), L"x", L"color"), L"#a00");
  EXPECT_EQ(Current(again.get(), L"x", L"fontSize"), L"9pt");
  std::wstring bodyText;
  ComPtr<IHTMLElement> body;
  again->get_body(body.put());
  body->get_innerHTML(&bodyText);
  // A style element ended too early would spill the rest of its text, the <b> included, into the
  // body.
  EXPECT_EQ(bodyText.find(L"<b>"), std::wstring::npos) << bodyText;
}

// A missing file gives an empty string, not an error, so callers have to check that something was
// read.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// Every box of the page with its element's tag, id and class, in tree order.
std::vector<std::string> Boxes(vl::html::Document& doc) {
  std::vector<std::string> out;
  for (const vl::LayoutTreeEntry& e : vl::html::DocumentLayout::Of(doc)->Engine().Tree()) {
    // Entries of the layout tree can lack a box, and such elements take no part in the comparison.
    if (!e.box) continue;
    std::ostringstream line;
    // Writes one line per box, as in "p#x.note 8,16 300x20" for a p with id x and class note at
    // 8,16. An empty id or class leaves its mark in place, giving "div#.name".
    line << e.tag << '#' << e.id << '.' << e.className << ' ' << e.box->x << ',' << e.box->y << ' ' << e.box->width
         << 'x' << e.box->height;
    out.push_back(line.str());
  }
  return out;
}

TEST(PageCopy, ACopyOfAStyledPageLaysOutToTheSameBoxes) {
  const std::string article = ReadFile(std::string(VL_SOURCE_DIR) + "/examples/article.html");
  // Without the article the comparison below would hold for two nearly empty pages.
  ASSERT_FALSE(article.empty());
  auto doc = vl::html::ParseDocument(article, L"file:///pages/article.html");
  // What a page style does to a page: the page's sheets off, the style's text set through the
  // object model on a sheet of its own, classes, inline styles; and an outline of the add-on on top.
  for (const auto& sheet : doc->styleSheets().sheets()) sheet->setDisabled(true);
  // The new sheet is added after the loop has disabled the page's own; made any earlier, it would
  // be switched off with them.
  auto style = vl::html::Element::create(doc.get(), L"style");
  doc->head()->appendChild(style);
  // The text goes in through the sheet and not as a child text node, so the copy has to pick up
  // the sheet's present text. base.css comes before novel.css, which lets novel.css win between
  // rules of equal weight.
  doc->styleSheets().sheetOf(*style)->setCssText(
      vl::html::Utf8ToWide(ReadFile(std::string(VL_SOURCE_DIR) + "/data/resources/pagestyles/base.css") +
                           ReadFile(std::string(VL_SOURCE_DIR) + "/data/resources/pagestyles/novel.css")));
  // Class and id are set on the live page and are absent from the source file, so selectors that
  // use them match in the copy only if the copy carries both attributes over.
  doc->body()->setAttribute(L"class", L"style_novel");
  doc->body()->setAttribute(L"id", L"readable_body");
  for (auto* e : doc->allElements())
    if (e->is(L"p")) e->inlineStyle().setCssText(L"font-size: 15px");
  auto outline = vl::html::Element::create(doc.get(), L"div");
  outline->setAttribute(L"class", std::wstring(vl::html::kOverlayClass));
  // Absolute positioning takes the outline out of the flow, so leaving it out of the copy does not
  // move the other boxes.
  outline->setAttribute(L"style", L"position:absolute;left:0;top:0;width:10px;height:10px");
  doc->body()->appendChild(outline);
  const std::vector<std::string> before = Boxes(*doc);
  // Guards against a layout that yields few or no boxes, where the two lists could agree without
  // showing much.
  ASSERT_GT(before.size(), 20u);

  const std::wstring copy = vl::html::PageCopyHtml(*doc);
  EXPECT_EQ(copy.find(vl::html::kOverlayClass), std::wstring::npos);
  auto again = vl::html::ParseDocumentText(copy, L"file:///elsewhere/saved.html");
  std::vector<std::string> after = Boxes(*again);
  std::erase_if(after, [](const std::string& b) { return b.starts_with("div#." + std::string("__classClip")); });
  // The copy drops the overlay but the list taken from the live page was made with it in place, so
  // its line has to be removed here before the lists can match.
  std::vector<std::string> expected = before;
  std::erase_if(expected, [](const std::string& b) { return b.find("__classClip") != std::string::npos; });
  EXPECT_EQ(after, expected);
}

TEST(PageRule, TheMarginOfThePaperComesFromTheLastPageRuleThatGivesOne) {
  // Lengths are turned into CSS pixels at 96 to the inch: 20mm is 20 * 96 / 25.4 = 75.59 and 12pt
  // is 16. Of "1in 2in" the first value counts. A later margin of 0 replaces 10mm, so 0 is a real
  // answer and differs from none. A block left open at the end of the text still counts.
  struct Case {
    const wchar_t* css;
    double pixels;  // < 0: none
  } cases[] = {
      {L"@page { margin: 20mm }", 20 * 96 / 25.4},
      {L"@page{margin:1in 2in}", 96},
      {L"@page :first { margin: 12pt; } p { margin: 3px }", 16},
      {L"@page { margin: 10mm } @PAGE { MARGIN: 0 }", 0},
      {L"@page { margin-top: 5mm }", -1},
      {L"@page { margin: auto }", -1},
      {L"p { margin: 4px }", -1},
      {L"@page { margin: 5mm", 5 * 96 / 25.4},
  };
  for (const Case& c : cases) {
    auto m = vl::html::PageMarginOf(c.css);
    // When a margin is expected but missing, value_or(-1) on the next line turns that into a plain
    // mismatch, where reading an empty optional would not be allowed.
    if (c.pixels < 0) EXPECT_FALSE(m) << std::wstring(c.css).size();
    else EXPECT_NEAR(m.value_or(-1), c.pixels, 0.01) << std::wstring(c.css).size();
  }
  // Only enabled sheets for print count.
  auto doc = vl::html::ParseDocument(
      "<style>@page { margin: 1in }</style><style media=screen>@page { margin: 2in }</style>"
      "<style id=off>@page { margin: 3in }</style>",
      L"about:blank");
  // Sheets are listed in source order, so index 2 is the one with id off. Both it and the screen
  // sheet come after the first, so counting either would give 288 or 192 pixels instead of 96.
  doc->styleSheets().sheets()[2]->setDisabled(true);
  EXPECT_NEAR(vl::html::PageMargin(*doc).value_or(-1), 96, 0.01);
}

TEST(PageRule, ThePaperComesFromTheLastPageRuleThatNamesOne) {
  const double mm = 96 / 25.4;
  // Letter is 8.5 by 11 inches, hence 816 by 1056 pixels, and landscape swaps the two. A single
  // length makes a square, so 5in gives 480 by 480. An orientation alone, two paper names or a
  // negative length name no paper, and font-size must not be taken for size.
  struct Case {
    const wchar_t* css;
    double width, height;  // width < 0: none
  } cases[] = {
      {L"@page { size: A4 }", 210 * mm, 297 * mm},
      {L"@page { margin: 5mm; size: letter; }", 816, 1056},
      {L"@page { size: letter landscape }", 1056, 816},
      {L"@page { size: 100mm 150mm }", 100 * mm, 150 * mm},
      {L"@page { size: 5in }", 480, 480},
      {L"@page { size: a4 } @page { size: legal }", 816, 1344},
      {L"@page { size: auto }", -1, 0},
      {L"@page { size: landscape }", -1, 0},
      {L"@page { size: a4 letter }", -1, 0},
      {L"@page { font-size: 12pt }", -1, 0},
      {L"p { size: a4 }", -1, 0},
      {L"@page { size: -5mm 3mm }", -1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(vl::ToUtf8(c.css));
    auto paper = vl::html::PageSizeOf(c.css);
    if (c.width < 0) {
      EXPECT_FALSE(paper);
      // Leaves before the checks below read the pair, which is absent for these rows.
      continue;
    }
    ASSERT_TRUE(paper);
    EXPECT_NEAR(paper->first, c.width, 0.01);
    EXPECT_NEAR(paper->second, c.height, 0.01);
  }
  auto doc = vl::html::ParseDocument(
      "<style>@page { size: letter }</style><style media=screen>@page { size: a4 }</style>", L"about:blank");
  // Letter is 816 pixels wide. The screen sheet comes later and would give about 793.7 for A4 if
  // it were counted, and a missing size would show as 0.
  EXPECT_NEAR(vl::html::PageSize(*doc).value_or(std::pair{0.0, 0.0}).first, 816, 0.01);
}

}  // namespace
