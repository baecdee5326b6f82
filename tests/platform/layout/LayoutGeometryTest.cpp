// Geometry of laid-out pages: fixture pages against the boxes a real browser gave them, text line
// fragments, hit testing and overlay boxes.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>

#include "LayoutEngines.h"
#include "vl/layout.h"

namespace {

// Lays out small pages and fixture files, then checks what the engine reports: border boxes, text
// fragments, carets, hit tests and overlays. The engine comes from the shared CurrentEngine()
// value, which Prepare sets during SetUp, or the test itself when it is a plain TEST; it has to be
// set before LayOut builds an engine. Pages name elements with data-vl-id and text nodes with a
// vl-t comment, and the queries use those numbers. Fixture pages are instead matched by string id
// against recorded figures.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// VL_SOURCE_DIR has to be defined by the build as a string; it makes the path independent of the
// working directory.
std::string FixturePath(const std::string& name) {
  return std::string(VL_SOURCE_DIR) + "/tests/platform/layout/fixtures/" + name;
}

// Parses records of an id, a blank and four numbers: "a 8,8,100,20" becomes out["a"] = {8, 8, 100,
// 20}. Reading stops at the first record that does not parse, and a repeated id keeps its last
// box. An unreadable file gives an empty map, which the caller must check for.
std::map<std::string, vl::LayoutRect> BrowserBoxes(const std::string& name) {
  std::map<std::string, vl::LayoutRect> out;
  std::istringstream in(ReadFile(FixturePath(name + ".boxes")));
  std::string id;
  char comma;
  vl::LayoutRect r;
  while (in >> id >> r.x >> comma >> r.y >> comma >> r.width >> comma >> r.height) out[id] = r;
  return out;
}

// Makes a new engine for the current engine name and runs one layout, so tests share no pages. The
// default viewport is 1024 by 768, and pages without a width of their own depend on it.
std::unique_ptr<vl::LayoutEngine> LayOut(const std::string& markup, int width = 1024, int height = 768) {
  auto engine = layout_engines::MakeEngine();
  vl::LayoutInput input;
  input.markup = markup;
  input.viewport = {width, height};
  engine->Layout(input);
  return engine;
}

// These suites run under the "Engines/" prefix, so the plain TESTs below that reuse the names
// LayoutText and LayoutHitTest form separate suites without a parameter.
VL_ENGINE_SUITE(LayoutBoxes);
VL_ENGINE_SUITE(LayoutHitTest);
VL_ENGINE_SUITE(LayoutOverlay);
VL_ENGINE_SUITE(LayoutPage);
VL_ENGINE_SUITE(LayoutText);

// The name is the stem of both the .html and the .boxes file. It also ends up in the test's name,
// where Prepare looks for it in kKnownDifferences, so renaming a page there means renaming it here
// too.
struct FixtureCase {
  const char* name;
  int tolerance;  // px; text metrics differ slightly from the browser's
};

// The parameter is a page paired with an engine, so this cannot derive from EngineTest, whose
// parameter is the engine alone.
class BrowserFixture : public testing::TestWithParam<std::tuple<FixtureCase, std::string>> {
 protected:
  // A skip raised inside Prepare keeps googletest from running the test body.
  void SetUp() override { layout_engines::Prepare(std::get<1>(GetParam())); }
  const FixtureCase& page() const { return std::get<0>(GetParam()); }
};

TEST_P(BrowserFixture, BoxesMatchTheBrowser) {
  const auto expected = BrowserBoxes(page().name);
  // Without this check a missing figures file would leave the loop below nothing to compare, and
  // the test would pass.
  ASSERT_FALSE(expected.empty()) << "no figures for " << page().name;
  auto engine = LayOut(ReadFile(FixturePath(std::string(page().name) + ".html")));
  std::map<std::string, vl::LayoutRect> actual;
  // An element that is in the tree but has no box is recorded as a zero rectangle, so it can still
  // be compared with figures of 0,0,0,0.
  for (const auto& entry : engine->Tree())
    if (!entry.id.empty()) actual[entry.id] = entry.box.value_or(vl::LayoutRect{});
  // The browser engine is the browser the figures came from: it meets them within a pixel of rounding.
  const int tol = std::get<1>(GetParam()) == "chromium" ? 1 : page().tolerance;
  // The figures decide what is compared; elements they do not list are ignored.
  for (const auto& [id, want] : expected) {
    // Checked before actual[id], which would insert a zero rectangle for a missing element and let
    // it pass as a boxless one.
    ASSERT_TRUE(actual.count(id)) << id;
    const auto& got = actual[id];
    EXPECT_NEAR(got.x, want.x, tol) << id;
    EXPECT_NEAR(got.y, want.y, tol) << id;
    EXPECT_NEAR(got.width, want.width, tol) << id;
    EXPECT_NEAR(got.height, want.height, tol) << id;
  }
}

// Sixteen pages times two engines give 32 tests. A name such as "flex_litehtml" is what Prepare
// cuts back to "flex" before it searches the known differences.
INSTANTIATE_TEST_SUITE_P(
    Pages, BrowserFixture,
    testing::Combine(testing::Values(FixtureCase{"blocks", 0}, FixtureCase{"margins", 0}, FixtureCase{"percent", 0},
                                     FixtureCase{"hidden", 0}, FixtureCase{"floats", 0}, FixtureCase{"table", 0},
                                     FixtureCase{"inline", 3}, FixtureCase{"positioned", 0}, FixtureCase{"tall", 0},
                                     FixtureCase{"flex", 0}, FixtureCase{"grid", 0}, FixtureCase{"collapse", 0},
                                     FixtureCase{"controls", 0}, FixtureCase{"replaced", 0}, FixtureCase{"fonts", 2},
                                     FixtureCase{"sizes", 1}),
                     testing::Values(std::string("litehtml"), std::string("chromium"))),
    [](const auto& info) { return std::string(std::get<0>(info.param).name) + "_" + std::get<1>(info.param); });

// The document grows with its content but does not shrink below the viewport: a 10px block in an
// 800 by 600 viewport still reports 800 by 600.
TEST_P(LayoutPage, DocumentSizeCoversTallPagesAndAtLeastTheViewport) {
  auto tall = LayOut(ReadFile(FixturePath("tall.html")));
  EXPECT_EQ(tall->DocumentSize(), (vl::LayoutSize{1024, 2130}));
  auto small = LayOut("<div style='height:10px'></div>", 800, 600);
  EXPECT_EQ(small->DocumentSize(), (vl::LayoutSize{800, 600}));
  EXPECT_EQ(small->Viewport(), (vl::LayoutSize{800, 600}));
}

// A character is about 9.63px wide, so 300px holds 31. Six words take 29 characters and a seventh
// would need 34, hence the lines start at offsets 0, 30 and 60. The tests below rely on these
// numbers.
const char kWrapped[] =
    "<body style='margin:0;font:16px/20px \"DejaVu Sans Mono\"'>"
    "<p data-vl-id='1' style='width:300px;margin:0'><!--vl-t:2-->aaaa bbbb cccc dddd eeee ffff gggg hhhh iiii jjjj"
    " kkkk llll mmmm</p></body>";

TEST_P(LayoutText, ParagraphOnThreeLinesHasThreeFragments) {
  auto engine = LayOut(kWrapped);
  const std::string text = "aaaa bbbb cccc dddd eeee ffff gggg hhhh iiii jjjj kkkk llll mmmm";
  const auto rects = engine->TextRects({vl::TextSpan{2, 0, text.size()}});
  ASSERT_EQ(rects.size(), 3u);
  for (std::size_t i = 0; i < rects.size(); ++i) {
    EXPECT_EQ(rects[i].x, 0);
    EXPECT_NEAR(rects[i].y, static_cast<int>(20 * i), 1);  // the font's box inside a 20px line
    EXPECT_GT(rects[i].width, 0);
    EXPECT_LE(rects[i].right(), 300);
  }
  EXPECT_LT(rects[2].width, rects[0].width);  // "mmmm" alone on the last line
}

// The caret under a point: the character whose left part lies under it, on the line under it; past
// a line's end the end of its last word; nothing away from any text.
TEST(LayoutText, CaretPositionsUnderPointsAreCharacters) {
  // A plain TEST does not go through Prepare, so without this line it would run on whatever engine
  // the previous test left selected.
  layout_engines::CurrentEngine() = "litehtml";  // the light engine's own metrics and paint order
  auto engine = LayOut(kWrapped);
  const double advance = 16 * 1233.0 / 2048;  // DejaVu Sans Mono's advance at 16px
  // Aims a quarter of the way into a character and at the middle of its 20px line, clear of the
  // boundaries where rounding could pick a neighbour. Column 6 gives x = 60, inside the character
  // that spans about 57.8 to 67.4.
  auto at = [&](int line, int column) {
    return engine->TextPointAt(static_cast<int>(advance * column + advance / 4), 20 * line + 10);
  };
  struct Case {
    int line, column;
    std::size_t offset;
  };
  // Offsets are the line's start plus the column: 30 + 2 = 32 on the second line, 60 + 3 = 63 on
  // the third.
  for (const Case& c : {Case{0, 0, 0}, Case{0, 6, 6}, Case{0, 13, 13}, Case{1, 2, 32}, Case{2, 3, 63}}) {
    const auto point = at(c.line, c.column);
    ASSERT_TRUE(point) << c.line << "," << c.column;
    EXPECT_EQ(*point, (vl::TextPoint{2, c.offset})) << c.line << "," << c.column;
  }
  // The first line's text ends near 279px. Its last word ends at offset 29 and the space after it
  // at 30, so either is accepted.
  const auto pastEnd = engine->TextPointAt(295, 10);  // beyond "ffff", the first line's last word
  ASSERT_TRUE(pastEnd);
  EXPECT_GE(pastEnd->offset, 29u);
  EXPECT_LE(pastEnd->offset, 30u);
  EXPECT_FALSE(engine->TextPointAt(10, 500));  // below the paragraph
}

// A span's end is exclusive: 1 to 3 covers two of the four letters, so twice its width should
// equal the whole word's, give or take rounding.
TEST_P(LayoutText, PartialSpansStartAndEndInsideWords) {
  auto engine = LayOut(kWrapped);
  const auto whole = engine->TextRects({vl::TextSpan{2, 0, 4}});     // "aaaa"
  const auto inner = engine->TextRects({vl::TextSpan{2, 1, 3}});     // "aa" inside it
  // The second line starts at offset 30, so 15 to 35 crosses the break and yields one rectangle on
  // each line.
  const auto across = engine->TextRects({vl::TextSpan{2, 15, 35}});  // "dddd ... hhhh" over two lines
  ASSERT_EQ(whole.size(), 1u);
  ASSERT_EQ(inner.size(), 1u);
  EXPECT_GT(inner[0].x, whole[0].x);
  EXPECT_LT(inner[0].right(), whole[0].right());
  EXPECT_NEAR(inner[0].width * 2, whole[0].width, 1);
  ASSERT_EQ(across.size(), 2u);
  EXPECT_LT(across[0].y, across[1].y);
}

// Covers text under display:none, an id no marker defines, and an empty span. The last check shows
// that node 6 does have a fragment when the span is not empty.
TEST_P(LayoutText, UnknownOrHiddenTextHasNoFragments) {
  auto engine = LayOut("<div style='display:none'><!--vl-t:5-->gone</div><p><!--vl-t:6-->here</p>");
  EXPECT_TRUE(engine->TextRects({vl::TextSpan{5, 0, 4}}).empty());
  EXPECT_TRUE(engine->TextRects({vl::TextSpan{99, 0, 4}}).empty());
  EXPECT_TRUE(engine->TextRects({vl::TextSpan{6, 3, 3}}).empty());
  EXPECT_EQ(engine->TextRects({vl::TextSpan{6, 0, 4}}).size(), 1u);
}

TEST_P(LayoutText, OffsetsCountUtf16UnitsAndEntities) {
  // "&amp;" is one character of the text node; U+1F600 is two UTF-16 units.
  auto engine = LayOut("<p style='font:16px \"DejaVu Sans Mono\"'><!--vl-t:3-->a&amp;b \xF0\x9F\x98\x80 cd</p>");
  const auto ab = engine->TextRects({vl::TextSpan{3, 0, 3}});
  // The units are a, &, b, a space, two for the emoji and another space, so "cd" starts at 7.
  // Counting code points would put it at 6.
  const auto cd = engine->TextRects({vl::TextSpan{3, 7, 9}});
  ASSERT_EQ(ab.size(), 1u);
  ASSERT_EQ(cd.size(), 1u);
  EXPECT_GT(cd[0].x, ab[0].right());
  EXPECT_NEAR(cd[0].width, ab[0].width * 2 / 3, 1);
}

// 200px holds 20 characters. The 15 before the span leave room for "dddd" alone, so the span
// starts partway along the first line and continues at x = 0 on the second.
TEST_P(LayoutBoxes, InlineElementsHaveOneBoxPerLine) {
  auto engine = LayOut(
      "<body style='margin:0;font:16px/20px \"DejaVu Sans Mono\"'><div style='width:200px'>aaaa bbbb cccc "
      "<span data-vl-id='7'>dddd eeee ffff gggg</span></div></body>");
  const auto boxes = engine->BorderBoxes(7);
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_GT(boxes[0].x, 0);
  EXPECT_EQ(boxes[1].x, 0);
  EXPECT_GT(boxes[1].y, boxes[0].y);
  // BorderBox joins the boxes of both lines, taking its left edge and its bottom from the second.
  const auto united = engine->BorderBox(7);
  ASSERT_TRUE(united);
  EXPECT_EQ(united->x, 0);
  EXPECT_EQ(united->bottom(), boxes[1].bottom());
}

TEST_P(LayoutBoxes, RowsCoverTheirCells) {
  auto engine = LayOut(
      "<table style='border-spacing:0'><tbody data-vl-id='1'><tr data-vl-id='2'><td data-vl-id='3' "
      "style='width:40px;height:10px;padding:0'></td><td data-vl-id='4' style='width:60px;height:30px;padding:0'>"
      "</td></tr></tbody></table>");
  const auto row = engine->BorderBox(2), a = engine->BorderBox(3), b = engine->BorderBox(4),
             body = engine->BorderBox(1);
  ASSERT_TRUE(row && a && b && body);
  // The cells are 40 and 60 wide with no spacing between them, so their union is 100 wide.
  EXPECT_EQ(*row, a->United(*b));
  EXPECT_EQ(*body, *row);
  EXPECT_EQ(row->width, 100);
}

TEST_P(LayoutHitTest, FindsTheTopMostElementUnderAPoint) {
  auto engine = LayOut(
      "<!DOCTYPE html><html data-vl-id='1'><body data-vl-id='2' style='margin:0'>"
      "<div data-vl-id='3' style='height:100px'><div data-vl-id='4' style='width:50px;height:50px'></div></div>"
      "<div data-vl-id='5' style='position:absolute;left:20px;top:20px;width:20px;height:20px'></div>"
      "</body></html>");
  struct Case {
    int x, y;
    vl::LayoutNodeId want;
  };
  // The points hit the nested block, its parent outside the 50px child, the positioned box lying
  // over both, and the root below the body, which ends at 100px.
  for (const Case& c : {Case{5, 5, 4}, Case{60, 60, 3}, Case{25, 25, 5}, Case{5, 300, 1}}) {
    EXPECT_EQ(engine->HitTest(c.x, c.y), c.want) << c.x << "," << c.y;
  }
}

// Stacking as browsers paint it: z-index orders positioned layers, floats lie over the blocks that
// follow them, overflow clips what it hides, hidden elements are not hit but their visible children are.
TEST(LayoutHitTest, FollowsPaintOrderClippingAndVisibility) {
  layout_engines::CurrentEngine() = "litehtml";  // the light engine's own metrics and paint order
  auto engine = LayOut(
      "<html data-vl-id='1'><body data-vl-id='2' style='margin:0'>"
      "<div data-vl-id='3' style='position:relative;z-index:2;width:100px;height:100px'></div>"
      "<div data-vl-id='4' style='position:absolute;left:0;top:0;width:200px;height:50px;z-index:1'></div>"
      "<div data-vl-id='5' style='position:absolute;left:0;top:60px;width:200px;height:20px;z-index:-1'></div>"
      "<div data-vl-id='6' style='overflow:hidden;width:50px;height:50px'>"
      "<div data-vl-id='7' style='width:300px;height:20px'></div></div>"
      "<div data-vl-id='8' style='visibility:hidden;height:40px'>"
      "<div data-vl-id='9' style='visibility:visible;width:30px;height:10px'></div></div>"
      "<div data-vl-id='10' style='float:left;width:50px;height:50px'></div><p data-vl-id='11' style='margin:0'>"
      "beside the float</p></body></html>");
  struct Case {
    int x, y;
    vl::LayoutNodeId want;
  };
  // At 50,20 z-index 2 beats 1; at 150,70 the box with z-index -1 lies under the body. At 100,110
  // element 7 is clipped at 50px, and at 40,152 element 8 is hidden, so both fall to the body. At
  // 10,195 the float covers the paragraph.
  for (const Case& c : {Case{50, 20, 3}, Case{150, 20, 4}, Case{150, 70, 2}, Case{50, 70, 3}, Case{10, 110, 7},
                        Case{100, 110, 2}, Case{10, 152, 9}, Case{40, 152, 2}, Case{10, 195, 10}, Case{300, 195, 11}}) {
    EXPECT_EQ(engine->HitTest(c.x, c.y), c.want) << c.x << "," << c.y;
  }
}

TEST_P(LayoutOverlay, PlacedFromItsOwnStyleWithoutRelayout) {
  auto engine = LayOut(
      "<body style='margin:0'><div style='height:10px'></div><div data-vl-id='1' style='position:relative;"
      "margin:40px 50px;width:300px;height:300px;"
      "border:5px solid'></div></body>");
  // Compared again at the end: placing, restyling and removing overlays must not trigger a layout.
  const int layouts = engine->LayoutCount();
  engine->SetOverlay(9, "position:absolute; left:10px; top:20px; width:30px; height:4px; border:2px solid red", 0);
  // The box includes the border: 30 + 2 * 2 = 34 wide and 4 + 2 * 2 = 8 high.
  EXPECT_EQ(engine->BorderBox(9), (vl::LayoutRect{10, 20, 34, 8}));
  engine->SetOverlay(9, "position:absolute;left:100px;top:200px;width:30px;height:4px;padding:1px 3px", 0);
  // Setting the same id again replaces the whole style. The border is gone and the padding gives
  // 30 + 6 by 4 + 2.
  EXPECT_EQ(engine->BorderBox(9), (vl::LayoutRect{100, 200, 36, 6}));
  engine->SetOverlay(10, "position:absolute;left:10%;top:0;width:50%;height:10px", 1);  // inside the padding box
  // Element 1 starts at 50,50 and its 5px border puts the padding box at 55,55, 300px wide. So
  // left is 55 + 30 = 85 and the width is 150.
  EXPECT_EQ(engine->BorderBox(10), (vl::LayoutRect{85, 55, 150, 10}));
  // Element 1 also covers this point; the overlay lies over it.
  EXPECT_EQ(engine->HitTest(101, 201), 9u);
  engine->SetOverlay(9, "display:none", 0);
  EXPECT_FALSE(engine->BorderBox(9));
  engine->RemoveOverlay(10);
  EXPECT_FALSE(engine->BorderBox(10));
  EXPECT_EQ(engine->LayoutCount(), layouts);
}

}  // namespace
