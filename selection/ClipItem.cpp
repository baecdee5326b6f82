/*
 * Builds, compares, measures and resizes the entries of a selection. An item's kind decides which
 * member counts: the element list or the text range. Widen climbs to the group's common parent and
 * stores the old group, and Narrow takes stored groups back in reverse order before it looks at
 * children. Neither function redraws, so the caller has to refresh the boxes.
 */
#include "selection/ClipItem.h"

#include <algorithm>

#include "document/ElementUtils.h"
#include "document/Geometry.h"

ClipItem::ClipItem(ComPtr<IHTMLElement> element) {
  if (element) elements.push_back(std::move(element));
}

ClipItem ClipItem::OfElements(std::vector<ComPtr<IHTMLElement>> list) {
  ClipItem item;
  item.elements = std::move(list);
  return item;
}

ClipItem ClipItem::OfRange(ComPtr<IHTMLTxtRange> range) {
  ClipItem item;
  item.kind = ItemTextRange;
  item.textRange = std::move(range);
  return item;
}

// Two text items without a range are equal; one with and one without are not. Groups compare
// position by position, so A, B differs from B, A.
bool ItemsEqual(const ClipItem& a, const ClipItem& b) {
  if (a.kind != b.kind) return false;
  if (a.kind == ItemTextRange) {
    if (!a.textRange || !b.textRange) return a.textRange.get() == b.textRange.get();
    return vl::SameObject(a.textRange.get(), b.textRange.get());
  }
  if (a.elements.size() != b.elements.size()) return false;
  for (std::size_t i = 0; i < a.elements.size(); ++i) {
    IHTMLElement* x = a.elements[i].get();
    IHTMLElement* y = b.elements[i].get();
    if (x == y) continue;
    if (!x || !y || !vl::SameObject(x, y)) return false;
  }
  return true;
}

PageRect BoundingRect(const ClipItem& item) {
  if (item.kind == ItemTextRange) return RangeBoundingRect(item.textRange.get());
  // The bounds start inside out so that the first rectangle replaces them. Boxes at 10,20 sized
  // 30x40 and at 50,10 sized 20x20 give 10,10 sized 60x50. With nothing measured the start values
  // remain: x and y 100000, width and height -200000.
  std::int64_t left = 100000, top = 100000, right = -100000, bottom = -100000;
  for (const auto& e : item.elements) {
    std::optional<PageRect> r = e ? ElementPageRect(e.get()) : std::nullopt;
    if (!r) continue;
    left = std::min<std::int64_t>(left, r->x);
    top = std::min<std::int64_t>(top, r->y);
    right = std::max<std::int64_t>(right, std::int64_t{r->x} + r->width);
    bottom = std::max<std::int64_t>(bottom, std::int64_t{r->y} + r->height);
  }
  return PageRect{static_cast<std::int32_t>(left), static_cast<std::int32_t>(top),
                  static_cast<std::int32_t>(right - left), static_cast<std::int32_t>(bottom - top)};
}

namespace {

ComPtr<IHTMLElement> ParentOf(IHTMLElement* e) {
  ComPtr<IHTMLElement> parent;
  if (e) e->get_parentElement(parent.put());
  return parent;
}

}  // namespace

int Widen(ClipItem& item) {
  if (item.kind != ItemElements || item.elements.empty()) return -1;
  ComPtr<IHTMLElement> parent = ParentOf(item.elements[0].get());
  // The body is refused as a target, so an item directly below it stays as it is.
  if (!parent || GetTagName(parent.get()) == L"body") return -1;
  for (std::size_t i = 1; i < item.elements.size(); ++i) {
    ComPtr<IHTMLElement> other = ParentOf(item.elements[i].get());
    if (!other || !vl::SameObject(other.get(), parent.get())) return -1;
  }
  // Both histories grow together here, which lets Narrow pop them as a pair.
  item.elementHistory.push_back(item.elements);
  item.rangeHistory.push_back(item.textRange);
  item.elements = {parent};
  item.textRange = nullptr;
  return 0;
}

int Narrow(ClipItem& item) {
  if (!item.elementHistory.empty()) {
    item.elements = std::move(item.elementHistory.back());
    item.textRange = item.rangeHistory.empty() ? nullptr : item.rangeHistory.back();
    item.elementHistory.pop_back();
    if (!item.rangeHistory.empty()) item.rangeHistory.pop_back();
    return 0;
  }
  if (item.kind != ItemElements || item.elements.size() != 1 || !item.elements[0]) return -1;
  ComPtr<IHTMLElement> best;
  std::int64_t bestArea = 1;  // a child must cover more than one square pixel
  for (const auto& child : dom::ChildrenOf(item.elements[0].get())) {
    std::optional<PageRect> r = ElementPageRect(child.get());
    if (!r) continue;
    std::int64_t area = std::int64_t{r->width} * r->height;
    // Strictly greater, so of equally large children the first one wins.
    if (area > bestArea) {
      bestArea = area;
      best = child;
    }
  }
  if (!best) return -1;
  item.elements = {best};
  item.textRange = nullptr;
  return 0;
}
