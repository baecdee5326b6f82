// `vellora open` as a user runs it: a separate process in a fresh state folder, its exit status, what
// it says on standard error and the files it writes; over the sample article and every corpus page.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "Corpus.h"
#include "TempStateFolder.h"
#include "VelloraProcess.h"
#include "host/ProductIds.h"
#include "vl/text.h"

namespace {

namespace fs = std::filesystem;

// Starts the vellora program and judges it by its status, by phrases it reports and by its output:
// 0 for a page handled, 1 for one that cannot be opened, 2 for a bad command line and 3 for a page
// without content. OpenTest gives each test its own state folder with nothing registered, so
// registration happens in the first open or by an install run beforehand. CorpusOpenTest builds on
// it to run the corpus pages in ten shards, a few processes at a time.
const std::string& kVellora = vltest::VelloraProgram();
using vltest::ExitedWith;
using vltest::Finish;
using vltest::Process;
using vltest::ReadText;
using vltest::RunVellora;
using vltest::Start;

class OpenTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(fs::exists(kVellora)) << "build the vellora program first";
    work_ = fs::path(state_.path()) / "work";
    fs::create_directories(work_);
    // No network: the corpus pages' remote images and sheets meet a closed local port at once
    // instead of waiting on name lookups, or loading whatever the internet answers today.
    ::setenv("http_proxy", "http://127.0.0.1:9", 1);
    ::setenv("https_proxy", "http://127.0.0.1:9", 1);
    ::setenv("no_proxy", "127.0.0.1,localhost", 1);
  }
  // The environment belongs to the whole test process and outlives the fixture, so the proxies are
  // removed before another test runs.
  void TearDown() override {
    for (const char* name : {"http_proxy", "https_proxy", "no_proxy"}) ::unsetenv(name);
  }
  fs::path Out(const std::string& name) const { return work_ / name; }

  vltest::TempStateFolder state_;
  fs::path work_;
};

TEST_F(OpenTest, TheReadmeCommandGrabsTheSampleArticleAndPrintsIt) {
  const std::string article = std::string(VL_SOURCE_DIR) + "/examples/article.html";
  // The first run registers the add-on for the user; the next one finds it registered.
  Process first =
      RunVellora({"open", article, "--do", "select-grab", "--print", Out("out.html").string()}, Out("1.err"));
  ASSERT_TRUE(ExitedWith(first, 0)) << first.stderrText;
  EXPECT_NE(first.stderrText.find("registering the add-on"), std::string::npos) << first.stderrText;
  EXPECT_NE(first.stderrText.find("the toolbar is shown"), std::string::npos) << first.stderrText;
  EXPECT_NE(first.stderrText.find("selected 1 item(s)"), std::string::npos) << first.stderrText;
  EXPECT_NE(first.stderrText.find("  article ("), std::string::npos) << first.stderrText;
  EXPECT_NE(first.stderrText.find("ran select-grab"), std::string::npos) << first.stderrText;
  // Soft hyphens inside the printed words show only where a line breaks.
  std::string printed = ReadText(Out("out.html"));
  // U+00AD is the two bytes C2 AD in UTF-8. Left in, they could split a phrase such as 'rebuilt
  // the shelving' and the searches below would miss it.
  for (std::size_t at; (at = printed.find("\xC2\xAD")) != std::string::npos;) printed.erase(at, 2);
  EXPECT_NE(printed.find("readable_body"), std::string::npos);
  EXPECT_NE(printed.find("rebuilt the shelving"), std::string::npos);
  for (const char* gone : {"Advertisement", "harbourfan", "Most read", "Subscribe"})
    EXPECT_EQ(printed.find(gone), std::string::npos) << gone;

  // Runs in the same state folder as the first, so the registration made there must be found and
  // not repeated.
  Process second =
      RunVellora({"open", article, "--do", "select-grab", "--print", Out("out.pdf").string()}, Out("2.err"));
  ASSERT_TRUE(ExitedWith(second, 0)) << second.stderrText;
  EXPECT_EQ(second.stderrText.find("registering"), std::string::npos);
  EXPECT_EQ(ReadText(Out("out.pdf")).rfind("%PDF", 0), 0u);
}

