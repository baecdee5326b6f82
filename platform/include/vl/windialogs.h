// Dialogs from templates, the controls they hold (static, button, check box, edit, drop-down list,
// list view with its header) and message boxes. What the user does in them is played by vl::UiDriver.
#pragma once

#include "vl/winwindows.h"

using DLGPROC = INT_PTR (*)(HWND, UINT, WPARAM, LPARAM);

// UiAnswer::id carries these numbers, so the script line `button 6` answers a message box with
// IDYES.
inline constexpr int IDOK = 1, IDCANCEL = 2, IDABORT = 3, IDRETRY = 4, IDIGNORE = 5, IDYES = 6, IDNO = 7, IDCLOSE = 8,
                     IDHELP = 9, IDTRYAGAIN = 10, IDCONTINUE = 11;

// Dialog styles
inline constexpr DWORD DS_MODALFRAME = 0x80, DS_SETFONT = 0x40, DS_CENTER = 0x800, DS_SHELLFONT = 0x48;

// Dialog messages
inline constexpr UINT DM_GETDEFID = WM_USER + 0, DM_SETDEFID = WM_USER + 1;
// By the Windows convention DM_GETDEFID answers with this value in the high word and the button's
// id in the low word; a reply of 0 means there is no default button.
inline constexpr WORD DC_HASDEFID = 0x534B;

// Static
inline constexpr DWORD SS_LEFT = 0x00, SS_CENTER = 0x01, SS_RIGHT = 0x02, SS_ICON = 0x03, SS_BLACKFRAME = 0x07,
                       SS_ETCHEDFRAME = 0x12, SS_NOPREFIX = 0x80;
// Button
inline constexpr DWORD BS_PUSHBUTTON = 0x0, BS_DEFPUSHBUTTON = 0x1, BS_CHECKBOX = 0x2, BS_AUTOCHECKBOX = 0x3,
                       BS_RADIOBUTTON = 0x4, BS_3STATE = 0x5, BS_AUTO3STATE = 0x6, BS_GROUPBOX = 0x7,
                       BS_AUTORADIOBUTTON = 0x9, BS_TYPEMASK = 0xF, BS_MULTILINE = 0x2000;
inline constexpr UINT BM_GETCHECK = 0x00F0, BM_SETCHECK = 0x00F1, BM_GETSTATE = 0x00F2, BM_SETSTATE = 0x00F3,
                      BM_SETSTYLE = 0x00F4, BM_CLICK = 0x00F5;
// ControlSnapshot::checked reports the same three numbers, with -1 for controls that have no check
// state.
inline constexpr UINT BST_UNCHECKED = 0, BST_CHECKED = 1, BST_INDETERMINATE = 2;
// The code travels in the high word of WM_COMMAND's wParam. Being 0, it leaves wParam equal to the
// bare control id for a click.
inline constexpr WORD BN_CLICKED = 0;
// Edit
inline constexpr DWORD ES_LEFT = 0x0, ES_MULTILINE = 0x4, ES_AUTOHSCROLL = 0x80, ES_READONLY = 0x800;
inline constexpr WORD EN_CHANGE = 0x0300;
// Drop-down list
inline constexpr DWORD CBS_SIMPLE = 0x1, CBS_DROPDOWN = 0x2, CBS_DROPDOWNLIST = 0x3, CBS_AUTOHSCROLL = 0x40,
                       CBS_SORT = 0x100, CBS_HASSTRINGS = 0x200;
inline constexpr UINT CB_ADDSTRING = 0x0143, CB_DELETESTRING = 0x0144, CB_GETCOUNT = 0x0146, CB_GETCURSEL = 0x0147,
                      CB_GETLBTEXT = 0x0148, CB_GETLBTEXTLEN = 0x0149, CB_INSERTSTRING = 0x014A,
                      CB_RESETCONTENT = 0x014B, CB_FINDSTRING = 0x014C, CB_SELECTSTRING = 0x014D, CB_SETCURSEL = 0x014E,
                      CB_SHOWDROPDOWN = 0x014F, CB_GETITEMDATA = 0x0150, CB_SETITEMDATA = 0x0151,
                      CB_FINDSTRINGEXACT = 0x0158;
