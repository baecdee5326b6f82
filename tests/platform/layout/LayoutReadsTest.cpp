// What a layout after a change reads back: sheets switched off and on again, put in another order or
// repeated, subtrees hidden and shown, and forms whose controls are named like the members the page
// reads give the boxes a fresh layout of the same page gives, on both engines; the browser engine takes
// all of it as changes of its live page.
#include <gtest/gtest.h>

#include <regex>
#include <set>

#include "LayoutEngines.h"

namespace {

std::string Page(const std::string& body) {
  return "<!DOCTYPE html><html data-vl-id='1'><head data-vl-id='2'></head><body data-vl-id='3' "
         "style='margin:0;font:16px/20px sans-serif'>" +
         body + "</body></html>";
}

std::set<vl::LayoutNodeId> ElementIds(const std::string& markup) {
  std::set<vl::LayoutNodeId> ids;
  const std::regex element("data-vl-id='(\\d+)'");
  for (std::sregex_iterator it(markup.begin(), markup.end(), element), end; it != end; ++it)
    ids.insert(std::stoul((*it)[1]));
  return ids;
}

// Every box, the document's size and the hit test at a grid of points agree with a fresh layout.
void ExpectFreshBoxes(const vl::LayoutEngine& engine, const vl::LayoutInput& input, const std::string& what) {
  auto fresh = layout_engines::MakeEngine();
  fresh->Layout(input);
  for (vl::LayoutNodeId id : ElementIds(input.markup))
    EXPECT_EQ(engine.BorderBoxes(id), fresh->BorderBoxes(id)) << what << " " << id;
  EXPECT_EQ(engine.DocumentSize(), fresh->DocumentSize()) << what;
  for (int y = 4; y < 400; y += 16)
    for (int x = 4; x < 400; x += 24)
      ASSERT_EQ(engine.HitTest(x, y), fresh->HitTest(x, y)) << what << " " << x << "," << y;
}

int Width(const vl::LayoutEngine& engine, vl::LayoutNodeId id) {
  const auto boxes = engine.BorderBoxes(id);
  return boxes.empty() ? -1 : boxes.front().width;
}

// On the browser engine: it still lays out in the browser, and every layout after the first reached
// the live page as changes. The engine for further checks; none on the light engine.
const vl::layout::ChromiumEngine* ExpectOnePageLoad(const vl::LayoutEngine& engine, const char* why = "") {
  const auto* chromium = dynamic_cast<const vl::layout::ChromiumEngine*>(&engine);
  if (!chromium) return nullptr;
  EXPECT_TRUE(chromium->UsesBrowser()) << "the read did not fail over to the light engine";
  EXPECT_EQ(chromium->PageLoads(), 1) << why;
  return chromium;
}

VL_ENGINE_SUITE(LayoutReads);

// Remove Style leaves every sheet out, Undo puts them back; a sheet list in another order, with a
// sheet twice or with a new sheet cascades as that list does.
TEST_P(LayoutReads, SheetsLeftOutPutBackOrReorderedCascadeAsTheNewList) {
  const std::string noscript = "noscript { display: inline }";
  const std::string narrow = ".x { width: 100px } .y { margin-top: 30px }";
  const std::string wide = ".x { width: 200px; position: relative; z-index: 2; border: 3px solid }";
  const std::string tall = "p { line-height: 40px } .y { display: none }";
  struct Step {
    const char* what;
    std::vector<std::string> sheets;
    int width;  // of the .x block
  };
  const std::vector<Step> steps = {
      {"first", {noscript, narrow, wide, tall}, 206},
      {"one left out", {noscript, narrow, tall}, 100},
      {"all left out", {noscript}, 1024},
      {"all back", {noscript, narrow, wide, tall}, 206},
      {"reordered", {noscript, wide, narrow}, 106},
      {"one twice", {noscript, narrow, wide, narrow}, 106},
      {"the first of the two left out", {noscript, wide, narrow}, 106},
      {"a new one", {noscript, wide, narrow, ".x { width: 50px }"}, 56},
      {"none at all", {}, 1024},
  };
  const std::string markup = Page(
      "<div data-vl-id='10' class='x'><p data-vl-id='11' style='margin:0'><!--vl-t:12-->a paragraph long enough to "
      "wrap over several lines in the narrow block</p></div><div data-vl-id='13' class='y'><p "
      "data-vl-id='14'><!--vl-t:15-->hidden or not</p></div><p data-vl-id='16'><!--vl-t:17-->last</p>");
  auto engine = layout_engines::MakeEngine();
  for (const Step& step : steps) {
    vl::LayoutInput input;
    input.markup = markup;
    input.styleSheets = step.sheets;
    engine->Layout(input);
    EXPECT_EQ(Width(*engine, 10), step.width) << step.what;
    ExpectFreshBoxes(*engine, input, step.what);
  }
  if (const auto* chromium = ExpectOnePageLoad(*engine, "sheets went to the live page")) {
    EXPECT_EQ(chromium->Updates(), static_cast<int>(steps.size()) - 1);
  }
}

// Content under display:none has no box, content under display:contents has its own; both follow
// their parent shown, hidden and changed.
TEST_P(LayoutReads, HiddenSubtreesShownAndHiddenAgain) {
  auto page = [](const std::string& outer, const std::string& text) {
    return Page("<div data-vl-id='10' style='" + outer +
                "'><p data-vl-id='11'><!--vl-t:12-->inside <b data-vl-id='13'><!--vl-t:14-->bold</b></p>"
                "<div data-vl-id='15' style='display:contents'><span data-vl-id='16'><!--vl-t:17-->" +
                text +
                "</span></div></div><p data-vl-id='18' style='position:absolute;top:200px'><!--vl-t:19-->after</p>");
  };
  const std::pair<const char*, std::string> steps[] = {
      {"hidden", page("display:none", "one")},
      {"hidden, its text changed", page("display:none", "two")},
      {"shown", page("width:120px", "two")},
      {"shown, its text changed", page("width:120px", "three words here")},
      {"hidden again", page("display:none", "three words here")},
  };
  auto engine = layout_engines::MakeEngine();
  for (const auto& [what, markup] : steps) {
    vl::LayoutInput input;
    input.markup = markup;
    engine->Layout(input);
    ExpectFreshBoxes(*engine, input, what);
    const bool hidden = markup.find("display:none") != std::string::npos;
    EXPECT_EQ(engine->BorderBoxes(16).empty(), hidden) << what;
    EXPECT_FALSE(engine->BorderBoxes(18).empty()) << what;
  }
  ExpectOnePageLoad(*engine);
}

// A form's controls named like the members a layout read, a change or a dump calls (getClientRects,
// getAttribute, parentNode, attributes, localName) stand for those members on the form; the form and
// what follows still have their boxes, a start tag the page must read itself (a reference only its
// parser knows) still changes in place, and the dump lists the form.
TEST_P(LayoutReads, FormControlsNamedLikeMembersHideNoBoxes) {
  auto page = [](const std::string& width) {
    return Page("<form data-vl-id='10' title='&eacute;" + width + "' style='width:" + width +
                "'><input data-vl-id='11' name='getClientRects'><input data-vl-id='12' name='getAttribute'>"
                "<input data-vl-id='13' name='parentNode'><input data-vl-id='14' name='firstElementChild'>"
                "<input data-vl-id='17' name='attributes'><input data-vl-id='18' name='localName'></form>"
                "<p data-vl-id='15'><!--vl-t:16-->after the form</p>");
  };
  auto engine = layout_engines::MakeEngine();
  for (const std::string width : {"300px", "600px"}) {
    vl::LayoutInput input;
    input.markup = page(width);
    engine->Layout(input);
    EXPECT_EQ(Width(*engine, 10), std::stoi(width)) << width;
    EXPECT_FALSE(engine->BorderBoxes(15).empty()) << width;
    ExpectFreshBoxes(*engine, input, width);
  }
  if (const auto* chromium = ExpectOnePageLoad(*engine)) {
    int forms = 0;
    for (const vl::LayoutTreeEntry& e : chromium->Tree()) forms += e.tag == "form" && e.node == 10;
    EXPECT_EQ(forms, 1);
  }
}

// Attributes changed on HTML elements and inside an SVG drawing (where the parser gives names their
// case: viewbox is viewBox) move the boxes as a fresh page of the new markup places them.
TEST_P(LayoutReads, AttributeChangesInAndOutOfSvgGiveTheBoxesOfAFreshLayout) {
  auto page = [](int width, const std::string& box, int rect) {
    return Page("<div data-vl-id='10' style='width:" + std::to_string(width) + "px'><!--vl-t:11-->text</div>" +
                "<svg data-vl-id='12' width='" + std::to_string(width) + "' height='50' viewbox='" + box +
                "'><rect data-vl-id='13' width='" + std::to_string(rect) +
                "' height='10'></rect><foreignObject data-vl-id='14' width='80' height='20'><div data-vl-id='15' "
                "style='width:" +
                std::to_string(rect) + "px;height:5px'></div></foreignObject></svg>");
  };
  const std::pair<const char*, std::string> steps[] = {
      {"first", page(100, "0 0 100 50", 10)},
      {"widths", page(200, "0 0 100 50", 10)},
      {"the drawing's view box", page(200, "0 0 50 25", 10)},
      {"a shape and a block inside the drawing", page(200, "0 0 50 25", 30)},
  };
  auto engine = layout_engines::MakeEngine();
  for (const auto& [what, markup] : steps) {
    vl::LayoutInput input;
    input.markup = markup;
    engine->Layout(input);
    ExpectFreshBoxes(*engine, input, what);
  }
  if (ExpectOnePageLoad(*engine)) {
    EXPECT_EQ(Width(*engine, 13), 60) << "the view box scales the shape";
  }
}

}  // namespace
