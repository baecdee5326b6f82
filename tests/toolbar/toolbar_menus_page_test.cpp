// The page-style menu and the menus the toolbar page defines with OPTION elements: their levels,
// placement, the current mode's mark and the commands their entries send.
#include <filesystem>
#include <fstream>

#include "commands/PageStyles.h"
#include "toolbar_menus_tab.h"

namespace tbtest {
namespace {

namespace fs = std::filesystem;

// Opens the toolbar page's menus with real clicks and checks what the UI driver recorded of them:
// entries, position, flags, and the command URLs that followed. A test first supplies the styles
// or definitions, then queues an answer if an entry is to be chosen, and only then clicks, because
// the driver needs the answer when the menu opens. OpenDefined clears the transcript before its
// click, whereas Sent() gathers URLs over the whole test. The loaded styles outlive a test, so the
// fixture puts the standard ones back.
constexpr UINT kLeftAligned = 0x1C0, kRightAligned = 0x1C8;

class PageMenuTest : public MenusTest {
 protected:
  void TearDown() override {
    // The styles belong to a single shared object, so later tests would see the replaced ones.
    // They are loaded back before the base TearDown, while the tab whose thread does the loading
    // is still in use.
    if (stylesChanged_)
      On(tab_, [] {
        PageStyles::Instance().LoadPageStyles(vl::FromUtf8(std::string(VL_BINARY_DIR) + "/data/pagestyles.xml"));
      });
    MenusTest::TearDown();
  }
  // Replaces the loaded styles with one dummy style for each name. Names go into the XML as they
  // are, so they must not hold quotes, ampersands or angle brackets.
  void UseStyles(const std::vector<std::string>& names) {
    const fs::path file = pages_ / "styles.xml";
    std::ofstream out(file);
    out << "<?xml version=\"1.0\"?><styles>";
    for (const auto& n : names)
      out << "<style name=\"" << n << "\"><item type=\"class\" name=\"class\" value=\"c\"/></style>";
    out << "</styles>";
    // The file must be complete on disk before the tab's thread reads it.
    out.close();
    // Set before the checks below, so that TearDown restores the styles even when one of them
    // fails.
    stylesChanged_ = true;
    // The styles file is read through the XML objects of a COM thread: the tab's.
    ASSERT_EQ(On(tab_, [&] { return PageStyles::Instance().LoadPageStyles(file.wstring()); }), 0);
    ASSERT_EQ(PageStyles::Instance().GetStyleNames().size(), names.size());
  }
  // Clicks the brand mark made to open the menu; the menu shown, if any.
  std::optional<vl::TranscriptEntry> OpenDefined(const std::string& definitions, const std::wstring& menu) {
    DefineMenu(definitions, menu);
    // Without this, menus from earlier clicks in the same test would be counted as well.
    driver().ClearTranscript();
    ClickBrand();
    auto menus = MenusShown();
    if (menus.empty()) return std::nullopt;
    EXPECT_EQ(menus.size(), 1u);
    return menus[0];
  }

