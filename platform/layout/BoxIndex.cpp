/*
 * Finds the topmost box at a point, where a box added later lies above earlier ones. Add gathers
 * boxes, and Build moves them into a uniform grid whose cells list box indices in one shared
 * array, so TopAt tests just the boxes of one cell. Added boxes are not found until Build runs,
 * and each Build replaces the grid before it. Overlays are kept apart, win over the grid and stay
 * through Clear and Build.
 */
#include "BoxIndex.h"

#include <algorithm>
#include <climits>
#include <cmath>

namespace vl::layout {

namespace {
constexpr long long kMaxCells = 1 << 20;  // the grid's own memory stays a few megabytes
constexpr int kMinCellSide = 8;
// Entries a build may write before cells grow: large boxes over many cells cost one entry per cell.
constexpr std::size_t kMinEntryBudget = std::size_t{1} << 22;
constexpr std::size_t kEntriesPerBox = 32;

// Rounds down where plain division rounds toward zero: -1 over 8 gives -1, not 0, so a point just
// left of the origin does not land in the first cell.
long long FloorDiv(long long a, long long b) { return a >= 0 ? a / b : -((-a + b - 1) / b); }
}  // namespace

void BoxIndex::Clear() {
  boxes_.clear();
  pending_.clear();
  cellStart_.clear();
  entries_.clear();
  columns_ = rows_ = 0;
}

void BoxIndex::Add(LayoutNodeId node, const LayoutRect& box) {
  // Node 0 is refused because TopAt returns 0 for no hit.
  if (node == 0 || box.width <= 0 || box.height <= 0) return;
  pending_.push_back(Box{box, node});
}

BoxIndex::CellRange BoxIndex::CellsOf(const LayoutRect& r) const {
  CellRange c;
  c.x0 = std::clamp(FloorDiv(0LL + r.x - originX_, cellSide_), 0LL, columns_ - 1);
  c.y0 = std::clamp(FloorDiv(0LL + r.y - originY_, cellSide_), 0LL, rows_ - 1);
  // The right and bottom edges are exclusive, hence the -1: with side 8 and origin 0, a box from 0
  // to 16 takes cells 0 and 1, not 2.
  c.x1 = std::clamp(FloorDiv(0LL + r.right() - 1 - originX_, cellSide_), 0LL, columns_ - 1);
  c.y1 = std::clamp(FloorDiv(0LL + r.bottom() - 1 - originY_, cellSide_), 0LL, rows_ - 1);
  return c;
}

bool BoxIndex::Covers(const LayoutRect& r, long long cx, long long cy) const {
  const long long left = originX_ + cx * cellSide_, top = originY_ + cy * cellSide_;
  return r.x <= left && r.y <= top && r.right() >= left + cellSide_ && r.bottom() >= top + cellSide_;
}

// Cell entries a grid of this side would take before hidden boxes are dropped: the cost of a build.
std::size_t BoxIndex::Coverage(int cellSide) const {
  std::size_t total = 0;
  for (const Box& b : boxes_) {
    const long long w =
        FloorDiv(0LL + b.rect.right() - 1 - originX_, cellSide) - FloorDiv(0LL + b.rect.x - originX_, cellSide) + 1;
    const long long h =
        FloorDiv(0LL + b.rect.bottom() - 1 - originY_, cellSide) - FloorDiv(0LL + b.rect.y - originY_, cellSide) + 1;
    total += static_cast<std::size_t>(w * h);
  }
  return total;
}

void BoxIndex::Build() {
  boxes_ = std::move(pending_);
  pending_.clear();
  cellStart_.clear();
  entries_.clear();
  columns_ = rows_ = 0;
  if (boxes_.empty()) return;

  long long left = LLONG_MAX, top = LLONG_MAX, right = LLONG_MIN, bottom = LLONG_MIN;
  for (const Box& b : boxes_) {
    left = std::min<long long>(left, b.rect.x);
    top = std::min<long long>(top, b.rect.y);
    right = std::max<long long>(right, b.rect.right());
    bottom = std::max<long long>(bottom, b.rect.bottom());
  }
  originX_ = static_cast<int>(left);
  originY_ = static_cast<int>(top);
  const long long width = right - left, height = bottom - top;
  const long long target = std::clamp<long long>(static_cast<long long>(boxes_.size()), 1, kMaxCells);
  // Aims at about one cell per box: 100 boxes over 1000 by 1000 give the root of 10000, so a side
  // of 100 and 10 by 10 cells. Rounding up on a long thin area can still exceed kMaxCells, hence
  // the doubling below.
  long long side = std::max<long long>(
      kMinCellSide, std::llround(std::ceil(std::sqrt(double(width) * double(height) / double(target)))));
  auto cells = [&](long long s) { return ((width + s - 1) / s) * ((height + s - 1) / s); };
  while (cells(side) > kMaxCells) side *= 2;
  const std::size_t budget = std::max(kMinEntryBudget, boxes_.size() * kEntriesPerBox);
  while (side < (1LL << 30) && cells(side) > 1 && Coverage(static_cast<int>(side)) > budget) side *= 2;
  cellSide_ = static_cast<int>(side);
  columns_ = (width + side - 1) / side;
  rows_ = (height + side - 1) / side;
  const std::size_t cellCount = static_cast<std::size_t>(columns_ * rows_);

  // The last box covering a whole cell hides everything before it there.
  std::vector<std::int32_t> floor(cellCount, 0);
  // Going in index order lets a later covering box overwrite an earlier one. Boxes below the
  // stored index are left out of the cell; the covering box itself stays.
  for (std::size_t i = 0; i < boxes_.size(); ++i) {
    const CellRange c = CellsOf(boxes_[i].rect);
    for (long long cy = c.y0; cy <= c.y1; ++cy)
      for (long long cx = c.x0; cx <= c.x1; ++cx)
        if (Covers(boxes_[i].rect, cx, cy))
          floor[static_cast<std::size_t>(cy * columns_ + cx)] = static_cast<std::int32_t>(i);
  }
  cellStart_.assign(cellCount + 1, 0);
  for (std::size_t i = 0; i < boxes_.size(); ++i) {
    const CellRange c = CellsOf(boxes_[i].rect);
    for (long long cy = c.y0; cy <= c.y1; ++cy)
      for (long long cx = c.x0; cx <= c.x1; ++cx) {
        const auto cell = static_cast<std::size_t>(cy * columns_ + cx);
        if (static_cast<std::int32_t>(i) >= floor[cell]) ++cellStart_[cell + 1];
      }
  }
  // Counts were stored one slot ahead, so the running sum gives each cell's start: counts 2, 0, 3
  // become 0, 2, 2, 5, and equal neighbours mean an empty cell.
  for (std::size_t cell = 0; cell < cellCount; ++cell) cellStart_[cell + 1] += cellStart_[cell];
  entries_.resize(cellStart_[cellCount]);
  // Write cursors, one per cell. The pass below must use the same test as the count; filling in
  // index order leaves each cell ascending, which TopAt relies on.
  std::vector<std::uint32_t> next(cellStart_.begin(), cellStart_.end() - 1);
  for (std::size_t i = 0; i < boxes_.size(); ++i) {
    const CellRange c = CellsOf(boxes_[i].rect);
    for (long long cy = c.y0; cy <= c.y1; ++cy)
      for (long long cx = c.x0; cx <= c.x1; ++cx) {
        const auto cell = static_cast<std::size_t>(cy * columns_ + cx);
        if (static_cast<std::int32_t>(i) >= floor[cell]) entries_[next[cell]++] = static_cast<std::uint32_t>(i);
      }
  }
}

void BoxIndex::SetOverlay(LayoutNodeId node, const std::optional<LayoutRect>& box) {
  if (box && box->width > 0 && box->height > 0) overlays_[node] = *box;
  else overlays_.erase(node);
}

void BoxIndex::RemoveOverlay(LayoutNodeId node) { overlays_.erase(node); }

LayoutNodeId BoxIndex::TopAt(int x, int y) const {
  for (auto it = overlays_.rbegin(); it != overlays_.rend(); ++it)
    if (it->second.Contains(x, y)) return it->first;
  if (columns_ == 0) return 0;
  const long long cx = FloorDiv(0LL + x - originX_, cellSide_), cy = FloorDiv(0LL + y - originY_, cellSide_);
  if (cx < 0 || cy < 0 || cx >= columns_ || cy >= rows_) return 0;
  const auto cell = static_cast<std::size_t>(cy * columns_ + cx);
  // Goes from the last entry back so the topmost box is found first. The comparison uses the value
  // before the decrement, so a start of 0 works with an unsigned index: for a start of 2 and an
  // end of 5 it visits 4, 3, 2.
  for (std::uint32_t e = cellStart_[cell + 1]; e-- > cellStart_[cell];) {
    const Box& b = boxes_[entries_[e]];
    if (b.rect.Contains(x, y)) return b.node;
  }
  return 0;
}

}  // namespace vl::layout
