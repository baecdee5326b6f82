// The built-in controls and the dialog class: their state, and what the UI driver does to them as
// the user would (each user action sends the notifications the real control sends).
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "WindowManager.h"
#include "vl/uidriver.h"
#include "vl/windialogs.h"

namespace vl::win {

void RegisterDialogClass();
void RegisterButtonClass();
void RegisterStaticClass();
void RegisterEditClass();
void RegisterComboBoxClass();
void RegisterListViewClasses();

struct ButtonData : ControlData {
  UINT check = BST_UNCHECKED;
};

struct ComboData : ControlData {
  struct Entry {
    std::wstring text;
    LPARAM data = 0;
  };
  std::vector<Entry> entries;
  int selection = -1;
};

struct ListViewData : ControlData {
  struct Column {
    std::wstring text;
    int width = 0;
    int format = 0;
  };
  struct Row {
    std::vector<std::wstring> texts;  // sub-item 0 first
    LPARAM param = 0;
    UINT state = 0;
  };
  std::vector<Column> columns;
  std::vector<Row> rows;
  DWORD exStyle = 0;
  HWND header = nullptr;
  int selectionMark = -1;
  int topIndex = 0;
};

struct DialogData : ControlData {
  bool ended = false;
  INT_PTR result = 0;
  bool modal = false;
  int resource = 0;
};

// Typed access to a control's state (null when the window is not of that kind).
template <typename T>
std::shared_ptr<T> DataOf(HWND hwnd) {
  auto w = WindowManager::Instance().Get(hwnd);
  return w ? std::dynamic_pointer_cast<T>(w->control) : nullptr;
}
template <typename T>
std::shared_ptr<T> EnsureData(HWND hwnd) {
  auto w = WindowManager::Instance().Get(hwnd);
  if (!w) return nullptr;
  std::lock_guard lock(WindowManager::Instance().mutex());
  if (!w->control) w->control = std::make_shared<T>();
  return std::dynamic_pointer_cast<T>(w->control);
}

// Lower-case class name of a window ("button", "combobox", "syslistview32" ...).
std::wstring ClassKeyOf(HWND hwnd);

// The state of every child control of a dialog, as the transcript shows it.
std::vector<ControlSnapshot> SnapshotControls(HWND dialog);
// Does one scripted action; false (with a reason) when it does not fit the dialog.
bool PerformAction(HWND dialog, const DialogAction& action, std::wstring* reason);
std::wstring DescribeAction(const DialogAction& action);

// Sends WM_COMMAND for a button the user clicked (through BM_CLICK when the button exists).
void ClickButton(HWND dialog, int id);

}  // namespace vl::win
