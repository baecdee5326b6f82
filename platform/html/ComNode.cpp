/*
 * Implements the scripting interfaces of elements, text, comments and doctypes on top of the
 * document tree. A NodeObject is made when a node is first asked for and registers itself on that
 * node, so later requests find the same object until it is destroyed. Interface pointers coming in
 * are turned back into nodes by NodeOf, checked, and only then used to change the tree. Markup
 * setters parse their text into nodes before they touch existing children. Positions and sizes
 * come from the document's Geometry and fall back to empty values without one.
 */
#include <cwchar>

#include "ComObjects.h"
#include "HtmlParser.h"
#include "InlineStyle.h"
#include "InnerText.h"
#include "Serializer.h"
#include "StyleResolver.h"
#include "vl/shdocvw.h"

namespace vl::html {

// Types not listed, such as VT_EMPTY and VT_NULL, become an empty string rather than an error.
std::wstring VariantText(const VARIANT& v) {
  switch (v.vt) {
    case VT_BSTR:
      return v.bstrVal;
    case VT_I2:
      return std::to_wstring(v.iVal);
    case VT_I4:
      return std::to_wstring(v.lVal);
    case VT_INT:
      return std::to_wstring(v.intVal);
    case VT_UINT:
      return std::to_wstring(v.uintVal);
    case VT_I8:
      return std::to_wstring(v.llVal);
    // %g keeps six significant digits and drops trailing zeros: 0.5 gives "0.5" and 1234567 gives
    // "1.23457e+06".
    case VT_R8: {
      wchar_t buf[64];
      std::swprintf(buf, 64, L"%g", v.dblVal);
      return buf;
    }
    // Any non-zero value reads as true, not just VARIANT_TRUE.
    case VT_BOOL:
      return v.boolVal ? L"true" : L"false";
    // Follows the reference to the inner variant by calling itself; a null reference gives an
    // empty string.
    case VT_BYREF | VT_VARIANT:
      return v.pvarVal ? VariantText(*v.pvarVal) : L"";
    default:
      return L"";
  }
}

namespace {

// The attribute a scripting name stands for, as IE maps them.
std::wstring AttributeName(const Element* e, const std::wstring& name) {
  if (NameEquals(name, L"className")) return L"class";
  if (NameEquals(name, L"htmlFor")) return L"for";
  if (e && e->is(L"img") && NameEquals(name, L"href")) return L"src";  // an image's href is its src
  return name;
}

// A variant that holds no object gives null, which insertBefore takes to mean "at the end".
Node* NodeFromVariant(const VARIANT& v) {
  if (v.vt == VT_DISPATCH || v.vt == VT_UNKNOWN) return NodeObject::NodeOf(v.punkVal);
  return nullptr;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Identity

NodeObject::NodeObject(Node* n) : node_(n) {
  // The pointer is stored as its IHTMLElement face, and For casts it back through the same type.
  // With several base interfaces each face can have its own address, so the two casts must stay in
  // step.
  node_->setWrapper(static_cast<IHTMLElement*>(this));
  docObject_ = ComPtr<IUnknown>(static_cast<IHTMLDocument2*>(DocumentObject::For(n->document()).get()));
}

// Clears the node's pointer only if it still names this object. Left in place, it would make For
// hand out a destroyed wrapper.
NodeObject::~NodeObject() {
  if (node_->wrapper() == static_cast<IHTMLElement*>(this)) node_->setWrapper(nullptr);
}

// Reuses the registered wrapper if there is one, so callers can compare pointers to tell whether
// two results are the same node.
ComPtr<NodeObject> NodeObject::For(Node* n) {
  if (!n || n->kind() == NodeKind::Document) return nullptr;
  if (IUnknown* w = n->wrapper()) return ComPtr<NodeObject>(static_cast<NodeObject*>(static_cast<IHTMLElement*>(w)));
  return vl::MakeCom<NodeObject>(n);
}

// The document node has no NodeObject; its IHTMLDOMNode face comes from the DocumentObject, so
// walking up with get_parentNode can end there.
ComPtr<IHTMLDOMNode> NodeObject::ForNode(Node* n) {
  if (!n) return nullptr;
  if (n->kind() == NodeKind::Document)
    return ComPtr<IHTMLDOMNode>(static_cast<IHTMLDOMNode*>(DocumentObject::For(static_cast<Document*>(n)).get()));
  return ComPtr<IHTMLDOMNode>(static_cast<IHTMLDOMNode*>(For(n).get()));
}

ComPtr<IHTMLElement> NodeObject::ElementFor(Element* e) {
  return e ? ComPtr<IHTMLElement>(static_cast<IHTMLElement*>(For(e).get())) : nullptr;
}

// Asks for the private id, which yields the implementation object itself. Objects that know
// neither this id nor a document object give null.
Node* NodeObject::NodeOf(IUnknown* unk) {
  if (!unk) return nullptr;
  NodeObject* self = nullptr;
  if (SUCCEEDED(unk->QueryInterface(kNodeObjectSelf, reinterpret_cast<void**>(&self))) && self) {
    Node* n = self->node_.get();
    // Balances the reference taken by QueryInterface. The returned node is borrowed and relies on
    // the caller's interface pointer to keep it alive.
    self->Release();
    return n;
  }
  if (DocumentObject* d = DocumentObject::Of(unk)) return &d->doc();
  return nullptr;
}

Element* NodeObject::ElementOf(IUnknown* unk) {
  Node* n = NodeOf(unk);
  return n ? n->asElement() : nullptr;
}

HRESULT NodeObject::QueryInterface(REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  // Hands out the raw NodeObject pointer, not an interface, so this id is meant for NodeOf alone.
  if (riid == kNodeObjectSelf) {
    *ppv = this;
    AddRef();
    return S_OK;
  }
  bool elementLike = node_->isElement() || node_->isComment();  // IE treats comments as elements
  // The class inherits the element interfaces for every kind of node, so text and doctype nodes
  // have to refuse them here.
  if (!elementLike && (riid == IHTMLElement::kIID || riid == IHTMLElement2::kIID)) return E_NOINTERFACE;
  // The style and body interfaces are likewise offered only by elements with those tags.
  if (riid == IHTMLStyleElement::kIID && !(element() && element()->is(L"style"))) return E_NOINTERFACE;
  if (riid == IHTMLBodyElement::kIID && !(element() && element()->is(L"body"))) return E_NOINTERFACE;
  // Both have several possible base paths, so one is fixed for each. COM compares IUnknown
  // pointers to decide identity, so that path must not vary between calls.
  if (riid == IID_IDispatch || riid == IID_IUnknown) {
    // text nodes have no element face; answer through the node interface
    IHTMLDOMNode* n = this;
    *ppv = riid == IID_IUnknown ? static_cast<void*>(static_cast<IUnknown*>(static_cast<IHTMLElement*>(this)))
                                : static_cast<void*>(static_cast<IDispatch*>(n));
    AddRef();
    return S_OK;
  }
  return ComObject::QueryInterface(riid, ppv);
}

// A frame element leads to the browser that shows its frame, as the add-on finds frames that
// loaded before it was attached.
bool NodeObject::QueryExtra(REFIID riid, void** ppv) {
  if (riid != IID_IWebBrowser2) return false;
  Element* e = element();
  if (!e || !(e->is(L"iframe") || e->is(L"frame"))) return false;
  DocumentObject* d = DocumentObject::Of(docObject_.get());
  // Success without a pointer is treated as not found.
  return d && SUCCEEDED(d->QueryFrame(static_cast<IHTMLElement*>(this), riid, ppv)) && *ppv;
}

Geometry* NodeObject::geometry() const { return node_->document() ? node_->document()->geometry() : nullptr; }

// Text, comments and doctypes have no box and give an empty Rect, as does a document without
// geometry.
Rect NodeObject::box() const {
  Geometry* g = geometry();
  Element* e = element();
  return g && e ? g->BorderBox(*e) : Rect{};
}

// ---------------------------------------------------------------------------------------------
// IHTMLElement

HRESULT NodeObject::setAttribute(const BSTR& name, VARIANT value, LONG) {
  Element* e = element();
  if (!e) return E_NOTIMPL;
  if (name.empty()) return E_INVALIDARG;
  std::wstring text = VariantText(value);
  // Style text goes to the inline declarations rather than through the plain attribute path;
  // getAttribute reads it back from there.
  if (NameEquals(name, L"style")) {
    e->inlineStyle().setCssText(text);
    return S_OK;
  }
  // The scripting name is mapped first: "className" is stored as "class", and "href" on an img as
  // "src".
  e->setAttribute(AttributeName(e, name), std::move(text));
  return S_OK;
}

// A missing attribute or a node that is not an element gives VT_NULL with S_OK, so callers have to
// look at the variant type and not just the result code.
HRESULT NodeObject::getAttribute(const BSTR& name, LONG, VARIANT* out) {
  if (!out) return E_POINTER;
  *out = VARIANT();
  out->vt = VT_NULL;
  Element* e = element();
  if (!e) return S_OK;
  // Unlike other attributes, a missing style gives an empty string instead of VT_NULL.
  if (NameEquals(name, L"style")) {
    *out = VARIANT::FromString(e->hasAttribute(L"style") ? e->inlineStyle().cssText() : L"");
    return S_OK;
  }
  if (const std::wstring* v = e->attribute(AttributeName(e, name))) *out = VARIANT::FromString(*v);
  return S_OK;
}

HRESULT NodeObject::removeAttribute(const BSTR& name, LONG, VARIANT_BOOL* removed) {
  Element* e = element();
  bool gone = e && e->removeAttribute(NameEquals(name, L"style") ? L"style" : AttributeName(e, name));
  // Removing the attribute is followed by emptying the parsed declarations, so the two agree.
  if (gone && NameEquals(name, L"style")) e->inlineStyle().parse(L"");
  if (removed) *removed = Bool(gone);
  return S_OK;
}

HRESULT NodeObject::put_className(const BSTR& v) { return setAttribute(L"class", VARIANT::FromString(v), 0); }
HRESULT NodeObject::get_className(BSTR* out) { return Out(out, element() ? element()->className() : L""); }
HRESULT NodeObject::put_id(const BSTR& v) { return setAttribute(L"id", VARIANT::FromString(v), 0); }
HRESULT NodeObject::get_id(BSTR* out) { return Out(out, element() ? element()->id() : L""); }
// Nodes that are not elements answer "!", the tag name IE gives to comments.
HRESULT NodeObject::get_tagName(BSTR* out) { return Out(out, element() ? element()->tagNameUpper() : L"!"); }
HRESULT NodeObject::put_title(const BSTR& v) { return setAttribute(L"title", VARIANT::FromString(v), 0); }
HRESULT NodeObject::get_title(BSTR* out) { return Out(out, element() ? element()->attributeOr(L"title") : L""); }

HRESULT NodeObject::get_parentElement(IHTMLElement** out) { return Out(out, ElementFor(node_->parentElement())); }

HRESULT NodeObject::get_style(IHTMLStyle** out) {
  if (!element()) return E_NOTIMPL;
  // Created on first use and kept, so repeated calls return the same style object.
  if (!style_) style_ = MakeInlineStyleObject(element());
  return Out(out, style_);
}

HRESULT NodeObject::get_document(IDispatch** out) {
  if (!out) return E_POINTER;
  ComPtr<DocumentObject> d = DocumentObject::For(node_->document());
  *out = static_cast<IHTMLDocument2*>(d.get());
  // The local pointer gives up its reference on return, so the caller needs one of its own.
  if (*out) (*out)->AddRef();
  return S_OK;
}

HRESULT NodeObject::scrollIntoView(VARIANT) {
  if (Geometry* g = geometry()) g->ScrollIntoView(box());
  return S_OK;
}

HRESULT NodeObject::contains(IHTMLElement* child, VARIANT_BOOL* out) {
  if (!out) return E_POINTER;
  // A null or foreign child resolves to null and is reported as not contained, without an error.
  Node* c = NodeOf(child);
  *out = Bool(c && node_->contains(c));
  return S_OK;
}

HRESULT NodeObject::get_sourceIndex(LONG* out) {
  if (!out) return E_POINTER;
  *out = -1;
  // The index is the element's place in the document's element list, found by a linear scan.
  // Elements not in that list and nodes that are not elements keep the -1 set above.
  const auto& all = doc().allElements();
  for (std::size_t i = 0; i < all.size(); ++i)
    if (all[i] == element()) *out = static_cast<LONG>(i);
  return S_OK;
}

// Climbs from the parent past elements with static position and stops at the first other one or at
// the body. For a static span inside a relative div, a child of the span gets the div. Running out
// of parents gives an empty result.
HRESULT NodeObject::get_offsetParent(IHTMLElement** out) {
  Element* p = node_->parentElement();
  // Without a document there is no resolver, the loop does not run, and the direct parent is the
  // answer.
  StyleResolver* r = node_->document() ? &doc().styleSheets().resolver() : nullptr;
  while (p && r && !p->is(L"body") && LowerAscii(r->value(*p, L"position")) == L"static") p = p->parentElement();
  return Out(out, ElementFor(p));
}

// An empty Rect when there is no offset parent.
static Rect OffsetParentBox(NodeObject& self) {
  ComPtr<IHTMLElement> parent;
  self.get_offsetParent(parent.put());
  Element* p = NodeObject::ElementOf(parent.get());
  Geometry* g = self.node().document() ? self.node().document()->geometry() : nullptr;
  return p && g ? g->BorderBox(*p) : Rect{};
}

// The distance between two border boxes: a left edge at 150 inside a parent that starts at 100
// gives 50.
HRESULT NodeObject::get_offsetLeft(LONG* out) {
  if (!out) return E_POINTER;
  *out = box().left - OffsetParentBox(*this).left;
  return S_OK;
}
HRESULT NodeObject::get_offsetTop(LONG* out) {
  if (!out) return E_POINTER;
  *out = box().top - OffsetParentBox(*this).top;
  return S_OK;
}
HRESULT NodeObject::get_offsetWidth(LONG* out) {
  if (!out) return E_POINTER;
  Rect b = box();
  *out = b.right - b.left;
  return S_OK;
}
HRESULT NodeObject::get_offsetHeight(LONG* out) {
  if (!out) return E_POINTER;
  Rect b = box();
  *out = b.bottom - b.top;
  return S_OK;
}

HRESULT NodeObject::put_innerHTML(const BSTR& v) {
  Element* e = element();
  if (!e) return E_NOTIMPL;
  // Void elements such as br cannot hold content.
  if (e->isVoid()) return E_INVALIDARG;
  // Parsed with this element as context, before the old children go.
  auto nodes = ParseFragment(v, *e);
  e->removeAllChildren();
  for (auto& n : nodes) e->appendChild(std::move(n));
  return S_OK;
}

HRESULT NodeObject::get_innerHTML(BSTR* out) { return Out(out, InnerHtml(*node_)); }

HRESULT NodeObject::put_innerText(const BSTR& v) {
  Element* e = element();
  if (!e) return E_NOTIMPL;
  // The new value is inserted as text and never parsed, so "<b>" stays visible as typed.
  e->removeAllChildren();
  // Line breaks become <br>, as IE does.
  std::wstring line;
  // Adds the collected run as one text node and skips empty runs, so consecutive breaks leave no
  // empty text nodes between them.
  auto flush = [&] {
    if (!line.empty()) e->appendChild(Text::create(&doc(), line));
    line.clear();
  };
  for (std::size_t i = 0; i < v.size(); ++i) {
    if (v[i] == L'\r' || v[i] == L'\n') {
      flush();
      // A carriage return and line feed pair makes one break: "a\r\nb" becomes a, br, b, while
      // "a\n\nb" becomes a, br, br, b.
      if (v[i] == L'\r' && i + 1 < v.size() && v[i + 1] == L'\n') ++i;
      e->appendChild(Element::create(&doc(), L"br"));
      continue;
    }
    line += v[i];
  }
  flush();
  return S_OK;
}

HRESULT NodeObject::get_innerText(BSTR* out) {
  // A text node returns its data directly; other nodes go through the InnerText routine.
  if (node_->isText()) return Out(out, node_->data());
  return Out(out, InnerText(*node_));
}

HRESULT NodeObject::put_outerHTML(const BSTR& v) {
  Element* e = element();
  Element* parent = node_->parentElement();
  // Replacing needs a parent to insert into, so a detached element fails.
  if (!e || !node_->parent()) return E_FAIL;
  // The new nodes will live in the parent, so the parent is the parsing context. Directly under
  // the document there is no parent element, and the element itself serves.
  auto nodes = ParseFragment(v, parent ? *parent : *e);
  Ref<Node> keep(node_.get());
  Node* p = node_->parent();
  // Inserting in front of the old node before removing it keeps the position and the order. This
  // object goes on wrapping the old, now detached node.
  for (auto& n : nodes) p->insertBefore(std::move(n), node_.get());
  node_->removeFromParent();
  return S_OK;
}

HRESULT NodeObject::get_outerHTML(BSTR* out) { return Out(out, OuterHtml(*node_)); }

HRESULT NodeObject::insertAdjacentHTML(const BSTR& where, const BSTR& html) {
  Element* e = element();
  if (!e) return E_NOTIMPL;
  // These two positions place nodes beside the element, so they need its parent; the other two
  // place them inside.
  bool outside = NameEquals(where, L"beforeBegin") || NameEquals(where, L"afterEnd");
  Node* parent = node_->parent();
  if (outside && !parent) return E_FAIL;
  const Element* context = outside ? (node_->parentElement() ? node_->parentElement() : e) : e;
  auto nodes = ParseFragment(html, *context);
  Node* target = outside ? parent : e;
  // Stays null for beforeEnd, which appends.
  Node* before = nullptr;
  if (NameEquals(where, L"beforeBegin")) before = node_.get();
  else if (NameEquals(where, L"afterBegin")) before = e->firstChild();
  else if (NameEquals(where, L"afterEnd")) before = node_->nextSibling();
  else if (!NameEquals(where, L"beforeEnd")) return E_INVALIDARG;
  // The reference node stays fixed through the loop, so the new nodes keep their markup order.
  for (auto& n : nodes) target->insertBefore(std::move(n), before);
  return S_OK;
}

HRESULT NodeObject::get_children(IDispatch** out) {
  if (!out) return E_POINTER;
  auto c = MakeElementCollection(node_.get(), CollectionKind::Children);
  *out = c.detach();
  return S_OK;
}

HRESULT NodeObject::get_all(IDispatch** out) {
  if (!out) return E_POINTER;
  auto c = MakeElementCollection(node_.get(), CollectionKind::All);
  *out = c.detach();
  return S_OK;
}

// ---------------------------------------------------------------------------------------------
// IHTMLElement2

HRESULT NodeObject::get_currentStyle(IHTMLCurrentStyle** out) {
  if (!element()) return E_NOTIMPL;
  if (!currentStyle_) currentStyle_ = MakeCurrentStyleObject(element());
  return Out(out, currentStyle_);
}

HRESULT NodeObject::setCapture(VARIANT_BOOL) {
  // From here on FireHtmlDocumentEvent sends mouse events to this element until the capture is
  // released.
  if (auto d = DocumentObject::For(node_->document())) d->setCapture(element());
  return S_OK;
}

HRESULT NodeObject::releaseCapture() {
  // Lets go only if this element holds the capture, so another element's capture is left alone.
  if (auto d = DocumentObject::For(node_->document()); d && d->capture() == element()) d->setCapture(nullptr);
  return S_OK;
}

HRESULT NodeObject::componentFromPoint(LONG x, LONG y, BSTR* component) {
  Geometry* g = geometry();
  if (g && element()) return Out(component, g->ComponentAt(*element(), x, y));
  return Out(component, L"");
}

HRESULT NodeObject::put_scrollTop(LONG v) {
  // SetScroll takes both axes at once, so the current horizontal position is read back and passed
  // along unchanged.
  if (Geometry* g = geometry(); g && element()) g->SetScroll(*element(), g->ScrollLeft(*element()), v);
  return S_OK;
}
HRESULT NodeObject::get_scrollTop(LONG* out) {
  if (!out) return E_POINTER;
  Geometry* g = geometry();
  *out = g && element() ? g->ScrollTop(*element()) : 0;
  return S_OK;
}
HRESULT NodeObject::put_scrollLeft(LONG v) {
  if (Geometry* g = geometry(); g && element()) g->SetScroll(*element(), v, g->ScrollTop(*element()));
  return S_OK;
}
HRESULT NodeObject::get_scrollLeft(LONG* out) {
  if (!out) return E_POINTER;
  Geometry* g = geometry();
  *out = g && element() ? g->ScrollLeft(*element()) : 0;
  return S_OK;
}
// The scroll and client sizes are answered with the offset size, which is the border box.
HRESULT NodeObject::get_scrollHeight(LONG* out) { return get_offsetHeight(out); }
HRESULT NodeObject::get_scrollWidth(LONG* out) { return get_offsetWidth(out); }
HRESULT NodeObject::get_clientHeight(LONG* out) { return get_offsetHeight(out); }
HRESULT NodeObject::get_clientWidth(LONG* out) { return get_offsetWidth(out); }

HRESULT NodeObject::getClientRects(IHTMLRectCollection** out) {
  std::vector<Rect> rects;
  // An element gives exactly one rectangle, other nodes give an empty collection.
  if (element()) rects.push_back(box());
  return Out(out, MakeRectCollection(std::move(rects)));
}

HRESULT NodeObject::getBoundingClientRect(IHTMLRect** out) { return Out(out, MakeRect(box())); }

HRESULT NodeObject::getElementsByTagName(const BSTR& tag, IHTMLElementCollection** out) {
  return Out(out, MakeElementCollection(node_.get(), CollectionKind::Tag, tag));
}

HRESULT NodeObject::insertAdjacentElement(const BSTR& where, IHTMLElement* element, IHTMLElement** out) {
  Node* n = NodeOf(element);
  if (!n || !this->element()) return E_INVALIDARG;
  Node* parent = node_->parent();
  // Moving a node takes it out of its old parent, which may have held the last tree reference;
  // keep holds it through the move.
  Ref<Node> keep(n);
  if (NameEquals(where, L"beforeBegin") || NameEquals(where, L"afterEnd")) {
    // canTake is asked before anything moves, so a refusal leaves the tree as it was.
    if (!parent || !parent->canTake(n)) return E_FAIL;
    parent->insertBefore(keep, NameEquals(where, L"beforeBegin") ? node_.get() : node_->nextSibling());
  } else if (NameEquals(where, L"afterBegin") || NameEquals(where, L"beforeEnd")) {
    if (!node_->canTake(n)) return E_FAIL;
    node_->insertBefore(keep, NameEquals(where, L"afterBegin") ? node_->firstChild() : nullptr);
  } else {
    return E_INVALIDARG;
  }
  if (out) return Out(out, ElementFor(n->asElement()));
  return S_OK;
}

// ---------------------------------------------------------------------------------------------
// IHTMLDOMNode

HRESULT NodeObject::get_nodeType(LONG* type) {
  if (!type) return E_POINTER;
  // The numbers are the nodeType values of the DOM standard.
  switch (node_->kind()) {
    case NodeKind::Element:
      *type = 1;
      break;
    case NodeKind::Text:
      *type = 3;
      break;
    case NodeKind::Comment:
      *type = 8;
      break;
    case NodeKind::Doctype:
      *type = 10;
      break;
    case NodeKind::Document:
      *type = 9;
      break;
  }
  return S_OK;
}

HRESULT NodeObject::get_parentNode(IHTMLDOMNode** out) { return Out(out, ForNode(node_->parent())); }
HRESULT NodeObject::hasChildNodes(VARIANT_BOOL* out) {
  if (!out) return E_POINTER;
  *out = Bool(node_->hasChildren());
  return S_OK;
}
HRESULT NodeObject::get_childNodes(IDispatch** out) {
  if (!out) return E_POINTER;
  *out = MakeChildrenCollection(node_.get()).detach();
  return S_OK;
}

// Shared by insertBefore and appendChild. The checks come before the move, so a failure changes
// nothing; a null before appends.
static HRESULT InsertChild(Node& parent, IHTMLDOMNode* child, Node* before, IHTMLDOMNode** out) {
  Node* c = NodeObject::NodeOf(child);
  if (!c || !parent.canTake(c)) return E_INVALIDARG;
  // The reference node has to be a direct child of this parent, or there is no position to insert
  // at.
  if (before && before->parent() != &parent) return E_INVALIDARG;
  parent.insertBefore(Ref<Node>(c), before);
  if (out) return Out(out, NodeObject::ForNode(c));
  return S_OK;
}

HRESULT NodeObject::insertBefore(IHTMLDOMNode* child, VARIANT before, IHTMLDOMNode** out) {
  // A variant that does not lead to a node, such as VT_NULL, turns into null and so appends.
  return InsertChild(*node_, child, NodeFromVariant(before), out);
}
HRESULT NodeObject::appendChild(IHTMLDOMNode* child, IHTMLDOMNode** out) {
  return InsertChild(*node_, child, nullptr, out);
}

HRESULT NodeObject::removeChild(IHTMLDOMNode* child, IHTMLDOMNode** out) {
  Node* c = NodeOf(child);
  if (!c || c->parent() != node_.get()) return E_INVALIDARG;
  // The caller's child pointer still holds the node, so c stays valid after it leaves the tree.
  c->removeFromParent();
  if (out) return Out(out, ForNode(c));
  return S_OK;
}

HRESULT NodeObject::replaceChild(IHTMLDOMNode* child, IHTMLDOMNode* old, IHTMLDOMNode** out) {
  Node* o = NodeOf(old);
  Node* c = NodeOf(child);
  if (!o || !c || o->parent() != node_.get() || !node_->canTake(c)) return E_INVALIDARG;
  // Holds the old node once the tree lets go of it, since it is returned to the caller.
  Ref<Node> keep(o);
  // The new node goes in front of the old one first, which marks the place before the old one is
  // removed.
  node_->insertBefore(Ref<Node>(c), o);
  if (o->parent() == node_.get()) o->removeFromParent();
  if (out) return Out(out, ForNode(o));
  return S_OK;
}

HRESULT NodeObject::cloneNode(VARIANT_BOOL deep, IHTMLDOMNode** out) {
  Ref<Node> copy = node_->clone(deep != VARIANT_FALSE);
  // The copy has no parent. After this function returns it lives only through the wrapper handed
  // to the caller.
  return Out(out, ForNode(copy.get()));
}

HRESULT NodeObject::removeNode(VARIANT_BOOL deep, IHTMLDOMNode** out) {
  Ref<Node> keep(node_.get());
  if (Node* parent = node_->parent()) {
    // With deep false the node alone goes: p holding a, which holds x and y, becomes p holding x
    // and y. With deep true the children leave along with it.
    if (!deep) {
      // The children take the node's place.
      while (Node* c = node_->firstChild()) parent->insertBefore(Ref<Node>(c), node_.get());
    }
    node_->removeFromParent();
  }
  // A node without a parent is returned unchanged, with success.
  if (out) return Out(out, ForNode(node_.get()));
  return S_OK;
}

HRESULT NodeObject::replaceNode(IHTMLDOMNode* replacement, IHTMLDOMNode** out) {
  Node* r = NodeOf(replacement);
  Node* parent = node_->parent();
  if (!r || !parent) return E_INVALIDARG;
  // Replacing a node with itself must stop here; the steps below would end by removing it.
  if (r == node_.get()) return Out(out, ForNode(r));
  // A replacement that contains this node would end up inside its own subtree.
  if (r->contains(node_.get()) || !parent->canTake(r)) return E_INVALIDARG;
  Ref<Node> keep(node_.get());
  parent->insertBefore(Ref<Node>(r), node_.get());
  node_->removeFromParent();
  if (out) return Out(out, ForNode(node_.get()));
  return S_OK;
}

HRESULT NodeObject::get_nodeName(BSTR* out) { return Out(out, node_->nodeName()); }

HRESULT NodeObject::put_nodeValue(VARIANT v) {
  // Elements and doctypes have no value to set; the call succeeds without effect.
  if (node_->isText() || node_->isComment()) node_->setData(VariantText(v));
  return S_OK;
}

HRESULT NodeObject::get_nodeValue(VARIANT* out) {
  if (!out) return E_POINTER;
  *out = VARIANT();
  if (node_->isText() || node_->isComment()) *out = VARIANT::FromString(node_->data());
  else out->vt = VT_NULL;
  return S_OK;
}

HRESULT NodeObject::get_firstChild(IHTMLDOMNode** out) { return Out(out, ForNode(node_->firstChild())); }
HRESULT NodeObject::get_lastChild(IHTMLDOMNode** out) { return Out(out, ForNode(node_->lastChild())); }
HRESULT NodeObject::get_previousSibling(IHTMLDOMNode** out) { return Out(out, ForNode(node_->previousSibling())); }
HRESULT NodeObject::get_nextSibling(IHTMLDOMNode** out) { return Out(out, ForNode(node_->nextSibling())); }

HRESULT NodeObject::get_ownerDocument(IDispatch** out) { return get_document(out); }

// ---------------------------------------------------------------------------------------------
// IHTMLStyleElement

HRESULT NodeObject::put_type(const BSTR& v) { return setAttribute(L"type", VARIANT::FromString(v), 0); }
HRESULT NodeObject::get_type(BSTR* out) { return Out(out, element() ? element()->attributeOr(L"type") : L""); }
HRESULT NodeObject::put_media(const BSTR& v) {
  HRESULT hr = setAttribute(L"media", VARIANT::FromString(v), 0);
  // The media text decides where a sheet applies, so the document is told that its styles changed.
  doc().styleChanged();
  return hr;
}
HRESULT NodeObject::get_media(BSTR* out) { return Out(out, element() ? element()->attributeOr(L"media") : L""); }

HRESULT NodeObject::get_styleSheet(IHTMLStyleSheet** out) {
  Element* e = element();
  if (!e) return E_NOTIMPL;
  auto sheet = doc().styleSheets().sheetOf(*e);
  // An element without a sheet yields an empty pointer, which the two disabled members below rely
  // on.
  if (!sheet) return Out(out, ComPtr<IHTMLStyleSheet>());
  return Out(out, StyleSheetObjectFor(sheet, DocumentObject::For(node_->document()).get()));
}

HRESULT NodeObject::put_disabled(VARIANT_BOOL v) {
  ComPtr<IHTMLStyleSheet> s;
  get_styleSheet(s.put());
  // With no sheet there is nothing to switch, and the call counts as success.
  return s ? s->put_disabled(v) : S_OK;
}

HRESULT NodeObject::get_disabled(VARIANT_BOOL* out) {
  ComPtr<IHTMLStyleSheet> s;
  get_styleSheet(s.put());
  if (s) return s->get_disabled(out);
  if (out) *out = VARIANT_FALSE;
  return S_OK;
}

}  // namespace vl::html

namespace vl::html {

HRESULT NodeObject::createTextRange(IHTMLTxtRange** out) {
  Element* e = element();
  if (!e) return E_NOTIMPL;
  ComPtr<DocumentObject> d = DocumentObject::For(node_->document());
  // The boundaries are child offsets: with three children the range runs from 0 to 3 and so covers
  // the whole content.
  return Out(out, MakeTextRange(d.get(), {e, 0}, {e, e->childCount()}));
}

}  // namespace vl::html
