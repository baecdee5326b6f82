/*
 * Cleans HTML trees through the browser's DOM, either in place or on a copy. CleanTree works in
 * place: it drops hidden descendants, strips attributes from the others, then removes script links
 * and unusable style links as the flags ask. CleanCopy picks a way of copying by the node's name,
 * removes hidden content from the copy through CleanTree and chosen tags through RemoveTags, and
 * leaves the source as it was. Removals go through a list gathered beforehand, from last to first,
 * because the DOM's own collections change as nodes disappear.
 */
#include "document/Cleaning.h"

#include <array>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "document/ElementUtils.h"
#include "vl/html.h"
#include "vl/text.h"

namespace {

struct TagRow {
  LONG bit;
  const wchar_t* tag;
};
// RemoveTags goes through the rows in this order, and one flags value may select several of them.
constexpr std::array<TagRow, 8> kTagTable{{{kRemoveIframe, L"iframe"},
                                           {kRemoveScript, L"script"},
                                           {kRemoveStyle, L"style"},
                                           {kRemoveObject, L"object"},
                                           {kRemoveEmbed, L"embed"},
                                           {kRemoveApplet, L"applet"},
                                           {kRemoveForm, L"form"},
                                           {kRemoveComment, L"#comment"}}};

const std::vector<std::wstring>& EventAttributes() {
  static const std::vector<std::wstring> kNames = {
      L"onload",     L"onunload",    L"onchange",    L"onsubmit",    L"onreset",    L"onselect",
      L"onblur",     L"onfocus",     L"onkeypress",  L"onkeydown",   L"onkeyup",    L"onclick",
      L"ondblclick", L"onmousedown", L"onmousemove", L"onmouseover", L"onmouseout", L"onmouseup"};
  return kNames;
}

// Lower case, because the DOM reports HTML tags in capitals: "TABLE" becomes "table". A null node
// or a failed call gives an empty name, which matches none of the tag names compared here.
std::wstring NodeName(IHTMLDOMNode* node) {
  BSTR name;
  if (!node || FAILED(node->get_nodeName(&name))) return L"";
  return vl::ToLowerAscii(name);
}

void RemoveDeep(IUnknown* item) {
  ComPtr<IHTMLDOMNode> node;
  // VARIANT_TRUE takes the whole subtree along; with VARIANT_FALSE the children would stay behind
  // in the node's place.
  if (item && SUCCEEDED(item->QueryInterface(IID_IHTMLDOMNode, node.put_void())) && node)
    node->removeNode(VARIANT_TRUE, nullptr);
}

// The clone has the node's attributes but no children; callers fill in the content themselves.
// Null when there is no node or cloning fails.
ComPtr<IHTMLDOMNode> ShallowClone(IHTMLDOMNode* node) {
  ComPtr<IHTMLDOMNode> copy;
  if (node) node->cloneNode(VARIANT_FALSE, copy.put());
  return copy;
}

ComPtr<IHTMLDocument2> OwnerDocument(IHTMLDOMNode* node) {
  ComPtr<IDispatch> doc;
  if (auto n2 = ComPtr<IHTMLDOMNode>(node).As<IHTMLDOMNode2>()) n2->get_ownerDocument(doc.put());
  return doc.As<IHTMLDocument2>();
}

ComPtr<IHTMLDOMNode> NewNode(IHTMLDocument2* document, const wchar_t* tag) {
  ComPtr<IHTMLElement> e;
  if (document) document->createElement(tag, e.put());
  return e.As<IHTMLDOMNode>();
}

// COM promises the same IUnknown pointer for the same object on every query, while its other
// interface pointers may differ. Only this pointer can therefore serve as a key or be compared.
ComPtr<IUnknown> Identity(IUnknown* p) {
  ComPtr<IUnknown> id;
  if (p) p->QueryInterface(IID_IUnknown, id.put_void());
  return id;
}

// Hidden-with-ancestors answers for one walk. The walk only removes hidden subtrees and touches
// attributes that do not hide anything, so answers stay true, and each element is judged once.
class HiddenCache {
 public:
  bool IsHidden(IHTMLElement* element) {
    std::vector<ComPtr<IUnknown>> chain;
    bool hidden = false;
    // The climb goes on to the top of the tree, not just to the element being cleaned, so a hidden
    // ancestor outside it counts as well. It stops early at a known or a hidden element.
    for (ComPtr<IHTMLElement> e = element; e;) {
      ComPtr<IUnknown> id = Identity(e.get());
      if (auto it = known_.find(id.get()); it != known_.end()) {
        hidden = it->second;
        break;
      }
      chain.push_back(id);
      // The :: is needed to reach the free function; the plain name would find this member
      // instead.
      if (::IsHidden(e.get(), false)) {
        hidden = true;
        break;
      }
      ComPtr<IHTMLElement> parent;
      e->get_parentElement(parent.put());
      e = parent;
    }
    // Everything on the way up shares the answer of the first element that decided it.
    for (auto& id : chain) {
      known_[id.get()] = hidden;
      keep_.push_back(std::move(id));
    }
    return hidden;
  }

