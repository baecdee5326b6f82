// Grab Links against servers that fail in every way a site can, all links of one run, each in its
// own section: every section ends with what its page deserves, the others lose nothing, the run
// ends by the time-out however the servers behave, and Undo or closing the tab while the worst of
// them still send is safe.
#include <atomic>

#include "grablinks_support.h"

namespace cmdtest {
namespace {

using namespace std::chrono_literals;

constexpr long kTimeoutSeconds = 2;

class GrabLinksFaultTest : public GrabLinksTest {
 protected:
  struct Fault {
    const char* what;
    std::string url;
    // A piece of the section's text it must show.
    std::wstring shows;
  };

  void SetUp() override {
    GrabLinksTest::SetUp();
    const std::string article = Article("Good article", "good article words");
    silent_ = Serve([](const HttpRequestSeen&) {
      HttpReply r;
      r.neverAnswer = true;
      return r;
    });
    slowHeaders_ = Serve([article](const HttpRequestSeen&) {
      HttpReply r = HttpReply::Html(article);
      r.delay = 30s;
      return r;
    });
    trickle_ = Serve([](const HttpRequestSeen&) {
      HttpReply r = HttpReply::Html(std::string(3600, 'x'));  // an hour at one byte a second
      r.chunked = true;
      r.chunkSize = 1;
      r.pace = 1s;
      return r;
    });
    truncated_ = Serve([article](const HttpRequestSeen&) {
      HttpReply r = HttpReply::Html(article + std::string(100000, ' '));
      r.closeAfter = article.size() / 2;
      return r;
    });
    huge_ = Serve([](const HttpRequestSeen&) {
      HttpReply r;
      r.headers.emplace_back("Content-Type", "text/html");
      r.generatedBytes = std::size_t{300} << 20;  // made as it is sent, never held
      return r;
    });
    charsets_ = Serve([](const HttpRequestSeen& seen) {
      // The wrong one: the bytes are UTF-8, the page says windows-1251.
      const std::string declared = seen.target == "/unknown" ? "x-no-such-charset" : "windows-1251";
      return HttpReply::Html("<html><head><meta http-equiv=\"Content-Type\" content=\"text/html; charset=" + declared +
                             "\"><title>Charset " + seen.target.substr(1) +
                             "</title></head><body><div id=\"story\"><p>" + "caf\xC3\xA9 " +
                             Repeat("charset story words ", 30) + "</p><p>" + Repeat("charset story words ", 30) +
                             "</p></div></body></html>");
    });
    loop_ = Serve([](const HttpRequestSeen& seen) {
      HttpReply r;
      r.status = 302;
      r.reason = "Found";
      r.headers.emplace_back("Location", seen.target == "/a" ? "/b" : "/a");
      return r;
    });
    errors_ = Serve([](const HttpRequestSeen& seen) {
      HttpReply r = seen.target == "/500"
                        ? HttpReply::Html(Article("Error article", "server error story words"))
                        : HttpReply::Html("<html><head><title>Not here</title></head><body></body></html>");
      r.status = seen.target == "/500" ? 500 : 404;
      r.reason = seen.target == "/500" ? "Internal Server Error" : "Not Found";
      return r;
    });
    good_ = Serve([article](const HttpRequestSeen&) { return HttpReply::Html(article); });

    const std::string refused = "http://127.0.0.1:" + std::to_string(LocalHttpServer::RefusedPort()) + "/";
    faults_ = {
        {"a good page", good_->Url("/good"), L"good article words"},
        {"a refused port", refused, L"Load Timeout"},
        {"a server that never answers", silent_->Url("/"), L"Load Timeout"},
        {"headers slower than the time-out", slowHeaders_->Url("/"), L"Load Timeout"},
        {"a body trickling one byte a second", trickle_->Url("/"), L"Load Timeout"},
        {"a body cut off half way", truncated_->Url("/"), L"Load Timeout"},
        {"a body of 300 MB", huge_->Url("/"), L"Load Timeout"},
        {"a charset the page gets wrong", charsets_->Url("/wrong"), L"charset story words"},
        {"a charset nobody knows", charsets_->Url("/unknown"), L"charset story words"},
        {"a redirect loop", loop_->Url("/a"), L"Load Timeout"},
        {"a 500 answer with an article", errors_->Url("/500"), L"server error story words"},
        {"a 404 answer with only a title", errors_->Url("/404"), L"Can't Grab!"},
        {"a good page after them all", good_->Url("/good-again"), L"good article words"},
    };
  }
  void TearDown() override {
    GrabLinksTest::TearDown();
    servers_.clear();
  }

