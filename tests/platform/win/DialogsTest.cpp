// Modal dialogs from the test program's templates, played by scripted answers, with the transcript.
#include <gtest/gtest.h>

#include <algorithm>

#include "vl/apartment.h"
#include "vl/win.h"

namespace {

// Shows dialogs through DialogBoxParamW while vl::UiDriver plays the user: a test queues actions
// and a final button, or installs a person callback, then checks what the dialog procedure stored
// and what the transcript recorded. OptionsProc and LinksProc receive a pointer to the test's
// struct as the dialog parameter, keep it in DWLP_USER and copy the chosen values into it on OK.
// The driver is one shared instance, so answers and transcript are cleared before a test uses it.
// Answers have to be in place before the dialog opens, because the call returns when the dialog
// has ended.
std::wstring ItemText(HWND dlg, int id) {
  wchar_t buf[128];
  GetDlgItemTextW(dlg, id, buf, 128);
  return buf;
}

// ----- a dialog like the Options dialog -----
struct Options {
  UINT autoUpdate = 1;
  std::wstring language = L"Deutsch";
  // Written by WM_INITDIALOG after centring, so it means nothing until the dialog has been shown.
  RECT shownAt;
  bool ownerEnabled = true;  // while the dialog is up
};

// Copies o into the controls, at the start and again for button 237. The list is emptied first, or
// the second call would leave eight entries instead of four.
void Load(HWND dlg, const Options& o) {
  HWND list = GetDlgItem(dlg, 207);
  SendMessageW(list, CB_RESETCONTENT, 0, 0);
  for (LPCWSTR name : {L"Deutsch", L"Français", L"----------", L"Default"})
    SendMessageW(list, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(name));
  // The -1 makes the search begin at the first entry. It compares beginnings of entries, so
  // "Default" passes over "Deutsch" and selects index 3.
  SendMessageW(list, CB_SELECTSTRING, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(o.language.c_str()));
  CheckDlgButton(dlg, 206, o.autoUpdate ? BST_CHECKED : BST_UNCHECKED);
}

// DWLP_USER is zero until WM_INITDIALOG stores the pointer, so o may be used only in branches that
// run after that. FALSE leaves a message to the default dialog handling.
INT_PTR OptionsProc(HWND dlg, UINT msg, WPARAM w, LPARAM l) {
  auto* o = reinterpret_cast<Options*>(GetWindowLongPtrW(dlg, DWLP_USER));
  switch (msg) {
    case WM_INITDIALOG:
      SetWindowLongPtrW(dlg, DWLP_USER, l);
      o = reinterpret_cast<Options*>(l);
      // Centring has to come before GetWindowRect, or shownAt would hold the position from the
      // template. For a popup dialog GetParent gives the owner.
      vl::CenterWindow(dlg, GetParent(dlg));
      GetWindowRect(dlg, &o->shownAt);
      o->ownerEnabled = IsWindowEnabled(GetParent(dlg)) != FALSE;
      Load(dlg, *o);
      return TRUE;
    case WM_COMMAND:
      switch (LOWORD(w)) {
        case IDOK:
          // The choices reach the caller's struct only here. Cancel skips these two reads, so
          // autoUpdate and language keep the values they were passed in with.
          o->autoUpdate = IsDlgButtonChecked(dlg, 206);
          o->language = ItemText(dlg, 207);
          EndDialog(dlg, IDOK);
          return TRUE;
        case IDCANCEL:
          EndDialog(dlg, IDCANCEL);
          return TRUE;
        case 237: {
          // autoUpdate keeps its initial 1, so the box becomes checked and "Default" is selected
          // whatever o holds. Since o is left alone, a Cancel afterwards still changes nothing.
          Options defaults;
          defaults.language = L"Default";
          Load(dlg, defaults);  // shown, not stored until OK
          return TRUE;
        }
      }
      return FALSE;
    default:
      return FALSE;
  }
}

LRESULT PlainProc(HWND h, UINT msg, WPARAM w, LPARAM l) { return DefWindowProcW(h, msg, w, l); }

// Gives a test a visible, enabled owner window and a driver without leftovers from the test
// before.
class DialogsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    driver_.ClearAnswers();
    driver_.ClearTranscript();
    WNDCLASSEXW wc;
    wc.lpfnWndProc = PlainProc;
    wc.lpszClassName = L"VlDialogOwner";
    RegisterClassExW(&wc);
    // A popup has no parent to offset it, so the rectangle is 100..900 by 100..700 and its centre
    // (500, 400).
    owner_ = CreateWindowExW(0, L"VlDialogOwner", L"IE", WS_POPUP | WS_VISIBLE, 100, 100, 800, 600, nullptr, nullptr,
                             nullptr, nullptr);
  }
  void TearDown() override { DestroyWindow(owner_); }
  // Blocks until the dialog ends and returns the value given to EndDialog, or -1 when the dialog
  // could not be created. param reaches the procedure as the lParam of WM_INITDIALOG and must
  // outlive the call.
  INT_PTR Show(int id, DLGPROC proc, void* param) {
    return DialogBoxParamW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(id), owner_, proc,
                           reinterpret_cast<LPARAM>(param));
  }
  vl::UiDriver& driver_ = vl::UiDriver::Instance();
  HWND owner_ = nullptr;
};

