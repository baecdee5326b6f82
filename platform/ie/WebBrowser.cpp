/*
 * Runs navigation for a browser and, recursively, for the browsers of its frames. Navigate fires
 * BeforeNavigate2 at once and posts Load to the thread's queue; Load fetches the bytes, and
 * ShowDocument builds the document, prefetches its resources, loads the frames and fires
 * DocumentComplete. generation_ ties a queued load to the navigation that asked for it, so Stop,
 * Close or a newer navigation makes it stale. Event sinks run in the middle of these steps and may
 * close the browser, so closed_ and document_ are tested again between them.
 */
#include "WebBrowser.h"

#include <map>
#include <memory>

#include "DocumentAccess.h"
#include "PageLoader.h"
#include "ResourceLoader.h"
#include "Transcript.h"
#include "vl/apartment.h"
#include "vl/html.h"
#include "vl/text.h"
#include "vl/winwindows.h"

namespace vl::ie {
namespace {

// Follows by-reference variants down to the value. Anything but a plain BSTR gives an empty
// string, which Navigate2 rejects as an address and treats as no target.
std::wstring StringOf(const VARIANT* v) {
  if (!v) return {};
  if (v->vt == (VT_BYREF | VT_VARIANT) && v->pvarVal) return StringOf(v->pvarVal);
  return v->vt == VT_BSTR ? v->bstrVal : std::wstring();
}

// A missing or unconvertible value counts as 0, which for navigation means no flags.
LONG IntOf(const VARIANT* v) {
  if (!v) return 0;
  if (v->vt == (VT_BYREF | VT_VARIANT) && v->pvarVal) return IntOf(v->pvarVal);
  VARIANT n;
  if (FAILED(VariantChangeType(&n, v, 0, VT_I4))) return 0;
  return n.lVal;
}

// Works byte by byte on UTF-8: the bytes of a multi-byte character are all 0x80 or above and
// cannot match the ASCII cases. The result suits element text and double-quoted attributes.
std::string Escape(const std::wstring& text) {
  std::string out;
  for (char c : ToUtf8(text)) {
    if (c == '<') out += "&lt;";
    else if (c == '>') out += "&gt;";
    else if (c == '&') out += "&amp;";
    else if (c == '"') out += "&quot;";
    else out += c;
  }
  return out;
}

std::string ErrorPage(const std::wstring& url, const std::wstring& why) {
  return "<!DOCTYPE html><html><head><title>This page cannot be displayed</title></head><body>"
         "<h1>This page cannot be displayed</h1><p id=\"error-url\">" +
         Escape(url) + "</p><p id=\"error-reason\">" + Escape(why) + "</p></body></html>";
}

// What a page of another type shows.
std::string WrapContent(const PageData& page, const std::wstring& url) {
  // rfind from position 0 is a prefix test, so "image/png" matches. The bytes already fetched are
  // not used here; the img element asks for the address again through the document's fetcher.
  if (page.mimeType.rfind("image/", 0) == 0) return "<html><body><img src=\"" + Escape(url) + "\"></body></html>";
  if (page.mimeType == "text/plain") return "<html><body><pre>" + Escape(FromUtf8(page.bytes)) + "</pre></body></html>";
  return page.bytes;
}

// The layout's requests: remote and local files through the resource loader (fetched up front with
// the page, within its deadline), other schemes through their protocol, once per document.
ResourceFetcher MakeFetcher(ResourceLoader::Clock::time_point deadline) {
  // The cache is shared through a pointer because the returned function may be copied, and copies
  // must see the same entries. A failed load is not stored, so the next request tries again.
  auto cache = std::make_shared<std::map<std::wstring, std::string>>();
  return [cache, deadline](const std::wstring& url, std::string* bytes) {
    const std::wstring scheme = SchemeOf(url);
    if (scheme == L"http" || scheme == L"https" || scheme == L"file") {
      Resource r = ResourceLoader::Instance().Get(url, deadline);
      if (r.ok && bytes) *bytes = std::move(r.bytes);
      return r.ok;
    }
    auto it = cache->find(url);
    if (it == cache->end()) {
      PageData d = LoadUrl(url);
      if (!d.ok) return false;
      it = cache->emplace(url, std::move(d.bytes)).first;
    }
    if (bytes) *bytes = it->second;
    return true;
  };
}

// A frame's page comes through the resource loader, which fetched it with the rest of its parent.
PageData FramePage(const std::wstring& url, ResourceLoader::Clock::time_point deadline) {
  Resource r = ResourceLoader::Instance().Get(url, deadline);
  PageData d;
  d.ok = r.ok;
  // The status is derived from ok alone; the -1 is what NavigateError reports for a frame that
  // could not be fetched.
  d.status = r.ok ? 200 : -1;
  d.bytes = std::move(r.bytes);
  d.mimeType = r.mimeType.empty() ? "text/html" : r.mimeType;
  d.charset = std::move(r.charset);
  if (!r.ok) d.error = Offline() ? L"Working offline." : L"The frame's page could not be fetched.";
  return d;
}

}  // namespace

WebBrowser::WebBrowser(BrowserContainer* container, WebBrowser* parent, int depth)
    : container_(container), parent_(parent), depth_(depth), points_(this) {
  events_ = points_.Add(DIID_DWebBrowserEvents2);
}

WebBrowser::~WebBrowser() { ReleaseDocument(); }

WebBrowser* WebBrowser::Top() {
  WebBrowser* b = this;
  while (b->parent_) b = b->parent_;
  return b;
}

HWND WebBrowser::PageWindow() {
  WebBrowser* top = Top();
  return top->container_ ? top->container_->PageWindow() : nullptr;
}

HRESULT WebBrowser::get_Document(IDispatch** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  // S_FALSE passes a SUCCEEDED test, so callers have to look at the pointer as well.
  if (!document_) return S_FALSE;
  return document_->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(out));
}

