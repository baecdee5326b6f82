// Tests of the add-on's command path run inside the browser stand-in: real tabs on their own
// threads, pages loaded from small files, events fired by navigation. Add-on calls are made on the
// tab's thread, as the browser makes them.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "TempStateFolder.h"
#include "host/BrowserTable.h"
#include "host/PageContextTable.h"
#include "platform/ie/BrowserHost.h"
#include "toolbar/CommandRouter.h"
#include "vl/text.h"

namespace cmdtest {

using vl::ie::BrowserHost;
using vl::ie::Tab;

class HostTest : public ::testing::Test {
 protected:
  void SetUp() override {
    pages_ = std::filesystem::path(state_.path()) / "pages";
    std::filesystem::create_directories(pages_);
  }
  void TearDown() override { BrowserHost::Instance().CloseAll(); }

  // Writes a page and gives its file URL.
  std::wstring Page(const std::string& name, const std::string& html) {
    std::ofstream(pages_ / name) << html;
    return vl::FromUtf8("file://" + (pages_ / name).string());
  }

  Tab* Open(const std::wstring& url) {
    std::size_t index = BrowserHost::Instance().OpenTab(url);
    Idle();
    return BrowserHost::Instance().TabAt(index);
  }
  void Idle() { BrowserHost::Instance().WaitIdle(); }

  // Runs f on the tab's thread and hands back its result.
  template <class F>
  auto On(Tab* tab, F&& f) {
    using R = decltype(f());
    if constexpr (std::is_void_v<R>) {
      tab->Run([&] { f(); });
    } else {
      R result{};
      tab->Run([&] { result = f(); });
      return result;
    }
  }

  // The tab's top browser (tab thread only).
  static IWebBrowser2* Top(Tab* tab) { return static_cast<IWebBrowser2*>(tab->browser()); }
  // The n-th frame browser of the tab's page (tab thread only).
  static IWebBrowser2* Frame(Tab* tab, std::size_t n) {
    auto frames = tab->browser()->Frames();
    return n < frames.size() ? static_cast<IWebBrowser2*>(frames[n]) : nullptr;
  }

  // The page context of a browser (tab thread only), or null.
  static ClipSubContext* PageOf(IWebBrowser2* browser) {
    return PageContextTable::Slot(PageContextTable::FindPageByBrowser(browser));
  }

  // Navigates a browser as a page link would, then lets the load finish.
  void Follow(Tab* tab, IWebBrowser2* browser, const std::wstring& url) {
    On(tab, [&] {
      VARIANT target = VARIANT::FromString(url);
      browser->Navigate2(&target, nullptr, nullptr, nullptr, nullptr);
    });
    Idle();
  }

  // Opens the toolbar as the IE button does; the browser index.
  int OpenToolbar(Tab* tab, const wchar_t* command = L"command-toolbar-show2") {
    return On(tab, [&] {
      int index = BrowserTable::AddBrowser(Top(tab));
      RunBrowserCommand(command, Top(tab));
      return index;
    });
  }
  static ComPtr<IHTMLElement> ById(IHTMLDocument2* document, const wchar_t* id) {
    ComPtr<IHTMLElement> element;
    if (auto doc3 = ComPtr<IHTMLDocument2>(document).As<IHTMLDocument3>()) doc3->getElementById(id, element.put());
    return element;
  }

  vltest::TempStateFolder state_;
  std::filesystem::path pages_;
};

}  // namespace cmdtest
