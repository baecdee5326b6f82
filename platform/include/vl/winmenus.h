// Menus: built in code or loaded from a module's resources, items by command or by position,
// and pop-up tracking, where the UI driver plays the user's choice.
#pragma once

#include "vl/winwindows.h"

// Declares the menu calls with the flags and structures they take. An item is addressed by command
// id or by position, chosen through a byPosition argument or through MF_BYPOSITION in the flags.
// Its content is described either by a MENUITEMINFOW, whose fMask says which fields count, or by
// MF_ flags with an id or submenu and a text. A finished menu goes to TrackPopupMenu or
// TrackPopupMenuEx together with its owner window.
inline constexpr UINT WM_INITMENUPOPUP = 0x0117;
inline constexpr UINT MIIM_STATE = 0x001, MIIM_ID = 0x002, MIIM_SUBMENU = 0x004, MIIM_CHECKMARKS = 0x008,
                      MIIM_TYPE = 0x010, MIIM_DATA = 0x020, MIIM_STRING = 0x040, MIIM_BITMAP = 0x080,
                      MIIM_FTYPE = 0x100;
inline constexpr UINT MFT_STRING = 0x0000, MFT_RADIOCHECK = 0x0200, MFT_SEPARATOR = 0x0800;
// Zero states such as MFS_ENABLED cannot be tested with &; check that the MFS_GRAYED bits are
// clear instead. MFS_GRAYED is 3, which is MF_GRAYED | MF_DISABLED.
inline constexpr UINT MFS_ENABLED = 0x0000, MFS_UNCHECKED = 0x0000, MFS_GRAYED = 0x0003, MFS_DISABLED = 0x0003,
                      MFS_CHECKED = 0x0008, MFS_HILITE = 0x0080, MFS_DEFAULT = 0x1000;
// MF_BYCOMMAND is 0, so flags without MF_BYPOSITION mean a command id: MF_GRAYED alone (0x0001)
// greys by id, 0x0401 by position.
inline constexpr UINT MF_BYCOMMAND = 0x0000, MF_BYPOSITION = 0x0400, MF_STRING = 0x0000, MF_ENABLED = 0x0000,
                      MF_GRAYED = 0x0001, MF_DISABLED = 0x0002, MF_UNCHECKED = 0x0000, MF_CHECKED = 0x0008,
                      MF_POPUP = 0x0010, MF_SEPARATOR = 0x0800;
inline constexpr UINT TPM_LEFTBUTTON = 0x0000, TPM_RIGHTBUTTON = 0x0002, TPM_LEFTALIGN = 0x0000,
                      TPM_CENTERALIGN = 0x0004, TPM_RIGHTALIGN = 0x0008, TPM_TOPALIGN = 0x0000,
                      TPM_VCENTERALIGN = 0x0010, TPM_BOTTOMALIGN = 0x0020, TPM_HORIZONTAL = 0x0000,
                      TPM_VERTICAL = 0x0040, TPM_NONOTIFY = 0x0080, TPM_RETURNCMD = 0x0100;

struct MENUITEMINFOW {
  // Filled in by the initializer; clearing the whole structure with memset would wipe the size.
  UINT cbSize = sizeof(MENUITEMINFOW);
  UINT fMask = 0;
  UINT fType = 0;
  UINT fState = 0;
  UINT wID = 0;
  HMENU hSubMenu = nullptr;
  HBITMAP hbmpChecked = nullptr;
  HBITMAP hbmpUnchecked = nullptr;
  ULONG_PTR dwItemData = 0;
  LPWSTR dwTypeData = nullptr;
  UINT cch = 0;
  HBITMAP hbmpItem = nullptr;
};
using MENUITEMINFO = MENUITEMINFOW;

struct TPMPARAMS {
  UINT cbSize = sizeof(TPMPARAMS);
  RECT rcExclude;
};

HMENU CreateMenu();
HMENU CreatePopupMenu();
BOOL DestroyMenu(HMENU menu);
BOOL IsMenu(HMENU menu);
HMENU LoadMenuW(HINSTANCE module, LPCWSTR name);
int GetMenuItemCount(HMENU menu);
UINT GetMenuItemID(HMENU menu, int position);
HMENU GetSubMenu(HMENU menu, int position);
BOOL GetMenuItemInfoW(HMENU menu, UINT item, BOOL byPosition, MENUITEMINFOW* info);
BOOL SetMenuItemInfoW(HMENU menu, UINT item, BOOL byPosition, const MENUITEMINFOW* info);
BOOL InsertMenuItemW(HMENU menu, UINT item, BOOL byPosition, const MENUITEMINFOW* info);
BOOL AppendMenuW(HMENU menu, UINT flags, UINT_PTR idOrSubmenu, LPCWSTR text);
BOOL InsertMenuW(HMENU menu, UINT position, UINT flags, UINT_PTR idOrSubmenu, LPCWSTR text);
BOOL ModifyMenuW(HMENU menu, UINT position, UINT flags, UINT_PTR idOrSubmenu, LPCWSTR text);
BOOL DeleteMenu(HMENU menu, UINT position, UINT flags);  // destroys a submenu it removes
BOOL RemoveMenu(HMENU menu, UINT position, UINT flags);  // leaves a submenu alive
// The result is unsigned, so -1 arrives as 0xFFFFFFFF and a "< 0" test never catches it.
DWORD CheckMenuItem(HMENU menu, UINT item, UINT flags);  // previous MF_CHECKED state, or -1
// Both -1 and a previously greyed state are nonzero, so a plain truth test cannot tell failure
// from success; 0 means the item was enabled.
BOOL EnableMenuItem(HMENU menu, UINT item, UINT flags);  // previous MF_GRAYED/MF_DISABLED, or -1
UINT GetMenuState(HMENU menu, UINT item, UINT flags);
int GetMenuStringW(HMENU menu, UINT item, LPWSTR buffer, int size, UINT flags);
BOOL TrackPopupMenu(HMENU menu, UINT flags, int x, int y, int reserved, HWND owner, const RECT* unused);
BOOL TrackPopupMenuEx(HMENU menu, UINT flags, int x, int y, HWND owner, TPMPARAMS* params);

// These short names are references to the W functions, not macros, so a class member called
// LoadMenu keeps its own name.
inline constexpr auto& LoadMenu = LoadMenuW;
inline constexpr auto& GetMenuItemInfo = GetMenuItemInfoW;
inline constexpr auto& SetMenuItemInfo = SetMenuItemInfoW;
inline constexpr auto& InsertMenuItem = InsertMenuItemW;
inline constexpr auto& AppendMenu = AppendMenuW;
inline constexpr auto& InsertMenu = InsertMenuW;
inline constexpr auto& ModifyMenu = ModifyMenuW;
inline constexpr auto& GetMenuString = GetMenuStringW;

namespace vl {
// Number of menus alive; for leak checks.
std::size_t MenuCount();
}  // namespace vl
