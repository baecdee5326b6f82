// Every registry setting the add-on reads or writes, with its type, root and default: the one place
// the rest of the code names them. Paths are full paths below their root; the value name is the part
// after the last backslash. Use them through Setting():
//   auto theme = Setting(settings::ThemeName, registry_value::kNoSaveOnExit);   // read-only use
#pragma once

#include <string>
#include <string_view>

#include "settings/RegistryValue.h"

namespace settings {

enum class Root { CurrentUser, LocalMachine, ClassesRoot };
HKEY RootKey(Root root);

struct IntSetting {
  const wchar_t* path;
  LONG defaultValue;
  Root root = Root::CurrentUser;
};

struct StringSetting {
  const wchar_t* path;
  const wchar_t* defaultValue;
  Root root = Root::CurrentUser;
};

// The product key below HKEY_CURRENT_USER (and, as machine-wide defaults, below HKEY_LOCAL_MACHINE).
inline constexpr const wchar_t* kProductKey = L"Software\\Wendro\\Vellora";

#define VL_PRODUCT_PATH(name) L"Software\\Wendro\\Vellora\\" name

// Interface language file name without ".xml"; empty: the built-in English texts.
inline constexpr StringSetting Language{VL_PRODUCT_PATH(L"Language"), L""};
// Toolbar theme folder, the style number and height handed to the toolbar page.
inline constexpr StringSetting ThemeName{VL_PRODUCT_PATH(L"Theme\\Name"), L"Orange"};
inline constexpr IntSetting ThemeStyle{VL_PRODUCT_PATH(L"Theme\\Style"), 0};
inline constexpr IntSetting ThemeHeight{VL_PRODUCT_PATH(L"Theme\\Height"), 28};  // when the toolbar is created
inline constexpr LONG kThemeHeightOnReload = 26;                                 // default when it is reloaded
// Page style of Grab (and of Format's default) and of Grab Links; empty: no style.
inline constexpr StringSetting PageStyleGrab{VL_PRODUCT_PATH(L"PageStyle\\Grab"), L"Novel"};
inline constexpr StringSetting PageStyleGrabLinks{VL_PRODUCT_PATH(L"PageStyle\\GrabLinks"), L"Novel"};
// 1: weekly automatic update check; 0: never.
inline constexpr IntSetting AutoUpdate{VL_PRODUCT_PATH(L"AutoUpdate"), 1};
// Base URL (ending in "/") of the help, home and update pages and of the update feed. The default
// reaches no one: an installation names its own server.
inline constexpr StringSetting Server{VL_PRODUCT_PATH(L"Server"), L"http://updates.vellora.invalid/"};
// Times of the last successful and the last failed update check, "%Y-%m-%d %H:%M:%S" in UTC.
inline constexpr StringSetting LastCheckTime{VL_PRODUCT_PATH(L"LastCheckTime"), L""};
inline constexpr StringSetting LastCheckErrorTime{VL_PRODUCT_PATH(L"LastCheckErrorTime"), L""};
inline constexpr const wchar_t* kTimeFormat = L"%Y-%m-%d %H:%M:%S";
// Product version the data folders were last set up for.
inline constexpr StringSetting Version{VL_PRODUCT_PATH(L"Version"), L""};
// Sender and recipient of mailed pages.
inline constexpr StringSetting MailFrom{VL_PRODUCT_PATH(L"Mail\\From"), L""};
inline constexpr StringSetting MailTo{VL_PRODUCT_PATH(L"Mail\\To"), L""};
// When the toolbar opens: 1 Auto Select, 2 Grab, other values nothing; selection mode 0 default,
// 1 track, 2 text, 3 rect.
inline constexpr IntSetting InitOperation{VL_PRODUCT_PATH(L"Operate\\InitOperation"), 1};
inline constexpr IntSetting InitMode{VL_PRODUCT_PATH(L"Operate\\InitMode"), 1};
// Hot keys: enabled flag, virtual-key code, modifier bits 1 Shift, 2 Ctrl, 4 Alt.
inline constexpr IntSetting QuickSwitch{VL_PRODUCT_PATH(L"Operate\\QuickSwitch"), 0};
inline constexpr IntSetting QuickSwitchHotKeyCode{VL_PRODUCT_PATH(L"Operate\\QuickSwitchHotKeyCode"), 81};  // Q
inline constexpr IntSetting QuickSwitchHotKeyModifiers{VL_PRODUCT_PATH(L"Operate\\QuickSwitchHotKeyModifiers"), 2};
inline constexpr IntSetting ToolbarSwitch{VL_PRODUCT_PATH(L"Operate\\ToolbarSwitch"), 1};
inline constexpr IntSetting ToolbarSwitchHotKeyCode{VL_PRODUCT_PATH(L"Operate\\ToolbarSwitchHotKeyCode"), 119};  // F8
inline constexpr IntSetting ToolbarSwitchHotKeyModifiers{VL_PRODUCT_PATH(L"Operate\\ToolbarSwitchHotKeyModifiers"), 2};
// Auto Select's content finder: 0 the geometric finder alone; 1 its choice checked against the
// text-score finder on the same page.
inline constexpr IntSetting AutoSelectFinder{VL_PRODUCT_PATH(L"Operate\\AutoSelectFinder"), 1};
// 0 disables every rectangle-drag operator.
inline constexpr IntSetting RightButton{VL_PRODUCT_PATH(L"Operate\\RightButton"), 1};
// Grab Links: pages fetched at once, attempts per page, time-out handed to each request.
inline constexpr IntSetting RequestNumber{VL_PRODUCT_PATH(L"Request\\Number"), 2};
inline constexpr IntSetting RequestRetry{VL_PRODUCT_PATH(L"Request\\Retry"), 3};
inline constexpr IntSetting RequestTimeout{VL_PRODUCT_PATH(L"Request\\Timeout"), 20};
// 0 keeps Grab Links to plain "http:" pages; otherwise "https:" links are fetched too.
inline constexpr IntSetting RequestHttps{VL_PRODUCT_PATH(L"Request\\Https"), 1};
// Printed copies: link addresses 0 not written, 1 after each link, 2 as numbered notes at the end;
// 1 puts the title, address, date and page numbers in the margins.
inline constexpr IntSetting PrintLinkAddresses{VL_PRODUCT_PATH(L"Print\\LinkAddresses"), 0};
inline constexpr IntSetting PrintHeaderFooter{VL_PRODUCT_PATH(L"Print\\HeaderFooter"), 0};
// Paper of printed copies: "A4" or "Letter"; empty: the locale's. Margin on every side in millimetres
// (0 to 50); -1: the page style's.
inline constexpr StringSetting PrintPaper{VL_PRODUCT_PATH(L"Print\\Paper"), L""};
inline constexpr IntSetting PrintMargin{VL_PRODUCT_PATH(L"Print\\Margin"), -1};
inline constexpr LONG kMaxPrintMargin = 50;

#undef VL_PRODUCT_PATH

// Values outside the product key.
inline constexpr StringSetting AppDataFolder{
    L"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders\\AppData", L""};
// The browser's version; its first character is the major version.
inline constexpr StringSetting BrowserVersion{L"Software\\Microsoft\\Internet Explorer\\Version", L"",
                                              Root::LocalMachine};
// "<extension>\Content Type" below HKEY_CLASSES_ROOT, default "": the MIME type of a file extension.
std::wstring ContentTypePath(std::wstring_view extension);
inline constexpr Root kContentTypeRoot = Root::ClassesRoot;

}  // namespace settings

// One short-lived typed value for a setting of the table.
inline registry_int<long> Setting(const settings::IntSetting& s, WORD flags = 0) {
  return registry_int<long>(s.path, settings::RootKey(s.root), s.defaultValue, flags);
}
inline registry_string<std::wstring> Setting(const settings::StringSetting& s, WORD flags = 0) {
  return registry_string<std::wstring>(s.path, settings::RootKey(s.root), s.defaultValue, flags);
}
