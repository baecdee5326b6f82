// Proxies for the global interface table: each call runs on the document's own thread, and
// interface pointers handed back are proxied in turn, so no object of a page is touched from
// another thread.
#include "ComObjects.h"
#include "vl/apartment.h"

namespace vl::html {
namespace {

template <class I>
ComPtr<I> Wrap(I* target, const std::shared_ptr<Apartment>& owner) {
  if (!target) return nullptr;
  ComPtr<IUnknown> p = MakeProxy(target, uuidof<I>(), owner);
  return p.As<I>();
}

// What the proxies below share: the apartment that owns the real object, and the ways to run a
// call there and bring its result back. A derived proxy keeps the target itself and must touch it
// only inside a task of owner_.
class ProxyBase {
 protected:
  explicit ProxyBase(std::shared_ptr<Apartment> owner) : owner_(std::move(owner)) {}
  // Runs fn on the owner's thread and returns its result. The lambda writes to a local of this
  // frame, so this relies on Call not returning before the task has finished. A failure of Call
  // itself takes precedence over fn's result, and E_FAIL stands if fn never set one.
  HRESULT call(const std::function<HRESULT()>& fn) {
    HRESULT result = E_FAIL;
    HRESULT hr = owner_->Call([&] { result = fn(); });
    return FAILED(hr) ? hr : result;
  }
  // Out-parameter of an interface: fetched on the owner thread, proxied for the caller.
  template <class I, class F>
  HRESULT outInterface(I** out, F fetch) {
    // The caller's pointer is cleared before anything can fail, so each later error return leaves
    // it null.
    if (!out) return E_POINTER;
    *out = nullptr;
    ComPtr<I> got;
    HRESULT hr = call([&] { return fetch(got.put()); });
    // A call may succeed and yield no object, as for an element without a parent. The target's own
    // result is then returned with a null pointer, and no proxy is made.
    if (FAILED(hr) || !got) return hr;
    ComPtr<I> proxied;
    // Wrapping and dropping the raw reference both happen in a task of the owner, because making
    // the proxy queries the real object and releasing it may destroy it. The caller's thread keeps
    // just the proxy.
    owner_->Call([&] {
      proxied = Wrap<I>(got.get(), owner_);
      got.reset();
    });
    if (!proxied) return E_NOINTERFACE;
    *out = proxied.detach();
    return S_OK;
  }
  template <class F>
  HRESULT outDispatch(IDispatch** out, F fetch) {
    return outInterface<IDispatch>(out, fetch);
  }
  // Shared, so the Apartment object stays alive for as long as a proxy may still post to it.
  std::shared_ptr<Apartment> owner_;
};

// Answers a QueryInterface for an interface the proxy does not implement itself. The real object
// is asked on its own thread and its answer is wrapped there in a proxy for riid. Whether the
// target refuses, no proxy can be made or the call does not run, the caller gets E_NOINTERFACE and
// a null pointer.
template <class I>
HRESULT ProxyQuery(IUnknown* target, const std::shared_ptr<Apartment>& owner, REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  ComPtr<IUnknown> got;
  ComPtr<IUnknown> proxied;
  owner->Call([&] {
    if (SUCCEEDED(target->QueryInterface(riid, got.put_void()))) proxied = MakeProxy(got.get(), riid, owner);
    got.reset();
  });
  if (!proxied) return E_NOINTERFACE;
  // This query goes to the new proxy, not to the page's object, so it may run on the caller's
  // thread. It also adds the reference that the caller will own, as proxied drops its own on
  // return.
  return proxied->QueryInterface(riid, ppv);
}

// Stands in for an element on other threads. Methods with plain values go through VL_FWD, and
// those that return an object go through outInterface, so the caller receives a proxy of that
// object too.
class ElementProxy final : public ComObject<IHTMLElement>, ProxyBase {
 public:
  ElementProxy(IHTMLElement* t, std::shared_ptr<Apartment> o) : ProxyBase(std::move(o)), t_(t) {}
  ~ElementProxy() override {
    // Detaching empties t_, so the member's destructor does not release the element on whichever
    // thread dropped the proxy. The task captures the bare pointer by value because the proxy may
    // be gone when it runs.
    IHTMLElement* t = t_.detach();
    if (!owner_->PostTask([t] { t->Release(); })) {
    }  // an ended apartment drops the reference with its objects
  }
  HRESULT QueryInterface(REFIID riid, void** ppv) override {
    // IUnknown is answered by the proxy itself, which keeps its COM identity the same for each
    // query. Other interfaces, IDispatch among them, are asked of the element.
    if (riid == IID_IUnknown || riid == IHTMLElement::kIID) return ComObject::QueryInterface(riid, ppv);
    return ProxyQuery<IHTMLElement>(t_.get(), owner_, riid, ppv);
  }
  HRESULT Invoke(DISPID id, REFIID r, LCID l, WORD f, DISPPARAMS* p, VARIANT* v, EXCEPINFO* e, UINT* a) override {
    return call([&] { return t_->Invoke(id, r, l, f, p, v, e, a); });
  }
// Defines a method that only forwards. sig and args bring their own parentheses, so their commas
// do not split the macro's arguments, and args placed after the name forms the call: get_id with
// (o) becomes t_->get_id (o). Do not use it for a method that returns an interface pointer, which
// would reach the caller without a proxy.
#define VL_FWD(name, sig, args)                 \
  HRESULT name sig override {                   \
    return call([&] { return t_->name args; }); \
  }
  VL_FWD(setAttribute, (const BSTR& n, VARIANT v, LONG f), (n, v, f))
  VL_FWD(getAttribute, (const BSTR& n, LONG f, VARIANT* o), (n, f, o))
  VL_FWD(removeAttribute, (const BSTR& n, LONG f, VARIANT_BOOL* o), (n, f, o))
  VL_FWD(put_className, (const BSTR& v), (v))
  VL_FWD(get_className, (BSTR * o), (o))
  VL_FWD(put_id, (const BSTR& v), (v))
  VL_FWD(get_id, (BSTR * o), (o))
  VL_FWD(get_tagName, (BSTR * o), (o))
  VL_FWD(put_title, (const BSTR& v), (v))
  VL_FWD(get_title, (BSTR * o), (o))
  VL_FWD(scrollIntoView, (VARIANT v), (v))
  VL_FWD(get_sourceIndex, (LONG * o), (o))
  VL_FWD(get_offsetLeft, (LONG * o), (o))
  VL_FWD(get_offsetTop, (LONG * o), (o))
  VL_FWD(get_offsetWidth, (LONG * o), (o))
  VL_FWD(get_offsetHeight, (LONG * o), (o))
  VL_FWD(put_innerHTML, (const BSTR& v), (v))
  VL_FWD(get_innerHTML, (BSTR * o), (o))
  VL_FWD(put_innerText, (const BSTR& v), (v))
  VL_FWD(get_innerText, (BSTR * o), (o))
  VL_FWD(put_outerHTML, (const BSTR& v), (v))
  VL_FWD(get_outerHTML, (BSTR * o), (o))
  VL_FWD(insertAdjacentHTML, (const BSTR& w, const BSTR& h), (w, h))
  HRESULT get_parentElement(IHTMLElement** o) override {
    return outInterface<IHTMLElement>(o, [&](IHTMLElement** x) { return t_->get_parentElement(x); });
  }
  HRESULT get_offsetParent(IHTMLElement** o) override {
    return outInterface<IHTMLElement>(o, [&](IHTMLElement** x) { return t_->get_offsetParent(x); });
  }
  HRESULT get_style(IHTMLStyle** o) override {
    return outInterface<IHTMLStyle>(o, [&](IHTMLStyle** x) { return t_->get_style(x); });
  }
  HRESULT get_document(IDispatch** o) override {
    return outDispatch(o, [&](IDispatch** x) { return t_->get_document(x); });
  }
  HRESULT get_children(IDispatch** o) override {
    return outDispatch(o, [&](IDispatch** x) { return t_->get_children(x); });
  }
  HRESULT get_all(IDispatch** o) override {
    return outDispatch(o, [&](IDispatch** x) { return t_->get_all(x); });
  }
  HRESULT contains(IHTMLElement* c, VARIANT_BOOL* o) override {
    return call([&] { return t_->contains(c, o); });
  }

