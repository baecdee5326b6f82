// Language files as the pack reads them: sections, entries, escapes, lookups, and reloads that
// keep the texts in use when a file cannot be read, also while other threads translate.
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <thread>

#include "settings/LanguagePack.h"
#include "vl/com.h"

namespace {

// Each test runs between CoInitialize and CoUninitialize with its own files on disk. The process
// id in the directory name keeps two test processes running at once apart. Tests of one process
// share the name, so TearDown has to remove the directory or a later test would find the files of
// an earlier one.
class LanguagePackTest : public ::testing::Test {
 protected:
  void SetUp() override {
    CoInitialize(nullptr);
    dir_ = std::filesystem::temp_directory_path() / ("vl-langpack-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir_);
  }
  void TearDown() override {
    std::filesystem::remove_all(dir_);
    CoUninitialize();
  }
  // Writes text byte for byte: binary mode leaves line ends and UTF-8 sequences as given. The
  // stream is a temporary, closed at the end of its statement, so the file is complete before the
  // path is handed to Load. A name used twice overwrites the first file, and a name with a
  // subdirectory works because the parent path is created first.
  std::wstring File(const std::string& name, const std::string& text) {
    std::filesystem::path path = dir_ / name;
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
    return path.wstring();
  }
  std::filesystem::path dir_;
};

// The backslashes are doubled for C++, so the file itself holds a backslash and an n where the
// literal shows two backslashes and an n. The entries include traps for the lookups: one text
// twice with the first translation empty, an element spelled Item, and two sections whose names
// differ only in case.
const char* kGerman =
    "<?xml version='1.0' encoding='UTF-8'?>\n"
    "<!-- a comment before the root -->\n"
    "<language name='German' title='Deutsch' version='2.1'>\n"
    "  <section name='Menu::Highlight'>\n"
    "    <item name='more' lang1='Select More' lang2='Mehr auswählen'/>\n"
    "    <item name='empty' lang1='Clear' lang2=''/>\n"
    "    <item name='clear' lang1='Clear' lang2='Leeren'/>\n"
    "    <Item lang1='Delete' lang2='skipped: not an item element'/>\n"
    "  </section>\n"
    "  <section name='Message'>\n"
    "    <item lang1='Line one\\nline two' lang2='Zeile eins\\nZeile zwei\\tTab\\rCR \\\\n \\x'/>\n"
    "  </section>\n"
    "  <section name='Toolbar::Tip'>\n"
    "    <item name='print' lang1='' lang2='Drucken'/>\n"
    "  </section>\n"
    "  <section name='message'>\n"
    "    <item lang1='Only in the second' lang2='never reached: the first section of a name wins'/>\n"
    "  </section>\n"
    "</language>\n";

TEST_F(LanguagePackTest, FileGivesNameTitleVersionAndSections) {
  LanguagePack pack;
  // A pack that has loaded nothing reports 1.0, while one that was Reset reports an empty version,
  // as UnreadableFilesKeepTheActiveTexts checks.
  EXPECT_EQ(pack.Version(), L"1.0");
  EXPECT_EQ(pack.Name(), L"");
  // Two dots in the name show that only the last extension is cut off: Deutsch.v1.xml becomes
  // Deutsch.v1.
  std::wstring path = File("Deutsch.v1.xml", kGerman);
  ASSERT_EQ(pack.Load(path), 0);
  EXPECT_EQ(pack.Name(), L"Deutsch.v1") << "the file's base name, not the name attribute";
  EXPECT_EQ(pack.Title(), L"Deutsch");
  EXPECT_EQ(pack.Version(), L"2.1");
  EXPECT_EQ(pack.Path(), path);
  auto sections = pack.Sections();
  // Message and message are both listed, although Translate only reaches the first of them.
  ASSERT_EQ(sections.size(), 4u);
  EXPECT_EQ(sections[0].name, L"Menu::Highlight");
  // The entry with the empty lang2 is kept in the list and passed over only by the lookup. The
  // Item element is not counted.
  ASSERT_EQ(sections[0].entries.size(), 3u);
  EXPECT_EQ(sections[0].entries[0].name, L"more");
  EXPECT_EQ(sections[0].entries[0].lang2, L"Mehr auswählen");
  // Escapes are already decoded in the stored lang1, so callers look a text up with its real line
  // breaks.
  EXPECT_EQ(sections[1].entries[0].lang1, L"Line one\nline two");
}

TEST_F(LanguagePackTest, TranslateLooksUpByTextOrKey) {
  LanguagePack pack;
  ASSERT_EQ(pack.Load(File("de.xml", kGerman)), 0);
  // The key is compared with an entry's name attribute, the text with its lang1. Where nothing
  // matches, expected repeats the text, since Translate hands back what it was given.
  struct Case {
    const wchar_t *section, *text, *key, *expected;
  } cases[] = {
      {L"Menu::Highlight", L"Select More", L"", L"Mehr auswählen"},
      {L"MENU::HIGHLIGHT", L"Select More", L"", L"Mehr auswählen"},  // section names in any case
      {L"Menu::Highlight", L"select more", L"", L"select more"},     // texts exactly
      {L"Menu::Highlight", L"Clear", L"", L"Leeren"},                // an empty lang2 is passed over
      {L"Menu::Highlight", L"Delete", L"", L"Delete"},               // other element names are ignored
      {L"Menu::Toolbox", L"Select More", L"", L"Select More"},       // no such section
      {L"Message", L"Line one\nline two", L"", L"Zeile eins\nZeile zwei\tTab\rCR \\\n \\x"},
      {L"Message", L"Only in the second", L"", L"Only in the second"},  // only the first matching section
      {L"Toolbar::Tip", L"Print the page", L"print", L"Drucken"},       // by the entry's name
      {L"Toolbar::Tip", L"", L"", L""},                                 // an empty text never matches lang1 ""
      {L"Toolbar::Tip", L"Print", L"Print", L"Print"},                  // names compare exactly
  };
  for (const auto& c : cases)
    EXPECT_EQ(pack.Translate(c.section, c.text, c.key), c.expected) << c.section << " / " << c.text;
}

// Loads a full file and then a sparse one into the same pack, so that a title, version or section
// surviving from the first would show up in the checks on the second.
TEST_F(LanguagePackTest, MissingAttributesAndOtherElements) {
  LanguagePack pack;
  ASSERT_EQ(pack.Load(File("first.xml",
                           "<language title='first' version='3'>"
                           "<section name='A'><item lang1='x' lang2='1'/></section></language>")),
            0);
  // The section has no name and is stored under an empty one. Its second item has no attributes at
  // all and still counts as an entry, while the other element adds no section.
  ASSERT_EQ(pack.Load(File("bare.xml",
                           "<language><section><item lang2='no lang1'/><item/></section>"
                           "<other><item lang1='x' lang2='ignored'/></other></language>")),
            0);
  EXPECT_EQ(pack.Name(), L"bare");
  EXPECT_EQ(pack.Title(), L"");
  EXPECT_EQ(pack.Version(), L"1.0");
  auto sections = pack.Sections();
  ASSERT_EQ(sections.size(), 1u);
  EXPECT_EQ(sections[0].name, L"");
  ASSERT_EQ(sections[0].entries.size(), 2u);
  EXPECT_EQ(sections[0].entries[0].lang1, L"");
  EXPECT_EQ(sections[0].entries[0].lang2, L"no lang1");
  EXPECT_EQ(pack.Translate(L"A", L"x", L""), L"x") << "the new file's sections replace the old ones";
}

// Load returns -1 only when it is given no path and has none stored. A file that cannot be used
// still gives 0, so a caller cannot tell from the result whether the texts changed.
TEST_F(LanguagePackTest, UnreadableFilesKeepTheActiveTexts) {
  LanguagePack pack;
  EXPECT_EQ(pack.Load(L""), -1) << "no file given yet";
  EXPECT_EQ(pack.Name(), L"");
  std::wstring good = File("Deutsch.xml", kGerman);
  ASSERT_EQ(pack.Load(good), 0);
  // The failing files are loaded one after another into the same pack, so the German texts have to
  // survive all four in a row. The last one has a proper language element, but below the root,
  // where it is not looked for.
  struct Case {
    const char* what;
    std::wstring path;
  } cases[] = {
      {"missing file", (dir_ / "none.xml").wstring()},
      {"not well-formed", File("broken.xml", "<language title='x'><section name='Menu::Highlight'>")},
      {"empty file", File("empty.xml", "")},
      {"other root", File("other.xml", "<languages><language title='nested'/></languages>")},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(pack.Load(c.path), 0) << c.what;
    EXPECT_EQ(pack.Name(), L"Deutsch") << c.what;
    EXPECT_EQ(pack.Title(), L"Deutsch") << c.what;
    EXPECT_EQ(pack.Translate(L"Menu::Highlight", L"Select More", L""), L"Mehr auswählen") << c.what;
    EXPECT_EQ(pack.Path(), c.path) << c.what << ": the given path is remembered";
  }
  // The failed loads left other.xml as the stored path, so the good file is loaded again before
  // the empty path asks for a reload.
  EXPECT_EQ(pack.Load(good), 0);
  EXPECT_EQ(pack.Load(L""), 0) << "an empty path reloads the stored file";
  EXPECT_EQ(pack.Name(), L"Deutsch");

  pack.Reset();
  EXPECT_EQ(pack.Name(), L"");
  EXPECT_EQ(pack.Title(), L"");
  EXPECT_EQ(pack.Version(), L"");
  EXPECT_EQ(pack.Path(), L"");
  EXPECT_TRUE(pack.Sections().empty());
  EXPECT_EQ(pack.Translate(L"Menu::Highlight", L"Select More", L""), L"Select More");
  EXPECT_EQ(pack.Load(L""), -1) << "Reset forgets the file";
}

// A backslash forms an escape only with a lower-case n, r or t after it; otherwise it stays. Two
// backslashes and an n therefore give one backslash and a line break: the first is kept as it is,
// and the second forms the escape with the n. A backslash at the end of the text stays too.
TEST_F(LanguagePackTest, EscapeSequences) {
  struct Case {
    const wchar_t *in, *out;
  } cases[] = {
      {L"a\\nb", L"a\nb"},  {L"\\r\\n", L"\r\n"},   {L"\\t", L"\t"}, {L"\\\\n", L"\\\n"},
      {L"end\\", L"end\\"}, {L"\\x\\N", L"\\x\\N"}, {L"", L""},
  };
  for (const auto& c : cases) EXPECT_EQ(DecodeLanguageEscapes(c.in), c.out) << c.in;
}

// Tabs translate while the Options dialog switches languages: every answer is one language's, whole.
TEST_F(LanguagePackTest, ReloadsWhileOtherThreadsTranslate) {
  LanguagePack pack;
  std::string many = "<language><section name='S'>";
  // The entry that the readers ask for comes after these 200, so a German lookup has a long
  // section to walk, while the French one has a single entry.
  for (int i = 0; i < 200; ++i)
    many += "<item lang1='t" + std::to_string(i) + "' lang2='de" + std::to_string(i) + "'/>";
  many += "<item lang1='last' lang2='Deutsch'/></section></language>";
  std::wstring de = File("de.xml", many);
  std::wstring fr =
      File("fr.xml", "<language><section name='S'><item lang1='last' lang2='Francais'/></section></language>");
  // The readers only count wrong answers; the main thread checks the sum once they have all been
  // joined.
  std::atomic<bool> stop{false};
  std::atomic<int> wrong{0};
  std::vector<std::thread> readers;
  for (int r = 0; r < 4; ++r) {
    readers.emplace_back([&] {
      while (!stop) {
        std::wstring t = pack.Translate(L"s", L"last", L"");
        // The text itself is a right answer too: it comes back before the first load and after
        // each Reset.
        if (t != L"last" && t != L"Deutsch" && t != L"Francais") ++wrong;
        std::wstring name = pack.Name();
        if (name != L"" && name != L"de" && name != L"fr") ++wrong;
      }
    });
  }
  // Even rounds load German and odd rounds French. Resets fall on multiples of 7, the last at 56,
  // so the final round, 59, leaves French loaded for the checks at the end.
  for (int i = 0; i < 60; ++i) {
    EXPECT_EQ(pack.Load(i % 2 ? fr : de), 0);
    if (i % 7 == 0) pack.Reset();
  }
  // This must come before the joins, as the readers loop until they see it. The joins in turn must
  // come before the end of the test, because the readers hold references to its local variables.
  stop = true;
  for (auto& t : readers) t.join();
  EXPECT_EQ(wrong.load(), 0);
  EXPECT_EQ(pack.Name(), L"fr");
  EXPECT_EQ(pack.Translate(L"S", L"last", L""), L"Francais");
}

}  // namespace
