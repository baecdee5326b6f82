// Static text, edit boxes and buttons (push buttons, check boxes, radio buttons, group boxes).
#include "Controls.h"
#include "vl/text.h"

namespace vl::win {
namespace {

// The button kind is a number in the low style bits. Without the mask a flag such as BS_MULTILINE
// would make every comparison with a kind fail.
DWORD TypeOf(HWND h) { return static_cast<DWORD>(GetWindowLongPtrW(h, GWL_STYLE)) & BS_TYPEMASK; }

void Notify(HWND h, WORD code) {
  HWND parent = GetParent(h);
  if (parent)
    SendMessageW(parent, WM_COMMAND, MAKEWPARAM(static_cast<WORD>(GetDlgCtrlID(h)), code), reinterpret_cast<LPARAM>(h));
}

// Changes the stored state directly, so the siblings get no message and the parent hears nothing
// about them.
void UncheckRadioSiblings(HWND h) {
  for (HWND s = GetWindow(h, GW_HWNDFIRST); s; s = GetWindow(s, GW_HWNDNEXT)) {
    if (s == h || ClassKeyOf(s) != L"button" || TypeOf(s) != BS_AUTORADIOBUTTON) continue;
    if (auto d = DataOf<ButtonData>(s)) d->check = BST_UNCHECKED;
  }
}

LRESULT ButtonProc(HWND h, UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_NCCREATE:
      EnsureData<ButtonData>(h);
      break;
    case BM_GETCHECK:
    case BM_GETSTATE: {
      auto d = DataOf<ButtonData>(h);
      return d ? d->check : 0;
    }
    case BM_SETCHECK: {
      if (auto d = DataOf<ButtonData>(h)) d->check = static_cast<UINT>(wParam);
      // Checking a radio button from code clears the others too, but unlike BM_CLICK it sends no
      // BN_CLICKED.
      if (wParam == BST_CHECKED && TypeOf(h) == BS_AUTORADIOBUTTON) UncheckRadioSiblings(h);
      return 0;
    }
    case BM_SETSTYLE: {
      LONG_PTR style = GetWindowLongPtrW(h, GWL_STYLE);
      // Only the low 16 bits are replaced; the WS_ bits above them, such as WS_VISIBLE, are kept.
      SetWindowLongPtrW(h, GWL_STYLE,
                        (style & ~static_cast<LONG_PTR>(0xFFFF)) | static_cast<LONG_PTR>(wParam & 0xFFFF));
      return 0;
    }
    case BM_CLICK: {
      if (!IsWindowEnabled(h) || !IsWindowVisible(h)) return 0;  // the user cannot click it
      auto d = DataOf<ButtonData>(h);
      switch (TypeOf(h)) {
        case BS_AUTOCHECKBOX:
          d->check = d->check == BST_CHECKED ? BST_UNCHECKED : BST_CHECKED;
          break;
        case BS_AUTO3STATE:
          // Cycles 0, 1, 2, 0: unchecked, checked, indeterminate.
          d->check = (d->check + 1) % 3;
          break;
        case BS_AUTORADIOBUTTON:
          d->check = BST_CHECKED;
          UncheckRadioSiblings(h);
          break;
        case BS_GROUPBOX:
          return 0;
        // Non-automatic kinds keep their state; the parent may change it on the notification.
        default:
          break;
      }
      // Sent after the state change, so a handler asking for BM_GETCHECK sees the new value.
      Notify(h, BN_CLICKED);
      return 0;
    }
    default:
      break;
  }
  return DefWindowProcW(h, msg, wParam, lParam);
}

}  // namespace

std::wstring ClassKeyOf(HWND hwnd) {
  auto w = WindowManager::Instance().Get(hwnd);
  // Lower-cased, so compare with lower-case names. An unknown window gives an empty string.
  return w ? ToLowerAscii(w->wndClass->name) : std::wstring();
}

void RegisterButtonClass() { RegisterSystemClass(L"Button", ButtonProc); }
void RegisterStaticClass() { RegisterSystemClass(L"Static", DefWindowProcW); }
void RegisterEditClass() { RegisterSystemClass(L"Edit", DefWindowProcW); }

}  // namespace vl::win