 private:
  ComPtr<IHTMLElement> t_;
};

// The same scheme for the document, with the difference that several getters are refused instead
// of forwarded.
class Document2Proxy final : public ComObject<IHTMLDocument2>, ProxyBase {
 public:
  Document2Proxy(IHTMLDocument2* t, std::shared_ptr<Apartment> o) : ProxyBase(std::move(o)), t_(t) {}
  ~Document2Proxy() override {
    IHTMLDocument2* t = t_.detach();
    owner_->PostTask([t] { t->Release(); });
  }
  HRESULT QueryInterface(REFIID riid, void** ppv) override {
    // IHTMLDocument2 derives from other interfaces, and InterfaceMatches lets this one proxy
    // answer for those as well. IDispatch is left out and goes to the real document through
    // ProxyQuery.
    if (riid == IID_IUnknown || (vl::InterfaceMatches<IHTMLDocument2>(riid) && riid != IID_IDispatch))
      return ComObject::QueryInterface(riid, ppv);
    return ProxyQuery<IHTMLDocument2>(t_.get(), owner_, riid, ppv);
  }
  HRESULT Invoke(DISPID id, REFIID r, LCID l, WORD f, DISPPARAMS* p, VARIANT* v, EXCEPINFO* e, UINT* a) override {
    return call([&] { return t_->Invoke(id, r, l, f, p, v, e, a); });
  }
  VL_FWD(get_readyState, (BSTR * o), (o))
  VL_FWD(put_title, (const BSTR& v), (v))
  VL_FWD(get_title, (BSTR * o), (o))
  VL_FWD(put_URL, (const BSTR& v), (v))
  VL_FWD(get_URL, (BSTR * o), (o))
#define VL_OUT(name, I, ...)                                               \
  HRESULT name(__VA_ARGS__ I** o) override {                               \
    return outInterface<I>(o, [&](I** x) { return t_->name(VL_ARGS x); }); \
  }
  HRESULT get_all(IHTMLElementCollection** o) override { return unsupported(o); }
  // This getter and its neighbours fail at once on the caller's thread, without a call to the
  // owner.
  HRESULT get_links(IHTMLElementCollection** o) override { return unsupported(o); }
  HRESULT get_images(IHTMLElementCollection** o) override { return unsupported(o); }
  HRESULT get_selection(IHTMLSelectionObject** o) override { return unsupported(o); }
  HRESULT get_styleSheets(IHTMLStyleSheetsCollection** o) override { return unsupported(o); }
  HRESULT get_parentWindow(IHTMLWindow2** o) override { return unsupported(o); }
  HRESULT createStyleSheet(const BSTR&, LONG, IHTMLStyleSheet** o) override { return unsupported(o); }
  HRESULT get_body(IHTMLElement** o) override {
    return outInterface<IHTMLElement>(o, [&](IHTMLElement** x) { return t_->get_body(x); });
  }
  HRESULT createElement(const BSTR& tag, IHTMLElement** o) override {
    return outInterface<IHTMLElement>(o, [&](IHTMLElement** x) { return t_->createElement(tag, x); });
  }
  // The coordinates are called x0 and y0 because x is the lambda's out-parameter.
  HRESULT elementFromPoint(LONG x0, LONG y0, IHTMLElement** o) override {
    return outInterface<IHTMLElement>(o, [&](IHTMLElement** x) { return t_->elementFromPoint(x0, y0, x); });
  }

