// Binds every command name ("command-...") to one action on one tab, named by its browser index.
#pragma once

#include <string>
#include <vector>

#include "host/CommandResult.h"
#include "vl/shdocvw.h"

class ClipSelection;

// Which row a name matches (1 to 48, in the table's order; 0 for none) and the argument the row's
// action receives: the tail of a prefix row as written, or the row's own fixed argument.
struct RouteMatch {
  int row = 0;
  std::wstring argument;
};
RouteMatch MatchRoute(const std::wstring& name);
// Every row's name in the table's order; a row that takes an argument ends in "/".
std::vector<std::wstring> RouteNames();

// The first row that matches the name runs; 1 when none does.
CommandResult RouteCommand(const std::wstring& name, int browserIndex);
// For a browser at hand (the browser sink, the IE button): the router, then the page's selection.
CommandResult RunBrowserCommand(const std::wstring& name, IWebBrowser2* browser);
// For names a page's selection does not handle itself.
CommandResult RunSelectionCommand(const std::wstring& name, ClipSelection* selection);

CommandResult ToggleToolbar(int browserIndex);
CommandResult ShowToolbar(int browserIndex, bool runInitialOperation);
CommandResult CloseToolbar(int browserIndex);

// The side bar, shown and hidden through the browser; results are the browser's.
CommandResult ShowSideBar(int browserIndex, bool show);
bool IsSideBarShown(int browserIndex);
