// The control-host window class: a window created with a URL as its text holds a browser control
// navigated there. The navigation starts inside creation, before the creator can connect a sink;
// NavigateComplete2 comes later from the queue, so a sink connected right after creation sees it.
#include "ControlHost.h"

#include <algorithm>
#include <memory>
#include <mutex>

#include "BrowserHost.h"
#include "Printer.h"
#include "TabWindows.h"
#include "Transcript.h"
#include "WebBrowser.h"
#include "vl/shdocvw.h"

namespace vl::ie {
namespace {

// What a hosted control sees as its surroundings: the host window as its top window and a child
// window for the page. The browser is given a raw pointer to this object, so the site has to stay
// alive until the browser is closed; DestroyControl sees to that.
class ControlSite final : public BrowserContainer {
 public:
  explicit ControlSite(HWND host) : host_(host) {}
  HWND TopWindow() override { return host_; }
  HWND PageWindow() override { return page_; }
  void OpenInNewTab(const std::wstring& url) override { BrowserHost::Instance().OpenTabLater(url); }
  void Print(WebBrowser& browser, bool preview, std::optional<bool> headerFooter) override {
    PrintDocument(browser, preview, headerFooter);
  }
  HRESULT ShowBar(const std::wstring&, bool) override { return E_NOTIMPL; }

  HWND host_;
  HWND page_ = nullptr;
  ComPtr<WebBrowser> browser;
};

// Guards the list of sites. CreateControl and DestroyControl release it before calling the
// browser, because a call coming back into SiteOf on the same thread would lock it twice.
std::mutex gMutex;
std::vector<std::unique_ptr<ControlSite>>& Sites() {
  static std::vector<std::unique_ptr<ControlSite>> sites;
  return sites;
}

ControlSite* SiteOf(HWND hwnd) {
  std::lock_guard lock(gMutex);
  for (auto& s : Sites())
    if (s->host_ == hwnd) return s.get();
  return nullptr;
}

void CreateControl(HWND hwnd, const CREATESTRUCTW* cs) {
  // lpszName may be an integer atom in place of a pointer, so that is ruled out before the first
  // character is read. A window without text still gets created, but has no site, and
  // AtlAxGetControl then answers E_FAIL for it.
  if (!cs || !cs->lpszName || IS_INTRESOURCE(cs->lpszName) || !cs->lpszName[0]) return;
  auto site = std::make_unique<ControlSite>(hwnd);
  ControlSite* raw = site.get();
  site->page_ = CreateWindowExW(0, PageWindowClass(InstalledIeMajorVersion()), L"", WS_CHILD | WS_VISIBLE, 0, 0,
                                std::max(cs->cx, 0), std::max(cs->cy, 0), hwnd, nullptr, nullptr, nullptr);
  site->browser = MakeCom<WebBrowser>(raw, nullptr, 0);
  AttachPageWindow(site->page_, site->browser.get());
  {
    std::lock_guard lock(gMutex);
    // Listed before the navigation starts, so that lookups by window during it find the control.
    // raw stays valid, as the move passes on ownership and leaves the object where it is.
    Sites().push_back(std::move(site));
  }
  raw->browser->Navigate(cs->lpszName);
}

// The site leaves the list first, so no new lookup finds it; then the page window lets go of the
// browser, and only then is the browser closed. The local pointer keeps the site alive through all
// of it.
void DestroyControl(HWND hwnd) {
  std::unique_ptr<ControlSite> site;
  {
    std::lock_guard lock(gMutex);
    auto& sites = Sites();
    auto it = std::find_if(sites.begin(), sites.end(), [&](const auto& s) { return s->host_ == hwnd; });
    if (it == sites.end()) return;
    site = std::move(*it);
    sites.erase(it);
  }
  AttachPageWindow(site->page_, nullptr);
  site->browser->Close();
}

LRESULT ControlHostProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_CREATE:
      CreateControl(hwnd, reinterpret_cast<const CREATESTRUCTW*>(lParam));
      return 0;
    case WM_SIZE:
      // lParam packs the new client size, width in the low word: 0x01E00280 is 640 by 480.
      if (ControlSite* site = SiteOf(hwnd); site && site->page_)
        MoveWindow(site->page_, 0, 0, LOWORD(static_cast<DWORD_PTR>(lParam)), HIWORD(static_cast<DWORD_PTR>(lParam)),
                   TRUE);
      return 0;
    case WM_DESTROY:
      DestroyControl(hwnd);
      return 0;
    default:
      return DefWindowProcW(hwnd, msg, wParam, lParam);
  }
}

}  // namespace

// A host inside a hidden parent counts as invisible too, and top itself is not its own descendant.
// The pointers carry no reference, so they are good only while the host windows exist.
std::vector<WebBrowser*> ControlsUnder(HWND top) {
  std::vector<WebBrowser*> out;
  std::lock_guard lock(gMutex);
  for (auto& s : Sites())
    if (IsWindow(s->host_) && IsChild(top, s->host_) && IsWindowVisible(s->host_)) out.push_back(s->browser.get());
  return out;
}

}  // namespace vl::ie

BOOL AtlAxWinInit() {
  static std::once_flag once;
  // The class is registered once per process; later calls just return TRUE.
  std::call_once(once, [] {
    WNDCLASSEXW wc;
    wc.style = CS_GLOBALCLASS;
    wc.lpfnWndProc = &vl::ie::ControlHostProc;
    wc.lpszClassName = kControlHostClass;
    RegisterClassExW(&wc);
  });
  return TRUE;
}

// The result is cleared first, so a failed call leaves null. On success the caller owns the
// reference that QueryInterface added.
HRESULT AtlAxGetControl(HWND hwnd, IUnknown** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  vl::ie::ControlSite* site = vl::ie::SiteOf(hwnd);
  if (!site || !site->browser) return E_FAIL;
  return site->browser->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(out));
}