 private:
  std::unordered_map<IUnknown*, bool> known_;
  std::vector<ComPtr<IUnknown>> keep_;  // keeps the identities from being reused meanwhile
};

void CleanAttributes(IHTMLElement* e, LONG flags) {
  if (flags & kCleanScripting)
    for (const auto& name : EventAttributes()) e->removeAttribute(name, 0, nullptr);
  if (flags & kCleanClassMarks) {
    std::wstring cls = dom::Attribute(e, L"className");
    if (cls != kUndefined) {
      // The mark is set before the class goes, as it is the only trace left of it. The whole class
      // text must match: "readable_content_item big" gets no mark.
      if (cls == L"readable_content_item") e->setAttribute(L"_clip_item", VARIANT::FromString(L"1"), 0);
      e->removeAttribute(L"className", 0, nullptr);
    }
  }
  if (flags & kCleanNames) {
    std::wstring name = dom::Attribute(e, L"name");
    if (name != kUndefined) {
      if (dom::Attribute(e, L"id") != kUndefined) e->setAttribute(L"id", VARIANT::FromString(name), 0);
      e->removeAttribute(L"name", 0, nullptr);
    }
  }
}

// Returns the number of descendants found, removed ones included, or -1 when there is no
// collection. The element itself is not among them.
int CleanDescendants(IHTMLElement* element, LONG flags) {
  ComPtr<IHTMLElementCollection> all = dom::AllCollection(element);
  if (!all) return -1;
  std::vector<ComPtr<IHTMLElement>> elements = dom::Elements(all.get());
  HiddenCache hidden;
  // Last to first: a removal never touches what is still to be visited.
  for (auto it = elements.rbegin(); it != elements.rend(); ++it) {
    if (hidden.IsHidden(it->get())) RemoveDeep(it->get());
    else CleanAttributes(it->get(), flags);
  }
  return static_cast<int>(elements.size());
}

// Read as a browser reads a URL's scheme: "java&#x09;script:" and " JaVaScRiPt:" run as well.
bool IsScriptUrl(const std::wstring& url) { return vl::IsHtmlScriptUrl(url); }

void RemoveScriptLinks(IHTMLElement* element, const wchar_t* tag) {
  // The whole element goes, with the text inside it, not just its address.
  auto found = dom::Elements(dom::TagCollection(element, tag).get());
  for (auto it = found.rbegin(); it != found.rend(); ++it)
    if (IsScriptUrl(dom::Attribute(it->get(), L"href"))) RemoveDeep(it->get());
}

// The owners of the document's disabled style sheets: a link is disabled by its attribute or by
// its sheet being switched off.
std::unordered_set<IUnknown*> DisabledSheetOwners(IHTMLElement* element, std::vector<ComPtr<IUnknown>>* keep) {
  std::unordered_set<IUnknown*> owners;
  ComPtr<IHTMLDocument2> document = dom::DocumentOf(element);
  ComPtr<IHTMLStyleSheetsCollection> sheets;
  LONG length = 0;
  if (!document || FAILED(document->get_styleSheets(sheets.put())) || !sheets || FAILED(sheets->get_length(&length)))
    return owners;
  for (LONG i = 0; i < length; ++i) {
    VARIANT index = VARIANT::FromInt(i), item;
    if (FAILED(sheets->item(&index, &item)) || item.vt != VT_DISPATCH) continue;
    auto sheet = ComPtr<IDispatch>(item.pdispVal).As<IHTMLStyleSheet>();
    VARIANT_BOOL off = VARIANT_FALSE;
    ComPtr<IHTMLElement> owner;
    // A sheet that is enabled, or whose state cannot be read, is not counted as disabled.
    if (!sheet || FAILED(sheet->get_disabled(&off)) || off == VARIANT_FALSE) continue;
    if (SUCCEEDED(sheet->get_owningElement(owner.put())) && owner) {
      keep->push_back(Identity(owner.get()));
      owners.insert(keep->back().get());
    }
  }
  return owners;
}

bool LinkDisabled(IHTMLElement* link, const std::unordered_set<IUnknown*>& disabledOwners) {
  VARIANT v;
  // As text, the attribute counts by its presence, whatever it says, so even "false" disables the
  // link. As a boolean it counts only when it is not false.
  if (SUCCEEDED(link->getAttribute(L"disabled", 0, &v)) &&
      (v.vt == VT_BSTR || (v.vt == VT_BOOL && v.boolVal != VARIANT_FALSE)))
    return true;
  return disabledOwners.count(Identity(link).get()) > 0;
}

void RemoveUnusableLinks(IHTMLElement* element) {
  auto links = dom::Elements(dom::TagCollection(element, L"link").get());
  if (links.empty()) return;
  std::vector<ComPtr<IUnknown>> keep;
  auto disabledOwners = DisabledSheetOwners(element, &keep);
  for (auto it = links.rbegin(); it != links.rend(); ++it) {
    // Lower case makes "TEXT/CSS" count as a style sheet; a link of another type, such as
    // "image/x-icon", is removed even when it is enabled.
    std::wstring type = vl::ToLowerAscii(dom::Attribute(it->get(), L"type"));
    if (LinkDisabled(it->get(), disabledOwners) || type != L"text/css") RemoveDeep(it->get());
  }
}

ComPtr<IHTMLDOMNode> CopyHead(IHTMLDOMNode* node, LONG flags) {
  ComPtr<IHTMLDOMNode> copy = ShallowClone(node);
  if (!copy) return nullptr;
  for (ComPtr<IHTMLDOMNode> child =
           [&] {
             ComPtr<IHTMLDOMNode> first;
             node->get_firstChild(first.put());
             return first;
           }();
       child;) {
    std::wstring name = NodeName(child.get());
    bool skip = ((flags & kRemoveScript) && name == L"script") || ((flags & kRemoveStyle) && name == L"style");
    // The 0 keeps the nested call from running RemoveTags on each child. Script and style are left
    // out here; other chosen tags are removed by the outer CleanCopy once the head is complete.
    if (!skip)
      if (ComPtr<IHTMLDOMNode> part = CleanCopy(child.get(), 0)) copy->appendChild(part.get(), nullptr);
    ComPtr<IHTMLDOMNode> next;
    // The next sibling is read from the source head, which stays unchanged because only copies are
    // appended.
    child->get_nextSibling(next.put());
    child = next;
  }
  return copy;
}

// The browser does not let a table's innerHTML be set, so the table's full markup goes into a new
// DIV. The result is that DIV with the table inside, and callers must expect the extra level. It
// also makes the table a descendant, so CleanTree judges the table itself too.
ComPtr<IHTMLDOMNode> CopyTable(IHTMLDOMNode* node) {
  ComPtr<IHTMLDOMNode> div = NewNode(OwnerDocument(node).get(), L"DIV");
  auto divElement = div.As<IHTMLElement>();
  auto table = ComPtr<IHTMLDOMNode>(node).As<IHTMLElement>();
  if (!divElement || !table) return nullptr;
  BSTR markup;
  table->get_outerHTML(&markup);
  divElement->put_innerHTML(markup);
  CleanTree(divElement.get(), kCleanHidden);
  return div;
}

// The clone brings the element's own tag and attributes, the markup its content. CleanTree then
// removes hidden descendants, but the copied element itself stays.
ComPtr<IHTMLDOMNode> CopyThroughMarkup(IHTMLDOMNode* node) {
  ComPtr<IHTMLDOMNode> copy = ShallowClone(node);
  auto from = ComPtr<IHTMLDOMNode>(node).As<IHTMLElement>();
  auto to = copy.As<IHTMLElement>();
  if (from && to) {  // text and comment nodes are copied whole by the clone
    BSTR markup;
    from->get_innerHTML(&markup);
    to->put_innerHTML(markup);
    CleanTree(to.get(), kCleanHidden);
  }
  return copy;
}

}  // namespace

