// What the removing commands took, as `vellora open --report` lists it, and restore/N putting an
// entry back as an ordinary command that Undo takes back again.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "TempStateFolder.h"
#include "VelloraProcess.h"

namespace {

namespace fs = std::filesystem;
using vltest::ExitedWith;
using vltest::Process;
using vltest::ReadText;
using vltest::RunVellora;

// Runs the vellora program on a small page and checks the numbered list of removals it reports,
// and how restore/N, undo and redo change both that list and the saved page. SetUp registers the
// add-on and writes the page, and Open starts one process over it with --report added. Each run
// loads the page file anew, so a test repeats the removing command in every run and compares the
// saved files or the text on standard error.
class RemovalsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(fs::exists(vltest::VelloraProgram())) << "build the vellora program first";
    work_ = fs::path(state_.path()) / "work";
    fs::create_directories(work_);
    ASSERT_TRUE(ExitedWith(RunVellora({"install", "--user"}, Out("install.err")), 0));
    std::string paragraphs;
    for (int i = 0; i < 12; ++i)
      paragraphs += "<p>Paragraph " + std::to_string(i) +
                    " of the harbour article, with the storm, the library and the volunteers, long enough to "
                    "read like the real thing.</p>";
    text_ = paragraphs.size();
    // The ids are unquoted here but come out quoted in a saved page, which is why the tests search
    // for id="story".
    std::ofstream(page_ = Out("page.html"))
        << "<html><head><title>Harbour</title></head><body><div id=nav><a href=/a>Home</a> <a href=/b>News</a></div>"
        << "<article id=story>" << paragraphs << "</article></body></html>";
  }
  fs::path Out(const std::string& name) const { return work_ / name; }
  // Takes the arguments by value so that it can put the fixed ones in front. page_ is read on each
  // call, so a test that points it at another file switches its later runs to that file.
  Process Open(std::vector<std::string> args, const std::string& err) {
    args.insert(args.begin(), {"open", page_.string(), "--report"});
    return RunVellora(args, Out(err));
  }

  vltest::TempStateFolder state_;
  fs::path work_, page_;
  std::size_t text_ = 0;
};

TEST_F(RemovalsTest, TheReportListsWhatEachRemovingCommandTook) {
  // The page has no image, yet remove-images still takes a place in the list: Delete is entry 1
  // and RemoveImage entry 2, with a count of 0.
  Process run = Open({"--do", "select-delete", "--do", "remove-images"}, "list.err");
  ASSERT_TRUE(ExitedWith(run, 0)) << run.stderrText;
  EXPECT_NE(run.stderrText.find("1. Delete: 'Paragraph 0 of the harbour article, with the' ("), std::string::npos)
      << run.stderrText;
  EXPECT_NE(run.stderrText.find("2. RemoveImage: '0 image(s)'"), std::string::npos) << run.stderrText;
  Process grab = Open({"--do", "select-grab"}, "grab.err");
  ASSERT_TRUE(ExitedWith(grab, 0)) << grab.stderrText;
  EXPECT_NE(grab.stderrText.find("1. Grab: 'Home News Paragraph 0"), std::string::npos) << grab.stderrText;
  EXPECT_EQ(grab.stderrText.find("(0 characters)"), std::string::npos) << "the menu was taken" << grab.stderrText;
  Process none = Open({"--do", "font-size/+1"}, "none.err");
  EXPECT_NE(none.stderrText.find("removed nothing"), std::string::npos) << none.stderrText;
}

TEST_F(RemovalsTest, RestoreBringsBackWhatDeleteTookAndCanBeUndone) {
  const fs::path deleted = Out("deleted.html"), restored = Out("restored.html"), undone = Out("undone.html");
  ASSERT_TRUE(ExitedWith(Open({"--do", "select-delete", "--save", deleted.string()}, "d.err"), 0));
  ASSERT_TRUE(
      ExitedWith(Open({"--do", "select-delete", "--do", "restore/1", "--save", restored.string()}, "r.err"), 0));
  // Undo takes back the latest command alone, here the restore: after Delete, restore and undo,
  // the Delete still stands and is listed as entry 1.
  Process back =
      Open({"--do", "select-delete", "--do", "restore/1", "--do", "undo", "--save", undone.string()}, "u.err");
  ASSERT_TRUE(ExitedWith(back, 0));
  // Delete hides the article with an inline style and leaves its markup in the page, so the saved
  // file still holds the element.
  EXPECT_NE(ReadText(deleted).find("<article id=\"story\" style=\"display: none;\">"), std::string::npos);
  // Exactly the page before the Delete: the article without a trace of the hiding.
  EXPECT_NE(ReadText(restored).find("<article id=\"story\"><p>Paragraph 0"), std::string::npos) << ReadText(restored);
  EXPECT_EQ(ReadText(undone), ReadText(deleted));
  EXPECT_NE(back.stderrText.find("1. Delete: 'Paragraph 0"), std::string::npos);
  EXPECT_EQ(back.stderrText.find(", restored"), std::string::npos) << "undone, the entry is removed again";
}

