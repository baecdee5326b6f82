/*
 * Finds the article on a laid-out page by geometry. FindContentElement measures the rendered text,
 * derives a probe band from its width and lets FindBestBlock pick a starting block. That block is
 * then widened by ClimbToContainer and narrowed by FindMainColumn and NarrowToChild, in that
 * order, each step starting from the element the last one left. A step that finds nothing, or the
 * same element, changes nothing. Nothing is cached: rectangles and offsets are read from the live
 * layout.
 */
#include "extraction/ContentFinder.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <vector>

#include "document/ElementUtils.h"
#include "document/Geometry.h"
#include "document/Serialization.h"
#include "vl/text.h"
#include "vl/winwindows.h"

namespace {

// Blocks with less text than this are never content.
constexpr std::size_t kMinimumText = 200;
// The probe band's top and bottom on the page, and how tall a block is looked at below the top.
constexpr LONG kProbeTop = 250, kProbeBottom = 1250, kLookDepth = 800;

// The rectangle starts inside out, so the first text rectangle replaces all four edges through min
// and max. The flag tells a measured extent from these start values.
struct TextExtent {
  RECT rect{10000, 10000, -10000, -10000};
  bool any = false;
};

LONG Width(const RECT& r) { return r.right - r.left; }
LONG Height(const RECT& r) { return r.bottom - r.top; }
// In 64 bits: a page can hold boxes whose area does not fit 32 bits.
std::int64_t Area(const RECT& r) { return std::int64_t{Width(r)} * Height(r); }
// IntersectRect empties the result when the two do not meet, so separate boxes give 0.
std::int64_t OverlapArea(const RECT& a, const RECT& b) {
  RECT both{};
  IntersectRect(&both, &a, &b);
  return Area(both);
}

// Scroll position minus the viewport border of the element's own document, asked afresh.
std::optional<POINT> OffsetOf(IHTMLElement* element) {
  ComPtr<IHTMLDocument2> document = dom::DocumentOf(element);
  if (!document) return std::nullopt;
  return PageOffset(document.get());
}

RECT PageRectAt(IHTMLElement* element, POINT offset, int depth) {
  return ElementRect(element, offset.x, offset.y, depth);
}

// The tests every candidate passes first, cheapest first: not hidden, not absolutely positioned,
// at least kMinimumText characters.
bool Candidate(IHTMLElement* element) {
  if (IsHidden(element, true)) return false;
  if (GetProperty(element, L"position", 0) == L"absolute") return false;
  // Blanks count towards this length, unlike in NonBlankLength. Reading the text is the costly
  // test, hence its place at the end.
  return vl::Utf16Length(GetInnerText(element)) >= kMinimumText;
}

struct Child {
  ComPtr<IHTMLElement> element;
  RECT rect;
};

// The block's children that pass Candidate, with their page rectangles at depth 1; nullopt when
// the block cannot list its children or tell its offset.
std::optional<std::vector<Child>> CandidateChildren(IHTMLElement* block) {
  // One offset serves all children, as they share the block's document.
  std::optional<POINT> offset = OffsetOf(block);
  ComPtr<IDispatch> children;
  if (!offset || !block || FAILED(block->get_children(children.put())) || !children) return std::nullopt;
  auto collection = children.As<IHTMLElementCollection>();
  if (!collection) return std::nullopt;
  std::vector<Child> out;
  for (auto& child : dom::Elements(collection.get()))
    if (Candidate(child.get())) out.push_back({child, PageRectAt(child.get(), *offset, 1)});
  return out;
}

// Null means "keep what you have", for a step that found nothing as well as for one that came back
// to the same element.
ComPtr<IHTMLElement> Differs(ComPtr<IHTMLElement> found, IHTMLElement* current) {
  return found && !vl::SameObject(found.get(), current) ? found : nullptr;
}

// The body's text range yields rectangles for the text as rendered, so empty margins and blocks
// without text do not widen the extent. An early return hands back the start values with the flag
// unset.
TextExtent MeasureText(IHTMLElement* body) {
  TextExtent extent;
  auto bodyElement = ComPtr<IHTMLElement>(body).As<IHTMLBodyElement>();
  ComPtr<IHTMLTxtRange> range;
  if (!bodyElement || FAILED(bodyElement->createTextRange(range.put())) || !range) return extent;
  range->moveToElementText(body);
  auto metrics = range.As<IHTMLTextRangeMetrics2>();
  ComPtr<IHTMLRectCollection> rects;
  LONG count = 0;
  if (!metrics || FAILED(metrics->getClientRects(rects.put())) || !rects || FAILED(rects->get_length(&count)))
    return extent;
  RECT& e = extent.rect;
  for (LONG i = 0; i < count; ++i) {
    VARIANT index = VARIANT::FromInt(i), item;
    // A rectangle that cannot be read is skipped; the others still count.
    if (FAILED(rects->item(&index, &item)) || item.vt != VT_DISPATCH || !item.pdispVal) continue;
    ComPtr<IHTMLRect> r;
    if (FAILED(item.pdispVal->QueryInterface(IHTMLRect::kIID, r.put_void())) || !r) continue;
    LONG left = 0, top = 0, right = 0, bottom = 0;
    r->get_left(&left);
    r->get_top(&top);
    r->get_right(&right);
    r->get_bottom(&bottom);
    e.left = std::min(e.left, left);
    e.top = std::min(e.top, top);
    e.right = std::max(e.right, right);
    e.bottom = std::max(e.bottom, bottom);
    extent.any = true;
  }
  // Clamping keeps text placed far off the page from stretching the width that later steps measure
  // against.
  e.left = std::max<LONG>(e.left, 0);
  e.top = std::max<LONG>(e.top, 0);
  e.right = std::min<LONG>(e.right, 2000);
  if (extent.any) e.bottom = std::min<LONG>(e.bottom, 20000);
  return extent;
}

// The block's rectangle at depth 1, no taller than kLookDepth.
RECT TopOfBlock(IHTMLElement* block, POINT offset) {
  // A block from 200 to 3200 is cut to 200 to 1000, so a long article is judged by its top part.
  RECT r = PageRectAt(block, offset, 1);
  r.bottom = std::min<LONG>(r.bottom, r.top + kLookDepth);
  return r;
}

}  // namespace

