/*
 * Runs the browser control that shows the toolbar page and links it to its tab. Create makes the
 * host window and connects a sink to the control; when a page has loaded, a second sink is
 * connected to its document. Navigations reported by the control are cancelled, and toolbar
 * command URLs go to the tab's browser instead, while clicks that may open menus go to
 * ToolbarMenus. Both sinks are held by their connections and point back here, so they are detached
 * before they are disconnected. A command may destroy this object, so handing it over is the last
 * step.
 */
#include "toolbar/Toolbox.h"

#include <mutex>

#include "host/CallbackScope.h"
#include "host/EventArguments.h"
#include "host/IEWindows.h"
#include "host/SinkConnection.h"
#include "host/ToolbarNavigation.h"
#include "toolbar/DocEventSink.h"
#include "toolbar/ToolbarMenus.h"

// Follows the toolbar's own browser control. The owner clears itself before it goes, so a late event
// finds no toolbar instead of a freed one.
class ToolbarBrowserSinkC final : public vl::ComObject<IDispatch> {
 public:
  explicit ToolbarBrowserSinkC(Toolbox* owner) : owner_(owner) {}
  void Detach() { owner_ = nullptr; }

  HRESULT Invoke(DISPID id, REFIID, LCID, WORD, DISPPARAMS* params, VARIANT*, EXCEPINFO*, UINT*) override {
    if (!params) return E_INVALIDARG;
    // Disconnecting during a handler, as OnQuit does, can release the connection's reference; this
    // one keeps the sink alive until Invoke returns.
    ComPtr<ToolbarBrowserSinkC> self(this);
    CallbackScope scope;
    // After Detach a late event is answered with success and does nothing.
    if (!owner_) return S_OK;
    switch (id) {
      case DISPID_BEFORENAVIGATE2:
        return BeforeNavigate2(params);
      case DISPID_NAVIGATECOMPLETE2:
        return NavigateComplete2(params);
      case DISPID_NEWWINDOW2:
        return LeaveCancelFalse(params, 2);
      case DISPID_NAVIGATEERROR:
        return LeaveCancelFalse(params, 5);
      case DISPID_ONQUIT:
        owner_->OnQuit();
        return S_OK;
      default:
        return DISP_E_MEMBERNOTFOUND;
    }
  }

 private:
  HRESULT BeforeNavigate2(DISPPARAMS* params) {
    // Event arguments arrive in reverse order: of the seven, Cancel is at index 0, the URL at 5
    // and the browser at 6.
    if (params->cArgs != 7 || !params->rgvarg) return E_INVALIDARG;
    const VARIANT& cancel = params->rgvarg[0];
    std::wstring url;
    // Checked strictly, because OnBeforeNavigate writes through this pointer without a test of its
    // own.
    if (cancel.vt != (VT_BYREF | VT_BOOL) || !cancel.pboolVal) return E_INVALIDARG;
    ArgumentString(params->rgvarg[5], &url);
    owner_->OnBeforeNavigate(url, cancel.pboolVal);
    return S_OK;
  }
  HRESULT NavigateComplete2(DISPPARAMS* params) {
    if (params->cArgs != 2 || !params->rgvarg) return E_INVALIDARG;
    std::wstring url;
    ArgumentString(params->rgvarg[0], &url);
    // An argument of another type is passed as null, and OnNavigateComplete then uses the
    // toolbar's own control.
    IDispatch* control = params->rgvarg[1].vt == VT_DISPATCH ? params->rgvarg[1].pdispVal : nullptr;
    owner_->OnNavigateComplete(control, url);
    return S_OK;
  }
  // NewWindow2 has two arguments and NavigateError five, with Cancel last in both and so at index
  // 0. False lets the new window or the error page go ahead.
  static HRESULT LeaveCancelFalse(DISPPARAMS* params, UINT count) {
    if (params->cArgs != count || !params->rgvarg) return E_INVALIDARG;
    const VARIANT& cancel = params->rgvarg[0];
    if (cancel.vt == (VT_BYREF | VT_BOOL) && cancel.pboolVal) *cancel.pboolVal = VARIANT_FALSE;
    return S_OK;
  }

