/*
 * Finds the elements a page rectangle encloses and reduces them to one. Collect walks down from
 * the body, keeping elements that lie wholly inside and descending into those merely cut.
 * ElementForRect then folds neighbouring results into their parents and takes the common ancestor
 * of what remains.
 */
#include "selection/RectSearch.h"

#include "document/ElementUtils.h"
#include "document/Geometry.h"

namespace {

bool Intersects(const PageRect& a, const PageRect& b) {
  // The sums are 64-bit so that large coordinates cannot overflow. Touching edges count: a box
  // ending at x 10 meets one starting at 10.
  const std::int64_t ar = std::int64_t{a.x} + a.width, ab = std::int64_t{a.y} + a.height;
  const std::int64_t br = std::int64_t{b.x} + b.width, bb = std::int64_t{b.y} + b.height;
  return !(br < a.x || b.x > ar || bb < a.y || b.y > ab);
}

void Collect(IHTMLElement* parent, IHTMLDocument2* document, POINT offset, int version, const PageRect& rect,
             std::vector<ComPtr<IHTMLElement>>& out) {
  for (const ComPtr<IHTMLElement>& child : dom::ChildrenOf(parent)) {
    const std::wstring tag = GetTagName(child.get());
    if (tag == L"#text" || tag == L"#comment" || tag == L"!" || IsOverlay(child.get()) || IsHidden(child.get(), true))
      continue;
    std::optional<PageRect> box = ElementPageRect(child.get(), offset);
    if (!box || box->width < 10) continue;
    // A contained element is not entered, so its descendants are not listed beside it. With
    // version 8 a div is entered even when its own box misses the rectangle.
    if (rect.Contains(*box)) out.push_back(child);
    else if (Intersects(rect, *box) || (version == 8 && tag == L"div"))
      Collect(child.get(), document, offset, version, rect, out);
  }
}

ComPtr<IHTMLElement> ParentOf(IHTMLElement* e) {
  ComPtr<IHTMLElement> p;
  if (e) e->get_parentElement(p.put());
  return p;
}

bool Same(IHTMLElement* a, IHTMLElement* b) { return a && b && vl::SameObject(a, b); }

}  // namespace

std::vector<ComPtr<IHTMLElement>> ElementsInRect(IHTMLDocument2* document, const PageRect& rect) {
  std::vector<ComPtr<IHTMLElement>> out;
  ComPtr<IHTMLElement> body;
  if (!document || FAILED(document->get_body(body.put())) || !body) return out;
  // One document for the whole walk, so the offset is taken once for every level.
  std::optional<POINT> offset = PageOffset(document);
  if (!offset) return out;
  Collect(body.get(), document, *offset, BrowserMajorVersion(), rect, out);
  return out;
}

ComPtr<IHTMLElement> ElementForRect(IHTMLDocument2* document, const PageRect& rect) {
  if (rect.width < 5 || rect.height < 5) return nullptr;
  std::vector<ComPtr<IHTMLElement>> list = ElementsInRect(document, rect);
  // The index is signed because a merge at i = 1 sets it to -1; the next pass then runs with 0,
  // which is skipped, and 1 is compared again.
  for (std::ptrdiff_t i = 1; i < static_cast<std::ptrdiff_t>(list.size()); ++i) {
    ComPtr<IHTMLElement> p = ParentOf(list[i].get());
    if (!p || i <= 0) continue;
    if (Same(p.get(), list[i - 1].get())) {
      list.erase(list.begin() + i);
      i -= 1;
    } else if (Same(p.get(), ParentOf(list[i - 1].get()).get())) {
      // Siblings give way to their parent, and stepping back two lets that parent merge with the
      // entry before it.
      list.erase(list.begin() + i - 1, list.begin() + i + 1);
      list.insert(list.begin() + i - 1, p);
      i -= 2;
    }
  }
  ComPtr<IHTMLElement> result;
  for (const auto& e : list) result = CommonAncestor(e.get(), result.get());
  return result;
}
