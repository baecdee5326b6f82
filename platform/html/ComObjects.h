// The COM face of the document engine. One object per node while anyone holds it (so the same
// node asked twice is the same object); each object keeps its document object alive.
#pragma once

#include <memory>
#include <optional>
#include <vector>

#include "Document.h"
#include "Geometry.h"
#include "StyleSheet.h"
#include "vl/connection.h"
#include "vl/html.h"
#include "vl/mshtml.h"

namespace vl::html {

class DocumentObject;
class WindowObject;
class EventObject;

// Strings as the COM members hand them out.
inline HRESULT Out(BSTR* out, std::wstring v) {
  // The string is taken by value and moved, so a temporary from a getter is not copied again.
  if (!out) return E_POINTER;
  *out = std::move(v);
  return S_OK;
}
// The overload for interface pointers. v keeps its own reference; the caller's pointer is filled
// by copy_to, whose result is passed on.
template <class T>
HRESULT Out(T** out, const ComPtr<T>& v) {
  if (!out) return E_POINTER;
  return v.copy_to(out);
}
// VARIANT_TRUE is -1, so casting a bool, which gives 1, would fail a comparison with it.
inline VARIANT_BOOL Bool(bool b) { return b ? VARIANT_TRUE : VARIANT_FALSE; }
std::wstring VariantText(const VARIANT& v);  // strings, numbers and bools as text
// Private ids through which our objects find themselves behind an interface pointer.
inline constexpr IID kNodeObjectSelf = {0x6a1e0c01, 0x51d2, 0x4e0b, {0x9a, 0x31, 0x7c, 0x0e, 0x11, 0x52, 0x40, 0x01}};
// Differs from kNodeObjectSelf in its last byte alone. The two must stay distinct, because each
// lookup casts the answer to its own class.
inline constexpr IID kDocumentObjectSelf = {
    0x6a1e0c01, 0x51d2, 0x4e0b, {0x9a, 0x31, 0x7c, 0x0e, 0x11, 0x52, 0x40, 0x02}};

// An element, text, comment or doctype node.
class NodeObject final
    : public ComObject<IHTMLElement, IHTMLElement2, IHTMLDOMNode, IHTMLDOMNode2, IHTMLStyleElement, IHTMLBodyElement> {
 public:
  static ComPtr<IHTMLDOMNode> ForNode(Node* n);  // the document node gives its document object
  static ComPtr<NodeObject> For(Node* n);        // null for the document node
  // Null in gives null out, so getters can pass a missing parent or body straight through.
  static ComPtr<IHTMLElement> ElementFor(Element* e);
  static Node* NodeOf(IUnknown* unk);  // our node behind any of our node interfaces
  // Null also for nodes that are not elements, so callers that need an element can check this one
  // result.
  static Element* ElementOf(IUnknown* unk);

  // Cannot fail, because the constructor already uses the node.
  Node& node() const { return *node_; }
  // Null for text, comment and doctype nodes. Members that need an element test this first.
  Element* element() const { return node_->asElement(); }

  // Takes a node that is not null and not a document. Go through For instead of calling this
  // directly: a second wrapper for the same node would overwrite the registered one and break
  // object identity.
  NodeObject(Node* n);
  ~NodeObject() override;
  // The answer depends on the kind of node, so the base list above is more than a single node
  // offers.
  HRESULT QueryInterface(REFIID riid, void** ppv) override;
  // Late-bound calls are turned down; callers use the members through the interfaces themselves.
  HRESULT Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override {
    return DISP_E_MEMBERNOTFOUND;
  }

  // IHTMLElement
  HRESULT setAttribute(const BSTR& name, VARIANT value, LONG flags) override;
  // The flags do not affect the lookup.
  HRESULT getAttribute(const BSTR& name, LONG flags, VARIANT* out) override;
  // removed may be null. The call succeeds whether or not there was something to remove.
  HRESULT removeAttribute(const BSTR& name, LONG flags, VARIANT_BOOL* removed) override;
  HRESULT put_className(const BSTR& v) override;
  HRESULT get_className(BSTR* out) override;
  HRESULT put_id(const BSTR& v) override;
  HRESULT get_id(BSTR* out) override;
  HRESULT get_tagName(BSTR* out) override;
  HRESULT get_parentElement(IHTMLElement** out) override;
  HRESULT get_style(IHTMLStyle** out) override;
  HRESULT get_document(IDispatch** out) override;
  HRESULT put_title(const BSTR& v) override;
  HRESULT get_title(BSTR* out) override;
  // The argument is ignored; the element's box is passed to the geometry, which decides how to
  // scroll.
  HRESULT scrollIntoView(VARIANT alignToTop) override;
  HRESULT contains(IHTMLElement* child, VARIANT_BOOL* out) override;
  // Scans the document's element list on each call, so its cost grows with the page.
  HRESULT get_sourceIndex(LONG* out) override;
  HRESULT get_offsetLeft(LONG* out) override;
  HRESULT get_offsetTop(LONG* out) override;
  HRESULT get_offsetWidth(LONG* out) override;
  HRESULT get_offsetHeight(LONG* out) override;
  HRESULT get_offsetParent(IHTMLElement** out) override;
  HRESULT put_innerHTML(const BSTR& v) override;
  HRESULT get_innerHTML(BSTR* out) override;
  HRESULT put_innerText(const BSTR& v) override;
  HRESULT get_innerText(BSTR* out) override;
  // Afterwards this object stands for the element that was taken out, not for the new markup.
  HRESULT put_outerHTML(const BSTR& v) override;
  HRESULT get_outerHTML(BSTR* out) override;
  // where is one of beforeBegin, afterBegin, beforeEnd or afterEnd; other values give
  // E_INVALIDARG.
  HRESULT insertAdjacentHTML(const BSTR& where, const BSTR& html) override;
  HRESULT get_children(IDispatch** out) override;
  HRESULT get_all(IDispatch** out) override;

  // IHTMLElement2
  HRESULT get_currentStyle(IHTMLCurrentStyle** out) override;
  // The argument is ignored. Capture is kept in the document object, so one element at a time can
  // hold it.
  HRESULT setCapture(VARIANT_BOOL containerCapture) override;
  HRESULT releaseCapture() override;
  HRESULT componentFromPoint(LONG x, LONG y, BSTR* component) override;
  HRESULT put_scrollTop(LONG v) override;
  HRESULT get_scrollTop(LONG* out) override;
  HRESULT put_scrollLeft(LONG v) override;
  HRESULT get_scrollLeft(LONG* out) override;
  HRESULT get_scrollHeight(LONG* out) override;
  HRESULT get_scrollWidth(LONG* out) override;
  HRESULT get_clientHeight(LONG* out) override;
  HRESULT get_clientWidth(LONG* out) override;
  HRESULT getClientRects(IHTMLRectCollection** out) override;
  HRESULT getBoundingClientRect(IHTMLRect** out) override;
  HRESULT getElementsByTagName(const BSTR& tag, IHTMLElementCollection** out) override;
  // Moves an existing node instead of copying it. out may be null, and otherwise receives the
  // inserted element.
  HRESULT insertAdjacentElement(const BSTR& where, IHTMLElement* element, IHTMLElement** out) override;

  // IHTMLDOMNode
  HRESULT get_nodeType(LONG* type) override;
  HRESULT get_parentNode(IHTMLDOMNode** out) override;
  HRESULT hasChildNodes(VARIANT_BOOL* out) override;
  HRESULT get_childNodes(IDispatch** out) override;
  // before is an object variant naming a child of this node; without an object the child goes to
  // the end.
  HRESULT insertBefore(IHTMLDOMNode* child, VARIANT before, IHTMLDOMNode** out) override;
  HRESULT removeChild(IHTMLDOMNode* child, IHTMLDOMNode** out) override;
  // out receives the node that was replaced, not the new one.
  HRESULT replaceChild(IHTMLDOMNode* child, IHTMLDOMNode* old, IHTMLDOMNode** out) override;
  HRESULT cloneNode(VARIANT_BOOL deep, IHTMLDOMNode** out) override;
  // Here deep false keeps the children in the tree and deep true removes them with the node,
  // whereas in cloneNode it decides whether they are copied.
  HRESULT removeNode(VARIANT_BOOL deep, IHTMLDOMNode** out) override;
  // Puts the replacement in this node's place and returns this node, now detached.
  HRESULT replaceNode(IHTMLDOMNode* replacement, IHTMLDOMNode** out) override;
  HRESULT appendChild(IHTMLDOMNode* child, IHTMLDOMNode** out) override;
  HRESULT get_nodeName(BSTR* out) override;
  HRESULT put_nodeValue(VARIANT v) override;
  HRESULT get_nodeValue(VARIANT* out) override;
  HRESULT get_firstChild(IHTMLDOMNode** out) override;
  HRESULT get_lastChild(IHTMLDOMNode** out) override;
  HRESULT get_previousSibling(IHTMLDOMNode** out) override;
  HRESULT get_nextSibling(IHTMLDOMNode** out) override;

  // IHTMLDOMNode2
  HRESULT get_ownerDocument(IDispatch** out) override;

  // IHTMLStyleElement (style elements only)
  HRESULT put_type(const BSTR& v) override;
  HRESULT get_type(BSTR* out) override;
  HRESULT get_styleSheet(IHTMLStyleSheet** out) override;
  HRESULT put_disabled(VARIANT_BOOL v) override;
  HRESULT get_disabled(VARIANT_BOOL* out) override;
  HRESULT put_media(const BSTR& v) override;
  HRESULT get_media(BSTR* out) override;

  // IHTMLBodyElement (the body only)
  HRESULT createTextRange(IHTMLTxtRange** out) override;

 protected:
  // Reached for interfaces outside the base list; answers for the browser behind a frame or
  // iframe.
  bool QueryExtra(REFIID riid, void** ppv) override;

 private:
  // Requires the node to have a document. Members that can run without one test node_->document()
  // first.
  Document& doc() const { return *node_->document(); }
  Geometry* geometry() const;
  Rect box() const;

  // A counted reference, so a node removed from the page lives on while a caller holds its
  // wrapper.
  Ref<Node> node_;
  ComPtr<IUnknown> docObject_;  // keeps the document alive
  // Empty until the first get_style, then the one style object this wrapper hands out.
  ComPtr<IHTMLStyle> style_;
  ComPtr<IHTMLCurrentStyle> currentStyle_;
};

// The whole document: its node, markup services, persistence, display services, events.
class DocumentObject final
    : public ComObject<IHTMLDocument2, IHTMLDocument3, IHTMLDocument5, IHTMLDOMNode, IMarkupServices, IMarkupContainer,
                       IPersistStreamInit, IDisplayServices, IServiceProvider, IConnectionPointContainer> {
 public:
  static ComPtr<DocumentObject> For(Document* d);  // the one object of this document
  static ComPtr<DocumentObject> Create(Ref<Document> d);
  static DocumentObject* Of(IUnknown* unk);  // our object behind any of its interfaces, or null

  Document& doc() const { return *doc_; }
  // May be null, which Deliver takes as having no listeners.
  ConnectionPoint* events() const { return events_; }
  WindowObject& window();
  void setServices(IServiceProvider* sp) { services_ = sp; }
  // The browser of one of this document's frame elements, from the host.
  HRESULT QueryFrame(IUnknown* frameElement, REFIID riid, void** ppv);

  // The browser's own selection: none, or a range of the page.
  struct Selection {
    // The counted references beside the boundaries keep the nodes alive even if the page drops
    // them while they are selected.
    Boundary start, end;
    Ref<Node> keepStart, keepEnd;
  };
  // Returned by reference so that callers can replace or clear it; an empty optional means nothing
  // is selected.
  std::optional<Selection>& selection() { return selection_; }
  // Set while Deliver is firing. The pointer is borrowed, so a caller that wants the event for
  // longer needs its own reference.
  EventObject* currentEvent() const { return currentEvent_; }
  void setCurrentEvent(EventObject* e) { currentEvent_ = e; }
  Element* capture() const { return capture_.get(); }
  // Null ends the capture. A new element replaces the previous holder without telling it.
  void setCapture(Element* e) { capture_ = Ref<Element>(e); }

  explicit DocumentObject(Ref<Document> d);
  ~DocumentObject() override;
  HRESULT QueryInterface(REFIID riid, void** ppv) override;
  HRESULT Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override {
    return DISP_E_MEMBERNOTFOUND;
  }

  // IHTMLDocument2
  HRESULT get_all(IHTMLElementCollection** out) override;
  HRESULT get_body(IHTMLElement** out) override;
  HRESULT get_links(IHTMLElementCollection** out) override;
  HRESULT get_images(IHTMLElementCollection** out) override;
  HRESULT get_selection(IHTMLSelectionObject** out) override;
  HRESULT get_readyState(BSTR* out) override;
  HRESULT get_styleSheets(IHTMLStyleSheetsCollection** out) override;
  HRESULT put_title(const BSTR& v) override;
  HRESULT get_title(BSTR* out) override;
  HRESULT put_URL(const BSTR& v) override;
  HRESULT get_URL(BSTR* out) override;
  HRESULT get_parentWindow(IHTMLWindow2** out) override;
  HRESULT createElement(const BSTR& tag, IHTMLElement** out) override;
  HRESULT elementFromPoint(LONG x, LONG y, IHTMLElement** out) override;
  HRESULT createStyleSheet(const BSTR& href, LONG index, IHTMLStyleSheet** out) override;
  // IHTMLDocument3
  HRESULT get_documentElement(IHTMLElement** out) override;
  HRESULT getElementById(const BSTR& id, IHTMLElement** out) override;
  HRESULT getElementsByTagName(const BSTR& tag, IHTMLElementCollection** out) override;
  HRESULT getElementsByName(const BSTR& name, IHTMLElementCollection** out) override;
  HRESULT createTextNode(const BSTR& text, IHTMLDOMNode** out) override;
  HRESULT recalc(VARIANT_BOOL force) override;
  // Drops the capture whoever holds it, unlike the element's own releaseCapture, which first
  // checks that it is the holder.
  HRESULT releaseCapture() override {
    capture_.reset();
    return S_OK;
  }
  // IHTMLDocument5
  HRESULT get_compatMode(BSTR* out) override;
  HRESULT createComment(const BSTR& text, IHTMLDOMNode** out) override;
  // IHTMLDOMNode (the document node)
  HRESULT get_nodeType(LONG* type) override;
  HRESULT get_parentNode(IHTMLDOMNode** out) override;
  HRESULT hasChildNodes(VARIANT_BOOL* out) override;
  HRESULT get_childNodes(IDispatch** out) override;
  HRESULT insertBefore(IHTMLDOMNode* child, VARIANT before, IHTMLDOMNode** out) override;
  HRESULT removeChild(IHTMLDOMNode* child, IHTMLDOMNode** out) override;
  HRESULT replaceChild(IHTMLDOMNode* child, IHTMLDOMNode* old, IHTMLDOMNode** out) override;
  HRESULT cloneNode(VARIANT_BOOL deep, IHTMLDOMNode** out) override;
  HRESULT removeNode(VARIANT_BOOL deep, IHTMLDOMNode** out) override;
  HRESULT replaceNode(IHTMLDOMNode* replacement, IHTMLDOMNode** out) override;
  HRESULT appendChild(IHTMLDOMNode* child, IHTMLDOMNode** out) override;
  HRESULT get_nodeName(BSTR* out) override;
  HRESULT put_nodeValue(VARIANT v) override;
  HRESULT get_nodeValue(VARIANT* out) override;
  HRESULT get_firstChild(IHTMLDOMNode** out) override;
  HRESULT get_lastChild(IHTMLDOMNode** out) override;
  HRESULT get_previousSibling(IHTMLDOMNode** out) override;
  HRESULT get_nextSibling(IHTMLDOMNode** out) override;
  // IMarkupServices
  HRESULT CreateMarkupPointer(IMarkupPointer** out) override;
  HRESULT CreateMarkupContainer(IMarkupContainer** out) override;
  HRESULT ParseString(const std::wstring& html, DWORD flags, IMarkupContainer** container, IMarkupPointer* start,
                      IMarkupPointer* finish) override;
  // IMarkupContainer
  HRESULT OwningDoc(IHTMLDocument2** out) override;
  // IPersistStreamInit
  HRESULT GetClassID(CLSID* out) override;
  // S_FALSE is the COM answer for "not changed", so a host that asks sees nothing to save.
  HRESULT IsDirty() override { return S_FALSE; }
  HRESULT InitNew() override;
  // IDisplayServices
  HRESULT ScrollRectIntoView(IHTMLElement* element, RECT rect) override;
  // IServiceProvider
  HRESULT QueryService(REFGUID service, REFIID riid, void** ppv) override;
  // IConnectionPointContainer
  HRESULT FindConnectionPoint(REFIID riid, IConnectionPoint** out) override;

 private:
  // Owns the document tree; nodes reach this object's services through their document.
  Ref<Document> doc_;
  ConnectionPoints points_;
  ConnectionPoint* events_ = nullptr;
  // Counted here, while the window points back with a bare pointer. A counted pointer both ways
  // would keep the pair alive forever.
  ComPtr<WindowObject> window_;
  ComPtr<IServiceProvider> services_;
  std::optional<Selection> selection_;
  // Not counted. Deliver puts the previous value back before its caller lets go of the event.
  EventObject* currentEvent_ = nullptr;
  // Counted, so an element removed from the page during a drag can still receive mouse events.
  Ref<Element> capture_;
};

// The window side of one document, with its own connection point, so window and document sinks are
// fired separately.
class WindowObject final : public ComObject<IHTMLWindow2, IConnectionPointContainer> {
 public:
  explicit WindowObject(DocumentObject* doc);
  ~WindowObject() override;
  // Cuts the link to the document, for a window that a caller holds longer than the document
  // object lives.
  void detach() { doc_ = nullptr; }
  ConnectionPoint* events() const { return events_; }
  long scrollX = 0, scrollY = 0;

