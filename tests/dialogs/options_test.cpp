// The Options dialog through its toolbar action: what the lists offer, what OK writes and when the
// toolbar is rebuilt.
#include <fstream>

#include "DialogTab.h"
#include "commands/PageStyles.h"
#include "dialogs/DialogEntries.h"
#include "dialogs/OptionDialog.h"

namespace cmdtest {
namespace {

using vl::DialogAction;

// Drives the Options dialog through its toolbar action and compares three things: what the
// controls showed, what the settings hold afterwards and whether the toolbar got a new window. Run
// queues the user's actions, starts the action and returns the transcript entry, whose controls
// are the dialog as opened and whose final part is the dialog as it ended. Store prepares text
// settings before a run, and Stored, Text and Value read settings back. The page styles and the
// language pack are single shared objects, so a test that changes them affects whatever reads them
// next.
class OptionsTest : public DialogTabTest {
 protected:
  // The installation's page styles, as the library's start-up loads them.
  void SetUp() override {
    // The base set-up comes first: it opens the tab and the toolbar that Run needs.
    DialogTabTest::SetUp();
    ASSERT_EQ(PageStyles::Instance().LoadPageStyles(InstalledStyles()), 0);
  }
  static std::wstring InstalledStyles() { return vl::FromUtf8(std::string(VL_BINARY_DIR) + "/data/pagestyles.xml"); }
  // Runs the action with the user's actions and final button; the dialog as the user saw it.
  vl::TranscriptEntry Run(std::vector<DialogAction> actions, int button) {
    // Queued before the action starts, since the dialog takes its answers while the action is
    // running.
    driver().QueueDialog(std::move(actions), button);
    EXPECT_EQ(On(tab_, [&] { return RunOptionsDialog(index_); }), 2);
    Idle();
    // The transcript grows with each run, so the latest entry with this template belongs to this
    // one.
    return LastDialog(kOptionDialogId);
  }
  // Tells a value that was never written from one written as empty text, which Text alone could
  // not. The look must not create the value itself, or the checks for absence would fail.
  static bool Stored(const wchar_t* path) {
    return registry_string<std::wstring>(path, HKEY_CURRENT_USER, L"", registry_value::kNoSaveOnExit).Exists();
  }
  static std::wstring Text(const settings::StringSetting& s) { return Setting(s, registry_value::kNoSaveOnExit); }
  static long Value(const settings::IntSetting& s) { return Setting(s, registry_value::kNoSaveOnExit); }
  static void Store(const settings::StringSetting& s, const std::wstring& v) {
    Setting(s, registry_value::kAlwaysSave) = v;
  }
  // Distinguishes a missing control from a list without a valid selection, so that a failed
  // comparison shows which of the two it was.
  static std::wstring Selected(const std::vector<vl::ControlSnapshot>& controls, int id) {
    const vl::ControlSnapshot* c = Control(controls, id);
    if (!c) return L"(no control)";
    return c->selection >= 0 && c->selection < static_cast<int>(c->entries.size()) ? c->entries[c->selection]
                                                                                   : L"(none)";
  }
};

TEST_F(OptionsTest, ListsOfferTheInstalledChoicesAndTheStoredOnesAreSelected) {
  vl::TranscriptEntry shown = Run({}, IDCANCEL);
  std::vector<std::wstring> languages = ListLanguages();
  ASSERT_FALSE(languages.empty());
  // After the installed names come a separator and a fixed entry that stands for no particular
  // choice.
  languages.insert(languages.end(), {L"----------", L"Default"});
  std::vector<std::wstring> styles = PageStyles::Instance().GetStyleNames();
  ASSERT_FALSE(styles.empty());
  styles.insert(styles.end(), {L"----------", L"None"});
  ASSERT_NE(Control(shown.controls, kOptionLanguageId), nullptr);
  EXPECT_EQ(Control(shown.controls, kOptionLanguageId)->entries, languages);
  EXPECT_EQ(Control(shown.controls, kOptionPageStyleId)->entries, styles);
  // Themes are looked up by name, so further ones in the list do no harm.
  std::vector<std::wstring> themes = Control(shown.controls, kOptionThemeId)->entries;
  EXPECT_NE(std::find(themes.begin(), themes.end(), L"Orange"), themes.end());
  EXPECT_NE(std::find(themes.begin(), themes.end(), L"Slate"), themes.end());
  // Nothing has been stored yet, so these are the defaults.
  EXPECT_EQ(Selected(shown.controls, kOptionLanguageId), L"Default");
  EXPECT_EQ(Selected(shown.controls, kOptionThemeId), L"Orange");
  EXPECT_EQ(Selected(shown.controls, kOptionPageStyleId), L"Novel");
  EXPECT_EQ(Control(shown.controls, kOptionAutoUpdateId)->checked, 1);
  for (const wchar_t* path :
       {settings::AutoUpdate.path, settings::Language.path, settings::PageStyleGrab.path, settings::ThemeName.path})
    EXPECT_FALSE(Stored(path)) << "cancel writes nothing: " << vl::ToUtf8(path);
}

// OK writes the check box, the language and the page style even where they did not change; the
// default language is stored as empty text. The theme is left unwritten when it stays the same.
TEST_F(OptionsTest, OnlyTheCheckBoxChangedWritesThreeValuesAndKeepsTheToolbar) {
  HWND toolbar = ToolbarWindow();
  Run({DialogAction::Check(kOptionAutoUpdateId, false)}, IDOK);
  EXPECT_EQ(Value(settings::AutoUpdate), 0);
  EXPECT_TRUE(Stored(settings::Language.path));
  EXPECT_EQ(Text(settings::Language), L"");
  EXPECT_TRUE(Stored(settings::PageStyleGrab.path));
  EXPECT_EQ(Text(settings::PageStyleGrab), L"Novel");
  EXPECT_FALSE(Stored(settings::ThemeName.path));
  // A rebuilt toolbar has a new window, so an equal handle means it was kept.
  EXPECT_EQ(ToolbarWindow(), toolbar);
}

TEST_F(OptionsTest, LanguageChoices) {
  struct Case {
    const wchar_t* choice;
    const wchar_t* stored;  // and the language in use afterwards
    bool reloads;
  } cases[] = {
      {L"Deutsch", L"Deutsch", true}, {L"Deutsch", L"Deutsch", false},  // already the one in use
      {L"Default", L"", true},        {L"Deutsch", L"Deutsch", true},
      {L"----------", L"", true},  // the separator acts as Default
  };
  // The cases build on each other and their order matters: the second needs German in use already,
  // and the fourth sets it again so that the separator has something to change.
  for (const Case& c : cases) {
    HWND toolbar = ToolbarWindow();
    Run({DialogAction::SelectEntry(kOptionLanguageId, c.choice)}, IDOK);
    EXPECT_EQ(Text(settings::Language), c.stored) << vl::ToUtf8(c.choice);
    EXPECT_EQ(LanguagePack::Instance().Name(), c.stored) << vl::ToUtf8(c.choice);
    EXPECT_EQ(ToolbarWindow() != toolbar, c.reloads) << vl::ToUtf8(c.choice);
    // A lost toolbar would also differ from the old handle, so the new one must exist.
    EXPECT_NE(ToolbarWindow(), nullptr);
  }
}

// None is stored as empty text. The separator is stored here as its own text, while the language
// list treats it as Default. A page style leaves the toolbar alone; a theme rebuilds it, but only
// when it differs from the one in use, as the second Slate shows.
TEST_F(OptionsTest, PageStyleAndThemeChoices) {
  struct Case {
    int list;
    const wchar_t* choice;
    const settings::StringSetting* setting;
    const wchar_t* stored;
    bool reloads;
  } cases[] = {
      {kOptionPageStyleId, L"None", &settings::PageStyleGrab, L"", false},
      {kOptionPageStyleId, L"----------", &settings::PageStyleGrab, L"----------", false},
      {kOptionPageStyleId, L"Basic", &settings::PageStyleGrab, L"Basic", false},
      {kOptionThemeId, L"Slate", &settings::ThemeName, L"Slate", true},
      {kOptionThemeId, L"Slate", &settings::ThemeName, L"Slate", false},
  };
  for (const Case& c : cases) {
    HWND toolbar = ToolbarWindow();
    Run({DialogAction::SelectEntry(c.list, c.choice)}, IDOK);
    EXPECT_EQ(Text(*c.setting), c.stored) << vl::ToUtf8(c.choice);
    EXPECT_EQ(ToolbarWindow() != toolbar, c.reloads) << vl::ToUtf8(c.choice);
  }
}

TEST_F(OptionsTest, ResetShowsTheDefaultsAndOnlyOkKeepsThem) {
  // All four settings are moved away from their defaults first, or a reset would change nothing
  // that could be seen.
  Store(settings::PageStyleGrab, L"Basic");
  Store(settings::ThemeName, L"Slate");
  Setting(settings::AutoUpdate, registry_value::kAlwaysSave) = 0;
  SelectLanguage(L"Deutsch");

  // Reset changes the controls alone: the final snapshot shows the defaults while the stored
  // values below are still the old ones.
  vl::TranscriptEntry shown = Run({DialogAction::Press(kOptionResetId)}, IDCANCEL);
  EXPECT_EQ(Selected(shown.controls, kOptionLanguageId), L"Deutsch");
  EXPECT_EQ(Selected(shown.final, kOptionLanguageId), L"Default");
  EXPECT_EQ(Selected(shown.final, kOptionPageStyleId), L"Novel");
  EXPECT_EQ(Selected(shown.final, kOptionThemeId), L"Orange");
  EXPECT_EQ(Control(shown.final, kOptionAutoUpdateId)->checked, 1);
  EXPECT_EQ(Text(settings::PageStyleGrab), L"Basic");
  EXPECT_EQ(Text(settings::ThemeName), L"Slate");
  EXPECT_EQ(Text(settings::Language), L"Deutsch");
  EXPECT_EQ(Value(settings::AutoUpdate), 0);

  Run({DialogAction::Press(kOptionResetId)}, IDOK);
  EXPECT_EQ(Text(settings::PageStyleGrab), L"Novel");
  EXPECT_EQ(Text(settings::ThemeName), L"Orange");
  EXPECT_EQ(Text(settings::Language), L"");
  EXPECT_EQ(Value(settings::AutoUpdate), 1);
}

TEST_F(OptionsTest, PrintOptionsShowTheStoredValuesAndOkStoresTheChangedOnes) {
  vl::TranscriptEntry plain = Run({}, IDCANCEL);
  // The position in this list is the stored number: Off is 0, After each link 1 and As numbered
  // notes 2.
  EXPECT_EQ(Control(plain.controls, kOptionLinkAddressesId)->entries,
            (std::vector<std::wstring>{L"Off", L"After each link", L"As numbered notes"}));
  EXPECT_EQ(Selected(plain.controls, kOptionLinkAddressesId), L"Off");
  EXPECT_EQ(Control(plain.controls, kOptionPaperId)->entries,
            (std::vector<std::wstring>{L"Default", L"A4", L"Letter"}));
  EXPECT_EQ(Selected(plain.controls, kOptionPaperId), L"Default");
  // With no margin set the field is empty rather than showing a number.
  EXPECT_EQ(Control(plain.controls, kOptionMarginId)->text, L"");
  EXPECT_EQ(Control(plain.controls, kOptionHeaderFooterId)->checked, 0);

  Setting(settings::PrintLinkAddresses, registry_value::kAlwaysSave) = 2;
  Setting(settings::PrintHeaderFooter, registry_value::kAlwaysSave) = 1;
  // Lower case on purpose: the stored paper is matched to the entry "Letter" regardless of case.
  Store(settings::PrintPaper, L"letter");
  Setting(settings::PrintMargin, registry_value::kAlwaysSave) = 15;
  vl::TranscriptEntry stored = Run({}, IDCANCEL);
  EXPECT_EQ(Selected(stored.controls, kOptionLinkAddressesId), L"As numbered notes");
  EXPECT_EQ(Selected(stored.controls, kOptionPaperId), L"Letter");
  EXPECT_EQ(Control(stored.controls, kOptionMarginId)->text, L"15");
  EXPECT_EQ(Control(stored.controls, kOptionHeaderFooterId)->checked, 1);

  // The blanks around the 7 are dropped before the number is read.
  Run({DialogAction::SelectEntry(kOptionLinkAddressesId, L"After each link"),
       DialogAction::SelectEntry(kOptionPaperId, L"A4"), DialogAction::SetText(kOptionMarginId, L" 7 "),
       DialogAction::Check(kOptionHeaderFooterId, false)},
      IDOK);
  EXPECT_EQ(Value(settings::PrintLinkAddresses), 1);
  EXPECT_EQ(Text(settings::PrintPaper), L"A4");
  EXPECT_EQ(Value(settings::PrintMargin), 7);
  EXPECT_EQ(Value(settings::PrintHeaderFooter), 0);

  // Back to the locale's paper and the page style's margin.
  Run({DialogAction::SelectEntry(kOptionPaperId, L"Default"), DialogAction::SetText(kOptionMarginId, L"")}, IDOK);
  EXPECT_EQ(Text(settings::PrintPaper), L"");
  // An empty margin field is stored as -1, which keeps it apart from a real margin of 0.
  EXPECT_EQ(Value(settings::PrintMargin), -1);
  // The link addresses were not touched in this run and keep the value of the run before.
  EXPECT_EQ(Value(settings::PrintLinkAddresses), 1);
}

TEST_F(OptionsTest, AMarginThatIsNoneKeepsTheDialogOpenAndStoresNothing) {
  // One above the range, one below it, one that is no number and one that is not whole.
  for (const wchar_t* bad : {L"51", L"-3", L"ten", L"1.5"}) {
    SCOPED_TRACE(vl::ToUtf8(bad));
    // Otherwise the message of the round before would count for this one.
    driver().ClearTranscript();
    vl::TranscriptEntry shown =
        Run({DialogAction::SetText(kOptionMarginId, bad), DialogAction::Check(kOptionHeaderFooterId, true)}, IDOK);
    // The refused OK leaves the dialog open, so it has to end in some other way.
    EXPECT_NE(shown.result, IDOK);
    bool told = false;
    for (auto& e : driver().Transcript())
      told |= e.kind == vl::TranscriptEntry::Kind::MessageBox && e.text.find(L"0 to 50") != std::wstring::npos;
    EXPECT_TRUE(told);
    EXPECT_FALSE(Stored(settings::PrintMargin.path));
    // The check box was valid, yet it is not stored either: the margin is checked before these
    // print settings are written.
    EXPECT_FALSE(Stored(settings::PrintHeaderFooter.path));
  }
}

// The texts shown change with the language, but the stored values do not: "Nach jedem Link" is
// still 1, and "Standard" is still empty text. Settings therefore survive a change of language.
TEST_F(OptionsTest, PrintListsSpeakTheInterfaceLanguageAndStoreTheSameValues) {
  SelectLanguage(L"Deutsch");
  vl::TranscriptEntry shown = Run({DialogAction::SelectEntry(kOptionLinkAddressesId, L"Nach jedem Link"),
                                   DialogAction::SelectEntry(kOptionPaperId, L"Letter")},
                                  IDOK);
  EXPECT_EQ(Control(shown.controls, kOptionLinkAddressesId)->entries,
            (std::vector<std::wstring>{L"Aus", L"Nach jedem Link", L"Als nummerierte Anmerkungen"}));
  EXPECT_EQ(Selected(shown.controls, kOptionPaperId), L"Standard");
  EXPECT_EQ(Value(settings::PrintLinkAddresses), 1);
  EXPECT_EQ(Text(settings::PrintPaper), L"Letter");
  Run({DialogAction::SelectEntry(kOptionPaperId, L"Standard")}, IDOK);
  EXPECT_EQ(Text(settings::PrintPaper), L"");
}

// Default and None close their lists in English even under German, unlike the paper list, whose
// Default becomes "Standard".
TEST_F(OptionsTest, FixedEntriesStayUntranslated) {
  SelectLanguage(L"Deutsch");
  vl::TranscriptEntry shown = Run({}, IDCANCEL);
  EXPECT_EQ(Control(shown.controls, kOptionAutoUpdateId)->text, L"Jede Woche automatisch nach neuen Versionen suchen");
  EXPECT_EQ(Control(shown.controls, kOptionLanguageId)->entries.back(), L"Default");
  EXPECT_EQ(Control(shown.controls, kOptionPageStyleId)->entries.back(), L"None");
}

TEST_F(OptionsTest, WithoutPageStylesOnlyNoneIsOffered) {
  std::filesystem::path empty = pages_ / "nostyles.xml";
  std::ofstream(empty) << "<?xml version=\"1.0\"?><styles></styles>";
  // A file without any style is valid and loads as an empty set.
  ASSERT_EQ(PageStyles::Instance().LoadPageStyles(empty.wstring()), 0);
  vl::TranscriptEntry shown = Run({}, IDCANCEL);
  // Put back before the checks, because the styles are shared with whatever runs next.
  PageStyles::Instance().LoadPageStyles(InstalledStyles());
  // With no names to separate, the separator line is left out as well.
  EXPECT_EQ(Control(shown.controls, kOptionPageStyleId)->entries, std::vector<std::wstring>{L"None"});
  EXPECT_EQ(Selected(shown.controls, kOptionPageStyleId), L"(none)") << "the stored Novel is not there";
}

}  // namespace
}  // namespace cmdtest
