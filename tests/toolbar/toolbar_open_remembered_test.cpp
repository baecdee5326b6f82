// Removals remembered per site: what Delete hid (or Isolate kept) on one page of a host, kept by
// `--remember` or the Toolbox menu's Remember Removals, is hidden on the next page of that host by
// `vellora open --apply-remembered` or the Toolbox menu's Apply Remembered Removals (greyed where
// the host keeps nothing), not on another host's page, and a selector that finds nothing there is
// named and skipped.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "LocalHttpServer.h"
#include "TempStateFolder.h"
#include "VelloraProcess.h"

namespace {

namespace fs = std::filesystem;
using vl::test::HttpReply;
using vl::test::HttpRequestSeen;
using vl::test::LocalHttpServer;
using vltest::ExitedWith;
using vltest::Process;
using vltest::ReadText;
using vltest::RunVellora;

// A page of the site: a menu, then the story in a div without an id (so its selector is a path).
std::string SitePage(const std::string& title, const std::string& before) {
  std::string text;
  for (int i = 0; i < 12; ++i)
    text += "<p>" + title + " paragraph " + std::to_string(i) +
            ", about the harbour, the storm, the library and the volunteers, long enough to read.</p>";
  return "<html><head><title>" + title + "</title></head><body><div id=\"page\"><div class=\"menu\">Home News</div>" +
         before + "<div class=\"story main\">" + text + "</div></div></body></html>";
}

class RememberedTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(fs::exists(vltest::VelloraProgram())) << "build the vellora program first";
    work_ = fs::path(state_.path()) / "work";
    fs::create_directories(work_);
    ASSERT_TRUE(ExitedWith(RunVellora({"install", "--user"}, Out("install.err")), 0));
    pages_["/one.html"] = SitePage("One", "");
    pages_["/two.html"] = SitePage("Two", "");
    pages_["/bare.html"] =
        "<html><head><title>Bare</title></head><body><div id=\"page\"><p>Nothing.</p></div></body></html>";
    server_ = std::make_unique<LocalHttpServer>([this](const HttpRequestSeen& seen) {
      auto page = pages_.find(seen.target);
      return HttpReply::Html(page != pages_.end() ? page->second : "<html><body></body></html>");
    });
  }
  fs::path Out(const std::string& name) const { return work_ / name; }
  std::string At(const std::string& host, const std::string& path) const {
    return "http://" + host + ":" + std::to_string(server_->Port()) + path;
  }
  // The saved page after --apply-remembered, and what was said.
  std::string Applied(const std::string& url, const std::string& name, std::string* said) {
    Process run = RunVellora({"open", url, "--apply-remembered", "--save", Out(name).string()}, Out(name + ".err"));
    EXPECT_TRUE(ExitedWith(run, 0)) << run.stderrText;
    if (said) *said = run.stderrText;
    return ReadText(Out(name));
  }

  // Removes every host's file of remembered removals.
  void ForgetAll() {
    std::vector<fs::path> folders;
    for (const auto& e : fs::recursive_directory_iterator(state_.path()))
      if (e.is_directory() && e.path().filename() == "Remembered") folders.push_back(e.path());
    for (const auto& f : folders) fs::remove_all(f);
  }

  vltest::TempStateFolder state_;
  fs::path work_;
  std::map<std::string, std::string> pages_;
  std::unique_ptr<LocalHttpServer> server_;
};

constexpr const char* kHidden = "<div class=\"story main\" style=\"display: none;\">";

TEST_F(RememberedTest, ARemovalAppliesOnTheSameSiteOnly) {
  Process keep =
      RunVellora({"open", At("127.0.0.1", "/one.html"), "--do", "select-delete", "--remember"}, Out("keep.err"));
  ASSERT_TRUE(ExitedWith(keep, 0)) << keep.stderrText;
  EXPECT_NE(keep.stderrText.find("remembered 1 removal(s) for 127.0.0.1"), std::string::npos) << keep.stderrText;

  std::string said;
  EXPECT_NE(Applied(At("127.0.0.1", "/two.html"), "two.html", &said).find(kHidden), std::string::npos) << said;
  EXPECT_NE(said.find("removed 1 remembered element(s) for 127.0.0.1"), std::string::npos) << said;
  // The same page on another host name is another site.
  EXPECT_EQ(Applied(At("localhost", "/two.html"), "other.html", &said).find("display: none"), std::string::npos);
  EXPECT_NE(said.find("removed 0 remembered element(s) for localhost"), std::string::npos) << said;
}

TEST_F(RememberedTest, ASelectorThatMatchesNothingIsSkippedAndNamed) {
  ASSERT_TRUE(ExitedWith(
      RunVellora({"open", At("127.0.0.1", "/one.html"), "--do", "select-delete", "--remember"}, Out("keep.err")), 0));
  std::string said;
  // A page of the host without that place: nothing is hidden in its stead.
  EXPECT_EQ(Applied(At("127.0.0.1", "/bare.html"), "bare.html", &said).find("display: none"), std::string::npos);
  EXPECT_NE(said.find("skipped, matches nothing now: #page > div.story.main:nth-of-type(2)"), std::string::npos)
      << said;
  EXPECT_NE(said.find("removed 0 remembered element(s)"), std::string::npos) << said;
}