TEST_F(DialogsTest, ScriptedActionsThenOkAreSeenByTheDialogAndTranscribed) {
  using A = vl::DialogAction;
  driver_.QueueDialog({A::SelectEntry(207, L"Français"), A::Check(206, false)}, IDOK);
  Options o;
  // Counted before the dialog opens, so the comparison afterwards shows that the dialog and its
  // controls are gone.
  std::size_t windows = vl::WindowCount();
  ASSERT_EQ(Show(212, OptionsProc, &o), IDOK);
  EXPECT_EQ(o.language, L"Français");
  EXPECT_EQ(o.autoUpdate, 0u);
  EXPECT_EQ(vl::WindowCount(), windows);
  EXPECT_TRUE(IsWindowEnabled(owner_));

  auto t = driver_.Transcript();
  ASSERT_EQ(t.size(), 1u);
  const auto& e = t[0];
  EXPECT_EQ(e.kind, vl::TranscriptEntry::Kind::Dialog);
  EXPECT_EQ(e.title, L"Options");
  EXPECT_EQ(e.resource, 212);
  EXPECT_TRUE(e.scripted);
  EXPECT_EQ(e.result, IDOK);
  // The final button is logged as an action too: IDOK is 1, hence "press 1" after the two queued
  // ones.
  EXPECT_EQ(e.actions, (std::vector<std::wstring>{L"select 207 \"Français\"", L"check 206 off", L"press 1"}));
  // Returns a copy of the snapshot with this id; the id must be one the list holds.
  auto control = [](const std::vector<vl::ControlSnapshot>& list, int id) {
    return *std::find_if(list.begin(), list.end(), [&](auto& c) { return c.id == id; });
  };
  EXPECT_EQ(control(e.controls, 207).entries,
            (std::vector<std::wstring>{L"Deutsch", L"Français", L"----------", L"Default"}));
  // controls is the state when the dialog appeared (entry 0, checked), final the state after the
  // actions (entry 1, unchecked).
  EXPECT_EQ(control(e.controls, 207).selection, 0);
  EXPECT_EQ(control(e.controls, 206).checked, 1);
  EXPECT_EQ(control(e.final, 207).selection, 1);
  EXPECT_EQ(control(e.final, 206).checked, 0);
  std::string text = driver_.TranscriptText();
  EXPECT_NE(text.find("dialog 212 \"Options\""), std::string::npos) << text;
  EXPECT_NE(text.find("  207 ComboBox \"Deutsch\" selected 0"), std::string::npos) << text;
  EXPECT_NE(text.find("  * check 206 off"), std::string::npos) << text;
  EXPECT_NE(text.find("  -> 1 (scripted)"), std::string::npos) << text;
}

