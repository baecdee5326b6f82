// Bad input degrades: odd sizes, huge lengths, sheets importing each other, unknown fonts, broken
// images and broken markup all lay out without a crash; and painting writes real files.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include "LayoutEngines.h"
#include "vl/layout.h"

namespace {

// Feeds extreme or malformed pages to a new engine for each layout and checks that the answers
// stay usable, then paints pages to PNG and PDF files and reads them back. Page builds the input,
// a test adds base URL, sheets or loader where it needs them, and LayOut runs it.
// EngineTest::SetUp selects the engine that LayOut creates, so it has to run first. The image and
// paint tests work in directories under the system's temporary path.
std::unique_ptr<vl::LayoutEngine> LayOut(vl::LayoutInput input) {
  auto engine = layout_engines::MakeEngine();
  engine->Layout(input);
  return engine;
}

// Sets markup and viewport and leaves the other fields at their defaults.
vl::LayoutInput Page(std::string markup, int width = 1024, int height = 768) {
  vl::LayoutInput input;
  input.markup = std::move(markup);
  input.viewport = {width, height};
  return input;
}

// The suite class has the same short name as the input struct, so the struct has to be written as
// vl::LayoutInput in this file.
VL_ENGINE_SUITE(LayoutInput);

struct SizeCase {
  const char* name;
  int width, height;
};

// A negative viewport must not produce negative sizes, and the block must keep a box even when the
// viewport is zero.
TEST_P(LayoutInput, OddViewportsGiveSaneBoxes) {
  for (const SizeCase& c : {SizeCase{"zero", 0, 0}, SizeCase{"negative", -50, -10},
                            SizeCase{"huge", 1000000000, 1000000000}, SizeCase{"one", 1, 1}}) {
    auto engine = LayOut(Page("<div data-vl-id='1'>some words that wrap</div>", c.width, c.height));
    const auto size = engine->DocumentSize();
    EXPECT_GE(size.width, 0) << c.name;
    EXPECT_GE(size.height, 0) << c.name;
    const auto box = engine->BorderBox(1);
    ASSERT_TRUE(box) << c.name;
    EXPECT_GE(box->width, 0) << c.name;
    // 1 << 20 is 1048576, so a viewport of 1000000000 must not reach the box unlimited.
    EXPECT_LE(box->width, 1 << 20) << c.name;
  }
}

TEST_P(LayoutInput, ExtremeLengthsStayInRange) {
  const char* cases[] = {
      "<div data-vl-id='1' style='width:1000000000px;height:1000000000px'></div>",
      "<div data-vl-id='1' style='width:-500px;height:-5px;margin:-1000000000px'></div>",
      "<div data-vl-id='1' style='font-size:1000000000px'>x</div>",
      "<div data-vl-id='1' style='padding:99999999999999999999px;border:1e30px solid'></div>",
      "<table data-vl-id='1'><tr><td colspan='1000000000' rowspan='-4' width='1000000000'>x</td></tr></table>",
      "<img data-vl-id='1' width='0' height='-3'><img width='1000000000' height='1000000000'>",
  };
  // Exact sizes are left open, since the engines may limit lengths differently. Element 1 must
  // still have a box.
  for (const char* markup : cases) {
    auto engine = LayOut(Page(markup));
    EXPECT_TRUE(engine->BorderBox(1).has_value()) << markup;
    // The results are dropped; these calls only have to return. No page here has a text marker, so
    // the span names an unknown node.
    engine->HitTest(10, 10);
    engine->TextRects({vl::TextSpan{1, 0, 1}});
  }
}

// The inline sheet imports a.css, a.css imports b.css, and b.css imports both a.css and itself.
// Counting the loader's calls shows whether the cycle was cut.
TEST_P(LayoutInput, CircularImportsLoadEachSheetOnce) {
  std::map<std::string, int> loads;
  vl::LayoutInput input = Page("<div data-vl-id='1'></div>");
  input.baseUrl = "http://example.test/page.html";
  input.styleSheets = {"@import 'a.css'; div { width: 10px }"};
  input.loadSheet = [&](const std::string& url) -> std::optional<std::string> {
    ++loads[url];
    if (url == "http://example.test/a.css") return "@import 'b.css'; div { height: 7px }";
    if (url == "http://example.test/b.css") return "@import 'a.css'; @import 'b.css';";
    // Reports any other address as having no sheet.
    return std::nullopt;
  };
  auto engine = LayOut(input);
  EXPECT_EQ(loads["http://example.test/a.css"], 1);
  EXPECT_EQ(loads["http://example.test/b.css"], 1);
  // The width comes from the inline sheet and the height from a.css, so this also shows that the
  // imported rules were applied. The 8,8 is the default body margin.
  EXPECT_EQ(engine->BorderBox(1), (vl::LayoutRect{8, 8, 10, 7}));
}

// Compares the width of the same 14 characters: an unknown family list must measure like serif,
// while a list ending in sans-serif must not.
TEST_P(LayoutInput, UnknownFontsFallBackToTheDefault) {
  const std::string text = "<!--vl-t:2-->Hamburgefonstiv";
  auto fallback = LayOut(Page("<p style=\"font-family:'No Such Font',Nonexistent\">" + text + "</p>"));
  auto serif = LayOut(Page("<p style='font-family:serif'>" + text + "</p>"));
  auto sans = LayOut(Page("<p style=\"font-family:'No Such Font',sans-serif\">" + text + "</p>"));
  const auto a = fallback->TextRects({{2, 0, 14}}), b = serif->TextRects({{2, 0, 14}}),
             c = sans->TextRects({{2, 0, 14}});
  ASSERT_EQ(a.size(), 1u);
  ASSERT_EQ(b.size(), 1u);
  ASSERT_EQ(c.size(), 1u);
  EXPECT_EQ(a[0].width, b[0].width);
  EXPECT_NE(c[0].width, b[0].width);  // the list goes on to the next family
}

TEST_P(LayoutInput, BrokenImagesTakeTheirAttributeSizeOrNone) {
  const auto dir = std::filesystem::temp_directory_path() / "vl-layout-images";
  std::filesystem::create_directories(dir);
  // The temporary stream closes at the end of its statement, so the file is complete before the
  // layout reads it.
  std::ofstream(dir / "garbage.png") << "not an image at all";
  // A whole 3x2 PNG: a browser decodes it, the light engine reads its header.
  std::ofstream(dir / "ok.png", std::ios::binary) << std::string(
      "\x89\x50\x4e\x47\x0d\x0a\x1a\x0a\x00\x00\x00\x0d\x49\x48\x44\x52\x00\x00\x00\x03\x00\x00\x00\x02\x08\x02\x00\x00"
      "\x00\x12\x16\xf1\x4d\x00\x00\x00\x10\x49\x44\x41\x54\x78\x9c\x63\xf8\xcf\xc0\x00\x41\x0c\x70\x16\x00\x41\xd2\x05"
      "\xfb\x87\xf0\xb9\x48\x00\x00\x00\x00\x49\x45\x4e\x44\xae\x42\x60\x82",
      73);
  vl::LayoutInput input = Page(
      "<body style='margin:0'><img data-vl-id='1' src='missing.png'><img data-vl-id='2' src='garbage.png' "
      "width='20' height='10'><img data-vl-id='3' src='ok.png'><img data-vl-id='4' src=''></body>");
  // page.html itself is not written; it only gives the relative image names a directory to resolve
  // against.
  input.baseUrl = "file://" + (dir / "page.html").string();
  auto engine = LayOut(input);
  // The file cannot be decoded, so the size comes from the width and height attributes.
  EXPECT_EQ(engine->BorderBox(2)->width, 20);
  EXPECT_EQ(engine->BorderBox(2)->height, 10);
  // This image has no attributes, so its 3 by 2 size has to come from the file.
  EXPECT_EQ(engine->BorderBox(3)->width, 3);
  EXPECT_EQ(engine->BorderBox(3)->height, 2);
  // A browser shows its broken-image icon for an image without size or alternative text.
  const int broken = browser() ? 16 : 0;
  EXPECT_EQ(engine->BorderBox(1)->width, broken);
  EXPECT_EQ(engine->BorderBox(4)->width, 0);
}

TEST_P(LayoutInput, BrokenMarkupLaysOut) {
  std::string deep;
  // Leaves 600 elements open, to test deep nesting and missing end tags together.
  for (int i = 0; i < 300; ++i) deep += "<div><span>";
  // The case with invalid bytes gives its length, 16, because it contains a zero byte that would
  // otherwise end the string.
  const std::string cases[] = {
      "",
      "<",
      "</p></div></body>",
      "<table><td>x<tr><p>y</table>z",
      deep + "text",
      std::string("\xff\xfe<p>\x80\xc3</p>\0tail", 16),
      "<p><!--vl-t:999999999999-->marker out of range</p>",
      "<style>@media screen { div { width: calc(100% - ; } } @import url(</style><div>x</div>",
  };
  for (const auto& markup : cases) {
    auto engine = LayOut(Page(markup));
    // Page's default viewport is 768 high, and the document is at least that high even for empty
    // markup.
    EXPECT_GE(engine->DocumentSize().height, 768);
    engine->Tree();
  }
}

TEST_P(LayoutInput, MeasuresTheSameOnEveryRun) {
  const std::string markup =
      "<p data-vl-id='1' style='width:180px'>The quick brown fox jumps over the lazy dog "
      "<b>twice</b> <i>and once more</i> in <tt>monospace</tt></p>";
  // The engine is destroyed at the end of this statement, so the boxes are kept as a copy. The
  // paragraph's width is fixed, so a change in text measurement would show through wrapping, in
  // the height.
  const auto first = LayOut(Page(markup))->BorderBoxes(1);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(LayOut(Page(markup))->BorderBoxes(1), first);
}

// Written out instead of using VL_ENGINE_SUITE because it adds a directory and helpers; it
// therefore needs its own instantiation at the end.
class LayoutPaint : public layout_engines::EngineTest {
 protected:
  std::filesystem::path dir = std::filesystem::temp_directory_path() / "vl-layout-paint";
  void SetUp() override {
    // The override hides the base SetUp, which selects the engine and skips listed cases, so it
    // has to be called here.
    EngineTest::SetUp();
    std::filesystem::create_directories(dir);
  }
  // Returns fewer than n bytes for a short file and an empty string for one that cannot be opened.
  static std::string Head(const std::filesystem::path& p, std::size_t n) {
    std::ifstream in(p, std::ios::binary);
    std::string s(n, '\0');
    in.read(s.data(), static_cast<std::streamsize>(n));
    s.resize(static_cast<std::size_t>(in.gcount()));
    return s;
  }
  // Reads four bytes, highest first: 00 00 02 80 gives 640. The casts keep bytes above 0x7f from
  // turning negative, and i + 3 must lie inside the string.
  static unsigned Be32(const std::string& s, std::size_t i) {
    return static_cast<unsigned char>(s[i]) << 24 | static_cast<unsigned char>(s[i + 1]) << 16 |
           static_cast<unsigned char>(s[i + 2]) << 8 | static_cast<unsigned char>(s[i + 3]);
  }
};

TEST_P(LayoutPaint, PngOfViewportAndWholePage) {
  auto engine = LayOut(Page("<div style='height:3000px;background:red'>text</div>", 640, 480));
  ASSERT_TRUE(engine->PaintPng((dir / "view.png").string(), vl::PaintArea::Viewport, 0, 100));
  ASSERT_TRUE(engine->PaintPng((dir / "page.png").string(), vl::PaintArea::WholePage));
  // A PNG has an 8-byte signature, then a 4-byte length and a 4-byte chunk type. The width is
  // therefore at byte 16 and the height at 20, and 24 bytes are enough.
  const auto view = Head(dir / "view.png", 24), page = Head(dir / "page.png", 24);
  ASSERT_EQ(view.substr(1, 3), "PNG");
  EXPECT_EQ(Be32(view, 16), 640u);
  EXPECT_EQ(Be32(view, 20), 480u);
  EXPECT_EQ(Be32(page, 20), 3016u);  // the block and the body's margins
  // A path that cannot be written must be reported by the return value.
  EXPECT_FALSE(engine->PaintPng((dir / "no-such-dir" / "x.png").string(), vl::PaintArea::Viewport));
}

TEST_P(LayoutPaint, PdfPagesFollowTheContentHeight) {
  std::string lines;
  // 200 lines of 20px make 4000px, and the body's margins add 16.
  for (int i = 0; i < 200; ++i) lines += "<p style='margin:0;line-height:20px'>line " + std::to_string(i) + "</p>";
  auto shortPage = LayOut(Page("<p>one page</p>", 800));
  auto longPage = LayOut(Page(lines, 800));
  ASSERT_TRUE(shortPage->PaintPdf((dir / "short.pdf").string()));
  ASSERT_TRUE(longPage->PaintPdf((dir / "long.pdf").string()));
  // Counts page objects by searching the raw bytes, which works while the writer leaves them
  // uncompressed and spaced exactly like this. "/Type /Pages", the page tree's node, also matches
  // the search and is left out.
  auto pages = [](const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    const std::string s((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    int n = 0;
    for (auto at = s.find("/Type /Page"); at != std::string::npos; at = s.find("/Type /Page", at + 1))
      if (s.compare(at, 12, "/Type /Pages") != 0) ++n;
    return n;
  };
  EXPECT_EQ(Head(dir / "short.pdf", 5), "%PDF-");
  EXPECT_EQ(pages(dir / "short.pdf"), 1);
  // 4016 px at 800 px wide on A4 less half-inch margins: about 1177 px a page, so four pages
  EXPECT_EQ(pages(dir / "long.pdf"), 4);
}

// EngineName ends each test's name in "/litehtml" or "/chromium", the ending Prepare removes
// before it looks up known differences.
INSTANTIATE_TEST_SUITE_P(Engines, LayoutPaint, testing::Values("litehtml", "chromium"), layout_engines::EngineName);

}  // namespace