  HRESULT Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override {
    return DISP_E_MEMBERNOTFOUND;
  }
  HRESULT get_document(IHTMLDocument2** out) override;
  HRESULT get_event(IHTMLEventObj** out) override;
  HRESULT scrollTo(LONG x, LONG y) override;
  HRESULT scrollBy(LONG x, LONG y) override;
  HRESULT FindConnectionPoint(REFIID riid, IConnectionPoint** out) override;

 private:
  // Not counted, and null after detach, so members have to check it before use.
  DocumentObject* doc_;
  ConnectionPoints points_;
  ConnectionPoint* events_ = nullptr;
};

// Made for one firing and shared by the sinks of that firing. It is reference counted, so a sink
// may keep it after delivery ends.
class EventObject final : public ComObject<IHTMLEventObj, IHTMLEventObj2> {
 public:
  EventObject(const HtmlEventInit& init, Element* target);
  bool cancelBubble() const { return cancelBubble_; }
  // Any value that converts to false cancels, as handlers may set a boolean or a number.
  bool defaultPrevented() const {
    // An integer 0 or VARIANT_FALSE cancels, 1 does not. Other types fall to the default branch,
    // so a value no handler has set lets the normal action go ahead.
    switch (returnValue_.vt) {
      case VT_BOOL:
        return returnValue_.boolVal == VARIANT_FALSE;
      case VT_I2:
        return returnValue_.iVal == 0;
      case VT_I4:
        return returnValue_.lVal == 0;
      case VT_INT:
        return returnValue_.intVal == 0;
      case VT_UINT:
        return returnValue_.uintVal == 0;
      default:
        return false;
    }
  }

