/*
 * Reads, writes and compares page elements through their COM interfaces, carrying values as text
 * with "undefined" for a missing one. Style reads go from the inline style to the computed one,
 * while writes reach just the inline style or an attribute. Ancestry and order are worked out on
 * chains of parents matched by COM identity, and the dom helpers turn collections into vectors of
 * owning pointers. A failed call ends in a neutral result such as null, an empty list or
 * "undefined" instead of an error code.
 */
#include "document/ElementUtils.h"

#include <unordered_map>
#include <unordered_set>

#include "vl/text.h"

namespace {

// Numbers, booleans and null variants are not converted: whatever is not a BSTR yields the
// fallback. An empty string is still a string and comes back as it is.
std::wstring StringOr(const VARIANT& v, const std::wstring& fallback) { return v.vt == VT_BSTR ? v.bstrVal : fallback; }

bool IsUndefined(const std::wstring& value) { return value == kUndefined; }

// Something with setAttribute/getAttribute/removeAttribute: the element itself or its inline style.
template <class T>
void WriteOrRemove(T* target, const std::wstring& name, const std::wstring& value) {
  if (!IsUndefined(value)) {
    // With flag 0 MSHTML ignores the case of the name.
    target->setAttribute(name, VARIANT::FromString(value), 0);
    return;
  }
  // The out flag counts only when the call succeeded. A failure resets it to false, so a refused
  // removal and a failed one both end in writing the empty string.
  VARIANT_BOOL removed = VARIANT_FALSE;
  if (FAILED(target->removeAttribute(name, 0, &removed))) removed = VARIANT_FALSE;
  if (removed == VARIANT_FALSE) target->setAttribute(name, VARIANT::FromString(L""), 0);
}

// Null means either no element or a style that could not be had; callers test the pointer, as no
// HRESULT is passed on.
ComPtr<IHTMLStyle> InlineStyle(IHTMLElement* element) {
  ComPtr<IHTMLStyle> style;
  if (element) element->get_style(style.put());
  return style;
}

ComPtr<IHTMLCurrentStyle> CurrentStyle(IHTMLElement* element) {
  ComPtr<IHTMLCurrentStyle> style;
  if (auto e2 = ComPtr<IHTMLElement>(element).As<IHTMLElement2>()) e2->get_currentStyle(style.put());
  return style;
}

// Null above the root as well as for a null element, which is what ends the upward loops in this
// file.
ComPtr<IHTMLElement> Parent(IHTMLElement* element) {
  ComPtr<IHTMLElement> parent;
  if (element) element->get_parentElement(parent.put());
  return parent;
}

// COM promises one stable pointer per object only for IID_IUnknown; two interface pointers to the
// same element may differ. Compare elements by this result, and hold it for as long as its address
// is in use.
ComPtr<IUnknown> Identity(IUnknown* p) {
  ComPtr<IUnknown> id;
  if (p) p->QueryInterface(IID_IUnknown, id.put_void());
  return id;
}

// The style must not be null. Inline values alone are examined, so an element hidden by a style
// sheet rule does not count.
bool HiddenByOwnStyle(IHTMLStyle* style) {
  BSTR display, visibility;
  style->get_display(&display);
  style->get_visibility(&visibility);
  return vl::EqualsNoCase(display, L"none") || vl::EqualsNoCase(visibility, L"hidden");
}

// The element and its ancestors, nearest first.
std::vector<ComPtr<IHTMLElement>> Chain(IHTMLElement* element) {
  // Index 0 is the element itself, so entry i - 1 is the child through which the chain reached
  // entry i. CompareDocumentOrder depends on that.
  std::vector<ComPtr<IHTMLElement>> chain;
  for (ComPtr<IHTMLElement> e = element; e; e = Parent(e.get())) chain.push_back(e);
  return chain;
}

// True when later comes after first among first's following siblings.
bool FollowsAmongSiblings(IHTMLElement* first, IHTMLElement* later) {
  ComPtr<IUnknown> target = Identity(later);
  // Siblings are walked as DOM nodes, because text and comments can lie between elements; those
  // are passed without a match. The walk begins after first, and a null next sibling ends it with
  // false.
  ComPtr<IHTMLDOMNode> node = ComPtr<IHTMLElement>(first).As<IHTMLDOMNode>();
  while (node) {
    ComPtr<IHTMLDOMNode> next;
    if (FAILED(node->get_nextSibling(next.put()))) return false;
    node = next;
    if (node && Identity(node.get()).get() == target.get()) return true;
  }
  return false;
}

}  // namespace

