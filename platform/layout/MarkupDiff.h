// What changed between two layout markups of one page when its shape stayed: the start tags whose
// attributes changed and the text nodes whose text changed, each by node id. Anything else (nodes
// added, removed or renumbered, raw text changed) cannot be sent as such changes.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "vl/layout.h"

namespace vl::layout {

struct MarkupChanges {
  std::vector<std::pair<LayoutNodeId, std::string>> startTags;  // the element's new start tag
  std::vector<std::pair<LayoutNodeId, std::string>> texts;      // the text node's new text, as markup
  bool empty() const { return startTags.empty() && texts.empty(); }
};

std::optional<MarkupChanges> DiffMarkup(const std::string& before, const std::string& after);

}  // namespace vl::layout
