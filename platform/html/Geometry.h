// What the document engine asks of layout. The layout bridge implements it and registers a
// factory with Document::SetGeometryFactory; without one every rectangle is empty.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace vl::html {

class Document;
class Element;
class Node;

struct Rect {
  long left = 0, top = 0, right = 0, bottom = 0;
  bool operator==(const Rect&) const = default;
};

// A place in the tree: a text node and a character offset, or an element and a child index.
struct Boundary {
  Node* node = nullptr;
  std::size_t offset = 0;
};

class Geometry {
 public:
  virtual ~Geometry() = default;
  // Border box in client coordinates (page minus scroll).
  virtual Rect BorderBox(Element& element) = 0;
  // One rectangle per line fragment of the text between two boundaries, client coordinates.
  virtual std::vector<Rect> TextRects(const Boundary& start, const Boundary& end) = 0;
  // Top-most element at a client point, or null.
  virtual Element* HitTest(long x, long y) = 0;
  // The caret position in text nearest a client point; nothing where layout cannot tell.
  virtual std::optional<Boundary> TextPointAt(long /*x*/, long /*y*/) { return std::nullopt; }
  // componentFromPoint's answer at a client point: "" inside, "outside", "scrollbarVThumb" ...
  virtual std::wstring ComponentAt(Element& element, long x, long y) = 0;
  virtual long ScrollLeft(Element& element) = 0;
  virtual long ScrollTop(Element& element) = 0;
  virtual void SetScroll(Element& element, long left, long top) = 0;
  virtual void ScrollIntoView(const Rect& clientRect) = 0;
  // Lays out now whatever changed (a forced recalc), where reads may otherwise answer from the last layout.
  virtual void Refresh() {}
};

}  // namespace vl::html