RECT MeasureTextExtent(IHTMLElement* body) { return MeasureText(body).rect; }

// textWidth must be positive, since the score divides by it. With a text width of 1000, a block
// under 350 is dropped, one of 700 scores 0 and one of 900 scores 0.2; the lowest score wins.
ComPtr<IHTMLElement> FindBestBlock(IHTMLElement* body, const RECT& probe, LONG textWidth) {
  std::optional<POINT> offset = OffsetOf(body);
  ComPtr<IHTMLElementCollection> all = dom::AllCollection(body);
  if (!offset || !all) return nullptr;
  const double w0 = textWidth;
  const double probeArea = static_cast<double>(Area(probe));
  // Starting at 1.0 also rules out blocks 1.7 times the text width or wider.
  double bestScore = 1.0;
  ComPtr<IHTMLElement> best;
  for (auto& element : dom::Elements(all.get())) {
    if (!Candidate(element.get())) continue;
    RECT r = PageRectAt(element.get(), *offset, 0);
    LONG w = Width(r);
    if (w < 0.35 * w0) continue;
    if (static_cast<double>(OverlapArea(r, probe)) < 0.25 * probeArea) continue;
    double score = std::abs(w - 0.7 * w0) / w0;
    // Strictly less: among equal scores the first in document order stays, so a wrapper beats an
    // equally wide block inside it.
    if (score < bestScore) {
      bestScore = score;
      best = element;
    }
  }
  return best;
}