// Signed on purpose: compare the reply before narrowing it to an unsigned type. CB_GETCURSEL gives
// it when no entry is selected.
inline constexpr LRESULT CB_ERR = -1;
inline constexpr WORD CBN_SELCHANGE = 1, CBN_SELENDOK = 9;

// Common controls: notifications
struct NMHDR {
  // WM_NOTIFY's lParam points at this header. Check idFrom and code first, then cast to the larger
  // structure that belongs to that code.
  HWND hwndFrom = nullptr;
  UINT_PTR idFrom = 0;
  UINT code = 0;
};
inline constexpr UINT NM_FIRST = 0u;
// Codes count down from zero in unsigned arithmetic, so NM_CLICK is 0xFFFFFFFE and NM_DBLCLK
// 0xFFFFFFFD. Compare them as UINT, not as negative numbers in a wider type.
inline constexpr UINT NM_CLICK = NM_FIRST - 2, NM_DBLCLK = NM_FIRST - 3, NM_RCLICK = NM_FIRST - 5,
                      NM_SETFOCUS = NM_FIRST - 7, NM_KILLFOCUS = NM_FIRST - 8;

// List view
inline constexpr LPCWSTR WC_LISTVIEWW = L"SysListView32";
inline constexpr LPCWSTR WC_HEADERW = L"SysHeader32";
// The view is a two-bit number, not a set of flags: LVS_LIST (3) contains the bits of both
// LVS_REPORT and LVS_SMALLICON. Test it with (style & LVS_TYPEMASK) == LVS_REPORT.
inline constexpr DWORD LVS_ICON = 0x0, LVS_REPORT = 0x1, LVS_SMALLICON = 0x2, LVS_LIST = 0x3, LVS_TYPEMASK = 0x3,
                       LVS_SINGLESEL = 0x4, LVS_SHOWSELALWAYS = 0x8, LVS_NOCOLUMNHEADER = 0x4000,
                       LVS_NOSORTHEADER = 0x8000;
// These are set with LVM_SETEXTENDEDLISTVIEWSTYLE, not at window creation; their values overlap
// the LVS_ ones (0x4 is LVS_SINGLESEL there).
inline constexpr DWORD LVS_EX_GRIDLINES = 0x1, LVS_EX_CHECKBOXES = 0x4, LVS_EX_FULLROWSELECT = 0x20;
inline constexpr UINT LVM_FIRST = 0x1000;
inline constexpr UINT LVM_GETITEMCOUNT = LVM_FIRST + 4, LVM_DELETEITEM = LVM_FIRST + 8,
                      LVM_DELETEALLITEMS = LVM_FIRST + 9, LVM_GETNEXTITEM = LVM_FIRST + 12,
                      LVM_GETITEMRECT = LVM_FIRST + 14, LVM_ENSUREVISIBLE = LVM_FIRST + 19,
                      LVM_DELETECOLUMN = LVM_FIRST + 28, LVM_GETCOLUMNWIDTH = LVM_FIRST + 29,
                      LVM_SETCOLUMNWIDTH = LVM_FIRST + 30, LVM_GETHEADER = LVM_FIRST + 31,
                      LVM_GETTOPINDEX = LVM_FIRST + 39, LVM_GETCOUNTPERPAGE = LVM_FIRST + 40,
                      LVM_SETITEMSTATE = LVM_FIRST + 43, LVM_GETITEMSTATE = LVM_FIRST + 44,
                      LVM_GETSELECTEDCOUNT = LVM_FIRST + 50, LVM_SETEXTENDEDLISTVIEWSTYLE = LVM_FIRST + 54,
                      LVM_GETEXTENDEDLISTVIEWSTYLE = LVM_FIRST + 55, LVM_GETSELECTIONMARK = LVM_FIRST + 66,
                      LVM_SETSELECTIONMARK = LVM_FIRST + 67, LVM_GETITEMW = LVM_FIRST + 75,
                      LVM_SETITEMW = LVM_FIRST + 76, LVM_INSERTITEMW = LVM_FIRST + 77, LVM_GETCOLUMNW = LVM_FIRST + 95,
                      LVM_SETCOLUMNW = LVM_FIRST + 96, LVM_INSERTCOLUMNW = LVM_FIRST + 97,
                      LVM_GETITEMTEXTW = LVM_FIRST + 115, LVM_SETITEMTEXTW = LVM_FIRST + 116;