HRESULT WebBrowser::get_HWND(SHANDLE_PTR* out) {
  if (!out) return E_POINTER;
  WebBrowser* top = Top();
  *out = top->container_ ? reinterpret_cast<SHANDLE_PTR>(top->container_->TopWindow()) : 0;
  return *out ? S_OK : E_FAIL;
}

HRESULT WebBrowser::get_Parent(IDispatch** out) {
  if (!out) return E_POINTER;
  // A browser without a parent answers with itself, so the result is not null and a walk up the
  // parents must stop when it meets the same object.
  IWebBrowser2* p = parent_ ? static_cast<IWebBrowser2*>(parent_) : static_cast<IWebBrowser2*>(this);
  p->AddRef();
  *out = p;
  return S_OK;
}

HRESULT WebBrowser::get_LocationURL(BSTR* out) {
  if (!out) return E_POINTER;
  *out = url_;
  return S_OK;
}

HRESULT WebBrowser::get_Busy(VARIANT_BOOL* out) {
  if (!out) return E_POINTER;
  *out = busy_ ? VARIANT_TRUE : VARIANT_FALSE;
  return S_OK;
}

HRESULT WebBrowser::Navigate2(VARIANT* url, VARIANT* flags, VARIANT* target, VARIANT*, VARIANT*) {
  if (closed_) return E_FAIL;
  const std::wstring address = StringOf(url);
  if (address.empty()) return E_INVALIDARG;
  // The result is ignored: the caller gets S_OK even when a sink cancels the navigation.
  Navigate(address, IntOf(flags), StringOf(target));
  return S_OK;
}