// For a block 600 wide the limit is 690. The climb ends at the first wider ancestor, even if one
// further up were narrower again. The result is null when the parent is already too wide.
ComPtr<IHTMLElement> ClimbToContainer(IHTMLElement* block, const RECT& blockRect) {
  std::optional<POINT> offset = OffsetOf(block);
  if (!offset || !block) return nullptr;
  const double limit = 1.15 * Width(blockRect);
  ComPtr<IHTMLElement> remembered, ancestor;
  block->get_parentElement(ancestor.put());
  while (ancestor) {
    if (Width(PageRectAt(ancestor.get(), *offset, 0)) > limit) break;
    remembered = ancestor;
    ComPtr<IHTMLElement> parent;
    ancestor->get_parentElement(parent.put());
    ancestor = parent;
  }
  return remembered;
}

// blockRect stays the same through the recursion, so a nested column is still measured against the
// block the search began with.
ComPtr<IHTMLElement> FindMainColumn(IHTMLElement* block, const RECT& blockRect) {
  std::optional<std::vector<Child>> children = CandidateChildren(block);
  if (!children) return nullptr;
  const double area = static_cast<double>(Area(blockRect));
  const double width = Width(blockRect);
  // In a 1000 by 800 block, a child must overlap at least 240000: one 650 wide and 500 tall inside
  // it has 325000.
  auto covers = [&](const Child& c) { return static_cast<double>(OverlapArea(c.rect, blockRect)) >= 0.3 * area; };
  // Direct children are tried first, so a column at this level wins over one nested in an earlier
  // sibling.
  for (const Child& c : *children) {
    double ratio = Width(c.rect) / width;
    if (ratio >= 0.5 && ratio <= 0.9 && covers(c)) return c.element;
  }
  // Children up to nine tenths wide that cover enough were returned above, so this descends into
  // the nearly full-width wrappers.
  for (const Child& c : *children) {
    if (Width(c.rect) / width >= 0.6 && covers(c))
      if (ComPtr<IHTMLElement> found = FindMainColumn(c.element.get(), blockRect)) return found;
  }
  return nullptr;
}

// The first child that passes both tests decides; later siblings are not looked at.
ComPtr<IHTMLElement> NarrowToChild(IHTMLElement* block, const RECT& blockRect) {
  std::optional<std::vector<Child>> children = CandidateChildren(block);
  if (!children) return nullptr;
  const double area = static_cast<double>(Area(blockRect));
  for (const Child& c : *children) {
    if (Width(c.rect) / static_cast<double>(Width(blockRect)) < 0.8 ||
        static_cast<double>(OverlapArea(c.rect, blockRect)) < 0.6 * area)
      continue;
    // Against a block 800 tall, a child under 600 is taken as it is. A taller one counts as a
    // wrapper and is searched further, and is itself the answer if nothing inside fits.
    if (Height(c.rect) < 0.75 * Height(blockRect)) return c.element;
    ComPtr<IHTMLElement> deeper = NarrowToChild(c.element.get(), blockRect);
    return deeper ? deeper : c.element;
  }
  return nullptr;
}

ComPtr<IHTMLElement> FindContentElement(IHTMLElement* body) {
  std::optional<POINT> offset = OffsetOf(body);
  if (!offset) return nullptr;
  TextExtent extent = MeasureText(body);
  const LONG w0 = Width(extent.rect);
  // No rendered text: the probe band would be meaningless, so nothing is found.
  if (!extent.any || w0 <= 0) return nullptr;
  // Text from 0 to 1000 gives a band from 250 to 750: the middle half, where side columns hardly
  // reach.
  const LONG q = w0 / 4;
  const RECT probe{extent.rect.left + q, kProbeTop, extent.rect.right - q, kProbeBottom};
  ComPtr<IHTMLElement> content = FindBestBlock(body, probe, w0);
  if (!content) return nullptr;
  // The rectangles are taken anew for each step, because content may have changed in the step
  // before.
  if (auto a = Differs(ClimbToContainer(content.get(), PageRectAt(content.get(), *offset, 1)), content.get()))
    content = a;
  if (auto m = Differs(FindMainColumn(content.get(), TopOfBlock(content.get(), *offset)), content.get())) content = m;
  if (auto n = Differs(NarrowToChild(content.get(), TopOfBlock(content.get(), *offset)), content.get())) content = n;
  return content;
}
