// The test snapshot over a real tab: the files in the user's Test folder, and the refusals.
#include <set>

#include "OutputTab.h"
#include "output/TestSnapshot.h"
#include "settings/DataFolder.h"
#include "vl/winfiles.h"

namespace outtest {
namespace {

// Runs the save command over a real tab and compares what lands in the Test folder, and what the
// user is told, with what was marked or highlighted on the page.
class SnapshotTest : public OutputTest {
 protected:
  // Only names the folder and does not create it, so a test that expects files must create it
  // first.
  fs::path TestFolder() const { return fs::path(vl::ToPosixPath(DataFolder(L"UserData"))) / "Test"; }
  // The result is the route's own, and the tests get 2 for a saved snapshot, a refusal and a
  // missing folder alike, so files and messages have to be checked separately.
  int Snapshot(Tab* tab) {
    return On(tab, [&] { return RouteCommand(L"command-save-test", index_); });
  }
};

// The content type mixes case and has spaces around the semicolon and the equals sign, so a plain
// search for "charset=iso-8859-1" would miss it. The "side" paragraph is there to tell the whole
// page from the marked part.
const char* kLatin =
    "<html><head><title>Latin page</title>"
    "<meta http-equiv=\"Content-Type\" content=\"TEXT/HTML ; Charset = iso-8859-1\"></head>"
    "<body><p id=main>Main text here</p><p id=side>side</p></body></html>";

TEST_F(SnapshotTest, ThreeFilesWithOneBaseNameAndTheCharsetMadeUtf8) {
  Tab* tab = OpenPage(kLatin);
  On(tab, [&] { MarkText(tab, L"main"); });
  fs::create_directories(TestFolder());
  EXPECT_EQ(Snapshot(tab), 2);
  EXPECT_TRUE(Messages().empty());

  std::vector<fs::path> files = FilesIn(TestFolder());
  ASSERT_EQ(files.size(), 3u);
  std::string base = files[0].stem().string();
  EXPECT_EQ(base.size(), 8u);
  EXPECT_EQ(base[0], 'A');
  // Three files with three different extensions in the set mean that no extension occurs twice.
  std::set<std::string> extensions;
  for (const fs::path& f : files) {
    EXPECT_EQ(f.stem().string(), base);
    extensions.insert(f.extension().string());
  }
  EXPECT_EQ(extensions, (std::set<std::string>{".htm", ".html", ".txt"}));

  std::string url = vl::ToUtf8(Page("page.html", kLatin));
  // The text file holds the address, base name, title, a rule and the marked text, parted by CRLF,
  // with no line break at the end.
  EXPECT_EQ(Read(TestFolder() / (base + ".txt")), url + "\r\n" + base + "\r\nLatin page\r\n=====\r\nMain text here");
  for (const char* ext : {".html", ".htm"}) {
    std::string markup = Read(TestFolder() / (base + ext));
    // The closing quote in the search pins the end of the value, so leftovers of the old charset
    // behind "utf-8" would fail.
    EXPECT_NE(markup.find("text/html; charset=utf-8\""), std::string::npos) << ext << ": " << markup;
    EXPECT_EQ(markup.find("iso-8859-1"), std::string::npos) << ext;
    EXPECT_NE(markup.find("side"), std::string::npos) << ext;  // the whole page, not the marked text
  }

  // A second snapshot gets a base name of its own.
  EXPECT_EQ(Snapshot(tab), 2);
  std::vector<fs::path> after = FilesIn(TestFolder());
  // Three old files and three new ones: had the second snapshot reused the base name, it would
  // have overwritten the first and left three.
  ASSERT_EQ(after.size(), 6u);
  std::set<std::string> bases;
  for (const fs::path& f : after) bases.insert(f.stem().string());
  EXPECT_EQ(bases.size(), 2u);
}

TEST_F(SnapshotTest, RefusalsWriteNothing) {
  struct Case {
    const char* what;
    bool highlight, mark;
    const wchar_t* message;
  } cases[] = {
      {"highlighted and marked", true, true, kSnapshotHighlightedMessage},
      {"nothing marked", false, false, kSnapshotNoTextMessage},
  };
  fs::create_directories(TestFolder());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    vl::UiDriver::Instance().ClearTranscript();
    Tab* tab = OpenPage(kLatin);
    On(tab, [&] {
      if (c.mark) MarkText(tab, L"main");
      if (c.highlight) Highlight(tab, L"side");
    });
    EXPECT_EQ(Snapshot(tab), 2);
    EXPECT_EQ(Messages(), std::vector<std::wstring>{c.message});
    EXPECT_TRUE(FilesIn(TestFolder()).empty());
    // The next case opens the page again, so no mark or highlight carries over to it.
    CloseTabs();
  }
}

TEST_F(SnapshotTest, WithoutATestFolderNothingIsWrittenAndNothingIsSaid) {
  Tab* tab = OpenPage(kLatin);
  On(tab, [&] { MarkText(tab, L"main"); });
  // Removing a folder that does not exist is no error, so this holds whether or not something made
  // it earlier.
  fs::remove_all(TestFolder());
  EXPECT_EQ(Snapshot(tab), 2);
  EXPECT_TRUE(Messages().empty());
  EXPECT_FALSE(fs::exists(TestFolder()));
}

// In the second case both declarations change, not just the first, and each comes out in lower
// case with one space after the semicolon. A type without a charset stays as it is, and so does
// "charsets=x", because the name must match in full.
TEST(RewriteContentTypeTest, EveryDeclarationWhateverItsCase) {
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {
      {"content=\"text/html; charset=windows-1252\"", "content=\"text/html; charset=utf-8\""},
      {"content=\"Text/HTML;CHARSET=koi8-r\" a=\"text/html;charset=x\"",
       "content=\"text/html; charset=utf-8\" a=\"text/html; charset=utf-8\""},
      {"content=\"text/html\"", "content=\"text/html\""},
      {"content=\"text/html; charsets=x\"", "content=\"text/html; charsets=x\""},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(RewriteContentType(c.in), c.out) << c.in;
}

}  // namespace
}  // namespace outtest
