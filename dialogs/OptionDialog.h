// The Options dialog: interface language, toolbar theme, default grab style, the weekly update
// check and how pages are printed (link addresses, header and footer, paper, margin). It only edits
// its fields; RunOptions reads and writes the settings around it.
#pragma once

#include <string>
#include <vector>

#include "vl/windialogs.h"

inline constexpr int kOptionDialogId = 212;
inline constexpr int kOptionAutoUpdateId = 206;
inline constexpr int kOptionLanguageId = 207;
inline constexpr int kOptionThemeId = 208;
inline constexpr int kOptionPageStyleId = 209;
inline constexpr int kOptionResetId = 237;
inline constexpr int kOptionLinkAddressesId = 240;
inline constexpr int kOptionPaperId = 241;
inline constexpr int kOptionMarginId = 242;
inline constexpr int kOptionHeaderFooterId = 243;

// The fixed list entries; never translated.
inline constexpr const wchar_t* kDefaultLanguageEntry = L"Default";
inline constexpr const wchar_t* kNoPageStyleEntry = L"None";
inline constexpr const wchar_t* kListSeparator = L"----------";
// The link-address entries in the order of the setting's values (off, after each link, notes), in
// English; the dialog shows them in the interface language.
inline constexpr const wchar_t* kLinkAddressEntries[] = {L"Off", L"After each link", L"As numbered notes"};
// The paper entries: the locale's, then the setting's values.
inline constexpr const wchar_t* kLocalePaperEntry = L"Default";
inline constexpr const wchar_t* kPaperEntries[] = {L"A4", L"Letter"};

class OptionDialog {
 public:
  int autoUpdate = 0;
  std::wstring language;   // empty: the built-in English texts
  std::wstring pageStyle;  // empty: none
  std::wstring theme;
  int linkAddresses = 0;  // 0 off, 1 after each link, 2 numbered notes
  int headerFooter = 0;
  std::wstring paper;  // "A4", "Letter"; empty: the locale's
  long margin = -1;    // millimetres; -1: the page style's

  // IDOK (the fields then hold the user's choice) or IDCANCEL.
  INT_PTR DoModal(HWND parent);

  // The entries of the three lists as the dialog shows them.
  static std::vector<std::wstring> LanguageEntries();
  static std::vector<std::wstring> ThemeEntries();
  static std::vector<std::wstring> PageStyleEntries();

 private:
  static INT_PTR Proc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
  void Initialize(HWND dialog);
  void LoadControls(HWND dialog);
  // False, with the dialog left open and a message shown, when the margin is not one.
  bool ReadControls(HWND dialog);
  void Reset(HWND dialog);
};

// The "command-toolbar-config" action: the dialog over the tab's browser, then the settings, the
// language and the toolbar. Always 2.
int RunOptions(int browserIndex);
