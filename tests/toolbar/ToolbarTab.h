// Tests of the embedded toolbar run in the browser stand-in with the add-on registered for the test's
// user, so the button, the toolbar page and its protocol are the real ones.
#pragma once

#include "../host/HostTab.h"
#include "platform/ie/DocumentAccess.h"
#include "document/ElementUtils.h"
#include "host/Registration.h"
#include "settings/DataFolder.h"
#include "settings/Settings.h"
#include "toolbar/ToolbarWindow.h"
#include "toolbar/Toolbox.h"
#include "vl/text.h"
#include "vl/uidriver.h"
#include "vl/winfiles.h"

namespace tbtest {

using cmdtest::HostTest;
using vl::ie::BrowserHost;
using vl::ie::Tab;

class ToolbarTest : public HostTest {
 protected:
  void SetUp() override {
    HostTest::SetUp();
    ASSERT_EQ(DllInstall(TRUE, L"user"), S_OK);
    vl::UiDriver::Instance().ClearAnswers();
    vl::UiDriver::Instance().ClearTranscript();
  }

  // Presses the command-bar button as the user does.
  void Press(Tab* tab) {
    HRESULT hr = E_FAIL;
    tab->Run([&] { hr = tab->PressButton(L""); });
    Idle();
    ASSERT_EQ(hr, S_OK);
  }

  static RECT WindowRect(HWND w) {
    RECT r{};
    GetWindowRect(w, &r);
    return r;
  }
  static RECT ClientRect(HWND w) {
    RECT r{};
    GetClientRect(w, &r);
    return r;
  }

  // The tab's Toolbox window (tab thread only), or null.
  static HWND ToolboxWindow(Tab* tab) { return FindWindowExW(tab->windows().tab, nullptr, kToolboxClass, nullptr); }

  std::wstring ToolbarUrl(Tab* tab) {
    return On(tab, [&] {
      std::wstring url;
      if (auto* control = tab->ToolbarControl()) control->get_LocationURL(&url);
      return url;
    });
  }

  // Clicks the toolbar page's element at the point of the control's page.
  void ClickToolbar(Tab* tab, POINT at, vl::ie::PageInput::Button button = vl::ie::PageInput::Button::Left) {
    On(tab, [&] {
      auto* control = tab->ToolbarControl();
      ASSERT_NE(control, nullptr);
      ComPtr<vl::ie::WebBrowser> keep(control);
      vl::ie::PageInput input;
      input.Click(*control, at, button, {});
    });
    Idle();
  }

  // The centre of the toolbar link whose href is url, in the control's page.
  POINT LinkCentre(Tab* tab, const std::wstring& url) {
    return On(tab, [&] {
      POINT p{-1, -1};
      auto* control = tab->ToolbarControl();
      auto doc = control ? control->document() : nullptr;
      ComPtr<IHTMLElementCollection> links;
      if (!doc || FAILED(doc->get_links(links.put())) || !links) return p;
      LONG n = 0;
      links->get_length(&n);
      for (LONG i = 0; i < n; ++i) {
        ComPtr<IDispatch> item;
        links->item(VARIANT::FromInt(i), VARIANT(), item.put());
        auto link = item.As<IHTMLElement>();
        VARIANT href;
        if (!link || FAILED(link->getAttribute(L"href", 0, &href)) || href.vt != VT_BSTR || href.bstrVal != url)
          continue;
        ComPtr<IHTMLRect> r;
        link.As<IHTMLElement2>()->getBoundingClientRect(r.put());
        LONG l = 0, t = 0, rt = 0, b = 0;
        r->get_left(&l), r->get_top(&t), r->get_right(&rt), r->get_bottom(&b);
        return POINT{(l + rt) / 2, (t + b) / 2};
      }
      return p;
    });
  }

  // The inline display of the page's element #pic (the image command hides images, tab thread only).
  static std::wstring PicDisplay(Tab* tab) {
    auto pic = ById(tab->browser()->document().get(), L"pic");
    return pic ? GetProperty(pic.get(), L"display", kPropertyInlineOnly) : L"(gone)";
  }

  static std::string ThemesFolder() { return vl::ToPosixPath(DataFolder(L"resources")) + "/toolbar"; }
};

}  // namespace tbtest
