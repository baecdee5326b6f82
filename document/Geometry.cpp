/*
 * Measures elements and text ranges in client coordinates and shifts them into page coordinates by
 * one offset, scroll position minus viewport border. The border depends on the browser version and
 * the document's compatibility mode; the version is the only state kept between calls. Box reads
 * that fail give empty rectangles, while a missing offset is either reported as no value or taken
 * as zero, depending on the function.
 */
#include "document/Geometry.h"

#include <atomic>
#include <cwchar>

#include "document/ElementUtils.h"
#include "settings/Settings.h"
#include "vl/text.h"
#include "vl/winwindows.h"

namespace {

ComPtr<IHTMLElement> DocumentElement(IHTMLDocument2* document) {
  ComPtr<IHTMLElement> root;
  if (auto d3 = ComPtr<IHTMLDocument2>(document).As<IHTMLDocument3>()) d3->get_documentElement(root.put());
  return root;
}

std::wstring CompatMode(IHTMLDocument2* document) {
  BSTR mode;
  if (auto d5 = ComPtr<IHTMLDocument2>(document).As<IHTMLDocument5>()) d5->get_compatMode(&mode);
  return mode;
}

// The border width as the C library reads a leading integer ("3px" gives 3, "thin" gives 0).
void ReadBorderWidth(const std::wstring& value, LONG* out) {
  // Leaves *out alone, so the caller's preset of 2 stands for "medium". The text "undefined" has
  // no leading digits and gives 0.
  if (vl::EqualsNoCase(value, L"medium")) return;
  *out = static_cast<LONG>(std::wcstol(value.c_str(), nullptr, 10));
}

RECT ClientRect(IHTMLElement* element, LONG dx, LONG dy) {
  RECT r{};
  auto e2 = ComPtr<IHTMLElement>(element).As<IHTMLElement2>();
  ComPtr<IHTMLRect> box;
  // A failed read returns before the shift, so unknown boxes stay all zero whatever dx and dy are.
  if (!e2 || FAILED(e2->getBoundingClientRect(box.put())) || !box) return r;
  box->get_left(&r.left);
  box->get_top(&r.top);
  box->get_right(&r.right);
  box->get_bottom(&r.bottom);
  r.left += dx, r.right += dx, r.top += dy, r.bottom += dy;
  return r;
}

// Turns edges into position and size: edges 12, 20, 112, 50 with offset (0, 98) become left 12,
// top 118, width 100, height 30.
PageRect ToPage(const RECT& r, POINT offset) {
  return PageRect{r.left + offset.x, r.top + offset.y, r.right - r.left, r.bottom - r.top};
}

RECT FromHtmlRect(IHTMLRect* box) {
  RECT r{};
  if (!box) return r;
  box->get_left(&r.left);
  box->get_top(&r.top);
  box->get_right(&r.right);
  box->get_bottom(&r.bottom);
  return r;
}

// The range's document is reached through its parent element. Without one the offset is zero, and
// the range's boxes keep their client coordinates.
POINT RangeOffset(IHTMLTxtRange* range) {
  ComPtr<IHTMLElement> parent;
  if (range) range->parentElement(parent.put());
  ComPtr<IHTMLDocument2> document = dom::DocumentOf(parent.get());
  return PageOffset(document.get()).value_or(POINT{});
}

}  // namespace

int MajorVersionOf(const std::wstring& version) {
  if (version.empty()) return -1;
  return static_cast<int>(version[0]) - L'0';
}

// Threads that arrive before a version is stored may each read the setting; the atomic needs no
// lock for that. A result of -1 is not stored.
int BrowserMajorVersion() {
  static std::atomic<int> version{-1};
  int known = version.load();
  if (known != -1) return known;
  known = MajorVersionOf(Setting(settings::BrowserVersion, registry_value::kNoSaveOnExit).value());
  if (known != -1) version.store(known);
  return known;
}

bool ViewportBorderForVersion(IHTMLDocument2* document, int majorVersion, LONG* left, LONG* top) {
  LONG l = 0, t = 0;
  bool known = true;
  // From version 8 on the border is 0. Below that it starts at 2; version 6 drops it outside
  // quirks mode, and quirks mode replaces it with the root element's border widths. An unreadable
  // version, -1, takes this branch too, and an unreadable mode counts as not quirks.
  if (majorVersion < 8) {
    l = t = 2;
    std::wstring mode = CompatMode(document);
    bool quirks = vl::EqualsNoCase(mode, L"BackCompat");
    if (majorVersion == 6 && !quirks) l = t = 0;
    if (quirks) {
      if (ComPtr<IHTMLElement> root = DocumentElement(document)) {
        ReadBorderWidth(GetProperty(root.get(), L"borderLeftWidth", 0), &l);
        ReadBorderWidth(GetProperty(root.get(), L"borderTopWidth", 0), &t);
      } else {
        known = false;
      }
    }
  }
  if (left) *left = l;
  if (top) *top = t;
  return known;
}

bool GetViewportBorder(IHTMLDocument2* document, LONG* left, LONG* top) {
  return ViewportBorderForVersion(document, BrowserMajorVersion(), left, top);
}