inline constexpr UINT LVIF_TEXT = 0x1, LVIF_IMAGE = 0x2, LVIF_PARAM = 0x4, LVIF_STATE = 0x8;
// Focus and selection are single bits, while bits 12 to 15 hold a state image number, which is how
// check boxes are stored.
inline constexpr UINT LVIS_FOCUSED = 0x1, LVIS_SELECTED = 0x2, LVIS_STATEIMAGEMASK = 0xF000;
inline constexpr UINT LVNI_ALL = 0x0, LVNI_FOCUSED = 0x1, LVNI_SELECTED = 0x2, LVNI_ABOVE = 0x100, LVNI_BELOW = 0x200;
inline constexpr UINT LVCF_FMT = 0x1, LVCF_WIDTH = 0x2, LVCF_TEXT = 0x4, LVCF_SUBITEM = 0x8;
inline constexpr int LVCFMT_LEFT = 0, LVIR_BOUNDS = 0;
// Wraps like NM_FIRST: 0xFFFFFF9C, which makes LVN_ITEMCHANGED 0xFFFFFF9B. The range stays clear
// of the NM_ codes above.
inline constexpr UINT LVN_FIRST = 0u - 100u;
inline constexpr UINT LVN_ITEMCHANGING = LVN_FIRST - 0, LVN_ITEMCHANGED = LVN_FIRST - 1, LVN_INSERTITEM = LVN_FIRST - 2,
                      LVN_DELETEITEM = LVN_FIRST - 3, LVN_DELETEALLITEMS = LVN_FIRST - 4;
// Image 1 gives 0x1000 and image 2 gives 0x2000. Only 0 to 15 fit LVIS_STATEIMAGEMASK; 16 would
// already land on bit 16.
inline constexpr UINT INDEXTOSTATEIMAGEMASK(UINT i) { return i << 12; }

struct LVITEMW {
  // LVIF_ bits naming the fields that count in LVM_INSERTITEMW, LVM_SETITEMW and LVM_GETITEMW; a
  // field without its bit is ignored there.
  UINT mask = 0;
  int iItem = 0;
  int iSubItem = 0;
  UINT state = 0;
  UINT stateMask = 0;
  LPWSTR pszText = nullptr;
  // Room in pszText in characters, terminator included; it matters only when text is read back.
  int cchTextMax = 0;
  int iImage = 0;
  LPARAM lParam = 0;
  int iIndent = 0;
};
struct LVCOLUMNW {
  UINT mask = 0;
  int fmt = 0;
  int cx = 0;
  LPWSTR pszText = nullptr;
  int cchTextMax = 0;
  int iSubItem = 0;
  int iImage = 0;
  int iOrder = 0;
};
struct NMLISTVIEW {
  // Must stay the first member, since receivers get an NMHDR pointer and cast it to this type.
  NMHDR hdr;
  // -1 stands for no particular row, so check it before using it as an index.
  int iItem = -1;
  int iSubItem = 0;
  UINT uNewState = 0;
  UINT uOldState = 0;
  UINT uChanged = 0;
  POINT ptAction;
  LPARAM lParam = 0;
};
struct NMITEMACTIVATE {
  // The members up to lParam repeat NMLISTVIEW in the same order; keep the two in step, as
  // handlers may read either type through the same pointer.
  NMHDR hdr;
  int iItem = -1;
  int iSubItem = 0;
  UINT uNewState = 0;
  UINT uOldState = 0;
  UINT uChanged = 0;
  POINT ptAction;
  LPARAM lParam = 0;
  UINT uKeyFlags = 0;
};
using LVITEM = LVITEMW;
using LVCOLUMN = LVCOLUMNW;