// Every kind of removal, restored, gives back the saved page as it was before it; Undo takes the
// restore back to the page as the removal left it.
TEST_F(RemovalsTest, RestoreOfEveryKindGivesBackThePageBeforeItAndCanBeUndone) {
  page_ = Out("rich.html");
  std::string text;
  for (int i = 0; i < 10; ++i)
    text += "<p>Part " + std::to_string(i) + " of the lighthouse story, with the keeper, the fog and the ships.</p>";
  std::ofstream(page_) << "<html><head><title>Lighthouse</title><style>p { color: #222 }</style></head><body>"
                       // Written as a style is written back once changed, so a restored one reads the same.
                       << "<div id=nav style=\"background-image: url(bar.png);\"><a href=/a>Home</a></div>"
                       << "<article id=story><img id=pic src=pic.png alt=\"the lighthouse at dusk\">" << text
                       << "</article></body></html>";
  // Saved by the program with no command run, since saving rewrites the markup; comparing with the
  // hand-written file would show differences that no removal made.
  const fs::path before = Out("before.html");
  ASSERT_TRUE(ExitedWith(Open({"--save", before.string()}, "before.err"), 0));
  struct Case {
    const char* kind;
    std::vector<std::string> steps;
  } cases[] = {
      {"Delete", {"select-delete"}},
      {"Isolate", {"select-isolate"}},
      {"Grab", {"select-grab"}},
      {"Grab", {"select-clear", "select-grab"}},  // Auto Select's choice, found by the Grab itself
      {"RemoveImage", {"remove-images"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind + std::string(" after ") + c.steps.front());
    std::vector<std::string> args;
    for (const auto& step : c.steps) args.insert(args.end(), {"--do", step});
    // Copies args on each call, so the restore and undo steps of one run do not pile up in the
    // next. The order is the removal, then more, then --save.
    auto with = [&](std::vector<std::string> more, const fs::path& out) {
      std::vector<std::string> all = args;
      all.insert(all.end(), more.begin(), more.end());
      all.insert(all.end(), {"--save", out.string()});
      return Open(all, out.filename().string() + ".err");
    };
    const fs::path removed = Out("removed.html"), restored = Out("restored.html"), undone = Out("undone.html");
    ASSERT_TRUE(ExitedWith(with({}, removed), 0));
    // select-clear makes no entry, so entry 1 is the removal itself even where two steps led to
    // it.
    Process back = with({"--do", "restore/1"}, restored);
    ASSERT_TRUE(ExitedWith(back, 0)) << back.stderrText;
    ASSERT_TRUE(ExitedWith(with({"--do", "restore/1", "--do", "undo"}, undone), 0));
    // Without this check a removal that did nothing would pass, since restored would equal before
    // anyway.
    EXPECT_NE(ReadText(removed), ReadText(before)) << "the removal changed the page";
    EXPECT_EQ(ReadText(restored), ReadText(before));
    EXPECT_EQ(ReadText(undone), ReadText(removed));
    EXPECT_NE(back.stderrText.find("1. " + std::string(c.kind) + ": '"), std::string::npos) << back.stderrText;
    // A restored entry stays in the list with a mark, unlike an undone one, which leaves it.
    EXPECT_NE(back.stderrText.find(", restored"), std::string::npos) << back.stderrText;
  }
}

TEST_F(RemovalsTest, AnUndoneRemovalLeavesTheListAndARedoneOneComesBack) {
  Process undone = Open({"--do", "select-delete", "--do", "undo"}, "undo.err");
  ASSERT_TRUE(ExitedWith(undone, 0));
  EXPECT_NE(undone.stderrText.find("removed nothing"), std::string::npos) << undone.stderrText;
  Process redone = Open({"--do", "select-delete", "--do", "undo", "--do", "redo"}, "redo.err");
  ASSERT_TRUE(ExitedWith(redone, 0));
  EXPECT_NE(redone.stderrText.find("removed 1 time(s)"), std::string::npos) << redone.stderrText;
  EXPECT_NE(redone.stderrText.find("1. Delete: 'Paragraph 0"), std::string::npos) << redone.stderrText;
  // The list numbers what is in it: with Remove Images undone, entry 2 is no more and 1 is the Delete.
  const fs::path before = Out("before.html"), after = Out("after.html");
  ASSERT_TRUE(ExitedWith(Open({"--save", before.string()}, "b.err"), 0));
  // Delete is entry 1 and RemoveImage entry 2; undo drops entry 2, restore/2 then finds nothing
  // and is passed over, and restore/1 brings the article back, so one entry is left and the page
  // equals before.
  Process numbered = Open({"--do", "select-delete", "--do", "remove-images", "--do", "undo", "--do", "restore/2",
                           "--do", "restore/1", "--save", after.string()},
                          "n.err");
  ASSERT_TRUE(ExitedWith(numbered, 0));
  EXPECT_NE(numbered.stderrText.find("removed 1 time(s)"), std::string::npos) << numbered.stderrText;
  EXPECT_EQ(ReadText(after), ReadText(before));
}

TEST_F(RemovalsTest, RestoreOfNoSuchEntryChangesNothing) {
  const fs::path before = Out("before.html"), after = Out("after.html");
  // Here before is the page with the Delete in force, so an equal result means the bad restore
  // left the article hidden.
  ASSERT_TRUE(ExitedWith(Open({"--do", "select-delete", "--save", before.string()}, "b.err"), 0));
  // With one entry in the list, 2 is past its end, 0 comes before the first number and x is no
  // number. The run still ends with status 0.
  for (const char* n : {"restore/2", "restore/0", "restore/x"}) {
    SCOPED_TRACE(n);
    ASSERT_TRUE(ExitedWith(Open({"--do", "select-delete", "--do", n, "--save", after.string()}, "a.err"), 0));
    EXPECT_EQ(ReadText(after), ReadText(before));
  }
}

}  // namespace
