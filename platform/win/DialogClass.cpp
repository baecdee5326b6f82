// The dialog window class: its default procedure around the caller's dialog procedure, and the
// calls that reach a dialog's controls by id.
#include <cwchar>
#include <string>

#include "Controls.h"
#include "ResourceScript.h"
#include "vl/windialogs.h"

using namespace vl::win;

namespace {

constexpr int kDialogExtra = 48;  // DWLP_MSGRESULT, DWLP_DLGPROC, DWLP_USER and room to spare

// Messages whose dialog-procedure result is the message's result itself.
bool ResultIsDirect(UINT msg) { return msg == WM_INITDIALOG || (msg >= 0x0132 && msg <= 0x0138); }

// The button type is a number within the style, not a flag, so it is masked out and compared
// whole.
HWND DefaultButton(HWND dialog) {
  for (HWND c = GetWindow(dialog, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT))
    if (ClassKeyOf(c) == L"button" && (GetWindowLongPtrW(c, GWL_STYLE) & BS_TYPEMASK) == BS_DEFPUSHBUTTON) return c;
  return nullptr;
}

}  // namespace

namespace vl::win {
void RegisterDialogClass() { RegisterSystemClass(L"#32770", DefDlgProcW, kDialogExtra); }
}  // namespace vl::win

// Offers the message to the caller's procedure first; zero from it means not handled and leads to
// the defaults below.
LRESULT DefDlgProcW(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam) {
  auto proc = reinterpret_cast<DLGPROC>(GetWindowLongPtrW(dialog, DWLP_DLGPROC));
  if (proc) {
    // Cleared beforehand so that a procedure which handles the message without setting a result
    // yields 0 and not the value left by an earlier message.
    SetWindowLongPtrW(dialog, DWLP_MSGRESULT, 0);
    INT_PTR handled = proc(dialog, msg, wParam, lParam);
    // Nonzero normally just says "handled", and the real result lies in DWLP_MSGRESULT; for the
    // direct messages the returned value is itself the result.
    if (handled) return ResultIsDirect(msg) ? handled : GetWindowLongPtrW(dialog, DWLP_MSGRESULT);
    // The procedure may have destroyed the dialog, and the defaults need a live window.
    if (!IsWindow(dialog)) return 0;
  }
  switch (msg) {
    // Closing is turned into a press of Cancel, so the procedure decides whether the dialog ends.
    // The command is sent even if there is no Cancel button, with a null control handle.
    case WM_CLOSE: {
      HWND cancel = GetDlgItem(dialog, IDCANCEL);
      SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), reinterpret_cast<LPARAM>(cancel));
      return 0;
    }
    // The low word carries the id and the high word the marker. Without a default button IDOK is
    // reported, so Enter still leads to a command.
    case DM_GETDEFID: {
      HWND def = DefaultButton(dialog);
      return def ? MAKELONG(static_cast<WORD>(GetDlgCtrlID(def)), DC_HASDEFID) : MAKELONG(IDOK, DC_HASDEFID);
    }
    case WM_INITDIALOG:
      return TRUE;
    default:
      return DefWindowProcW(dialog, msg, wParam, lParam);
  }
}

// Marks and hides the dialog but does not destroy it; the modal loop notices the mark, and
// DialogBoxParamW destroys the window afterwards. A second call replaces the result.
BOOL EndDialog(HWND dialog, INT_PTR result) {
  auto d = DataOf<DialogData>(dialog);
  if (!d) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  d->ended = true;
  d->result = result;
  ShowWindow(dialog, SW_HIDE);
  return TRUE;
}

// Looks at direct children and returns the first match, so of controls sharing an id the later
// ones cannot be reached this way.
HWND GetDlgItem(HWND dialog, int id) {
  for (HWND c = GetWindow(dialog, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT))
    if (GetDlgCtrlID(c) == id) return c;
  SetLastError(ERROR_INVALID_WINDOW_HANDLE);
  return nullptr;
}

int GetDlgCtrlID(HWND hwnd) { return static_cast<int>(GetWindowLongPtrW(hwnd, GWLP_ID)); }

BOOL SetDlgItemTextW(HWND dialog, int id, LPCWSTR text) {
  HWND c = GetDlgItem(dialog, id);
  return c ? SetWindowTextW(c, text) : FALSE;
}

