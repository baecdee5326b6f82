// IE's own windows of a tab, found by class below the top-level window; where they sit depends on
// the IE major version.
#pragma once

#include "vl/shdocvw.h"
#include "vl/winwindows.h"

// The major version from the machine's IE version value, cached once known; -1 while it is empty.
int GetIEMajorVersion();
// The page window when the whole chain is found; the out values are set as each window is found.
HWND FindTabWindows(HWND topLevel, HWND* tabWindow, HWND* documentView);
HWND FindBrowserWindows(IWebBrowser2* browser, HWND* topLevel, HWND* tabWindow, HWND* documentView);
// The current tab's browser-bar window, or null.
HWND FindBrowserBar(HWND topLevel);