// Header
inline constexpr DWORD HDS_HORZ = 0x0, HDS_BUTTONS = 0x2, HDS_HIDDEN = 0x8;
inline constexpr UINT HDM_FIRST = 0x1200, HDM_GETITEMCOUNT = HDM_FIRST + 0;

struct INITCOMMONCONTROLSEX {
  // Callers get the size filled in by default; the real system uses it to tell structure versions
  // apart.
  DWORD dwSize = sizeof(INITCOMMONCONTROLSEX);
  DWORD dwICC = 0;
};
inline constexpr DWORD ICC_LISTVIEW_CLASSES = 0x1, ICC_STANDARD_CLASSES = 0x4000;
// The controls are always registered; kept for callers that ask for them.
BOOL InitCommonControlsEx(const INITCOMMONCONTROLSEX* icc);

// List-view conveniences with the real system's names.
inline int ListView_GetItemCount(HWND lv) { return static_cast<int>(SendMessageW(lv, LVM_GETITEMCOUNT, 0, 0)); }
// Later rows move up by one, so a loop that deletes several rows should run from the last to the
// first.
inline BOOL ListView_DeleteItem(HWND lv, int i) { return static_cast<BOOL>(SendMessageW(lv, LVM_DELETEITEM, i, 0)); }
inline BOOL ListView_DeleteAllItems(HWND lv) { return static_cast<BOOL>(SendMessageW(lv, LVM_DELETEALLITEMS, 0, 0)); }
// The wanted row is item->iItem, not a message parameter. Use the returned index afterwards, since
// a sorted list may place the row elsewhere; -1 means failure.
inline int ListView_InsertItem(HWND lv, const LVITEMW* item) {
  return static_cast<int>(SendMessageW(lv, LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(item)));
}
inline BOOL ListView_SetItem(HWND lv, const LVITEMW* item) {
  return static_cast<BOOL>(SendMessageW(lv, LVM_SETITEMW, 0, reinterpret_cast<LPARAM>(item)));
}
// Before the call fill in mask, iItem and iSubItem, plus stateMask for the state, and pszText with
// cchTextMax for text.
inline BOOL ListView_GetItem(HWND lv, LVITEMW* item) {
  return static_cast<BOOL>(SendMessageW(lv, LVM_GETITEMW, 0, reinterpret_cast<LPARAM>(item)));
}
inline int ListView_InsertColumn(HWND lv, int i, const LVCOLUMNW* col) {
  return static_cast<int>(SendMessageW(lv, LVM_INSERTCOLUMNW, i, reinterpret_cast<LPARAM>(col)));
}
// The row goes in wParam and only the column and text in the structure, so mask stays 0. The cast
// drops const because LVITEMW also serves reading. The local structure suffices because
// SendMessageW returns only after the message is handled.
inline void ListView_SetItemText(HWND lv, int i, int sub, LPCWSTR text) {
  LVITEMW it;
  it.iSubItem = sub;
  it.pszText = const_cast<LPWSTR>(text);
  SendMessageW(lv, LVM_SETITEMTEXTW, i, reinterpret_cast<LPARAM>(&it));
}
// size counts characters, not bytes. The length the message returns is dropped, so a caller cannot
// tell text that was cut from text that just fits.
inline void ListView_GetItemText(HWND lv, int i, int sub, LPWSTR buffer, int size) {
  LVITEMW it;
  it.iSubItem = sub;
  it.pszText = buffer;
  it.cchTextMax = size;
  SendMessageW(lv, LVM_GETITEMTEXTW, i, reinterpret_cast<LPARAM>(&it));
}
// Only bits in mask change; the others keep their value. To clear the selection pass state 0 with
// LVIS_SELECTED as mask. By Windows convention row -1 means every row.
inline void ListView_SetItemState(HWND lv, int i, UINT state, UINT mask) {
  LVITEMW it;
  it.state = state;
  it.stateMask = mask;
  SendMessageW(lv, LVM_SETITEMSTATE, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&it));
}
inline UINT ListView_GetItemState(HWND lv, int i, UINT mask) {
  return static_cast<UINT>(SendMessageW(lv, LVM_GETITEMSTATE, i, mask));
}
// Ticked is state image 2 (0x2000) and clear is image 1 (0x1000); the mask keeps selection and
// focus untouched.
inline void ListView_SetCheckState(HWND lv, int i, BOOL check) {
  ListView_SetItemState(lv, i, INDEXTOSTATEIMAGEMASK(check ? 2 : 1), LVIS_STATEIMAGEMASK);
}
// Undoes the mapping above: 0x2000 >> 12 is 2, less 1 gives 1; 0x1000 gives 0. It expects an image
// number of at least 1, as rows have under LVS_EX_CHECKBOXES.
inline BOOL ListView_GetCheckState(HWND lv, int i) {
  return static_cast<BOOL>((ListView_GetItemState(lv, i, LVIS_STATEIMAGEMASK) >> 12) - 1);
}
// The search begins after start, so pass -1 to include row 0 and feed each result back in to
// continue; -1 ends the walk.
inline int ListView_GetNextItem(HWND lv, int start, UINT flags) {
  return static_cast<int>(SendMessageW(lv, LVM_GETNEXTITEM, static_cast<WPARAM>(start), flags));
}
inline BOOL ListView_EnsureVisible(HWND lv, int i, BOOL partialOk) {
  return static_cast<BOOL>(SendMessageW(lv, LVM_ENSUREVISIBLE, i, partialOk));
}
// The 0 in wParam means no mask, so style replaces the whole set. To add one flag, combine it with
// ListView_GetExtendedListViewStyle first. The previous style is returned.
inline DWORD ListView_SetExtendedListViewStyle(HWND lv, DWORD style) {
  return static_cast<DWORD>(SendMessageW(lv, LVM_SETEXTENDEDLISTVIEWSTYLE, 0, style));
}
inline DWORD ListView_GetExtendedListViewStyle(HWND lv) {
  return static_cast<DWORD>(SendMessageW(lv, LVM_GETEXTENDEDLISTVIEWSTYLE, 0, 0));
}
inline HWND ListView_GetHeader(HWND lv) { return reinterpret_cast<HWND>(SendMessageW(lv, LVM_GETHEADER, 0, 0)); }
// left is an input here: it carries the LVIR_ code to the message, which then overwrites it with
// the rectangle.
inline BOOL ListView_GetItemRect(HWND lv, int i, RECT* r, int code) {
  if (r) r->left = code;
  return static_cast<BOOL>(SendMessageW(lv, LVM_GETITEMRECT, i, reinterpret_cast<LPARAM>(r)));
}
inline int ListView_GetColumnWidth(HWND lv, int col) {
  return static_cast<int>(SendMessageW(lv, LVM_GETCOLUMNWIDTH, col, 0));
}

