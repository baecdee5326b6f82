// Menus from the module's resources, item edits, and pop-up tracking played by the UI driver.
#include <gtest/gtest.h>

#include "vl/win.h"

namespace {

std::wstring ItemText(HMENU m, UINT item, BOOL byPosition) {
  wchar_t buf[64] = {};
  MENUITEMINFOW mii;
  mii.fMask = MIIM_STRING;
  mii.dwTypeData = buf;
  mii.cch = 64;
  return GetMenuItemInfoW(m, item, byPosition, &mii) ? std::wstring(buf) : L"<none>";
}

// A failed query cannot be reported as 0, because 0 is the state of an item that is enabled and
// unchecked.
UINT StateOf(HMENU m, UINT id) {
  MENUITEMINFOW mii;
  mii.fMask = MIIM_STATE;
  return GetMenuItemInfoW(m, id, FALSE, &mii) ? mii.fState : 0xFFFF;
}

LRESULT OwnerProc(HWND h, UINT msg, WPARAM w, LPARAM l) { return DefWindowProcW(h, msg, w, l); }

class MenusTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The driver is one instance shared by all tests: an answer left over from an earlier one
    // would be taken by the next menu.
    vl::UiDriver::Instance().ClearAnswers();
    vl::UiDriver::Instance().ClearTranscript();
    WNDCLASSEXW wc;
    wc.lpfnWndProc = OwnerProc;
    wc.lpszClassName = L"VlMenuOwner";
    // Runs again for each test without unregistering the class, so the result is not checked;
    // CreateWindowExW only needs the name to be known.
    RegisterClassExW(&wc);
    owner_ = CreateWindowExW(0, L"VlMenuOwner", L"", WS_POPUP, 0, 0, 100, 100, nullptr, nullptr, nullptr, nullptr);
    bar_ = LoadMenuW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(209));
    ASSERT_TRUE(bar_);
    popup_ = GetSubMenu(bar_, 0);
    ASSERT_TRUE(popup_);
  }
  void TearDown() override {
    // Destroys popup_ as well, since it is a submenu of the bar.
    DestroyMenu(bar_);
    DestroyWindow(owner_);
  }
  // Null until SetUp gets that far, because googletest runs TearDown even after an ASSERT in SetUp
  // has failed.
  HWND owner_ = nullptr;
  HMENU bar_ = nullptr, popup_ = nullptr;
};

TEST_F(MenusTest, ResourceMenuHasItsItemsByPositionAndByCommand) {
  EXPECT_EQ(GetMenuItemCount(bar_), 1);
  EXPECT_EQ(GetMenuItemCount(popup_), 7);
  EXPECT_EQ(GetMenuItemID(popup_, 0), 32814u);
  EXPECT_EQ(GetMenuItemID(popup_, 6), static_cast<UINT>(-1));  // a submenu holder
  EXPECT_EQ(ItemText(popup_, 3, TRUE), L"&Options...");
  EXPECT_EQ(ItemText(bar_, 32775, FALSE), L"Help");  // by command the search enters submenus
  EXPECT_EQ(StateOf(popup_, 32773), MFS_GRAYED);
  EXPECT_EQ(StateOf(popup_, 32777), MFS_CHECKED);
  MENUITEMINFOW sep;
  sep.fMask = MIIM_FTYPE;
  ASSERT_TRUE(GetMenuItemInfoW(popup_, 2, TRUE, &sep));
  EXPECT_EQ(sep.fType & MFT_SEPARATOR, MFT_SEPARATOR);
  EXPECT_EQ(LoadMenuW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(999)), nullptr);
}

TEST_F(MenusTest, EditsReplaceRemoveCheckAndGray) {
  // Taken before themes exists, so the count must be back at this value once themes has been
  // destroyed with its holder.
  std::size_t menusBefore = vl::MenuCount();
  HMENU themes = CreatePopupMenu();
  AppendMenuW(themes, MF_STRING, 10000, L"Orange");
  AppendMenuW(themes, MF_SEPARATOR, 0, nullptr);
  AppendMenuW(themes, MF_STRING, 10002, L"Blue");
  MENUITEMINFOW mii;
  mii.fMask = MIIM_SUBMENU;
  mii.hSubMenu = themes;
  ASSERT_TRUE(SetMenuItemInfoW(popup_, 32814, FALSE, &mii));
  EXPECT_EQ(GetSubMenu(popup_, 0), themes);
  // CheckMenuItem returns the state before the call, so checking gives MF_UNCHECKED and unchecking
  // then gives MF_CHECKED. Item 10002 is in themes, so this also shows that the search by command
  // enters the submenu just attached.
  EXPECT_EQ(CheckMenuItem(popup_, 10002, MF_BYCOMMAND | MF_CHECKED), MF_UNCHECKED);
  EXPECT_EQ(CheckMenuItem(popup_, 10002, MF_BYCOMMAND | MF_UNCHECKED), MF_CHECKED);
  EXPECT_EQ(CheckMenuItem(popup_, 4242, MF_BYCOMMAND | MF_CHECKED), static_cast<DWORD>(-1));
  // Returns the earlier state too: the item was grayed until this call.
  EXPECT_TRUE(EnableMenuItem(popup_, 32773, MF_BYCOMMAND | MF_ENABLED) & MF_GRAYED);
  EXPECT_EQ(StateOf(popup_, 32773), 0u);

  MENUITEMINFOW inserted;
  inserted.fMask = MIIM_ID | MIIM_STRING | MIIM_STATE;
  inserted.wID = 12999;
  inserted.fState = MFS_CHECKED;
  // The field is not const because the same structure also receives text; inserting only reads it.
  inserted.dwTypeData = const_cast<LPWSTR>(L"Default");
  ASSERT_TRUE(InsertMenuItemW(themes, 1, TRUE, &inserted));
  EXPECT_EQ(ItemText(themes, 1, TRUE), L"Default");

  EXPECT_TRUE(RemoveMenu(popup_, 32785, MF_BYCOMMAND));
  EXPECT_EQ(GetMenuItemCount(popup_), 6);
  EXPECT_EQ(ItemText(popup_, 32785, FALSE), L"<none>");
  // Deleting the holder destroys the submenu with it; removing would have kept it.
  EXPECT_TRUE(DeleteMenu(popup_, 0, MF_BYPOSITION));
  EXPECT_FALSE(IsMenu(themes));
  EXPECT_EQ(vl::MenuCount(), menusBefore);
}