 private:
  // Objects without a proxy of their own never cross to another thread.
  template <class T>
  static HRESULT unsupported(T** o) {
    // Cleared so that a caller who ignores the error does not go on with a stale pointer.
    if (o) *o = nullptr;
    return E_NOINTERFACE;
  }
  ComPtr<IHTMLDocument2> t_;
};

// The same scheme for IHTMLDocument3: single elements come back as proxies, while collections and
// text nodes are refused.
class Document3Proxy final : public ComObject<IHTMLDocument3>, ProxyBase {
 public:
  Document3Proxy(IHTMLDocument3* t, std::shared_ptr<Apartment> o) : ProxyBase(std::move(o)), t_(t) {}
  ~Document3Proxy() override {
    IHTMLDocument3* t = t_.detach();
    owner_->PostTask([t] { t->Release(); });
  }
  HRESULT QueryInterface(REFIID riid, void** ppv) override {
    if (riid == IID_IUnknown || riid == IHTMLDocument3::kIID) return ComObject::QueryInterface(riid, ppv);
    return ProxyQuery<IHTMLDocument3>(t_.get(), owner_, riid, ppv);
  }
  HRESULT Invoke(DISPID id, REFIID r, LCID l, WORD f, DISPPARAMS* p, VARIANT* v, EXCEPINFO* e, UINT* a) override {
    return call([&] { return t_->Invoke(id, r, l, f, p, v, e, a); });
  }
  VL_FWD(recalc, (VARIANT_BOOL f), (f))
  VL_FWD(releaseCapture, (), ())
  HRESULT get_documentElement(IHTMLElement** o) override {
    return outInterface<IHTMLElement>(o, [&](IHTMLElement** x) { return t_->get_documentElement(x); });
  }
  HRESULT getElementById(const BSTR& id, IHTMLElement** o) override {
    return outInterface<IHTMLElement>(o, [&](IHTMLElement** x) { return t_->getElementById(id, x); });
  }
  HRESULT getElementsByTagName(const BSTR&, IHTMLElementCollection** o) override {
    if (o) *o = nullptr;
    return E_NOINTERFACE;
  }
  HRESULT getElementsByName(const BSTR&, IHTMLElementCollection** o) override {
    if (o) *o = nullptr;
    return E_NOINTERFACE;
  }
  HRESULT createTextNode(const BSTR&, IHTMLDOMNode** o) override {
    if (o) *o = nullptr;
    return E_NOINTERFACE;
  }
#undef VL_FWD
#undef VL_OUT