TEST_F(RememberedTest, TheToolbarEntryKeepsDeleteAndIsolateForTheSiteAndTheyApplyThereOnly) {
  struct Case {
    const char* command;
    const char* mark;  // in the second page of the host once applied, and not on another host
  } cases[] = {
      {"select-delete", kHidden},
      {"select-isolate", "<div id=\"readable_container\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command);
    ForgetAll();  // each case from no remembered removals
    Process keep = RunVellora({"open", At("127.0.0.1", "/one.html"), "--do", c.command, "--do", "toolbar-remember"},
                              Out("keep.err"));
    ASSERT_TRUE(ExitedWith(keep, 0)) << keep.stderrText;
    EXPECT_NE(keep.stderrText.find("message: Remembered 1 removal(s) for 127.0.0.1"), std::string::npos)
        << keep.stderrText;
    std::string said;
    const std::string two = Applied(At("127.0.0.1", "/two.html"), "two.html", &said);
    EXPECT_NE(two.find(c.mark), std::string::npos) << said;
    EXPECT_NE(two.find("Two paragraph 0"), std::string::npos);
    EXPECT_NE(said.find("removed 1 remembered element(s) for 127.0.0.1"), std::string::npos) << said;
    if (std::string(c.command) == "select-isolate") {
      EXPECT_EQ(two.find("Home News"), std::string::npos) << "the isolated page keeps the story alone";
    }
    const std::string other = Applied(At("localhost", "/two.html"), "other.html", &said);
    EXPECT_EQ(other.find(c.mark), std::string::npos);
    EXPECT_NE(other.find("Home News"), std::string::npos);
  }
}

TEST_F(RememberedTest, AnIsolateThatMatchesNothingIsSkippedAndNamedAndAPageWithoutASiteIsTold) {
  ASSERT_TRUE(ExitedWith(
      RunVellora({"open", At("127.0.0.1", "/one.html"), "--do", "select-isolate", "--remember"}, Out("keep.err")), 0));
  std::string said;
  EXPECT_EQ(Applied(At("127.0.0.1", "/bare.html"), "bare.html", &said).find("readable_container"), std::string::npos);
  EXPECT_NE(said.find("skipped, matches nothing now: isolate: #page > div.story.main:nth-of-type(2)"),
            std::string::npos)
      << said;
  const fs::path file = Out("local.html");
  std::ofstream(file) << SitePage("Local", "");
  Process local =
      RunVellora({"open", file.string(), "--do", "select-delete", "--do", "toolbar-remember"}, Out("l.err"));
  ASSERT_TRUE(ExitedWith(local, 0)) << local.stderrText;
  EXPECT_NE(local.stderrText.find("message: Removals are remembered for a web site"), std::string::npos)
      << local.stderrText;
}

TEST_F(RememberedTest, TheToolboxEntryAppliesOnTheSameSiteUndoablyAndIsGreyedElsewhere) {
  ASSERT_TRUE(ExitedWith(
      RunVellora({"open", At("127.0.0.1", "/one.html"), "--do", "select-delete", "--remember"}, Out("keep.err")), 0));
  struct Case {
    const char* host;
    const char* path;
    bool undo;
    bool chosen;       // the entry could be chosen: it was not greyed
    const char* said;  // in what the run reported
    bool hidden;       // the story is hidden in the saved page
  } cases[] = {
      {"127.0.0.1", "/two.html", false, true, "message: Applied 1 remembered removal(s) for 127.0.0.1.", true},
      {"127.0.0.1", "/two.html", true, true, "message: Applied 1 remembered removal(s) for 127.0.0.1.", false},
      {"127.0.0.1", "/bare.html", false, true,
       "Skipped, as they match nothing on this page:\n#page > div.story.main:nth-of-type(2)", false},
      {"localhost", "/two.html", false, false, "menu shown and dismissed", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.host) + c.path + (c.undo ? " then undo" : ""));
    std::vector<std::string> args{"open", At(c.host, c.path), "--answer", "menu Apply Remembered Removals",
                                  "--do", "setting"};
    if (c.undo) args.insert(args.end(), {"--do", "undo"});
    args.insert(args.end(), {"--save", Out("applied.html").string(), "--allow-empty"});
    Process run = RunVellora(args, Out("applied.err"));
    ASSERT_TRUE(ExitedWith(run, 0)) << run.stderrText;
    EXPECT_EQ(run.stderrText.find("menu: chose 32832") != std::string::npos, c.chosen) << run.stderrText;
    EXPECT_NE(run.stderrText.find(c.said), std::string::npos) << run.stderrText;
    const std::string saved = ReadText(Out("applied.html"));
    EXPECT_EQ(saved.find(kHidden) != std::string::npos, c.hidden);
    EXPECT_NE(saved.find(std::string(c.path) == "/bare.html" ? "Nothing." : "Two paragraph 0"), std::string::npos);
  }
}

}  // namespace
