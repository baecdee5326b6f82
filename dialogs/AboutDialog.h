// The About dialog: product name, version and copyright from the library's version block, and a
// shortcut to the update page.
#pragma once

#include <string>

#include "vl/windialogs.h"

inline constexpr int kAboutDialogId = 215;
inline constexpr int kAboutTextId = 202;
inline constexpr int kAboutCheckUpdateId = 204;

class AboutDialog {
 public:
  // IDOK, IDCANCEL (Escape) or kAboutCheckUpdateId.
  INT_PTR DoModal(HWND parent);

  // Every "#ProductName#", "#ProductVersion#" and "#LegalCopyright#" replaced by the version values.
  static std::wstring FillPlaceholders(std::wstring text, const std::wstring& name, const std::wstring& version,
                                       const std::wstring& copyright);

 private:
  static INT_PTR Proc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
  static void Initialize(HWND dialog);
};