TEST_F(OpenTest, ARegistrationNamingAMissingLibraryIsMadeAgain) {
  ASSERT_TRUE(ExitedWith(RunVellora({"install", "--user"}, Out("install.err")), 0));
  const std::string key =
      "HKCU\\Software\\Classes\\CLSID\\" + vl::ToUtf8(vellora::IdString(vellora::CLSID_IEButton)) + "\\InprocServer32";
  // Leaves the registration in place but points it at a library that does not exist, so open has
  // to look for the file and not just for the key.
  ASSERT_TRUE(ExitedWith(RunVellora({"reg", "set", key, "@", "REG_SZ", "/nowhere/libvellora.so"}, Out("set.err")), 0));
  std::ofstream(Out("page.html")) << "<html><body><article><p>Words of an article.</p></article></body></html>";
  Process run = RunVellora({"open", Out("page.html").string()}, Out("open.err"));
  ASSERT_TRUE(ExitedWith(run, 0)) << run.stderrText;
  EXPECT_NE(run.stderrText.find("registering the add-on"), std::string::npos) << run.stderrText;
  EXPECT_NE(run.stderrText.find("the toolbar is shown"), std::string::npos) << run.stderrText;
}

TEST_F(OpenTest, CommandsRunInOrderAndMessagesAreReported) {
  std::ofstream(Out("page.html")) << "<html><body><p>Nothing here is an article.</p>"
                                     "<img id='pic' src='x.png' width='20' height='20'></body></html>";
  Process run = RunVellora({"open", Out("page.html").string(), "--do", "mode-default", "--do", "select-clear", "--do",
                            "select-isolate", "--do", "remove-images", "--save", Out("saved.html").string()},
                           Out("run.err"));
  ASSERT_TRUE(ExitedWith(run, 0)) << run.stderrText;
  const std::size_t isolate = run.stderrText.find("ran select-isolate");
  ASSERT_NE(isolate, std::string::npos) << run.stderrText;
  // A missing select-clear line fails here too, as npos is larger than any position.
  EXPECT_LT(run.stderrText.find("ran select-clear"), isolate);
  // The search starts at the isolate line, so the message has to come after it: select-clear left
  // nothing selected to isolate.
  EXPECT_NE(run.stderrText.find("message: Please select content before execute this operation.", isolate),
            std::string::npos)
      << run.stderrText;
  // Isolate had nothing to work on, so the hiding comes from remove-images, which shows that a
  // refused command does not stop the ones after it.
  EXPECT_NE(ReadText(Out("saved.html")).find("display: none"), std::string::npos);
}

TEST_F(OpenTest, BadUsageAndMissingPagesFailWithAMessage) {
  // Status 2 goes with a command line that is refused and 1 with a page that cannot be loaded.
  // args must not be empty, as failures are labelled with its last element.
  struct Case {
    std::vector<std::string> args;
    int status;
    const char* says;
  } cases[] = {
      {{"open"}, 2, "usage: vellora open PAGE"},
      {{"open", "a.html", "b.html"}, 2, "only one PAGE"},
      {{"open", "a.html", "--do"}, 2, "--do needs a value"},
      {{"open", "a.html", "--width", "0"}, 2, "--width takes"},
      {{"open", "a.html", "--width", "12x"}, 2, "--width takes"},
      {{"open", "a.html", "--print", "out.txt"}, 2, "--print writes a .pdf or .html"},
      {{"open", "a.html", "--frobnicate"}, 2, "unknown option"},
      {{"open", "a.html", "--do", "font-type/Times New Roman"}, 2, "a command has no blanks"},
      {{"open", "a.html", "--do", "select-grap"}, 2, "unknown command 'select-grap'"},
      {{"open", (fs::path(VL_SOURCE_DIR) / "no-such-page.html").string()}, 1, "cannot read"},
      {{"open", "http://127.0.0.1:1/refused.html"}, 1, "cannot open 'http://127.0.0.1:1/refused.html'"},
  };
  int n = 0;
  for (const Case& c : cases) {
    Process run = RunVellora(c.args, Out("case" + std::to_string(n++) + ".err"));
    EXPECT_TRUE(ExitedWith(run, c.status)) << c.args.back() << ": " << run.stderrText;
    EXPECT_NE(run.stderrText.find(c.says), std::string::npos) << c.args.back() << ": " << run.stderrText;
  }
}

