// The embedded toolbar in a tab: where it sits, what a second press gives back, tabs apart, links,
// theme markers and reloads, the language page.
#include <fstream>

#include "ToolbarTab.h"

namespace tbtest {
namespace {

namespace fs = std::filesystem;

// The picture gives remove-images something to hide, so its display value tells whether an edit
// reached this page and whether it was taken back.
constexpr const char* kPage =
    "<html><body><h1>Title</h1><p id='text'>Some words of the article.</p>"
    "<img id='pic' src='none.png' width='40' height='30'></body></html>";

TEST_F(ToolbarTest, PressShowsTheToolbarAboveThePageAndASecondPressGivesEverythingBack) {
  Tab* tab = Open(Page("a.html", kPage));
  // The geometry is measured before the press, because every later check is relative to it. Window
  // and page are queried inside On, which runs the lambda for the tab and hands back its value.
  const RECT viewBefore = On(tab, [&] { return WindowRect(tab->windows().view); });
  const RECT pageBefore = On(tab, [&] { return ClientRect(tab->windows().page); });

  Press(tab);
  EXPECT_EQ(ToolbarUrl(tab), L"vellora://resources/toolbar/Orange/index.html");
  On(tab, [&] {
    HWND bar = ToolboxWindow(tab);
    ASSERT_NE(bar, nullptr);
    // For a child window GWLP_ID is its control id.
    EXPECT_EQ(GetWindowLongPtrW(bar, GWLP_ID), kToolboxId);
    EXPECT_TRUE(IsWindowVisible(bar));
    // The bar takes the strip where the view began, and the view moves down by the bar's 28
    // pixels. The page's client area gets shorter by the same amount: a page 500 high would become
    // 472. A client rectangle starts at 0, so its bottom is its height.
    const RECT b = WindowRect(bar), v = WindowRect(tab->windows().view);
    EXPECT_EQ(b.top, viewBefore.top);
    EXPECT_EQ(b.bottom - b.top, 28);  // Theme\Height's default
    EXPECT_EQ(b.right - b.left, viewBefore.right - viewBefore.left);
    EXPECT_EQ(v.top, viewBefore.top + 28);
    EXPECT_EQ(ClientRect(tab->windows().page).bottom, pageBefore.bottom - 28);
  });

  // An edit through the toolbar's own link, then the second press.
  ClickToolbar(tab, LinkCentre(tab, L"vellora://$toolbar/remove-images"));
  // Checked before the second press, since otherwise the later check that the picture is shown
  // would pass even if the link had done nothing.
  On(tab, [&] { EXPECT_EQ(PicDisplay(tab), L"none"); });
  Press(tab);
  On(tab, [&] {
    // Closing has to restore the page as well as the layout: the picture is shown again, both view
    // edges are back, and the tab has neither a toolbar control nor a record, -1 meaning not
    // found.
    EXPECT_NE(PicDisplay(tab), L"none");
    const RECT v = WindowRect(tab->windows().view);
    EXPECT_EQ(v.top, viewBefore.top);
    EXPECT_EQ(v.bottom, viewBefore.bottom);
    EXPECT_EQ(ClientRect(tab->windows().page).bottom, pageBefore.bottom);
    EXPECT_EQ(tab->ToolbarControl(), nullptr);
    EXPECT_EQ(BrowserTable::FindBrowser(Top(tab)), -1);
  });
  // And it opens again as the first time.
  Press(tab);
  On(tab, [&] { EXPECT_EQ(WindowRect(tab->windows().view).top, viewBefore.top + 28); });
  // Reopening must not take anything left from the first toolbar for one belonging to another
  // add-on.
  EXPECT_EQ(vl::UiDriver::Instance().TranscriptText().find("Please close other embedded toolbar."), std::string::npos);
}

TEST_F(ToolbarTest, ResizingTheTabKeepsTheToolbarOnTopOfTheDocumentView) {
  Tab* tab = Open(Page("a.html", kPage));
  Press(tab);
  On(tab, [&] { tab->Resize(800, 600); });
  Idle();
  On(tab, [&] {
    // After a resize the bar and the view share the same top edge, and the page window inside the
    // view starts at the bar's bottom. This differs from the state right after a press, where the
    // view itself is moved down by 28, so the two tests check different edges.
    const RECT b = WindowRect(ToolboxWindow(tab)), v = WindowRect(tab->windows().view);
    const RECT page = WindowRect(tab->windows().page);
    EXPECT_EQ(b.bottom - b.top, 28);
    EXPECT_EQ(b.right - b.left, v.right - v.left);
    EXPECT_EQ(b.top, v.top);
    EXPECT_EQ(page.top, b.bottom);
  });
}

TEST_F(ToolbarTest, ATabPressedIsIndependentOfTheOthers) {
  Tab* first = Open(Page("a.html", kPage));
  Tab* second = Open(Page("b.html", kPage));
  Press(second);
  // Only the second tab was pressed, so the first must have neither a control nor a record.
  On(first, [&] {
    EXPECT_EQ(first->ToolbarControl(), nullptr);
    EXPECT_EQ(BrowserTable::FindBrowser(Top(first)), -1);
  });
  On(second, [&] { EXPECT_NE(second->ToolbarControl(), nullptr); });
  // A button is pressed on the tab in front.
  ASSERT_TRUE(BrowserHost::Instance().Select(0));
  Press(first);
  ClickToolbar(first, LinkCentre(first, L"vellora://$toolbar/remove-images"));
  // The same command address exists in both toolbars; an edit made through the first one must not
  // touch the second tab's page.
  On(second, [&] { EXPECT_NE(PicDisplay(second), L"none"); });
  ASSERT_TRUE(BrowserHost::Instance().Select(1));
  Press(second);
  On(second, [&] { EXPECT_EQ(second->ToolbarControl(), nullptr); });
  ASSERT_TRUE(BrowserHost::Instance().Select(0));
  // Closing the second tab's toolbar must leave the first one open, with its edit still in place.
  On(first, [&] {
    EXPECT_NE(first->ToolbarControl(), nullptr);
    EXPECT_EQ(PicDisplay(first), L"none");
  });
}

TEST_F(ToolbarTest, LinksToOtherPlacesDoNothingAndCommandsReachOnlyTheirTab) {
  Tab* tab = Open(Page("a.html", kPage));
  // The tab's address is remembered because a refused toolbar link could go wrong in two ways: by
  // replacing the toolbar's page, or by being passed on to the tab. Both are checked below.
  const std::wstring pageUrl = On(tab, [&] {
    std::wstring u;
    Top(tab)->get_LocationURL(&u);
    return u;
  });
  Press(tab);
  On(tab, [&] {
    auto* control = tab->ToolbarControl();
    // The extra reference keeps the control alive across Navigate, whose events run code of the
    // add-on.
    ComPtr<vl::ie::WebBrowser> keep(control);
    control->Navigate(Page("elsewhere.html", "<p>elsewhere</p>"));
  });
  Idle();
  EXPECT_EQ(ToolbarUrl(tab), L"vellora://resources/toolbar/Orange/index.html");
  On(tab, [&] {
    std::wstring u;
    Top(tab)->get_LocationURL(&u);
    EXPECT_EQ(u, pageUrl);
  });
}

// An embedded toolbar of another add-on copy already in the tab: ours stays away and says why, until
// the other one is gone.
TEST_F(ToolbarTest, AnotherEmbeddedToolbarInTheTabIsReportedAndOursStaysAway) {
  // The case table pairs a window of the toolbar's class with and without WS_VISIBLE, so a hidden
  // foreign toolbar must count just like a shown one. The third case is the control: no such
  // window, no message, and ours opens.
  const std::string message = "Please close other embedded toolbar.";
  struct Case {
    const char* what;
    bool other;
    DWORD otherStyle;
  } cases[] = {
      {"another toolbar shown", true, WS_CHILD | WS_VISIBLE},
      {"another toolbar hidden", true, WS_CHILD},
      {"no other toolbar", false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    vl::UiDriver::Instance().ClearTranscript();
    Tab* tab = Open(Page("a.html", kPage));
    const RECT viewBefore = On(tab, [&] { return WindowRect(tab->windows().view); });
    // The window is created on the tab's thread because Win32 lets only the creating thread
    // destroy it, which happens further down. The explicit return type is needed as the lambda
    // returns both nullptr and an HWND.
    HWND other = On(tab, [&]() -> HWND {
      if (!c.other || !RegisterToolboxClass()) return nullptr;
      return CreateWindowExW(0, kToolboxClass, L"", c.otherStyle, 0, 0, 200, 28, tab->windows().tab, nullptr, nullptr,
                             nullptr);
    });
    // Stops the test if the setup failed, since a missing foreign window would make the case look
    // like the third one.
    ASSERT_EQ(other != nullptr, c.other);
    Press(tab);
    EXPECT_EQ(vl::UiDriver::Instance().TranscriptText().find(message) != std::string::npos, c.other);
    On(tab, [&] {
      EXPECT_GE(BrowserTable::FindBrowser(Top(tab)), 0);  // the press recorded the tab all the same
      EXPECT_EQ(BrowserTable::IsToolbarVisible(Top(tab)), !c.other);
      // The view moves down by 28 only when our toolbar was really put there; with another one
      // present it stays where it was.
      EXPECT_EQ(WindowRect(tab->windows().view).top, viewBefore.top + (c.other ? 0 : 28));
    });
    if (c.other) {
      // Once the other toolbar is gone, the next press shows ours without a word.
      On(tab, [&] { DestroyWindow(other); });
      // The first press has left the message in the transcript, so without clearing it the search
      // below would find the old text.
      vl::UiDriver::Instance().ClearTranscript();
      Press(tab);
      EXPECT_EQ(vl::UiDriver::Instance().TranscriptText().find(message), std::string::npos);
      On(tab, [&] {
        EXPECT_TRUE(BrowserTable::IsToolbarVisible(Top(tab)));
        EXPECT_EQ(WindowRect(tab->windows().view).top, viewBefore.top + 28);
      });
    }
    BrowserHost::Instance().CloseAll();
  }
}

// A toolbar command address is the add-on's only in a tab that shows the toolbar; elsewhere the
// navigation goes on to the protocol like any other address.
TEST_F(ToolbarTest, AToolbarCommandAddressInATabWithoutTheToolbarReachesTheProtocol) {
  // The protocol serves this address from a $toolbar folder under ConfigData, so a file named undo
  // there makes the outcome visible: its text appears only if the navigation was not taken as a
  // command.
  const std::string folder = vl::ToPosixPath(DataFolder(L"ConfigData")) + "/$toolbar";
  fs::create_directories(folder);
  // The stream is a temporary and closes at the end of the statement, so the file is complete
  // before the navigation reads it.
  std::ofstream(folder + "/undo") << "<html><body><p>served for the toolbar address</p></body></html>";
  Tab* tab = Open(Page("a.html", kPage));
  Follow(tab, On(tab, [&] { return Top(tab); }), L"vellora://$toolbar/undo");
  const std::wstring text = On(tab, [&] {
    ComPtr<IDispatch> document;
    Top(tab)->get_Document(document.put());
    return vl::ie::DocumentText(document.get());
  });
  const std::wstring url = On(tab, [&] {
    std::wstring u;
    Top(tab)->get_LocationURL(&u);
    return u;
  });
  // Text and address have been copied by now, so the folder can go before the checks and is not
  // left behind for other tests.
  fs::remove_all(folder);
  EXPECT_EQ(url, L"vellora://$toolbar/undo");
  EXPECT_NE(text.find(L"served for the toolbar address"), std::wstring::npos) << vl::ToUtf8(text);
  // The navigation must not have made the tab known to the add-on either: no browser record and no
  // attached page.
  On(tab, [&] {
    EXPECT_EQ(BrowserTable::FindBrowser(Top(tab)), -1);
    EXPECT_EQ(PageContextTable::FindPageByBrowser(Top(tab)), -1);
  });
}

// The toolbar's own link closes the toolbar from inside the toolbar's event: the toolbar forwards
// the command and touches nothing of itself afterwards.
TEST_F(ToolbarTest, TheCloseLinkClosesTheToolbarFromInsideItsOwnEvent) {
  Tab* tab = Open(Page("a.html", kPage));
  const RECT viewBefore = On(tab, [&] { return WindowRect(tab->windows().view); });
  Press(tab);
  ClickToolbar(tab, LinkCentre(tab, L"vellora://$toolbar/remove-images"));
  // This link goes through CloseWithUndo, which takes back the tab's edits before it closes. That
  // is why the picture hidden one line earlier has to be visible again below.
  ClickToolbar(tab, LinkCentre(tab, L"vellora://$toolbar/toolbar-close"));
  On(tab, [&] {
    EXPECT_EQ(tab->ToolbarControl(), nullptr);
    EXPECT_EQ(ToolboxWindow(tab), nullptr);
    EXPECT_NE(PicDisplay(tab), L"none");
    EXPECT_EQ(WindowRect(tab->windows().view).top, viewBefore.top);
    EXPECT_EQ(BrowserTable::FindBrowser(Top(tab)), -1);
  });
  Press(tab);  // and the button opens it again
  On(tab, [&] { EXPECT_NE(tab->ToolbarControl(), nullptr); });
}

TEST(ThemeMarkers, HeightIsLimitedStyleIsNotAndOnlyTheFirstBytesCount) {
  // The expected numbers hold only where the matching flag is true; the zeros beside a false flag
  // are not compared. Heights are held between 10 and 100, so 5 gives 10 and 250 gives 100, while
  // a style is taken as it is, even when negative. In -3x the number ends at the x.
  struct Case {
    std::string text;
    bool hasHeight;
    long height;
    bool hasStyle;
    long style;
  } cases[] = {
      {"<!-- toolbox_height=5 -->", true, 10, false, 0},
      {"<!-- toolbox_height=250 -->", true, 100, false, 0},
      {"<!-- toolbox_height=34 toolbox_style=2 -->", true, 34, true, 2},
      {"toolbox_style=-3x", false, 0, true, -3},
      {"toolbox_height=abc", true, 10, false, 0},  // no digits converts to 0, then the lower limit
      {"toolbox_height=", false, 0, false, 0},
      {"<html>no markers</html>", false, 0, false, 0},
      {std::string(250, ' ') + "toolbox_height=40", false, 0, false, 0},  // cut inside the marker
      {std::string(300, ' ') + "toolbox_height=40", false, 0, false, 0},
  };
  for (const Case& c : cases) {
    // The whole text is passed with its full length, so it is ReadThemeMarkers itself that has to
    // stop early. With 250 spaces in front, the 15 characters of "toolbox_height=" would end at
    // 265, beyond what it looks at.
    ThemeMarkers m = ReadThemeMarkers(c.text.data(), c.text.size());
    EXPECT_EQ(m.hasHeight, c.hasHeight) << c.text;
    EXPECT_EQ(m.hasStyle, c.hasStyle) << c.text;
    if (c.hasHeight) {
      EXPECT_EQ(m.height, c.height) << c.text;
    }
    if (c.hasStyle) {
      EXPECT_EQ(m.style, c.style) << c.text;
    }
  }
}

// Writes themes of its own into the themes folder and deletes them after each test. The helpers
// read the stored settings, so the tests can compare what a reload saved with what the window
// shows.
class ReloadTest : public ToolbarTest {
 protected:
  // The error_code overload keeps a failed removal from throwing, so the base class's clean-up
  // still runs.
  void TearDown() override {
    std::error_code ignored;
    // Each test removes only the theme it wrote: the tests run in parallel over one data folder.
    for (const std::string& name : written_) fs::remove_all(fs::path(ThemesFolder()) / name, ignored);
    ToolbarTest::TearDown();
  }
  // The head is written before the html tag because markers count only near the start of the file.
  // The name is noted before anything is created, so a theme written halfway is removed too.
  void WriteTheme(const std::string& head, const std::string& name = "TestTheme") {
    written_.push_back(name);
    fs::create_directories(fs::path(ThemesFolder()) / name);
    std::ofstream(fs::path(ThemesFolder()) / name / "index.html")
        << head << "<html><body><a href='vellora://$toolbar/undo'>Undo</a></body></html>";
  }
  static long Height() { return Setting(settings::ThemeHeight, registry_value::kNoSaveOnExit); }
  static std::wstring Theme() { return Setting(settings::ThemeName, registry_value::kNoSaveOnExit); }
  std::vector<std::string> written_;
};

TEST_F(ReloadTest, AnInstalledThemeLoadsWithTheHeightItsPageAsksFor) {
  WriteTheme("<!-- toolbox_height=250 toolbox_style=3 -->");
  Tab* tab = Open(Page("a.html", kPage));
  Press(tab);
  ClickToolbar(tab, {1, 1});  // nothing there: no command
  On(tab, [&] {
    VARIANT target = VARIANT::FromString(L"vellora://$toolbar/toolbar-reload/TestTheme");
    auto* control = tab->ToolbarControl();
    // The reload replaces the toolbar from inside this very call, so the control must be held
    // until Navigate2 has returned.
    ComPtr<vl::ie::WebBrowser> keep(control);
    control->Navigate2(&target, nullptr, nullptr, nullptr, nullptr);  // as the toolbar's menu does
  });
  Idle();
  EXPECT_EQ(Theme(), L"TestTheme");
  // The page asks for 250, which is above the upper limit of 100. The limited value is stored, and
  // the window below has to have it as well.
  EXPECT_EQ(Height(), 100);
  EXPECT_EQ(static_cast<long>(Setting(settings::ThemeStyle, registry_value::kNoSaveOnExit)), 3);
  EXPECT_EQ(ToolbarUrl(tab), L"vellora://resources/toolbar/TestTheme/index.html");
  On(tab, [&] {
    EXPECT_EQ(WindowRect(ToolboxWindow(tab)).bottom - WindowRect(ToolboxWindow(tab)).top, 100);
    // One toolbar only: the old window went with the reload.
    EXPECT_EQ(FindWindowExW(tab->windows().tab, ToolboxWindow(tab), kToolboxClass, nullptr), nullptr);
  });
}

TEST_F(ReloadTest, ANameThatIsNotAnInstalledThemeChangesNothing) {
  // The theme really exists, so names that lead to it by a detour must be refused for their form
  // and not because nothing is there. Its height of 5 would be stored as 10, which makes a wrongly
  // accepted name visible next to the expected 28.
  WriteTheme("<!-- toolbox_height=5 -->", "RejectTheme");
  Tab* tab = Open(Page("a.html", kPage));
  Press(tab);
  const wchar_t* names[] = {L"",
                            L"..",
                            L"../resources/toolbar/RejectTheme",
                            L"RejectTheme/..",
                            L"Orange\\..\\RejectTheme",
                            L"NoSuchTheme",
                            L"RejectTheme/",
                            L"/etc"};
  for (const wchar_t* name : names) {
    // ReloadToolbar is called directly, so each odd name reaches it unchanged, without address
    // parsing or routing in between.
    const int result = On(tab, [&] { return ReloadToolbar(Top(tab), name); });
    EXPECT_EQ(result, -1) << vl::ToUtf8(name);
    EXPECT_EQ(Theme(), L"Orange") << vl::ToUtf8(name);
    EXPECT_EQ(Height(), 28) << vl::ToUtf8(name);
  }
  EXPECT_EQ(ToolbarUrl(tab), L"vellora://resources/toolbar/Orange/index.html");
}

TEST_F(ToolbarTest, ALanguageWithItsOwnToolbarPageGetsIt) {
  // A language folder inside the theme is used only if it has a page of its own. A language
  // without one, and an empty language name, both fall back to the theme's page.
  EXPECT_EQ(ToolbarPageUrl(L"Orange", L"Deutsch"), L"vellora://resources/toolbar/Orange/Deutsch/index.html");
  EXPECT_EQ(ToolbarPageUrl(L"Orange", L"Klingon"), L"vellora://resources/toolbar/Orange/index.html");
  EXPECT_EQ(ToolbarPageUrl(L"Orange", L""), L"vellora://resources/toolbar/Orange/index.html");
  {
    // The braces end the setting's lifetime before the tab is opened, so the language is stored by
    // the time the toolbar picks its page.
    auto language = Setting(settings::Language, registry_value::kAlwaysSave);
    language = std::wstring(L"Deutsch");
  }
  Tab* tab = Open(Page("a.html", kPage));
  Press(tab);
  EXPECT_EQ(ToolbarUrl(tab), L"vellora://resources/toolbar/Orange/Deutsch/index.html");
  On(tab, [&] {
    auto doc = tab->ToolbarControl()->document();
    EXPECT_NE(vl::ToUtf8(vl::ie::DocumentText(doc.get())).find("Drucken"), std::string::npos);
  });
}

}  // namespace
}  // namespace tbtest
