/*
 * Lists the content removed from a tab's pages and restores the entry the user picks. Rows reads
 * the removals afresh, Fill keeps them in rows_ and puts them into the list view, and
 * UpdateButtons enables Restore by the selected row. A list row, its index in rows_ and the number
 * given to RestoreHandler must stay in step, the last counting from 1. After a restore Fill runs
 * again, so texts and button follow the new state.
 */
#include "dialogs/RemovalsDialog.h"

#include "commands/EntryHandlers.h"
#include "commands/RemovalLog.h"
#include "host/BrowserTable.h"
#include "host/ClipSubContext.h"
#include "settings/LanguagePack.h"
#include "vl/shdocvw.h"
#include "vl/winsystem.h"

namespace {

HINSTANCE OwnModule() { return vl::ModuleOf(reinterpret_cast<const void*>(&OwnModule)); }

HWND BrowserWindow(int browserIndex) {
  ComPtr<IWebBrowser2> browser = BrowserTable::BrowserAt(browserIndex);
  SHANDLE_PTR hwnd = 0;
  if (!browser || FAILED(browser->get_HWND(&hwnd))) return nullptr;
  return reinterpret_cast<HWND>(hwnd);
}

// Null when the page has no browser, the browser has no document, or the document is not an HTML
// one. Rows hands the result to Restorable in each case.
ComPtr<IHTMLDocument2> PageDocument(const ClipSubContext& page) {
  ComPtr<IDispatch> dispatch;
  if (!page.browser || FAILED(page.browser->get_Document(dispatch.put())) || !dispatch) return nullptr;
  return dispatch.As<IHTMLDocument2>();
}

void InsertColumns(HWND list) {
  RECT client{};
  GetClientRect(list, &client);
  const wchar_t* titles[] = {L"Kind", L"First words", L"Size"};
  // The last column takes what the divisions leave over, so the three fill the width exactly: 503
  // pixels give 100, 301 and 102.
  const int widths[] = {client.right / 5, client.right * 3 / 5, client.right - client.right / 5 - client.right * 3 / 5};
  for (int i = 0; i < 3; ++i) {
    LVCOLUMNW column;
    column.mask = LVCF_TEXT | LVCF_WIDTH | LVCF_SUBITEM;
    column.cx = widths[i];
    const std::wstring title = LanguagePack::Instance().Translate(L"Dialog::Removals", titles[i], L"");
    column.pszText = const_cast<LPWSTR>(title.c_str());
    column.iSubItem = i;
    ListView_InsertColumn(list, i, &column);
  }
}

int SelectedRow(HWND list) { return ListView_GetNextItem(list, -1, LVNI_SELECTED); }

}  // namespace

std::vector<RemovalsDialog::Row> RemovalsDialog::Rows() const {
  std::vector<Row> rows;
  // The order of TabRemovals is kept, since RestoreSelected turns a row's place into the removal's
  // number.
  for (const ListedRemoval& listed : TabRemovals(browserIndex_)) {
    const Removal& r = *listed.entry;
    rows.push_back({r.kind + (r.restored ? L", restored" : L""), r.firstWords, removal_log::SizeOf(r),
                    removal_log::Restorable(r, PageDocument(*listed.page).get())});
  }
  return rows;
}

INT_PTR RemovalsDialog::DoModal(HWND parent) {
  return DialogBoxParamW(OwnModule(), MAKEINTRESOURCEW(kRemovalsDialogId), parent, &RemovalsDialog::Proc,
                         reinterpret_cast<LPARAM>(this));
}