bool WebBrowser::Navigate(const std::wstring& url, LONG flags, const std::wstring& target) {
  if (closed_) return false;
  const bool newTab = target == L"_blank" || (flags & (navOpenInNewTab | navOpenInBackgroundTab | navOpenInNewWindow));
  // A new tab leaves this browser's document, generation and busy state alone.
  if (newTab) {
    // The page (or the add-on) may refuse the new window.
    VARIANT_BOOL cancel = VARIANT_FALSE;
    VARIANT ppDisp;
    Fire(DISPID_NEWWINDOW2, {VARIANT::RefVariant(&ppDisp), VARIANT::RefBool(&cancel)});
    if (cancel != VARIANT_FALSE) return false;
    if (Top()->container_) Top()->container_->OpenInNewTab(url);
    return true;
  }
  if (FireBeforeNavigate(url, flags, target)) return false;
  if (SchemeOf(url) == L"javascript") return true;  // scripts never run
  // Counted after the event on purpose. If generation_ is 4 and a sink navigates from inside
  // BeforeNavigate2, that call takes 5 and this one 6, so the load queued with 5 finds a mismatch
  // and does nothing.
  const std::uint64_t generation = ++generation_;
  busy_ = true;
  // The task holds a reference, so the browser still exists when the queue reaches it, even if
  // everyone else has let go.
  ComPtr<WebBrowser> self(this);
  auto apartment = Apartment::Current();
  apartment->PostTask([self, generation, url] { self->Load(generation, url); });
  return true;
}

// Returns true when a sink cancelled. The by-reference arguments point at locals and are valid
// only during the call; apart from cancel, what a sink writes into them is not read back.
bool WebBrowser::FireBeforeNavigate(const std::wstring& url, LONG flags, const std::wstring& target) {
  VARIANT vUrl = VARIANT::FromString(url), vFlags = VARIANT::FromInt(flags), vTarget = VARIANT::FromString(target),
          vPost, vHeaders = VARIANT::FromString(L"");
  VARIANT_BOOL cancel = VARIANT_FALSE;
  Fire(DISPID_BEFORENAVIGATE2, {VARIANT::FromDispatch(this), VARIANT::RefVariant(&vUrl), VARIANT::RefVariant(&vFlags),
                                VARIANT::RefVariant(&vTarget), VARIANT::RefVariant(&vPost),
                                VARIANT::RefVariant(&vHeaders), VARIANT::RefBool(&cancel)});
  return cancel != VARIANT_FALSE;
}

bool WebBrowser::FireNavigateError(const std::wstring& url, LONG status) {
  VARIANT vUrl = VARIANT::FromString(url), vTarget = VARIANT::FromString(L""), vStatus = VARIANT::FromInt(status);
  VARIANT_BOOL cancel = VARIANT_FALSE;
  Fire(DISPID_NAVIGATEERROR, {VARIANT::FromDispatch(this), VARIANT::RefVariant(&vUrl), VARIANT::RefVariant(&vTarget),
                              VARIANT::RefVariant(&vStatus), VARIANT::RefBool(&cancel)});
  return cancel != VARIANT_FALSE;
}

// Frames fire on the tab's connection point, naming themselves as the first argument.
void WebBrowser::Fire(DISPID id, const std::vector<VARIANT>& args) {
  // The reference keeps the top browser alive while its sinks run, since one of them may release
  // the tab.
  ComPtr<WebBrowser> top(Top());
  if (top->events_) top->events_->Fire(id, args);
}

void WebBrowser::Load(std::uint64_t generation, const std::wstring& url) {
  if (closed_ || generation != generation_) return;  // stopped, or another navigation took over
  // Only http and https pages of frames come from the resource loader, under the parent's
  // deadline. Top pages and other schemes go through LoadUrl.
  const std::wstring scheme = SchemeOf(url);
  PageData page =
      parent_ && (scheme == L"http" || scheme == L"https") ? FramePage(url, parent_->deadline_) : LoadUrl(url);
  // Tested again so that a page whose navigation was stopped or replaced during the fetch is not
  // shown.
  if (closed_ || generation != generation_) return;
  if (!page.ok) {
    // Cleared before the event, so a sink that asks get_Busy sees the load as over. If the sink
    // cancels, ShowDocument is not reached and the previous document stays.
    busy_ = false;
    if (FireNavigateError(url, page.status)) return;
    ShowDocument(ErrorPage(url, page.error), "utf-8", url);
    return;
  }
  ShowDocument(WrapContent(page, url), page.charset, url);
}

