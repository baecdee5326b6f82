#include "host/IEButton.h"

#include "host/BrowserTable.h"
#include "output/UpdateCheck.h"
#include "toolbar/CommandRouter.h"

HRESULT CIEButton::CreateInstance(IUnknown* outer, REFIID riid, void** ppv) {
  if (outer) return CLASS_E_NOAGGREGATION;
  ComPtr<CIEButton> button(new CIEButton());
  return button->QueryInterface(riid, ppv);
}

HRESULT CIEButton::SetSite(IUnknown* site) {
  if (!site) return S_OK;  // the browser is kept until the object goes
  site_ = site;
  ComPtr<IServiceProvider> provider;
  if (FAILED(site->QueryInterface(IServiceProvider::kIID, provider.put_void())) || !provider) return S_OK;
  ComPtr<IWebBrowser2> browser;
  if (SUCCEEDED(provider->QueryService(SID_SWebBrowserApp, IID_IWebBrowser2, browser.put_void())) && browser)
    browser_ = browser;
  return S_OK;
}

HRESULT CIEButton::GetSite(REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  if (!site_) return E_FAIL;
  return site_->QueryInterface(riid, ppv);
}

HRESULT CIEButton::QueryStatus(const GUID*, ULONG count, OLECMD* commands, OLECMDTEXT*) {
  if (count == 0) return E_INVALIDARG;
  if (!commands) return E_POINTER;
  commands[0].cmdf = OLECMDF_ENABLED;
  return S_OK;
}

HRESULT CIEButton::Exec(const GUID*, DWORD, DWORD, VARIANT*, VARIANT*) {
  // Closing may run code that drops our own references. Without a browser (no site yet) nothing is
  // shown, but the update check still starts: a press never fails.
  ComPtr<IWebBrowser2> browser = browser_;
  if (browser && BrowserTable::IsToolbarVisible(browser.get())) {
    RunBrowserCommand(L"command-toolbar-close", browser.get());
    BrowserTable::RemoveBrowser(browser.get());
    return S_OK;
  }
  if (browser) {
    BrowserTable::AddBrowser(browser.get());
    RunBrowserCommand(L"command-toolbar-show", browser.get());
  }
  // The check decides for itself whether one is due.
  StartUpdateCheck(HKEY_CURRENT_USER, L"Software\\Wendro\\Vellora", L"Global\\TrovikCheckUpdate");
  return S_OK;
}
