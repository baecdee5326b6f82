/*
 * Puts the COM document and window interfaces on top of a parsed Document, and provides the
 * functions a host uses to create and configure one. Text or bytes are parsed first, then wrapped
 * by DocumentObject::For, which keeps one wrapper per Document so that COM identity holds.
 * Interface methods turn incoming pointers into nodes, work on the tree and wrap the result again
 * through NodeObject. Layout is optional: methods that need the document's geometry have a
 * fallback when there is none. The window is made on first use and refers back to the document,
 * which detaches it when it is destroyed.
 */
#include "ComObjects.h"
#include "HtmlParser.h"
#include "StyleResolver.h"

namespace vl::html {

// ---------------------------------------------------------------------------------------------
// Identity

DocumentObject::DocumentObject(Ref<Document> d) : doc_(std::move(d)), points_(this) {
  // Stored as IHTMLDocument2 because For() casts back through that same type. With several base
  // interfaces, storing another one would make that cast yield a wrong address.
  doc_->setWrapper(static_cast<IHTMLDocument2*>(this));
  events_ = points_.Add(DIID_HTMLDocumentEvents2);
}

DocumentObject::~DocumentObject() {
  // A caller may still hold the window after the document object is gone. Detaching cuts the
  // pointer back, and the window's methods test doc_ before using it.
  if (window_) window_->detach();
  // The Document can outlive this wrapper, so its pointer must not be left dangling. The
  // comparison leaves the entry alone if it names another wrapper.
  if (doc_->wrapper() == static_cast<IHTMLDocument2*>(this)) doc_->setWrapper(nullptr);
}

// Returns the wrapper the Document already has, or makes one whose constructor registers itself.
// Go through here and do not construct a DocumentObject directly, or two COM objects would stand
// for one document. Null gives null.
ComPtr<DocumentObject> DocumentObject::For(Document* d) {
  if (!d) return nullptr;
  if (IUnknown* w = d->wrapper())
    return ComPtr<DocumentObject>(static_cast<DocumentObject*>(static_cast<IHTMLDocument2*>(w)));
  return vl::MakeCom<DocumentObject>(Ref<Document>(d));
}

ComPtr<DocumentObject> DocumentObject::Create(Ref<Document> d) { return For(d.get()); }

// Recognises our own document objects by asking for a private interface id, so an object of
// another class is turned down by its QueryInterface and never cast blindly. The result is
// borrowed: it is good only while the caller keeps unk.
DocumentObject* DocumentObject::Of(IUnknown* unk) {
  if (!unk) return nullptr;
  DocumentObject* self = nullptr;
  if (FAILED(unk->QueryInterface(kDocumentObjectSelf, reinterpret_cast<void**>(&self))) || !self) return nullptr;
  self->Release();  // the caller holds its own reference to unk
  return self;
}

HRESULT DocumentObject::QueryInterface(REFIID riid, void** ppv) {
  // This id hands out the class pointer itself, not an interface pointer, and Of() reads it back
  // as exactly that type. Other ids go to the base class.
  if (ppv && riid == kDocumentObjectSelf) {
    *ppv = this;
    AddRef();
    return S_OK;
  }
  return ComObject::QueryInterface(riid, ppv);
}

WindowObject& DocumentObject::window() {
  // Created on demand and then kept, so repeated requests for the parent window give the same
  // object with its scroll position and event connections.
  if (!window_) window_ = vl::MakeCom<WindowObject>(this);
  return *window_;
}

// ---------------------------------------------------------------------------------------------
// IHTMLDocument2

HRESULT DocumentObject::get_all(IHTMLElementCollection** out) {
  return Out(out, MakeElementCollection(doc_.get(), CollectionKind::All));
}
HRESULT DocumentObject::get_body(IHTMLElement** out) { return Out(out, NodeObject::ElementFor(doc_->body())); }
HRESULT DocumentObject::get_links(IHTMLElementCollection** out) {
  return Out(out, MakeElementCollection(doc_.get(), CollectionKind::Links));
}
HRESULT DocumentObject::get_images(IHTMLElementCollection** out) {
  return Out(out, MakeElementCollection(doc_.get(), CollectionKind::Images));
}
HRESULT DocumentObject::get_selection(IHTMLSelectionObject** out) { return Out(out, MakeSelectionObject(this)); }
// A constant, since the functions here that create documents parse the whole text before wrapping
// it; there is no loading phase to report.
HRESULT DocumentObject::get_readyState(BSTR* out) { return Out(out, L"complete"); }
HRESULT DocumentObject::get_styleSheets(IHTMLStyleSheetsCollection** out) {
  return Out(out, MakeStyleSheetsCollection(this));
}
HRESULT DocumentObject::put_title(const BSTR& v) {
  doc_->setTitle(v);
  return S_OK;
}
HRESULT DocumentObject::get_title(BSTR* out) { return Out(out, doc_->title()); }
HRESULT DocumentObject::put_URL(const BSTR& v) {
  doc_->setUrl(v);
  return S_OK;
}
HRESULT DocumentObject::get_URL(BSTR* out) { return Out(out, doc_->url()); }

HRESULT DocumentObject::get_parentWindow(IHTMLWindow2** out) {
  return Out(out, ComPtr<IHTMLWindow2>(static_cast<IHTMLWindow2*>(&window())));
}

HRESULT DocumentObject::createElement(const BSTR& tag, IHTMLElement** out) {
  std::wstring name = tag;
  // IE accepts "<div id=x>" here as well.
  if (!name.empty() && name.front() == L'<') {
    // The div only serves as the context for parsing and is dropped afterwards. The first element
    // among the top-level nodes is returned with the attributes it was written with, so "<div
    // id=x>" gives a div whose id is x. Markup without an element there is refused.
    Ref<Element> holder = Element::create(doc_.get(), L"div");
    auto nodes = ParseFragment(name, *holder);
    for (auto& n : nodes)
      if (n->isElement()) return Out(out, NodeObject::ElementFor(n->asElement()));
    return E_INVALIDARG;
  }
  // A plain name may hold letters, digits, hyphen, underscore and colon, so "my tag" fails on its
  // space.
  for (wchar_t c : name)
    if (!(std::iswalnum(c) || c == L'-' || c == L'_' || c == L':')) return E_INVALIDARG;
  // The loop above accepts an empty name because it has nothing to test, so that case needs its
  // own check.
  if (name.empty()) return E_INVALIDARG;
  Ref<Element> e = Element::create(doc_.get(), name);
  return Out(out, NodeObject::ElementFor(e.get()));
}

HRESULT DocumentObject::elementFromPoint(LONG x, LONG y, IHTMLElement** out) {
  // Without layout, or when nothing is hit, the answer falls back to the body.
  Geometry* g = doc_->geometry();
  Element* hit = g ? g->HitTest(x, y) : nullptr;
  return Out(out, NodeObject::ElementFor(hit ? hit : doc_->body()));
}

// Adds a sheet by inserting its element into the tree: a style element for an empty href,
// otherwise a link to it. The sheet object is then looked up from that element.
HRESULT DocumentObject::createStyleSheet(const BSTR& href, LONG index, IHTMLStyleSheet** out) {
  Element* head = doc_->head();
  // A document without a head takes the element under its root element; with neither there is no
  // place for it.
  if (!head) head = doc_->documentElement();
  if (!head) return E_FAIL;
  Ref<Element> e = Element::create(doc_.get(), href.empty() ? L"style" : L"link");
  if (!href.empty()) {
    e->setAttribute(L"rel", L"stylesheet");
    e->setAttribute(L"href", href);
  }
  e->setAttribute(L"type", L"text/css");
  // index counts among the sheets; -1 (or past the end) appends.
  const auto& sheets = doc_->styleSheets().sheets();
  Node* before = nullptr;
  Node* parent = head;
  // With two sheets, index 0 goes in front of the first sheet's element, while 2 or -1 leaves
  // before null and the element goes to the end of the head. A sheet without an owner element
  // gives no position either.
  if (index >= 0 && static_cast<std::size_t>(index) < sheets.size() && sheets[index]->owner()) {
    before = sheets[index]->owner();
    // The owner need not sit in the head, and insertBefore needs the parent that really holds the
    // reference node.
    parent = before->parent();
  }
  parent->insertBefore(e, before);
  // Must follow the insertion, since the sheet is looked up among those of the document the
  // element has now joined.
  auto sheet = doc_->styleSheets().sheetOf(*e);
  return Out(out, StyleSheetObjectFor(sheet, this));
}

// ---------------------------------------------------------------------------------------------
// IHTMLDocument3 and 5

HRESULT DocumentObject::get_documentElement(IHTMLElement** out) {
  return Out(out, NodeObject::ElementFor(doc_->documentElement()));
}
HRESULT DocumentObject::getElementById(const BSTR& id, IHTMLElement** out) {
  return Out(out, NodeObject::ElementFor(doc_->elementById(id)));
}
HRESULT DocumentObject::getElementsByTagName(const BSTR& tag, IHTMLElementCollection** out) {
  return Out(out, MakeElementCollection(doc_.get(), CollectionKind::Tag, tag));
}
HRESULT DocumentObject::getElementsByName(const BSTR& name, IHTMLElementCollection** out) {
  return Out(out, MakeElementCollection(doc_.get(), CollectionKind::Name, name));
}
// The new node belongs to this document but has no parent until the caller inserts it.
HRESULT DocumentObject::createTextNode(const BSTR& text, IHTMLDOMNode** out) {
  return Out(out, NodeObject::ForNode(Text::create(doc_.get(), text).get()));
}
HRESULT DocumentObject::createComment(const BSTR& text, IHTMLDOMNode** out) {
  return Out(out, NodeObject::ForNode(Comment::create(doc_.get(), text).get()));
}

HRESULT DocumentObject::recalc(VARIANT_BOOL) {
  // Styles are computed on demand from the current version; a forced recalc touches every
  // element once so that the next reads are cheap, and lets the layout catch up.
  StyleResolver& r = doc_->styleSheets().resolver();
  // The returned display value is dropped; the call is made only to have the style computed.
  for (Element* e : doc_->allElements()) r.display(*e);
  if (Geometry* g = doc_->geometry(); g && doc_->body()) g->Refresh();
  return S_OK;
}

HRESULT DocumentObject::get_compatMode(BSTR* out) { return Out(out, doc_->compatMode()); }

// ---------------------------------------------------------------------------------------------
// IHTMLDOMNode of the document node

HRESULT DocumentObject::get_nodeType(LONG* type) {
  // 9 is the DOM's number for a document node.
  if (!type) return E_POINTER;
  *type = 9;
  return S_OK;
}
HRESULT DocumentObject::get_parentNode(IHTMLDOMNode** out) { return Out(out, ComPtr<IHTMLDOMNode>()); }
HRESULT DocumentObject::hasChildNodes(VARIANT_BOOL* out) {
  if (!out) return E_POINTER;
  *out = Bool(doc_->hasChildren());
  return S_OK;
}
HRESULT DocumentObject::get_childNodes(IDispatch** out) {
  if (!out) return E_POINTER;
  *out = MakeChildrenCollection(doc_.get()).detach();
  return S_OK;
}
// Checks everything before touching the tree, so a refused call leaves it unchanged. The child
// must be one of our nodes that the document can take, and the reference node must be a direct
// child of the document. The out pointer is optional and receives the inserted child.
HRESULT DocumentObject::insertBefore(IHTMLDOMNode* child, VARIANT before, IHTMLDOMNode** out) {
  Node* c = NodeObject::NodeOf(child);
  // Both pointer types can be read as punkVal, because they share the union's storage and
  // IDispatch derives from IUnknown. Other types, such as the empty VARIANT that appendChild
  // passes, leave b null, which means append.
  Node* b = (before.vt == VT_DISPATCH || before.vt == VT_UNKNOWN) ? NodeObject::NodeOf(before.punkVal) : nullptr;
  if (!c || !doc_->canTake(c) || (b && b->parent() != doc_.get())) return E_INVALIDARG;
  doc_->insertBefore(Ref<Node>(c), b);
  return out ? Out(out, NodeObject::ForNode(c)) : S_OK;
}
HRESULT DocumentObject::appendChild(IHTMLDOMNode* child, IHTMLDOMNode** out) {
  return insertBefore(child, VARIANT(), out);
}
HRESULT DocumentObject::removeChild(IHTMLDOMNode* child, IHTMLDOMNode** out) {
  Node* c = NodeObject::NodeOf(child);
  if (!c || c->parent() != doc_.get()) return E_INVALIDARG;
  c->removeFromParent();
  return out ? Out(out, NodeObject::ForNode(c)) : S_OK;
}
HRESULT DocumentObject::replaceChild(IHTMLDOMNode* child, IHTMLDOMNode* old, IHTMLDOMNode** out) {
  Node* o = NodeObject::NodeOf(old);
  Node* c = NodeObject::NodeOf(child);
  if (!o || !c || o->parent() != doc_.get() || !doc_->canTake(c)) return E_INVALIDARG;
  // Keeps the old node alive after it leaves the tree, because it is still to be wrapped as the
  // result.
  Ref<Node> keep(o);
  // The new node goes in first because the old one marks the place; once removed, it could no
  // longer serve as the reference.
  doc_->insertBefore(Ref<Node>(c), o);
  o->removeFromParent();
  return out ? Out(out, NodeObject::ForNode(o)) : S_OK;
}
HRESULT DocumentObject::cloneNode(VARIANT_BOOL deep, IHTMLDOMNode** out) {
  // Compared with VARIANT_FALSE, not VARIANT_TRUE, which is -1: a caller that passes 1 still gets
  // a deep copy.
  Ref<Node> copy = doc_->clone(deep != VARIANT_FALSE);
  return Out(out, NodeObject::ForNode(copy.get()));
}
// A document node has no parent, so it can be neither removed nor replaced.
HRESULT DocumentObject::removeNode(VARIANT_BOOL, IHTMLDOMNode**) { return E_FAIL; }
HRESULT DocumentObject::replaceNode(IHTMLDOMNode*, IHTMLDOMNode**) { return E_FAIL; }
HRESULT DocumentObject::get_nodeName(BSTR* out) { return Out(out, L"#document"); }
// Accepted and ignored, as the DOM has it for nodes whose value is null.
HRESULT DocumentObject::put_nodeValue(VARIANT) { return S_OK; }
HRESULT DocumentObject::get_nodeValue(VARIANT* out) {
  if (!out) return E_POINTER;
  *out = VARIANT();
  // VT_NULL reads as null in script; the VT_EMPTY of a fresh VARIANT would read as undefined.
  out->vt = VT_NULL;
  return S_OK;
}
HRESULT DocumentObject::get_firstChild(IHTMLDOMNode** out) { return Out(out, NodeObject::ForNode(doc_->firstChild())); }
HRESULT DocumentObject::get_lastChild(IHTMLDOMNode** out) { return Out(out, NodeObject::ForNode(doc_->lastChild())); }
HRESULT DocumentObject::get_previousSibling(IHTMLDOMNode** out) { return Out(out, ComPtr<IHTMLDOMNode>()); }
HRESULT DocumentObject::get_nextSibling(IHTMLDOMNode** out) { return Out(out, ComPtr<IHTMLDOMNode>()); }

// ---------------------------------------------------------------------------------------------
// Markup services

namespace {
// Carries no place in a document, just a flag for whether it has been positioned. ParseString sets
// the flag directly, which is why it is a public field.
class MarkupPointer final : public ComObject<IMarkupPointer> {
 public:
  HRESULT IsPositioned(BOOL* out) override {
    if (!out) return E_POINTER;
    *out = positioned ? TRUE : FALSE;
    return S_OK;
  }
  bool positioned = false;
};
}  // namespace

HRESULT DocumentObject::CreateMarkupPointer(IMarkupPointer** out) {
  return Out(out, ComPtr<IMarkupPointer>(vl::MakeCom<MarkupPointer>().get()));
}

HRESULT DocumentObject::CreateMarkupContainer(IMarkupContainer** out) {
  // The container is a whole blank document, since DocumentObject implements IMarkupContainer
  // itself.
  auto d = Create(ParseDocumentText(L"", L"about:blank"));
  return Out(out, ComPtr<IMarkupContainer>(static_cast<IMarkupContainer*>(d.get())));
}

HRESULT DocumentObject::ParseString(const std::wstring& html, DWORD, IMarkupContainer** container,
                                    IMarkupPointer* start, IMarkupPointer* finish) {
  if (!container) return E_POINTER;
  // A detached document of its own; nothing in it ever runs.
  auto d = Create(ParseDocumentText(html, L"about:blank"));
  // The cast gives null for a null pointer as well as for another class, so start and finish may
  // both be left out.
  for (IMarkupPointer* p : {start, finish})
    if (auto* ours = dynamic_cast<MarkupPointer*>(p)) ours->positioned = true;  // only ours can be placed
  return Out(container, ComPtr<IMarkupContainer>(static_cast<IMarkupContainer*>(d.get())));
}

HRESULT DocumentObject::OwningDoc(IHTMLDocument2** out) {
  return Out(out, ComPtr<IHTMLDocument2>(static_cast<IHTMLDocument2*>(this)));
}

HRESULT DocumentObject::GetClassID(CLSID* out) {
  if (!out) return E_POINTER;
  *out = CLSID_HTMLDocument;
  return S_OK;
}

// Blanks the document in place, so the Document, its wrapper and its URL stay the same while the
// content is replaced by what parsing an empty text yields.
HRESULT DocumentObject::InitNew() {
  doc_->removeAllChildren();
  Ref<Document> empty = ParseDocumentText(L"", doc_->url());
  // Each pass takes the first child out of the temporary document, which is what ends the loop,
  // and appends a deep copy of it here.
  while (Node* c = empty->firstChild()) {
    Ref<Node> n = c->removeFromParent();
    Ref<Node> copy = n->clone(true);
    doc_->appendChild(copy);
  }
  // Replacing the children does not replace the Document, so the mode and the selection of the
  // previous page have to be reset by hand.
  doc_->setQuirksMode(false);
  selection_.reset();
  return S_OK;
}

// The rectangle is relative to the element's border box. With a box at left 100, top 200, the
// rectangle 5, 10, 25, 30 becomes 105, 210, 125, 230. For body, html or no usable element it is
// passed on as it is. Without layout the call succeeds and does nothing.
HRESULT DocumentObject::ScrollRectIntoView(IHTMLElement* element, RECT rect) {
  Geometry* g = doc_->geometry();
  if (!g) return S_OK;
  Rect r{rect.left, rect.top, rect.right, rect.bottom};
  if (Element* e = NodeObject::ElementOf(element); e && !e->is(L"body") && !e->is(L"html")) {
    Rect box = g->BorderBox(*e);
    r = {box.left + rect.left, box.top + rect.top, box.left + rect.right, box.top + rect.bottom};
  }
  g->ScrollIntoView(r);
  return S_OK;
}

// Passes the request to the provider set through SetHtmlDocumentServices. Until one is set, the
// answer is E_NOINTERFACE with the result already cleared.
HRESULT DocumentObject::QueryService(REFGUID service, REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  if (!services_) return E_NOINTERFACE;
  return services_->QueryService(service, riid, ppv);
}

HRESULT DocumentObject::FindConnectionPoint(REFIID riid, IConnectionPoint** out) {
  return points_.FindConnectionPoint(riid, out);
}

// ---------------------------------------------------------------------------------------------
// The page window

WindowObject::WindowObject(DocumentObject* doc) : doc_(doc), points_(this) {
  // Adds the connection point that FindConnectionPoint can later hand to a caller asking for
  // window events.
  events_ = points_.Add(DIID_HTMLWindowEvents2);
}
WindowObject::~WindowObject() = default;

HRESULT WindowObject::get_document(IHTMLDocument2** out) {
  if (!doc_) return E_FAIL;
  return Out(out, ComPtr<IHTMLDocument2>(static_cast<IHTMLDocument2*>(doc_)));
}

HRESULT WindowObject::get_event(IHTMLEventObj** out) {
  // The current event is kept by the document, so a detached window reports success with a null
  // event.
  EventObject* e = doc_ ? doc_->currentEvent() : nullptr;
  return Out(out, ComPtr<IHTMLEventObj>(e));
}

HRESULT WindowObject::scrollTo(LONG x, LONG y) {
  if (!doc_) return E_FAIL;
  Document& d = doc_->doc();
  // In quirks mode the body scrolls the page; in standards mode the root element does.
  Element* scroller = d.quirksMode() ? d.body() : d.documentElement();
  Geometry* g = d.geometry();
  if (g && scroller) g->SetScroll(*scroller, x, y);
  // The requested position is recorded even without layout, as scrollBy then has nothing else to
  // start from.
  scrollX = x;
  scrollY = y;
  return S_OK;
}

HRESULT WindowObject::scrollBy(LONG x, LONG y) {
  if (!doc_) return E_FAIL;
  Document& d = doc_->doc();
  Element* scroller = d.quirksMode() ? d.body() : d.documentElement();
  Geometry* g = d.geometry();
  // Layout's own offset is preferred, because it may differ from the last position asked for.
  // Without layout the recorded values serve: scrollTo(0, 100) and then scrollBy(0, 50) ends at
  // 150.
  long left = g && scroller ? g->ScrollLeft(*scroller) : scrollX;
  long top = g && scroller ? g->ScrollTop(*scroller) : scrollY;
  return scrollTo(left + x, top + y);
}

HRESULT WindowObject::FindConnectionPoint(REFIID riid, IConnectionPoint** out) {
  return points_.FindConnectionPoint(riid, out);
}

// ---------------------------------------------------------------------------------------------
// Class registration

namespace {

HRESULT CreateHtmlDocumentInstance(REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  auto d = DocumentObject::Create(ParseDocumentText(L"", L"about:blank"));
  // QueryInterface takes the caller's reference before d drops its own on return. If the interface
  // is refused, that release destroys the new document.
  return d->QueryInterface(riid, ppv);
}

// The constant exists for its initializer, which registers the document class and the proxies
// during static initialization, without a call from the host.
const bool kRegistered = [] {
  vl::RegisterPlatformClass(CLSID_HTMLDocument, &CreateHtmlDocumentInstance);
  RegisterHtmlProxies();
  return true;
}();

}  // namespace

}  // namespace vl::html