void WebBrowser::ShowDocument(const std::string& bytes, const std::string& charset, const std::wstring& url) {
  // The old document and its frames go first, so FrameOf and FocusedElement cannot answer with
  // parts of the old page while the new one is built.
  ReleaseDocument();
  url_ = url;
  ComPtr<IHTMLDocument2> doc;
  // On failure url_ already holds the new address, but there is no document and neither
  // NavigateComplete2 nor DocumentComplete fires.
  if (FAILED(CreateHtmlDocument(bytes, url, charset, doc.put())) || !doc) {
    busy_ = false;
    return;
  }
  document_ = doc;
  SetHtmlDocumentServices(doc.get(), this);
  // A frame shares its parent's deadline: the whole page is done at one time.
  deadline_ = parent_ ? parent_->deadline_ : ResourceLoader::Instance().PageDeadline();
  ResourceLoader::Instance().Prefetch(DocumentResourceUrls(doc.get()), deadline_);
  if (closed_ || document_ != doc) return;
  SetResourceFetcher(doc.get(), MakeFetcher(deadline_));
  auto [w, h] = ViewportSize();
  // Remembered so that a later SetViewport with the same size fires no resize event.
  viewportWidth_ = w, viewportHeight_ = h;
  SetHtmlViewport(doc.get(), w, h);
  ComPtr<WebBrowser> keep(this);  // a sink may close the tab from inside an event
  VARIANT vUrl = VARIANT::FromString(url);
  Fire(DISPID_NAVIGATECOMPLETE2, {VARIANT::FromDispatch(this), VARIANT::RefVariant(&vUrl)});
  if (closed_ || document_ != doc) return;
  // Needs document_ and url_ in place: the frames come from the document, and url_ is both the
  // base for their addresses and part of the ancestor test.
  LoadFrames();
  if (closed_ || document_ != doc) return;
  busy_ = false;
  HtmlEventInit load;
  load.type = L"load";
  FireHtmlWindowEvent(doc.get(), load, nullptr);
  VARIANT vDone = VARIANT::FromString(url);
  Fire(DISPID_DOCUMENTCOMPLETE, {VARIANT::FromDispatch(this), VARIANT::RefVariant(&vDone)});
}

// Compares whole address strings, beginning with this browser. If page A holds frame B and B names
// A again, the walk from B reaches A and the inner frame becomes about:blank.
bool WebBrowser::IsAncestorUrl(const std::wstring& url) const {
  for (const WebBrowser* b = this; b; b = b->parent_)
    if (b->url_ == url) return true;
  return false;
}