  Toolbox* owner_;
};

namespace {

// The control host's own procedure, set by RegisterToolboxClass before a window of the new class
// can exist.
WNDPROC g_hostProc = nullptr;

LRESULT ToolboxProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  return g_hostProc ? CallWindowProcW(g_hostProc, hwnd, msg, wParam, lParam)
                    : DefWindowProcW(hwnd, msg, wParam, lParam);
}

}  // namespace

bool RegisterToolboxClass() {
  static std::once_flag once;
  static bool registered = false;
  // Runs once even with several threads calling. A failure is remembered as well: later calls
  // return false without another attempt.
  std::call_once(once, [] {
    // Registers the control host class, which GetClassInfoExW looks up next.
    AtlAxWinInit();
    WNDCLASSEXW base;
    if (!GetClassInfoExW(nullptr, kControlHostClass, &base)) return;
    g_hostProc = base.lpfnWndProc;
    // The copy carries over the host class's styles and extra window bytes; only the procedure and
    // the name change.
    WNDCLASSEXW wc = base;
    wc.lpfnWndProc = &ToolboxProc;
    wc.lpszClassName = kToolboxClass;
    registered = RegisterClassExW(&wc) != 0;
  });
  return registered;
}

Toolbox::Toolbox(IWebBrowser2* ieBrowser) : ieBrowser_(ieBrowser) {}

Toolbox::~Toolbox() {
  // The filter goes first, so no keyboard message is offered to a toolbar being taken apart.
  RemoveMessageFilter(this);
  DisconnectPage();
  DisconnectControl();
  // ReloadToolbar destroys the window ahead of the object, so it may be gone by now.
  if (window_ && IsWindow(window_)) DestroyWindow(window_);
}

bool Toolbox::Create(HWND parent, const std::wstring& url, const RECT& rect) {
  if (window_ || !RegisterToolboxClass()) return false;
  // The control host reads the window text as what to load, so the URL is passed as the title.
  window_ = CreateWindowExW(0, kToolboxClass, url.c_str(), WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS, rect.left, rect.top,
                            rect.right - rect.left, rect.bottom - rect.top, parent,
                            reinterpret_cast<HMENU>(static_cast<INT_PTR>(kToolboxId)), nullptr, nullptr);
  if (!window_) return false;
  AddMessageFilter(this);
  ComPtr<IUnknown> control;
  // A window without a control still counts as created; Control() and PageDocument() then return
  // null.
  if (SUCCEEDED(AtlAxGetControl(window_, control.put())) && control)
    control->QueryInterface(IID_IWebBrowser2, control_.put_void());
  if (control_) {
    ComPtr<ToolbarBrowserSinkC> sink(new ToolbarBrowserSinkC(this));
    controlSink_ = sink.get();
    controlCookie_ = ConnectSink(control_.get(), DIID_DWebBrowserEvents2, sink.get());
    // Without a connection nothing holds the sink after this block, so the raw pointer must not
    // stay behind.
    if (!controlCookie_) controlSink_ = nullptr;
  }
  return true;
}

ComPtr<IWebBrowser2> Toolbox::Control() const { return control_; }

HRESULT Toolbox::TranslateAccelerator(MSG* msg) {
  if (!msg || msg->message < WM_KEYFIRST || msg->message > WM_KEYLAST || !control_) return S_FALSE;
  // Keys of the tab's page are not ours: Tab there must not walk the toolbar's links.
  if (!IsVisible() || (msg->hwnd != window_ && !IsChild(window_, msg->hwnd))) return S_FALSE;
  // A local reference, so the object outlives a toolbar destroyed during the call. S_FALSE lets
  // the message take its normal way.
  auto active = control_.As<IOleInPlaceActiveObject>();
  if (!active) return S_FALSE;
  // Enter on a link may run a command that closes this toolbar: nothing of ours is touched after.
  CallbackScope scope;
  return active->TranslateAccelerator(msg);
}

