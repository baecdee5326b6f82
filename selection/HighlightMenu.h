// The context menu of the selection's boxes (menu resource 210) and its command ids.
#pragma once

#include <string>

#include "vl/wintypes.h"

inline constexpr int kHighlightMenuId = 210;
inline constexpr UINT kHighlightMenuFlags = 0x1C0;  // return the command, send nothing, vertical

// The command name of a menu id, empty for an id the menu does not produce.
std::wstring HighlightCommandName(UINT id);
// Loads, translates and shows the menu at the screen point; the chosen id, 0 when dismissed.
UINT TrackHighlightMenu(HWND owner, int screenX, int screenY);
