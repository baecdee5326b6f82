// The toolbar page's menus: the Toolbox menu (themes, languages, settings), the page-style menu and
// the menus the page defines with OPTION elements. A choice becomes a toolbar command for the tab.
#pragma once

#include <string>
#include <vector>

#include "vl/mshtml.h"
#include "vl/winmenus.h"

class Toolbox;

class ToolbarMenus {
 public:
  explicit ToolbarMenus(Toolbox& toolbox) : toolbox_(toolbox) {}

  // 0 when a menu was shown (the event is cancelled), 1 when the click goes on.
  int OnClick(IHTMLEventObj* event);
  // 1 over a link (no menu at all), else the Toolbox menu's result.
  int OnContextMenu(IHTMLEventObj* event);

  int ShowToolboxMenu(int x, int y);
  int ShowPageStyleMenu(IHTMLEventObj* event, const std::wstring& align);
  int ShowPageMenu(IHTMLEventObj* event, const std::wstring& name, const std::wstring& align);
  // The entries of the page's menu definition (the element with that id); -1 without one.
  int CollectMenuOptions(const std::wstring& name, std::vector<std::wstring>* labels,
                         std::vector<std::wstring>* values, int depth = 0);

 private:
  bool ClickedRect(IHTMLEventObj* event, RECT* out);
  UINT Track(HMENU menu, int x, int y, bool rightAligned);
  void NavigateTabToCommand(const std::wstring& url);

  Toolbox& toolbox_;
};

// A flat menu of names from the first id; "-----" is a separator; the current name is checked.
HMENU BuildNameMenu(const std::vector<std::wstring>& names, const std::wstring& current, UINT first);
// Names whose level is their count of separator characters; an entry before a deeper one holds it.
HMENU BuildTreeMenu(const std::vector<std::wstring>& names, const std::wstring& current, UINT first, wchar_t sep);