  static std::string Repeat(const std::string& text, int times) {
    std::string out;
    for (int i = 0; i < times; ++i) out += text;
    return out;
  }
  LocalHttpServer* Serve(LocalHttpServer::Handler handler) {
    servers_.push_back(std::make_unique<LocalHttpServer>(std::move(handler)));
    return servers_.back().get();
  }
  Links AllFaults() const {
    Links links;
    for (std::size_t k = 0; k < faults_.size(); ++k)
      links.emplace_back(L"link " + std::to_wstring(k), W(faults_[k].url));
    return links;
  }
  // The slowest servers have connections from the run.
  bool SlowOnesAreSending() const {
    return trickle_->OpenConnections() > 0 && huge_->Requests().size() > 0 && silent_->OpenConnections() > 0;
  }

  std::vector<std::unique_ptr<LocalHttpServer>> servers_;
  LocalHttpServer *silent_, *slowHeaders_, *trickle_, *truncated_, *huge_, *charsets_, *loop_, *errors_, *good_;
  std::vector<Fault> faults_;
};

TEST_F(GrabLinksFaultTest, EverySectionSaysWhatItsPageGaveAndTheRunEndsByTheTimeOut) {
  // Every link at once, one attempt each: the run lasts about one time-out.
  SetRequest(static_cast<long>(faults_.size()), 1, kTimeoutSeconds);
  OpenPage(Article("Home", "home page words"));
  Grab(AllFaults());
  // Bounded by the time-out, not by the servers: the trickle alone would take an hour.
  ASSERT_TRUE(Filled(static_cast<int>(faults_.size()), 60s)) << vl::ToUtf8(PageNow());
  ASSERT_TRUE(AllEnded(30s));
  for (std::size_t k = 0; k < faults_.size(); ++k) {
    const std::wstring text = SectionText(static_cast<int>(k));
    EXPECT_NE(text.find(faults_[k].shows), std::wstring::npos)
        << faults_[k].what << ": " << vl::ToUtf8(text.substr(0, 200));
    if (faults_[k].shows == L"Load Timeout" || faults_[k].shows == L"Can't Grab!") {
      EXPECT_EQ(text, faults_[k].shows) << faults_[k].what;
      EXPECT_EQ(HeaderText(static_cast<int>(k)), L"link " + std::to_wstring(k))
          << faults_[k].what << ": the header stays";
    }
  }
  EXPECT_EQ(HeaderText(0), L"Good article");
  EXPECT_EQ(HeaderText(10), L"Error article") << "an error page is read like any other";
  EXPECT_EQ(HeaderText(7), L"Charset wrong");
  // Nothing keeps a connection open once the run is over (the slow-headers server, asleep before
  // its answer, would notice only when it writes). The servers' threads notice a closed connection
  // when they next run, which on a machine busy with every test at once can take seconds.
  for (int i = 0; i < 1500 && (trickle_->OpenConnections() || huge_->OpenConnections() || silent_->OpenConnections());
       ++i)
    std::this_thread::sleep_for(10ms);
  EXPECT_EQ(trickle_->OpenConnections() + huge_->OpenConnections() + silent_->OpenConnections(), 0);
}

TEST_F(GrabLinksFaultTest, UndoAndClosingTheTabWhileTheWorstStillSendAreSafe) {
  SetRequest(static_cast<long>(faults_.size()), 1, 20);
  OpenPage(Article("Home", "home page words"));
  const std::wstring before = PageNow();
  Grab(AllFaults());
  ASSERT_TRUE(WaitUntil([&] { return SlowOnesAreSending(); }, 20s));
  EXPECT_EQ(Route(L"command-undo"), kHandled);
  EXPECT_EQ(PageNow(), before);
  EXPECT_TRUE(AllEnded(15s)) << "the fetches end without waiting for the servers";
  std::this_thread::sleep_for(700ms);  // longer than one poll of a worker
  EXPECT_EQ(PageNow(), before) << "nothing arrives after Undo";

  // Redo starts them all again; the tab is closed while they run.
  EXPECT_EQ(Route(L"command-redo"), kHandled);
  ASSERT_TRUE(WaitUntil([&] { return SlowOnesAreSending() && huge_->Requests().size() >= 2; }, 20s));
  std::size_t index = 0;
  while (BrowserHost::Instance().TabAt(index) != tab_) ++index;
  ASSERT_TRUE(BrowserHost::Instance().CloseTab(index));
  tab_ = nullptr;
  EXPECT_TRUE(AllEnded(15s));
}

}  // namespace
}  // namespace cmdtest
