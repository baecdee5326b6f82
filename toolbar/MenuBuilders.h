// Pop-up menus built from lists of names, as the toolbar's menus show themes, languages, page styles
// and the page's own menu definitions. "-----" is a separator wherever it appears.
#pragma once

#include <string>
#include <vector>

#include "vl/winmenus.h"

inline constexpr const wchar_t* kMenuSeparatorName = L"-----";
// The tree builder keeps one open menu per level: names deeper than level 9 are not placed.
inline constexpr int kMaxMenuLevels = 10;

// A flat menu of names from the first id; the current name is checked. Null for no names.
HMENU BuildNameMenu(const std::vector<std::wstring>& names, const std::wstring& current, UINT first);

// Names whose level is their count of sep characters, labelled by the text after the last one. The
// entry before a deeper one becomes its submenu title. Entries more than one level deeper than the
// last placed entry, deeper than level 9, or below a separator are not placed. Null for no names or
// a first name that is not at level 0.
HMENU BuildTreeMenu(const std::vector<std::wstring>& names, const std::wstring& current, UINT first, wchar_t sep);

// Item helpers by command id.
void SetMenuItemState(HMENU menu, UINT id, UINT state);
bool SetMenuItemSubmenu(HMENU menu, UINT id, HMENU sub);
