// Grab Links stopped while its fetches run: Undo and closing the tab end the worker and its
// requests at once, without waiting for the servers, and nothing reaches the page afterwards.
#include <condition_variable>
#include <mutex>

#include "grablinks_support.h"
#include "host/Module.h"

namespace cmdtest {
namespace {

// Holds every answer until opened, as a slow site would.
class Gate {
 public:
  void Wait() {
    std::unique_lock lock(mutex_);
    changed_.wait_for(lock, std::chrono::seconds(60), [&] { return open_; });
  }
  void Open() {
    {
      std::lock_guard lock(mutex_);
      open_ = true;
    }
    changed_.notify_all();
  }
  ~Gate() { Open(); }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  bool open_ = false;
};

class GrabLinksStopTest : public GrabLinksTest {
 protected:
  void StartHeldGrab(LocalHttpServer& server) {
    SetRequest(2, 3, 20);
    OpenPage(Article("Home", "home page words"));
    before_ = PageNow();
    Grab({{L"one", W(server.Url("/1"))}, {L"two", W(server.Url("/2"))}, {L"three", W(server.Url("/3"))}});
    ASSERT_TRUE(WaitUntil([&] { return server.Requests().size() == 2; })) << "two fetches are running";
  }
  std::wstring before_;
};

HttpReply HeldArticle(Gate& gate, const HttpRequestSeen& seen) {
  gate.Wait();
  return HttpReply::Html(Article("Page " + seen.target, "words of page " + seen.target));
}

TEST_F(GrabLinksStopTest, UndoWhileFetchingStopsAtOnceAndLeavesNoLateResult) {
  Gate gate;
  LocalHttpServer server([&](const HttpRequestSeen& seen) { return HeldArticle(gate, seen); });
  const long locksBefore = CVelloraModule::Instance().LockCount();
  StartHeldGrab(server);
  EXPECT_GE(CVelloraModule::Instance().LockCount(), locksBefore + 3) << "the worker and each fetch hold the module";
  ComPtr<IHTMLElement> readable = On(tab_, [&] {
    ComPtr<IHTMLElement> body;
    Doc()->get_body(body.put());
    return body;
  });

  EXPECT_EQ(Route(L"command-undo"), kHandled);
  EXPECT_EQ(PageNow(), before_);
  // The servers still hold their answers: the worker and its fetches end without them.
  EXPECT_TRUE(AllEnded(std::chrono::seconds(15)));
  EXPECT_EQ(CVelloraModule::Instance().LockCount(), locksBefore);
  EXPECT_EQ(server.Requests().size(), 2u) << "the third link is never started";

  gate.Open();
  std::this_thread::sleep_for(std::chrono::milliseconds(700));  // longer than one poll of a worker
  EXPECT_EQ(PageNow(), before_);
  On(tab_, [&] {
    for (const auto& section : dom::Elements(dom::TagCollection(readable.get(), L"DIV").get())) {
      if (dom::Attribute(section.get(), L"className") != L"readable_content") continue;
      std::wstring text;
      section->get_innerText(&text);
      EXPECT_EQ(text, L"Loading ...") << "nothing was written after the stop";
    }
  });

  // Redo fetches every link again into the kept sections.
  EXPECT_EQ(Route(L"command-redo"), kHandled);
  ASSERT_TRUE(Filled(3));
  for (int k = 0; k < 3; ++k)
    EXPECT_NE(SectionText(k).find(L"words of page /" + std::to_wstring(k + 1)), std::wstring::npos) << k;
  EXPECT_EQ(server.Requests().size(), 5u);
}

TEST_F(GrabLinksStopTest, ClosingTheTabWhileFetchingEndsEverything) {
  Gate gate;
  LocalHttpServer server([&](const HttpRequestSeen& seen) { return HeldArticle(gate, seen); });
  const long locksBefore = CVelloraModule::Instance().LockCount();
  StartHeldGrab(server);
  std::size_t index = 0;
  while (BrowserHost::Instance().TabAt(index) != tab_) ++index;
  ASSERT_TRUE(BrowserHost::Instance().CloseTab(index));
  tab_ = nullptr;
  EXPECT_TRUE(AllEnded(std::chrono::seconds(15)));
  EXPECT_EQ(CVelloraModule::Instance().LockCount(), locksBefore);
  EXPECT_EQ(server.Requests().size(), 2u);
  gate.Open();
}

TEST_F(GrabLinksStopTest, GrabbingLinksOverAGrabLinksPageStopsTheEarlierRun) {
  Gate gate;
  LocalHttpServer held([&](const HttpRequestSeen& seen) { return HeldArticle(gate, seen); });
  LocalHttpServer quick([](const HttpRequestSeen&) { return HttpReply::Html(Article("Quick", "quick page words")); });
  StartHeldGrab(held);
  // The first run's command stays beneath in the history; its fetches would fill the same ids.
  Grab({{L"quick", W(quick.Url("/q"))}});
  ASSERT_TRUE(Filled(1, std::chrono::seconds(5))) << vl::ToUtf8(PageNow());
  EXPECT_NE(SectionText(0).find(L"quick page words"), std::wstring::npos);
  ASSERT_TRUE(WaitUntil([] { return GrabLinksThread::Progress().workers == 0; }, std::chrono::seconds(15)))
      << "the held worker has ended as well";
  gate.Open();
  std::this_thread::sleep_for(std::chrono::milliseconds(700));  // longer than one poll of a worker
  EXPECT_NE(SectionText(0).find(L"quick page words"), std::wstring::npos) << "the held answers change nothing";
  EXPECT_EQ(Route(L"command-undo"), kHandled);
  EXPECT_EQ(Route(L"command-undo"), kHandled);
  EXPECT_EQ(PageNow(), before_);
}

}  // namespace
}  // namespace cmdtest
