// Showing, hiding and reloading a tab's embedded toolbar above IE's document view.
#pragma once

#include <string>

#include "vl/shdocvw.h"
#include "vl/winwindows.h"

// 0 when the toolbar is created or shown again, -1 otherwise.
int CreateToolbarWindow(IWebBrowser2* browser);
// 0 when the toolbar was hidden and the page has its space back, -1 otherwise.
int HideToolbarWindow(IWebBrowser2* browser);
// Switches to the theme folder named (one existing folder name); anything else changes nothing.
// The result of showing the toolbar again, 0 when it was not shown, -1 when nothing was done.
int ReloadToolbar(IWebBrowser2* browser, const std::wstring& theme);

// The window procedure put on IE's document view while the toolbar is shown.
LRESULT DocumentViewHook(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);

// The toolbar page of a theme for the current language: the URL the toolbar loads and the file.
std::wstring ToolbarPageUrl(const std::wstring& theme, const std::wstring& language);
std::wstring ToolbarPageFile(const std::wstring& theme, const std::wstring& language);

struct ThemeMarkers {
  bool hasHeight = false;
  bool hasStyle = false;
  long height = 0;  // already limited to 10..100
  long style = 0;
};
// The markers "toolbox_height=" and "toolbox_style=" among the first bytes of a theme page.
ThemeMarkers ReadThemeMarkers(const char* bytes, std::size_t count);
