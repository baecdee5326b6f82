// Overlay boxes put in, taken out and moved after the page was laid out: each lands where its own
// style says, the page is not laid out again, and the answers are those of a layout made afresh.
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "Document.h"
#include "DocumentLayout.h"
#include "HtmlParser.h"
#include "Node.h"

namespace vl::html {
namespace {

// Checks that small absolutely placed boxes added, moved or removed after a page's first layout
// get the right places without a second layout. A case in the parameter table changes the document
// through the helpers and names the rectangles it expects; the shared test body reads them both
// from the document's own layout and from one built after the changes. The first read must come
// before the changes, since the layout count compared at the end is taken right after it. A
// separate test covers which of two overlapping boxes is hit.
const char kPage[] =
    "<!DOCTYPE html><body style='margin:0'><div id='page' style='height:3000px'>"
    "<div id='held' style='position:relative;left:100px;top:200px;width:300px;height:300px'></div>"
    "<script id='code'></script><img id='pic' width='10' height='10'></div></body>";

// A box as the selection makes one: absolutely placed, 20 px square, no border.
Ref<Element> Box(Document& doc, const wchar_t* id, int x, int y) {
  // The element is not attached here; the caller picks the parent. Its left and top count from the
  // nearest positioned ancestor, so 5,5 under "held" comes out at 105,205.
  Ref<Element> e = Element::create(&doc, L"div");
  e->setAttribute(L"id", id);
  e->setAttribute(L"class", L"__classClip");
  e->setAttribute(L"style", L"position:absolute;left:" + std::to_wstring(x) + L"px;top:" + std::to_wstring(y) +
                                L"px;width:20px;height:20px");
  return e;
}

// Goes in ahead of the page content and of boxes put in earlier, so successive calls leave the
// boxes in reverse order in the document.
void First(Document& doc, Ref<Element> box) { doc.body()->insertBefore(box, doc.body()->firstChild()); }
// The id must be in the document, as the result is dereferenced unchecked.
Element& ById(Document& doc, const wchar_t* id) { return *doc.elementById(id); }

struct Expected {
  const wchar_t* id;
  Rect box;  // client coordinates; empty when the box is not shown
};

struct OverlayCase {
  const char* name;
  // Gets the layout as well, so that a case can read between two changes and not only after the
  // last.
  std::function<void(Document&, DocumentLayout&)> steps;
  std::vector<Expected> expected;
};

class OverlayBoxes : public testing::TestWithParam<OverlayCase> {};

TEST_P(OverlayBoxes, LandWhereTheirStyleSaysWithoutLayingOutThePage) {
  const OverlayCase& c = GetParam();
  Ref<Document> doc = ParseDocumentUtf8(kPage, L"about:blank");
  DocumentLayout& layout = *DocumentLayout::Of(*doc);
  // The read that gets the page laid out. Rect holds left, top, right and bottom: 300 px square at
  // 100,200 ends at 400,500.
  ASSERT_EQ(layout.BorderBox(ById(*doc, L"held")), (Rect{100, 200, 400, 500}));
  const int layouts = layout.Engine().LayoutCount();
  c.steps(*doc, layout);
  // Built after the steps, so it sees only the final document and shows whether the updated
  // answers depend on the path taken.
  DocumentLayout fresh(*doc);
  for (const Expected& e : c.expected) {
    Element* box = doc->elementById(e.id);
    ASSERT_NE(box, nullptr) << e.id;
    EXPECT_EQ(layout.BorderBox(*box), e.box) << e.id;
    EXPECT_EQ(fresh.BorderBox(*box), e.box) << e.id << " afresh";
    // An empty rectangle has no inside to hit. For a shown box, 5 px in from the corner is well
    // within its 20 px.
    if (e.box.right > e.box.left) {
      EXPECT_EQ(layout.HitTest(e.box.left + 5, e.box.top + 5), box) << e.id;
    }
  }
  // Compared after the reads and hit tests, so a layout put off until one of them would be caught
  // too.
  EXPECT_EQ(layout.Engine().LayoutCount(), layouts);
}

INSTANTIATE_TEST_SUITE_P(
    Moves, OverlayBoxes,
    testing::Values(OverlayCase{"TrackerReplacedElementAfterElement",
                                [](Document& d, DocumentLayout& l) {
                                  // The old box goes before the new one comes, so one "t" exists
                                  // at a time. The last round has i = 4, hence left 40 and right
                                  // 60.
                                  for (int i = 0; i < 5; ++i) {
                                    if (Element* old = d.elementById(L"t")) old->removeFromParent();
                                    First(d, Box(d, L"t", 10 * i, 10));
                                    l.BorderBox(ById(d, L"t"));
                                  }
                                },
                                {{L"t", {40, 10, 60, 30}}}},
                    OverlayCase{"SeveralBoxesBeforeOneRead",
                                [](Document& d, DocumentLayout&) {
                                  // No read in between: all three insertions, under two different
                                  // parents, are taken in by the first read after the steps.
                                  First(d, Box(d, L"a", 0, 0));
                                  First(d, Box(d, L"b", 30, 0));
                                  ById(d, L"held").appendChild(Box(d, L"c", 5, 5));
                                },
                                {{L"a", {0, 0, 20, 20}}, {L"b", {30, 0, 50, 20}}, {L"c", {105, 205, 125, 225}}}},
                    OverlayCase{"BoxMovedIntoAPositionedPageElement",
                                [](Document& d, DocumentLayout& l) {
                                  First(d, Box(d, L"m", 1, 1));
                                  l.BorderBox(ById(d, L"m"));
                                  // The box is still under the body here, so this moves it. Its
                                  // style stays at 1,1 but now counts from "held", giving 101,201.
                                  ById(d, L"held").appendChild(Ref<Node>(&ById(d, L"m")));
                                },
                                {{L"m", {101, 201, 121, 221}}}},
                    OverlayCase{"BoxesUnderContentThatIsNotShown",
                                [](Document& d, DocumentLayout& l) {
                                  // Neither a script nor an image shows child elements, so both
                                  // boxes stay empty; the third shows that later insertions still
                                  // land.
                                  ById(d, L"code").appendChild(Box(d, L"s", 0, 0));
                                  l.BorderBox(ById(d, L"s"));
                                  ById(d, L"pic").appendChild(Box(d, L"v", 0, 0));
                                  First(d, Box(d, L"shown", 60, 0));
                                },
                                {{L"s", {}}, {L"v", {}}, {L"shown", {60, 0, 80, 20}}}},
                    OverlayCase{"BoxInsideABox",
                                [](Document& d, DocumentLayout& l) {
                                  First(d, Box(d, L"outer", 50, 50));
                                  l.BorderBox(ById(d, L"outer"));
                                  // Added once the outer box has been read. The inner one is
                                  // expected to be empty in both layouts.
                                  ById(d, L"outer").appendChild(Box(d, L"inner", 0, 0));
                                },
                                {{L"outer", {50, 50, 70, 70}}, {L"inner", {}}}},
                    OverlayCase{"BoxTakenOutAndPutBack",
                                [](Document& d, DocumentLayout& l) {
                                  First(d, Box(d, L"r", 7, 7));
                                  // This reference keeps the element alive while it is out of the
                                  // document.
                                  Ref<Element> r(&ById(d, L"r"));
                                  l.BorderBox(*r);
                                  r->removeFromParent();
                                  EXPECT_EQ(l.BorderBox(*r), Rect{});
                                  First(d, r);
                                },
                                {{L"r", {7, 7, 27, 27}}}},
                    OverlayCase{"MoreMovesThanTheDocumentKeepsUnread",
                                [](Document& d, DocumentLayout&) {
                                  // Each round makes two changes and reads nothing, so 10000 pile
                                  // up before "z" goes in and is read.
                                  for (int i = 0; i < 5000; ++i) {
                                    Ref<Element> box = Box(d, L"gone", i % 500, 0);
                                    First(d, box);
                                    box->removeFromParent();
                                  }
                                  First(d, Box(d, L"z", 3, 3));
                                },
                                {{L"z", {3, 3, 23, 23}}}}),
    [](const auto& info) { return std::string(info.param.name); });

// Boxes put in together are numbered in document order, so the later one lies on top, as in a browser.
TEST(OverlayBoxes, BoxesPutInTogetherStackInDocumentOrder) {
  Ref<Document> doc = ParseDocumentUtf8(kPage, L"about:blank");
  DocumentLayout& layout = *DocumentLayout::Of(*doc);
  // Lays the page out first, so the two boxes count as later changes.
  layout.BorderBox(ById(*doc, L"held"));
  First(*doc, Box(*doc, L"front", 0, 0));
  First(*doc, Box(*doc, L"behind", 10, 10));  // before "front" in the document
  // The point lies in both boxes, 0 to 20 and 10 to 30, so the answer depends on stacking alone.
  EXPECT_EQ(layout.HitTest(15, 15), &ById(*doc, L"front"));
  ById(*doc, L"front").removeFromParent();
  EXPECT_EQ(layout.HitTest(15, 15), &ById(*doc, L"behind"));
}

}  // namespace
}  // namespace vl::html
