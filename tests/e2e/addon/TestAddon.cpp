// A small add-on for the end-to-end scripts: a command-bar button whose sinks report what they see
// through the browser's status text (so it lands in the transcript), and a "vltest:" protocol.
#include <cstring>
#include <string>

#include "vl/com.h"
#include "vl/connection.h"
#include "vl/mshtml.h"
#include "vl/shdocvw.h"
#include "vl/text.h"
#include "vl/win.h"

namespace {

// DllGetClassObject compares against these two ids. A registration of the add-on has to carry the
// same values, or the request ends in CLASS_E_CLASSNOTAVAILABLE.
constexpr CLSID kButtonClsid = {0x5A1E0001, 0x7E57, 0x4ADD, {0x80, 0x1E, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01}};
constexpr CLSID kProtocolClsid = {0x5A1E0002, 0x7E57, 0x4ADD, {0x80, 0x1E, 0x00, 0x00, 0x00, 0x00, 0x00, 0x02}};

std::wstring Str(const VARIANT& v) {
  // Event arguments may arrive as a reference to another VARIANT, so the reference is followed
  // until a plain value is reached. A value that is not a string gives an empty one.
  if (v.vt == (VT_BYREF | VT_VARIANT) && v.pvarVal) return Str(*v.pvarVal);
  return v.vt == VT_BSTR ? v.bstrVal : L"";
}
// The last path segment, so transcripts do not depend on where the tests run.
std::wstring Short(const std::wstring& url) {
  auto slash = url.find_last_of(L'/');
  return slash == std::wstring::npos || url.rfind(L"file:", 0) != 0 ? url : url.substr(slash + 1);
}
std::wstring Yes(VARIANT_BOOL b) { return b ? L"1" : L"0"; }

// Listens to one document's events and writes a line for each into the tab's status text.
// BrowserSink::WatchDocument creates a new one for each document it watches.
class DocumentSink final : public vl::ComObject<IDispatch> {
 public:
  explicit DocumentSink(IWebBrowser2* tab) : tab_(tab) {}
  HRESULT Invoke(DISPID id, REFIID, LCID, WORD, DISPPARAMS* p, VARIANT*, EXCEPINFO*, UINT*) override {
    // Document events carry the event object as their argument, so a call without one is refused
    // before anything is read from it.
    if (!p || p->cArgs < 1 || p->rgvarg[0].vt != VT_DISPATCH) return E_INVALIDARG;
    ComPtr<IHTMLEventObj> e;
    p->rgvarg[0].pdispVal->QueryInterface(IHTMLEventObj::kIID, e.put_void());
    if (!e) return E_INVALIDARG;
    BSTR type, tag;
    e->get_type(&type);
    if (type == L"mousemove" || type == L"mouseover" || type == L"mouseout") return S_OK;  // too chatty
    LONG button = 0, x = 0, y = 0, key = 0;
    VARIANT_BOOL ctrl = 0, shift = 0, alt = 0, repeat = 0;
    e->get_button(&button), e->get_clientX(&x), e->get_clientY(&y), e->get_keyCode(&key);
    e->get_ctrlKey(&ctrl), e->get_shiftKey(&shift), e->get_altKey(&alt);
    // The repeat flag lives on the newer interface; where that is not offered, it is reported as
    // 0.
    if (auto e2 = ComPtr<IHTMLEventObj>(e).As<IHTMLEventObj2>()) e2->get_repeat(&repeat);
    ComPtr<IHTMLElement> src;
    e->get_srcElement(src.put());
    std::wstring cls;
    // An event may have no source element. The tag and class then stay empty, the line ends in
    // "src=" and no class name can match below.
    if (src) src->get_tagName(&tag), src->get_className(&cls);
    // mods is three digits in the order ctrl, shift, alt, so Ctrl+Alt reads 101.
    std::wstring line = L"doc " + type + L" dispid=" + std::to_wstring(id) + L" button=" + std::to_wstring(button) +
                        L" at=" + std::to_wstring(x) + L"," + std::to_wstring(y) + L" key=" + std::to_wstring(key) +
                        L" mods=" + Yes(ctrl) + Yes(shift) + Yes(alt) + L" repeat=" + Yes(repeat) + L" src=" + tag;
    // Written before the cancel decision, so cancelled events are in the transcript too.
    tab_->put_StatusText(line);
    // Pages ask for their events to be cancelled by class names.
    const bool cancel = (type == L"contextmenu" && cls.find(L"nomenu") != std::wstring::npos) ||
                        (type == L"keydown" && ctrl && key == 'G') ||
                        (type == L"selectstart" && cls.find(L"noselect") != std::wstring::npos);
    // A false return value is how a handler suppresses the event's default action. The class tests
    // look at the source element alone, not at its ancestors, and match part of a name as well.
    if (cancel) e->put_returnValue(VARIANT::FromBool(false));
    return S_OK;
  }

