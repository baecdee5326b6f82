#include "host/WebBrowserEventHandlerC.h"

#include "host/BrowserTable.h"
#include "host/CallbackScope.h"
#include "host/EventArguments.h"
#include "host/FrameContent.h"
#include "host/PageContextTable.h"
#include "host/ToolbarNavigation.h"
#include "toolbar/CommandRouter.h"

namespace {
bool StartsWith(const std::wstring& s, const wchar_t* prefix) { return s.rfind(prefix, 0) == 0; }
}  // namespace

HRESULT WebBrowserEventHandlerC::Invoke(DISPID id, REFIID, LCID, WORD, DISPPARAMS* params, VARIANT*, EXCEPINFO*,
                                        UINT*) {
  if (!params) return E_INVALIDARG;
  // Closing the toolbar from inside an event disconnects (and so releases) this sink.
  ComPtr<WebBrowserEventHandlerC> self(this);
  CallbackScope scope;
  switch (id) {
    case DISPID_BEFORENAVIGATE2:
      return BeforeNavigate2(params);
    case DISPID_NAVIGATECOMPLETE2:
      return NavigateComplete(params, PageContextTable::kDocumentSink);
    case DISPID_DOCUMENTCOMPLETE:
      return NavigateComplete(params, PageContextTable::kWindowSink);
    case DISPID_ONQUIT:
      return OnQuit();
    default:
      return DISP_E_MEMBERNOTFOUND;
  }
}

bool WebBrowserEventHandlerC::Follows(IWebBrowser2* browser, bool* recorded) {
  *recorded = BrowserTable::FindBrowser(browser) >= 0;
  if (*recorded) return true;
  ComPtr<IWebBrowser2> top = BrowserTable::FindBrowserBySink(this);
  return top && BrowserTable::BrowserOwnsPage(top.get(), browser);
}

HRESULT WebBrowserEventHandlerC::BeforeNavigate2(DISPPARAMS* params) {
  if (params->cArgs != 7 || !params->rgvarg) return E_INVALIDARG;
  const VARIANT& cancelArg = params->rgvarg[0];
  std::wstring url;
  if (cancelArg.vt != (VT_BYREF | VT_BOOL) || !cancelArg.pboolVal || !ArgumentString(params->rgvarg[5], &url))
    return E_INVALIDARG;
  auto browser = ArgumentAs<IWebBrowser2>(params->rgvarg[6]);
  bool recorded = false;
  if (!browser || !Follows(browser.get(), &recorded)) return S_OK;
  if (StartsWith(url, kToolbarUrlPrefix)) {
    // Whatever asked for it, a toolbar URL never loads; only the add-on's own request runs a command,
    // and only for the tab's browser.
    *cancelArg.pboolVal = VARIANT_TRUE;
    if (recorded && ConsumeToolbarNavigation(browser.get(), url))
      RunBrowserCommand(L"command-" + url.substr(std::wcslen(kToolbarUrlPrefix)), browser.get());
    return S_OK;
  }
  if (*cancelArg.pboolVal == VARIANT_FALSE && !StartsWith(url, L"javascript:"))
    PageContextTable::DetachPages(browser.get());
  return S_OK;
}

HRESULT WebBrowserEventHandlerC::NavigateComplete(DISPPARAMS* params, int sinkFlag) {
  if (params->cArgs != 2 || !params->rgvarg) return E_INVALIDARG;
  auto browser = ArgumentAs<IWebBrowser2>(params->rgvarg[1]);
  std::wstring url;
  bool recorded = false;
  if (!browser || !ArgumentString(params->rgvarg[0], &url) || url.empty() || url == L"about:blank") return S_OK;
  if (!Follows(browser.get(), &recorded)) return S_OK;
  // A hidden or empty frame is no page the user works on, like about:blank.
  if (!recorded && IsBlankOrHiddenFrame(browser.get())) return S_OK;
  PageContextTable::AttachPage(browser.get(), sinkFlag);
  return S_OK;
}

HRESULT WebBrowserEventHandlerC::OnQuit() {
  ComPtr<IWebBrowser2> browser = BrowserTable::FindBrowserBySink(this);
  if (!browser) return E_POINTER;
  // A closed tab keeps nothing: its pages and its record go, so closed tabs never fill the table.
  BrowserTable::RemoveBrowser(browser.get());
  return S_OK;
}