// The corpus in shards, so each shard is a test of its own that CTest can run beside the others.
constexpr int kShards = 10;
class CorpusOpenTest : public OpenTest, public ::testing::WithParamInterface<int> {};

TEST_P(CorpusOpenTest, EveryPageIsGrabbedAndSavedWithoutACrash) {
  const fs::path corpus = vltest::CorpusArticles();
  if (!fs::is_directory(corpus)) GTEST_SKIP() << vltest::NoCorpus();
  // Registers once beforehand; otherwise the programs started together below could each find no
  // add-on and register it in the same state folder at the same time.
  ASSERT_TRUE(ExitedWith(RunVellora({"install", "--user"}, Out("install.err")), 0));
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(corpus))
    if (fs::exists(entry.path() / "source.html")) names.push_back(entry.path().filename().string());
  ASSERT_FALSE(names.empty());
  // directory_iterator gives no fixed order, and the shards may run in separate processes, so
  // sorting is what makes them agree on which shard takes which page.
  std::sort(names.begin(), names.end());
  std::vector<std::string> mine;
  // Takes every tenth name from the shard's own number on: shard 3 gets 3, 13, 23 and so on.
  // Together the shards cover each page once, and a shard whose number is past the end of a short
  // corpus gets no page and passes.
  for (std::size_t i = GetParam(); i < names.size(); i += kShards) mine.push_back(names[i]);
  constexpr std::size_t kAtOnce = 4;
  for (std::size_t from = 0; from < mine.size(); from += kAtOnce) {
    std::vector<Process> runs;
    for (std::size_t i = from; i < std::min(mine.size(), from + kAtOnce); ++i)
      runs.push_back(Start({"open", (corpus / mine[i] / "source.html").string(), "--do", "select-grab", "--save",
                            Out(mine[i] + ".html").string()},
                           Out(mine[i] + ".err")));
    // The batch is complete before pointers into runs are taken, as a push_back could move its
    // elements. All of it is finished before the next batch starts.
    for (std::size_t k = 0; k < runs.size(); ++k) {
      Finish(&runs[k]);
      const std::string& name = mine[from + k];
      EXPECT_NE(runs[k].stderrText.find("ran select-grab"), std::string::npos) << name << ": " << runs[k].stderrText;
      // A page where Auto Select finds nothing is said to be empty and not saved.
      if (runs[k].stderrText.find("selected nothing") != std::string::npos &&
          runs[k].stderrText.find("the page has no content") != std::string::npos) {
        EXPECT_TRUE(ExitedWith(runs[k], 3)) << name << ": " << runs[k].stderrText;
        EXPECT_FALSE(fs::exists(Out(name + ".html"))) << name;
        continue;
      }
      EXPECT_TRUE(ExitedWith(runs[k], 0)) << name << ": " << runs[k].stderrText;
      EXPECT_NE(ReadText(Out(name + ".html")).find("readable_body"), std::string::npos) << name;
    }
  }
}

// Range leaves out its end, giving 0 to 9. The number of shards has to equal the step through the
// names, or pages would be missed or run twice.
INSTANTIATE_TEST_SUITE_P(Shards, CorpusOpenTest, ::testing::Range(0, kShards));

}  // namespace
