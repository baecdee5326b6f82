// What changed between two layout markups of one page, as changes a live page can take: start tags
// whose attributes changed, texts whose text changed, nodes taken away and runs of new nodes put in
// under a parent before a sibling. Nodes are told apart by their node ids (an element's id attribute,
// a text's marker), which stay with a node while it lives. Where a change cannot be said so (nodes
// without ids changed, the document's own children changed, content the browser's fragment parser
// would drop), there is no answer and the page must be loaded afresh.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "vl/layout.h"

namespace vl::layout {

// A markup read into its tree once, so that it can be compared with the next one.
class MarkupTree {
 public:
  enum class Kind : std::uint8_t { Element, Text, Other };
  struct Node {
    Kind kind = Kind::Other;
    bool raw = false;        // an element whose content is one opaque piece (style, title, textarea...)
    LayoutNodeId id = 0;     // 0: a node without an id
    LayoutNodeId owner = 0;  // the id of the nearest element above with one
    int parent = -1;         // index; -1 at the document's level
    int next = -1;           // next sibling's index
    int first = -1;          // first child's index
    int last = 0;            // the last index inside this node's subtree (nodes are in tree order)
    std::uint32_t begin = 0, head = 0, end = 0;  // the node's markup, its start tag (or marker) up to head
    std::uint32_t nameBegin = 0, nameLength = 0;
  };

  explicit MarkupTree(std::string html);
  const std::string& html() const { return html_; }
  const std::vector<Node>& nodes() const { return nodes_; }
  int roots() const { return roots_; }  // index of the first node at the document's level, -1 when none
  // Index of the element or text with this id; -1 when none.
  int Find(Kind kind, LayoutNodeId id) const;
  // Each id names one node (markup from elsewhere may repeat one).
  bool idsUnique() const { return unique_; }
  std::string_view Text(std::uint32_t from, std::uint32_t to) const {
    return std::string_view(html_).substr(from, to - from);
  }
  std::string_view Name(const Node& n) const { return Text(n.nameBegin, n.nameBegin + n.nameLength); }

 private:
  int Add(Node node, int parent, int* lastChild);
  std::string html_;
  std::vector<Node> nodes_;
  std::unordered_map<std::uint64_t, int> byId_;
  int roots_ = -1;
  bool unique_ = true;
};

struct MarkupChanges {
  struct StartTag {
    LayoutNodeId id = 0;
    std::string tag;  // the element's new start tag
    // The attributes that changed, values as text (none: taken away), where the tag could be read
    // here; else the page reads the tag itself.
    std::optional<std::vector<std::pair<std::string, std::optional<std::string>>>> changed;
  };
  std::vector<StartTag> startTags;
  std::vector<std::pair<LayoutNodeId, std::string>> texts;  // the text node's new text, as markup
  struct Removal {
    bool text = false;
    LayoutNodeId id = 0;
  };
  std::vector<Removal> removals;  // subtrees taken away, by their root
  // Every id inside what was taken away (roots included): the page forgets them before insertions.
  std::vector<LayoutNodeId> goneElements, goneTexts;
  struct Expected {
    bool text = false;
    LayoutNodeId id = 0, owner = 0;  // the node and the id of the element it must end up under
  };
  struct Insertion {
    LayoutNodeId parent = 0;
    bool beforeText = false;
    LayoutNodeId before = 0;  // 0: at the end of the parent
    std::string markup;       // the new nodes, in order
    std::vector<Expected> expected;
  };
  std::vector<Insertion> insertions;
  // Only attributes changed, and only in what paints without moving a box (colours, backgrounds,
  // shadows): the boxes of the last layout still hold.
  bool paintOnly = false;
  bool structural() const { return !removals.empty() || !insertions.empty(); }
  bool empty() const { return startTags.empty() && texts.empty() && !structural(); }
};

std::optional<MarkupChanges> DiffMarkup(const MarkupTree& before, const MarkupTree& after);

// Whether two tag or attribute names are one, letter case ignored.
bool NamesEqual(std::string_view a, std::string_view b);
// Attributes of a start tag, names and values as written.
std::vector<std::pair<std::string, std::string_view>> TagAttributes(std::string_view tag);
// Markup as text, for the character references our markup writes; nothing for others (the page's
// parser reads those better).
std::optional<std::string> DecodedMarkup(std::string_view markup);

}  // namespace vl::layout
