// A page changed after its first layout: nodes put in, taken away and moved, with attribute and text
// changes beside them, give the boxes a fresh layout of the same markup gives, on both engines; the
// browser engine takes them as changes of its live page, without loading it again.
#include <gtest/gtest.h>

#include <random>
#include <regex>
#include <set>

#include "Document.h"
#include "DocumentLayout.h"
#include "HtmlParser.h"
#include "LayoutEngines.h"
#include "MarkupDiff.h"
#include "Node.h"
#include "Utf8.h"

namespace {

using vl::layout::DiffMarkup;
using vl::layout::MarkupTree;

std::string Page(const std::string& body) {
  return "<!DOCTYPE html><html data-vl-id='1'><head data-vl-id='2'></head><body data-vl-id='3' "
         "style='margin:0;font:16px/20px sans-serif'>" +
         body + "</body></html>";
}

// What the diff says, in a few words: "+P<S:markup" for an insertion under P before S (S 0: at the
// end), "-id" for a removal ("-t5" a text), "a id" and "t id" for attribute and text changes.
std::string Described(const std::string& before, const std::string& after) {
  const auto changes = DiffMarkup(MarkupTree(before), MarkupTree(after));
  if (!changes) return "reload";
  std::string out;
  for (const auto& t : changes->startTags) out += "a" + std::to_string(t.id) + " ";
  for (const auto& [id, text] : changes->texts) out += "t" + std::to_string(id) + " ";
  for (const auto& r : changes->removals) out += "-" + std::string(r.text ? "t" : "") + std::to_string(r.id) + " ";
  for (const auto& in : changes->insertions)
    out += "+" + std::to_string(in.parent) + "<" + (in.beforeText ? "t" : "") + std::to_string(in.before) + ":" +
           in.markup + " ";
  if (changes->paintOnly) out += "paint ";
  if (!out.empty()) out.pop_back();
  return out;
}

TEST(MarkupDiff, SaysChangesAsNodesPutInTakenAwayOrChanged) {
  const std::string list =
      "<ul data-vl-id='4'><li data-vl-id='5'><!--vl-t:6-->a</li><li data-vl-id='7'><!--vl-t:8-->b</li></ul>";
  struct Case {
    const char* what;
    std::string after;
    std::string expected;
  };
  const Case cases[] = {
      {"the same", Page(list), ""},
      {"one put in between",
       Page("<ul data-vl-id='4'><li data-vl-id='5'><!--vl-t:6-->a</li><li data-vl-id='9'></li><li "
            "data-vl-id='7'><!--vl-t:8-->b</li></ul>"),
       "+4<7:<li data-vl-id='9'></li>"},
      {"one put at the end", Page(list + "<p data-vl-id='9'><!--vl-t:10-->new</p>"),
       "+3<0:<p data-vl-id='9'><!--vl-t:10-->new</p>"},
      {"a text put before a text",
       Page("<ul data-vl-id='4'><li data-vl-id='5'><!--vl-t:9-->x<!--vl-t:6-->a</li><li "
            "data-vl-id='7'><!--vl-t:8-->b</li></ul>"),
       "+5<t6:<!--vl-t:9-->x"},
      {"one taken away", Page("<ul data-vl-id='4'><li data-vl-id='7'><!--vl-t:8-->b</li></ul>"), "-5"},
      {"a text taken away",
       Page("<ul data-vl-id='4'><li data-vl-id='5'></li><li data-vl-id='7'><!--vl-t:8-->b</li></ul>"), "-t6"},
      {"moved to another parent",
       Page("<ul data-vl-id='4'><li data-vl-id='5'><!--vl-t:6-->a</li></ul><div data-vl-id='9'><li "
            "data-vl-id='7'><!--vl-t:8-->b</li></div>"),
       "-7 +3<0:<div data-vl-id='9'><li data-vl-id='7'><!--vl-t:8-->b</li></div>"},
      {"swapped",
       Page("<ul data-vl-id='4'><li data-vl-id='7'><!--vl-t:8-->b</li><li data-vl-id='5'><!--vl-t:6-->a</li></ul>"),
       "-5 -7 +4<0:<li data-vl-id='7'><!--vl-t:8-->b</li><li data-vl-id='5'><!--vl-t:6-->a</li>"},
      {"attribute, text and a new node",
       Page("<ul data-vl-id='4' class='x'><li data-vl-id='5'><!--vl-t:6-->A</li><li data-vl-id='7'><!--vl-t:8-->b</li>"
            "<li data-vl-id='9'></li></ul>"),
       "a4 t6 +4<0:<li data-vl-id='9'></li>"},
      {"an id taken by another kind of element",
       Page("<ul data-vl-id='4'><li data-vl-id='5'><!--vl-t:6-->a</li><p data-vl-id='7'><!--vl-t:8-->b</p></ul>"),
       "-7 +4<0:<p data-vl-id='7'><!--vl-t:8-->b</p>"},
      {"a background and a colour",
       Page("<ul data-vl-id='4' style='background:url(&quot;a;b.png&quot;) #eee; color : red'><li data-vl-id='5' "
            "bgcolor='#fff'><!--vl-t:6-->a</li><li data-vl-id='7'><!--vl-t:8-->b</li></ul>"),
       "a4 a5 paint"},
      {"a background beside a width",
       Page("<ul data-vl-id='4' style='background:#eee;width:10px'><li data-vl-id='5'><!--vl-t:6-->a</li><li "
            "data-vl-id='7'><!--vl-t:8-->b</li></ul>"),
       "a4"},
      {"a class", Page("<ul data-vl-id='4' class='x'>" + list.substr(std::string("<ul data-vl-id='4'>").size())), "a4"},
      {"a body put in", Page(list + "<body data-vl-id='9'></body>"), "reload"},
      {"the document's own children", "<!DOCTYPE html><html data-vl-id='99'></html>", "reload"},
      {"ids repeated", Page(list + "<p data-vl-id='5'></p>"), "reload"},
  };
  for (const Case& c : cases) EXPECT_EQ(Described(Page(list), c.after), c.expected) << c.what;
}

// Every element and text id a markup names.
std::pair<std::set<vl::LayoutNodeId>, std::set<vl::LayoutNodeId>> IdsOf(const std::string& markup) {
  std::set<vl::LayoutNodeId> elements, texts;
  const std::regex element("data-vl-id='(\\d+)'"), text("vl-t:(\\d+)");
  for (std::sregex_iterator it(markup.begin(), markup.end(), element), end; it != end; ++it)
    elements.insert(std::stoul((*it)[1]));
  for (std::sregex_iterator it(markup.begin(), markup.end(), text), end; it != end; ++it)
    texts.insert(std::stoul((*it)[1]));
  return {elements, texts};
}

VL_ENGINE_SUITE(LayoutChanges);

TEST_P(LayoutChanges, NodesPutInTakenAwayAndMovedGiveTheBoxesOfAFreshLayout) {
  const std::string list =
      "<ul data-vl-id='20'><li data-vl-id='21'><!--vl-t:22-->one</li><li data-vl-id='23'><!--vl-t:24-->two</li>"
      "<li data-vl-id='25'><!--vl-t:26-->three</li></ul>";
  const std::string svg =
      "<svg data-vl-id='50' width='60' height='40'><rect data-vl-id='51' width='10' height='10'>"
      "</rect></svg>";
  struct Step {
    const char* what;
    std::string markup;
  };
  const std::vector<Step> steps = {
      {"first", Page("<div data-vl-id='10' style='width:300px'><p data-vl-id='11' style='margin:0'><!--vl-t:12-->first "
                     "paragraph</p><p data-vl-id='13' style='margin:4px 0'><!--vl-t:14-->second</p></div>" +
                     list + "<div data-vl-id='30' style='float:right;width:100px;height:50px'></div>" + svg)},
      {"insertion",
       Page("<div data-vl-id='10' style='width:300px'><p data-vl-id='11' style='margin:0'><!--vl-t:12-->first "
            "paragraph</p><p data-vl-id='15'><!--vl-t:16-->put in <b data-vl-id='17'><!--vl-t:18-->bold</b> words "
            "that wrap over lines</p><p data-vl-id='13' style='margin:4px 0'><!--vl-t:14-->second</p></div>" +
            list + "<div data-vl-id='30' style='float:right;width:100px;height:50px'></div>" + svg +
            "<p data-vl-id='60'><!--vl-t:61-->at the end</p>")},
      {"paint", Page("<div data-vl-id='10' style='width:300px;background:#fee'><p data-vl-id='11' "
                     "style='margin:0'><!--vl-t:12-->first "
                     "paragraph</p><p data-vl-id='15'><!--vl-t:16-->put in <b data-vl-id='17' "
                     "style='color:red'><!--vl-t:18-->bold</b> words "
                     "that wrap over lines</p><p data-vl-id='13' style='margin:4px 0'><!--vl-t:14-->second</p></div>" +
                     list + "<div data-vl-id='30' style='float:right;width:100px;height:50px'></div>" + svg +
                     "<p data-vl-id='60'><!--vl-t:61-->at the end</p>")},
      {"removal",
       Page("<div data-vl-id='10' style='width:300px'><p data-vl-id='15'><!--vl-t:16-->put in <b "
            "data-vl-id='17'><!--vl-t:18-->bold</b> words that wrap over lines</p><p data-vl-id='13' style='margin:4px "
            "0'><!--vl-t:14-->second</p></div><ul data-vl-id='20'><li data-vl-id='21'><!--vl-t:22-->one</li><li "
            "data-vl-id='25'><!--vl-t:26-->three</li></ul><div data-vl-id='30' "
            "style='float:right;width:100px;height:50px'></div>" +
            svg)},
      {"move",
       Page("<div data-vl-id='10' style='width:300px'><div data-vl-id='30' "
            "style='float:right;width:100px;height:50px'></div><p data-vl-id='15'><!--vl-t:16-->put in <b "
            "data-vl-id='17'><!--vl-t:18-->bold</b> words that wrap over lines</p><p data-vl-id='13' style='margin:4px "
            "0'><!--vl-t:14-->second</p></div><ul data-vl-id='20'><li data-vl-id='25'><!--vl-t:26-->three</li><li "
            "data-vl-id='21'><!--vl-t:22-->one</li></ul>" +
            svg)},
      {"mix",
       Page("<div data-vl-id='10' style='width:200px'><div data-vl-id='30' "
            "style='float:right;width:100px;height:50px'></div><p data-vl-id='15'><!--vl-t:16-->put in <b "
            "data-vl-id='17'><!--vl-t:18-->bold</b> words that wrap over lines</p><p data-vl-id='13' style='margin:4px "
            "0'><!--vl-t:14-->second, and longer now</p></div><ul data-vl-id='20'><li "
            "data-vl-id='21'><!--vl-t:22-->one</li></ul><table data-vl-id='40'><tbody data-vl-id='41'><tr "
            "data-vl-id='42'><td data-vl-id='43'><!--vl-t:44-->cell</td><td data-vl-id='45' "
            "style='width:80px'></td></tr></tbody></table><svg data-vl-id='50' width='60' height='40'><rect "
            "data-vl-id='51' width='10' height='10'></rect><circle data-vl-id='52' cx='30' cy='20' "
            "r='8'></circle></svg>")},
  };
  auto engine = layout_engines::MakeEngine();
  for (const Step& step : steps) {
    vl::LayoutInput input;
    input.markup = step.markup;
    engine->Layout(input);
    auto fresh = layout_engines::MakeEngine();
    fresh->Layout(input);
    const auto [elements, texts] = IdsOf(step.markup);
    for (vl::LayoutNodeId id : elements)
      EXPECT_EQ(engine->BorderBoxes(id), fresh->BorderBoxes(id)) << step.what << " " << id;
    for (vl::LayoutNodeId id : texts)
      EXPECT_EQ(engine->TextRects({{id, 0, 3}}), fresh->TextRects({{id, 0, 3}})) << step.what << " text " << id;
    EXPECT_EQ(engine->DocumentSize(), fresh->DocumentSize()) << step.what;
    for (int y = 4; y < 300; y += 12)
      for (int x = 4; x < 400; x += 24)
        ASSERT_EQ(engine->HitTest(x, y), fresh->HitTest(x, y)) << step.what << " " << x << "," << y;
  }
  // Removed nodes are gone from the page, not only from our index.
  EXPECT_TRUE(engine->BorderBoxes(11).empty());
  EXPECT_TRUE(engine->TextRects({{24, 0, 2}}).empty());
  if (browser()) {
    EXPECT_FALSE(engine->BorderBoxes(52).empty()) << "a shape put into an svg is one";
    const auto& chromium = dynamic_cast<const vl::layout::ChromiumEngine&>(*engine);
    ASSERT_TRUE(chromium.UsesBrowser());
    EXPECT_EQ(chromium.PageLoads(), 1) << "changes were sent to the live page";
    EXPECT_EQ(chromium.Updates(), static_cast<int>(steps.size()) - 1);
  }
}

// Where the browser's parser would move content of the first markup (a block inside a table), the tab
// builds that part as ours, so nodes put in later are changes in place, and the boxes are still those
// of a fresh layout.
TEST_P(LayoutChanges, PagesTheParserWouldRebuildTakeChangesInPlace) {
  const std::string table =
      "<table data-vl-id='10'><div data-vl-id='11'><!--vl-t:12-->moved</div><tbody "
      "data-vl-id='13'><tr data-vl-id='14'><td data-vl-id='15'><!--vl-t:16-->cell</td></tr>"
      "</tbody></table>";
  auto engine = layout_engines::MakeEngine();
  vl::LayoutInput input;
  input.markup = Page(table);
  engine->Layout(input);
  input.markup = Page("<p data-vl-id='20'><!--vl-t:21-->new</p>" + table);
  engine->Layout(input);
  auto fresh = layout_engines::MakeEngine();
  fresh->Layout(input);
  for (vl::LayoutNodeId id : {10u, 11u, 14u, 15u, 20u})
    EXPECT_EQ(engine->BorderBoxes(id), fresh->BorderBoxes(id)) << id;
  if (browser()) {
    const auto& chromium = dynamic_cast<const vl::layout::ChromiumEngine&>(*engine);
    EXPECT_EQ(chromium.Rebuilds(), 1);
    EXPECT_EQ(chromium.MovedElements(), 0);
    EXPECT_EQ(chromium.PageLoads(), 1) << "the new paragraph was put into the live page";
    const auto div = chromium.BorderBox(11), cell = chromium.BorderBox(15);
    ASSERT_TRUE(div && cell);
    EXPECT_LT(div->y, cell->y) << "the block stays in the table, above its row";
  }
}

}  // namespace

