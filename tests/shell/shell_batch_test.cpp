// `vellora batch` as a user runs it: many pages, each in a process of its own, a report that says what
// became of each, and a second run that does only what is left.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "Corpus.h"
#include "LocalHttpServer.h"
#include "TempStateFolder.h"
#include "VelloraProcess.h"

namespace {

namespace fs = std::filesystem;
using vltest::ExitedWith;
using vltest::Process;
using vltest::ReadText;
using vltest::RunVellora;

class BatchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    work_ = fs::path(state_.path()) / "work";
    out_ = work_ / "out";
    fs::create_directories(work_);
    // No network: the corpus pages' remote images and sheets meet a closed local port; the test's own
    // server is reached directly.
    ::setenv("http_proxy", "http://127.0.0.1:9", 1);
    ::setenv("https_proxy", "http://127.0.0.1:9", 1);
    ::setenv("no_proxy", "127.0.0.1,localhost", 1);
  }
  void TearDown() override {
    for (const char* name : {"http_proxy", "https_proxy", "no_proxy"}) ::unsetenv(name);
  }
  fs::path WriteList(const std::vector<std::string>& lines) {
    const fs::path list = work_ / "pages.txt";
    std::ofstream out(list);
    for (const auto& l : lines) out << l << "\n";
    return list;
  }
  Process Batch(std::vector<std::string> args, const std::string& log) {
    args.insert(args.begin(), "batch");
    return RunVellora(args, work_ / log);
  }
  // The report's last line for each page.
  std::map<std::string, nlohmann::json> Report(std::size_t* lines = nullptr) {
    std::map<std::string, nlohmann::json> byPage;
    std::istringstream in(ReadText(out_ / "report.jsonl"));
    std::size_t n = 0;
    for (std::string line; std::getline(in, line); ++n) {
      auto j = nlohmann::json::parse(line);
      byPage[j["page"].get<std::string>()] = j;
    }
    if (lines) *lines = n;
    return byPage;
  }
  std::set<std::string> Outputs(const char* ext) {
    std::set<std::string> names;
    for (const auto& e : fs::directory_iterator(out_))
      if (e.path().extension() == ext) names.insert(e.path().filename().string());
    return names;
  }

  vltest::TempStateFolder state_;
  fs::path work_, out_;
};

TEST_F(BatchTest, CorpusPagesWithAnUnreadableAndAnEmptyOne) {
  const auto corpus = vltest::CorpusSources(17);
  if (corpus.size() < 17) GTEST_SKIP() << vltest::NoCorpus();
  const std::string unreadable = (work_ / "no-such-page.html").string();
  const std::string empty = (work_ / "empty.html").string();
  std::ofstream(empty).close();
  std::vector<std::string> lines = {"# nineteen pages", ""};
  for (const auto& p : corpus) lines.push_back(p.string());
  lines.insert(lines.begin() + 5, unreadable);
  lines.push_back(empty);
  const fs::path list = WriteList(lines);

  // The default deadline: a real page is never stopped by it, even on a machine running every test at
  // once under the sanitizers (the slowest took 54 s there).
  Process first = Batch({list.string(), "--out", out_.string(), "--jobs", "4"}, "first.err");
  EXPECT_TRUE(ExitedWith(first, 1)) << first.stderrText;
  std::size_t lineCount = 0;
  auto report = Report(&lineCount);
  EXPECT_EQ(lineCount, 19u);
  ASSERT_EQ(report.size(), 19u) << first.stderrText;

  const auto pdfs = Outputs(".pdf");
  EXPECT_EQ(pdfs.size(), 17u) << first.stderrText;
  for (const auto& p : corpus) {
    const nlohmann::json& r = report[p.string()];
    EXPECT_EQ(r["status"], "ok") << p << ": " << r.dump();
    ASSERT_TRUE(r["output"].is_string()) << r.dump();
    const std::string output = r["output"];
    // Every corpus page is a source.html; the folder's name tells them apart.
    EXPECT_EQ(output, p.parent_path().filename().string() + "-source.pdf");
    EXPECT_EQ(ReadText(out_ / output).rfind("%PDF", 0), 0u) << output;
    EXPECT_GT(r["text"].get<long long>(), 0) << r.dump();
    EXPECT_GE(r["seconds"].get<double>(), 0.0);
  }
  EXPECT_EQ(report[unreadable]["status"], "failed");
  EXPECT_NE(report[unreadable]["reason"].get<std::string>().find("No such file or directory"), std::string::npos)
      << report[unreadable].dump();
  EXPECT_EQ(report[empty]["status"], "empty") << report[empty].dump();
  // An empty result is not written: no text to count, or none counted.
  EXPECT_TRUE(report[empty]["text"].is_null() || report[empty]["text"] == 0) << report[empty].dump();
  // Not a terminal: one line per page.
  EXPECT_NE(first.stderrText.find("[19/19]"), std::string::npos) << first.stderrText;
  EXPECT_NE(first.stderrText.find("17 ok, 1 empty, 1 failed"), std::string::npos) << first.stderrText;

  // Again: nothing is worked on, nothing is added, the verdict is the same.
  const auto written = fs::last_write_time(out_ / *pdfs.begin());
  Process again = Batch({list.string(), "--out", out_.string()}, "again.err");
  EXPECT_TRUE(ExitedWith(again, 1)) << again.stderrText;
  EXPECT_NE(again.stderrText.find("(19 done before this run)"), std::string::npos) << again.stderrText;
  EXPECT_EQ(again.stderrText.find("[1/"), std::string::npos) << again.stderrText;
  Report(&lineCount);
  EXPECT_EQ(lineCount, 19u);
  EXPECT_EQ(fs::last_write_time(out_ / *pdfs.begin()), written);
}

