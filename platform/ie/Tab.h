// One tab: its own UI thread, its windows, its top browser, its command-bar buttons and the
// input state of its page. Public members are called from any thread and run on the tab's.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string>

#include "CommandBar.h"
#include "PageInput.h"
#include "TabWindows.h"
#include "WebBrowser.h"
#include "vl/apartment.h"

namespace vl::ie {

class Tab final : public BrowserContainer {
 public:
  Tab();
  ~Tab() override;
  Tab(const Tab&) = delete;
  Tab& operator=(const Tab&) = delete;

  // Runs fn on the tab's thread and waits for it.
  HRESULT Run(const std::function<void()>& fn);
  bool WaitIdle(std::chrono::milliseconds timeout = std::chrono::seconds(60));
  void Close();
  bool closed() const { return closed_; }

  // Tab thread only.
  WebBrowser* browser() const { return browser_.get(); }
  const TabWindows& windows() const { return windows_; }
  PageInput& input() { return input_; }
  // The toolbar's control, if one is shown in this tab.
  WebBrowser* ToolbarControl() const;
  HRESULT PressButton(const std::wstring& name);
  // A key press as key messages to the window with the keyboard focus (the page window when the
  // focus is elsewhere): the thread's message filters see them first, then the page's own
  // accelerators when the page has the focus.
  void TypeKey(LONG keyCode, Modifiers mods = {}, int repeats = 1);
  void Resize(int width, int height);
  void SetVisible(bool visible);

  // BrowserContainer
  HWND TopWindow() override { return windows_.top; }
  HWND PageWindow() override { return windows_.page; }
  void OpenInNewTab(const std::wstring& url) override;
  void Print(WebBrowser& browser, bool preview, std::optional<bool> headerFooter) override;
  HRESULT ShowBar(const std::wstring& clsid, bool show) override;

 private:
  void Init();
  void Shutdown();

  std::unique_ptr<UiThread> thread_;
  TabWindows windows_;
  ComPtr<WebBrowser> browser_;
  CommandBar buttons_;
  PageInput input_;
  bool closed_ = false;
};

}  // namespace vl::ie
