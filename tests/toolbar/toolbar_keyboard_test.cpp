// The keyboard on the embedded toolbar: keys typed while the toolbar has the focus reach its page's
// accelerators through the toolbar window's message filter, so Tab walks its links and Enter runs
// the focused command; keys typed on the tab's page are left to the page.
#include "ToolbarTab.h"

namespace tbtest {
namespace {

constexpr LONG kTab = 9, kEnter = 13;
constexpr const char* kPage =
    "<html><body><h1>Title</h1><p id='text'>Some words of the article.</p>"
    "<img id='pic' src='none.png' width='40' height='30'></body></html>";

std::wstring HrefOf(IHTMLElement* e) {
  VARIANT href;
  return e && SUCCEEDED(e->getAttribute(L"href", 0, &href)) && href.vt == VT_BSTR ? href.bstrVal : L"";
}

class ToolbarKeyboardTest : public ToolbarTest {
 protected:
  // Gives the toolbar the focus, as a click into it does, and tabs to the link of url (tab thread).
  static bool TabTo(Tab* tab, const std::wstring& url) {
    vl::ie::WebBrowser* control = tab->ToolbarControl();
    if (!control) return false;
    SetFocus(control->PageWindow());
    for (int i = 0; i < 100; ++i) {
      if (HrefOf(control->FocusedElement()) == url) return true;
      tab->TypeKey(kTab);
    }
    return false;
  }
};

TEST_F(ToolbarKeyboardTest, TabToACommandAndEnterRunIt) {
  Tab* tab = Open(Page("a.html", kPage));
  Press(tab);
  On(tab, [&] {
    ASSERT_TRUE(TabTo(tab, L"vellora://$toolbar/remove-images"));
    EXPECT_NE(PicDisplay(tab), L"none");
    tab->TypeKey(kEnter);
    EXPECT_EQ(PicDisplay(tab), L"none");
    // The command hands the focus back to the page.
    EXPECT_EQ(GetFocus(), tab->windows().page);
  });
  Idle();
  // The next keys go to the page, not to the toolbar's links.
  On(tab, [&] {
    vl::ie::WebBrowser* control = tab->ToolbarControl();
    ASSERT_NE(control, nullptr);
    const std::wstring before = HrefOf(control->FocusedElement());
    tab->TypeKey(kTab);
    tab->TypeKey(kTab);
    EXPECT_EQ(HrefOf(control->FocusedElement()), before);
  });
}

// Enter on Close closes the toolbar from inside its own key: it goes once the key is done.
TEST_F(ToolbarKeyboardTest, EnterOnCloseClosesTheToolbarFromInsideTheKey) {
  Tab* tab = Open(Page("a.html", kPage));
  Press(tab);
  On(tab, [&] {
    ASSERT_TRUE(TabTo(tab, L"vellora://$toolbar/toolbar-close"));
    tab->TypeKey(kEnter);
    EXPECT_EQ(BrowserTable::FindBrowser(Top(tab)), -1);
  });
  Idle();
  On(tab, [&] {
    EXPECT_EQ(ToolboxWindow(tab), nullptr);
    EXPECT_EQ(tab->ToolbarControl(), nullptr);
    tab->TypeKey(kTab);  // no filter of the closed toolbar is left to ask
  });
}

TEST_F(ToolbarKeyboardTest, TheFilterAsksTheControlOnlyForKeysOfTheToolbarWindow) {
  Tab* tab = Open(Page("a.html", kPage));
  Press(tab);
  On(tab, [&] {
    BrowserRecord* record = BrowserTable::RecordAt(BrowserTable::FindBrowser(Top(tab)));
    ASSERT_TRUE(record && record->toolbox);
    Toolbox& box = *record->toolbox;
    HWND toolbarPage = tab->ToolbarControl()->PageWindow();
    const struct {
      const char* what;
      HWND hwnd;
      UINT message;
      WPARAM key;
      HRESULT result;
    } cases[] = {
        {"Tab on the toolbar", toolbarPage, WM_KEYDOWN, kTab, S_OK},
        {"Tab on the toolbar window itself", box.window(), WM_KEYDOWN, kTab, S_OK},
        {"a letter on the toolbar", toolbarPage, WM_KEYDOWN, 'G', S_FALSE},
        {"Tab on the tab's page", tab->windows().page, WM_KEYDOWN, kTab, S_FALSE},
        {"a mouse message", toolbarPage, WM_LBUTTONDOWN, 0, S_FALSE},
    };
    for (const auto& c : cases) {
      SCOPED_TRACE(c.what);
      MSG msg;
      msg.hwnd = c.hwnd;
      msg.message = c.message;
      msg.wParam = c.key;
      EXPECT_EQ(box.TranslateAccelerator(&msg), c.result);
      EXPECT_EQ(box.PreTranslateMessage(&msg), c.result == S_OK ? TRUE : FALSE);
    }
    EXPECT_EQ(box.TranslateAccelerator(nullptr), S_FALSE);
    // A hidden toolbar takes no keys.
    HideToolbarWindow(Top(tab));
    MSG tabKey;
    tabKey.hwnd = toolbarPage;
    tabKey.message = WM_KEYDOWN;
    tabKey.wParam = kTab;
    EXPECT_EQ(box.TranslateAccelerator(&tabKey), S_FALSE);
  });
}

}  // namespace
}  // namespace tbtest
