// Toolbar command URLs are commands only when the add-on itself sends them (the toolbar's buttons,
// its menus). A page that links to the same URL must not be able to run commands, so the add-on's
// own navigation is announced here and the browser sink accepts only an announced one.
#pragma once

#include <string>

#include "vl/shdocvw.h"

inline constexpr const wchar_t* kToolbarUrlPrefix = L"vellora://$toolbar/";

// Asks the tab's browser to navigate to a toolbar command URL on the add-on's behalf.
HRESULT NavigateToToolbarCommand(IWebBrowser2* browser, const std::wstring& url);
// True once for the navigation that NavigateToToolbarCommand is making right now.
bool ConsumeToolbarNavigation(IWebBrowser2* browser, const std::wstring& url);