  HRESULT Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override {
    return DISP_E_MEMBERNOTFOUND;
  }
  HRESULT get_srcElement(IHTMLElement** out) override;
  HRESULT get_altKey(VARIANT_BOOL* out) override;
  HRESULT get_ctrlKey(VARIANT_BOOL* out) override;
  HRESULT get_shiftKey(VARIANT_BOOL* out) override;
  HRESULT put_returnValue(VARIANT v) override;
  HRESULT get_returnValue(VARIANT* out) override;
  HRESULT put_cancelBubble(VARIANT_BOOL v) override;
  HRESULT get_cancelBubble(VARIANT_BOOL* out) override;
  HRESULT get_fromElement(IHTMLElement** out) override;
  HRESULT get_toElement(IHTMLElement** out) override;
  // Lets a handler change the key that later handlers see.
  HRESULT put_keyCode(LONG v) override;
  HRESULT get_keyCode(LONG* out) override;
  HRESULT get_button(LONG* out) override;
  HRESULT get_type(BSTR* out) override;
  HRESULT get_x(LONG* out) override;
  HRESULT get_y(LONG* out) override;
  HRESULT get_clientX(LONG* out) override;
  HRESULT get_clientY(LONG* out) override;
  // Relative to the target's box and worked out at the time of the call, so a layout change
  // between two calls can change the answer.
  HRESULT get_offsetX(LONG* out) override;
  HRESULT get_offsetY(LONG* out) override;
  HRESULT get_screenX(LONG* out) override;
  HRESULT get_screenY(LONG* out) override;
  HRESULT get_repeat(VARIANT_BOOL* out) override;
  HRESULT put_type(const BSTR& v) override;