// Frames load inside their parent's load, so the parent's DocumentComplete comes after theirs.
void WebBrowser::LoadFrames() {
  ComPtr<IHTMLElementCollection> all;
  // The ancestor test cannot stop pages whose address changes at each level, so depth is limited
  // too: a browser at depth 50 loads no frames.
  if (depth_ >= kMaxFrameDepth || FAILED(document_->get_all(all.put())) || !all) return;
  LONG count = 0;
  all->get_length(&count);
  std::vector<ComPtr<IHTMLElement>> elements;
  // The elements are gathered before any frame loads, because sinks run during loading and may
  // change the document. Elements after the 200th frame are not looked at.
  for (LONG i = 0; i < count && elements.size() < kMaxFramesPerPage; ++i) {
    ComPtr<IDispatch> item;
    all->item(VARIANT::FromInt(i), VARIANT(), item.put());
    auto element = item.As<IHTMLElement>();
    BSTR tag;
    if (!element || FAILED(element->get_tagName(&tag))) continue;
    if (tag == L"IFRAME" || tag == L"FRAME") elements.push_back(element);
  }
  const std::wstring base = url_;
  for (auto& element : elements) {
    auto child = MakeCom<WebBrowser>(container_, this, depth_ + 1);
    child->frameElement_ = element;
    // Registered before its first event, so a sink can already find the browser through FrameOf
    // and a Close of the parent reaches it.
    frames_.emplace_back(element, child);
    VARIANT src;
    element->getAttribute(L"src", 0, &src);
    std::wstring target = src.vt == VT_BSTR && !src.bstrVal.empty() ? ResolveUrl(base, src.bstrVal) : L"about:blank";
    // A frame that would load one of its own ancestors gets an empty page instead.
    if (IsAncestorUrl(target)) target = L"about:blank";
    // A cancelled frame keeps its browser in frames_, only without a document.
    if (child->FireBeforeNavigate(target, 0, L"")) continue;
    // Closing clears frames_ but not the local list being walked, so the loop can leave cleanly
    // here.
    if (closed_) return;
    if (SchemeOf(target) == L"javascript") continue;
    // Called directly with the child's current generation instead of through the queue; this is
    // what completes the frame before its parent goes on.
    child->Load(child->generation_, target);
    if (closed_) return;
  }
}

std::pair<int, int> WebBrowser::ViewportSize() const {
  if (frameElement_) {
    ComPtr<IHTMLElement2> e2 = frameElement_.As<IHTMLElement2>();
    LONG w = 0, h = 0;
    if (e2) e2->get_clientWidth(&w), e2->get_clientHeight(&h);
    // Each side falls back on its own: a frame 500 wide with no height gets 500 by 150. For the
    // page window below, both sides must be positive or the whole default is used.
    return {w > 0 ? w : 300, h > 0 ? h : 150};
  }
  RECT r{};
  HWND page = container_ ? container_->PageWindow() : nullptr;
  if (page && GetClientRect(page, &r) && r.right > 0 && r.bottom > 0) return {r.right, r.bottom};
  return {1024, 768};
}

void WebBrowser::SetViewport(int width, int height) {
  // Empty sizes are ignored, so a window shrunk to nothing leaves the layout at its last size.
  if (width <= 0 || height <= 0 || (width == viewportWidth_ && height == viewportHeight_)) return;
  viewportWidth_ = width, viewportHeight_ = height;
  if (!document_) return;
  // A local reference, since a resize handler may cause document_ to be released.
  ComPtr<IHTMLDocument2> doc = document_;
  SetHtmlViewport(doc.get(), width, height);
  HtmlEventInit resize;
  resize.type = L"resize";
  FireHtmlWindowEvent(doc.get(), resize, nullptr);
}

HRESULT WebBrowser::Stop() {
  // Makes a queued load stale; a document already shown stays.
  ++generation_;
  busy_ = false;
  for (auto& [element, frame] : frames_) frame->Stop();
  return S_OK;
}

HRESULT WebBrowser::ExecWB(OLECMDID id, OLECMDEXECOPT, VARIANT* in, VARIANT*) {
  if (id != OLECMDID_PRINT && id != OLECMDID_PRINTPREVIEW) return OLECMDERR_E_NOTSUPPORTED;
  WebBrowser* top = Top();
  if (!top->container_ || !document_) return E_FAIL;
  // Any other kind of input asks nothing of the furniture.
  std::optional<bool> headerFooter;
  if (in && in->vt == VT_BOOL) headerFooter = in->boolVal != VARIANT_FALSE;
  // The container belongs to the tab, but it is handed this browser, so a request made on a frame
  // names the frame and not the whole page.
  top->container_->Print(*this, id == OLECMDID_PRINTPREVIEW, headerFooter);
  return S_OK;
}