  bool stylesChanged_ = false;
};

TEST_F(PageMenuTest, StyleNamesWithABackslashNestAndTheFullNameIsSent) {
  // The C++ literal holds one backslash. "Basic" is a style of its own, yet it becomes the holder
  // of "Large" because the second name begins with it.
  UseStyles({"Basic", "Basic\\Large", "Novel"});
  RECT box{};
  // Measured before the click, since the chosen entry sends a command that acts on the tab.
  On(tab_, [&] { box = BoxOf(NamedLink(L"format").get()); });
  Answer("menu Large");
  ClickLink(L"format");
  auto menus = MenusShown();
  ASSERT_EQ(menus.size(), 1u);
  EXPECT_EQ(Outline(menus[0].items), (std::vector<std::string>{"Basic >", "  Large", "Novel"}));
  // The Style button asks for a left-aligned menu below it.
  const POINT corner = ToScreen({box.left, box.bottom});
  EXPECT_EQ(menus[0].at.x, corner.x);
  EXPECT_EQ(menus[0].at.y, corner.y);
  EXPECT_EQ(menus[0].style, kLeftAligned);
  EXPECT_EQ(Sent(), std::vector<std::wstring>{L"vellora://$toolbar/format/Basic\\Large"});
}

TEST_F(PageMenuTest, StyleEntriesAreTranslatedAndASubmenuTitleCannotBeChosen) {
  UseStyles({"Basic", "Basic\\Large", "-----", "Novel"});
  On(tab_, [&] { LanguagePack::Instance().Load(DataFolder(L"languages") + L"\\Deutsch.xml"); });
  // The answer has to match the text as shown, so it is the German title. "Einfach" holds a
  // sub-level, so the driver leaves a note instead of choosing it and no command is sent.
  Answer("menu Einfach");
  ClickLink(L"format");
  auto menus = MenusShown();
  ASSERT_EQ(menus.size(), 1u);
  EXPECT_EQ(Outline(menus[0].items), (std::vector<std::string>{"Einfach >", "  Groß", "-----", "Roman"}));
  EXPECT_NE(menus[0].note.find(L"cannot be chosen"), std::wstring::npos);
  EXPECT_TRUE(Sent().empty());
}

TEST_F(PageMenuTest, TheCurrentModeIsCheckedAndGreyed) {
  const std::string modes =
      "<div id='tmodes'><option value='mode-default'>Browse</option><option value='mode-track'>Track</option>"
      "<option value='mode-rect'>Rectangle</option></div>";
  struct Case {
    SelectMode mode;
    int marked;  // entry shown checked and greyed, -1 none
  } cases[] = {{SelectModeTrack, 1}, {SelectModeRect, 2}, {SelectModeDefault, 0}, {SelectModeText, -1}};
  // The marked number is the entry's index: Track is 1 in Browse, Track, Rectangle. The text mode
  // has no entry here, and its -1 equals no index, so all three must be unmarked.
  for (const Case& c : cases) {
    SetMode(c.mode);
    auto menu = OpenDefined(modes, L"tmodes");
    ASSERT_TRUE(menu);
    ASSERT_EQ(menu->items.size(), 3u);
    for (int i = 0; i < 3; ++i) {
      EXPECT_EQ(menu->items[i].checked, i == c.marked) << c.mode << " entry " << i;
      EXPECT_EQ(menu->items[i].grayed, i == c.marked) << c.mode << " entry " << i;
    }
  }
  // The marked entry cannot be chosen again; another one sets its mode.
  SetMode(SelectModeTrack);
  // The menu is opened twice with Track as the current mode. The single URL below shows that the
  // greyed entry sent nothing and that only Rectangle did.
  Answer("menu Track");
  OpenDefined(modes, L"tmodes");
  Answer("menu Rectangle");
  OpenDefined(modes, L"tmodes");
  EXPECT_EQ(Sent(), std::vector<std::wstring>{L"vellora://$toolbar/mode-rect"});
  On(tab_, [&] { EXPECT_EQ(PageOf(Top(tab_))->selection->Mode(), SelectModeRect); });
}

TEST_F(PageMenuTest, AModeThatHoldsASubLevelIsCheckedButStaysOpen) {
  SetMode(SelectModeTrack);
  auto menu = OpenDefined(
      "<div id='outer'><option value='mode-track' menu='inner'>Track</option></div>"
      "<div id='inner'><option value='mode-track/fine'>Fine</option></div>",
      L"outer");
  ASSERT_TRUE(menu);
  // Checked but without the grey mark "[-]": a greyed holder could not be opened, and "Fine" would
  // be out of reach.
  EXPECT_EQ(Outline(menu->items), (std::vector<std::string>{"Track [x] >", "  Fine"}));
}

TEST_F(PageMenuTest, SubLevelsComeFromOtherDefinitionsAndOneLeadingBackIsCutOff) {
  struct Case {
    const char* what;
    std::string definitions;
    std::vector<std::string> outline;
  } cases[] = {
      {"a plain sub-level",
       "<div id='m1'><option value='a'>A</option><option value='b' menu='m2'>B</option></div>"
       "<div id='m2'><option value='b1'>B1</option><option value='b2'>B2</option></div>",
       {"A", "B >", "  B1", "  B2"}},
      {"an entry naming its own definition",
       "<div id='m1'><option value='a' menu='m1'>A</option><option value='b'>B</option></div>",
       {"A", "B"}},
      {"two definitions naming each other",
       "<div id='m1'><option value='a' menu='m2'>A</option></div>"
       "<div id='m2'><option value='x' menu='m1'>X</option><option value='y'>Y</option></div>",
       {"A >", "  X", "  Y"}},
      {"a sub-level definition that is missing or empty",
       "<div id='m1'><option value='a' menu='nowhere'>A</option><option value='b' menu='m2'>B</option></div>"
       "<div id='m2'></div>",
       {"A", "B"}},
  };
  int n = 0;
  for (Case& c : cases) {
    // Each case its own ids, as the definitions stay on the page.
    const std::string suffix = "_" + std::to_string(n++);
    // Both the ids and the menu attributes that refer to them are renamed. In the first case "m1"
    // becomes "m1_0" and "m2" becomes "m2_0"; the search goes on one character after each hit, so
    // no hit is found twice.
    std::string defs = c.definitions;
    for (const char* id : {"m1", "m2"})
      for (std::size_t at = defs.find(id); at != std::string::npos; at = defs.find(id, at + 1))
        defs.insert(at + 2, suffix);
    auto menu = OpenDefined(defs, vl::FromUtf8("m1" + suffix));
    ASSERT_TRUE(menu) << c.what;
    EXPECT_EQ(Outline(menu->items), c.outline) << c.what;
  }
  // The sub-level's entry sends its own command.
  Answer("menu B2");
  // Sent() covers the whole test, so the one URL also shows that the menus opened above without an
  // answer sent nothing.
  OpenDefined(
      "<div id='s1'><option value='a'>A</option><option value='b' menu='s2'>B</option></div>"
      "<div id='s2'><option value='font-size/+1'>B1</option><option value='font-size/-1'>B2</option></div>",
      L"s1");
  EXPECT_EQ(Sent(), std::vector<std::wstring>{L"vellora://$toolbar/font-size/-1"});
}

TEST_F(PageMenuTest, DefinitionsThatMultiplyLevelAfterLevelStillOpenAMenu) {
  // Eight definitions of eight entries, each naming the next: millions of paths through them.
  std::string defs;
  // Entries of x0 lead to x1 and so on; those of x7 name x8, which is not defined, so they hold no
  // sub-level. Followed in full, the last level alone would have 8 to the power of 8, or 16777216,
  // entries.
  for (int d = 0; d < 8; ++d) {
    defs += "<div id='x" + std::to_string(d) + "'>";
    for (int i = 0; i < 8; ++i)
      defs += "<option value='v' menu='x" + std::to_string(d + 1) + "'>E" + std::to_string(i) + "</option>";
    defs += "</div>";
  }
  auto menu = OpenDefined(defs, L"x0");
  ASSERT_TRUE(menu);
  ASSERT_GE(menu->items.size(), 8u);
  // Depth first: the first entry of every level, down to the last definition.
  for (int d = 0; d < 8; ++d) {
    // Items are listed with a holder directly before its sub-level, so item 0 is the E0 of x0 at
    // depth 0, item 1 the E0 of x1 at depth 1, down to item 7. Only this first path is checked,
    // not how many items the menu holds in total.
    EXPECT_EQ(menu->items[d].depth, d);
    EXPECT_EQ(menu->items[d].text, L"E0");
  }
}

TEST_F(PageMenuTest, AMissingDefinitionShowsNothingAndSendsNothing) {
  // The brand mark still gets a menu attribute, but no element has that id.
  auto menu = OpenDefined("", L"no-such-menu");
  EXPECT_FALSE(menu);
  EXPECT_TRUE(Sent().empty());
  On(tab_, [&] { EXPECT_TRUE(ToolboxOf()); });  // the toolbar stays as it was
}

TEST_F(PageMenuTest, RightAlignedUnlessTheElementAsksForLeft) {
  struct Case {
    const wchar_t* align;
    UINT flags;
  } cases[] = {{L"left", kLeftAligned}, {L"right", kRightAligned}, {L"", kRightAligned}, {L"centre", kRightAligned}};
  for (const Case& c : cases) {
    DefineMenu("<div id='al'><option value='a'>A</option></div>", L"al", c.align);
    RECT box{};
    // Measured after DefineMenu, which rewrites part of the toolbar page and could make an earlier
    // box wrong.
    On(tab_, [&] { box = BoxOf(ToolbarElement(L"img", 0).get()); });  // the brand's image is clicked
    driver().ClearTranscript();
    ClickBrand();
    auto menus = MenusShown();
    ASSERT_EQ(menus.size(), 1u) << vl::ToUtf8(c.align);
    const bool left = c.flags == kLeftAligned;
    // A left-aligned menu starts at the image's bottom left corner, a right-aligned one at its
    // bottom right. An empty or unknown value such as "centre" counts as right.
    const POINT corner = ToScreen({left ? box.left : box.right, box.bottom});
    EXPECT_EQ(menus[0].style, c.flags) << vl::ToUtf8(c.align);
    EXPECT_EQ(menus[0].at.x, corner.x) << vl::ToUtf8(c.align);
    EXPECT_EQ(menus[0].at.y, corner.y) << vl::ToUtf8(c.align);
  }
}

TEST_F(PageMenuTest, AClickWithoutAMenuInItsChainGoesOnToTheLink) {
  ClickLink(L"remove-images");
  EXPECT_TRUE(MenusShown().empty());
  EXPECT_EQ(Sent(), std::vector<std::wstring>{L"vellora://$toolbar/remove-images"});
}

}  // namespace
}  // namespace tbtest