 private:
  // A private copy that the setters write to. Its element pointers are nulled by the constructor;
  // use from_ and to_ instead.
  HtmlEventInit init_;
  // Counted, so the elements stay valid for as long as somebody holds the event.
  ComPtr<IHTMLElement> target_, from_, to_;
  VARIANT returnValue_;
  bool cancelBubble_ = false;
};

// Collections ------------------------------------------------------------------------------------
enum class CollectionKind { All, Children, Tag, Links, Images, Name };
// root is where the search starts, and arg is the tag name for CollectionKind::Tag. The All and
// Children callers leave arg empty.
ComPtr<IHTMLElementCollection> MakeElementCollection(Node* root, CollectionKind kind, std::wstring arg = {});
// Serves childNodes through the DOM node interface, while CollectionKind::Children serves the
// element member children.
ComPtr<IHTMLDOMChildrenCollection> MakeChildrenCollection(Node* parent);
ComPtr<IHTMLStyleSheetsCollection> MakeStyleSheetsCollection(DocumentObject* doc);
// The node side calls this only once it has found a sheet, so it passes no null sheet.
ComPtr<IHTMLStyleSheet> StyleSheetObjectFor(const std::shared_ptr<CssStyleSheet>& sheet, DocumentObject* doc);
ComPtr<IHTMLRect> MakeRect(const Rect& r);
// Takes the list by value, so callers can move theirs in; an empty list is valid and comes from
// nodes without a box.
ComPtr<IHTMLRectCollection> MakeRectCollection(std::vector<Rect> rects);

// Styles -----------------------------------------------------------------------------------------
ComPtr<IHTMLStyle> MakeInlineStyleObject(Element* e);
// A NodeObject calls this once at most and keeps the result.
ComPtr<IHTMLCurrentStyle> MakeCurrentStyleObject(Element* e);
// IE's currentStyle.getAttribute for a scripting name.
VARIANT CurrentStyleValue(Element& e, const std::wstring& scriptingName);

// Ranges and the selection ----------------------------------------------------------------------
ComPtr<IHTMLTxtRange> MakeTextRange(DocumentObject* doc, Boundary start, Boundary end);
ComPtr<IHTMLSelectionObject> MakeSelectionObject(DocumentObject* doc);

// Proxies for other apartments ------------------------------------------------------------------
void RegisterHtmlProxies();

}  // namespace vl::html
