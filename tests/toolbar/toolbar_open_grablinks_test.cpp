// `vellora open PAGE --do select-grab-links --answer ...` as a user runs it: a separate process in a
// fresh state folder, the linked pages served from 127.0.0.1, the progress it reports on standard
// error while the pages arrive, and the merged page it saves.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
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

const std::string& kVellora = vltest::VelloraProgram();
using vltest::ReadText;
using vltest::RunVellora;
using Finished = vltest::Process;

// The "vellora: Grab Links: N of M pages fetched" lines, in the order printed.
std::vector<std::string> ProgressLines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);)
    if (line.rfind("vellora: Grab Links: ", 0) == 0) lines.push_back(line);
  return lines;
}

// A page whose main content the content finder picks: a long article beside a short menu.
std::string Article(const std::string& title, const std::string& words) {
  std::string text;
  for (int i = 0; i < 12; ++i) text += words + " ";
  return "<html><head><title>" + title +
         "</title></head><body><div id=\"menu\"><a href=\"/\">home</a></div>"
         "<div id=\"story\"><p>" +
         text + "</p><p>" + text + "</p></div></body></html>";
}

class OpenGrabLinksTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(fs::exists(kVellora)) << "build the vellora program first";
    work_ = fs::path(state_.path()) / "work";
    fs::create_directories(work_);
    server_ = std::make_unique<LocalHttpServer>([this](const HttpRequestSeen& seen) {
      auto reply = replies_.find(seen.target);
      if (reply != replies_.end()) return reply->second;
      HttpReply missing = HttpReply::Html("<html><head><title>Not here</title></head><body></body></html>");
      missing.status = 404;
      missing.reason = "Not Found";
      return missing;
    });
  }
  void TearDown() override { server_.reset(); }

  // The start page, linking to each path in order under the given titles.
  void ServeIndex(const std::vector<std::pair<std::string, std::string>>& links) {
    std::string body;
    for (const auto& [url, title] : links) body += "<p><a href=\"" + url + "\">" + title + "</a></p>";
    replies_["/index.html"] =
        HttpReply::Html("<html><head><title>Index of the stories</title></head><body>" + body + "</body></html>");
  }
  void Serve(const std::string& path, HttpReply reply) { replies_[path] = std::move(reply); }

  // vellora open on the index page, the dialog answered with OK, the result saved to saved.html.
  Finished GrabLinks() {
    return RunVellora({"open", server_->Url("/index.html"), "--do", "select-grab-links", "--answer", "dialog end 1",
                       "--save", Saved().string()},
                      work_ / "open.err");
  }
  fs::path Saved() const { return work_ / "saved.html"; }

  vltest::TempStateFolder state_;
  fs::path work_;
  std::map<std::string, HttpReply> replies_;  // written before the server is asked
  std::unique_ptr<LocalHttpServer> server_;
};

TEST_F(OpenGrabLinksTest, TheLinkedPagesAreMergedInTheirOrderWithProgressOnStandardError) {
  ServeIndex({{server_->Url("/one.html"), "The first story of the day"},
              {server_->Url("/two.html"), "The second story of the day"},
              {server_->Url("/three.html"), "The third story of the day"}});
  Serve("/one.html", HttpReply::Html(Article("Story one", "alpha words of the first")));
  HttpReply slow = HttpReply::Html(Article("Story two", "bravo words of the second"));
  slow.delay = std::chrono::milliseconds(700);  // arrives after the third: the order is the links', not arrival's
  Serve("/two.html", slow);
  Serve("/three.html", HttpReply::Html(Article("Story three", "charlie words of the third")));

  Finished run = GrabLinks();
  ASSERT_TRUE(vltest::ExitedWith(run, 0)) << run.stderrText;
  // The dialog proposes the page itself and its three links: four pages are asked for.
  const auto progress = ProgressLines(run.stderrText);
  ASSERT_FALSE(progress.empty()) << run.stderrText;
  EXPECT_EQ(progress.back(), "vellora: Grab Links: 4 of 4 pages fetched") << run.stderrText;
  EXPECT_LT(run.stderrText.find(progress.back()), run.stderrText.find("vellora: ran select-grab-links"))
      << "the command ends when its pages are in";
  EXPECT_LT(run.stderrText.find("vellora: ran select-grab-links"), run.stderrText.find("vellora: saved"));

  const std::string saved = ReadText(Saved());
  EXPECT_NE(saved.find("readable_body"), std::string::npos) << saved;
  EXPECT_EQ(saved.find("Loading ..."), std::string::npos) << "every section is filled: " << saved;
  const std::size_t one = saved.find("alpha words of the first");
  const std::size_t two = saved.find("bravo words of the second");
  const std::size_t three = saved.find("charlie words of the third");
  ASSERT_NE(one, std::string::npos) << saved;
  ASSERT_NE(two, std::string::npos) << saved;
  ASSERT_NE(three, std::string::npos) << saved;
  EXPECT_LT(one, two);
  EXPECT_LT(two, three);
  for (const char* title : {"Story one", "Story two", "Story three"})
    EXPECT_NE(saved.find(title), std::string::npos) << title << " heads its section";
}