 private:
  ComPtr<IWebBrowser2> tab_;
};

// Listens to a browser's navigation events. One class serves both the tab and the toolbar control,
// and name_ tells their lines apart in the transcript.
class BrowserSink final : public vl::ComObject<IDispatch> {
 public:
  BrowserSink(IWebBrowser2* tab, std::wstring name) : tab_(tab), name_(std::move(name)) {}
  HRESULT Invoke(DISPID id, REFIID, LCID, WORD, DISPPARAMS* p, VARIANT*, EXCEPINFO*, UINT*) override {
    // DISPPARAMS holds arguments in reverse: the last parameter is rgvarg[0] and the first is
    // rgvarg[n - 1]. The indexes below follow from that.
    const UINT n = p ? p->cArgs : 0;
    std::wstring line = name_ + L" " + std::to_wstring(id) + L" args=" + std::to_wstring(n);
    ComPtr<IUnknown> who;
    if (n > 0 && p->rgvarg[n - 1].vt == VT_DISPATCH) who = p->rgvarg[n - 1].pdispVal;
    // Events of a frame inside the tab carry the frame's browser and so read "other". The
    // toolbar's sink also compares with the tab, not with its own control.
    if (who) line += vl::SameObject(who.get(), tab_.get()) ? L" browser=self" : L" browser=other";
    // With seven arguments the address, which is the second parameter, is at 7 - 2 = 5, and the
    // cancel flag, the last one, is at 0.
    if (id == DISPID_BEFORENAVIGATE2 && n == 7) {
      const std::wstring url = Str(p->rgvarg[5]);
      // Reports whether the cancel flag really arrived as a reference to a boolean, the form
      // through which a handler can answer.
      line += L" url=" + Short(url) + L" cancel-by-ref=" + std::to_wstring(p->rgvarg[0].vt == (VT_BYREF | VT_BOOL));
      // Besides pages that ask for it by name, links such as the toolbar's "Grab" are cancelled:
      // their address stands for a command, not for a page to load.
      if (url.find(L"cancel-me") != std::wstring::npos || url.find(L"$toolbar/") != std::wstring::npos)
        *p->rgvarg[0].pboolVal = VARIANT_TRUE;
    } else if ((id == DISPID_NAVIGATECOMPLETE2 || id == DISPID_DOCUMENTCOMPLETE) && n == 2) {
      line += L" url=" + Short(Str(p->rgvarg[0]));
      // Only the completion of the tab's own document starts a new watch. Frames complete as well,
      // and reacting to them would connect another sink to the same top document.
      if (id == DISPID_DOCUMENTCOMPLETE && who && vl::SameObject(who.get(), tab_.get())) WatchDocument();
    } else if (id == DISPID_NAVIGATEERROR && n == 5) {
      // Five arguments put the address at 5 - 2 = 3 and the status code, the fourth parameter, at
      // 5 - 4 = 1, passed as a reference to a VARIANT.
      VARIANT status = *p->rgvarg[1].pvarVal;
      line += L" url=" + Short(Str(p->rgvarg[3])) + L" status=" + std::to_wstring(status.lVal);
    }
    tab_->put_StatusText(line);
    return S_OK;
  }
  // Event connections belong to one document, so this has to be repeated for each new page. If the
  // document has no such connection point, it returns without a trace in the transcript.
  void WatchDocument() {
    ComPtr<IDispatch> doc;
    tab_->get_Document(doc.put());
    auto cpc = doc.As<IConnectionPointContainer>();
    ComPtr<IConnectionPoint> cp;
    if (!cpc || FAILED(cpc->FindConnectionPoint(DIID_HTMLDocumentEvents2, cp.put()))) return;
    DWORD cookie = 0;
    cp->Advise(static_cast<IDispatch*>(new DocumentSink(tab_.get())), &cookie);
  }

