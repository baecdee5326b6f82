// The Toolbox menu (menu resource 209): themes, languages, options, updates, what was removed and
// remembering it for the site (and applying it, greyed while the page's site keeps nothing), home,
// help and about.
// Choosing a theme or a language reloads the toolbar; the other entries become toolbar commands.
#pragma once

#include <string>
#include <vector>

#include "vl/winmenus.h"

class Toolbox;

class ToolboxMenu {
 public:
  // The installed themes and languages.
  explicit ToolboxMenu(Toolbox& toolbox);
  // Themes are the sub-folders of themesFolder; languages the "*.xml" files of languagesFolder.
  ToolboxMenu(Toolbox& toolbox, std::wstring themesFolder, std::wstring languagesFolder);

  // Shows the menu with its top-right corner at the screen point: 1 without the menu resource,
  // else 0 (the event is cancelled).
  int Show(int x, int y);

 private:
  void AddThemes(HMENU popup);
  void AddLanguages(HMENU popup);
  void GreyApplyRemembered(HMENU popup);
  std::wstring CommandOf(UINT id);
  void SwitchLanguage(const std::wstring& name);

  Toolbox& toolbox_;
  std::wstring languagesFolder_;
  std::vector<std::wstring> themes_;
  std::vector<std::wstring> languages_;
};
