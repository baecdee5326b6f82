// Boxes of elements and text in client and page coordinates, through the real layout, on a page
// with known boxes, scrolled and not, in standards and quirks mode.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

#include "Pages.h"
#include "document/ElementUtils.h"
#include "document/Geometry.h"
#include "settings/Settings.h"

namespace {

using pages::ById;
using pages::Load;

// box: 50..250 x 0..100; child reaches to 350; the invisible child to 650; deep (a grandchild) to 950.
const char kBoxes[] =
    "<body style='margin:0'>"
    "<div id=box style='position:relative; width:200px; height:100px; margin-left:50px'>"
    "<div id=child style='width:300px; height:40px'></div>"
    "<div id=invisible style='visibility:hidden; width:600px; height:10px'></div>"
    "<div id=abs style='position:absolute; left:0; top:500px; width:10px; height:10px'></div>"
    "<div id=parent style='height:10px'><div id=deep style='width:900px; height:5px'></div></div>"
    "</div>"
    "<div id=tall style='height:2000px'></div>"
    "<p id=lines style='margin:0; font:16px DejaVu Sans'>one<br>two two<br>three three three</p></body>";

ComPtr<IHTMLDocument2> LoadBoxes(bool quirks) { return Load((quirks ? "" : "<!DOCTYPE html>") + std::string(kBoxes)); }

void ScrollBy300(IHTMLDocument2* doc, bool quirks) {
  ComPtr<IHTMLElement> scroller = quirks ? pages::Body(doc) : pages::Root(doc);
  scroller.As<IHTMLElement2>()->put_scrollTop(300);
}

ComPtr<IHTMLTxtRange> TextOf(IHTMLDocument2* doc, IHTMLElement* element) {
  ComPtr<IHTMLSelectionObject> selection;
  doc->get_selection(selection.put());
  ComPtr<IDispatch> created;
  if (selection) selection->createRange(created.put());
  auto range = created.As<IHTMLTxtRange>();
  if (range) range->moveToElementText(element);
  return range;
}

TEST(Geometry, ElementRectGrowsOverVisibleInFlowChildrenToTheDepthAsked) {
  auto doc = LoadBoxes(false);
  auto box = ById(doc.get(), L"box");
  struct Case {
    LONG dx, dy;
    int depth;
    RECT expect;
  } cases[] = {
      {0, 0, 0, {50, 0, 250, 100}}, {5, 7, 0, {55, 7, 255, 107}},
      {0, 0, 1, {50, 0, 350, 100}},  // child counts; the invisible and the absolute ones do not
      {0, 0, 2, {50, 0, 950, 100}},  // and now the grandchild
      {5, 7, 2, {55, 7, 955, 107}},
  };
  for (const Case& c : cases) {
    RECT r = ElementRect(box.get(), c.dx, c.dy, c.depth);
    EXPECT_EQ(r, c.expect) << "depth " << c.depth << " offset " << c.dx << "," << c.dy << ": " << r.left << "," << r.top
                           << "," << r.right << "," << r.bottom;
  }
  EXPECT_EQ(ElementRect(nullptr, 3, 3, 1), RECT{});
}

TEST(Geometry, ElementAtPointFindsTheLastElementHoldingThePoint) {
  auto doc = LoadBoxes(false);
  auto body = pages::Body(doc.get());
  struct Case {
    LONG x, y;
    const wchar_t* id;  // null: the container itself
  } cases[] = {
      {60, 10, L"child"},    {60, 45, L"invisible"},  // hit testing here does not judge visibility
      {900, 52, L"deep"},    {250, 99, L"box"},       // edges belong to the box
      {1000, 1000, L"tall"}, {1020, 5000, nullptr},
  };
  for (const Case& c : cases) {
    ComPtr<IHTMLElement> found = ElementAtPoint(body.get(), c.x, c.y);
    ComPtr<IHTMLElement> want = c.id ? ById(doc.get(), c.id) : body;
    EXPECT_TRUE(vl::SameObject(found.get(), want.get()))
        << c.x << "," << c.y << " gave " << pages::Narrow(GetProperty(found.get(), L"id", kPropertyAttribute));
  }
  EXPECT_FALSE(ElementAtPoint(nullptr, 1, 1));
}

struct ModeCase {
  const char* name;
  bool quirks;
};
class ScrolledPage : public testing::TestWithParam<ModeCase> {};

TEST_P(ScrolledPage, PageCoordinatesStayPutWhileThePageScrolls) {
  const bool quirks = GetParam().quirks;
  auto doc = LoadBoxes(quirks);
  auto box = ById(doc.get(), L"box");
  auto range = TextOf(doc.get(), ById(doc.get(), L"lines").get());
  ASSERT_TRUE(range);
  std::vector<PageRect> linesBefore = RangeClientRects(range.get());
  PageRect boundsBefore = RangeBoundingRect(range.get());

  ScrollBy300(doc.get(), quirks);
  LONG x = -1, y = -1;
  ASSERT_TRUE(GetScrollPosition(doc.get(), &x, &y));
  EXPECT_EQ(x, 0);
  EXPECT_EQ(y, 300);

  EXPECT_EQ(ElementRect(box.get(), 0, 0, 0), (RECT{50, -300, 250, -200}));             // client coordinates move
  EXPECT_EQ(ElementPageRect(box.get()), (PageRect{50, 0, 200, 100}));                  // page coordinates do not
  EXPECT_EQ(ElementPageRect(box.get(), POINT{0, 0}), (PageRect{50, -300, 200, 100}));  // the caller's offset
  EXPECT_EQ(ClientToPage(doc.get(), 10, 20), (POINT{10, 320}));

  // Three lines of text: one box per line, each below the last, all unmoved on the page.
  std::vector<PageRect> lines = RangeClientRects(range.get());
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines, linesBefore);
  for (std::size_t i = 1; i < lines.size(); ++i) EXPECT_GE(lines[i].y, lines[i - 1].y + lines[i - 1].height);
  EXPECT_GT(lines[2].width, lines[0].width);  // "three three three" is longer than "one"
  PageRect bounds = RangeBoundingRect(range.get());
  EXPECT_EQ(bounds, boundsBefore);
  EXPECT_EQ(bounds.y, lines[0].y);
  EXPECT_EQ(bounds.y + bounds.height, lines[2].y + lines[2].height);
  EXPECT_EQ(bounds.y, 2100);  // below box (100) and tall (2000)
}