// An empty attribute is returned as empty text, while an empty style value counts as missing. With
// no inline color and a computed "red", flags 0 give "red" and kPropertyInlineOnly gives
// "undefined".
std::wstring GetProperty(IHTMLElement* element, const std::wstring& name, LONG flags) {
  if (!element) return kUndefined;
  VARIANT v;
  if (flags & kPropertyAttribute) {
    if (FAILED(element->getAttribute(name, 0, &v))) return kUndefined;
    return StringOr(v, kUndefined);
  }
  ComPtr<IHTMLStyle> style = InlineStyle(element);
  if (!style || FAILED(style->getAttribute(name, 0, &v))) return kUndefined;
  // MSHTML reports an unset inline property as an empty string, so emptiness, not failure, sends
  // the read on to the computed style.
  if (v.vt == VT_BSTR && !v.bstrVal.empty()) return v.bstrVal;
  if (flags & kPropertyInlineOnly) return kUndefined;
  ComPtr<IHTMLCurrentStyle> current = CurrentStyle(element);
  VARIANT c;
  if (!current || FAILED(current->getAttribute(name, 0, &c))) return kUndefined;
  return c.vt == VT_BSTR && !c.bstrVal.empty() ? c.bstrVal : std::wstring(kUndefined);
}

// Removing a style property uncovers whatever the style sheets give, since the computed style is
// never written. kPropertyInlineOnly makes no difference here, and an element without a readable
// inline style is left unchanged.
void SetProperty(IHTMLElement* element, const std::wstring& name, const std::wstring& value, LONG flags) {
  if (!element) return;
  if (flags & kPropertyAttribute) {
    WriteOrRemove(element, name, value);
  } else if (ComPtr<IHTMLStyle> style = InlineStyle(element)) {
    WriteOrRemove(style.get(), name, value);
  }
}

// The whole class attribute must equal the overlay class; an element that carries a second class
// beside it is not recognised.
bool IsOverlay(IHTMLElement* element) {
  BSTR name;
  return element && SUCCEEDED(element->get_className(&name)) && name == kOverlayClass;
}

// Styles are examined one level at a time, and the first hidden or unreadable one settles the
// answer. A plain child of a parent with inline display none is therefore hidden with
// withAncestors and not hidden without it.
bool IsHidden(IHTMLElement* element, bool withAncestors) {
  // Iterative so a deep tree cannot exhaust the stack.
  for (ComPtr<IHTMLElement> e = element; e; e = Parent(e.get())) {
    ComPtr<IHTMLStyle> style = InlineStyle(e.get());
    if (!style || HiddenByOwnStyle(style.get())) return true;
    if (!withAncestors) return false;
  }
  return !element;  // no element at all: its style cannot be read
}

// MSHTML gives HTML tag names in upper case; lowering them lets callers compare with literals such
// as "td". Empty means no element or a failed read.
std::wstring GetTagName(IHTMLElement* element) {
  BSTR tag;
  if (!element || FAILED(element->get_tagName(&tag))) return L"";
  return vl::ToLowerAscii(tag);
}

