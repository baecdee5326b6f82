// One entry of a page's selection: a group of elements or a text range. Items are values: a copy
// has its own arrays and its own references.
#pragma once

#include <deque>
#include <vector>

#include "document/PageRect.h"
#include "vl/mshtml.h"

enum ItemKind : int { ItemElements = 1, ItemTextRange = 2 };

struct ClipItem {
  ItemKind kind = ItemElements;
  std::vector<int> divIds;  // overlay ids drawing the item; empty when it is not drawn
  std::vector<ComPtr<IHTMLElement>> elements;
  ComPtr<IHTMLTxtRange> textRange;
  std::deque<std::vector<ComPtr<IHTMLElement>>> elementHistory;  // pushed by Widen, popped by Narrow
  std::deque<ComPtr<IHTMLTxtRange>> rangeHistory;

  ClipItem() = default;
  // An item of one element (the form most callers have at hand).
  ClipItem(ComPtr<IHTMLElement> element);  // NOLINT: an element is an item
  static ClipItem OfElements(std::vector<ComPtr<IHTMLElement>> elements);
  static ClipItem OfRange(ComPtr<IHTMLTxtRange> range);

  // The first element of a group, null for a text item.
  IHTMLElement* Element() const { return elements.empty() ? nullptr : elements.front().get(); }
};

// Same kind and the same COM objects in the same order.
bool ItemsEqual(const ClipItem& a, const ClipItem& b);
// The union of the elements' page rectangles, or the range's; elements without one are left out.
PageRect BoundingRect(const ClipItem& item);
// To the common parent of the group; 0 on change, -1 when nothing changed.
int Widen(ClipItem& item);
// Back one Widen step, else to the largest child of a single element; 0 on change, -1 otherwise.
int Narrow(ClipItem& item);