namespace vl::html {
namespace {

// Our document changed through its tree: nodes keep their ids, so the page is changed in place. One
// document is laid out after every change, another with the same changes only at the end.
TEST(DocumentLayoutChanges, TreeChangesGiveTheBoxesOfOneLayoutAtTheEnd) {
  const char kMarkup[] =
      "<!DOCTYPE html><body style='margin:0;font:16px/20px sans-serif'><div id='a' style='width:300px'><p "
      "id='p1'>one</p><p id='p2'>two words here</p></div><ul id='list'><li id='l1'>x</li><li id='l2'>y</li></ul>"
      "<div id='b' style='height:30px'></div></body>";
  auto change = [](Document& doc, int step) {
    Element* a = doc.elementById(L"a");
    switch (step) {
      case 0: {  // a paragraph put in before the second
        Ref<Element> p = Element::create(&doc, L"p");
        p->setAttribute(L"id", L"new");
        p->appendChild(Text::create(&doc, L"a paragraph put in that is long enough to wrap over lines"));
        a->insertBefore(p, doc.elementById(L"p2"));
        break;
      }
      case 1:  // one taken away
        doc.elementById(L"p1")->removeFromParent();
        break;
      case 2:  // a list item moved to the end of the first block
        a->appendChild(doc.elementById(L"l1")->removeFromParent());
        break;
      case 3:  // attribute and text beside new text
        doc.elementById(L"b")->setAttribute(L"style", L"height:60px");
        doc.elementById(L"l2")->firstChild()->setData(L"why");
        doc.elementById(L"l2")->appendChild(Text::create(&doc, L" and more"));
        break;
    }
  };
  auto laidOut = ParseDocumentUtf8(kMarkup, L"about:blank");
  auto atTheEnd = ParseDocumentUtf8(kMarkup, L"about:blank");
  auto* layout = DocumentLayout::Of(*laidOut);
  layout->BorderBox(*laidOut->body());
  for (int step = 0; step < 4; ++step) {
    change(*laidOut, step);
    change(*atTheEnd, step);
    layout->BorderBox(*laidOut->body());
  }
  auto* fresh = DocumentLayout::Of(*atTheEnd);
  const auto& ours = laidOut->allElements();
  const auto& theirs = atTheEnd->allElements();
  ASSERT_EQ(ours.size(), theirs.size());
  for (std::size_t i = 0; i < ours.size(); ++i)
    EXPECT_EQ(layout->BorderBox(*ours[i]), fresh->BorderBox(*theirs[i])) << WideToUtf8(ours[i]->id());
  Element* moved = laidOut->elementById(L"l1");
  EXPECT_EQ(layout->HitTest(5, layout->BorderBox(*moved).top + 2), moved);
  const auto* chromium = dynamic_cast<const vl::layout::ChromiumEngine*>(&layout->Engine());
  if (chromium && chromium->UsesBrowser()) {
    EXPECT_EQ(chromium->PageLoads(), 1) << "the changes went to the live page";
  }
}

}  // namespace
}  // namespace vl::html