UINT GetDlgItemTextW(HWND dialog, int id, LPWSTR buffer, int size) {
  HWND c = GetDlgItem(dialog, id);
  if (!c) {
    // Leaves an empty string, so that a caller who ignores the return value does not read stale
    // text.
    if (buffer && size > 0) buffer[0] = 0;
    return 0;
  }
  return static_cast<UINT>(GetWindowTextW(c, buffer, size));
}

// The same 32 bits are written in either reading: 0xFFFFFFFF becomes "-1" when signed and
// "4294967295" when not.
BOOL SetDlgItemInt(HWND dialog, int id, UINT value, BOOL isSigned) {
  std::wstring text = isSigned ? std::to_wstring(static_cast<int>(value)) : std::to_wstring(value);
  return SetDlgItemTextW(dialog, id, text.c_str());
}

// Zero is returned for failure as well as for the number 0; translated tells the two apart.
UINT GetDlgItemInt(HWND dialog, int id, BOOL* translated, BOOL isSigned) {
  wchar_t buf[64];
  if (translated) *translated = FALSE;
  if (!GetDlgItemTextW(dialog, id, buf, 64)) return 0;
  wchar_t* end = nullptr;
  long long v = std::wcstoll(buf, &end, 10);
  while (end && *end == L' ') ++end;
  // The whole text must be a number apart from surrounding spaces: "12 " gives 12, while "12x"
  // fails, and so does "-5" when unsigned is asked for.
  if (end == buf || (end && *end) || (!isSigned && v < 0)) return 0;
  if (translated) *translated = TRUE;
  return static_cast<UINT>(v);
}

LRESULT SendDlgItemMessageW(HWND dialog, int id, UINT msg, WPARAM wParam, LPARAM lParam) {
  HWND c = GetDlgItem(dialog, id);
  return c ? SendMessageW(c, msg, wParam, lParam) : 0;
}

BOOL CheckDlgButton(HWND dialog, int id, UINT check) {
  HWND c = GetDlgItem(dialog, id);
  if (!c) return FALSE;
  SendMessageW(c, BM_SETCHECK, check, 0);
  return TRUE;
}

UINT IsDlgButtonChecked(HWND dialog, int id) {
  HWND c = GetDlgItem(dialog, id);
  return c ? static_cast<UINT>(SendMessageW(c, BM_GETCHECK, 0, 0)) : 0;
}

// TRUE means the message has been dealt with here, so the caller must not dispatch it again.
BOOL IsDialogMessageW(HWND dialog, MSG* msg) {
  if (!msg || !IsWindow(dialog) || (msg->hwnd != dialog && !IsChild(dialog, msg->hwnd))) return FALSE;
  // Enter and Escape become button commands and do not reach the focused control. Enter asks the
  // dialog for its default id; Escape stands for IDCANCEL.
  if (msg->message == WM_KEYDOWN && (msg->wParam == 13 || msg->wParam == 27)) {
    int id = IDCANCEL;
    if (msg->wParam == 13) id = LOWORD(static_cast<DWORD_PTR>(SendMessageW(dialog, DM_GETDEFID, 0, 0)));
    SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(static_cast<WORD>(id), BN_CLICKED),
                 reinterpret_cast<LPARAM>(GetDlgItem(dialog, id)));
    return TRUE;
  }
  TranslateMessage(msg);
  DispatchMessageW(msg);
  return TRUE;
}

// Converts the rectangle in place, so calling it twice on the same one scales it twice.
BOOL MapDialogRect(HWND dialog, LPRECT rect) {
  if (!IsWindow(dialog) || !rect) return FALSE;
  rect->left = DialogUnitsX(rect->left);
  rect->right = DialogUnitsX(rect->right);
  rect->top = DialogUnitsY(rect->top);
  rect->bottom = DialogUnitsY(rect->bottom);
  return TRUE;
}

// The requested class set is not looked at; the system classes are made ready as one group.
BOOL InitCommonControlsEx(const INITCOMMONCONTROLSEX* icc) {
  if (!icc) return FALSE;
  EnsureSystemClasses();
  return TRUE;
}