// Order matters because later writes win: background, font, listStyle, margin and padding each
// stand before their own parts, so writing the shorthand cannot reset a part already copied. The
// list is built on the first call and the reference stays valid afterwards.
const std::vector<std::wstring>& ComputedStyleNames() {
  static const std::vector<std::wstring> kNames = {L"accelerator",
                                                   L"background",
                                                   L"backgroundAttachment",
                                                   L"backgroundColor",
                                                   L"backgroundImage",
                                                   L"backgroundPosition",
                                                   L"backgroundPositionX",
                                                   L"backgroundPositionY",
                                                   L"backgroundRepeat",
                                                   L"border",
                                                   L"borderBottom",
                                                   L"borderBottomColor",
                                                   L"borderBottomStyle",
                                                   L"borderBottomWidth",
                                                   L"borderColor",
                                                   L"borderLeft",
                                                   L"borderLeftColor",
                                                   L"borderLeftStyle",
                                                   L"borderLeftWidth",
                                                   L"borderRight",
                                                   L"borderRightColor",
                                                   L"borderRightStyle",
                                                   L"borderRightWidth",
                                                   L"borderStyle",
                                                   L"borderTop",
                                                   L"borderTopColor",
                                                   L"borderTopStyle",
                                                   L"borderTopWidth",
                                                   L"borderWidth",
                                                   L"clip",
                                                   L"color",
                                                   L"display",
                                                   L"filter",
                                                   L"font",
                                                   L"fontFamily",
                                                   L"fontSize",
                                                   L"fontStyle",
                                                   L"fontVariant",
                                                   L"fontWeight",
                                                   L"left",
                                                   L"letterSpacing",
                                                   L"lineHeight",
                                                   L"listStyle",
                                                   L"listStyleImage",
                                                   L"listStylePosition",
                                                   L"listStyleType",
                                                   L"margin",
                                                   L"marginBottom",
                                                   L"marginLeft",
                                                   L"marginRight",
                                                   L"marginTop",
                                                   L"overflow",
                                                   L"padding",
                                                   L"paddingBottom",
                                                   L"paddingLeft",
                                                   L"paddingRight",
                                                   L"paddingTop",
                                                   L"pageBreakAfter",
                                                   L"pageBreakBefore",
                                                   L"pixelHeight",
                                                   L"pixelLeft",
                                                   L"pixelTop",
                                                   L"pixelWidth",
                                                   L"posHeight",
                                                   L"posLeft",
                                                   L"posRight",
                                                   L"posTop",
                                                   L"posWidth",
                                                   L"styleFloat",
                                                   L"textAlign",
                                                   L"textDecoration",
                                                   L"textDecorationBlink",
                                                   L"textDecorationLineThrough",
                                                   L"textDecorationNone",
                                                   L"textDecorationOverline",
                                                   L"textDecorationUnderline",
                                                   L"textIndent",
                                                   L"textTransform",
                                                   L"verticalAlign",
                                                   L"visibility",
                                                   L"whiteSpace",
                                                   L"wordSpacing",
                                                   L"zIndex"};
  return kNames;
}

void CopyComputedStyle(IHTMLElement* source, IHTMLElement* target) {
  ComPtr<IHTMLCurrentStyle> from = CurrentStyle(source);
  ComPtr<IHTMLCurrentStyle> to = CurrentStyle(target);
  ComPtr<IHTMLStyle> inlineStyle = InlineStyle(target);
  // All three styles are needed, so nothing is written when one is missing.
  if (!from || !to || !inlineStyle) return;
  for (const std::wstring& name : ComputedStyleNames()) {
    VARIANT a, b;
    from->getAttribute(name, 0, &a);
    to->getAttribute(name, 0, &b);
    // A null on the target's side skips the name whatever the source holds.
    if (b.vt == VT_NULL) continue;
    // Types are compared first, so VarCmp sees two variants of one type. The string "0" and the
    // number 0 count as different, and the source's value is written.
    if (a.vt == b.vt && VarCmp(&a, &b) == VARCMP_EQ) continue;
    inlineStyle->setAttribute(name, a, 0);
  }
}

bool Contains(IHTMLElement* a, IHTMLElement* b) {
  if (!a || !b) return false;
  // Identity is tested first, so an element contains itself whatever MSHTML's own call would
  // answer. A failed call reads as not contained.
  if (vl::SameObject(a, b)) return true;
  VARIANT_BOOL inside = VARIANT_FALSE;
  return SUCCEEDED(a->contains(b, &inside)) && inside != VARIANT_FALSE;
}

// Stores the identities of b and its ancestors, then climbs from a; the first one found in the set
// is the nearest shared element. For two cells of one row that is the row. Null when the chains
// never meet, as with two detached trees.
ComPtr<IHTMLElement> CommonAncestor(IHTMLElement* a, IHTMLElement* b) {
  if (!a) return ComPtr<IHTMLElement>(b);
  if (!b) return ComPtr<IHTMLElement>(a);
  std::unordered_set<IUnknown*> chainOfB;
  std::vector<ComPtr<IUnknown>> keep;  // identities stay valid while compared
  for (ComPtr<IHTMLElement> e = b; e; e = Parent(e.get())) {
    keep.push_back(Identity(e.get()));
    chainOfB.insert(keep.back().get());
  }
  for (ComPtr<IHTMLElement> e = a; e; e = Parent(e.get()))
    if (chainOfB.count(Identity(e.get()).get())) return e;
  return nullptr;
}