TEST_F(MenusTest, TrackingReturnsTheScriptedChoiceAndRecordsTheMenu) {
  auto& driver = vl::UiDriver::Instance();
  // An answer names its item by command id, or by text when the id is 0. An item that cannot be
  // chosen gives 0 just as a plain dismissal does, so the note is what tells the cases apart.
  struct Case {
    vl::UiAnswer answer;
    bool queued;
    BOOL expected;
    const wchar_t* note;
  } cases[] = {
      {{vl::UiAnswer::Kind::Menu, 32771, L"", {}}, true, 32771, L""},
      {{vl::UiAnswer::Kind::Menu, 0, L"Options...", {}}, true, 32771, L""},  // '&' is not part of the name
      {{vl::UiAnswer::Kind::Menu, 0, L"Help", {}}, true, 32775, L""},        // inside a submenu
      {{vl::UiAnswer::Kind::Menu, 32773, L"", {}}, true, 0, L"item 32773 cannot be chosen; menu dismissed"},
      {{vl::UiAnswer::Kind::Menu, 0, L"More", {}}, true, 0, L"item \"More\" cannot be chosen; menu dismissed"},
      {{vl::UiAnswer::Kind::Menu, 0, L"Nowhere", {}}, true, 0, L"no item \"Nowhere\"; menu dismissed"},
      {{}, false, 0, L""},  // nothing queued: dismissed
  };
  for (const auto& c : cases) {
    // Cleared at the start of each round so that entry 0 belongs to this case and the last round's
    // entry is still there after the loop.
    driver.ClearTranscript();
    if (c.queued) driver.Queue(c.answer);
    EXPECT_EQ(TrackPopupMenu(popup_, TPM_RETURNCMD | TPM_NONOTIFY | TPM_VERTICAL | TPM_RIGHTALIGN, 300, 40, 0, owner_,
                             nullptr),
              c.expected);
    auto t = driver.Transcript();
    ASSERT_EQ(t.size(), 1u);
    EXPECT_EQ(t[0].kind, vl::TranscriptEntry::Kind::Menu);
    EXPECT_EQ(t[0].note, c.note);
    EXPECT_EQ(t[0].scripted, c.queued);
    EXPECT_EQ(t[0].result, c.expected);
  }
  auto items = driver.Transcript()[0].items;
  // The seven items of the pop-up itself and two from its submenu, listed right after their holder
  // at index 6.
  ASSERT_EQ(items.size(), 9u);
  EXPECT_EQ(items[4].text, L"Check For Updates...");
  EXPECT_TRUE(items[4].grayed);
  EXPECT_TRUE(items[6].submenu);
  EXPECT_EQ(items[7].depth, 1);
  EXPECT_TRUE(items[7].checked);
  std::string text = driver.TranscriptText();
  EXPECT_NE(text.find("menu at 300,40 right-aligned"), std::string::npos);
  EXPECT_NE(text.find("    [x] Home (32777)"), std::string::npos);
  // Answers that led to no choice were used up as well.
  EXPECT_EQ(driver.PendingAnswers(), 0u);
}

TEST_F(MenusTest, WithoutReturnCmdTheChoiceIsPostedToTheOwner) {
  vl::UiDriver::Instance().QueueMenu(32775);
  // Here the return value means success and is not the command, which has to be fetched from the
  // owner's queue.
  EXPECT_TRUE(TrackPopupMenu(popup_, TPM_LEFTALIGN, 10, 10, 0, owner_, nullptr));
  MSG msg;
  ASSERT_TRUE(PeekMessageW(&msg, owner_, 0, 0, PM_REMOVE));
  EXPECT_EQ(msg.message, static_cast<UINT>(WM_COMMAND));
  // The whole value equals the id because the high word is 0 for a choice from a menu.
  EXPECT_EQ(msg.wParam, 32775u);
  EXPECT_FALSE(TrackPopupMenu(popup_, TPM_RETURNCMD, 10, 10, 0, nullptr, nullptr));  // an owner is required
}

TEST_F(MenusTest, AnAnswerForAnotherKindWaitsForIt) {
  auto& driver = vl::UiDriver::Instance();
  driver.QueueButton(IDYES);
  EXPECT_EQ(TrackPopupMenu(popup_, TPM_RETURNCMD, 0, 0, 0, owner_, nullptr), 0);
  EXPECT_EQ(driver.Transcript().back().note, L"the next scripted answer is for a message box");
  // The queued answer is still there and wins over the default button, which is No.
  EXPECT_EQ(MessageBoxW(nullptr, L"Update?", L"Vellora for IE", MB_YESNO | MB_DEFBUTTON2), IDYES);
}

}  // namespace
