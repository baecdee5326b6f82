// The Toolbox menu: where it opens, what it offers from the installed themes and languages, and what
// each choice does to the tab, the interface language and the stored setting.
#include <filesystem>
#include <fstream>

#include "toolbar/ToolboxMenu.h"
#include "toolbar_menus_tab.h"

namespace tbtest {
namespace {

namespace fs = std::filesystem;

// Checks the Toolbox menu along two paths: clicks on the toolbar page, which show the installed
// themes and languages, and ShowOver, which builds the menu directly over folders the test has
// filled. Either way a queued answer picks an entry, and without one the menu is dismissed. The
// effect is then read from the transcript, the sent URLs, the active language and the stored
// setting. Answers must be queued before the menu opens, and work on the toolbar's page runs on
// the tab's thread.
constexpr UINT kRightAligned = 0x1C8;

class ToolboxMenuTest : public MenusTest {
 protected:
  // A language file of its own folder whose "Menu::Toolbox" section translates "Home".
  void WriteLanguage(const std::string& name, const std::string& home) {
    // The one name serves as file name, language name and title, so a test can use it both in an
    // answer and to compare with Active(). The stream is a temporary, so the file is closed when
    // the statement ends.
    fs::create_directories(languages_);
    std::ofstream(languages_ / (name + ".xml"))
        << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<language name=\"" << name << "\" title=\"" << name
        << "\" version=\"1.0\"><section name=\"Menu::Toolbox\"><item name=\"home\" lang1=\"Home\" lang2=\"" << home
        << "\"/></section></language>";
  }
  // Shows the Toolbox menu over the given folders, as a right click at (x, y) would.
  int ShowOver(const fs::path& themes, const fs::path& languages, int x = 500, int y = 40) {
    // A test may fill only one of the folders, or none; an empty folder then stands for nothing
    // installed.
    fs::create_directories(themes);
    fs::create_directories(languages);
    // The result is -1 when the tab has no toolbox. A test that expects 0 therefore also checks
    // that there was one to show the menu for.
    int result = On(tab_, [&] {
      Toolbox* toolbox = ToolboxOf();
      return toolbox ? ToolboxMenu(*toolbox, vl::FromUtf8(themes.string()), vl::FromUtf8(languages.string())).Show(x, y)
                     : -1;
    });
    // Lets the tab finish what the choice set off before the caller looks at the results.
    Idle();
    return result;
  }
  static std::wstring StoredLanguage() { return Setting(settings::Language, registry_value::kNoSaveOnExit); }
  static std::wstring Active() { return LanguagePack::Instance().Name(); }
  // A language choice reloads the toolbar with the theme it already has, which is Orange in these
  // tests.
  std::wstring Reload() { return L"vellora://$toolbar/toolbar-reload/Orange"; }
  static std::wstring Translated(const wchar_t* text) {
    return LanguagePack::Instance().Translate(L"Menu::Toolbox", text, L"");
  }

