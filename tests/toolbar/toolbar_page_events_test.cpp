// What the toolbar page does with the user's input: its texts in the interface language, tool tips in
// the tab's status bar, its own menus instead of the browser's, nothing to select.
#include "ToolbarTab.h"
#include "selection/ClipSelection.h"
#include "settings/LanguagePack.h"

namespace tbtest {
namespace {

using Button = vl::ie::PageInput::Button;

constexpr const char* kPage = "<html><body><p id='text'>Words of the page to print.</p></body></html>";

class PageEventsTest : public ToolbarTest {
 protected:
  void TearDown() override {
    LanguagePack::Instance().Reset();
    ToolbarTest::TearDown();
  }
  Tab* OpenWithToolbar() {
    Tab* tab = Open(Page("a.html", kPage));
    Press(tab);
    return tab;
  }
  // The n-th element of the tag on the toolbar page (tab thread only).
  static ComPtr<IHTMLElement> ToolbarElement(Tab* tab, const wchar_t* tag, LONG n) {
    auto doc = tab->ToolbarControl()->document();
    ComPtr<IHTMLElementCollection> all;
    doc.As<IHTMLDocument3>()->getElementsByTagName(tag, all.put());
    ComPtr<IDispatch> item;
    if (all) all->item(VARIANT::FromInt(n), VARIANT(), item.put());
    return item ? item.As<IHTMLElement>() : nullptr;
  }
  static POINT Centre(IHTMLElement* e) {
    ComPtr<IHTMLRect> r;
    ComPtr<IHTMLElement>(e).As<IHTMLElement2>()->getBoundingClientRect(r.put());
    LONG l = 0, t = 0, rt = 0, b = 0;
    r->get_left(&l), r->get_top(&t), r->get_right(&rt), r->get_bottom(&b);
    return {(l + rt) / 2, (t + b) / 2};
  }
  void OnToolbar(Tab* tab, const std::function<void(vl::ie::WebBrowser&, vl::ie::PageInput&)>& fn) {
    On(tab, [&] {
      ComPtr<vl::ie::WebBrowser> control(tab->ToolbarControl());
      ASSERT_TRUE(control);
      vl::ie::PageInput input;
      fn(*control, input);
    });
    Idle();
  }
  static std::size_t Menus() {
    std::size_t n = 0;
    for (const auto& e : vl::UiDriver::Instance().Transcript()) n += e.kind == vl::TranscriptEntry::Kind::Menu;
    return n;
  }
};

TEST_F(PageEventsTest, TextsAndTipsFollowTheInterfaceLanguage) {
  Tab* tab = Open(Page("a.html", kPage));
  // The library loads its start-up language when the browser first loads it, at the first press.
  Press(tab);
  Press(tab);
  // The pack reads its file through the XML objects of a COM thread: the tab's.
  EXPECT_EQ(On(tab, [] { return LanguagePack::Instance().Load(DataFolder(L"languages") + L"\\Deutsch.xml"); }), 0);
  Press(tab);
  On(tab, [&] {
    auto doc = tab->ToolbarControl()->document();
    ComPtr<IHTMLElementCollection> links;
    doc->get_links(links.put());
    LONG n = 0;
    links->get_length(&n);
    std::map<std::wstring, std::pair<std::wstring, std::wstring>> byName;  // name -> text, title
    for (LONG i = 0; i < n; ++i) {
      ComPtr<IDispatch> item;
      links->item(VARIANT::FromInt(i), VARIANT(), item.put());
      auto a = item.As<IHTMLElement>();
      std::wstring text;
      a->get_innerText(&text);
      byName[GetProperty(a.get(), L"name", kPropertyAttribute)] = {text,
                                                                   GetProperty(a.get(), L"title", kPropertyAttribute)};
    }
    EXPECT_EQ(byName[L"print"].first, L"Drucken");
    EXPECT_EQ(byName[L"print"].second, L"Seite drucken");
    // A tip found by the link's name although its English title differs from the file's.
    EXPECT_EQ(byName[L"select-grab"].second, L"Aus der Auswahl eine lesbare Seite machen");
    // No entry: the text stays.
    EXPECT_EQ(byName[L"send-onenote"].first, L"OneNote");
    // Markup around the text stays: the settings link keeps its image.
    auto settings = ToolbarElement(tab, L"img", 1);
    ASSERT_TRUE(settings);
    ComPtr<IHTMLElement> parent;
    settings->get_parentElement(parent.put());
    EXPECT_EQ(GetProperty(parent.get(), L"name", kPropertyAttribute), L"setting");
  });
}

TEST_F(PageEventsTest, PointingAtAnImageInALinkShowsTheLinksTipInTheStatusBar) {
  Tab* tab = OpenWithToolbar();
  POINT at{};
  On(tab, [&] { at = Centre(ToolbarElement(tab, L"img", 2).get()); });  // the close button's image
  OnToolbar(tab, [&](vl::ie::WebBrowser& c, vl::ie::PageInput& in) { in.Move(c, at, {}); });
  On(tab, [&] {
    std::wstring status;
    Top(tab)->get_StatusText(&status);
    EXPECT_EQ(status, L"Close the toolbar and undo every change");
  });
}

TEST_F(PageEventsTest, RightClicksShowTheToolboxMenuExceptOnLinks) {
  Tab* tab = OpenWithToolbar();
  POINT brand{}, link{};
  On(tab, [&] {
    brand = Centre(ToolbarElement(tab, L"span", 0).get());
    link = Centre(ToolbarElement(tab, L"a", 0).get());
  });
  const std::size_t before = Menus();
  ClickToolbar(tab, link, Button::Right);
  EXPECT_EQ(Menus(), before);
  ClickToolbar(tab, brand, Button::Right);
  ASSERT_EQ(Menus(), before + 1);
  const auto menu = vl::UiDriver::Instance().Transcript().back();
  std::vector<std::wstring> texts;
  for (const auto& item : menu.items) texts.push_back(item.text);
  for (const wchar_t* expected : {L"Themes", L"Orange", L"Slate", L"Options...", L"About"})
    EXPECT_NE(std::find(texts.begin(), texts.end(), expected), texts.end()) << vl::ToUtf8(expected);
  // The browser's own context menu never shows over the toolbar.
  EXPECT_EQ(vl::UiDriver::Instance().TranscriptText().find("browser context menu"), std::string::npos);
}

TEST_F(PageEventsTest, AChoiceInThePagesModeMenuSetsTheSelectionMode) {
  Tab* tab = OpenWithToolbar();
  POINT mode{};
  On(tab, [&] { mode = Centre(ToolbarElement(tab, L"a", 1).get()); });
  std::string error;
  ASSERT_TRUE(vl::UiDriver::Instance().QueueScript("menu Pick text", &error)) << error;
  ClickToolbar(tab, mode);
  const auto menu = vl::UiDriver::Instance().Transcript().back();
  ASSERT_EQ(menu.kind, vl::TranscriptEntry::Kind::Menu);
  ASSERT_EQ(menu.items.size(), 4u);
  EXPECT_EQ(menu.items[0].text, L"Pick elements");
  EXPECT_TRUE(menu.items[0].checked && menu.items[0].grayed);  // the mode the toolbar opened in
  On(tab, [&] {
    ClipSubContext* page = PageOf(Top(tab));
    ASSERT_TRUE(page && page->selection);
    EXPECT_EQ(page->selection->Mode(), SelectModeText);
  });
}

TEST_F(PageEventsTest, NothingOnTheToolbarCanBeSelectedWithTheMouse) {
  Tab* tab = OpenWithToolbar();
  OnToolbar(tab, [&](vl::ie::WebBrowser& c, vl::ie::PageInput& in) {
    in.Drag(c, {2, 10}, {600, 12}, Button::Left, {});
  });
  On(tab, [&] {
    ComPtr<IHTMLSelectionObject> selection;
    tab->ToolbarControl()->document()->get_selection(selection.put());
    std::wstring type;
    if (selection) selection->get_type(&type);
    EXPECT_EQ(type, L"None");
  });
}

}  // namespace
}  // namespace tbtest