ComPtr<IHTMLDOMNode> CleanCopy(IHTMLDOMNode* node, LONG flags) {
  if (!node) return nullptr;
  std::wstring name = NodeName(node);
  ComPtr<IHTMLDOMNode> copy = name == L"head"    ? CopyHead(node, flags)
                              : name == L"table" ? CopyTable(node)
                                                 : CopyThroughMarkup(node);
  // A text node has no IHTMLElement, so the tag removal is skipped for it.
  if (flags != 0)
    if (auto e = copy.As<IHTMLElement>()) RemoveTags(e.get(), flags);
  return copy;
}

ComPtr<IHTMLDOMNode> WrapTablePart(IHTMLDOMNode* node) {
  if (!node) return nullptr;
  std::wstring name = NodeName(node);
  bool row = name == L"tr" || name == L"thead" || name == L"tfoot";
  bool cell = name == L"td" || name == L"th";
  if (!row && !cell && name != L"tbody") return ComPtr<IHTMLDOMNode>(node);
  ComPtr<IHTMLDocument2> document = OwnerDocument(node);
  if (!document) return ComPtr<IHTMLDOMNode>(node);
  // The levels run from the inside out. A td goes into a tr, that into a tbody and that into a
  // table; a tbody needs only the table.
  const std::vector<const wchar_t*> levels = cell  ? std::vector<const wchar_t*>{L"tr", L"tbody", L"table"}
                                             : row ? std::vector<const wchar_t*>{L"tbody", L"table"}
                                                   : std::vector<const wchar_t*>{L"table"};
  // Every level is made before the node is moved, so a failure leaves the node where it was.
  std::vector<ComPtr<IHTMLDOMNode>> made;
  for (const wchar_t* tag : levels) {
    made.push_back(NewNode(document.get(), tag));
    if (!made.back()) return ComPtr<IHTMLDOMNode>(node);
  }
  ComPtr<IHTMLDOMNode> inner(node);
  for (auto& outer : made) {
    // Appending moves the node out of its present parent, so it is no longer in its old place
    // afterwards. The last value of inner is the outermost element, which is returned.
    outer->appendChild(inner.get(), nullptr);
    inner = outer;
  }
  return inner;
}

// Returns the pointer it was given, without adding a reference, so the call can be used inside an
// expression.
IHTMLElement* RemoveTags(IHTMLElement* element, LONG flags) {
  if (!element) return element;
  for (const TagRow& row : kTagTable) {
    if (!(flags & row.bit)) continue;
    auto found = dom::Items(dom::TagCollection(element, row.tag).get());
    for (auto it = found.rbegin(); it != found.rend(); ++it) RemoveDeep(it->get());
  }
  return element;
}

int CleanTree(IHTMLElement* element, LONG flags) {
  if (!element) return -1;
  int visited = 0;
  // Attributes are cleaned in this walk as well, so the flags for them have an effect only when it
  // runs. Without the walk the result is 0; if it fails, the steps below are left out and the
  // result is -1.
  if (flags & kCleanHidden) {
    visited = CleanDescendants(element, flags);
    if (visited < 0) return -1;
  }
  if (flags & kCleanScripting) {
    RemoveScriptLinks(element, L"a");
    RemoveScriptLinks(element, L"img");
  }
  if (flags & kCleanStyleLinks) RemoveUnusableLinks(element);
  return visited;
}
