/*
 * Marks the toolbar navigation in progress on this thread and lets the event raised inside it
 * claim that mark once. The record lives on the stack of NavigateToToolbarCommand, and the claim
 * needs both the same URL and the same COM identity.
 */
#include "host/ToolbarNavigation.h"

#include "host/SinkConnection.h"

namespace {
// BeforeNavigate2 arrives on the tab's thread inside Navigate2, so the announcement is per thread.
struct Pending {
  ComPtr<IUnknown> browser;
  std::wstring url;
};
thread_local Pending* g_pending = nullptr;
}  // namespace

HRESULT NavigateToToolbarCommand(IWebBrowser2* browser, const std::wstring& url) {
  if (!browser) return E_POINTER;
  Pending pending{IdentityOf(browser), url};
  // A nested call saves the outer record and puts it back, so the pointer does not outlast the
  // frame it points into.
  Pending* outer = g_pending;
  g_pending = &pending;
  VARIANT target = VARIANT::FromString(url);
  VARIANT flags = VARIANT::FromInt(navNoHistory | navNoReadFromCache | navNoWriteToCache);
  VARIANT empty;
  HRESULT hr = browser->Navigate2(&target, &flags, &empty, &empty, &empty);
  g_pending = outer;
  return hr;
}

bool ConsumeToolbarNavigation(IWebBrowser2* browser, const std::wstring& url) {
  Pending* p = g_pending;
  if (!p || !p->browser || p->url != url) return false;
  if (IdentityOf(browser).get() != p->browser.get()) return false;
  p->browser = nullptr;  // once
  return true;
}