bool GetScrollPosition(IHTMLDocument2* document, LONG* x, LONG* y) {
  if (x) *x = 0;
  if (y) *y = 0;
  if (!document) return false;
  ComPtr<IHTMLElement> body;
  document->get_body(body.put());
  ComPtr<IHTMLElement> root = DocumentElement(document);
  auto b2 = body.As<IHTMLElement2>();
  auto r2 = root.As<IHTMLElement2>();
  if (!b2 || !r2) return false;
  LONG bl = 0, bt = 0, rl = 0, rt = 0;
  b2->get_scrollLeft(&bl);
  b2->get_scrollTop(&bt);
  r2->get_scrollLeft(&rl);
  r2->get_scrollTop(&rt);
  // Which of the two elements carries the page's scrolling depends on the document mode, and the
  // other normally reports 0. A body at 0 and a root at 120 give 120.
  if (x) *x = std::max(bl, rl);
  if (y) *y = std::max(bt, rt);
  return true;
}

std::optional<POINT> PageOffset(IHTMLDocument2* document) {
  LONG sx = 0, sy = 0, bl = 0, bt = 0;
  if (!GetScrollPosition(document, &sx, &sy) || !GetViewportBorder(document, &bl, &bt)) return std::nullopt;
  // With a scroll of 100 and a border of 2 the offset is 98, so client y 10 is page y 108.
  return POINT{sx - bl, sy - bt};
}

std::optional<PageRect> ElementPageRect(IHTMLElement* element, std::optional<POINT> offset) {
  // Rejected here because ElementRect would answer with zeros, and adding the offset would make
  // them look like a real position.
  if (!element || !ComPtr<IHTMLElement>(element).As<IHTMLElement2>()) return std::nullopt;
  if (!offset) offset = PageOffset(dom::DocumentOf(element).get());
  if (!offset) return std::nullopt;
  return ToPage(ElementRect(element, 0, 0, 0), *offset);
}

PageRect RangeBoundingRect(IHTMLTxtRange* range) {
  auto metrics = ComPtr<IHTMLTxtRange>(range).As<IHTMLTextRangeMetrics2>();
  ComPtr<IHTMLRect> box;
  if (!metrics || FAILED(metrics->getBoundingClientRect(box.put())) || !box) return PageRect{0, 0, 0, 0};
  return ToPage(FromHtmlRect(box.get()), RangeOffset(range));
}

std::vector<PageRect> RangeClientRects(IHTMLTxtRange* range) {
  std::vector<PageRect> out;
  auto metrics = ComPtr<IHTMLTxtRange>(range).As<IHTMLTextRangeMetrics2>();
  ComPtr<IHTMLRectCollection> rects;
  LONG length = 0;
  if (!metrics || FAILED(metrics->getClientRects(rects.put())) || !rects || FAILED(rects->get_length(&length)))
    return out;
  POINT offset = RangeOffset(range);
  for (LONG i = 0; i < length; ++i) {
    VARIANT index = VARIANT::FromInt(i), item;
    // A line box that cannot be read is skipped, so the result may hold fewer entries than the
    // collection.
    if (FAILED(rects->item(&index, &item)) || item.vt != VT_DISPATCH) continue;
    ComPtr<IHTMLRect> box = ComPtr<IDispatch>(item.pdispVal).As<IHTMLRect>();
    if (box) out.push_back(ToPage(FromHtmlRect(box.get()), offset));
  }
  return out;
}

POINT ClientToPage(IHTMLDocument2* document, LONG x, LONG y) {
  POINT offset = PageOffset(document).value_or(POINT{});
  return POINT{x + offset.x, y + offset.y};
}

RECT ElementRect(IHTMLElement* element, LONG dx, LONG dy, int depth) {
  RECT rect = ClientRect(element, dx, dy);
  if (depth <= 0) return rect;
  ComPtr<IDispatch> children;
  if (!element || FAILED(element->get_children(children.put())) || !children) return RECT{};
  for (const auto& child : dom::Elements(children.As<IHTMLElementCollection>().get())) {
    // Flags 0 let GetProperty fall back to the computed style, so positioning from a style sheet
    // counts as well as inline positioning.
    if (IsHidden(child.get(), true) || GetProperty(child.get(), L"position", 0) == L"absolute") continue;
    RECT inner = ElementRect(child.get(), dx, dy, depth - 1);
    RECT both{};
    // UnionRect ignores an empty rectangle, so a child without a readable box adds nothing. Boxes
    // (0, 0, 10, 10) and (5, 5, 30, 8) join to (0, 0, 30, 10).
    UnionRect(&both, &rect, &inner);
    rect = both;
  }
  return rect;
}

ComPtr<IHTMLElement> ElementAtPoint(IHTMLElement* container, LONG x, LONG y) {
  ComPtr<IHTMLElementCollection> all = dom::AllCollection(container);
  if (!all) return nullptr;
  std::vector<ComPtr<IHTMLElement>> elements = dom::Elements(all.get());
  // Going backwards meets descendants before their ancestors, so the first hit is the innermost
  // along its branch. The point is in client coordinates, as no offset is added.
  for (auto it = elements.rbegin(); it != elements.rend(); ++it) {
    RECT r = ElementRect(it->get(), 0, 0, 0);
    if (r.left <= x && x <= r.right && r.top <= y && y <= r.bottom) return *it;
  }
  return ComPtr<IHTMLElement>(container);
}