// A person (vellora serve) answers one step at a time and sees the dialog as each step left it.
TEST_F(DialogsTest, APersonIsAskedAgainUntilTheDialogEnds) {
  using A = vl::DialogAction;
  std::vector<std::vector<vl::ControlSnapshot>> seen;
  // The size of seen tells which question this is. The first two answers press nothing that ends
  // the dialog, so the callback is asked again; the third presses OK.
  driver_.SetPerson([&](const vl::TranscriptEntry& shown) -> std::optional<vl::UiAnswer> {
    seen.push_back(shown.controls);
    vl::UiAnswer a{vl::UiAnswer::Kind::Dialog, 0, L"", {}};
    if (seen.size() == 1) a.actions = {A::SelectEntry(207, L"Français")};
    else if (seen.size() == 2) a.actions = {A::Press(237)};  // Defaults: shown, the dialog stays
    else a.actions = {A::Check(206, false), A::Press(IDOK)};
    return a;
  });
  Options o;
  const INT_PTR result = Show(212, OptionsProc, &o);
  // The callback refers to locals of this test while the driver lives on, so it is removed before
  // an ASSERT can leave the function.
  driver_.SetPerson(nullptr);
  ASSERT_EQ(result, IDOK);
  ASSERT_EQ(seen.size(), 3u);
  auto selection = [](const std::vector<vl::ControlSnapshot>& list) {
    return std::find_if(list.begin(), list.end(), [](auto& c) { return c.id == 207; })->selection;
  };
  EXPECT_EQ(selection(seen[0]), 0);
  EXPECT_EQ(selection(seen[1]), 1);  // the person's choice, as the next question shows it
  EXPECT_EQ(selection(seen[2]), 3);  // "Default", put there by the dialog itself
  EXPECT_EQ(o.language, L"Default");
  EXPECT_EQ(o.autoUpdate, 0u);
  // Answers from a person are marked as scripted just like queued ones.
  EXPECT_TRUE(driver_.Transcript().back().scripted);
}

TEST_F(DialogsTest, APersonWhoLeavesTheDialogCancelsIt) {
  int asked = 0;
  // An empty optional means the person left. The dialog is then cancelled without a second
  // question, which the count of 1 confirms.
  driver_.SetPerson([&](const vl::TranscriptEntry&) -> std::optional<vl::UiAnswer> {
    ++asked;
    return std::nullopt;
  });
  Options o;
  const INT_PTR result = Show(212, OptionsProc, &o);
  driver_.SetPerson(nullptr);
  EXPECT_EQ(result, IDCANCEL);
  EXPECT_EQ(asked, 1);
  EXPECT_EQ(o.language, L"Deutsch");
}

TEST_F(DialogsTest, WithoutAnAnswerTheDialogIsCancelledAndNothingChanges) {
  using A = vl::DialogAction;
  // A button of 0 stands for no final press. The cases are no answer at all, a reset followed by
  // Cancel, and a changed check box with nothing to confirm it; none of them may reach the Options
  // struct.
  struct Case {
    bool queue;
    std::vector<A> actions;
    int button;
  } cases[] = {
      {false, {}, 0},
      {true, {A::Press(237)}, IDCANCEL},  // Reset, then Cancel
      {true, {A::Check(206, false)}, 0},  // actions but no final button: Escape
  };
  for (const auto& c : cases) {
    // Keeps at(0) below pointing at the entry of the current case.
    driver_.ClearTranscript();
    if (c.queue) driver_.QueueDialog(c.actions, c.button);
    Options o;
    EXPECT_EQ(Show(212, OptionsProc, &o), IDCANCEL);
    EXPECT_EQ(o.language, L"Deutsch");
    EXPECT_EQ(o.autoUpdate, 1u);
    EXPECT_EQ(driver_.Transcript().at(0).result, IDCANCEL);
  }
  // The transcript was cleared at the start of the last round, so this is the third case: its
  // check action ran, and the driver then closed the dialog with Escape.
  auto last = driver_.Transcript().at(0);
  EXPECT_EQ(last.actions.back(), L"escape");
}