// A link nobody answers is tried and given up; an error page is read like any other page, and one
// without content cannot be grabbed. The pages around them are merged all the same.
TEST_F(OpenGrabLinksTest, RefusedAndMissingPagesSayWhyInTheirSections) {
  const std::string refused = "http://127.0.0.1:" + std::to_string(LocalHttpServer::RefusedPort()) + "/gone.html";
  ServeIndex({{server_->Url("/good.html"), "A story that is there"},
              {refused, "A story on a server that is down"},
              {server_->Url("/missing.html"), "A story that was removed"},
              {server_->Url("/moved.html"), "A story with an error page"}});
  Serve("/good.html", HttpReply::Html(Article("Good story", "delta words of the good one")));
  HttpReply errorPage = HttpReply::Html(Article("Story moved", "echo words of the error page"));
  errorPage.status = 404;
  errorPage.reason = "Not Found";
  Serve("/moved.html", errorPage);

  Finished run = GrabLinks();
  ASSERT_TRUE(vltest::ExitedWith(run, 0)) << run.stderrText;
  const auto progress = ProgressLines(run.stderrText);
  ASSERT_FALSE(progress.empty()) << run.stderrText;
  EXPECT_EQ(progress.back(), "vellora: Grab Links: 5 of 5 pages fetched") << run.stderrText;

  const std::string saved = ReadText(Saved());
  EXPECT_EQ(saved.find("Loading ..."), std::string::npos) << saved;
  // Sections in link order: the page itself, then the four links.
  auto section = [&](int k) {
    const std::string open = "id=\"readable_content_" + std::to_string(k) + "\">";
    std::size_t from = saved.find(open);
    if (from == std::string::npos) return std::string("(missing)");
    from += open.size();
    std::size_t to = saved.find("id=\"readable_header_" + std::to_string(k + 1) + "\"", from);
    return saved.substr(from, to == std::string::npos ? std::string::npos : to - from);
  };
  EXPECT_NE(section(1).find("delta words of the good one"), std::string::npos) << section(1);
  EXPECT_EQ(section(2).rfind("Load Timeout</div>", 0), 0u) << section(2);
  EXPECT_EQ(section(3).rfind("Can't Grab!</div>", 0), 0u) << section(3);
  EXPECT_NE(section(4).find("echo words of the error page"), std::string::npos) << section(4);
  EXPECT_NE(saved.find("Story moved"), std::string::npos) << "the error page's title heads its section";
}

// A server that sends its page one byte a second never falls silent, yet the run ends: the fetch
// gives up when Request\Timeout has passed as a whole, and the other pages lose nothing.
TEST_F(OpenGrabLinksTest, ATricklingServerCannotKeepTheRunAlive) {
  ServeIndex({{server_->Url("/good.html"), "A story that is there"},
              {server_->Url("/trickle.html"), "A story sent one byte a second"}});
  Serve("/good.html", HttpReply::Html(Article("Good story", "delta words of the good one")));
  HttpReply trickle = HttpReply::Html(std::string(3600, 'x'));  // an hour
  trickle.chunked = true;
  trickle.chunkSize = 1;
  trickle.pace = std::chrono::seconds(1);
  Serve("/trickle.html", trickle);
  for (const char* value : {"Timeout 2", "Retry 1"}) {
    std::istringstream words(value);
    std::string name, data;
    words >> name >> data;
    Finished set = RunVellora({"reg", "set", "HKCU\\Software\\Wendro\\Vellora\\Request", name, "REG_DWORD", data},
                              work_ / "reg.err");
    ASSERT_TRUE(vltest::ExitedWith(set, 0)) << set.stderrText;
  }

  Finished run = GrabLinks();
  ASSERT_TRUE(vltest::ExitedWith(run, 0)) << run.stderrText;
  const std::string saved = ReadText(Saved());
  EXPECT_EQ(saved.find("Loading ..."), std::string::npos) << saved;
  EXPECT_NE(saved.find("delta words of the good one"), std::string::npos) << saved;
  const std::size_t last = saved.find("id=\"readable_content_2\">");
  ASSERT_NE(last, std::string::npos) << saved;
  EXPECT_EQ(saved.compare(last + std::string("id=\"readable_content_2\">").size(), 16, "Load Timeout</di"), 0)
      << saved.substr(last, 200);
}

}  // namespace
