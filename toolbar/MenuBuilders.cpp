/*
 * Turns lists of names into Win32 pop-up menus, flat or nested. The name at index i owns the id
 * first + i even when it is not placed, so subtracting first from a chosen id gives the index
 * back. The caller owns the returned menu, and destroying it also destroys the attached submenus.
 */
#include "toolbar/MenuBuilders.h"

#include <algorithm>

namespace {

bool IsSeparator(const std::wstring& label) { return label == kMenuSeparatorName; }

void Append(HMENU menu, const std::wstring& label, UINT id) {
  if (IsSeparator(label)) AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
  else AppendMenuW(menu, MF_STRING, id, label.c_str());
}

int LevelOf(const std::wstring& name, wchar_t sep) {
  return static_cast<int>(std::count(name.begin(), name.end(), sep));
}

// With "/" as sep, "a/b" is labelled "b", but "a/" stays whole because its label would be empty.
std::wstring LabelOf(const std::wstring& name, wchar_t sep) {
  const std::size_t at = name.rfind(sep);
  if (at == std::wstring::npos || at + 1 == name.size()) return name;
  return name.substr(at + 1);
}

// The current entry is checked, and greyed unless it only holds deeper entries; an entry the
// current one lies below is checked.
UINT MarkOf(const std::vector<std::wstring>& names, std::size_t i, const std::wstring& current, wchar_t sep) {
  const std::wstring& name = names[i];
  if (name == current) {
    // Only the next name in the list decides: with "a" current, a following "a/b" keeps "a"
    // enabled so that its submenu can open.
    const bool holder = i + 1 < names.size() && LevelOf(names[i + 1], sep) > LevelOf(name, sep);
    return holder ? MFS_CHECKED : MFS_CHECKED | MFS_GRAYED;
  }
  return current.rfind(name, 0) == 0 ? MFS_CHECKED : 0;
}

}  // namespace

// Replaces the item's whole state, so flags that belong together must come in one value.
void SetMenuItemState(HMENU menu, UINT id, UINT state) {
  MENUITEMINFOW info;
  info.fMask = MIIM_STATE;
  info.fState = state;
  SetMenuItemInfoW(menu, id, FALSE, &info);
}

bool SetMenuItemSubmenu(HMENU menu, UINT id, HMENU sub) {
  MENUITEMINFOW info;
  info.fMask = MIIM_SUBMENU;
  info.hSubMenu = sub;
  return SetMenuItemInfoW(menu, id, FALSE, &info) != FALSE;
}

HMENU BuildNameMenu(const std::vector<std::wstring>& names, const std::wstring& current, UINT first) {
  if (names.empty()) return nullptr;
  HMENU menu = CreatePopupMenu();
  for (std::size_t i = 0; i < names.size(); ++i) {
    const UINT id = first + static_cast<UINT>(i);
    Append(menu, names[i], id);
    // A separator was appended without its id, so there is no item to check.
    if (!IsSeparator(names[i]) && names[i] == current) SetMenuItemState(menu, id, MFS_CHECKED);
  }
  return menu;
}

HMENU BuildTreeMenu(const std::vector<std::wstring>& names, const std::wstring& current, UINT first, wchar_t sep) {
  if (names.empty() || LevelOf(names[0], sep) != 0) return nullptr;
  HMENU menus[kMaxMenuLevels] = {CreatePopupMenu()};
  int previous = 0;
  // The last placed entry: a deeper entry hangs below it, so a skipped one never becomes a title.
  UINT holderId = 0;
  bool holderIsSeparator = true;
  for (std::size_t i = 0; i < names.size(); ++i) {
    const UINT id = first + static_cast<UINT>(i);
    const int level = LevelOf(names[i], sep);
    // A skipped entry leaves previous alone: after "a", "a/b/c" is dropped and "a/b" can still
    // follow.
    if (level >= kMaxMenuLevels || level > previous + 1) continue;
    const std::wstring label = LabelOf(names[i], sep);
    // For "a", "a/b", "a/c", "d", the second name opens a submenu on "a", the third joins it
    // through menus[1], and "d" returns to menus[0]. A later "d/e" replaces menus[1] with a new
    // submenu.
    if (level == previous + 1) {
      // A separator cannot hold a submenu; what would hang below it has nowhere to go.
      if (holderIsSeparator) continue;
      HMENU sub = CreatePopupMenu();
      if (!SetMenuItemSubmenu(menus[previous], holderId, sub)) {
        // An unattached submenu has no owner to destroy it.
        DestroyMenu(sub);
        continue;
      }
      menus[level] = sub;
    }
    Append(menus[level], label, id);
    if (!IsSeparator(label))
      if (UINT mark = MarkOf(names, i, current, sep)) SetMenuItemState(menus[level], id, mark);
    previous = level;
    holderId = id;
    holderIsSeparator = IsSeparator(label);
  }
  return menus[0];
}
