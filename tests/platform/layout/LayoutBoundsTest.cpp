// Pages that once took minutes or gigabytes in the light engine: each ends, and what a reader would
// look for is still laid out.
#include <gtest/gtest.h>

#include <string>

#include "LitehtmlEngine.h"
#include "MarkupLimiter.h"
#include "SheetPruner.h"
#include "vl/layout.h"

namespace {

using vl::LayoutTextMarker;

std::unique_ptr<vl::LayoutEngine> LayOut(const std::string& markup, std::vector<std::string> sheets = {}) {
  // The caps are the light engine's own; the browser engine has its parser's.
  auto engine = std::make_unique<vl::layout::LitehtmlEngine>();
  vl::LayoutInput input;
  input.markup = markup;
  input.styleSheets = std::move(sheets);
  engine->Layout(input);
  return engine;
}

// n must not be negative: it is converted to an unsigned size for the reserve.
std::string Repeat(const std::string& s, int n) {
  std::string out;
  out.reserve(s.size() * n);
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

// Looks at the first rectangle only, so text that wraps counts as laid out once its first line has
// an area. The id is the number given to LayoutTextMarker, and length counts from the start of
// that text.
bool TextLaidOut(const vl::LayoutEngine& engine, vl::LayoutNodeId text, std::size_t length) {
  const auto rects = engine.TextRects({vl::TextSpan{text, 0, length}});
  return !rects.empty() && rects.front().width > 0 && rects.front().height > 0;
}

// Each level is a table with a text in its first cell and the next table in its second. Tables
// take ids from 10, level texts from 1000 and the innermost text is 5000, so even at depth 400 (10
// to 409, 1000 to 1399) no two ids collide.
TEST(LayoutBounds, DeeplyNestedTablesEndWithTheirTextLaidOut) {
  for (int depth : {30, 400}) {
    std::string m = "<html><body data-vl-id='1'>";
    for (int i = 0; i < depth; ++i)
      m +=
          "<table data-vl-id='" + std::to_string(10 + i) + "'><tr><td>" + LayoutTextMarker(1000 + i) + "level</td><td>";
    m += LayoutTextMarker(5000) + "innermost";
    // Only the second cell needs closing here; the parser ends the first one when the next td
    // opens.
    for (int i = 0; i < depth; ++i) m += "</td></tr></table>";
    m += "</body></html>";
    auto engine = LayOut(m);
    ASSERT_TRUE(engine->BorderBox(1)) << depth;
    EXPECT_TRUE(TextLaidOut(*engine, 5000, 9)) << depth;
    // At depth 30 every level is checked, at depth 400 only the outer 100.
    for (int i = 0; i < std::min(depth, 100); ++i)
      EXPECT_TRUE(TextLaidOut(*engine, 1000 + i, 5)) << depth << " level " << i;
    // the outer table is still a table: its two cells side by side
    const auto level = engine->TextRects({{1000, 0, 5}}), inner = engine->TextRects({{1001, 0, 5}});
    ASSERT_FALSE(level.empty());
    ASSERT_FALSE(inner.empty());
    // Text 1001 belongs to the table in the outer table's second cell. Had the outer cells been
    // stacked as blocks, it would start below text 1000 and not to its right.
    EXPECT_GT(inner.front().x, level.front().right()) << depth;
    EXPECT_LT(inner.front().y, level.front().bottom()) << depth;
  }
}

// The paragraph after the 20000 divs shows that content following the nesting keeps its place
// below the deep text.
TEST(LayoutBounds, DeepNestingOfBlocksEnds) {
  const std::string m = "<html><body data-vl-id='1'>" + Repeat("<div>", 20000) + LayoutTextMarker(9) + "deep" +
                        Repeat("</div>", 20000) + "<p data-vl-id='2'>after</p></body></html>";
  auto engine = LayOut(m);
  EXPECT_TRUE(TextLaidOut(*engine, 9, 4));
  const auto after = engine->BorderBox(2);
  ASSERT_TRUE(after);
  EXPECT_GT(after->y, 0);
}

TEST(LayoutBounds, HugeColspanGridsEnd) {
  // A full grid for these rows would have 1000 rows of 1001 columns, about a million slots.
  const std::string rows = Repeat("<tr><td colspan='1000'>x</td><td>y</td></tr>", 1000);
  // 2147483647 is the largest 32-bit signed integer, so adding even one more column to this span
  // would overflow an int.
  const std::string m = "<html><body><table><tr><td data-vl-id='1' colspan='2147483647'>" + LayoutTextMarker(5) +
                        "wide</td></tr></table><table>" + rows + "</table><p data-vl-id='2'>after</p></body></html>";
  auto engine = LayOut(m);
  EXPECT_TRUE(engine->BorderBox(1));
  EXPECT_TRUE(TextLaidOut(*engine, 5, 4));
  const auto after = engine->BorderBox(2);
  ASSERT_TRUE(after);
  EXPECT_GT(after->y, 1000 * 10);  // every row's text lies above it
}

TEST(LayoutBounds, AMillionElementsEnd) {
  std::string m = "<html><body data-vl-id='1'>";
  // Ids run from 10 to 1000009, one for each element.
  for (int i = 0; i < 1000000; ++i) m += "<i data-vl-id='" + std::to_string(10 + i) + "'>w</i>";
  m += "</body></html>";
  auto engine = LayOut(m);
  EXPECT_TRUE(engine->BorderBox(1));
  EXPECT_FALSE(engine->BorderBoxes(10).empty());
  EXPECT_TRUE(engine->BorderBoxes(10 + 999999).empty());  // past the element cap: left out
  // The default body margin is 8 pixels, so this point lies just inside the first element.
  EXPECT_EQ(engine->HitTest(9, 9), 10u);
}

TEST(LayoutBounds, SelectorsPastTheCapsAreLeftOutAndTheRestApplies) {
  // The selector alone is over 20000 characters long. It shares a sheet with the sane rule, which
  // must survive when its neighbour is left out.
  const std::string longRule = Repeat("div ", 5000) + "span { height: 300px }";
  const std::string page = "<html><body><div><span data-vl-id='1'>x</span></div></body></html>";
  // Width and height have no effect on an inline span, so display: block is what makes the box
  // measurable.
  const std::string sane = "span { display: block; width: 100px; height: 20px }";
  // The rules arrive once as a separate sheet and once in a style element of the markup, and both
  // ways must give the same box.
  for (bool inPage : {false, true}) {
    auto engine = inPage ? LayOut("<style>" + sane + longRule + "</style>" + page) : LayOut(page, {sane + longRule});
    const auto box = engine->BorderBox(1);
    ASSERT_TRUE(box) << inPage;
    EXPECT_EQ(box->width, 100) << inPage;
    EXPECT_EQ(box->height, 20) << inPage;
  }
}

TEST(MarkupLimiter, PagesUnderTheCapsPassUnchanged) {
  // Unclosed p and li elements, a nested table and a td that is mere text inside a textarea must
  // all come back byte for byte, with no tidying.
  const std::string page =
      "<!DOCTYPE html><html><body><table><colgroup><col></colgroup><tr><td><table><tr><td>a</td></tr></table>"
      "</td></tr></table><p>one<p>two<ul><li>x<li>y</ul><style>td{color:red}</style><textarea><td></textarea>"
      "<br><img src=x></body></html>";
  EXPECT_EQ(vl::layout::LimitMarkup(page).markup, page);
}

TEST(MarkupLimiter, FlattensTablesFromTheDeepestAffordableLevel) {
  vl::layout::MarkupLimits limits;
  // With two levels allowed, the third table turns into a div that keeps its id, its row and cell
  // become plain divs, and its colgroup goes.
  limits.tableDepth = 2;
  const auto out = vl::layout::LimitMarkup(
      "<table><tr><td><table><tr><td><table id=t><colgroup><col></colgroup><tr><td>x</td></tr></table>"
      "</td></tr></table></td></tr></table>",
      limits);
  EXPECT_EQ(out.markup,
            "<table><tr><td><table><tr><td><div id=t><div><div>x</div></div></div>"
            "</td></tr></table></td></tr></table>");
  EXPECT_EQ(out.flattenedTables, 1u);
}

TEST(SheetBounds, KeepsReadableRulesAndDropsOverlongSelectors) {
  const vl::layout::SelectorVocabulary unknown;  // names unknown: nothing pruned by name
  // The middle rule has 40 names in its selector. It is cut from the selector through its closing
  // brace, and the spaces on either side stay, hence the two spaces in the expected text.
  const std::string sheet = "a b c { color: red } " + Repeat("a ", 40) + "{ color: blue } p { x: y }";
  EXPECT_EQ(vl::layout::PruneSheet(sheet, unknown), "a b c { color: red }  p { x: y }");
  // unbalanced: kept as written for short selectors, left out where a long one hides
  EXPECT_EQ(vl::layout::PruneSheet("p { color: red", unknown), "p { color: red");
  // A single name of 3000 characters is overlong too, though it has no descendant parts.
  EXPECT_EQ(vl::layout::PruneSheet(std::string(3000, 'a') + " { color: red", unknown), "");
}

}  // namespace
