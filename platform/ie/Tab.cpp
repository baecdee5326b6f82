/*
 * Ties a browser and its windows to one UiThread. The constructor runs Init there, Run hands work
 * to it, and Close runs Shutdown there before ending the thread. The other methods work directly
 * on the windows and the browser and do not switch threads themselves.
 */
#include "Tab.h"

#include "BrowserHost.h"
#include "ControlHost.h"
#include "KeyMessages.h"
#include "Printer.h"
#include "Transcript.h"

namespace vl::ie {

Tab::Tab() : thread_(std::make_unique<UiThread>()) {
  Run([this] { Init(); });
}

Tab::~Tab() { Close(); }

HRESULT Tab::Run(const std::function<void()>& fn) {
  if (closed_) return RPC_E_DISCONNECTED;
  return thread_->Call(fn);
}

bool Tab::WaitIdle(std::chrono::milliseconds timeout) { return closed_ || thread_->WaitIdle(timeout); }

void Tab::Init() {
  AtlAxWinInit();
  // The windows come first: the browser is given this tab as its container, and its page window
  // must exist to be attached.
  windows_ = CreateTabWindows(InstalledIeMajorVersion(), 1024, 768);
  browser_ = MakeCom<WebBrowser>(this, nullptr, 0);
  AttachPageWindow(windows_.page, browser_.get());
}

void Tab::Shutdown() {
  input_.Reset();
  if (browser_) browser_->Close();  // OnQuit reaches the sinks while everything is still there
  buttons_.Release();
  DestroyTabWindows(windows_);
  browser_.reset();
}

void Tab::Close() {
  if (closed_) return;
  thread_->Call([this] { Shutdown(); });
  // Set before the thread goes, because Run and WaitIdle test it before they touch thread_. It
  // also makes a second Close, such as the destructor's, do nothing.
  closed_ = true;
  thread_.reset();  // quits and joins
}

WebBrowser* Tab::ToolbarControl() const {
  auto controls = ControlsUnder(windows_.top);
  return controls.empty() ? nullptr : controls.back();
}

HRESULT Tab::PressButton(const std::wstring& name) {
  if (!browser_) return E_FAIL;
  return buttons_.Press(static_cast<IWebBrowser2*>(browser_.get()), name);
}

void Tab::TypeKey(LONG keyCode, Modifiers mods, int repeats) {
  HWND focus = GetFocus();
  // Focus outside this tab's windows must not receive the key.
  if (!focus || (focus != windows_.top && !IsChild(windows_.top, focus))) focus = windows_.page;
  if (!focus) return;
  // The browser is passed along only when the page window itself has the focus.
  ComPtr<WebBrowser> page = focus == windows_.page ? browser_ : nullptr;
  vl::ie::TypeKey(focus, keyCode, mods, page.get(), repeats);
}

void Tab::Resize(int width, int height) {
  if (windows_.top) SetWindowPos(windows_.top, nullptr, 0, 0, width, height, SWP_NOMOVE | SWP_NOZORDER);
}

void Tab::SetVisible(bool visible) {
  if (windows_.top) ShowWindow(windows_.top, visible ? SW_SHOW : SW_HIDE);
  if (windows_.frameTab) ShowWindow(windows_.frameTab, visible ? SW_SHOW : SW_HIDE);
  // tab may be the same window as top, which has been handled already.
  if (windows_.tab && windows_.tab != windows_.top) ShowWindow(windows_.tab, visible ? SW_SHOW : SW_HIDE);
}

void Tab::OpenInNewTab(const std::wstring& url) { BrowserHost::Instance().OpenTabLater(url); }

void Tab::Print(WebBrowser& browser, bool preview, std::optional<bool> headerFooter) {
  PrintDocument(browser, preview, headerFooter);
}

HRESULT Tab::ShowBar(const std::wstring& clsid, bool show) {
  ShowSideBar(windows_, show);
  RecordBrowserEvent(L"browser-bar", clsid + (show ? L" shown" : L" hidden"));
  return S_OK;
}

}  // namespace vl::ie
