// The toolbar page's menus: a click on an element whose "menu" attribute (on it or an ancestor) names
// a menu opens the Toolbox menu, the page-style menu or a menu the page defines with OPTION elements;
// a right click outside links opens the Toolbox menu. A choice becomes a toolbar command for the tab.
#pragma once

#include <string>
#include <vector>

#include "vl/mshtml.h"
#include "vl/winmenus.h"

class Toolbox;

class ToolbarMenus {
 public:
  explicit ToolbarMenus(Toolbox& toolbox) : toolbox_(toolbox) {}

  // The Toolbox's click and right-click handlers: 0 when a menu function took the event (it is
  // cancelled), 1 when it goes on (an ordinary link navigates).
  int OnClick(IHTMLEventObj* event);
  int OnContextMenu(IHTMLEventObj* event);

  // The Toolbox menu with its top-right corner at the screen point.
  int ShowToolboxMenu(int x, int y);
  // The Toolbox menu below the clicked element, right-aligned.
  int ShowSettingMenu(IHTMLEventObj* event);
  int ShowPageStyleMenu(IHTMLEventObj* event, const std::wstring& align);
  int ShowPageMenu(IHTMLEventObj* event, const std::wstring& name, const std::wstring& align);

  // The labels and commands of the page's menu definition (the element with that id), sub-levels
  // as "label/sub label" right after their entry. The number of its own OPTION elements, or -1
  // without a page or such an element.
  int CollectMenuOptions(const std::wstring& name, std::vector<std::wstring>* labels,
                         std::vector<std::wstring>* values);

  // Hands a toolbar command URL to the tab's browser; nothing for an empty one.
  void NavigateTabToCommand(const std::wstring& url);

 private:
  struct Collecting {
    std::vector<std::wstring> chain;  // the definitions being collected, outermost first
    std::size_t budget = 0;           // OPTION elements that may still be read
  };
  int Collect(const std::wstring& name, std::vector<std::wstring>* labels, std::vector<std::wstring>* values,
              Collecting* state);
  bool ClickedRect(IHTMLEventObj* event, RECT* out);
  UINT TrackBelow(HMENU menu, const RECT& r, const std::wstring& align);
  std::wstring ModeValue();

  Toolbox& toolbox_;
};
