/*
 * Builds a product page address from the stored server and the module's version block, then
 * navigates the tab's browser to it. Without an address or a browser, nothing is opened.
 */
#include "toolbar/WebLinks.h"

#include "host/BrowserTable.h"
#include "settings/ModuleVersion.h"
#include "settings/Settings.h"
#include "vl/shdocvw.h"

std::optional<std::wstring> ProductPageUrl(const std::wstring& page) {
  CModuleVersion version;
  if (!version.OpenOwnModule()) return std::nullopt;
  std::wstring server = Setting(settings::Server, registry_value::kNoSaveOnExit);
  // For "help?product=" the result is the server, "help?product=", the name, "&version=" and the
  // version.
  return server + page + version.GetValue(L"ProductName") + L"&version=" + version.GetValue(L"ProductVersion");
}

int OpenProductPage(int browserIndex, const std::wstring& page, bool newTab) {
  std::optional<std::wstring> url = ProductPageUrl(page);
  ComPtr<IWebBrowser2> browser = BrowserTable::BrowserAt(browserIndex);
  if (!url || !browser) return 2;
  VARIANT target = VARIANT::FromString(*url);
  // For the same tab, flags and frame stay default-constructed; a new tab sets both the flag and
  // the "_blank" target.
  VARIANT flags = newTab ? VARIANT::FromInt(navOpenInNewTab) : VARIANT();
  VARIANT frame = newTab ? VARIANT::FromString(L"_blank") : VARIANT();
  VARIANT empty;
  browser->Navigate2(&target, &flags, &frame, &empty, &empty);  // the browser reports its own errors
  return 2;
}
