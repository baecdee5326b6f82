// The gestures as a user makes them: pointer and keys through the browser's input, reaching the
// selection as the page's events.
#include "SelectionPage.h"
#include "settings/Settings.h"
#include "vl/winsystem.h"

namespace seltest {
namespace {

using Button = vl::ie::PageInput::Button;
using Ids = std::vector<std::wstring>;

class InteractionTest : public SelectionPageTest {
 protected:
  void SetMode(SelectMode m) {
    On(tab_, [&] { Sel()->SetMode(m); });
  }
  int Count() {
    return On(tab_, [&] { return Sel()->ItemCount(); });
  }
  Ids FirstItem() {
    return On(tab_, [&] { return Sel()->HasItems() ? IdsOf(Sel()->Items()[0].elements) : Ids{}; });
  }
  void Store(const settings::IntSetting& s, long v) {
    Setting(s, registry_value::kAlwaysSave) = v;
    BuildOperatorTable();
    SortOperatorTable();
  }
  // Waits out the window in which a click after a release is dropped.
  void PastClickGuard() { Sleep(120); }
};

TEST_F(InteractionTest, TrackModeTracksClicksSelectAndUnselect) {
  SetMode(SelectModeTrack);
  Move(At(L"p1"));
  const int trackerId = On(tab_, [&] {
    EXPECT_EQ(BoxesInPage(L"__idDivElemTracker"), 1);
    const PageRect p1 = Box(L"p1");
    EXPECT_EQ(Box(L"__idDivElemTracker"), (PageRect{p1.x - 3, p1.y - 3, p1.width + 6, p1.height + 6}));
    return Sel()->Tracked().at(0).divIds.at(0);
  });
  const int next = OverlayLayer::PeekNextId();
  // Moving within the paragraph writes nothing: the same tracker, no new box.
  Move(At(L"p1", 50, 10));
  Move(At(L"p1", 200, 20));
  On(tab_, [&] {
    EXPECT_EQ(Sel()->Tracked().at(0).divIds.at(0), trackerId);
    EXPECT_EQ(BoxesInPage(L"__idDivElemTracker"), 1);
  });
  EXPECT_EQ(OverlayLayer::PeekNextId(), next);

  PastClickGuard();
  Click(At(L"p1", 60, 10));
  EXPECT_EQ(FirstItem(), Ids{L"p1"});
  On(tab_, [&] {
    EXPECT_EQ(BoxesInPage(L"__idDivRectOverlay"), 1);
    EXPECT_EQ(BoxesInPage(L"__idDivElemTracker"), 0);
  });
  // Over the selection nothing is tracked; a click on it takes it out again.
  Move(At(L"p1", 70, 12));
  On(tab_, [&] { EXPECT_TRUE(Sel()->Tracked().empty()); });
  PastClickGuard();
  Click(At(L"p1", 70, 12));
  EXPECT_EQ(Count(), 0);
  On(tab_, [&] { EXPECT_EQ(AllBoxesInPage(), 0); });
}

TEST_F(InteractionTest, ClicksWithModifiersOrOutsideTrackModeSelectNothing) {
  SetMode(SelectModeTrack);
  Move(At(L"p2"));
  PastClickGuard();
  Click(At(L"p2"), {.ctrl = true});
  Click(At(L"p2"), {.shift = true});
  EXPECT_EQ(Count(), 0);
  SetMode(SelectModeDefault);
  On(tab_, [&] { EXPECT_TRUE(Sel()->Tracked().empty()); });
  Move(At(L"i1"));
  Click(At(L"i1"));
  EXPECT_EQ(Count(), 0);
}

TEST_F(InteractionTest, RightDragSelectsTheCommonElementAndSwallowsTheMenu) {
  const POINT from = At(L"wrap", -2, -2), to = At(L"p2", 402, 42);
  Drag(from, to, Button::Right);
  EXPECT_EQ(FirstItem(), Ids{L"wrap"});
  On(tab_, [&] {
    EXPECT_EQ(BoxesInPage(L"__idDivRectTracker"), 0);
    EXPECT_EQ(BoxesInPage(L"__idDivRectOverlay"), 1);
    EXPECT_FALSE(Sel()->Drag().IsSet());
  });
}

TEST_F(InteractionTest, AShortRightDragIsAClickAndTheBrowserShowsItsMenu) {
  Drag(At(L"i1"), At(L"i1", 12, 10), Button::Right);  // 7 + 5 pixels
  EXPECT_EQ(Count(), 0);
  EXPECT_NE(Transcript().find("browser-menu"), std::string::npos);
}

TEST_F(InteractionTest, ShiftRightDragSelectsEveryElementInsideAsOneGroup) {
  Drag(At(L"list", 15, -2), At(L"list", 402, 62), Button::Right, {.shift = true});
  EXPECT_EQ(Count(), 1);
  EXPECT_EQ(FirstItem(), (Ids{L"i1", L"i2"}));
}

TEST_F(InteractionTest, EscapeEndsADragWithoutSelecting) {
  const POINT from = At(L"wrap", -2, -2), to = At(L"p2", 402, 42);
  On(tab_, [&] {
    tab_->input().Down(*tab_->browser(), from, Button::Right, {});
    tab_->input().Move(*tab_->browser(), to, {});
  });
  On(tab_, [&] {
    EXPECT_TRUE(Sel()->Drag().IsSet());
    EXPECT_EQ(BoxesInPage(L"__idDivRectTracker"), 1);
  });
  Key(27, L"escape");
  On(tab_, [&] {
    EXPECT_FALSE(Sel()->Drag().IsSet());
    EXPECT_EQ(BoxesInPage(L"__idDivRectTracker"), 0);
    tab_->input().Up(*tab_->browser(), to, Button::Right, {});
  });
  EXPECT_EQ(Count(), 0);
}

TEST_F(InteractionTest, RectModeDragsWithTheLeftButtonAndTheClickAfterIsDropped) {
  SetMode(SelectModeRect);
  // A drag that ends on the element it began on is followed by the browser's click there.
  const DWORD start = GetTickCount();
  Drag(At(L"big", -2, -2), At(L"big", 302, 102), Button::Left);
  Click(At(L"big", 150, 50));
  const DWORD elapsed = GetTickCount() - start;
  if (elapsed <= 100) {
    EXPECT_EQ(FirstItem(), Ids{L"big"}) << "the click right after the release was not dropped";
  }
  PastClickGuard();
  Click(At(L"big", 150, 50));
  EXPECT_EQ(Count(), 0);
}

TEST_F(InteractionTest, RightButtonSettingOffDisablesRectangles) {
  Store(settings::RightButton, 0);
  Drag(At(L"wrap", -2, -2), At(L"p2", 402, 42), Button::Right);
  SetMode(SelectModeRect);
  Drag(At(L"wrap", -2, -2), At(L"p2", 402, 42), Button::Left);
  EXPECT_EQ(Count(), 0);
  Store(settings::RightButton, 1);
}

TEST_F(InteractionTest, TheHighlightMenuOpensOnOverlaysOnly) {
  On(tab_, [&] { Sel()->AddItem(ClipItem(El(L"p1"))); });
  // Dismissed: nothing changes and the browser shows no menu either.
  RightClick(At(L"p1", 30, 10));
  std::string t = Transcript();
  EXPECT_NE(t.find("Select More"), std::string::npos) << t;
  EXPECT_EQ(Count(), 1);
  // Elsewhere on the page the browser's own menu appears.
  vl::UiDriver::Instance().ClearTranscript();
  RightClick(At(L"i2"));
  EXPECT_NE(Transcript().find("browser-menu"), std::string::npos);
  // Clear, chosen from the menu, goes to the router and empties the selection.
  vl::UiDriver::Instance().QueueMenu(32808);
  RightClick(At(L"p1", 30, 10));
  EXPECT_EQ(Count(), 0);
}

TEST_F(InteractionTest, HotKeysReachTheRouter) {
  // Select More by keyboard.
  On(tab_, [&] { Sel()->AddItem(ClipItem(El(L"i2"))); });
  Key(39, L"right", {.ctrl = true});
  EXPECT_EQ(FirstItem(), Ids{L"list"});
  // Escape without a drag is the router's cancel: the selection is cleared.
  Key(27, L"escape");
  EXPECT_EQ(Count(), 0);
  // A name the router does not know is left to the browser.
  Key(83, L"s", {.ctrl = true});
  EXPECT_NE(Transcript().find("browser-shortcut ctrl+s"), std::string::npos);
}

// What the add-on handled never reaches the browser's own menu or shortcuts.
TEST_F(InteractionTest, HandledEventsStayFromTheBrowser) {
  Drag(At(L"wrap", -2, -2), At(L"p2", 402, 42), Button::Right);
  On(tab_, [&] { Sel()->AddItem(ClipItem(El(L"i3"))); });
  RightClick(At(L"i3", 30, 10));  // the highlight menu, dismissed
  Key(39, L"right", {.ctrl = true});
  EXPECT_EQ(Transcript().find("browser-menu"), std::string::npos) << Transcript();
  EXPECT_EQ(Transcript().find("browser-shortcut ctrl+right"), std::string::npos) << Transcript();
}

TEST_F(InteractionTest, AToolbarHotKeyOnCtrlZTakesPrecedenceOverUndo) {
  // The document is held here: toggling the toolbar may close it and detach the page.
  ComPtr<IHTMLDocument2> doc = On(tab_, [&] { return ComPtr<IHTMLDocument2>(Doc()); });
  auto display = [&] {
    return On(tab_, [&] { return GetProperty(ById(doc.get(), L"p1").get(), L"display", kPropertyInlineOnly); });
  };
  auto deleteP1 = [&] {
    On(tab_, [&] { Sel()->AddItem(ClipItem(El(L"p1"))); });
    Key(46, L"delete");
    ASSERT_EQ(display(), L"none");
  };
  deleteP1();
  Key(90, L"z", {.ctrl = true});
  EXPECT_NE(display(), L"none") << "Ctrl+Z did not undo";
  deleteP1();
  Store(settings::ToolbarSwitchHotKeyCode, 90);
  Key(90, L"z", {.ctrl = true});
  EXPECT_EQ(display(), L"none") << "Ctrl+Z went to Undo, not to the toolbar row";
  Store(settings::ToolbarSwitchHotKeyCode, 119);
}

TEST_F(InteractionTest, QuickSwitchTogglesTrackOnEveryPage) {
  Store(settings::QuickSwitch, 1);
  struct Step {
    SelectMode from, to;
  } steps[] = {{SelectModeDefault, SelectModeTrack},
               {SelectModeTrack, SelectModeDefault},
               {SelectModeText, SelectModeTrack},
               {SelectModeRect, SelectModeTrack}};
  for (const Step& s : steps) {
    SetMode(s.from);
    Key(81, L"q", {.ctrl = true});
    EXPECT_EQ(On(tab_, [&] { return Sel()->Mode(); }), s.to) << s.from;
  }
  Store(settings::QuickSwitch, 0);
}

TEST_F(InteractionTest, ModesSetTheCursorOfTheWholePage) {
  struct Case {
    SelectMode mode;
    const wchar_t* cursor;
  } cases[] = {{SelectModeTrack, L"pointer"},
               {SelectModeText, L"text"},
               {SelectModeRect, L"crosshair"},
               {SelectModeDefault, L"auto"}};
  for (const Case& c : cases) {
    SetMode(c.mode);
    On(tab_, [&] {
      ComPtr<IHTMLElement> root;
      Doc()->get_body(root.put());
      ComPtr<IHTMLElement> html;
      root->get_parentElement(html.put());
      EXPECT_EQ(GetProperty(html.get(), L"cursor", kPropertyInlineOnly), c.cursor);
    });
  }
}

}  // namespace
}  // namespace seltest
