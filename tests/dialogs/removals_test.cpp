// The Removed Content dialog through its toolbar action: what it lists of the removing commands, its
// Restore as an ordinary command that Undo takes back, and the list following Undo.
#include "DialogTab.h"
#include "dialogs/DialogEntries.h"
#include "dialogs/RemovalsDialog.h"
#include "document/ElementUtils.h"
#include "host/PageContextTable.h"

namespace cmdtest {
namespace {

using vl::DialogAction;

// The tests share one page whose body SetUp replaces, and they reach it through On(tab_, ...),
// with Idle() called after a command or a dialog and before the result is read.
class RemovalsDialogTest : public DialogTabTest {
 protected:
  // The base SetUp goes first, because tab_ is used straight after it. The body then holds the two
  // targets of removal: the menu text and one image with alternative text.
  void SetUp() override {
    DialogTabTest::SetUp();
    On(tab_, [&] {
      ComPtr<IHTMLElement> body;
      Document()->get_body(body.put());
      body->put_innerHTML(
          L"<div id=menu>Home News Sport</div><article id=story><p>The harbour reopened after the storm.</p>"
          L"<img id=pic src=pic.png alt=\"boats at dawn\"></article>");
    });
  }
  IHTMLDocument2* Document() { return tab_->browser()->document().get(); }
  void Command(const wchar_t* name) {
    On(tab_, [&] { RunBrowserCommand(name, Top(tab_)); });
    Idle();
  }
  // The selection is cleared before the menu is added, so the delete command has that one item to
  // work on.
  void DeleteMenu() {
    On(tab_, [&] {
      ClipSubContext* page = PageOf(Top(tab_));
      ASSERT_TRUE(page && page->selection);
      page->selection->ClearItems();
      page->selection->AddItem(ClipItem(ById(Document(), L"menu")));
    });
    Command(L"command-select-delete");
  }
  // Reads the inline value alone, which is "none" while an element is removed. After a restore the
  // tests only ask that it differs from "none", since an absent inline value reads as "undefined".
  std::wstring Display(const wchar_t* id) {
    return On(tab_, [&] { return GetProperty(ById(Document(), id).get(), L"display", kPropertyInlineOnly); });
  }
  // The actions are queued before the dialog runs, and IDCANCEL, which is 2, is the result
  // expected back. In the returned entry, controls holds the state before the actions and final
  // the state after them.
  vl::TranscriptEntry Show(std::vector<DialogAction> actions) {
    driver().QueueDialog(std::move(actions), IDCANCEL);
    EXPECT_EQ(On(tab_, [&] { return RunRemovalsDialog(index_); }), 2);
    Idle();
    return LastDialog(kRemovalsDialogId);
  }
  // A missing list control yields the row "(no list)", so a test that expects an empty list cannot
  // pass because the control is absent.
  static std::vector<std::wstring> Rows(const std::vector<vl::ControlSnapshot>& controls) {
    const vl::ControlSnapshot* list = Control(controls, kRemovalsListId);
    return list ? list->entries : std::vector<std::wstring>{L"(no list)"};
  }
};

TEST_F(RemovalsDialogTest, ListsEachRemovalAndRestoresTheChosenOneAsAnUndoableCommand) {
  DeleteMenu();
  Command(L"command-remove-images");
  ASSERT_EQ(Display(L"menu"), L"none");
  ASSERT_EQ(Display(L"pic"), L"none");

  // Row 0 has to be selected explicitly: the dialog opens on row 1, and pressing Restore there
  // would bring back the image instead of the menu.
  vl::TranscriptEntry shown =
      Show({DialogAction::SelectRow(kRemovalsListId, 0), DialogAction::Press(kRemovalsRestoreId)});
  EXPECT_EQ(shown.title, L"Removed Content");
  EXPECT_EQ(Control(shown.controls, kRemovalsListId)->columns,
            (std::vector<std::wstring>{L"Kind", L"First words", L"Size"}));
  // Rows run from the oldest removal to the newest. The size of the first is the length of its
  // text: 4 + 1 + 4 + 1 + 5 = 15.
  EXPECT_EQ(Rows(shown.controls), (std::vector<std::wstring>{L"Delete | Home News Sport | 15 characters",
                                                             L"RemoveImage | 1 image(s): boats at dawn | 1 image(s)"}));
  EXPECT_EQ(Control(shown.controls, kRemovalsListId)->selection, 1) << "the latest removal is chosen at first";
  EXPECT_TRUE(Control(shown.controls, kRemovalsRestoreId)->enabled);
  EXPECT_EQ(Rows(shown.final)[0], L"Delete, restored | Home News Sport | 15 characters");
  EXPECT_FALSE(Control(shown.final, kRemovalsRestoreId)->enabled) << "a restored entry cannot be restored again";
  EXPECT_NE(Display(L"menu"), L"none");
  EXPECT_EQ(Display(L"pic"), L"none") << "only the chosen entry comes back";

  // The restore is the last command: Undo hides the menu again and the entry is as it was.
  Command(L"command-undo");
  EXPECT_EQ(Display(L"menu"), L"none");
  EXPECT_EQ(Rows(Show({}).controls)[0], L"Delete | Home News Sport | 15 characters");
  // Undone removals leave the list, one after the other.
  Command(L"command-undo");
  // The history was delete, remove images, restore. With the restore already undone, this second
  // Undo takes back the image removal, and the third below takes back the delete.
  EXPECT_NE(Display(L"pic"), L"none");
  EXPECT_EQ(Rows(Show({}).controls), (std::vector<std::wstring>{L"Delete | Home News Sport | 15 characters"}));
  Command(L"command-undo");
  EXPECT_EQ(Rows(Show({}).controls), std::vector<std::wstring>{});
  Command(L"command-redo");
  EXPECT_EQ(Rows(Show({}).controls).size(), 1u) << "a redone removal is listed again";
}

TEST_F(RemovalsDialogTest, WithNothingRemovedTheListIsEmptyAndRestoreDoesNothing) {
  // The list has no row 0 here, so both queued actions are aimed at something that is not
  // available.
  vl::TranscriptEntry shown =
      Show({DialogAction::SelectRow(kRemovalsListId, 0), DialogAction::Press(kRemovalsRestoreId)});
  EXPECT_EQ(Rows(shown.final), std::vector<std::wstring>{});
  EXPECT_FALSE(Control(shown.final, kRemovalsRestoreId)->enabled);
  EXPECT_NE(Display(L"menu"), L"none");
}

}  // namespace
}  // namespace cmdtest