TEST_F(DialogsTest, ActionsThatDoNotFitAreRefusedAndSaidSo) {
  using A = vl::DialogAction;
  // Three ways not to fit: an entry the list lacks, a check on a combo box, and a button that does
  // not exist. A refusal does not stop the queue, so OK is still pressed.
  driver_.QueueDialog({A::SelectEntry(207, L"Klingon"), A::Check(207, true), A::Press(999)}, IDOK);
  Options o;
  ASSERT_EQ(Show(212, OptionsProc, &o), IDOK);
  EXPECT_EQ(o.language, L"Deutsch");
  auto actions = driver_.Transcript().at(0).actions;
  // Refused actions stay in the record with their reason: three of them plus the final press.
  ASSERT_EQ(actions.size(), 4u);
  EXPECT_EQ(actions[0], L"select 207 \"Klingon\" (refused: no such entry)");
  EXPECT_EQ(actions[1], L"check 207 on (refused: control 207 is not a button)");
  EXPECT_EQ(actions[2], L"press 999 (refused: no button 999)");
}

TEST_F(DialogsTest, ModalDialogIsCentredOnItsOwnerWhichIsDisabledMeanwhile) {
  Options o;
  driver_.QueueDialog({}, IDOK);
  ASSERT_EQ(Show(212, OptionsProc, &o), IDOK);
  // Read during WM_INITDIALOG, so the owner must already be disabled when the procedure gets that
  // message, and enabled again once the call has returned.
  EXPECT_FALSE(o.ownerEnabled);
  EXPECT_TRUE(IsWindowEnabled(owner_));
  RECT owner;
  GetWindowRect(owner_, &owner);
  // Halving integers can lose half a pixel on either side, hence the tolerance of 1.
  EXPECT_NEAR((o.shownAt.left + o.shownAt.right) / 2, (owner.left + owner.right) / 2, 1);
  EXPECT_NEAR((o.shownAt.top + o.shownAt.bottom) / 2, (owner.top + owner.bottom) / 2, 1);
}

TEST_F(DialogsTest, WithoutAnOwnerTheDialogIsCentredOnTheWorkArea) {
  Options o;
  driver_.QueueDialog({}, IDOK);
  // Show passes owner_, so the call is made directly here to have no owner.
  ASSERT_EQ(DialogBoxParamW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(212), nullptr, OptionsProc,
                            reinterpret_cast<LPARAM>(&o)),
            IDOK);
  RECT work;
  ASSERT_TRUE(SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0));
  EXPECT_EQ(work, (RECT{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN) - 40}));
  // The work area starts at (0, 0), so half of right and bottom is its centre.
  EXPECT_NEAR((o.shownAt.left + o.shownAt.right) / 2, work.right / 2, 1);
  EXPECT_NEAR((o.shownAt.top + o.shownAt.bottom) / 2, work.bottom / 2, 1);
}

TEST_F(DialogsTest, TemplatesThatCannotBeShownFailWithoutLeavingWindows) {
  std::size_t windows = vl::WindowCount();
  // The null parameter is not touched: creation fails before WM_INITDIALOG, which would write
  // through it.
  EXPECT_EQ(Show(230, OptionsProc, nullptr), -1);   // a control class nobody registered
  EXPECT_EQ(Show(4711, OptionsProc, nullptr), -1);  // no such template
  EXPECT_EQ(vl::WindowCount(), windows);
  EXPECT_TRUE(driver_.Transcript().empty());
}