 private:
  ComPtr<IWebBrowser2> tab_;
  std::wstring name_;
};

// Returns 0 when the source has no connection point for browser events, since the cookie is only
// filled in by Advise.
DWORD Connect(IUnknown* source, IDispatch* sink) {
  auto cpc = ComPtr<IUnknown>(source).As<IConnectionPointContainer>();
  ComPtr<IConnectionPoint> cp;
  DWORD cookie = 0;
  if (cpc && SUCCEEDED(cpc->FindConnectionPoint(DIID_DWebBrowserEvents2, cp.put()))) cp->Advise(sink, &cookie);
  return cookie;
}

// SetSite finds the browser and Exec then acts by the number of presses: the first starts the
// reporting, the second offers the toolbar, and later ones only report their count.
class TestButton final : public vl::ComObject<IOleCommandTarget, IObjectWithSite> {
 public:
  HRESULT SetSite(IUnknown* site) override {
    if (!site) return S_OK;
    // The browser is reached as a service of the site. If the site offers no services nothing is
    // fetched, and Exec refuses to run while browser_ is null.
    auto sp = ComPtr<IUnknown>(site).As<IServiceProvider>();
    if (sp) sp->QueryService(SID_SWebBrowserApp, IID_IWebBrowser2, browser_.put_void());
    return S_OK;
  }
  HRESULT GetSite(REFIID, void** ppv) override {
    // The site itself is not kept, so there is none to hand back; the caller's pointer is cleared
    // before the failure is returned.
    if (ppv) *ppv = nullptr;
    return E_FAIL;
  }
  HRESULT QueryStatus(const GUID*, ULONG, OLECMD*, OLECMDTEXT*) override { return S_OK; }
  HRESULT Exec(const GUID*, DWORD, DWORD, VARIANT*, VARIANT*) override {
    if (!browser_) return E_FAIL;
    // Counted before the report, so the first press reads "pressed 1".
    ++presses_;
    browser_->put_StatusText(L"pressed " + std::to_wstring(presses_));
    if (presses_ == 1) {
      auto* sink = new BrowserSink(browser_.get(), L"tab");
      Connect(browser_.get(), sink);
      sink->WatchDocument();  // the page shown now; later pages from DocumentComplete
    } else if (presses_ == 2) {
      // The call waits for the user, so the "answer" line appears only once the box is closed.
      int answer = MessageBoxW(nullptr, L"Show the toolbar?", L"Test add-on", MB_YESNO);
      browser_->put_StatusText(L"answer " + std::to_wstring(answer));
      if (answer == IDYES) ShowToolbar();
    }
    return S_OK;
  }