void RemovalsDialog::Initialize(HWND dialog) {
  vl::CenterWindow(dialog, GetParent(dialog));
  LanguagePack::Instance().LocalizeDialog(dialog, L"Dialog::Removals");
  HWND list = GetDlgItem(dialog, kRemovalsListId);
  InsertColumns(list);
  ListView_SetExtendedListViewStyle(list, LVS_EX_GRIDLINES | LVS_EX_FULLROWSELECT);
  Fill(dialog);
  // The latest removal is the likeliest to be wanted back.
  if (!rows_.empty()) {
    const int last = static_cast<int>(rows_.size()) - 1;
    ListView_SetItemState(list, last, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
    ListView_EnsureVisible(list, last, FALSE);
  }
  // Fill set the button before a row was selected; this call sets it for the last row, or leaves
  // it disabled when the list is empty.
  UpdateButtons(dialog);
}

void RemovalsDialog::Fill(HWND dialog) {
  HWND list = GetDlgItem(dialog, kRemovalsListId);
  // Read before the rows are deleted, because the selection goes with them. It is -1 on the first
  // fill.
  const int selected = SelectedRow(list);
  rows_ = Rows();
  ListView_DeleteAllItems(list);
  for (std::size_t i = 0; i < rows_.size(); ++i) {
    LVITEMW item;
    item.mask = LVIF_TEXT;
    item.iItem = static_cast<int>(i);
    item.pszText = const_cast<LPWSTR>(rows_[i].kind.c_str());
    const int row = ListView_InsertItem(list, &item);
    if (row < 0) continue;
    ListView_SetItemText(list, row, 1, rows_[i].firstWords.c_str());
    ListView_SetItemText(list, row, 2, rows_[i].size.c_str());
  }
  // The same place is selected again, provided the new list still reaches that far.
  if (selected >= 0 && selected < static_cast<int>(rows_.size()))
    ListView_SetItemState(list, selected, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
  UpdateButtons(dialog);
}

void RemovalsDialog::UpdateButtons(HWND dialog) const {
  const int row = SelectedRow(GetDlgItem(dialog, kRemovalsListId));
  // While Fill runs, the list can still show old rows when rows_ is already new, and its
  // notifications lead here; the upper bound keeps the index inside rows_.
  const bool can = row >= 0 && row < static_cast<int>(rows_.size()) && rows_[row].restorable;
  EnableWindow(GetDlgItem(dialog, kRemovalsRestoreId), can ? TRUE : FALSE);
}

void RemovalsDialog::RestoreSelected(HWND dialog) {
  const int row = SelectedRow(GetDlgItem(dialog, kRemovalsListId));
  // The list counts from 0 and the command from 1: the third row has row 2 and is restored as "3".
  if (row < 0) return;
  // The toolbar's own restore/N: the same command as a click on it, numbered as the list is.
  RestoreHandler(browserIndex_, std::to_wstring(row + 1));
  Fill(dialog);
}

INT_PTR RemovalsDialog::Proc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_INITDIALOG) {
    // Must come before Initialize: filling the list sends LVN_ITEMCHANGED here at once, and those
    // messages need the pointer.
    SetWindowLongPtrW(dialog, DWLP_USER, lParam);
    reinterpret_cast<RemovalsDialog*>(lParam)->Initialize(dialog);
    return TRUE;
  }
  auto* self = reinterpret_cast<RemovalsDialog*>(GetWindowLongPtrW(dialog, DWLP_USER));
  if (!self) return FALSE;
  if (message == WM_NOTIFY && lParam) {
    const auto& header = *reinterpret_cast<const NMHDR*>(lParam);
    if (header.idFrom != static_cast<UINT_PTR>(kRemovalsListId) || header.code != LVN_ITEMCHANGED) return FALSE;
    self->UpdateButtons(dialog);
    return TRUE;
  }
  if (message != WM_COMMAND || HIWORD(wParam) != BN_CLICKED) return FALSE;
  switch (LOWORD(wParam)) {
    case kRemovalsRestoreId:
      self->RestoreSelected(dialog);
      return TRUE;
    // Both close with IDCANCEL, as there is nothing left to accept: each restore has already been
    // carried out.
    case IDOK:
    case IDCANCEL:
      EndDialog(dialog, IDCANCEL);
      return TRUE;
    default:
      return FALSE;
  }
}

int RunRemovals(int browserIndex) {
  RemovalsDialog dialog(browserIndex);
  dialog.DoModal(BrowserWindow(browserIndex));
  return 2;
}
