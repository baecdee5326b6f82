// What a browser tab is given for our layout markup: no script elements, no refresh or other
// http-equiv orders, the author sheets as style elements at the end of the head. Also tells, for every
// element with a node id, the node id of its parent element as the markup nests them, so the tree the
// browser built can be checked against ours.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "vl/layout.h"

namespace vl::layout {

struct BrowserMarkup {
  std::string html;
  std::vector<std::pair<LayoutNodeId, LayoutNodeId>> parents;  // element, its nearest parent with an id
  int scripts = 0;                                             // script elements left out
};

// The attribute that marks the style elements holding the input's sheets.
inline constexpr const char* kSheetAttribute = "data-vl-sheet";

BrowserMarkup MarkupForBrowser(const std::string& markup, const std::vector<std::string>& sheets);

// The index just past the '>' ending the tag that starts at from, quotes respected.
std::size_t TagEnd(std::string_view s, std::size_t from);

}  // namespace vl::layout