// Dialogs
INT_PTR DialogBoxParamW(HINSTANCE module, LPCWSTR templateName, HWND owner, DLGPROC proc, LPARAM initParam);
inline INT_PTR DialogBoxW(HINSTANCE module, LPCWSTR templateName, HWND owner, DLGPROC proc) {
  return DialogBoxParamW(module, templateName, owner, proc, 0);
}
// Modeless: returns the window at once instead of a result. The caller's message loop serves it,
// and DestroyWindow ends it rather than EndDialog.
HWND CreateDialogParamW(HINSTANCE module, LPCWSTR templateName, HWND owner, DLGPROC proc, LPARAM initParam);
// result becomes the return value of the DialogBoxParamW call that is showing the dialog.
BOOL EndDialog(HWND dialog, INT_PTR result);
// For windows with a class procedure of their own; a DLGPROC returns FALSE instead, since calling
// this from it would recurse.
LRESULT DefDlgProcW(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam);
HWND GetDlgItem(HWND dialog, int id);
int GetDlgCtrlID(HWND hwnd);
BOOL SetDlgItemTextW(HWND dialog, int id, LPCWSTR text);
UINT GetDlgItemTextW(HWND dialog, int id, LPWSTR buffer, int size);
BOOL SetDlgItemInt(HWND dialog, int id, UINT value, BOOL isSigned);
// translated is what separates a typed 0 from text that is not a number, as both return 0.
UINT GetDlgItemInt(HWND dialog, int id, BOOL* translated, BOOL isSigned);
LRESULT SendDlgItemMessageW(HWND dialog, int id, UINT msg, WPARAM wParam, LPARAM lParam);
BOOL CheckDlgButton(HWND dialog, int id, UINT check);
// Compare with BST_CHECKED: a three-state box may return BST_INDETERMINATE (2), which is also
// non-zero.
UINT IsDlgButtonChecked(HWND dialog, int id);
// Non-zero means the message was already processed, so the loop must not translate or dispatch it
// again.
BOOL IsDialogMessageW(HWND dialog, MSG* msg);
BOOL MapDialogRect(HWND dialog, LPRECT rect);

