// Unloading the library with tabs still open: every tab's toolbar and browser record go on the tab's
// own thread, the tabs keep working, and records of tabs whose thread has already ended are let go of.
#include "ToolbarTab.h"
#include "host/Module.h"
#include "vl/libraryentry.h"

extern "C" BOOL DllMain(HINSTANCE instance, DWORD reason, void* reserved);

namespace tbtest {
namespace {

class UnloadTest : public ToolbarTest {
 protected:
  static BOOL Enter(DWORD reason) {
    return DllMain(reinterpret_cast<HINSTANCE>(vl::ModuleOf(reinterpret_cast<const void*>(&DllGetClassObject))), reason,
                   nullptr);
  }
  static std::string Frames(int n, const std::wstring& src) {
    std::string html = "<html><body>";
    for (int i = 0; i < n; ++i) html += "<iframe src=\"" + vl::ToUtf8(src) + "\"></iframe>";
    return html + "</body></html>";
  }
};

TEST_F(UnloadTest, EveryTabsToolbarGoesOnItsOwnThreadAndTheTabsKeepWorking) {
  ASSERT_EQ(Enter(DLL_PROCESS_ATTACH), TRUE);
  Tab* tabs[] = {Open(Page("a.html", "<html><body><p>a</p><img id='pic' src='x.png'></body></html>")), nullptr};
  Press(tabs[0]);
  tabs[1] = Open(Page("b.html", Frames(2, Page("f.html", "<p>f</p>"))));
  Press(tabs[1]);
  for (Tab* tab : tabs) {
    On(tab, [&] {
      ASSERT_NE(ToolboxWindow(tab), nullptr);
      ASSERT_GE(BrowserTable::FindBrowser(Top(tab)), 0);
      ASSERT_GE(PageContextTable::FindPageByBrowser(Top(tab)), 0);
    });
  }

  EXPECT_EQ(Enter(DLL_PROCESS_DETACH), TRUE);
  for (Tab* tab : tabs) {
    SCOPED_TRACE(tab == tabs[0] ? "first tab" : "second tab");
    On(tab, [&] {
      EXPECT_EQ(ToolboxWindow(tab), nullptr);
      EXPECT_EQ(tab->ToolbarControl(), nullptr);
      EXPECT_EQ(BrowserTable::FindBrowser(Top(tab)), -1);
      EXPECT_EQ(tab->browser()->events()->Count(), 0u);  // no sink of ours left on the browser
      EXPECT_EQ(PageContextTable::FindPageByBrowser(Top(tab)), -1);
      EXPECT_EQ(PageContextTable::FindPageByBrowser(Frame(tab, 0)), -1);
    });
    // IE's document view no longer calls into the add-on: resizing and navigating still work.
    On(tab, [&] { tab->Resize(700, 500); });
    Follow(tab, On(tab, [&] { return Top(tab); }), Page("next.html", "<p>next</p>"));
    On(tab, [&] { EXPECT_NE(WindowRect(tab->windows().view).bottom, 0); });
  }
}

TEST_F(UnloadTest, RecordsOfEndedTabsAreLetGoOf) {
  ASSERT_EQ(Enter(DLL_PROCESS_ATTACH), TRUE);
  Tab* gone = Open(Page("gone.html", Frames(3, Page("f.html", "<p>f</p>"))));
  // Frames recorded as browsers of their own: closing the tab sends no quit to them.
  On(gone, [&] {
    for (int i = 0; i < 3; ++i) ASSERT_EQ(BrowserTable::AddBrowser(Frame(gone, i)), i);
  });
  Press(gone);
  BrowserHost::Instance().CloseAll();
  Tab* later = Open(Page("later.html", "<p>later</p>"));
  // The frames' records stay; the tab's own went with its quit.
  EXPECT_EQ(On(later, [&] { return BrowserTable::AddBrowser(Top(later)); }), 3);

  EXPECT_EQ(Enter(DLL_PROCESS_DETACH), TRUE);
  EXPECT_EQ(On(later, [&] { return BrowserTable::FindBrowser(Top(later)); }), -1);
  Tab* next = Open(Page("next.html", "<p>next</p>"));
  EXPECT_EQ(On(next, [&] { return BrowserTable::AddBrowser(Top(next)); }), 0);
  On(next, [&] { BrowserTable::RemoveBrowser(Top(next)); });
}

}  // namespace
}  // namespace tbtest
