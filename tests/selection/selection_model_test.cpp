// The selection's items, rectangle search and boxes on a laid-out page.
#include "SelectionPage.h"
#include "selection/RectSearch.h"
#include "vl/winsystem.h"

namespace seltest {
namespace {

using Ids = std::vector<std::wstring>;

PageRect Grow(PageRect r, int by) { return PageRect{r.x - by, r.y - by, r.width + 2 * by, r.height + 2 * by}; }

TEST_F(SelectionPageTest, RectangleSearchFindsWhatLiesInside) {
  On(tab_, [&] {
    const PageRect list = Box(L"list"), p1 = Box(L"p1"), p2 = Box(L"p2");
    ASSERT_EQ(list.width, 400);
    ASSERT_EQ(list.height, 90);
    EXPECT_EQ(IdsOf(ElementsInRect(Doc(), Grow(list, 2))), Ids{L"list"});
    // Cutting through the list: only the items wholly inside.
    PageRect cut{list.x + 10, list.y - 2, 395, 65};
    EXPECT_EQ(IdsOf(ElementsInRect(Doc(), cut)), (Ids{L"i1", L"i2"}));

    struct Case {
      PageRect rect;
      const wchar_t* element;  // null: none
    } cases[] = {
        {PageRect{p1.x, p1.y, 4, 100}, nullptr},                                  // narrower than 5
        {PageRect{p1.x + 1, p1.y + 1, 300, 4}, nullptr},                          // lower than 5
        {Grow(p1, 1), L"p1"},                                                     // one paragraph
        {PageRect{p1.x - 1, p1.y - 1, 402, p1.height + p2.height + 2}, L"wrap"},  // both: their parent
        {PageRect{list.x + 10, list.y - 2, 395, 65}, L"list"},                    // two items, cutting the list
    };
    for (const Case& c : cases) {
      ComPtr<IHTMLElement> e = ElementForRect(Doc(), c.rect);
      std::wstring id;
      if (e) e->get_id(&id);
      EXPECT_EQ(id, c.element ? c.element : L"")
          << c.rect.x << "," << c.rect.y << " " << c.rect.width << "x" << c.rect.height;
    }
  });
}

TEST_F(SelectionPageTest, PageCoordinatesHoldOnAScrolledPage) {
  // Scrolled by 150 pixels, wrap and its paragraphs lie wholly above the window and the list in part.
  const PageRect before = On(tab_, [&] { return Box(L"narrow"); });
  On(tab_, [&] {
    ComPtr<IHTMLWindow2> window;
    Doc()->get_parentWindow(window.put());
    window->scrollTo(0, 150);
  });
  On(tab_, [&] {
    LONG x = 0, y = 0;
    GetScrollPosition(Doc(), &x, &y);
    ASSERT_EQ(y, 150);
    EXPECT_EQ(Box(L"narrow"), before);
    EXPECT_EQ(IdsOf(ElementsInRect(Doc(), Grow(before, 1))), Ids{L"narrow"});
    const PageRect list = Box(L"list"), p1 = Box(L"p1"), p2 = Box(L"p2");
    ASSERT_LT(p2.y + p2.height, 150);
    struct Case {
      PageRect rect;
      const wchar_t* element;
    } cases[] = {
        {Grow(p1, 1), L"p1"},                                                     // out of sight
        {PageRect{p1.x - 1, p1.y - 1, 402, p1.height + p2.height + 2}, L"wrap"},  // both: their parent
        {PageRect{list.x + 10, list.y - 2, 395, 65}, L"list"},                    // partly in sight
        {Grow(before, 1), L"narrow"},
    };
    for (const Case& c : cases) {
      ComPtr<IHTMLElement> e = ElementForRect(Doc(), c.rect);
      std::wstring id;
      if (e) e->get_id(&id);
      EXPECT_EQ(id, c.element) << c.rect.x << "," << c.rect.y << " " << c.rect.width << "x" << c.rect.height;
    }
  });
  On(tab_, [&] {
    // Overlays are placed in page coordinates, their 2-pixel border outside the item, whether the item is
    // out of sight (p1) or was reached by Select Less: the larger child of big, the first of wrap's two
    // equal paragraphs though both are out of sight.
    struct Placed {
      const wchar_t* selected;
      bool selectLess;
      const wchar_t* item;
    } placed[] = {{L"p1", false, L"p1"}, {L"big", true, L"larger"}, {L"wrap", true, L"p1"}};
    for (const Placed& c : placed) {
      Sel()->ClearItems();
      Sel()->AddItem(ClipItem(El(c.selected)));
      if (c.selectLess) Sel()->SelectLess();
      ASSERT_EQ(IdsOf(Sel()->Items().at(0).elements), Ids{c.item});
      const OverlayRecord* r = Sel()->Overlays().Find(Sel()->Items()[0].divIds.at(0));
      ASSERT_TRUE(r) << c.item;
      EXPECT_EQ(r->rect, Box(c.item)) << c.item;
      EXPECT_EQ(Box(L"__idDivRectOverlay"), Grow(Box(c.item), 2)) << c.item;
      EXPECT_EQ(BoxesInPage(L"__idDivRectOverlay"), 1) << c.item;
    }
    Sel()->ClearItems();
  });
  On(tab_, [&] {
    Sel()->AddItem(ClipItem(El(L"narrow")));
    // A point given in client coordinates lands on the item once the scroll is added.
    RECT client = ElementRect(El(L"narrow").get(), 0, 0, 0);
    EXPECT_EQ(Sel()->ItemAt(ClientToPage(Doc(), client.left + 2, client.top + 2)), 0);
    EXPECT_EQ(Sel()->ItemAt(POINT{client.left + 2, client.top + 2}), -1);
  });
}

TEST_F(SelectionPageTest, OverlaysCoverTheItemWithTheirBorderOutside) {
  On(tab_, [&] {
    const PageRect p2 = Box(L"p2");
    Sel()->AddItem(ClipItem(El(L"p2")));
    ASSERT_EQ(Sel()->Items().size(), 1u);
    ASSERT_EQ(Sel()->Items()[0].divIds.size(), 1u);
    const OverlayRecord* r = Sel()->Overlays().Find(Sel()->Items()[0].divIds[0]);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->elementId, L"__idDivRectOverlay");
    EXPECT_TRUE(r->visible);
    // The overlay's own box: its 2-pixel border lies outside the item.
    EXPECT_EQ(Box(L"__idDivRectOverlay"), (PageRect{p2.x - 2, p2.y - 2, p2.width + 4, p2.height + 4}));
    EXPECT_EQ(BoxesInPage(L"__idDivRectOverlay"), 1);
  });
}

TEST_F(SelectionPageTest, ATextItemOnThreeLinesShowsThreeOverlays) {
  On(tab_, [&] {
    ComPtr<IHTMLElement> body;
    Doc()->get_body(body.put());
    ComPtr<IHTMLTxtRange> range;
    body.As<IHTMLBodyElement>()->createTextRange(range.put());
    range->moveToElementText(El(L"narrow").get());
    const std::vector<PageRect> lines = RangeClientRects(range.get());
    ASSERT_EQ(lines.size(), 3u);
    Sel()->AddItem(ClipItem::OfRange(range));
    const ClipItem& item = Sel()->Items().at(0);
    ASSERT_EQ(item.divIds.size(), 3u);
    for (std::size_t i = 0; i < 3; ++i) EXPECT_EQ(Sel()->Overlays().Find(item.divIds[i])->rect, lines[i]);
    EXPECT_EQ(BoxesInPage(L"__idDivTextOverlay"), 3);
    // A point on the second line finds it; one beside the lines, inside the bounding box, does not.
    EXPECT_EQ(Sel()->ItemAt(POINT{lines[1].x + 1, lines[1].y + 1}), 0);
    EXPECT_TRUE(Sel()->CollectElements(true).empty());
  });
}

TEST_F(SelectionPageTest, AddingAndRemovingItems) {
  On(tab_, [&] {
    ClipSelection* s = Sel();
    EXPECT_EQ(s->AddItem(ClipItem(El(L"p1"))), 1);
    const DWORD first = s->LastAddTick();
    Sleep(20);
    EXPECT_EQ(s->AddItem(ClipItem(El(L"p1"))), 1);  // equal: no second overlay
    EXPECT_GT(s->LastAddTick(), first);
    EXPECT_EQ(BoxesInPage(L"__idDivRectOverlay"), 1);
    EXPECT_EQ(s->AddItem(ClipItem(El(L"p2"))), 2);
    // A group whose box holds both selected items takes their place.
    EXPECT_EQ(s->AddItem(ClipItem(El(L"wrap"))), 1);
    EXPECT_EQ(BoxesInPage(L"__idDivRectOverlay"), 1);
    EXPECT_EQ(s->RemoveItem(ClipItem(El(L"p1"))), 1);  // not selected: nothing changes
    s->AddItem(ClipItem::OfElements({El(L"i3"), El(L"i1")}));
    EXPECT_EQ(IdsOf(s->CollectElements(false)), (Ids{L"wrap", L"i3", L"i1"}));
    EXPECT_EQ(IdsOf(s->CollectElements(true)), (Ids{L"wrap", L"i1", L"i3"}));
    // An item equals another only with the same elements in the same order.
    EXPECT_EQ(s->RemoveItem(ClipItem::OfElements({El(L"i1"), El(L"i3")})), 2);
    EXPECT_EQ(s->RemoveItem(ClipItem::OfElements({El(L"i3"), El(L"i1")})), 1);
    s->ClearItems();
    EXPECT_EQ(AllBoxesInPage(), 0);
  });
}

TEST_F(SelectionPageTest, SelectMoreAndLessWalkTheTree) {
  On(tab_, [&] {
    ClipSelection* s = Sel();
    auto last = [&] { return IdsOf(s->Items().back().elements); };
    EXPECT_EQ(s->SelectMore(), 2);  // empty selection
    s->AddItem(ClipItem(El(L"i2")));
    s->SelectMore();
    EXPECT_EQ(last(), Ids{L"list"});
    s->SelectMore();  // the list's parent is the body
    EXPECT_EQ(last(), Ids{L"list"});
    s->SelectLess();
    EXPECT_EQ(last(), Ids{L"i2"});
    s->SelectLess();  // never widened: the largest child, and an item has none of area above 1
    EXPECT_EQ(last(), Ids{L"i2"});

    s->ClearItems();
    s->AddItem(ClipItem(El(L"big")));
    s->SelectLess();
    EXPECT_EQ(last(), Ids{L"larger"});
    s->ClearItems();
    s->AddItem(ClipItem::OfElements({El(L"p1"), El(L"i1")}));  // different parents
    s->SelectMore();
    s->SelectLess();
    EXPECT_EQ(last(), (Ids{L"p1", L"i1"}));

    // Widening the last item swallows the items it now covers; other items stay.
    s->ClearItems();
    s->AddItem(ClipItem(El(L"i1")));
    s->AddItem(ClipItem(El(L"p1")));
    s->AddItem(ClipItem(El(L"p2")));
    s->SelectMore();
    ASSERT_EQ(s->ItemCount(), 2);
    EXPECT_EQ(IdsOf(s->Items()[0].elements), Ids{L"i1"});
    EXPECT_EQ(last(), Ids{L"wrap"});
    EXPECT_EQ(BoxesInPage(L"__idDivRectOverlay"), 2);
  });
}

TEST_F(SelectionPageTest, AutoSelectLeavesASelectionOfElementsAlone) {
  On(tab_, [&] {
    Sel()->AddItem(ClipItem(El(L"p1")));
    EXPECT_EQ(Sel()->AutoSelect(), 2);
    EXPECT_EQ(Sel()->ItemCount(), 1);
    EXPECT_EQ(Sel()->Reset(true), 0);
    EXPECT_EQ(AllBoxesInPage(), 0);
    EXPECT_EQ(Sel()->Mode(), SelectModeDefault);
  });
}

TEST_F(SelectionPageTest, ResizeRebuildsOverlaysAndPrintingLeavesThemOut) {
  const int before = On(tab_, [&] {
    Sel()->AddItem(ClipItem(El(L"wrap")));
    return Sel()->Items()[0].divIds[0];
  });
  tab_->Resize(700, 500);
  Idle();
  On(tab_, [&] {
    const int after = Sel()->Items()[0].divIds[0];
    EXPECT_NE(after, before);
    EXPECT_EQ(BoxesInPage(L"__idDivRectOverlay"), 1);
    const PageRect wrap = Box(L"wrap");
    EXPECT_EQ(Sel()->Overlays().Find(after)->rect, wrap);
  });
  // Printing takes every box out and builds the overlays again afterwards; the tracker stays gone.
  const int printed = On(tab_, [&] {
    Sel()->Track(ClipItem(El(L"p1")), L"operator-track-elem");
    const int id = Sel()->Items()[0].divIds[0];
    tab_->Print(*tab_->browser(), false, std::nullopt);
    return id;
  });
  On(tab_, [&] {
    EXPECT_NE(Sel()->Items()[0].divIds[0], printed);
    EXPECT_TRUE(Sel()->Tracked().empty());
    EXPECT_EQ(BoxesInPage(L"__idDivElemTracker"), 0);
    EXPECT_EQ(BoxesInPage(L"__idDivRectOverlay"), 1);
  });
}

}  // namespace
}  // namespace seltest
