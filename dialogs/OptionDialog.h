// The Options dialog: interface language, toolbar theme, default grab style and the weekly update
// check. It only edits its four fields; RunOptions reads and writes the settings around it.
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

// The fixed list entries; never translated.
inline constexpr const wchar_t* kDefaultLanguageEntry = L"Default";
inline constexpr const wchar_t* kNoPageStyleEntry = L"None";
inline constexpr const wchar_t* kListSeparator = L"----------";

class OptionDialog {
 public:
  int autoUpdate = 0;
  std::wstring language;   // empty: the built-in English texts
  std::wstring pageStyle;  // empty: none
  std::wstring theme;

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
  void ReadControls(HWND dialog);
  void Reset(HWND dialog);
};

// The "command-toolbar-config" action: the dialog over the tab's browser, then the settings, the
// language and the toolbar. Always 2.
int RunOptions(int browserIndex);