// ----- a dialog like the Grab Links dialog -----
struct Links {
  std::vector<std::pair<std::wstring, std::wstring>> rows;
  // The rows still checked at OK, in the order shown then; stays empty after Cancel.
  std::vector<std::pair<std::wstring, std::wstring>> result;
  // Row index of the last double click, -1 while there was none.
  int doubleClicked = -1;
  int changes = 0;
  bool hideHeader = true;
};

// Button 232 needs a row above the selected one and 233 a row below. With three rows, selecting
// row 0 gives off and on, row 2 gives on and off, and no selection (-1) disables both.
void UpdateButtons(HWND dlg) {
  HWND list = GetDlgItem(dlg, 213);
  int sel = ListView_GetNextItem(list, -1, LVNI_SELECTED);
  EnableWindow(GetDlgItem(dlg, 232), sel > 0);
  EnableWindow(GetDlgItem(dlg, 233), sel >= 0 && sel < ListView_GetItemCount(list) - 1);
}

// Inserting sets the text of column 0 and the data; the link and the check need the index that the
// insertion returns, so they follow in calls of their own.
void InsertRow(HWND list, int at, const std::wstring& title, const std::wstring& link, LPARAM data, bool checked) {
  LVITEMW it;
  it.mask = LVIF_TEXT | LVIF_PARAM;
  it.iItem = at;
  it.pszText = const_cast<LPWSTR>(title.c_str());
  it.lParam = data;
  int i = ListView_InsertItem(list, &it);
  ListView_SetItemText(list, i, 1, link.c_str());
  ListView_SetCheckState(list, i, checked);
}

