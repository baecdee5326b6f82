// Hit testing over laid-out boxes without walking the page: a uniform grid of cells, each listing the
// boxes over it in paint order. A box that covers a whole cell hides everything painted before it
// there, so a cell keeps only what can still be seen and a query reads one short list.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <vector>

#include "vl/layout.h"

namespace vl::layout {

class BoxIndex {
 public:
  // Forgets the boxes (not the overlays).
  void Clear();
  // Boxes in paint order: a later box lies on top of an earlier one. Empty boxes are ignored.
  void Add(LayoutNodeId node, const LayoutRect& box);
  // Makes the boxes added since Clear answer TopAt.
  void Build();

  // Boxes above the page (the add-on's own), kept across Clear and Build; nothing removes the node.
  // Among overlays the higher node id lies on top.
  void SetOverlay(LayoutNodeId node, const std::optional<LayoutRect>& box);
  void RemoveOverlay(LayoutNodeId node);

  // The top-most box containing the point, overlays first; 0 where there is none.
  LayoutNodeId TopAt(int x, int y) const;

  std::size_t size() const { return boxes_.size(); }
  // Entries over all cells: how much the grid holds (for benchmarks and tests of its bounds).
  std::size_t entries() const { return entries_.size(); }

 private:
  struct Box {
    LayoutRect rect;
    LayoutNodeId node = 0;
  };
  struct CellRange {
    long long x0 = 0, y0 = 0, x1 = 0, y1 = 0;  // inclusive cell coordinates
  };

  CellRange CellsOf(const LayoutRect& r) const;
  std::size_t Coverage(int cellSide) const;
  bool Covers(const LayoutRect& r, long long cx, long long cy) const;

  std::vector<Box> boxes_;    // paint order
  std::vector<Box> pending_;  // added since the last Build
  int originX_ = 0, originY_ = 0;
  int cellSide_ = 1;
  long long columns_ = 0, rows_ = 0;
  std::vector<std::uint32_t> cellStart_;  // columns_*rows_+1 offsets into entries_
  std::vector<std::uint32_t> entries_;    // indexes into boxes_, paint order within a cell
  std::map<LayoutNodeId, LayoutRect> overlays_;
};

}  // namespace vl::layout