 private:
  // A control inside the tab window, as the real add-on's toolbar is made; its sink is connected
  // only after creation, when the first navigation has already started.
  void ShowToolbar() {
    SHANDLE_PTR top = 0;
    browser_->get_HWND(&top);
    // FindWindowExW searches direct children only, so the nested tab window takes two steps. Each
    // takes the first match, and if either is missing no toolbar is made.
    HWND tab = FindWindowExW(reinterpret_cast<HWND>(top), nullptr, L"Frame Tab", nullptr);
    tab = tab ? FindWindowExW(tab, nullptr, L"TabWindowClass", nullptr) : nullptr;
    if (!tab) return;
    // Registers the control host's window class; creating the window below depends on it.
    AtlAxWinInit();
    HWND host = CreateWindowExW(0, kControlHostClass, L"vltest://toolbar", WS_CHILD | WS_VISIBLE, 0, 0, 600, 30, tab,
                                nullptr, nullptr, nullptr);
    ComPtr<IUnknown> control;
    if (!host || FAILED(AtlAxGetControl(host, control.put()))) return;
    Connect(control.get(), new BrowserSink(browser_.get(), L"toolbar"));
  }
  ComPtr<IWebBrowser2> browser_;
  int presses_ = 0;
};

// The pages of the test scheme; nest/N holds a frame with nest/N+1, without end.
std::string Serve(const std::wstring& u, bool* found) {
  *found = true;
  // found is set in advance and taken back only at the end, so a branch that returns a page needs
  // no further step.
  if (u == L"vltest://page") return "<html><body><h1 id=\"served\">Served by the test protocol</h1></body></html>";
  if (u == L"vltest://toolbar")
    return "<html><body style=\"margin:0\"><a id=\"grab\" href=\"vellora://$toolbar/select-grab\">Grab</a> "
           "<a href=\"http://127.0.0.1:9/elsewhere\">Away</a></body></html>";
  const std::wstring nest = L"vltest://nest/";
  // The prefix has 14 characters and the whole address must be shorter than 20, which leaves one
  // to five for the number. Its value therefore fits an int, and nest/100000 is not found.
  if (u.rfind(nest, 0) == 0 && u.size() > nest.size() && u.size() < nest.size() + 6) {
    const int n = std::stoi(u.substr(nest.size()));
    return "<html><body><div id=\"depth-" + std::to_string(n) + "\">" + std::to_string(n) +
           "</div><iframe src=\"vltest://nest/" + std::to_string(n + 1) + "\"></iframe></body></html>";
  }
  *found = false;
  return {};
}

// vltest://page, vltest://empty (no data at all), vltest://toolbar; anything else is not found.
class TestProtocol final : public vl::ComObject<IInternetProtocol> {
 public:
  // The whole answer is prepared and announced before Start returns; Read then hands out the bytes
  // from data_.
  HRESULT Start(LPCWSTR url, IInternetProtocolSink* sink, IInternetBindInfo*, DWORD, HANDLE_PTR) override {
    const std::wstring u = url ? url : L"";
    // Succeeds without telling the sink anything, and data_ stays empty, so a Read gets S_FALSE at
    // once.
    if (u == L"vltest://empty") return S_OK;
    bool found = false;
    data_ = Serve(u, &found);
    // The comma reports the error to the sink and then returns the same code to the caller.
    if (!found) return sink->ReportResult(INET_E_RESOURCE_NOT_FOUND, 0, nullptr), INET_E_RESOURCE_NOT_FOUND;
    // The type is announced before any data, so the receiver knows it has HTML when the first
    // bytes are offered.
    sink->ReportProgress(BINDSTATUS_VERIFIEDMIMETYPEAVAILABLE, L"text/html");
    sink->ReportData(BSCF_FIRSTDATANOTIFICATION, 0, static_cast<ULONG>(data_.size()));
    sink->ReportData(BSCF_LASTDATANOTIFICATION | BSCF_DATAFULLYAVAILABLE, static_cast<ULONG>(data_.size()),
                     static_cast<ULONG>(data_.size()));
    return S_OK;
  }
  HRESULT Continue(PROTOCOLDATA*) override { return S_OK; }
  HRESULT Abort(HRESULT, DWORD) override { return S_OK; }
  HRESULT Terminate(DWORD) override { return data_.clear(), S_OK; }
  HRESULT Suspend() override { return E_NOTIMPL; }
  HRESULT Resume() override { return E_NOTIMPL; }
  // pos_ carries over from call to call. With 10 bytes and a buffer of 4, the reads give 4, 4 and
  // 2, and the next one returns S_FALSE for the end.
  HRESULT Read(void* buffer, ULONG count, ULONG* read) override {
    if (pos_ >= data_.size()) return S_FALSE;
    // Limits the copy to what both the buffer and the remaining data can hold.
    const ULONG n = static_cast<ULONG>(std::min<std::size_t>(count, data_.size() - pos_));
    std::memcpy(buffer, data_.data() + pos_, n);
    pos_ += n;
    if (read) *read = n;
    return S_OK;
  }
  HRESULT Seek(LARGE_INTEGER, DWORD, ULARGE_INTEGER*) override { return E_NOTIMPL; }
  HRESULT LockRequest(DWORD) override { return S_OK; }
  HRESULT UnlockRequest() override { return S_OK; }

 private:
  std::string data_;
  std::size_t pos_ = 0;
};

template <class T>
class Factory final : public vl::ComObject<IClassFactory> {
 public:
  HRESULT CreateInstance(IUnknown* outer, REFIID riid, void** ppv) override {
    if (outer) return CLASS_E_NOAGGREGATION;
    // obj gives up its own reference on return, so the caller holds the one from QueryInterface.
    // If the interface is not offered, the object goes away here.
    auto obj = vl::MakeCom<T>();
    return obj->QueryInterface(riid, ppv);
  }
  HRESULT LockServer(BOOL) override { return S_OK; }
};

}  // namespace

// Exported under its plain C name, because the loader looks the function up by that name. Each
// call makes a new factory, kept alive by the reference that QueryInterface hands out.
extern "C" __attribute__((visibility("default"))) HRESULT DllGetClassObject(REFCLSID clsid, REFIID riid, void** ppv) {
  if (clsid == kButtonClsid) return vl::MakeCom<Factory<TestButton>>()->QueryInterface(riid, ppv);
  if (clsid == kProtocolClsid) return vl::MakeCom<Factory<TestProtocol>>()->QueryInterface(riid, ppv);
  return CLASS_E_CLASSNOTAVAILABLE;
}
