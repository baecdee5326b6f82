// The geometric finder on laid-out fixture pages whose boxes follow from fixed widths and heights.
// The body has no margin, so page coordinates are the boxes' CSS offsets.
#include <gtest/gtest.h>

#include "ExtractionTestSupport.h"
#include "extraction/ContentFinder.h"

namespace {

using namespace extraction_test;

// Tests the steps of the geometric finder one at a time, then the whole of FindContentElement on a
// typical page. The step tests hand in rectangles and widths directly, so a failure points at one
// rule and not at the steps around it. Most tests are tables of small pages with the id of the
// element that should be chosen, where "(none)" means that nothing qualifies. Sizes sit on or just
// beside a limit, so changing a threshold in the finder means recalculating them.
class GeometricFinderTest : public ::testing::Test {
 protected:
  void SetUp() override { CoInitialize(nullptr); }
  void TearDown() override { CoUninitialize(); }
};

// A block of fixed size holding n letters.
std::string Block(const std::string& id, int width, int height, std::size_t letters = 250,
                  const std::string& style = "") {
  // The letters form one unbroken run, so they must be allowed to wrap, and what does not fit is
  // clipped. This keeps the text within the stated box. The default of 250 letters lies above the
  // 200 that a block needs.
  return "<div id=" + id + " style='width:" + std::to_string(width) + "px;height:" + std::to_string(height) +
         "px;overflow:hidden;word-wrap:break-word;" + style + "'>" + Letters(letters) + "</div>";
}
std::string Spacer(int height) { return "<div style='height:" + std::to_string(height) + "px'></div>"; }
std::string Fixture(const std::string& content) {
  return "<!DOCTYPE html><html><body style='margin:0'>" + content + "</body></html>";
}

// Probe band of a page whose text is 1000 pixels wide: the middle half, 250 to 1250 down.
const RECT kProbe{250, 250, 750, 1250};
// With this width the limits can be read off in pixels: 35% is 350 and the preferred 70% is 700.
constexpr LONG kTextWidth = 1000;

TEST_F(GeometricFinderTest, TextExtentSpansTheRenderedText) {
  auto doc = Page(Fixture("<div style='width:1000px'>left</div><div style='width:1000px;text-align:right'>r</div>" +
                          Spacer(100) + "<div style='margin-left:100px;width:300px'>x</div>"));
  RECT e = MeasureTextExtent(Body(doc.get()).get());
  EXPECT_EQ(e.left, 0);
  // The right edge comes from the single letter aligned right in a box 1000 wide. The later text,
  // which starts at 100 in a box 300 wide, must not narrow the extent.
  EXPECT_EQ(e.right, 1000);
  EXPECT_EQ(e.top, 0);
  // The last text lies below a spacer of 100 pixels. Its exact bottom depends on the height of the
  // lines, so only a lower bound is checked.
  EXPECT_GT(e.bottom, 100);

  auto empty = Page(Fixture(Spacer(300)));
  RECT none = MeasureTextExtent(Body(empty.get()).get());
  // The start values are inverted, with left beyond right, so that the first piece of text
  // replaces both. Callers can tell an extent without text by this.
  EXPECT_EQ(none.left, 10000) << "no text: the start values come back";
  EXPECT_EQ(none.right, -10000);
  EXPECT_FALSE(FindContentElement(Body(empty.get()).get())) << "a page without text has no content";

  auto wide = Page(Fixture("<div style='width:3000px;text-align:right'>far</div>"));
  EXPECT_EQ(MeasureTextExtent(Body(wide.get()).get()).right, 2000) << "right is capped";
}

TEST_F(GeometricFinderTest, BestBlockMustReachIntoTheProbeBand) {
  struct Case {
    const char* what;
    std::string page;
    const wchar_t* expect;
  } cases[] = {
      {"entirely below 1250", Spacer(1250) + Block("a", 700, 300), L"(none)"},
      {"entirely above 250", Block("a", 700, 250), L"(none)"},
      {"partly in the band, partly below it", Spacer(900) + Block("a", 700, 800), L"a"},
      // 500 wide from x 0: overlaps the band 250 wide; 500 tall: exactly a quarter of its area.
      {"exactly a quarter of the band", Spacer(250) + Block("a", 500, 500), L"a"},
      {"just under a quarter", Spacer(250) + Block("a", 500, 499), L"(none)"},
      {"199 characters", Spacer(300) + Block("a", 700, 500, 199), L"(none)"},
      {"200 characters", Spacer(300) + Block("a", 700, 500, 200), L"a"},
      {"hidden by its inline style", Spacer(300) + Block("a", 700, 500, 250, "visibility:hidden"), L"(none)"},
      {"inside a hidden block", Spacer(300) + "<div style='visibility:hidden'>" + Block("a", 700, 500) + "</div>",
       L"(none)"},
      {"absolutely positioned", Block("a", 700, 500, 250, "position:absolute;top:300px"), L"(none)"},
      {"narrower than 35% of the text", Spacer(300) + Block("a", 349, 900, 250, "margin-left:300px"), L"(none)"},
      {"35% of the text", Spacer(300) + Block("a", 350, 900, 250, "margin-left:300px"), L"a"},
      {"off 70% by the whole text width", Spacer(300) + Block("a", 1700, 500), L"(none)"},
  };
  // The band is 500 by 1000, so a quarter of it is 125000 square pixels. A block of 500 by 500 at
  // the top of the band overlaps it by 250 by 500, exactly 125000, while 499 tall gives 124750 and
  // fails. The block 349 wide lies inside the band with ample area, so the width rule alone
  // rejects it. The one 1700 wide is 1000 away from the preferred 700, which is the whole text
  // width and already too far.
  for (const Case& c : cases) {
    auto doc = Page(Fixture(c.page));
    EXPECT_EQ(IdOf(FindBestBlock(Body(doc.get()).get(), kProbe, kTextWidth).get()), c.expect) << c.what;
  }
}

TEST_F(GeometricFinderTest, BestBlockIsClosestToSeventyPercentFirstInTies) {
  struct Case {
    const char* what;
    std::string page;
    const wchar_t* expect;
  } cases[] = {
      {"600 then 800: equally close, the first wins", Spacer(250) + Block("a", 600, 400) + Block("b", 800, 400), L"a"},
      {"800 then 600", Spacer(250) + Block("b", 800, 400) + Block("a", 600, 400), L"b"},
      {"closer one later", Spacer(250) + Block("a", 600, 400) + Block("b", 720, 400), L"b"},
      {"outer block and its only child of the same width",
       Spacer(250) + "<div id=outer style='width:700px'>" + Block("inner", 700, 600) + "</div>", L"outer"},
  };
  // Distance is measured from 700, so 600 and 800 are both 100 away and the earlier block keeps
  // its place; 720 is only 20 away and takes over. Nested blocks of equal width tie as well, and
  // the outer one comes first in the document.
  for (const Case& c : cases) {
    auto doc = Page(Fixture(c.page));
    EXPECT_EQ(IdOf(FindBestBlock(Body(doc.get()).get(), kProbe, kTextWidth).get()), c.expect) << c.what;
  }
}

TEST_F(GeometricFinderTest, ClimbStopsBelowTheFirstMuchWiderAncestor) {
  // Ancestors of a 600 pixel block: up to 1.15 times (690) are taken.
  struct Case {
    const char* what;
    std::vector<int> ancestors;  // widths, outermost first
    const wchar_t* expect;
  } cases[] = {
      {"1.1 times is taken, 1.2 times stops, narrower ones above do not matter", {650, 720, 660}, L"w2"},
      {"several within reach: the outermost before the wide one", {900, 680, 640}, L"w1"},
      {"the parent is already wider", {720}, L"(none)"},
  };
  // In the first case the climb takes w2 at 660 and stops at w1 with 720, so w0 is never reached
  // although its 650 would fit. In the second it takes 640 and then 680, and 900 ends it at w1. In
  // the third the direct parent at 720 is already over the limit, so there is no container.
  for (const Case& c : cases) {
    std::string open, close;
    // The opening tags run from the outermost inwards, so w0 is the outermost box and the highest
    // number is the direct parent of the block.
    for (std::size_t i = 0; i < c.ancestors.size(); ++i) {
      open += "<div id=w" + std::to_string(i) + " style='width:" + std::to_string(c.ancestors[i]) + "px'>";
      close += "</div>";
    }
    auto doc = Page(Fixture(open + Block("c", 600, 400) + close));
    auto block = ById(doc.get(), L"c");
    // This is the block's own box; its width of 600 is what the limit for ancestors is taken from.
    RECT r{0, 0, 600, 400};
    EXPECT_EQ(IdOf(ClimbToContainer(block.get(), r).get()), c.expect) << c.what;
  }
}

TEST_F(GeometricFinderTest, MainColumnIsHalfToNineTenthsOfTheBlock) {
  const RECT r{0, 0, 1000, 800};
  struct Case {
    const char* what;
    std::string children;
    const wchar_t* expect;
  } cases[] = {
      {"exactly half", Block("a", 500, 800), L"a"},
      {"nine tenths", Block("a", 900, 800), L"a"},
      {"just over nine tenths, nothing inside", Block("a", 910, 800), L"(none)"},
      {"too little of the block's area", Block("a", 500, 470), L"(none)"},
      {"a wide child without a column sibling is searched",
       "<div id=wide style='width:950px'>" + Block("inner", 600, 800) + "</div>", L"inner"},
      {"too little text", Block("a", 500, 800, 199), L"(none)"},
  };
  // The block covers 800000 square pixels, and a column must cover 30% of that, or 240000. The
  // child of 500 by 470 has only 235000 and fails, though its width is allowed. A child over 900
  // wide is no column itself but is searched for one, which is how inner is found inside the box
  // 950 wide.
  for (const Case& c : cases) {
    auto doc = Page(Fixture("<div id=block style='width:1000px'>" + c.children + "</div>"));
    EXPECT_EQ(IdOf(FindMainColumn(ById(doc.get(), L"block").get(), r).get()), c.expect) << c.what;
  }
  // Both children cover 30% of a taller block: the column below is found before the wide child
  // above is searched.
  auto doc = Page(Fixture("<div id=block style='width:1000px'><div id=wide style='width:950px'>" +
                          Block("inner", 600, 700) + "</div>" + Block("col", 900, 900) + "</div>"));
  // The rectangle is 1600 tall to match the stacked heights of 700 and 900. At 950 the first child
  // is too wide to be a column, while col is exactly at the limit of 900, so a search that went
  // into each child as it met it could return inner first.
  EXPECT_EQ(IdOf(FindMainColumn(ById(doc.get(), L"block").get(), RECT{0, 0, 1000, 1600}).get()), L"col");
}

TEST_F(GeometricFinderTest, NarrowingKeepsChildrenThatFillTheBlock) {
  const RECT r{0, 0, 1000, 800};
  struct Case {
    const char* what;
    std::string children;
    const wchar_t* expect;
  } cases[] = {
      {"80% wide and tall: nothing inside fills it, so the child",
       "<div id=a style='width:800px;height:800px'>" + Block("small", 800, 500) + "</div>", L"a"},
      {"79% wide", Block("a", 790, 800), L"(none)"},
      {"tall child: narrowed further",
       "<div id=a style='width:1000px;height:700px'>" + Block("b", 1000, 650) + "</div>", L"b"},
      {"shorter than three quarters: not narrowed further",
       "<div id=a style='width:1000px;height:599px'>" + Block("b", 1000, 599) + "</div>", L"a"},
      {"too little text", "<div id=a style='width:1000px;height:800px'>" + Letters(199) + "</div>", L"(none)"},
  };
  // Filling means at least 80% of the width, so 800 of 1000 passes and 790 fails. The search goes
  // on inside a child only if it is at least three quarters as tall as the block, here 600: at 700
  // it goes on to b, while at 599 it stays with a, even though b fills a completely.
  for (const Case& c : cases) {
    auto doc = Page(Fixture("<div id=block style='width:1000px'>" + c.children + "</div>"));
    EXPECT_EQ(IdOf(NarrowToChild(ById(doc.get(), L"block").get(), r).get()), c.expect) << c.what;
  }
}

// A page as sites lay them out: header, navigation, the article with its paragraphs, a side column.
std::string ArticlePage(const std::string& mainStyle) {
  std::string paragraphs;
  // Twelve paragraphs of 120 pixels make the article 1440 tall, about as tall as the navigation
  // beside it. What sets the article apart is its width of 600 against 200.
  for (int i = 0; i < 12; ++i) paragraphs += "<p style='margin:0;height:120px'>" + Letters(300) + "</p>";
  return Fixture(
      "<div id=page style='width:1000px;word-wrap:break-word'>"
      "<div id=header style='height:100px'>Site</div>"
      "<div id=cols style='overflow:hidden'>"
      "<div id=nav style='float:left;width:200px;height:1500px'>" +
      Letters(400) +
      "</div>"
      "<div id=main style='float:left;width:600px;" +
      mainStyle +
      "'>"
      "<div id=article>" +
      paragraphs +
      "</div></div>"
      "<div id=side style='float:left;width:200px'>" +
      Letters(300) +
      "</div></div>"
      "<div style='text-align:right'>footer</div></div>");
}

TEST_F(GeometricFinderTest, FindsTheArticleOfATypicalPage) {
  auto doc = Page(ArticlePage(""));
  // The footer aligned right and the header text at the left stretch the text to the full 1000
  // pixels, so the article is measured against the whole page. The boxes main and article have the
  // same width, and the inner one is expected.
  EXPECT_EQ(IdOf(FindContentElement(Body(doc.get()).get()).get()), L"article");
  auto hidden = Page(ArticlePage("display:none"));
  // Only the wrong answer is ruled out; the test leaves open what is found instead, including
  // nothing.
  EXPECT_NE(IdOf(FindContentElement(Body(hidden.get()).get()).get()), L"article")
      << "a deleted main column is never chosen";
}

}  // namespace