int CompareDocumentOrder(IHTMLElement* a, IHTMLElement* b) {
  if (!a || !b || vl::SameObject(a, b)) return 0;
  // Containment has to be settled first. Afterwards neither element lies in the other's chain, so
  // both chains have an entry just below the meeting point and the i - 1 style indexes further
  // down stay in range.
  if (Contains(a, b)) return -1;
  if (Contains(b, a)) return 1;
  // Below the common ancestor each chain has one child of it; their order among the ancestor's
  // children is the answer. That costs the depth and one run of siblings, not the whole page.
  std::vector<ComPtr<IHTMLElement>> chainA = Chain(a), chainB = Chain(b);
  std::unordered_map<IUnknown*, std::size_t> placeInB;
  std::vector<ComPtr<IUnknown>> keep;
  for (std::size_t i = 0; i < chainB.size(); ++i) {
    keep.push_back(Identity(chainB[i].get()));
    placeInB.emplace(keep.back().get(), i);
  }
  // Starts at 1 because a itself is known not to be in b's chain. With chains a, p, body and b, q,
  // p, body, the meeting point is p at i = 1, place 2 in b's chain, so the siblings compared are a
  // and q.
  for (std::size_t i = 1; i < chainA.size(); ++i) {
    auto found = placeInB.find(Identity(chainA[i].get()).get());
    if (found == placeInB.end()) continue;
    if (found->second == 0) return 0;  // not reached: b would contain a
    IHTMLElement* childA = chainA[i - 1].get();
    IHTMLElement* childB = chainB[found->second - 1].get();
    // Both directions are tried because false can also mean a failed sibling read; when neither
    // walk finds the other, the order stays unknown.
    if (FollowsAmongSiblings(childA, childB)) return -1;
    if (FollowsAmongSiblings(childB, childA)) return 1;
    return 0;
  }
  return 0;
}

namespace dom {

// The length is read once and items are fetched by index, the empty second VARIANT meaning no
// sub-index. Items that fail or are null are left out, so positions in the result need not match
// the collection's indexes.
std::vector<ComPtr<IDispatch>> Items(IHTMLElementCollection* collection) {
  std::vector<ComPtr<IDispatch>> out;
  LONG length = 0;
  if (!collection || FAILED(collection->get_length(&length)) || length <= 0) return out;
  out.reserve(static_cast<std::size_t>(length));
  for (LONG i = 0; i < length; ++i) {
    ComPtr<IDispatch> item;
    if (SUCCEEDED(collection->item(VARIANT::FromInt(i), VARIANT(), item.put())) && item) out.push_back(std::move(item));
  }
  return out;
}

std::vector<ComPtr<IHTMLElement>> Elements(IHTMLElementCollection* collection) {
  std::vector<ComPtr<IHTMLElement>> out;
  for (const auto& item : Items(collection))
    if (auto e = item.As<IHTMLElement>()) out.push_back(std::move(e));
  return out;
}

// Null keeps "cannot list its descendants" apart from "has none"; AllOf turns both into an empty
// list.
ComPtr<IHTMLElementCollection> AllCollection(IHTMLElement* element) {
  ComPtr<IDispatch> all;
  if (!element || FAILED(element->get_all(all.put()))) return nullptr;
  return all.As<IHTMLElementCollection>();
}

// The HRESULT is not passed on: callers see the outcome in the pointer, which stays null for an
// element without IHTMLElement2.
ComPtr<IHTMLElementCollection> TagCollection(IHTMLElement* element, const std::wstring& tag) {
  ComPtr<IHTMLElementCollection> found;
  if (auto e2 = ComPtr<IHTMLElement>(element).As<IHTMLElement2>()) e2->getElementsByTagName(tag, found.put());
  return found;
}

std::vector<ComPtr<IHTMLElement>> AllOf(IHTMLElement* element) { return Elements(AllCollection(element).get()); }

// Takes direct children only, where AllOf takes every level below the element.
std::vector<ComPtr<IHTMLElement>> ChildrenOf(IHTMLElement* element) {
  ComPtr<IDispatch> children;
  if (!element || FAILED(element->get_children(children.put()))) return {};
  return Elements(children.As<IHTMLElementCollection>().get());
}

ComPtr<IHTMLDocument2> DocumentOf(IHTMLElement* element) {
  ComPtr<IDispatch> doc;
  if (!element || FAILED(element->get_document(doc.put()))) return nullptr;
  return doc.As<IHTMLDocument2>();
}

std::wstring Attribute(IHTMLElement* element, const std::wstring& name) {
  return GetProperty(element, name, kPropertyAttribute);
}

}  // namespace dom
