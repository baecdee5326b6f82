// The languages folder: which files count as languages, the shipped files, and the language the
// registry names at start-up and after a choice in a menu or the Options dialog.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "TempStateFolder.h"
#include "settings/DataFolder.h"
#include "settings/LanguagePack.h"
#include "settings/Settings.h"
#include "vl/com.h"
#include "vl/text.h"

namespace {

using Names = std::vector<std::wstring>;

Names Sorted(Names names) {
  std::sort(names.begin(), names.end());
  return names;
}

std::wstring Shipped(const char* name) {
  return std::filesystem::path(std::string(VL_BINARY_DIR) + "/data/languages/" + name).wstring();
}

// Reads without saving, so looking at the setting does not change what a later check finds.
std::wstring StoredLanguage() { return Setting(settings::Language, registry_value::kNoSaveOnExit).value(); }
// The tests rely on the name being in the registry when this statement ends, because
// LoadStartupLanguage and SelectLanguage read or replace it there.
void StoreLanguage(const std::wstring& name) { Setting(settings::Language, registry_value::kAlwaysSave) = name; }

// LanguagePack::Instance is shared by the whole process, so a language loaded in one test would
// still be active in the next. TearDown resets it, and state_ holds the files and settings that a
// test creates.
class LanguageFilesTest : public ::testing::Test {
 protected:
  void SetUp() override { CoInitialize(nullptr); }
  void TearDown() override {
    // Reset runs while COM is still initialised, so it has to stay ahead of CoUninitialize.
    LanguagePack::Instance().Reset();
    CoUninitialize();
  }
  vltest::TempStateFolder state_;
};

TEST_F(LanguageFilesTest, ListsXmlFilesWithoutFolderAndEnding) {
  std::filesystem::path dir = std::filesystem::path(state_.path()) / "langs";
  // Creates langs together with a folder whose name ends in .xml. The ending alone must not make
  // it a language.
  std::filesystem::create_directories(dir / "Folder.xml");
  for (const char* f : {"Deutsch.xml", "Français.xml", "notes.txt", "backup.xml.bak", "a.b.xml"})
    std::ofstream(dir / f) << "<language/>";
  // Just the last ending is cut, so a.b.xml becomes a.b, and backup.xml.bak does not count because
  // .xml is not at its end.
  Names expected{L"Deutsch", L"Français", L"a.b"};
  EXPECT_EQ(Sorted(ListLanguagesIn(dir.wstring())), Sorted(expected));
  EXPECT_EQ(Sorted(ListLanguagesIn(dir.wstring() + L"/")), Sorted(expected))
      << "a separator is added only when missing";
  EXPECT_TRUE(ListLanguagesIn((dir / "missing").wstring()).empty());
  EXPECT_TRUE(ListLanguagesIn((dir / "Folder.xml").wstring()).empty());
}

TEST_F(LanguageFilesTest, ShippedLanguagesAreListedAndComplete) {
  Names shipped = ListLanguages();
  ASSERT_NE(std::find(shipped.begin(), shipped.end(), L"English"), shipped.end());
  ASSERT_NE(std::find(shipped.begin(), shipped.end(), L"Deutsch"), shipped.end());
  // Two separate packs allow the languages to be compared side by side and leave the shared
  // instance as it is.
  LanguagePack english, german;
  // Load returns 0 on success.
  ASSERT_EQ(english.Load(LanguageFilePath(L"English")), 0);
  ASSERT_EQ(english.Name(), L"English");
  ASSERT_EQ(german.Load(Shipped("Deutsch.xml")), 0);
  ASSERT_EQ(german.Name(), L"Deutsch");
  EXPECT_EQ(german.Title(), L"Deutsch");
  auto sections = english.Sections();
  for (const char* needed : {"Dialog::About", "Dialog::Grab", "Dialog::Options", "Menu::Toolbox", "Menu::PageStyle",
                             "Menu::Highlight", "Toolbar::Tip", "Toolbar::Button", "Message"}) {
    std::wstring name(needed, needed + std::strlen(needed));
    EXPECT_TRUE(std::any_of(sections.begin(), sections.end(), [&](const auto& s) { return s.name == name; })) << needed;
  }
  // Walks the English entries and looks each one up in the German pack, so a text added to the
  // English file without a German counterpart fails here.
  for (const auto& section : sections) {
    for (const auto& e : section.entries) {
      // "#caption#" is a lookup key and not a text to show, so its English value is not compared
      // with it. For the same reason the German answer must not be the key itself.
      if (e.lang1 != L"#caption#") {
        EXPECT_EQ(e.lang2, e.lang1) << "English is its own source text";
      }
      std::wstring de = german.Translate(section.name, e.lang1, L"");
      EXPECT_FALSE(de.empty());
      if (e.lang1 == L"#caption#") {
        EXPECT_NE(de, L"#caption#") << vl::ToUtf8(section.name);
      }
      // A text without a translation comes back unchanged, so an answer equal to the source means
      // that German is missing. "OK" and "Auto" are exempt because they read the same in both
      // languages.
      EXPECT_TRUE(de != e.lang1 || e.lang1 == L"OK" || e.lang1 == L"Auto")
          << "no German for " << vl::ToUtf8(section.name) << ": " << vl::ToUtf8(e.lang1);
    }
  }
}

TEST_F(LanguageFilesTest, StartUpLoadsTheStoredLanguage) {
  // LoadStartupLanguage takes no argument and returns nothing here; its effect shows in this
  // shared pack. The steps build on each other: Deutsch has to be active before the unreadable
  // name is tried.
  LanguagePack& pack = LanguagePack::Instance();
  LoadStartupLanguage();
  EXPECT_EQ(pack.Name(), L"") << "nothing stored: the built-in English";
  StoreLanguage(L"Deutsch");
  LoadStartupLanguage();
  EXPECT_EQ(pack.Name(), L"Deutsch");
  EXPECT_EQ(pack.Translate(L"Menu::Highlight", L"Delete", L""), L"Löschen");
  StoreLanguage(L"NoSuchLanguage");
  LoadStartupLanguage();
  EXPECT_EQ(pack.Name(), L"Deutsch") << "an unreadable file keeps the texts in use";
  StoreLanguage(L"");
  LoadStartupLanguage();
  EXPECT_EQ(pack.Name(), L"");
  EXPECT_EQ(pack.Translate(L"Menu::Highlight", L"Delete", L""), L"Delete");
}

TEST_F(LanguageFilesTest, ChoosingALanguageStoresWhatIsActive) {
  LanguagePack& pack = LanguagePack::Instance();
  // A name that is neither active nor chosen below, so the later check shows that SelectLanguage
  // really replaced it.
  StoreLanguage(L"Stale");
  EXPECT_EQ(SelectLanguage(L"Deutsch"), L"Deutsch");
  EXPECT_EQ(StoredLanguage(), L"Deutsch");
  // The section is written "message" here and "Message" further down; both must find it, so
  // section names are matched without regard to case.
  EXPECT_EQ(pack.Translate(L"message", L"Vellora for IE", L""), L"Vellora für IE");

  // The result is the name of the language that is active afterwards, not the one asked for. A
  // caller that marks the choice in a menu has to use the returned name.
  EXPECT_EQ(SelectLanguage(L"Missing"), L"Deutsch") << "the choice does not stick when the file is unreadable";
  EXPECT_EQ(StoredLanguage(), L"Deutsch");

  // The active language is not read again: a copy loaded from elsewhere under the same name stays.
  std::filesystem::path copy = std::filesystem::path(state_.path()) / "Deutsch.xml";
  // The different title is what tells this copy from the shipped file of the same name. The
  // temporary stream is closed at the end of the statement, so Load sees the complete file.
  std::ofstream(copy) << "<language title='copy'><section name='Message'/></language>";
  ASSERT_EQ(pack.Load(copy.wstring()), 0);
  // Removes the stored name while the pack stays active, so that finding Deutsch in the registry
  // afterwards proves a new write.
  StoreLanguage(L"");
  EXPECT_EQ(SelectLanguage(L"Deutsch"), L"Deutsch");
  // Had SelectLanguage loaded the shipped file again, the title would be Deutsch.
  EXPECT_EQ(pack.Title(), L"copy");
  EXPECT_EQ(StoredLanguage(), L"Deutsch") << "but its name is stored again";

  EXPECT_EQ(SelectLanguage(L""), L"");
  EXPECT_EQ(pack.Name(), L"");
  EXPECT_EQ(StoredLanguage(), L"");
  EXPECT_EQ(pack.Translate(L"Message", L"Vellora for IE", L""), L"Vellora for IE");
}

}  // namespace
