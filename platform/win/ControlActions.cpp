// What the user sees of a dialog's controls, and the driver's user actions on them.
#include "Controls.h"

namespace vl::win {
namespace {

// The buffer has one extra place for the terminator, and the final resize cuts the string to the
// count actually copied.
std::wstring TextOf(HWND h) {
  int n = GetWindowTextLengthW(h);
  std::wstring s(static_cast<std::size_t>(n) + 1, L'\0');
  s.resize(static_cast<std::size_t>(GetWindowTextW(h, s.data(), n + 1)));
  return s;
}

// The button type is a number within BS_TYPEMASK, so it is compared whole with each checkable kind
// instead of being tested bit by bit.
bool HasCheck(HWND h) {
  DWORD type = static_cast<DWORD>(GetWindowLongPtrW(h, GWL_STYLE)) & BS_TYPEMASK;
  return type == BS_CHECKBOX || type == BS_AUTOCHECKBOX || type == BS_RADIOBUTTON || type == BS_3STATE ||
         type == BS_AUTO3STATE || type == BS_AUTORADIOBUTTON;
}

// Reads the list's state directly rather than through messages; a window without ListViewData
// leaves the snapshot as it is.
void SnapshotList(HWND h, ControlSnapshot* s) {
  auto d = DataOf<ListViewData>(h);
  if (!d) return;
  bool checks = (d->exStyle & LVS_EX_CHECKBOXES) != 0;
  for (const auto& column : d->columns) {
    s->columns.push_back(column.text);
    s->columnWidths.push_back(column.width);
  }
  s->headerShown = d->header && IsWindowVisible(d->header) && !(GetWindowLongPtrW(d->header, GWL_STYLE) & HDS_HIDDEN);
  s->extendedStyle = d->exStyle;
  RECT client{};
  GetClientRect(h, &client);
  s->clientWidth = client.right;
  for (std::size_t i = 0; i < d->rows.size(); ++i) {
    const auto& row = d->rows[i];
    std::wstring line;
    // A line covers the wider of the header and the row, and at least one column. A row with only
    // "a" under three columns still gets both separators, so columns line up between rows.
    std::size_t columns = std::max<std::size_t>(1, std::max(d->columns.size(), row.texts.size()));
    for (std::size_t c = 0; c < columns; ++c) {
      if (c) line += L" | ";
      if (c < row.texts.size()) line += row.texts[c];
    }
    s->entries.push_back(std::move(line));
    // Bits 12 to 15 of the state hold the state image number: 1 is an empty box, 2 a ticked one,
    // so 0x2000 shifted by 12 gives 2. Without check boxes rowChecks stays empty; otherwise it
    // runs parallel to entries.
    if (checks) s->rowChecks.push_back(((row.state & LVIS_STATEIMAGEMASK) >> 12) == 2 ? 1 : 0);
    // Only the first selected row is recorded, even if several are selected.
    if (s->selection < 0 && (row.state & LVIS_SELECTED)) s->selection = static_cast<int>(i);
  }
}

ControlSnapshot Snapshot(HWND h) {
  ControlSnapshot s;
  s.id = GetDlgCtrlID(h);
  if (auto w = WindowManager::Instance().Get(h)) s.className = w->wndClass->name;
  s.text = TextOf(h);
  s.visible = IsWindowVisible(h) != FALSE;
  s.enabled = IsWindowEnabled(h) != FALSE;
  std::wstring key = ClassKeyOf(h);
  // Only checkable buttons are asked, so for other controls checked keeps its initial value.
  if (key == L"button" && HasCheck(h)) s.checked = static_cast<int>(SendMessageW(h, BM_GETCHECK, 0, 0));
  if (key == L"combobox") {
    if (auto d = DataOf<ComboData>(h)) {
      for (const auto& e : d->entries) s.entries.push_back(e.text);
      s.selection = d->selection;
    }
  }
  if (key == L"syslistview32") SnapshotList(h, &s);
  return s;
}

// SendMessageW returns only after the parent has handled the notification, so the dialog's
// reaction is complete before the caller goes on.
void Notify(HWND control, WORD code) {
  SendMessageW(GetParent(control), WM_COMMAND, MAKEWPARAM(static_cast<WORD>(GetDlgCtrlID(control)), code),
               reinterpret_cast<LPARAM>(control));
}

// Common gate for the scripted actions: the control must exist, have the wanted class, and be
// enabled and visible. An empty key accepts any class. On success only out is written, on failure
// only reason.
bool Usable(HWND dialog, int id, const std::wstring& key, HWND* out, std::wstring* reason) {
  HWND h = GetDlgItem(dialog, id);
  if (!h) {
    *reason = L"no control " + std::to_wstring(id);
    return false;
  }
  if (!key.empty() && ClassKeyOf(h) != key) {
    *reason = L"control " + std::to_wstring(id) + L" is not a " + key;
    return false;
  }
  if (!IsWindowEnabled(h) || !IsWindowVisible(h)) {
    *reason = L"control " + std::to_wstring(id) + L" is disabled or hidden";
    return false;
  }
  *out = h;
  return true;
}

// A non-empty text takes precedence over the index. A failed search yields CB_ERR, which is
// negative, so the range check below rejects it along with bad indexes.
bool SelectEntry(HWND h, const DialogAction& a, std::wstring* reason) {
  LRESULT i = a.text.empty() ? a.index
                             : SendMessageW(h, CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1),
                                            reinterpret_cast<LPARAM>(a.text.c_str()));
  if (i < 0 || i >= SendMessageW(h, CB_GETCOUNT, 0, 0)) {
    *reason = L"no such entry";
    return false;
  }
  SendMessageW(h, CB_SETCURSEL, static_cast<WPARAM>(i), 0);
  // CB_SETCURSEL changes the selection silently, so the notifications a user's choice would cause
  // are sent here, after the new selection is in place.
  Notify(h, CBN_SELCHANGE);
  Notify(h, CBN_SELENDOK);
  return true;
}

bool RowInRange(HWND lv, int row, bool allowNone, std::wstring* reason) {
  int n = ListView_GetItemCount(lv);
  if ((allowNone && row == -1) || (row >= 0 && row < n)) return true;
  *reason = L"no row " + std::to_wstring(row);
  return false;
}

// A click on a row: that row alone becomes selected and focused.
void ClickRow(HWND lv, int row) {
  int n = ListView_GetItemCount(lv);
  // With row -1 no index is spared, so the loop clears the whole selection and nothing is selected
  // afterwards.
  for (int i = 0; i < n; ++i)
    if (i != row) ListView_SetItemState(lv, i, 0, LVIS_SELECTED);
  if (row >= 0) ListView_SetItemState(lv, row, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
}

bool ListAction(HWND lv, const DialogAction& a, std::wstring* reason) {
  using K = DialogAction::Kind;
  // Only SelectRow may pass -1, meaning no row; ticking or double-clicking needs a real one.
  if (!RowInRange(lv, a.index, a.kind == K::SelectRow, reason)) return false;
  if (a.kind == K::SelectRow) {
    ClickRow(lv, a.index);
    return true;
  }
  if (a.kind == K::CheckRow) {
    if (!(ListView_GetExtendedListViewStyle(lv) & LVS_EX_CHECKBOXES)) {
      *reason = L"the list has no check boxes";
      return false;
    }
    ListView_SetCheckState(lv, a.index, a.on);
    return true;
  }
  // The row is selected before the double-click is reported, so a handler that looks at the
  // selection finds the row that was clicked.
  ClickRow(lv, a.index);
  NMITEMACTIVATE nm;
  nm.hdr.hwndFrom = lv;
  nm.hdr.idFrom = static_cast<UINT_PTR>(GetDlgCtrlID(lv));
  nm.hdr.code = NM_DBLCLK;
  nm.iItem = a.index;
  SendMessageW(GetParent(lv), WM_NOTIFY, nm.hdr.idFrom, reinterpret_cast<LPARAM>(&nm));
  return true;
}

}  // namespace

// Walks the direct children in their window order; children of children are not visited.
std::vector<ControlSnapshot> SnapshotControls(HWND dialog) {
  std::vector<ControlSnapshot> list;
  for (HWND c = GetWindow(dialog, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) list.push_back(Snapshot(c));
  return list;
}

void ClickButton(HWND dialog, int id) {
  HWND b = GetDlgItem(dialog, id);
  if (b && ClassKeyOf(b) == L"button") {
    SendMessageW(b, BM_CLICK, 0, 0);
  } else if (id == IDOK || id == IDCANCEL) {  // Enter and Escape reach the dialog without a button
    SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(static_cast<WORD>(id), BN_CLICKED), reinterpret_cast<LPARAM>(b));
  }
}

// Each branch checks its target through Usable before acting; a refusal returns false with the
// cause in reason.
bool PerformAction(HWND dialog, const DialogAction& a, std::wstring* reason) {
  using K = DialogAction::Kind;
  HWND h = nullptr;
  switch (a.kind) {
    case K::SetText: {
      if (!Usable(dialog, a.control, L"", &h, reason)) return false;
      if (ClassKeyOf(h) == L"combobox") {
        // A combo box takes text by choosing the matching entry, so a copy of the action is turned
        // into SelectEntry and follows the same path, notifications included.
        DialogAction select = a;
        select.kind = K::SelectEntry;
        return SelectEntry(h, select, reason);
      }
      SetWindowTextW(h, a.text.c_str());
      // The change is reported explicitly for edit controls only.
      if (ClassKeyOf(h) == L"edit") Notify(h, EN_CHANGE);
      return true;
    }
    case K::SelectEntry:
      return Usable(dialog, a.control, L"combobox", &h, reason) && SelectEntry(h, a, reason);
    case K::Check: {
      if (!Usable(dialog, a.control, L"button", &h, reason)) return false;
      if (!HasCheck(h)) {
        *reason = L"control " + std::to_wstring(a.control) + L" has no check box";
        return false;
      }
      UINT want = a.on ? BST_CHECKED : BST_UNCHECKED;
      // Clicking, rather than setting the state, lets the dialog react as it would to a user. A
      // box already in the wanted state gets no click. Three tries suffice to go round a
      // three-state box, and the limit ends the loop for a button that never reaches the state.
      for (int tries = 0; tries < 3 && SendMessageW(h, BM_GETCHECK, 0, 0) != static_cast<LRESULT>(want); ++tries)
        SendMessageW(h, BM_CLICK, 0, 0);
      return true;
    }
    case K::Press: {
      HWND b = GetDlgItem(dialog, a.control);
      // An existing button must be enabled and visible. A missing one is accepted only for IDOK
      // and IDCANCEL, which ClickButton then sends to the dialog as a plain command.
      if (b && !Usable(dialog, a.control, L"button", &h, reason)) return false;
      if (!b && a.control != IDOK && a.control != IDCANCEL) {
        *reason = L"no button " + std::to_wstring(a.control);
        return false;
      }
      ClickButton(dialog, a.control);
      return true;
    }
    case K::SelectRow:
    case K::CheckRow:
    case K::DoubleClickRow:
      return Usable(dialog, a.control, L"syslistview32", &h, reason) && ListAction(h, a, reason);
  }
  return false;
}

// Gives one line per action: choosing by index in control 7 reads "select 7 #2", by text it shows
// the quoted text instead, and ticking a row reads "checkrow 7 2 on".
std::wstring DescribeAction(const DialogAction& a) {
  using K = DialogAction::Kind;
  std::wstring id = std::to_wstring(a.control);
  switch (a.kind) {
    case K::SetText:
      return L"set " + id + L" \"" + a.text + L"\"";
    case K::SelectEntry:
      return a.text.empty() ? L"select " + id + L" #" + std::to_wstring(a.index)
                            : L"select " + id + L" \"" + a.text + L"\"";
    case K::Check:
      return L"check " + id + (a.on ? L" on" : L" off");
    case K::Press:
      return L"press " + id;
    case K::SelectRow:
      return L"row " + id + L" " + std::to_wstring(a.index);
    case K::CheckRow:
      return L"checkrow " + id + L" " + std::to_wstring(a.index) + (a.on ? L" on" : L" off");
    case K::DoubleClickRow:
      return L"dblclick " + id + L" " + std::to_wstring(a.index);
  }
  return L"?";
}

}  // namespace vl::win
