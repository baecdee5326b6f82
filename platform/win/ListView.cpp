// The list view in report view: columns, rows with sub-item texts, item data and states (selection,
// focus, check-box state images), extended styles, and its header control.
#include <algorithm>
#include <cwchar>

#include "Controls.h"

namespace vl::win {
namespace {

// Keeps a report-style list's columns and rows in a ListViewData attached to the window and
// answers the LVM_ messages from it. ListViewProc creates that data on WM_NCCREATE, adds the
// header child on WM_CREATE, then sends column, item and view messages to three handlers that
// share the data. Row changes made through insert, delete and state calls are reported to the
// parent with a synchronous WM_NOTIFY, so the parent's handler can send messages back and change
// the rows before the call returns. The header keeps no columns of its own; HeaderProc reads their
// count from the parent list.
constexpr int kRowHeight = 17;
constexpr int kHeaderHeight = 24;

// The message is sent, not posted: hdr can live on the caller's stack, and the parent has finished
// its handling when this returns. A list without a parent sends nothing.
void NotifyParent(HWND lv, NMHDR* hdr) {
  HWND parent = GetParent(lv);
  hdr->hwndFrom = lv;
  hdr->idFrom = static_cast<UINT_PTR>(GetDlgCtrlID(lv));
  if (parent) SendMessageW(parent, WM_NOTIFY, hdr->idFrom, reinterpret_cast<LPARAM>(hdr));
}

void NotifyItem(HWND lv, UINT code, int item, UINT oldState, UINT newState, UINT changed, LPARAM param) {
  NMLISTVIEW nm;
  nm.hdr.code = code;
  nm.iItem = item;
  nm.uOldState = oldState;
  nm.uNewState = newState;
  nm.uChanged = changed;
  nm.lParam = param;
  NotifyParent(lv, &nm.hdr);
}

// Space the header takes from the rows. It is 0 when there is no header, when the header is not
// visible, or when it has the HDS_HIDDEN style.
int HeaderHeight(const ListViewData& d) {
  if (!d.header || !IsWindowVisible(d.header)) return 0;
  return (GetWindowLongPtrW(d.header, GWL_STYLE) & HDS_HIDDEN) ? 0 : kHeaderHeight;
}

// Keeps the header window as tall as its style says, across the list's client width.
void Layout(HWND lv, const ListViewData& d) {
  if (!d.header || !IsWindow(d.header)) return;
  RECT c;
  GetClientRect(lv, &c);
  int height = (GetWindowLongPtrW(d.header, GWL_STYLE) & HDS_HIDDEN) ? 0 : kHeaderHeight;
  RECT hr;
  GetClientRect(d.header, &hr);
  // Resizes only on a real difference, so repeated calls from WM_SIZE and from the view messages
  // cost no extra window messages.
  if (hr.right != c.right || hr.bottom != height)
    SetWindowPos(d.header, nullptr, 0, 0, c.right, height, SWP_NOZORDER | SWP_NOACTIVATE);
}

// Counts whole rows below the header. A client height of 200 with a visible header gives (200 -
// 24) / 17 = 10. The minimum of 1 keeps the scrolling arithmetic in LVM_ENSUREVISIBLE valid for a
// tiny or zero-sized window.
int CountPerPage(HWND lv, const ListViewData& d) {
  RECT c;
  GetClientRect(lv, &c);
  return std::max(1, (c.bottom - HeaderHeight(d)) / kRowHeight);
}

// Copies at most size - 1 characters, ends them with a zero and returns the count without that
// zero. "Columns" into a buffer of 5 gives "Colu" and 4. A null buffer or a size of 0 or less
// writes nothing and returns 0.
int CopyText(const std::wstring& t, LPWSTR out, int size) {
  if (!out || size <= 0) return 0;
  int n = std::min<int>(static_cast<int>(t.size()), size - 1);
  std::wmemcpy(out, t.data(), n);
  out[n] = 0;
  return n;
}

// Grows the row's text list when the sub-item lies past its end, filling the gap with empty texts.
// A null text is stored as an empty one, and a negative index is ignored.
void SetText(ListViewData::Row& row, int sub, LPCWSTR text) {
  if (sub < 0) return;
  if (row.texts.size() <= static_cast<std::size_t>(sub)) row.texts.resize(sub + 1);
  row.texts[sub] = text ? text : L"";
}

// Applies state bits to one row and tells the parent, as the control does for every change.
void ChangeState(HWND lv, ListViewData& d, int i, UINT state, UINT mask) {
  auto& row = d.rows[i];
  UINT old = row.state;
  // Bits outside mask keep their value. With old = 3 (focused and selected), mask = LVIS_SELECTED
  // (2) and state = 0, the result is 1: still focused, no longer selected.
  UINT now = (old & ~mask) | (state & mask);
  if (now == old) return;
  // Stored before the notification, so a parent that reads the item back in its handler sees the
  // new state.
  row.state = now;
  NotifyItem(lv, LVN_ITEMCHANGED, i, old, now, LVIF_STATE, row.param);
}

// Changes one row, or all rows when item is -1. Selecting a row in a single-selection list first
// deselects the others, and focusing a row first takes the focus from the others, so the parent
// hears of the losses before the gain.
void SetState(HWND lv, ListViewData& d, int item, UINT state, UINT mask) {
  bool single = (GetWindowLongPtrW(lv, GWL_STYLE) & LVS_SINGLESEL) != 0;
  int n = static_cast<int>(d.rows.size());
  if (item < -1 || item >= n) return;
  // The row count is read again on each pass because ChangeState notifies the parent, which may
  // delete rows in its handler; n alone could then run past the end.
  if (item >= 0 && (mask & LVIS_SELECTED) && (state & LVIS_SELECTED) && single)
    for (int j = 0; j < n; ++j)
      if (j != item && j < static_cast<int>(d.rows.size())) ChangeState(lv, d, j, 0, LVIS_SELECTED);
  if (item >= 0 && (mask & LVIS_FOCUSED) && (state & LVIS_FOCUSED))
    for (int j = 0; j < n; ++j)
      if (j != item && j < static_cast<int>(d.rows.size())) ChangeState(lv, d, j, 0, LVIS_FOCUSED);
  if (item == -1) {
    for (int j = 0; j < static_cast<int>(d.rows.size()); ++j) ChangeState(lv, d, j, state, mask);
  } else if (item < static_cast<int>(d.rows.size())) {
    // Reached only if the index still exists after the notifications above. Selecting a row also
    // makes it the selection mark; deselecting one leaves the mark where it was.
    ChangeState(lv, d, item, state, mask);
    if ((mask & LVIS_SELECTED) && (state & LVIS_SELECTED)) d.selectionMark = item;
  }
}

// Returns the index the row really got, or -1 for a null item or one that names a sub-item. The
// index is clamped, so a very large iItem appends and a negative one inserts at the front.
int InsertItem(HWND lv, ListViewData& d, const LVITEMW* it) {
  if (!it || it->iSubItem != 0) return -1;
  int at = std::clamp(it->iItem, 0, static_cast<int>(d.rows.size()));
  ListViewData::Row row;
  row.texts.resize(std::max<std::size_t>(1, d.columns.size()));
  if (it->mask & LVIF_TEXT) SetText(row, 0, it->pszText);
  if (it->mask & LVIF_PARAM) row.param = it->lParam;
  if (it->mask & LVIF_STATE) row.state = it->state & it->stateMask;
  // With check boxes on, a row needs a state image. One given without any gets image 1, the
  // unchecked box; an image supplied by the caller is kept.
  if ((d.exStyle & LVS_EX_CHECKBOXES) && !(row.state & LVIS_STATEIMAGEMASK)) row.state |= INDEXTOSTATEIMAGEMASK(1);
  d.rows.insert(d.rows.begin() + at, std::move(row));
  // Keeps the mark on the same row after the shift: a mark of 3 becomes 4 when a row goes in at 1.
  // A mark of -1 stays, since at is never negative.
  if (d.selectionMark >= at) ++d.selectionMark;
  NotifyItem(lv, LVN_INSERTITEM, at, 0, 0, 0, d.rows[at].param);
  return at;
}

bool DeleteItem(HWND lv, ListViewData& d, int i) {
  if (i < 0 || i >= static_cast<int>(d.rows.size())) return false;
  // Sent before the erase, so the parent can still query the item and release what its lParam
  // refers to.
  NotifyItem(lv, LVN_DELETEITEM, i, 0, 0, 0, d.rows[i].param);
  d.rows.erase(d.rows.begin() + i);
  // The mark follows its row: deleting row 1 moves a mark of 3 to 2, and deleting the marked row
  // clears it to -1.
  if (d.selectionMark == i) d.selectionMark = -1;
  else if (d.selectionMark > i) --d.selectionMark;
  // Keeps the first visible row inside the list. With ten rows and topIndex 9, deleting one leaves
  // nine rows and topIndex 8; an empty list gives 0.
  d.topIndex = std::clamp(d.topIndex, 0, std::max(0, static_cast<int>(d.rows.size()) - 1));
  return true;
}

int NextItem(const ListViewData& d, int start, UINT flags) {
  int n = static_cast<int>(d.rows.size());
  if (flags & LVNI_ABOVE) return start - 1 >= 0 && start - 1 < n ? start - 1 : -1;
  if (flags & LVNI_BELOW) return start + 1 < n && start >= -1 ? start + 1 : -1;
  // A row must have all the requested states. With neither flag want is 0 and every row matches,
  // so the search simply steps to the next row. A start of -1 begins at row 0.
  UINT want = flags & (LVNI_SELECTED | LVNI_FOCUSED);
  for (int i = std::max(start + 1, 0); i < n; ++i)
    if ((d.rows[i].state & want) == want) return i;
  return -1;
}

LRESULT ColumnMessage(ListViewData& d, UINT msg, WPARAM wParam, LPARAM lParam) {
  // Going through INT_PTR keeps a negative index such as -1 negative, so the range checks below
  // can reject it.
  int i = static_cast<int>(static_cast<INT_PTR>(wParam));
  int n = static_cast<int>(d.columns.size());
  auto* col = reinterpret_cast<LVCOLUMNW*>(lParam);
  switch (msg) {
    case LVM_INSERTCOLUMNW: {
      if (!col) return -1;
      int at = std::clamp(i, 0, n);
      ListViewData::Column c;
      if (col->mask & LVCF_TEXT) c.text = col->pszText ? col->pszText : L"";
      if (col->mask & LVCF_WIDTH) c.width = col->cx;
      if (col->mask & LVCF_FMT) c.format = col->fmt;
      d.columns.insert(d.columns.begin() + at, std::move(c));
      // Shifts the row texts along with the columns: inserting at 1 turns {a, b} into {a, empty,
      // b}. Rows with fewer texts are left alone, because a missing sub-item reads as empty.
      for (auto& row : d.rows)
        if (at > 0 && row.texts.size() >= static_cast<std::size_t>(at)) row.texts.insert(row.texts.begin() + at, L"");
      return at;
    }
    case LVM_DELETECOLUMN:
      if (i < 0 || i >= n) return FALSE;
      d.columns.erase(d.columns.begin() + i);
      // Removes the matching text from the rows too, so later sub-items stay under their own
      // columns.
      for (auto& row : d.rows)
        if (row.texts.size() > static_cast<std::size_t>(i)) row.texts.erase(row.texts.begin() + i);
      return TRUE;
    case LVM_SETCOLUMNWIDTH:
      if (i < 0 || i >= n) return FALSE;
      // The width is taken from the low 16 bits of lParam as a signed value; the upper bits are
      // ignored.
      d.columns[i].width = static_cast<SHORT>(LOWORD(static_cast<DWORD_PTR>(lParam)));
      return TRUE;
    case LVM_GETCOLUMNWIDTH:
      return (i < 0 || i >= n) ? 0 : d.columns[i].width;
    case LVM_GETCOLUMNW:
      if (i < 0 || i >= n || !col) return FALSE;
      if (col->mask & LVCF_WIDTH) col->cx = d.columns[i].width;
      if (col->mask & LVCF_FMT) col->fmt = d.columns[i].format;
      if (col->mask & LVCF_TEXT) CopyText(d.columns[i].text, col->pszText, col->cchTextMax);
      return TRUE;
    case LVM_SETCOLUMNW:
      if (i < 0 || i >= n || !col) return FALSE;
      if (col->mask & LVCF_WIDTH) d.columns[i].width = col->cx;
      if (col->mask & LVCF_FMT) d.columns[i].format = col->fmt;
      if (col->mask & LVCF_TEXT) d.columns[i].text = col->pszText ? col->pszText : L"";
      return TRUE;
    default:
      return 0;
  }
}

LRESULT ItemMessage(HWND lv, ListViewData& d, UINT msg, WPARAM wParam, LPARAM lParam) {
  int i = static_cast<int>(static_cast<INT_PTR>(wParam));
  int n = static_cast<int>(d.rows.size());
  auto* it = reinterpret_cast<LVITEMW*>(lParam);
  switch (msg) {
    case LVM_INSERTITEMW:
      return InsertItem(lv, d, it);
    case LVM_SETITEMW: {
      if (!it || it->iItem < 0 || it->iItem >= n) return FALSE;
      auto& row = d.rows[it->iItem];
      if (it->mask & LVIF_TEXT) SetText(row, it->iSubItem, it->pszText);
      // lParam and state belong to the whole row, so they are accepted only with sub-item 0, while
      // text can be set for other sub-items.
      if (it->iSubItem == 0 && (it->mask & LVIF_PARAM)) row.param = it->lParam;
      // Done last: the change notification then carries the new lParam, and row is not used after
      // the parent's handler has run.
      if (it->iSubItem == 0 && (it->mask & LVIF_STATE)) SetState(lv, d, it->iItem, it->state, it->stateMask);
      return TRUE;
    }
    case LVM_GETITEMW: {
      if (!it || it->iItem < 0 || it->iItem >= n) return FALSE;
      const auto& row = d.rows[it->iItem];
      if (it->mask & LVIF_TEXT) {
        // A sub-item that has no stored text, or an index out of range, reads as empty rather than
        // failing the call.
        std::wstring t = it->iSubItem >= 0 && static_cast<std::size_t>(it->iSubItem) < row.texts.size()
                             ? row.texts[it->iSubItem]
                             : L"";
        CopyText(t, it->pszText, it->cchTextMax);
      }
      if (it->mask & LVIF_PARAM) it->lParam = row.param;
      if (it->mask & LVIF_STATE) it->state = row.state & it->stateMask;
      return TRUE;
    }
    case LVM_SETITEMTEXTW:
      if (!it || i < 0 || i >= n) return FALSE;
      SetText(d.rows[i], it->iSubItem, it->pszText);
      return TRUE;
    case LVM_GETITEMTEXTW: {
      if (!it || i < 0 || i >= n) return 0;
      const auto& row = d.rows[i];
      std::wstring t = it->iSubItem >= 0 && static_cast<std::size_t>(it->iSubItem) < row.texts.size()
                           ? row.texts[it->iSubItem]
                           : L"";
      return CopyText(t, it->pszText, it->cchTextMax);
    }
    case LVM_DELETEITEM:
      return DeleteItem(lv, d, i) ? TRUE : FALSE;
    case LVM_DELETEALLITEMS: {
      // One notification with item -1 stands for the whole list; no LVN_DELETEITEM follows for the
      // separate rows.
      NotifyItem(lv, LVN_DELETEALLITEMS, -1, 0, 0, 0, 0);
      d.rows.clear();
      d.selectionMark = -1;
      d.topIndex = 0;
      return TRUE;
    }
    case LVM_GETITEMCOUNT:
      return n;
    case LVM_SETITEMSTATE:
      if (!it) return FALSE;
      SetState(lv, d, i, it->state, it->stateMask);
      return TRUE;
    case LVM_GETITEMSTATE:
      return (i < 0 || i >= n) ? 0 : d.rows[i].state & static_cast<UINT>(lParam);
    case LVM_GETNEXTITEM:
      return NextItem(d, i, static_cast<UINT>(lParam));
    case LVM_GETSELECTEDCOUNT:
      return std::count_if(d.rows.begin(), d.rows.end(), [](auto& r) { return (r.state & LVIS_SELECTED) != 0; });
    default:
      return 0;
  }
}

LRESULT ViewMessage(HWND lv, ListViewData& d, UINT msg, WPARAM wParam, LPARAM lParam) {
  int i = static_cast<int>(static_cast<INT_PTR>(wParam));
  int n = static_cast<int>(d.rows.size());
  switch (msg) {
    case LVM_ENSUREVISIBLE: {
      if (i < 0 || i >= n) return FALSE;
      Layout(lv, d);
      int page = CountPerPage(lv, d);
      // Scrolls as little as possible. With topIndex 0 and a page of 10, row 12 gives topIndex 3,
      // so rows 3 to 12 show; a row already on the page changes nothing.
      if (i < d.topIndex) d.topIndex = i;
      else if (i >= d.topIndex + page) d.topIndex = i - page + 1;
      return TRUE;
    }
    case LVM_GETTOPINDEX:
      return d.topIndex;
    case LVM_GETCOUNTPERPAGE:
      return CountPerPage(lv, d);
    case LVM_GETITEMRECT: {
      auto* r = reinterpret_cast<RECT*>(lParam);
      if (!r || i < 0 || i >= n) return FALSE;
      Layout(lv, d);
      RECT c;
      GetClientRect(lv, &c);
      // Relative to the first visible row: with a visible header and topIndex 3, row 5 starts at
      // 24 + 2 * 17 = 58. A row scrolled off above gets a smaller value, such as -10 for row 1.
      int top = HeaderHeight(d) + (i - d.topIndex) * kRowHeight;
      *r = RECT{0, top, c.right, top + kRowHeight};
      return TRUE;
    }
    case LVM_SETEXTENDEDLISTVIEWSTYLE: {
      DWORD old = d.exStyle;
      // A mask of 0 means that all style bits are replaced; otherwise only the masked bits change.
      DWORD mask = wParam ? static_cast<DWORD>(wParam) : 0xFFFFFFFF;
      d.exStyle = (old & ~mask) | (static_cast<DWORD>(lParam) & mask);
      // Runs only when check boxes are switched on, giving rows without a state image the
      // unchecked box. Setting the style again leaves existing checks alone.
      if ((d.exStyle & LVS_EX_CHECKBOXES) && !(old & LVS_EX_CHECKBOXES))
        for (auto& row : d.rows)
          if (!(row.state & LVIS_STATEIMAGEMASK)) row.state |= INDEXTOSTATEIMAGEMASK(1);
      return old;
    }
    case LVM_GETEXTENDEDLISTVIEWSTYLE:
      return d.exStyle;
    case LVM_GETHEADER:
      return reinterpret_cast<LRESULT>(d.header);
    case LVM_GETSELECTIONMARK:
      return d.selectionMark;
    case LVM_SETSELECTIONMARK: {
      int old = d.selectionMark;
      d.selectionMark = static_cast<int>(lParam);
      return old;
    }
    default:
      return 0;
  }
}

LRESULT ListViewProc(HWND lv, UINT msg, WPARAM wParam, LPARAM lParam) {
  // The data must exist before WM_CREATE and the LVM_ messages. A message that finds no data goes
  // to the default procedure below.
  if (msg == WM_NCCREATE) EnsureData<ListViewData>(lv);
  auto d = DataOf<ListViewData>(lv);
  if (!d) return DefWindowProcW(lv, msg, wParam, lParam);
  if (msg == WM_CREATE) {
    DWORD style = WS_CHILD | WS_VISIBLE | HDS_HORZ;
    if (GetWindowLongPtrW(lv, GWL_STYLE) & LVS_NOCOLUMNHEADER) style |= HDS_HIDDEN;
    // Created with zero width; the Layout call after it stretches the header across the client
    // area, or gives it zero height when it is hidden.
    d->header = CreateWindowExW(0, WC_HEADERW, L"", style, 0, 0, 0, kHeaderHeight, lv, nullptr, nullptr, nullptr);
    Layout(lv, *d);
    return 0;
  }
  if (msg == WM_SIZE) {
    Layout(lv, *d);
    return 0;
  }
  switch (msg) {
    case LVM_INSERTCOLUMNW:
    case LVM_DELETECOLUMN:
    case LVM_SETCOLUMNWIDTH:
    case LVM_GETCOLUMNWIDTH:
    case LVM_GETCOLUMNW:
    case LVM_SETCOLUMNW:
      return ColumnMessage(*d, msg, wParam, lParam);
    case LVM_INSERTITEMW:
    case LVM_SETITEMW:
    case LVM_GETITEMW:
    case LVM_SETITEMTEXTW:
    case LVM_GETITEMTEXTW:
    case LVM_DELETEITEM:
    case LVM_DELETEALLITEMS:
    case LVM_GETITEMCOUNT:
    case LVM_SETITEMSTATE:
    case LVM_GETITEMSTATE:
    case LVM_GETNEXTITEM:
    case LVM_GETSELECTEDCOUNT:
      return ItemMessage(lv, *d, msg, wParam, lParam);
    case LVM_ENSUREVISIBLE:
    case LVM_GETTOPINDEX:
    case LVM_GETCOUNTPERPAGE:
    case LVM_GETITEMRECT:
    case LVM_SETEXTENDEDLISTVIEWSTYLE:
    case LVM_GETEXTENDEDLISTVIEWSTYLE:
    case LVM_GETHEADER:
    case LVM_GETSELECTIONMARK:
    case LVM_SETSELECTIONMARK:
      return ViewMessage(lv, *d, msg, wParam, lParam);
    default:
      return DefWindowProcW(lv, msg, wParam, lParam);
  }
}

LRESULT HeaderProc(HWND h, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == HDM_GETITEMCOUNT) {
    auto d = DataOf<ListViewData>(GetParent(h));
    return d ? static_cast<LRESULT>(d->columns.size()) : 0;
  }
  return DefWindowProcW(h, msg, wParam, lParam);
}

}  // namespace

// WM_CREATE of the list creates a WC_HEADERW child, so both classes have to be registered before
// the first list view is made.
void RegisterListViewClasses() {
  RegisterSystemClass(WC_LISTVIEWW, ListViewProc);
  RegisterSystemClass(WC_HEADERW, HeaderProc);
}

}  // namespace vl::win
