/*
 * Shows candidate links in a checkbox list and hands back the checked ones, in row order, through
 * links_. Each row carries its index in links_ as item data, so rows can be moved, hidden and
 * refilled while links_ itself stays unchanged until Accept replaces it. Proc keeps the object's
 * address in the dialog window and routes button clicks to Command and list events to Notify.
 * Cancelling leaves links_ as it was given.
 */
#include "dialogs/GrabLinksDialog.h"

#include <algorithm>

#include "settings/LanguagePack.h"
#include "vl/text.h"
#include "vl/winsystem.h"

namespace {

// Row texts are read back through buffers of this many characters; longer ones are cut.
constexpr int kRowTextLength = 1024;
// Above this average title length the links carry real titles and the page itself is proposed too.
constexpr std::size_t kShortTitleAverage = 5;

HINSTANCE OwnModule() { return vl::ModuleOf(reinterpret_cast<const void*>(&OwnModule)); }

std::wstring RowText(HWND list, int row, int column) {
  wchar_t buffer[kRowTextLength + 1] = {};
  ListView_GetItemText(list, row, column, buffer, kRowTextLength + 1);
  return buffer;
}

LPARAM RowData(HWND list, int row) {
  LVITEMW item;
  item.mask = LVIF_PARAM;
  item.iItem = row;
  // -1 can never be an index into links_, so Accept recognises a failed read by it and falls back
  // to the row's texts.
  return ListView_GetItem(list, &item) ? item.lParam : -1;
}

void InsertRow(HWND list, int at, const std::wstring& title, const std::wstring& link, LPARAM data, bool checked) {
  LVITEMW item;
  item.mask = LVIF_TEXT | LVIF_PARAM;
  item.iItem = at;
  item.pszText = const_cast<LPWSTR>(title.c_str());
  item.lParam = data;
  int row = ListView_InsertItem(list, &item);
  if (row < 0) return;
  ListView_SetItemText(list, row, 1, link.c_str());
  ListView_SetCheckState(list, row, checked);
}

void SelectRow(HWND list, int row) {
  ListView_SetItemState(list, row, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
  ListView_EnsureVisible(list, row, FALSE);
  SetFocus(list);
}

int SelectedRow(HWND list) { return ListView_GetNextItem(list, -1, LVNI_SELECTED); }

// The page row is proposed alone, or when the links' titles are long enough to be real titles.
bool ProposesPage(const std::vector<GrabLinksDialog::Link>& links) {
  // This return also keeps the division below from dividing by zero.
  if (links.size() <= 1) return true;
  std::size_t sum = 0;
  // Entry 0 is the page itself, so its title stays out of the average.
  for (std::size_t j = 1; j < links.size(); ++j) sum += vl::Utf16Length(links[j].first);
  // Integer division rounds down: titles of 4 and 8 characters average 6 and pass, while 3 and 8
  // give 5 and do not.
  return sum / (links.size() - 1) > kShortTitleAverage;
}

std::size_t Slashes(const std::wstring& text) {
  return static_cast<std::size_t>(std::count(text.begin(), text.end(), L'/'));
}

bool StartsWith(const std::wstring& text, const std::wstring& prefix) {
  // A text shorter than the prefix compares unequal, so it needs no length check.
  return text.compare(0, prefix.size(), prefix) == 0;
}

void InsertColumns(HWND list) {
  RECT client{};
  GetClientRect(list, &client);
  const wchar_t* titles[] = {L"Title", L"Link"};
  for (int i = 0; i < 2; ++i) {
    LVCOLUMNW column;
    column.mask = LVCF_TEXT | LVCF_WIDTH | LVCF_SUBITEM;
    column.cx = client.right / 2;
    column.pszText = const_cast<LPWSTR>(titles[i]);
    column.iSubItem = i;
    ListView_InsertColumn(list, i, &column);
  }
}

void HideHeader(HWND list) {
  HWND header = ListView_GetHeader(list);
  if (header) SetWindowLongPtrW(header, GWL_STYLE, GetWindowLongPtrW(header, GWL_STYLE) | HDS_HIDDEN);
}

}  // namespace

GrabLinksDialog::GrabLinksDialog(std::vector<Link> links, bool withPageRow)
    : links_(std::move(links)), withPageRow_(withPageRow) {}

INT_PTR GrabLinksDialog::DoModal(HWND owner) {
  return DialogBoxParamW(OwnModule(), MAKEINTRESOURCEW(kGrabLinksDialogId), owner, &GrabLinksDialog::Proc,
                         reinterpret_cast<LPARAM>(this));
}

void GrabLinksDialog::Initialize(HWND dialog) {
  vl::CenterWindow(dialog, GetParent(dialog));
  LanguagePack::Instance().LocalizeDialog(dialog, L"Dialog::Grab");
  HWND list = GetDlgItem(dialog, kGrabLinksListId);
  InsertColumns(list);
  HideHeader(list);
  // The checkbox style has to be on before Fill runs, because InsertRow sets check states and the
  // list has no check images without it.
  ListView_SetExtendedListViewStyle(list, LVS_EX_GRIDLINES | LVS_EX_CHECKBOXES | LVS_EX_FULLROWSELECT);
  Fill(list);
  UpdateButtons(dialog);
}

void GrabLinksDialog::Fill(HWND list) const {
  ListView_DeleteAllItems(list);
  // Without a page row, row 0 is an ordinary link and starts checked like the rest.
  bool page = !withPageRow_ || ProposesPage(links_);
  for (std::size_t j = 0; j < links_.size(); ++j)
    InsertRow(list, static_cast<int>(j), links_[j].first, links_[j].second, static_cast<LPARAM>(j), j > 0 || page);
  if (!links_.empty()) SelectRow(list, 0);
}

void GrabLinksDialog::MoveSelected(HWND dialog, int step) {
  HWND list = GetDlgItem(dialog, kGrabLinksListId);
  int from = SelectedRow(list);
  int to = from + step;
  // The test on from is needed on its own: with nothing selected it is -1, and a step down would
  // give a valid-looking target of 0.
  if (from < 0 || to < 0 || to >= ListView_GetItemCount(list)) return;
  LPARAM data = RowData(list, from);
  bool checked = ListView_GetCheckState(list, from) != FALSE;
  std::wstring title = RowText(list, from, 0);
  std::wstring link = RowText(list, from, 1);
  // The row is moved by deleting and reinserting it, so its data, check state and texts are read
  // first. The target index holds in both directions: moving row 2 down, old row 3 becomes 2 and
  // the insertion at 3 lands behind it.
  ListView_DeleteItem(list, from);
  InsertRow(list, to, title, link, data, checked);
  SelectRow(list, to);
}

void GrabLinksDialog::UpdateButtons(HWND dialog) {
  HWND list = GetDlgItem(dialog, kGrabLinksListId);
  int selected = SelectedRow(list);
  EnableWindow(GetDlgItem(dialog, kGrabLinksUpId), selected > 0);
  EnableWindow(GetDlgItem(dialog, kGrabLinksDownId), selected < ListView_GetItemCount(list) - 1);
}

// Checks the links in the double-clicked link's folder, going up a folder at a time until another
// listed link shares it; never above the host.
void GrabLinksDialog::CheckFolder(HWND list, int row) const {
  int rows = ListView_GetItemCount(list);
  // A double click on the empty part of the list arrives as row -1.
  if (row < 0 || row >= rows) return;
  std::wstring prefix = RowText(list, row, 1);
  for (;;) {
    if (Slashes(prefix) > 2) prefix.erase(prefix.rfind(L'/'));
    std::wstring folder = prefix + L'/';
    auto inFolder =
        std::count_if(links_.begin(), links_.end(), [&](const Link& l) { return StartsWith(l.second, folder); });
    // The clicked link normally matches its own folder, so it takes a second match to show a
    // neighbour. Rows outside the folder are then unchecked, not just left alone.
    if (inFolder > 1) {
      for (int i = 0; i < rows; ++i) ListView_SetCheckState(list, i, StartsWith(RowText(list, i, 1), folder));
      return;
    }
    if (Slashes(prefix) <= 2) return;
  }
}

void GrabLinksDialog::SetAllChecks(HWND list, bool checked) {
  for (int i = 0, n = ListView_GetItemCount(list); i < n; ++i) ListView_SetCheckState(list, i, checked);
}

void GrabLinksDialog::HideUnchecked(HWND dialog) {
  HWND list = GetDlgItem(dialog, kGrabLinksListId);
  // Runs from the last row up, because a deletion shifts the rows behind it. Only rows go; links_
  // keeps the pairs, so Reset can list them again.
  for (int i = ListView_GetItemCount(list) - 1; i >= 0; --i)
    if (!ListView_GetCheckState(list, i)) ListView_DeleteItem(list, i);
  UpdateButtons(dialog);
}

void GrabLinksDialog::Accept(HWND dialog) {
  HWND list = GetDlgItem(dialog, kGrabLinksListId);
  std::vector<Link> checked;
  for (int i = 0, n = ListView_GetItemCount(list); i < n; ++i) {
    if (!ListView_GetCheckState(list, i)) continue;
    // A row's texts may have been cut to the buffer length; its item data leads back to the pair
    // itself, so a long link is fetched as it was offered, not truncated.
    LPARAM data = RowData(list, i);
    if (data >= 0 && static_cast<std::size_t>(data) < links_.size()) checked.push_back(links_[data]);
    else checked.emplace_back(RowText(list, i, 0), RowText(list, i, 1));
  }
  // From here the rows' item data no longer index links_, so the dialog ends at once without
  // touching the list again.
  links_ = std::move(checked);
  EndDialog(dialog, IDOK);
}

bool GrabLinksDialog::Command(HWND dialog, int id) {
  HWND list = GetDlgItem(dialog, kGrabLinksListId);
  switch (id) {
    case kGrabLinksUpId:
      MoveSelected(dialog, -1);
      return true;
    case kGrabLinksDownId:
      MoveSelected(dialog, +1);
      return true;
    case kGrabLinksCheckAllId:
      SetAllChecks(list, true);
      return true;
    case kGrabLinksUncheckAllId:
      SetAllChecks(list, false);
      return true;
    case kGrabLinksHideUncheckId:
      HideUnchecked(dialog);
      return true;
    case kGrabLinksResetId:
      // Refilling from links_ brings back hidden rows, the first order and the initial checks.
      Fill(list);
      UpdateButtons(dialog);
      return true;
    case IDOK:
      Accept(dialog);
      return true;
    case IDCANCEL:
      EndDialog(dialog, IDCANCEL);
      return true;
    default:
      return false;
  }
}

bool GrabLinksDialog::Notify(HWND dialog, const NMHDR& header) {
  if (header.idFrom != static_cast<UINT_PTR>(kGrabLinksListId)) return false;
  if (header.code == LVN_ITEMCHANGED) {
    UpdateButtons(dialog);
    return true;
  }
  if (header.code == NM_DBLCLK) {
    CheckFolder(header.hwndFrom, reinterpret_cast<const NMITEMACTIVATE&>(header).iItem);
    return true;
  }
  return false;
}

INT_PTR GrabLinksDialog::Proc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_INITDIALOG) {
    // Stored before Initialize, since filling the list already sends notifications that return
    // through Proc and need the object.
    SetWindowLongPtrW(dialog, DWLP_USER, lParam);
    auto* self = reinterpret_cast<GrabLinksDialog*>(lParam);
    self->Initialize(dialog);
    return self->links_.empty() ? TRUE : FALSE;  // with rows, the list already has the focus
  }
  auto* self = reinterpret_cast<GrabLinksDialog*>(GetWindowLongPtrW(dialog, DWLP_USER));
  // Messages such as WM_SETFONT arrive before WM_INITDIALOG, when no object is stored yet.
  if (!self) return FALSE;
  if (message == WM_COMMAND) return self->Command(dialog, LOWORD(wParam)) ? TRUE : FALSE;
  if (message == WM_NOTIFY && lParam)
    return self->Notify(dialog, *reinterpret_cast<const NMHDR*>(lParam)) ? TRUE : FALSE;
  return FALSE;
}