// The list notifies this procedure while other branches are still changing it, so WM_NOTIFY can
// run nested inside WM_INITDIALOG and WM_COMMAND.
INT_PTR LinksProc(HWND dlg, UINT msg, WPARAM w, LPARAM l) {
  auto* links = reinterpret_cast<Links*>(GetWindowLongPtrW(dlg, DWLP_USER));
  HWND list = GetDlgItem(dlg, 213);
  switch (msg) {
    case WM_INITDIALOG: {
      SetWindowLongPtrW(dlg, DWLP_USER, l);
      // Has to be stored before the list is filled: adding and selecting rows raises
      // LVN_ITEMCHANGED, and that branch counts through this pointer.
      links = reinterpret_cast<Links*>(l);
      RECT c;
      GetClientRect(list, &c);
      LVCOLUMNW col;
      col.mask = LVCF_TEXT | LVCF_WIDTH;
      col.cx = c.right / 2;
      col.pszText = const_cast<LPWSTR>(L"Title");
      ListView_InsertColumn(list, 0, &col);
      col.pszText = const_cast<LPWSTR>(L"Link");
      ListView_InsertColumn(list, 1, &col);
      HWND header = ListView_GetHeader(list);
      // HDS_HIDDEN is added to the style bits already there, so the header keeps its others.
      if (links->hideHeader) SetWindowLongPtrW(header, GWL_STYLE, GetWindowLongPtrW(header, GWL_STYLE) | HDS_HIDDEN);
      // Check boxes come before the rows, because InsertRow sets a check on each row and turning
      // the style on later would give existing rows the unchecked image.
      ListView_SetExtendedListViewStyle(list, LVS_EX_GRIDLINES | LVS_EX_CHECKBOXES | LVS_EX_FULLROWSELECT);
      for (std::size_t j = 0; j < links->rows.size(); ++j)
        InsertRow(list, static_cast<int>(j), links->rows[j].first, links->rows[j].second, static_cast<LPARAM>(j), true);
      // Selecting after the loop makes UpdateButtons see the full row count. Done after the first
      // row alone, there would be no row below and 233 would be disabled.
      ListView_SetItemState(list, 0, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
      return TRUE;
    }
    case WM_NOTIFY: {
      auto* hdr = reinterpret_cast<NMHDR*>(l);
      if (hdr->idFrom != 213) return FALSE;
      if (hdr->code == LVN_ITEMCHANGED) {
        ++links->changes;
        UpdateButtons(dlg);
      }
      if (hdr->code == NM_DBLCLK) {
        // NM_DBLCLK carries an NMITEMACTIVATE that begins with the NMHDR, so the same pointer can
        // be cast. A click beside the rows gives -1, which matches no index and leaves the whole
        // list unchecked.
        links->doubleClicked = reinterpret_cast<NMITEMACTIVATE*>(l)->iItem;
        for (int i = 0; i < ListView_GetItemCount(list); ++i)
          ListView_SetCheckState(list, i, i == links->doubleClicked);
      }
      return TRUE;
    }
    case WM_COMMAND:
      if (LOWORD(w) == 232) {  // Up: the selected row one place higher, with its texts, check and data
        int sel = ListView_GetNextItem(list, -1, LVNI_SELECTED);
        // Row 0 has nothing above it, and -1 means no selection.
        if (sel <= 0) return TRUE;
        wchar_t title[1024], link[1024];
        // Texts, check and data are read before the row is deleted, as nothing else holds them.
        // Each text is cut at 1023 characters plus the terminator.
        ListView_GetItemText(list, sel, 0, title, 1024);
        ListView_GetItemText(list, sel, 1, link, 1024);
        BOOL checked = ListView_GetCheckState(list, sel);
        LVITEMW it;
        it.mask = LVIF_PARAM;
        it.iItem = sel;
        ListView_GetItem(list, &it);
        // Deleting first keeps the target index right: with row 2 selected, row 2 goes and its
        // copy enters at 1, pushing the old row 1 down to 2.
        ListView_DeleteItem(list, sel);
        InsertRow(list, sel - 1, title, link, it.lParam, checked);
        // The selection went with the deleted row. Setting it on the copy also raises the
        // notification that updates both buttons for the new position.
        ListView_SetItemState(list, sel - 1, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
        return TRUE;
      }
      if (LOWORD(w) == IDOK) {
        for (int i = 0; i < ListView_GetItemCount(list); ++i) {
          // Unchecked rows are left out, and the others keep their displayed order.
          if (!ListView_GetCheckState(list, i)) continue;
          wchar_t title[1024], link[1024];
          ListView_GetItemText(list, i, 0, title, 1024);
          ListView_GetItemText(list, i, 1, link, 1024);
          links->result.emplace_back(title, link);
        }
        EndDialog(dlg, IDOK);
        return TRUE;
      }
      if (LOWORD(w) == IDCANCEL) EndDialog(dlg, IDCANCEL);
      return TRUE;
    default:
      return FALSE;
  }
}

Links ThreeLinks() {
  Links l;
  l.rows = {{L"Page", L"http://s/a/"}, {L"One", L"http://s/a/1"}, {L"Two", L"http://s/a/2"}};
  return l;
}

TEST_F(DialogsTest, ListViewRowsAreSelectedMovedCheckedAndReadBack) {
  using A = vl::DialogAction;
  // Row 2 is "Two". Pressing 233 is refused since it is already last; 232 moves it to row 1,
  // giving Page, Two, One. Unchecking row 0 drops Page, which leaves Two and One.
  driver_.QueueDialog({A::SelectRow(213, 2), A::Press(233), A::Press(232), A::CheckRow(213, 0, false)}, IDOK);
  Links links = ThreeLinks();
  ASSERT_EQ(Show(222, LinksProc, &links), IDOK) << driver_.TranscriptText();
  using Row = std::pair<std::wstring, std::wstring>;
  EXPECT_EQ(links.result, (std::vector<Row>{{L"Two", L"http://s/a/2"}, {L"One", L"http://s/a/1"}}));
  EXPECT_GT(links.changes, 0);

  auto transcript = driver_.Transcript();
  const auto& e = transcript.at(0);
  auto control = [](const std::vector<vl::ControlSnapshot>& list, int id) {
    return *std::find_if(list.begin(), list.end(), [&](auto& c) { return c.id == id; });
  };
  // As shown: row 0 selected, so Up was disabled; the header's titles are not part of the rows.
  EXPECT_FALSE(control(e.controls, 232).enabled);
  EXPECT_TRUE(control(e.controls, 233).enabled);
  EXPECT_EQ(control(e.controls, 213).entries[1], L"One | http://s/a/1");
  EXPECT_EQ(control(e.controls, 213).rowChecks, (std::vector<int>{1, 1, 1}));
  // Down on the last row could not be pressed: the dialog had disabled it.
  EXPECT_EQ(e.actions[1], L"press 233 (refused: control 233 is disabled or hidden)");
  EXPECT_EQ(control(e.final, 213).entries[1], L"Two | http://s/a/2");
  // Only row 0 was unchecked; the moved row took its check along.
  EXPECT_EQ(control(e.final, 213).rowChecks, (std::vector<int>{0, 1, 1}));
  EXPECT_EQ(control(e.final, 213).selection, 1);
}

TEST_F(DialogsTest, DoubleClickReachesTheDialogAsNotification) {
  driver_.QueueDialog({vl::DialogAction::DoubleClickRow(213, 1)}, IDOK);
  Links links = ThreeLinks();
  ASSERT_EQ(Show(222, LinksProc, &links), IDOK) << driver_.TranscriptText();
  // The dialog answers the double click by leaving just that row checked, so OK returns the single
  // link "One".
  EXPECT_EQ(links.doubleClicked, 1);
  ASSERT_EQ(links.result.size(), 1u);
  EXPECT_EQ(links.result[0].first, L"One");
}

TEST_F(DialogsTest, ListViewColumnsHeaderAndStylesAreTranscribed) {
  for (bool hide : {true, false}) {
    driver_.ClearTranscript();
    Links links = ThreeLinks();
    links.hideHeader = hide;
    // No answer is queued, so the dialog is cancelled. That is enough here, since the snapshot is
    // of the dialog as shown.
    ASSERT_EQ(Show(222, LinksProc, &links), IDCANCEL);
    auto controls = driver_.Transcript().at(0).controls;
    auto list = *std::find_if(controls.begin(), controls.end(), [](auto& c) { return c.id == 213; });
    EXPECT_EQ(list.columns, (std::vector<std::wstring>{L"Title", L"Link"}));
    ASSERT_GT(list.clientWidth, 0);
    EXPECT_EQ(list.columnWidths, (std::vector<int>{list.clientWidth / 2, list.clientWidth / 2}));
    EXPECT_EQ(list.headerShown, !hide);
    EXPECT_EQ(list.extendedStyle, 0x25u);
    std::string text = driver_.TranscriptText();
    std::string columns = "    columns \"Title\" " + std::to_string(list.clientWidth / 2) + ", \"Link\" " +
                          std::to_string(list.clientWidth / 2) + (hide ? " (header hidden)\n" : "\n");
    EXPECT_NE(text.find(columns), std::string::npos) << text;
  }
  // Controls other than list views have none of it.
  driver_.ClearTranscript();
  Options o;
  Show(212, OptionsProc, &o);
  auto transcript = driver_.Transcript();
  for (const auto& c : transcript.at(0).controls) EXPECT_TRUE(c.columns.empty()) << c.id;
}

TEST_F(DialogsTest, HiddenHeaderTakesNoHeightAboveTheRows) {
  // Built without a dialog, as a child of the owner, so the list can be measured directly.
  HWND list = CreateWindowExW(0, WC_LISTVIEWW, L"", WS_CHILD | WS_VISIBLE | LVS_REPORT, 0, 0, 200, 100, owner_, nullptr,
                              nullptr, nullptr);
  LVCOLUMNW col;
  col.mask = LVCF_TEXT | LVCF_WIDTH;
  col.cx = 100;
  col.pszText = const_cast<LPWSTR>(L"Title");
  ListView_InsertColumn(list, 0, &col);
  LVITEMW row;
  row.mask = LVIF_TEXT;
  row.pszText = const_cast<LPWSTR>(L"a");
  ASSERT_EQ(ListView_InsertItem(list, &row), 0);
  RECT withHeader, without;
  ASSERT_TRUE(ListView_GetItemRect(list, 0, &withHeader, LVIR_BOUNDS));
  HWND header = ListView_GetHeader(list);
  EXPECT_EQ(SendMessageW(header, HDM_GETITEMCOUNT, 0, 0), 1);
  // Changing the style of the header must move the rows at once: the second measurement follows
  // with no resize or redraw between.
  SetWindowLongPtrW(header, GWL_STYLE, GetWindowLongPtrW(header, GWL_STYLE) | HDS_HIDDEN);
  ASSERT_TRUE(ListView_GetItemRect(list, 0, &without, LVIR_BOUNDS));
  EXPECT_GT(withHeader.top, 0);
  EXPECT_EQ(without.top, 0);
  RECT headerRect;
  GetClientRect(header, &headerRect);
  EXPECT_EQ(headerRect.bottom, 0);
  // Check boxes: state image 1 is unchecked, 2 checked; turning them on gives existing rows image 1.
  EXPECT_EQ(ListView_GetItemState(list, 0, LVIS_STATEIMAGEMASK), 0u);
  ListView_SetExtendedListViewStyle(list, LVS_EX_CHECKBOXES);
  EXPECT_EQ(ListView_GetItemState(list, 0, LVIS_STATEIMAGEMASK), INDEXTOSTATEIMAGEMASK(1));
  EXPECT_FALSE(ListView_GetCheckState(list, 0));
  DestroyWindow(list);
}

}  // namespace

namespace {

// Every thread runs its own modal loop, while the queue of answers and the transcript are shared
// by the four.
TEST(DialogThreads, DialogsOnSeveralUiThreadsAtOnceEachTakeAnAnswer) {
  auto& driver = vl::UiDriver::Instance();
  driver.ClearAnswers();
  driver.ClearTranscript();
  constexpr int kThreads = 4;
  // The answers are identical, so it does not matter which thread takes which.
  for (int i = 0; i < kThreads; ++i) driver.QueueDialog({vl::DialogAction::SelectEntry(207, L"Default")}, IDOK);
  std::vector<std::unique_ptr<vl::UiThread>> threads;
  std::vector<Options> options(kThreads);
  // Both vectors have their full size before a thread starts, so elements stay in place and a task
  // writes only to its own index.
  std::vector<INT_PTR> results(kThreads, 0);
  for (int i = 0; i < kThreads; ++i) {
    threads.push_back(std::make_unique<vl::UiThread>());
    // i is captured by value because the loop goes on while the task waits to run; the vectors are
    // captured by reference to bring the results back.
    threads[i]->apartment()->PostTask([&, i] {
      results[i] = DialogBoxParamW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(212), nullptr, OptionsProc,
                                   reinterpret_cast<LPARAM>(&options[i]));
    });
  }
  // The results may be read only after this wait, when the posted dialogs have ended.
  for (auto& t : threads) ASSERT_TRUE(t->WaitIdle(std::chrono::seconds(60)));
  for (int i = 0; i < kThreads; ++i) {
    EXPECT_EQ(results[i], IDOK);
    EXPECT_EQ(options[i].language, L"Default");
  }
  EXPECT_EQ(driver.Transcript().size(), static_cast<std::size_t>(kThreads));
  // Four answers, four transcript entries and none left over: no answer was taken twice or lost.
  EXPECT_EQ(driver.PendingAnswers(), 0u);
}

}  // namespace
