// The bridge between our document tree and layout: lazy layout, client rectangles under scrolling in
// both modes, text ranges, hit testing, overlays that move without a relayout, scroll bar parts.
#include <gtest/gtest.h>

#include <cwctype>
#include <fstream>
#include <sstream>

#include "Document.h"
#include "DocumentLayout.h"
#include "HtmlParser.h"
#include "InlineStyle.h"
#include "Node.h"

namespace vl::html {
namespace {

const char kTall[] =
    "<body style='margin:0'><div id='top' style='height:100px'>first words</div>"
    "<div id='long' style='height:2000px'></div><div id='end' style='height:30px'></div></body>";

Ref<Document> Parse(const std::string& markup, bool quirks) {
  return ParseDocumentUtf8((quirks ? "" : "<!DOCTYPE html>") + markup, L"about:blank");
}

struct ModeCase {
  const char* name;
  bool quirks;
};

class ScrolledPage : public testing::TestWithParam<ModeCase> {};

TEST_P(ScrolledPage, ScrollMovesClientRectanglesAndIsReportedByTheScrollingElement) {
  auto doc = Parse(kTall, GetParam().quirks);
  ASSERT_EQ(doc->quirksMode(), GetParam().quirks);
  auto* layout = DocumentLayout::Of(*doc);
  ASSERT_NE(layout, nullptr);
  Element* scroller = GetParam().quirks ? doc->body() : doc->documentElement();
  Element* other = GetParam().quirks ? doc->documentElement() : doc->body();
  layout->SetScroll(*scroller, 0, 300);
  EXPECT_EQ(layout->ScrollTop(*scroller), 300);
  EXPECT_EQ(layout->ScrollTop(*other), 0);
  EXPECT_EQ(layout->BorderBox(*doc->elementById(L"long")), (Rect{0, -200, 1024, 1800}));
  EXPECT_EQ(layout->BorderBox(*doc->elementById(L"end")), (Rect{0, 1800, 1024, 1830}));
  EXPECT_EQ(layout->HitTest(10, 10), doc->elementById(L"long"));
  layout->SetScroll(*other, 0, 50);  // not the page's scroller: no effect
  EXPECT_EQ(layout->ScrollTop(*scroller), 300);
  layout->SetScroll(*scroller, -5, 100000);  // clamped to the page
  EXPECT_EQ(layout->ScrollTop(*scroller), 2130 - 768);
  EXPECT_EQ(layout->ScrollLeft(*scroller), 0);
}

INSTANTIATE_TEST_SUITE_P(Modes, ScrolledPage, testing::Values(ModeCase{"standards", false}, ModeCase{"quirks", true}),
                         [](const auto& info) { return std::string(info.param.name); });

// A page just rebuilt (a body replaced) is scrolled back to its top: that needs no layout, and the
// next geometry read sees the new page from its top.
TEST(DocumentLayout, ScrollingToTheTopOfAChangedPageLaysNothingOut) {
  auto doc = Parse(kTall, false);
  auto* layout = DocumentLayout::Of(*doc);
  Element* scroller = doc->documentElement();
  layout->SetScroll(*scroller, 0, 300);
  auto& engine = layout->Engine();  // asking the layout for it would lay out a changed page
  const int layouts = engine.LayoutCount();
  doc->elementById(L"top")->setAttribute(L"style", L"height:500px");
  layout->SetScroll(*scroller, 0, 0);
  layout->SetScroll(*doc->body(), 0, 0);  // not the scroller: still nothing
  EXPECT_EQ(engine.LayoutCount(), layouts);
  EXPECT_EQ(layout->ScrollTop(*scroller), 0);
  EXPECT_EQ(layout->BorderBox(*doc->elementById(L"long")), (Rect{0, 500, 1024, 2500}));
  EXPECT_EQ(engine.LayoutCount(), layouts + 1);
}

TEST(DocumentLayout, LaysOutOnlyAfterAChange) {
  auto doc = Parse(kTall, false);
  auto* layout = DocumentLayout::Of(*doc);
  Element* top = doc->elementById(L"top");
  layout->BorderBox(*top);
  const int first = layout->Engine().LayoutCount();
  for (int i = 0; i < 5; ++i) layout->BorderBox(*top);
  EXPECT_EQ(layout->Engine().LayoutCount(), first);
  top->setAttribute(L"style", L"height:50px");
  EXPECT_EQ(layout->BorderBox(*top), (Rect{0, 0, 1024, 50}));
  EXPECT_EQ(layout->Engine().LayoutCount(), first + 1);
  EXPECT_EQ(layout->BorderBox(*doc->elementById(L"long")).top, 50);
}

TEST(DocumentLayout, OverlaysMoveWithoutRelayout) {
  auto doc = Parse(kTall, false);
  auto* layout = DocumentLayout::Of(*doc);
  auto overlay = Element::create(doc.get(), L"div");
  overlay->setAttribute(L"class", L"__classClip");
  overlay->setAttribute(L"style", L"position:absolute;left:10px;top:20px;width:30px;height:40px");
  doc->body()->appendChild(overlay);
  EXPECT_EQ(layout->BorderBox(*overlay), (Rect{10, 20, 40, 60}));
  const int layouts = layout->Engine().LayoutCount();
  overlay->setAttribute(L"style", L"position:absolute;left:110px;top:120px;width:30px;height:40px");
  EXPECT_EQ(layout->BorderBox(*overlay), (Rect{110, 120, 140, 160}));
  EXPECT_EQ(layout->HitTest(115, 125), overlay.get());
  EXPECT_EQ(layout->Engine().LayoutCount(), layouts);
  overlay->removeFromParent();
  EXPECT_EQ(layout->BorderBox(*overlay), Rect{});
  EXPECT_EQ(layout->Engine().LayoutCount(), layouts);
}

// Overlay boxes that stop being absolutely placed, or never were, are part of the page and lay it out.
TEST(DocumentLayout, ClipBoxesInTheFlowStillLayOutThePage) {
  auto doc = Parse(kTall, false);
  auto* layout = DocumentLayout::Of(*doc);
  Element* top = doc->elementById(L"top");
  auto box = Element::create(doc.get(), L"div");
  box->setAttribute(L"class", L"__classClip");
  box->setAttribute(L"style", L"position:absolute;left:0;top:0;width:30px;height:40px");
  top->parent()->insertBefore(box, top);
  EXPECT_EQ(layout->BorderBox(*top).top, 0);
  const int layouts = layout->Engine().LayoutCount();
  box->setAttribute(L"style", L"height:40px");  // back in the flow: pushes the page down
  EXPECT_EQ(layout->BorderBox(*top).top, 40);
  EXPECT_EQ(layout->Engine().LayoutCount(), layouts + 1);
  box->setAttribute(L"style", L"height:60px");  // an in-flow clip box is page content
  EXPECT_EQ(layout->BorderBox(*top).top, 60);
  box->setAttribute(L"style", L"position:absolute;left:5px;top:5px;width:30px;height:40px");
  EXPECT_EQ(layout->BorderBox(*top).top, 0);
  EXPECT_EQ(layout->BorderBox(*box), (Rect{5, 5, 35, 45}));
}

TEST(DocumentLayout, TextRangesGiveOneRectanglePerLine) {
  auto doc = Parse(
      "<body style='margin:0;font:16px/20px \"DejaVu Sans Mono\"'><p id='p' style='width:300px;margin:0'>aaaa bbbb "
      "cccc dddd eeee ffff <b>gggg</b> hhhh iiii jjjj kkkk llll mmmm</p></body>",
      false);
  auto* layout = DocumentLayout::Of(*doc);
  Element* p = doc->elementById(L"p");
  const auto whole = layout->TextRects(Boundary{p, 0}, Boundary{p, p->childCount()});
  ASSERT_EQ(whole.size(), 3u);
  EXPECT_LT(whole[0].top, whole[1].top);
  EXPECT_LT(whole[1].top, whole[2].top);
  Node* first = p->firstChild();
  const auto word = layout->TextRects(Boundary{first, 5}, Boundary{first, 9});  // "bbbb"
  ASSERT_EQ(word.size(), 1u);
  EXPECT_GT(word[0].left, 0);
  layout->SetScroll(*doc->documentElement(), 0, 0);
  EXPECT_EQ(layout->TextRects(Boundary{first, 3}, Boundary{first, 3}).size(), 0u);
}

// The caret under a client point is a place in our text nodes, in our characters (a character past
// U+FFFF is two units to the engine and one here), under scrolling too.
TEST(DocumentLayout, CaretPositionsAreBoundariesInOurTextNodes) {
  auto doc = Parse(
      "<body style='margin:0;font:16px/20px \"DejaVu Sans Mono\"'><p id='p' style='margin:0'>aaaa <b>bbbb</b> "
      "\xF0\x9F\x98\x80"
      "c</p><div style='height:3000px'></div></body>",
      false);
  auto* layout = DocumentLayout::Of(*doc);
  Element* p = doc->elementById(L"p");
  Node* first = p->firstChild();
  Node* bold = first->nextSibling()->firstChild();
  Node* last = p->lastChild();
  const double advance = 16 * 1233.0 / 2048;
  auto column = [&](int c) { return static_cast<long>(advance * c + advance / 4); };
  auto caret = layout->TextPointAt(column(2), 10);
  ASSERT_TRUE(caret);
  EXPECT_EQ(caret->node, first);
  EXPECT_EQ(caret->offset, 2u);
  caret = layout->TextPointAt(column(6), 10);
  ASSERT_TRUE(caret);
  EXPECT_EQ(caret->node, bold);
  EXPECT_EQ(caret->offset, 1u);
  caret = layout->TextPointAt(1000, 10);  // past the line's end: after the last character
  ASSERT_TRUE(caret);
  EXPECT_EQ(caret->node, last);
  EXPECT_EQ(caret->offset, last->data().size());
  layout->SetScroll(*doc->documentElement(), 0, 5);
  caret = layout->TextPointAt(column(2), 5);
  ASSERT_TRUE(caret);
  EXPECT_EQ(caret->node, first);
  EXPECT_EQ(caret->offset, 2u);
}

// Hit tests against the browser's own on the layout fixtures, point by point: the pages whose boxes
// match the browser's must answer the same element nearly everywhere.
TEST(DocumentLayout, HitTestsAgreeWithTheBrowserOnTheFixtures) {
  const std::string dir = std::string(VL_SOURCE_DIR) + "/tests/platform/layout/fixtures/";
  for (const char* name : {"blocks", "floats", "fonts", "hidden", "inline", "margins", "percent", "positioned", "sizes",
                           "table", "tall"}) {
    std::ifstream page(dir + name + ".html"), hits(dir + name + ".hits");
    std::stringstream markup;
    markup << page.rdbuf();
    auto doc = ParseDocumentUtf8(markup.str(), L"file:///fixture.html");
    auto* layout = DocumentLayout::Of(*doc);
    int points = 0, same = 0;
    long x = 0, y = 0;
    char comma = 0;
    std::string want;
    while (hits >> x >> comma >> y >> want) {
      Element* e = layout->HitTest(x, y);
      std::wstring tag = e ? e->tag() : L"";
      for (auto& c : tag) c = static_cast<wchar_t>(std::towlower(c));
      std::string got;
      for (wchar_t c : tag + L"#" + (e ? e->id() : L"")) got += static_cast<char>(c);
      ++points;
      same += got == want;
    }
    ASSERT_GT(points, 700) << name;
    EXPECT_GE(same * 100, points * 98) << name << ": " << same << " of " << points << " points agree";
  }
}

TEST(DocumentLayout, ScrollBarPartsAndScrollIntoView) {
  auto doc = Parse(kTall, false);
  auto* layout = DocumentLayout::Of(*doc);
  Element* html = doc->documentElement();
  Element* top = doc->elementById(L"top");
  struct Case {
    long x, y;
    const wchar_t* part;
  };
  for (const Case& c : {Case{1015, 5, L"scrollbarUp"}, Case{1015, 760, L"scrollbarDown"},
                        Case{1015, 30, L"scrollbarVThumb"}, Case{1015, 500, L"scrollbarPageDown"}, Case{500, 500, L""}})
    EXPECT_EQ(layout->ComponentAt(*html, c.x, c.y), c.part) << c.x << "," << c.y;
  EXPECT_EQ(layout->ComponentAt(*top, 10, 10), L"");
  EXPECT_EQ(layout->ComponentAt(*top, 10, 500), L"outside");
  Element* end = doc->elementById(L"end");
  layout->ScrollIntoView(layout->BorderBox(*end));
  EXPECT_EQ(layout->BorderBox(*end).bottom, 768);
  layout->ScrollIntoView(layout->BorderBox(*top));
  EXPECT_EQ(layout->ScrollTop(*html), 0);
}

}  // namespace
}  // namespace vl::html