// ---------------------------------------------------------------------------------------------
// Entry points for the host

namespace vl {

using html::DocumentObject;

HRESULT CreateHtmlDocument(std::string_view bytes, const std::wstring& url, std::string_view charset,
                           IHTMLDocument2** out) {
  if (!out) return E_POINTER;
  // d gives up its reference when the function returns, so the caller's pointer needs the AddRef
  // below to keep the document alive.
  auto d = DocumentObject::Create(html::ParseDocument(bytes, url, charset));
  *out = static_cast<IHTMLDocument2*>(d.get());
  (*out)->AddRef();
  return S_OK;
}

HRESULT DocumentObject::QueryFrame(IUnknown* frameElement, REFIID riid, void** ppv) {
  // The frame host is looked for on the same provider object that answers QueryService, so a host
  // that supports frames implements both interfaces there.
  auto host = services_.As<IHtmlFrameHost>();
  if (!host) return E_NOINTERFACE;
  return host->QueryFrame(frameElement, riid, ppv);
}

HRESULT SetHtmlDocumentServices(IUnknown* document, IServiceProvider* services) {
  // Of() gives null for anything but our own documents, and the setters from here on turn that
  // into E_INVALIDARG.
  DocumentObject* d = DocumentObject::Of(document);
  if (!d) return E_INVALIDARG;
  d->setServices(services);
  return S_OK;
}

HRESULT SetHtmlResourceLoader(IUnknown* document,
                              std::function<bool(const std::wstring& url, std::string* bytes)> loader) {
  DocumentObject* d = DocumentObject::Of(document);
  if (!d) return E_INVALIDARG;
  d->doc().setResourceLoader(std::move(loader));
  return S_OK;
}

HRESULT SetHtmlViewport(IUnknown* document, int width, int height) {
  DocumentObject* d = DocumentObject::Of(document);
  // Zero and negative sizes are refused before anything is changed, so the previous viewport stays
  // in force.
  if (!d || width <= 0 || height <= 0) return E_INVALIDARG;
  d->doc().setViewport({width, height});
  return S_OK;
}

HRESULT SetHtmlMedium(IUnknown* document, const std::wstring& medium) {
  DocumentObject* d = DocumentObject::Of(document);
  if (!d || medium.empty()) return E_INVALIDARG;
  // Lower-cased on the way in, so "PRINT" and "print" set the same medium.
  d->doc().setMedium(html::LowerAscii(medium));
  return S_OK;
}

}  // namespace vl
