// Commands run in a page context of a real tab: the selection snapshot, what undo and redo give
// back to the selection, frameset pages, and the tab's history over all its page contexts.
#include "../host/HostTab.h"
#include "commands/TabHistory.h"

namespace cmdtest {
namespace {

// Hides the snapshot's elements; undo shows them again.
class HideCommand : public ICommand {
 public:
  // `clears` is what ClearsSelection answers, so a test can choose whether the selection should be
  // gone after the run.
  HideCommand(std::wstring name, bool clears) : name_(std::move(name)), clears_(clears) {}
  void Execute() override { Show(false); }
  void Undo() override { Show(true); }
  std::wstring GetName() override { return name_; }
  bool ClearsSelection() override { return clears_; }

 private:
  // Works on context.elements alone, which RunCommand fills, so undo reaches the same elements
  // even when the selection has changed since.
  void Show(bool on) {
    for (auto& e : context.elements) {
      ComPtr<IHTMLStyle> style;
      e->get_style(style.put());
      style->put_display(on ? L"" : L"none");
    }
  }
  std::wstring name_;
  bool clears_;
};

std::wstring DisplayOf(IHTMLElement* e) {
  ComPtr<IHTMLStyle> style;
  e->get_style(style.put());
  std::wstring d;
  style->get_display(&d);
  return d;
}

// The element of a one-element item, whichever way the item spells it.
template <class Item>
auto ItemElement(const Item& item) -> decltype(item.Element()) {
  return item.Element();
}
// The trailing return type removes this overload for an item without an `element` pointer, as the
// one above drops out for an item without Element().
template <class Item>
auto ItemElement(const Item& item) -> decltype(item.element.get()) {
  return item.element.get();
}

// Gives the ids in the order the selection holds its items, which need not be the order of the
// document.
std::vector<std::wstring> ItemIds(ClipSelection* s) {
  std::vector<std::wstring> ids;
  for (const ClipItem& item : s->Items()) {
    std::wstring id;
    ItemElement(item)->get_id(&id);
    ids.push_back(id);
  }
  return ids;
}

using Ids = std::vector<std::wstring>;

class PageContextTest : public HostTest {
 protected:
  void SetUp() override {
    HostTest::SetUp();
    tab_ = Open(Page("p.html", "<body><p id=\"a\">a</p><p id=\"b\">b</p><p id=\"c\">c</p></body>"));
    index_ = OpenToolbar(tab_);
  }
  // Looked up on each call and not kept, since a test may navigate the tab and then needs the
  // context of the page now shown.
  ClipSubContext* Ctx() { return PageOf(Top(tab_)); }
  ComPtr<IHTMLElement> El(const wchar_t* id) { return ById(Ctx()->selection->document(), id); }
  // Replaces the selection and adds the items in the order given, so {c, a} stays c before a.
  void Select(std::initializer_list<const wchar_t*> ids) {
    Ctx()->selection->ClearItems();
    for (const wchar_t* id : ids) Ctx()->selection->AddItem({El(id)});
  }
  Tab* tab_ = nullptr;
  int index_ = -1;
};

TEST_F(PageContextTest, RunningSnapshotsTheSelectionInDocumentOrderAndUndoGivesItBack) {
  On(tab_, [&] {
    // Selected against document order on purpose: the snapshot must come out as a, c, while undo
    // must give the selection back as c, a. With {a, c} the two orders could not be told apart.
    Select({L"c", L"a"});
    auto* command = new HideCommand(L"Delete", true);
    // The test goes on reading the command through its raw pointer, which holds because the
    // history keeps it for the undo.
    Ctx()->RunCommand(command);
    ASSERT_EQ(command->context.elements.size(), 2u);
    EXPECT_TRUE(vl::SameObject(command->context.elements[0].get(), El(L"a").get()));
    EXPECT_TRUE(vl::SameObject(command->context.elements[1].get(), El(L"c").get()));
    EXPECT_TRUE(vl::SameObject(command->context.document.get(), tab_->browser()->document().get()));
    EXPECT_FALSE(Ctx()->selection->HasItems());
    EXPECT_EQ(DisplayOf(El(L"a").get()), L"none");
    EXPECT_EQ(DisplayOf(El(L"b").get()), L"");

    Ctx()->UndoLast();
    EXPECT_EQ(DisplayOf(El(L"a").get()), L"");
    EXPECT_EQ(ItemIds(Ctx()->selection), (Ids{L"c", L"a"}));
    EXPECT_TRUE(TabHistory::CanRedo(index_));
    EXPECT_FALSE(TabHistory::CanUndo(index_));
  });
}

TEST_F(PageContextTest, RedoRestoresTheSelectionOfTheCommandAfterIt) {
  On(tab_, [&] {
    Select({L"a"});
    Ctx()->RunCommand(new HideCommand(L"A", false));
    // Selecting b before B runs makes {b} the snapshot of B, as {a} is that of A. Undoing B
    // therefore selects b, and undoing A then selects a.
    Select({L"b"});
    Ctx()->RunCommand(new HideCommand(L"B", false));
    Ctx()->UndoLast();
    EXPECT_EQ(ItemIds(Ctx()->selection), (Ids{L"b"}));
    Ctx()->UndoLast();
    EXPECT_EQ(ItemIds(Ctx()->selection), (Ids{L"a"}));
    Ctx()->RedoNext();  // runs A; B's snapshot is what comes next
    EXPECT_EQ(DisplayOf(El(L"a").get()), L"none");
    EXPECT_EQ(DisplayOf(El(L"b").get()), L"");
    EXPECT_EQ(ItemIds(Ctx()->selection), (Ids{L"b"}));
    // c is in neither snapshot, so a redo that wrongly restored one would show up as a or b.
    Select({L"c"});
    Ctx()->RedoNext();  // runs B; nothing after it, the selection stays
    EXPECT_EQ(DisplayOf(El(L"b").get()), L"none");
    EXPECT_EQ(ItemIds(Ctx()->selection), (Ids{L"c"}));
    Ctx()->RedoNext();  // nothing left
    EXPECT_EQ(ItemIds(Ctx()->selection), (Ids{L"c"}));
  });
}

TEST_F(PageContextTest, RouterUndoAndRedoActOnTheTab) {
  On(tab_, [&] {
    EXPECT_EQ(RouteCommand(L"command-undo", index_), kHandled);  // nothing to undo, still taken
    Select({L"a"});
    Ctx()->RunCommand(new HideCommand(L"A", true));
    EXPECT_EQ(RouteCommand(L"command-undo", index_), kHandled);
    EXPECT_EQ(DisplayOf(El(L"a").get()), L"");
    EXPECT_EQ(RouteCommand(L"command-redo", index_), kHandled);
    EXPECT_EQ(DisplayOf(El(L"a").get()), L"none");
    // The second redo finds nothing left. It is still reported as handled, and a stays hidden.
    EXPECT_EQ(RouteCommand(L"command-redo", index_), kHandled);
    EXPECT_EQ(DisplayOf(El(L"a").get()), L"none");
    // Command names are matched with their case, so this one reaches no undo and a keeps its
    // display of none.
    EXPECT_EQ(RouteCommand(L"Command-Undo", index_), kNotHandled);  // no such row
    EXPECT_EQ(DisplayOf(El(L"a").get()), L"none");
  });
}

TEST_F(PageContextTest, ResetTakesEveryEditBackThenCancels) {
  On(tab_, [&] {
    for (const wchar_t* id : {L"a", L"b", L"c"}) {
      Select({id});
      // These commands leave the selection alone, so c is still selected when the reset comes, and
      // the empty selection checked below is the work of the reset.
      Ctx()->RunCommand(new HideCommand(L"Delete", false));
    }
    // Moves the mode away from the default first, or the check of the mode after the reset would
    // prove nothing.
    RouteCommand(L"command-mode-rect", index_);
    EXPECT_EQ(RouteCommand(L"command-reset", index_), kHandled);
    for (const wchar_t* id : {L"a", L"b", L"c"}) EXPECT_EQ(DisplayOf(El(id).get()), L"") << vl::ToUtf8(id);
    EXPECT_FALSE(Ctx()->selection->HasItems());
    EXPECT_EQ(Ctx()->selection->Mode(), SelectModeDefault);
    EXPECT_FALSE(TabHistory::CanUndo(index_));
  });
}

TEST_F(PageContextTest, BodyReplacingCommandsSkipAFramesetPage) {
  std::wstring frame = Page("f.html", "<p>f</p>");
  Follow(tab_, On(tab_, [&] { return Top(tab_); }),
         Page("set.html", "<html><frameset cols=\"50%,50%\"><frame src=\"" + vl::ToUtf8(frame) + "\"><frame src=\"" +
                              vl::ToUtf8(frame) + "\"></frameset></html>"));
  On(tab_, [&] {
    ClipSubContext* page = Ctx();
    ASSERT_NE(page, nullptr);
    ComPtr<IHTMLElement> body;
    page->selection->document()->get_body(body.put());
    ASSERT_TRUE(body);
    std::wstring tag;
    body->get_tagName(&tag);
    ASSERT_EQ(tag, L"FRAMESET");
    // The three commands differ from the RemoveStyle one below only in name and in clearing the
    // selection, and Execute does the same for all of them. They must leave nothing to undo on a
    // page whose body is a FRAMESET.
    for (const wchar_t* name : {L"Isolate", L"Grab", L"GrabLinks"}) {
      page->RunCommand(new HideCommand(name, true));
      // The processor may still be null here, as no command has been kept yet. After RemoveStyle
      // it has to exist, so the check below uses it directly.
      EXPECT_FALSE(page->processor && page->processor->CanUndo()) << vl::ToUtf8(name);
    }
    page->RunCommand(new HideCommand(L"RemoveStyle", false));
    EXPECT_TRUE(page->processor->CanUndo());
  });
}

TEST_F(PageContextTest, TheTabsHistoryCoversItsFramesEvenWhenAFrameComesFirst) {
  std::wstring frame = Page("f.html", "<p id=\"f\">frame</p>");
  std::wstring framed =
      Page("framed.html", "<body><p id=\"t\">top</p><iframe src=\"" + vl::ToUtf8(frame) + "\"></iframe></body>");
  // The frame's page context is taken before the tab's own one.
  Tab* tab = Open(framed);
  On(tab, [&] {
    // Only the browser is entered here. The pages are attached by hand below, frame first, so that
    // the frame gets the lower slot.
    int index = BrowserTable::AddBrowser(Top(tab));
    IWebBrowser2* frameBrowser = Frame(tab, 0);
    ASSERT_NE(frameBrowser, nullptr);
    int frameSlot = PageContextTable::AttachPage(frameBrowser, PageContextTable::kDocumentSink);
    int topSlot = PageContextTable::AttachPage(Top(tab), PageContextTable::kDocumentSink);
    ASSERT_LT(frameSlot, topSlot);
    ClipSubContext* framePage = PageContextTable::Slot(frameSlot);
    ComPtr<IHTMLElement> f = ById(framePage->selection->document(), L"f");
    framePage->selection->AddItem({f});
    // Run in the frame alone: the top page has no command of its own, so the answers below for the
    // tab can only come from the frame's history. The name Isolate is one of those that count as
    // giving a readable page.
    framePage->RunCommand(new HideCommand(L"Isolate", true));
    EXPECT_TRUE(TabHistory::CanUndo(index));
    EXPECT_TRUE(TabHistory::HasReadablePage(index));
    EXPECT_FALSE(TabHistory::CanRedo(index));
    EXPECT_EQ(DisplayOf(f.get()), L"none");

    // Closing takes the frame's edit back before the pages go.
    EXPECT_EQ(RouteCommand(L"command-toolbar-close", index), kHandled);
    // The reference held in f keeps the element readable after its page context has gone from the
    // table.
    EXPECT_EQ(DisplayOf(f.get()), L"");
    EXPECT_EQ(BrowserTable::FindBrowser(Top(tab)), -1);
    EXPECT_EQ(PageContextTable::FindPageByBrowser(frameBrowser), -1);
    EXPECT_EQ(PageContextTable::FindPageByBrowser(Top(tab)), -1);
  });
}

}  // namespace
}  // namespace cmdtest