 private:
  ComPtr<IHTMLDocument3> t_;
};

// Factory for the proxy table. It queries the target directly and so must run on the owner's
// thread, as it does from Wrap and ProxyQuery. Null means the target is no element. The returned
// pointer carries one reference, which passes to whoever called.
IUnknown* MakeElementProxy(IUnknown* target, REFIID, std::shared_ptr<Apartment> owner) {
  ComPtr<IHTMLElement> e;
  if (FAILED(target->QueryInterface(IID_IHTMLElement, e.put_void()))) return nullptr;
  return static_cast<IHTMLElement*>(vl::MakeCom<ElementProxy>(e.get(), std::move(owner)).detach());
}
// Registered for two interface ids, and makes the same kind of proxy for both.
IUnknown* MakeDocument2Proxy(IUnknown* target, REFIID, std::shared_ptr<Apartment> owner) {
  ComPtr<IHTMLDocument2> d;
  if (FAILED(target->QueryInterface(IID_IHTMLDocument2, d.put_void()))) return nullptr;
  return static_cast<IHTMLDocument2*>(vl::MakeCom<Document2Proxy>(d.get(), std::move(owner)).detach());
}
IUnknown* MakeDocument3Proxy(IUnknown* target, REFIID, std::shared_ptr<Apartment> owner) {
  ComPtr<IHTMLDocument3> d;
  if (FAILED(target->QueryInterface(IID_IHTMLDocument3, d.put_void()))) return nullptr;
  return static_cast<IHTMLDocument3*>(vl::MakeCom<Document3Proxy>(d.get(), std::move(owner)).detach());
}

}  // namespace

// Must run before an object of a page is first handed to another thread, since the proxies are
// made through these entries. IHTMLDocument shares the factory of IHTMLDocument2, which derives
// from it.
void RegisterHtmlProxies() {
  vl::RegisterProxyFactory(IID_IHTMLElement, &MakeElementProxy);
  vl::RegisterProxyFactory(IID_IHTMLDocument2, &MakeDocument2Proxy);
  vl::RegisterProxyFactory(IID_IHTMLDocument, &MakeDocument2Proxy);
  vl::RegisterProxyFactory(IID_IHTMLDocument3, &MakeDocument3Proxy);
}

}  // namespace vl::html