// Message boxes
inline constexpr UINT MB_OK = 0x0, MB_OKCANCEL = 0x1, MB_ABORTRETRYIGNORE = 0x2, MB_YESNOCANCEL = 0x3, MB_YESNO = 0x4,
                      MB_RETRYCANCEL = 0x5, MB_CANCELTRYCONTINUE = 0x6, MB_TYPEMASK = 0xF;
// Icons are values within MB_ICONMASK, not flags: 0x30 contains the bits of 0x10 and 0x20. Mask
// before comparing.
inline constexpr UINT MB_ICONHAND = 0x10, MB_ICONERROR = 0x10, MB_ICONSTOP = 0x10, MB_ICONQUESTION = 0x20,
                      MB_ICONEXCLAMATION = 0x30, MB_ICONWARNING = 0x30, MB_ICONASTERISK = 0x40,
                      MB_ICONINFORMATION = 0x40, MB_ICONMASK = 0xF0;
// Selects by position, not by id. MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2 is 0x124 and makes No
// the default, which is also the answer UiDriver gives when nothing is queued and no person is
// set.
inline constexpr UINT MB_DEFBUTTON1 = 0x000, MB_DEFBUTTON2 = 0x100, MB_DEFBUTTON3 = 0x200, MB_DEFBUTTON4 = 0x300,
                      MB_DEFMASK = 0xF00;
inline constexpr UINT MB_APPLMODAL = 0x0, MB_SYSTEMMODAL = 0x1000, MB_TASKMODAL = 0x2000, MB_HELP = 0x4000,
                      MB_SETFOREGROUND = 0x10000, MB_TOPMOST = 0x40000;
int MessageBoxW(HWND owner, LPCWSTR text, LPCWSTR caption, UINT type);

// References to the functions rather than macros, so these names obey scope and do not rewrite a
// class member that happens to be called the same.
inline constexpr auto& DialogBoxParam = DialogBoxParamW;
inline constexpr auto& DialogBox = DialogBoxW;
inline constexpr auto& CreateDialogParam = CreateDialogParamW;
inline constexpr auto& DefDlgProc = DefDlgProcW;
inline constexpr auto& SetDlgItemText = SetDlgItemTextW;
inline constexpr auto& GetDlgItemText = GetDlgItemTextW;
inline constexpr auto& SendDlgItemMessage = SendDlgItemMessageW;
inline constexpr auto& IsDialogMessage = IsDialogMessageW;
inline constexpr auto& MessageBox = MessageBoxW;
