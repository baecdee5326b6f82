// Parts of a page that the browser's parser builds otherwise than our tree: content it moves (a block
// inside a paragraph or a table), merges (texts fostered out of a table), clones (formatting elements
// around a block) or adds (a table section, an empty paragraph for a stray end tag). Those parts are
// built again node by node through DOM calls, so that the tab holds our tree and its boxes are ours.
#pragma once

#include <nlohmann/json.hpp>
#include <vector>

#include "MarkupDiff.h"
#include "vl/layout.h"

namespace vl::layout {

class TreeRebuild {
 public:
  explicit TreeRebuild(const MarkupTree& tree) : tree_(tree) {}

  // An element whose children must be built again; false when the markup holds no such element.
  // The document element stands for its children (the head and the body); 0 (no element) is ignored.
  bool Add(LayoutNodeId element);
  bool empty() const { return roots_.empty(); }
  // The batch the page applies: every element or text id of what is built again, and per root its
  // id and its new children in tree order (the topmost roots only: one inside another goes with it).
  nlohmann::json Payload() const;

 private:
  std::vector<int> Roots() const;
  nlohmann::json Children(int root, std::vector<LayoutNodeId>* elements, std::vector<LayoutNodeId>* texts) const;

  const MarkupTree& tree_;
  std::vector<int> roots_;
};

// The page's side. Both expect the members, text and id maps of the live page's update script.
// Finds what the parser built otherwise: the ids of elements whose children are not ours (an element
// without an id, an id given twice, a text marker without its text).
extern const char* const kFindMisbuilt;
// Applies a Payload as p; true when every root was found and built.
extern const char* const kRebuild;

}  // namespace vl::layout