namespace vl::html {
namespace {

// While a page only fills in (nodes put in or taken away, as Grab Links does), a moving pointer is
// answered from the last layout at once; a node taken away since is never answered, a pointer at
// rest, another kind of change and a forced recalc lay the page out.
TEST(DocumentLayoutChanges, APageFillingInAnswersMovesFromTheLastLayout) {
  auto doc = ParseDocumentUtf8(
      "<!DOCTYPE html><body style='margin:0'><div id='a' style='height:100px'>a</div><div id='b' "
      "style='height:100px'>b</div><div id='slot'></div></body>",
      L"about:blank");
  auto* layout = DocumentLayout::Of(*doc);
  Element* a = doc->elementById(L"a");
  Element* b = doc->elementById(L"b");
  EXPECT_EQ(layout->HitTest(10, 150), b);
  const int laidOut = layout->LayoutCount();
  // Content put in above: moves are answered from the last layout, where b still is at 100.
  Ref<Element> filled = Element::create(doc.get(), L"div");
  filled->setAttribute(L"style", L"height:300px");
  doc->body()->insertBefore(filled, a);
  EXPECT_EQ(layout->HitTest(12, 150), b);
  EXPECT_EQ(layout->BorderBox(*b), (Rect{0, 100, 1024, 200}));
  EXPECT_EQ(layout->HitTest(14, 50), a);
  EXPECT_EQ(layout->LayoutCount(), laidOut);
  // The element under the point taken away: never answered, the page is laid out.
  Ref<Node> gone = a->removeFromParent();
  Element* hit = layout->HitTest(16, 50);
  EXPECT_NE(hit, a);
  EXPECT_EQ(hit, filled.get());
  EXPECT_EQ(layout->LayoutCount(), laidOut + 1);
  EXPECT_EQ(layout->BorderBox(*a), Rect{}) << "no box for what is off the page";
  // A pointer at rest gets the page as it is now.
  doc->elementById(L"slot")->appendChild(Text::create(doc.get(), L"filled"));
  EXPECT_EQ(layout->HitTest(18, 350), b);
  EXPECT_EQ(layout->LayoutCount(), laidOut + 1);
  EXPECT_EQ(layout->HitTest(18, 350), b);
  EXPECT_EQ(layout->LayoutCount(), laidOut + 2);
  // Any other change lays out before the next answer.
  filled->setAttribute(L"style", L"height:10px");
  EXPECT_EQ(layout->HitTest(20, 50), b);
  EXPECT_EQ(layout->LayoutCount(), laidOut + 3);
  // Boxes of elements new since the last layout are laid out, and a recalc catches up.
  Ref<Element> late = Element::create(doc.get(), L"p");
  late->appendChild(Text::create(doc.get(), L"late"));
  doc->body()->appendChild(late);
  EXPECT_EQ(layout->HitTest(22, 50), b);
  EXPECT_EQ(layout->LayoutCount(), laidOut + 3);
  EXPECT_GT(layout->BorderBox(*late).top, 100);
  EXPECT_EQ(layout->LayoutCount(), laidOut + 4);
  doc->body()->insertBefore(Element::create(doc.get(), L"hr"), b);
  layout->Refresh();
  EXPECT_EQ(layout->LayoutCount(), laidOut + 5);
  // A style sheet put in restyles what was there: the next move lays out.
  Ref<Element> sheet = Element::create(doc.get(), L"style");
  sheet->appendChild(Text::create(doc.get(), L"div { height: 40px }"));
  doc->head()->appendChild(sheet);
  layout->HitTest(24, 50);
  EXPECT_EQ(layout->LayoutCount(), laidOut + 6);
}

}  // namespace
}  // namespace vl::html