HRESULT WebBrowser::ShowBrowserBar(VARIANT* clsid, VARIANT* show, VARIANT*) {
  WebBrowser* top = Top();
  if (!top->container_) return E_FAIL;
  // Leaving show out means visible. A value that is given but does not convert counts as 0 and
  // hides the bar.
  const bool visible = !show || IntOf(show) != 0;
  return top->container_->ShowBar(StringOf(clsid), visible);
}

HRESULT WebBrowser::put_StatusText(const BSTR& text) {
  statusText_ = text;
  RecordBrowserEvent(L"status", text);
  return S_OK;
}

HRESULT WebBrowser::get_StatusText(BSTR* out) {
  if (!out) return E_POINTER;
  *out = statusText_;
  return S_OK;
}

HRESULT WebBrowser::Quit() { return S_OK; }  // only the user closes a tab

HRESULT WebBrowser::FindConnectionPoint(REFIID riid, IConnectionPoint** out) {
  return points_.FindConnectionPoint(riid, out);
}

HRESULT WebBrowser::QueryService(REFGUID service, REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  if (service == SID_SWebBrowserApp || service == IID_IWebBrowser2) return Top()->QueryInterface(riid, ppv);
  return E_NOINTERFACE;
}

HRESULT WebBrowser::QueryFrame(IUnknown* frameElement, REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  WebBrowser* frame = frameElement ? FrameOf(frameElement) : nullptr;
  return frame ? frame->QueryInterface(riid, ppv) : E_NOINTERFACE;
}

HRESULT WebBrowser::TranslateAccelerator(MSG* msg) {
  // S_FALSE tells the host that the key was not handled and should be dispatched as usual.
  if (!msg || closed_) return S_FALSE;
  WebBrowser& target = KeyTarget();
  return target.keyboard_.TranslateAccelerator(target, *msg);
}

WebBrowser& WebBrowser::KeyTarget() {
  // Checked when a key arrives: a closed or empty frame is dropped, and the keyboard falls back to
  // this page.
  if (keyFrame_ && (keyFrame_->closed_ || !keyFrame_->document_)) keyFrame_.reset();  // the frame went away
  return keyFrame_ ? *keyFrame_ : *this;
}

// Searches direct frames only; an element inside a nested page has to be looked up on that page's
// own browser.
WebBrowser* WebBrowser::FrameOf(IUnknown* frameElement) const {
  for (const auto& [element, frame] : frames_)
    if (SameObject(element.get(), frameElement)) return frame.get();
  return nullptr;
}

// The pointers carry no reference and are backed by frames_ only until the document is released.
std::vector<WebBrowser*> WebBrowser::Frames() const {
  std::vector<WebBrowser*> out;
  for (const auto& [element, frame] : frames_) out.push_back(frame.get());
  return out;
}

// Serves a new page, Close and the destructor, and finds nothing left to do when repeated. Others
// may still hold the document, so its link to this browser is cut before the reference is dropped.
void WebBrowser::ReleaseDocument() {
  keyboard_.Reset();
  keyFrame_.reset();
  for (auto& [element, frame] : frames_) frame->Close();
  frames_.clear();
  if (document_) SetHtmlDocumentServices(document_.get(), nullptr);
  document_.reset();
}

void WebBrowser::Close() {
  if (closed_) return;
  // Sinks and frames released below may hold the last reference, so one is kept until the end.
  ComPtr<WebBrowser> keep(this);
  // OnQuit comes before any teardown, so its sinks can still reach the document and the window.
  // Frames stay silent.
  if (!parent_) events_->Fire(DISPID_ONQUIT);
  closed_ = true;
  ++generation_;
  ReleaseDocument();
  frameElement_.reset();
  events_->UnadviseAll();
  // From here get_HWND, ExecWB and ShowBrowserBar on a top browser fail instead of reaching a
  // container that may be gone.
  container_ = nullptr;
}

}  // namespace vl::ie