INSTANTIATE_TEST_SUITE_P(Modes, ScrolledPage, testing::Values(ModeCase{"standards", false}, ModeCase{"quirks", true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Geometry, WithoutADocumentElementNothingIsConverted) {
  auto doc = LoadBoxes(true);
  auto box = ById(doc.get(), L"box");
  pages::Root(doc.get()).As<IHTMLDOMNode>()->removeNode(VARIANT_TRUE, nullptr);
  ASSERT_FALSE(pages::Root(doc.get()));
  LONG x = -1, y = -1, left = -1, top = -1;
  EXPECT_FALSE(GetScrollPosition(doc.get(), &x, &y));
  EXPECT_EQ(x, 0);
  EXPECT_EQ(y, 0);
  EXPECT_FALSE(ViewportBorderForVersion(doc.get(), 7, &left, &top));  // quirks mode needs its borders
  EXPECT_EQ(ClientToPage(doc.get(), 10, 20), (POINT{10, 20}));
  EXPECT_FALSE(ElementPageRect(box.get()));
  EXPECT_FALSE(ElementPageRect(nullptr, POINT{0, 0}));
  EXPECT_EQ(RangeBoundingRect(nullptr), (PageRect{0, 0, 0, 0}));
  EXPECT_TRUE(RangeClientRects(nullptr).empty());
}

TEST(Geometry, ViewportBorderByBrowserVersionAndMode) {
  struct Case {
    const char* page;
    int version;
    LONG left, top;
  } cases[] = {
      {"<!DOCTYPE html><body>x", 7, 2, 2},
      {"<!DOCTYPE html><body>x", 6, 0, 0},
      {"<!DOCTYPE html><body>x", 8, 0, 0},
      {"<body>x", 8, 0, 0},
      {"<body>x", 7, 2, 2},  // quirks, document element borders "medium"
      {"<body>x", 6, 2, 2},
      {"<html style='border-left-width:3px; border-top-width:5em'><body>x", 7, 3, 5},
      {"<html style='border-left-width:thin'><body>x", 5, 0, 2},  // no leading digits read as 0
  };
  for (const Case& c : cases) {
    auto doc = Load(c.page);
    LONG left = -1, top = -1;
    EXPECT_TRUE(ViewportBorderForVersion(doc.get(), c.version, &left, &top));
    EXPECT_EQ(left, c.left) << c.page << " version " << c.version;
    EXPECT_EQ(top, c.top) << c.page << " version " << c.version;
  }
}

// Run in a process of its own: the version is read once per process, the first time it is known.
int CheckVersionFromRegistry() {
  auto write = [](const wchar_t* v) { Setting(settings::BrowserVersion, registry_value::kAlwaysSave) = v; };
  auto standards = Load("<!DOCTYPE html><body>x");
  LONG left = -1, top = -1;
  int failures = 0;
  write(L"");
  if (BrowserMajorVersion() != -1) failures |= 1;
  write(L"7.0.5730.13");
  if (!GetViewportBorder(standards.get(), &left, &top) || left != 2 || top != 2) failures |= 2;
  write(L"8.0.6001.18702");  // known once: stays 7 for the life of the process
  if (BrowserMajorVersion() != 7) failures |= 4;
  std::fprintf(stderr, "failures %d\n", failures);
  return failures;
}

TEST(GeometryDeathTest, BrowserVersionIsReadFromTheMachineUntilKnown) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(std::exit(CheckVersionFromRegistry()), testing::ExitedWithCode(0), "failures 0");
}

}  // namespace