namespace vl::html {
namespace {

// Our elements in tree order as "depth:tag", as the browser's tree is listed (script elements and
// what style and template elements hold are not given to it).
std::vector<std::string> OurTree(Document& doc) {
  std::vector<std::string> out;
  std::vector<std::pair<Node*, int>> stack{{doc.documentElement(), 0}};
  while (!stack.empty()) {
    auto [n, depth] = stack.back();
    stack.pop_back();
    Element* e = n->asElement();
    if (!e || e->is(L"script")) continue;
    out.push_back(std::to_string(depth) + ":" + WideToUtf8(e->tag()));
    if (e->is(L"style") || e->is(L"template")) continue;
    std::vector<Node*> children;
    for (Node* c = e->firstChild(); c; c = c->nextSibling()) children.push_back(c);
    for (auto it = children.rbegin(); it != children.rend(); ++it) stack.emplace_back(*it, depth + 1);
  }
  return out;
}

std::vector<std::string> BrowserTree(const vl::layout::ChromiumEngine& engine) {
  std::vector<std::string> out;
  for (const auto& e : engine.Tree()) out.push_back(std::to_string(e.depth) + ":" + e.tag);
  return out;
}

// Edits the parser would undo if the page were read again from markup (a block put into a table
// or a paragraph, a link into a link, a row into a list, text into a table row), made at random
// places: after each round the browser holds our tree, node for node.
TEST(DocumentLayoutChanges, EditsTheParserWouldUndoLeaveTheBrowserWithOurTree) {
  auto doc = ParseDocumentUtf8(
      "<!DOCTYPE html><html><head><title>t</title><style>td{padding:2px}</style></head><body><div id='top'><p>one "
      "<a href='#a'>link <b>bold</b></a> text</p><ul><li>x</li><li>y <i>it</i></li></ul></div><table><tbody><tr><td>"
      "cell</td><td><p>in cell</p></td></tr><tr><td>two</td></tr></tbody></table><form><fieldset><input "
      "name='appendChild'><select><option>o</option></select></fieldset></form><dl><dt>t</dt><dd>d</dd></dl>"
      "<svg width='20' height='20'><rect width='5' height='5'></rect></svg><h2>head</h2><blockquote>q</blockquote>"
      "</body></html>",
      L"about:blank");
  auto* layout = DocumentLayout::Of(*doc);
  layout->BorderBox(*doc->body());
  const auto* chromium = dynamic_cast<const vl::layout::ChromiumEngine*>(&layout->Engine());
  if (!chromium || !chromium->UsesBrowser())
    GTEST_SKIP() << "the light engine lays out the markup as its parser reads it";
  std::mt19937 random(18);
  auto pick = [&](const std::vector<Element*>& from) { return from[random() % from.size()]; };
  auto inside = [](const Node* n, const Node* root) {
    for (; n; n = n->parent())
      if (n == root) return true;
    return false;
  };
  for (int round = 0; round < 6; ++round) {
    for (int move = 0; move < 5; ++move) {
      std::vector<Element*> movable, targets;
      for (Element* e : doc->allElements()) {
        if (e == doc->documentElement() || e == doc->head() || e == doc->body() || e->is(L"title")) continue;
        if (inside(e, doc->head())) continue;
        movable.push_back(e);
        if (!e->isVoid() && !e->isRawText() && !e->is(L"style") && !e->is(L"template") && !e->is(L"script"))
          targets.push_back(e);
      }
      Element* what = pick(movable);
      Element* where = pick(targets);
      if (inside(where, what)) continue;
      Node* before = where->firstChild();
      for (unsigned skip = random() % 3; before && skip; --skip) before = before->nextSibling();
      if (before == what) continue;
      Ref<Node> taken = what->removeFromParent();
      where->insertBefore(taken, before);
      if (move % 2) where->insertBefore(Text::create(doc.get(), L"loose text"), where->firstChild());
    }
    layout->Refresh();
    ASSERT_TRUE(chromium->UsesBrowser());
    EXPECT_EQ(BrowserTree(*chromium), OurTree(*doc)) << "round " << round;
    EXPECT_EQ(chromium->MovedElements(), 0);
  }
}

}  // namespace
}  // namespace vl::html
