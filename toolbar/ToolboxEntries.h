// The embedded toolbar window of a tab, as the router drives it.
#pragma once

#include <string>

// Creates the tab's toolbar or shows it again; 2 when it is shown, 1 when it could not be.
int CreateOrShowToolbox(int browserIndex);
// Hides the tab's toolbar and gives IE's windows their own layout back.
void HideToolbox(int browserIndex);
// Reloads the tab's toolbar with the named theme; 1 when nothing was reloaded.
int ReloadToolbox(int browserIndex, const std::wstring& theme);
