// The toolbar's menus on a real tab with the toolbar open: clicks on the toolbar page, the UI driver
// choosing menu entries, and a sink on the tab's browser that sees every command URL the menus send.
#pragma once

#include <functional>

#include "ToolbarTab.h"
#include "host/BrowserTable.h"
#include "host/SinkConnection.h"
#include "selection/ClipSelection.h"
#include "settings/LanguagePack.h"
#include "vl/winmenus.h"

namespace tbtest {

// Records the URLs of the tab browser's BeforeNavigate2: the menus' commands travel that way.
class NavigationRecorder final : public vl::ComObject<IDispatch> {
 public:
  std::vector<std::wstring> urls;
  HRESULT Invoke(DISPID id, REFIID, LCID, WORD, DISPPARAMS* p, VARIANT*, EXCEPINFO*, UINT*) override {
    if (id != DISPID_BEFORENAVIGATE2 || !p || p->cArgs != 7) return S_OK;
    const VARIANT& v = p->rgvarg[5];
    const VARIANT* url = v.vt == (VT_BYREF | VT_VARIANT) ? v.pvarVal : &v;
    if (url && url->vt == VT_BSTR) urls.push_back(url->bstrVal);
    return S_OK;
  }
};

class MenusTest : public ToolbarTest {
 protected:
  using Button = vl::ie::PageInput::Button;

  void SetUp() override {
    ToolbarTest::SetUp();
    tab_ = Open(Page("a.html", "<html><body><p id='text'>Words of the page to print.</p></body></html>"));
    Press(tab_);
    recorder_ = ComPtr<NavigationRecorder>(new NavigationRecorder);
    On(tab_, [&] { cookie_ = ConnectSink(Top(tab_), DIID_DWebBrowserEvents2, recorder_.get()); });
    ASSERT_NE(cookie_, 0u);
  }
  void TearDown() override {
    On(tab_, [&] {
      DisconnectSink(Top(tab_), DIID_DWebBrowserEvents2, cookie_);
      LanguagePack::Instance().Reset();
    });
    ToolbarTest::TearDown();
  }

  vl::UiDriver& driver() { return vl::UiDriver::Instance(); }
  void Answer(const std::string& line) {
    std::string error;
    ASSERT_TRUE(driver().QueueScript(line, &error)) << error;
  }

  // The command URLs sent to the tab since the test began (the toolbar's own load excluded).
  std::vector<std::wstring> Sent() {
    return On(tab_, [&] {
      std::vector<std::wstring> commands;
      for (const auto& url : recorder_->urls)
        if (url.rfind(L"vellora://$toolbar/", 0) == 0) commands.push_back(url);
      return commands;
    });
  }

  std::vector<vl::TranscriptEntry> MenusShown() {
    std::vector<vl::TranscriptEntry> menus;
    for (auto& e : driver().Transcript())
      if (e.kind == vl::TranscriptEntry::Kind::Menu) menus.push_back(e);
    return menus;
  }

  // The tab's Toolbox (tab thread only).
  Toolbox* ToolboxOf() {
    BrowserRecord* record = BrowserTable::RecordAt(BrowserTable::FindBrowser(Top(tab_)));
    return record ? record->toolbox : nullptr;
  }

  // The n-th element of the tag on the toolbar page (tab thread only).
  ComPtr<IHTMLElement> ToolbarElement(const wchar_t* tag, LONG n) {
    auto* control = tab_->ToolbarControl();
    auto doc = control ? control->document() : nullptr;
    if (!doc) return nullptr;
    ComPtr<IHTMLElementCollection> all;
    doc.As<IHTMLDocument3>()->getElementsByTagName(tag, all.put());
    ComPtr<IDispatch> item;
    if (all) all->item(VARIANT::FromInt(n), VARIANT(), item.put());
    return item ? item.As<IHTMLElement>() : nullptr;
  }
  // The element's box in the toolbar page (client coordinates).
  static RECT BoxOf(IHTMLElement* e) {
    ComPtr<IHTMLRect> r;
    ComPtr<IHTMLElement>(e).As<IHTMLElement2>()->getBoundingClientRect(r.put());
    RECT box{};
    r->get_left(&box.left), r->get_top(&box.top), r->get_right(&box.right), r->get_bottom(&box.bottom);
    return box;
  }
  static POINT Centre(IHTMLElement* e) {
    RECT b = BoxOf(e);
    return {(b.left + b.right) / 2, (b.top + b.bottom) / 2};
  }
  // A point of the toolbar page on the screen, as the menus are placed.
  POINT ToScreen(POINT p) {
    On(tab_, [&] { ClientToScreen(tab_->ToolbarControl()->PageWindow(), &p); });
    return p;
  }

  // The toolbar link with that name attribute (tab thread only).
  ComPtr<IHTMLElement> NamedLink(const std::wstring& name) {
    for (LONG i = 0;; ++i) {
      auto a = ToolbarElement(L"a", i);
      if (!a || GetProperty(a.get(), L"name", kPropertyAttribute) == name) return a;
    }
  }
  void ClickLink(const std::wstring& name, Button button = Button::Left) {
    POINT at = On(tab_, [&] {
      auto a = NamedLink(name);
      return a ? Centre(a.get()) : POINT{-1, -1};
    });
    ASSERT_GE(at.x, 0) << "no toolbar link " << vl::ToUtf8(name);
    ClickToolbar(tab_, at, button);
  }

  // Adds menu definitions to the toolbar page and makes its brand mark open the named menu.
  void DefineMenu(const std::string& definitions, const std::wstring& menu, const std::wstring& align = L"left") {
    On(tab_, [&] {
      auto doc = tab_->ToolbarControl()->document();
      ComPtr<IHTMLElement> container;
      ById(doc.get(), L"modes")->get_parentElement(container.put());
      std::wstring html;
      container->get_innerHTML(&html);
      container->put_innerHTML(html + vl::FromUtf8(definitions));
      auto brand = ToolbarElement(L"span", 0);
      brand->setAttribute(L"menu", VARIANT::FromString(menu), 1);
      brand->setAttribute(L"menu_align", VARIANT::FromString(align), 1);
    });
  }
  void ClickBrand() {
    POINT at = On(tab_, [&] { return Centre(ToolbarElement(L"span", 0).get()); });
    ClickToolbar(tab_, at);
  }

  void SetMode(SelectMode mode) {
    On(tab_, [&] {
      ClipSubContext* page = PageOf(Top(tab_));
      ASSERT_TRUE(page && page->selection);
      page->selection->SetMode(mode);
    });
  }

  Tab* tab_ = nullptr;
  ComPtr<NavigationRecorder> recorder_;
  DWORD cookie_ = 0;
};

// Items of a shown menu as "text" lines indented by depth; marks as [x] checked, [-] greyed, > holder.
inline std::vector<std::string> Outline(const std::vector<vl::MenuItemSnapshot>& items) {
  std::vector<std::string> lines;
  for (const auto& item : items) {
    std::string line(static_cast<std::size_t>(item.depth) * 2, ' ');
    line += item.separator ? "-----" : vl::ToUtf8(item.text);
    if (item.checked) line += " [x]";
    if (item.grayed) line += " [-]";
    if (item.submenu) line += " >";
    lines.push_back(line);
  }
  return lines;
}

}  // namespace tbtest