// A server that never answers: the page is stopped at the deadline (well before the loader's own limit
// of a minute), counted failed, and a second run does not ask the server again.
TEST_F(BatchTest, APageThatNeverAnswersIsStoppedAtTheDeadline) {
  vl::test::LocalHttpServer silent([](const vl::test::HttpRequestSeen&) {
    vl::test::HttpReply reply;
    reply.neverAnswer = true;
    return reply;
  });
  const std::string hanging = silent.Url("/slow/story.html");
  const fs::path list = WriteList({hanging});
  Process first = Batch({list.string(), "--out", out_.string(), "--timeout", "3"}, "first.err");
  EXPECT_TRUE(ExitedWith(first, 1)) << first.stderrText;
  auto report = Report();
  ASSERT_EQ(report.size(), 1u) << first.stderrText;
  EXPECT_EQ(report[hanging]["status"], "failed");
  EXPECT_NE(report[hanging]["reason"].get<std::string>().find("stopped after the page deadline of 3 s"),
            std::string::npos)
      << report[hanging].dump();
  EXPECT_TRUE(report[hanging]["output"].is_null());
  EXPECT_NE(first.stderrText.find("0 ok, 0 empty, 1 failed"), std::string::npos) << first.stderrText;
  const std::size_t asked = silent.Requests().size();
  EXPECT_LE(asked, 1u);

  Process again = Batch({list.string(), "--out", out_.string(), "--timeout", "3"}, "again.err");
  EXPECT_TRUE(ExitedWith(again, 1)) << again.stderrText;
  EXPECT_NE(again.stderrText.find("(1 done before this run)"), std::string::npos) << again.stderrText;
  EXPECT_EQ(again.stderrText.find("[1/"), std::string::npos) << again.stderrText;
  EXPECT_EQ(silent.Requests().size(), asked) << "the silent server was asked again";
}

TEST_F(BatchTest, AListWithCommentsSavedAsHtmlThenMorePages) {
  const fs::path a = work_ / "a" / "story.html", b = work_ / "b" / "story.html", c = work_ / "notes.HTM";
  for (const fs::path& p : {a, b, c}) {
    fs::create_directories(p.parent_path());
    fs::copy_file(fs::path(VL_SOURCE_DIR) / "examples" / "article.html", p);
  }
  const fs::path list = WriteList({"# one story, twice", a.string(), "", "   " + a.string() + "  "});
  Process first =
      Batch({list.string(), "--out=" + out_.string(), "--save", "--do", "select-grab", "--jobs=2"}, "1.err");
  ASSERT_TRUE(ExitedWith(first, 0)) << first.stderrText;
  EXPECT_EQ(Outputs(".html"), (std::set<std::string>{"story.html"}));
  EXPECT_NE(ReadText(out_ / "story.html").find("readable_body"), std::string::npos);
  auto report = Report();
  ASSERT_EQ(report.size(), 1u);
  EXPECT_GT(report[a.string()]["selected"].get<long long>(), 50) << report[a.string()].dump();

  // Pages added to the list are the only ones worked on; the first keeps its name although another
  // story.html now comes beside it.
  WriteList({a.string(), b.string(), c.string()});
  Process second = Batch({list.string(), "--out", out_.string(), "--save", "--do", "select-grab"}, "2.err");
  ASSERT_TRUE(ExitedWith(second, 0)) << second.stderrText;
  EXPECT_NE(second.stderrText.find("2 page(s) to do, 1 done before"), std::string::npos) << second.stderrText;
  EXPECT_EQ(Outputs(".html"), (std::set<std::string>{"story.html", "b-story.html", "notes.html"}));
  report = Report();
  EXPECT_EQ(report[a.string()]["output"], "story.html");
  EXPECT_EQ(report[b.string()]["output"], "b-story.html");
}

TEST_F(BatchTest, BadUsageIsRefused) {
  const fs::path list = WriteList({"# nothing but a comment"});
  struct Case {
    std::vector<std::string> args;
    const char* says;
  } cases[] = {
      {{list.string()}, "--out DIR is needed"},
      {{list.string(), "--out", out_.string()}, "names no pages"},
      {{(work_ / "missing.txt").string(), "--out", out_.string()}, "No such file or directory"},
      {{list.string(), "--out", out_.string(), "--jobs", "0"}, "--jobs takes"},
      {{list.string(), "--out", out_.string(), "--print", "--save"}, "do not go together"},
      {{list.string(), "--out", out_.string(), "--do", "select-grap"}, "unknown command 'select-grap'"},
  };
  for (const Case& c : cases) {
    Process run = Batch(c.args, "usage.err");
    EXPECT_TRUE(ExitedWith(run, 2)) << c.says << ": " << run.stderrText;
    EXPECT_NE(run.stderrText.find(c.says), std::string::npos) << run.stderrText;
  }
}

}  // namespace
