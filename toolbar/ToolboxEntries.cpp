/*
 * Looks up the browser behind a tab index, hands it to the toolbar window functions and turns
 * their results into 2 or 1; an index without a browser does nothing.
 */
#include "toolbar/ToolboxEntries.h"

#include "host/BrowserTable.h"
#include "toolbar/ToolbarWindow.h"

int CreateOrShowToolbox(int browserIndex) {
  ComPtr<IWebBrowser2> browser = BrowserTable::BrowserAt(browserIndex);
  return browser && CreateToolbarWindow(browser.get()) == 0 ? 2 : 1;
}

void HideToolbox(int browserIndex) {
  ComPtr<IWebBrowser2> browser = BrowserTable::BrowserAt(browserIndex);
  if (browser) HideToolbarWindow(browser.get());
}

int ReloadToolbox(int browserIndex, const std::wstring& theme) {
  ComPtr<IWebBrowser2> browser = BrowserTable::BrowserAt(browserIndex);
  // Unlike creation, where just 0 succeeds, a positive result counts as reloaded too.
  return browser && ReloadToolbar(browser.get(), theme) >= 0 ? 2 : 1;
}