ComPtr<IHTMLDocument2> Toolbox::PageDocument() const {
  ComPtr<IHTMLDocument2> doc;
  ComPtr<IDispatch> disp;
  if (control_ && SUCCEEDED(control_->get_Document(disp.put())) && disp)
    disp->QueryInterface(IHTMLDocument2::kIID, doc.put_void());
  return doc;
}

void Toolbox::OnBeforeNavigate(const std::wstring& url, VARIANT_BOOL* cancel) {
  // Nothing loads inside the toolbar; its links only carry commands to the tab.
  *cancel = VARIANT_TRUE;
  // Other addresses end here, cancelled and not passed on. The search at position 0 accepts the
  // prefix only at the very start.
  if (url.empty() || url.rfind(kToolbarUrlPrefix, 0) != 0 || !ieBrowser_) return;
  // The command may close or reload the toolbar, destroying this object: work from copies and touch
  // nothing of ours once the tab's browser has the URL.
  ForwardToolbarCommand(ieBrowser_, url);
}

void ForwardToolbarCommand(ComPtr<IWebBrowser2> tab, std::wstring url) {
  if (!tab || url.empty()) return;
  NavigateToToolbarCommand(tab.get(), url);
  // Looked up after the navigation, as the command may have changed the tab's windows. Without a
  // page window the focus stays where it is.
  if (HWND page = FindBrowserWindows(tab.get(), nullptr, nullptr, nullptr)) SetFocus(page);
}

void Toolbox::OnNavigateComplete(IDispatch* control, const std::wstring& url) {
  // A blank page has nothing to follow or translate, so the present page sink stays connected.
  if (url.empty() || url == L"about:blank") return;
  ComPtr<IWebBrowser2> browser;
  if (control) control->QueryInterface(IID_IWebBrowser2, browser.put_void());
  if (!browser) browser = control_;
  DisconnectPage();
  ConnectPageSink(this, browser.get());
  TranslatePage(this, browser.get());
}

// Ends only the control's events; the window and the object stay until the owner removes them.
void Toolbox::OnQuit() { DisconnectControl(); }

void Toolbox::SetPageSink(IHTMLDocument2* document, DocEventSink* sink, DWORD cookie) {
  // Must come before the fields are overwritten, since the old cookie is valid only for the old
  // document.
  DisconnectPage();
  page_ = document;
  pageSink_ = sink;
  pageSinkCookie = cookie;
}

void Toolbox::DisconnectPage() {
  // Detached while the connection still holds it: the raw pointer may be dead once DisconnectSink
  // has run. With the fields cleared, a repeated call does nothing.
  if (pageSink_) pageSink_->Detach();
  pageSink_ = nullptr;
  if (pageSinkCookie && page_) DisconnectSink(page_.get(), DIID_HTMLDocumentEvents2, pageSinkCookie);
  pageSinkCookie = 0;
  page_ = nullptr;
}

// Same order as for the page sink. control_ is kept, so Control() and PageDocument() go on
// working.
void Toolbox::DisconnectControl() {
  if (controlSink_) controlSink_->Detach();
  controlSink_ = nullptr;
  if (controlCookie_ && control_) DisconnectSink(control_.get(), DIID_DWebBrowserEvents2, controlCookie_);
  controlCookie_ = 0;
}

// ToolbarMenus exists for one event only, so no menu state carries over between clicks. The chosen
// command may have destroyed this object by the time the call returns.
int Toolbox::HandleToolbarClick(IHTMLEventObj* event) { return ToolbarMenus(*this).OnClick(event); }

int Toolbox::HandleToolbarContextMenu(IHTMLEventObj* event) { return ToolbarMenus(*this).OnContextMenu(event); }