  // Nothing is ever put into this folder, so menus shown over it have no themes to offer.
  fs::path themes_ = fs::path(state_.path()) / "themes";
  fs::path languages_ = fs::path(state_.path()) / "languages";
};

TEST_F(ToolboxMenuTest, TheSettingsImageOpensItAtTheImagesBottomRightWithTheInstalledChoices) {
  RECT image{};
  POINT at = On(tab_, [&] {
    auto img = ToolbarElement(L"img", 1);  // inside the link with menu "setting"
    // The click goes to the centre of the image, but the menu must hang from its bottom right
    // corner, so the box is kept along with the point.
    image = BoxOf(img.get());
    return Centre(img.get());
  });
  ClickToolbar(tab_, at);
  auto menus = MenusShown();
  ASSERT_EQ(menus.size(), 1u);
  const POINT corner = ToScreen({image.right, image.bottom});
  EXPECT_EQ(menus[0].at.x, corner.x);
  EXPECT_EQ(menus[0].at.y, corner.y);
  EXPECT_EQ(menus[0].style, kRightAligned);

  // Other tests may add theme folders meanwhile: the themes (depth 1 below "Themes >") are checked
  // by name, the rest of the menu in full.
  std::vector<std::string> outline, themes;
  // Indented lines after "Themes >" go to the themes. The next line without an indent, "Languages
  // >", ends that stretch, so the indented language lines stay in the outline.
  bool inThemes = false;
  for (const auto& line : Outline(menus[0].items)) {
    if (inThemes && line.rfind("  ", 0) == 0) {
      themes.push_back(line);
      continue;
    }
    inThemes = line == "Themes >";
    outline.push_back(line);
  }
  EXPECT_NE(std::find(themes.begin(), themes.end(), "  Orange [x]"), themes.end());
  EXPECT_NE(std::find(themes.begin(), themes.end(), "  Slate"), themes.end());
  // The shipped language files, in the folder's order, then "Default", checked with no language active.
  ASSERT_GE(outline.size(), 5u);
  std::vector<std::string> languages(outline.begin() + 2, outline.begin() + 4);
  std::sort(languages.begin(), languages.end());
  EXPECT_EQ(languages, (std::vector<std::string>{"  Deutsch", "  English"}));
  outline.erase(outline.begin() + 2, outline.begin() + 4);
  EXPECT_EQ(outline,
            (std::vector<std::string>{"Themes >", "Languages >", "  -----", "  Default [x]", "-----", "Options...",
                                      "Check For Updates...", "-----", "Removed Content...", "Remember Removals",
                                      "Apply Remembered Removals [-]", "-----", "Home", "Help", "About"}));
  EXPECT_TRUE(Sent().empty());  // dismissed: nothing is sent
}

TEST_F(ToolboxMenuTest, EachFixedEntrySendsItsToolbarCommand) {
  struct Case {
    const char* answer;
    const wchar_t* command;
  } cases[] = {
      {"menu 32771", L"toolbar-config"},
      {"menu Check For Updates...", L"toolbar-checkupdate"},
      {"menu 32777", L"toolbar-home"},
      {"menu 32776", L"toolbar-about"},
      {"menu Removed Content...", L"toolbar-removals"},
      {"menu 32831", L"toolbar-remember"},
      {"menu Help", L"toolbar-help"},  // last: the help page opens in this tab, closing the toolbar
  };
  // Sent() never starts afresh within a test, so the expected list grows with it. Comparing the
  // whole list shows that each choice sent exactly one command, in order.
  std::vector<std::wstring> expected;
  for (const Case& c : cases) {
    Answer(c.answer);
    ClickLink(L"setting");
    expected.push_back(std::wstring(L"vellora://$toolbar/") + c.command);
    EXPECT_EQ(Sent(), expected) << c.answer;
  }
  // The commands reached the router: Options and About showed their dialogs (cancelled by the driver).
  std::vector<int> dialogs;
  // The transcript is not cleared between the choices, so it holds the dialogs of all of them.
  // Only their presence is checked, not their order or number.
  for (const auto& e : driver().Transcript())
    if (e.kind == vl::TranscriptEntry::Kind::Dialog) dialogs.push_back(e.resource);
  EXPECT_NE(std::find(dialogs.begin(), dialogs.end(), 212), dialogs.end());
  EXPECT_NE(std::find(dialogs.begin(), dialogs.end(), 215), dialogs.end());
  EXPECT_NE(std::find(dialogs.begin(), dialogs.end(), 245), dialogs.end());
}

TEST_F(ToolboxMenuTest, RightClicksOpenItAtThePointerExceptOverALink) {
  struct Case {
    const char* what;
    // A function rather than a point, because the toolbar's elements may only be touched on the
    // tab's thread; the loop below calls it there.
    std::function<POINT()> point;
    bool menu;
  } cases[] = {
      {"a link's text", [&] { return Centre(NamedLink(L"print").get()); }, false},
      {"the image inside a link", [&] { return Centre(ToolbarElement(L"img", 2).get()); }, false},
      {"the brand mark", [&] { return Centre(ToolbarElement(L"span", 0).get()); }, true},
  };
  for (const Case& c : cases) {
    driver().ClearTranscript();
    POINT at = On(tab_, c.point);
    ClickToolbar(tab_, at, Button::Right);
    auto menus = MenusShown();
    ASSERT_EQ(menus.size(), c.menu ? 1u : 0u) << c.what;
    if (!c.menu) continue;
    // Placed at the click itself, unlike the menu opened from the settings image, which is placed
    // by the image's corner.
    const POINT screen = ToScreen(at);
    EXPECT_EQ(menus[0].at.x, screen.x) << c.what;
    EXPECT_EQ(menus[0].at.y, screen.y) << c.what;
    EXPECT_EQ(menus[0].style, kRightAligned) << c.what;
  }
  EXPECT_TRUE(Sent().empty());
}

TEST_F(ToolboxMenuTest, ChoosingAThemeReloadsTheToolbarWithIt) {
  Answer("menu Slate");
  ClickLink(L"setting");
  // The theme's name ends the command, and the toolbar's new address shows that the reload really
  // used that theme's folder.
  EXPECT_EQ(Sent(), std::vector<std::wstring>{L"vellora://$toolbar/toolbar-reload/Slate"});
  EXPECT_EQ(ToolbarUrl(tab_), L"vellora://resources/toolbar/Slate/index.html");
}

TEST_F(ToolboxMenuTest, ChoosingAnInstalledLanguageTranslatesTheToolbarAndIsStored) {
  Answer("menu Deutsch");
  ClickLink(L"setting");
  EXPECT_EQ(Active(), L"Deutsch");
  EXPECT_EQ(StoredLanguage(), L"Deutsch");
  EXPECT_EQ(Sent(), std::vector<std::wstring>{Reload()});
  // The reloaded page is in German, and so is the menu next time, "Default" included.
  On(tab_, [&] {
    std::wstring text;
    NamedLink(L"print")->get_innerText(&text);
    EXPECT_EQ(text, L"Drucken");
  });
  // No answer is queued this time, so the menu is only shown and dismissed. The transcript now
  // holds two menus, and the last one is the translated one.
  ClickLink(L"setting");
  const auto lines = Outline(MenusShown().back().items);
  EXPECT_EQ(lines.front(), "Designs >");
  EXPECT_NE(std::find(lines.begin(), lines.end(), "  Deutsch [x]"), lines.end());
  EXPECT_NE(std::find(lines.begin(), lines.end(), "  Standard (Englisch)"), lines.end());
}

TEST_F(ToolboxMenuTest, WithoutThemesOrLanguagesTheirItemsAreGone) {
  struct Case {
    bool theme, language;
    std::vector<std::string> top;  // the menu's first level
  } cases[] = {
      {false, true, {"Languages >", "-----", "Options..."}},
      {true, false, {"Themes >", "-----", "Options..."}},
      {false, false, {"-----", "Options..."}},
  };
  int n = 0;
  for (const Case& c : cases) {
    const fs::path themes = fs::path(state_.path()) / ("themes" + std::to_string(n));
    // The number goes up only here, after both names are built: the first case uses themes0 and
    // languages0, the next themes1 and languages1. No case sees what an earlier one left behind.
    const fs::path languages = fs::path(state_.path()) / ("languages" + std::to_string(n++));
    fs::create_directories(themes);
    fs::create_directories(languages);
    // An empty folder is enough to count as a theme, and an XML file with a bare root element as a
    // language.
    if (c.theme) fs::create_directories(themes / "Orange");
    if (c.language) std::ofstream(languages / "English.xml") << "<language/>";
    // A plain file among the themes and a text file among the languages must not be offered. The
    // last case has nothing else in its folders, and there both items have to be gone.
    std::ofstream(themes / "not-a-folder.txt") << "x";
    std::ofstream(languages / "notes.txt") << "x";
    driver().ClearTranscript();
    EXPECT_EQ(ShowOver(themes, languages), 0);
    auto menus = MenusShown();
    ASSERT_EQ(menus.size(), 1u);
    std::vector<std::string> top;
    // Keeps lines without an indent, which are the first level, and stops at the expected number,
    // so the rest of the menu plays no part.
    for (const auto& line : Outline(menus[0].items))
      if (line[0] != ' ' && top.size() < c.top.size()) top.push_back(line);
    EXPECT_EQ(top, c.top) << c.theme << c.language;
  }
}

TEST_F(ToolboxMenuTest, LanguageChoicesSetThePackAndTheSettingAndReloadTheToolbar) {
  WriteLanguage("Testish", "Home-T");
  WriteLanguage("Other", "Home-O");
  std::ofstream(languages_ / "Broken.xml") << "this is no XML";
  struct Case {
    const char* before;  // language active before the choice ("" English)
    const char* answer;
    const char* active;  // afterwards
  } cases[] = {
      {"", "menu Testish", "Testish"}, {"Testish", "menu Other", "Other"}, {"Testish", "menu Default", ""},
      {"", "menu Default", ""},        {"Other", "menu Broken", "Other"},  // unreadable: the pack keeps its language,
                                                                           // which is stored
  };
  std::size_t sent = 0;
  for (const Case& c : cases) {
    // Each case sets its own starting language, so it does not depend on what the case before it
    // left active.
    On(tab_, [&] {
      if (*c.before)
        LanguagePack::Instance().Load(vl::FromUtf8((languages_ / (std::string(c.before) + ".xml")).string()));
      else LanguagePack::Instance().Reset();
    });
    // A value no choice would store. If the menu left the setting alone, "stale" would remain and
    // the check below would fail, also where an empty name is expected.
    Setting(settings::Language, registry_value::kAlwaysSave) = L"stale";
    Answer(c.answer);
    EXPECT_EQ(ShowOver(themes_, languages_), 0);
    EXPECT_EQ(vl::ToUtf8(Active()), c.active) << c.answer << " after " << c.before;
    EXPECT_EQ(vl::ToUtf8(StoredLanguage()), c.active) << c.answer << " after " << c.before;
    auto urls = Sent();
    // One more URL for each case: the toolbar is reloaded even when "Default" was already active
    // or the language file could not be read.
    ASSERT_EQ(urls.size(), ++sent) << c.answer;
    EXPECT_EQ(urls.back(), Reload()) << c.answer;
  }
}

TEST_F(ToolboxMenuTest, TheActiveLanguageIsCheckedAndChoosingItAgainDoesNotReadItsFile) {
  WriteLanguage("Testish", "Home-T");
  On(tab_, [&] { LanguagePack::Instance().Load(vl::FromUtf8((languages_ / "Testish.xml").string())); });
  // The file changes on disk; a second read would show the new text.
  WriteLanguage("Testish", "Home-changed");
  Answer("menu Testish");
  EXPECT_EQ(ShowOver(themes_, languages_), 0);
  const auto lines = Outline(MenusShown().back().items);
  EXPECT_NE(std::find(lines.begin(), lines.end(), "  Testish [x]"), lines.end());
  EXPECT_NE(std::find(lines.begin(), lines.end(), "  Default"), lines.end());
  EXPECT_NE(std::find(lines.begin(), lines.end(), "Home-T"), lines.end());  // the menu is translated
  // The text from the first reading is still there, so the rewritten file was not read again. The
  // choice is otherwise a normal one: the setting is stored and the toolbar reloads.
  EXPECT_EQ(Translated(L"Home"), L"Home-T");
  EXPECT_EQ(StoredLanguage(), L"Testish");
  EXPECT_EQ(Sent(), std::vector<std::wstring>{Reload()});
}

TEST_F(ToolboxMenuTest, ADismissedMenuChangesNothing) {
  WriteLanguage("Testish", "Home-T");
  Setting(settings::Language, registry_value::kAlwaysSave) = L"Kept";
  // With no answer queued the menu is dismissed, and Show still returns 0, so that result does not
  // tell whether an entry was chosen.
  EXPECT_EQ(ShowOver(themes_, languages_), 0);
  EXPECT_EQ(MenusShown().size(), 1u);
  EXPECT_EQ(StoredLanguage(), L"Kept");
  EXPECT_EQ(Active(), L"");
  EXPECT_TRUE(Sent().empty());
}

}  // namespace
}  // namespace tbtest
