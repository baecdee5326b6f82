// Grab Links fetching in the background: the readable page with its sections, pages merged as they
// arrive, at most Request\Number fetches at once, retries, time-outs, pages without content,
// fetched content cleaned before it reaches the page.
#include <mutex>

#include "grablinks_support.h"

namespace cmdtest {
namespace {

using Clock = std::chrono::steady_clock;

// Checks the page the command builds element by element, then its undo: one command-undo has to
// bring back the saved markup character for character.
TEST_F(GrabLinksTest, ReadablePageShowsEveryLinkLoadingWithItsTitleAndUrlAsText) {
  SetRequest(0, 3, 20);  // nothing fetched: the page stays as the command built it
  OpenPage(Article("Home", "home page words"));
  const std::wstring before = PageNow();
  // The title and URLs carry characters that break markup when written unescaped: the tag could
  // open an element, and either kind of quote could end an attribute early.
  const Links links = {{L"Tea & <b>cakes</b>", L"http://127.0.0.1:1/a?x=1&y=\"2\""},
                       {L"Second", L"http://127.0.0.1:1/b'c"}};
  Grab(links);
  // The ASSERTs inside the lambda below leave only that lambda, so the undo check still runs after
  // one of them fails.
  ASSERT_TRUE(AllEnded());
  On(tab_, [&] {
    ComPtr<IHTMLElement> body;
    Doc()->get_body(body.put());
    EXPECT_EQ(dom::Attribute(body.get(), L"id"), L"readable_body");
    ASSERT_TRUE(ById(Doc(), L"readable_container"));
    ASSERT_TRUE(ById(Doc(), L"readable"));
    EXPECT_FALSE(ById(Doc(), L"story")) << "the page's own content is gone";
    for (std::size_t k = 0; k < links.size(); ++k) {
      auto header = ById(Doc(), (L"readable_header_" + std::to_wstring(k)).c_str());
      auto content = ById(Doc(), (L"readable_content_" + std::to_wstring(k)).c_str());
      ASSERT_TRUE(header && content) << k;
      EXPECT_EQ(dom::Attribute(header.get(), L"className"), L"readable_header");
      EXPECT_EQ(dom::Attribute(content.get(), L"className"), L"readable_content");
      auto anchors = dom::Elements(dom::TagCollection(header.get(), L"A").get());
      ASSERT_EQ(anchors.size(), 1u);
      EXPECT_EQ(dom::Attribute(anchors[0].get(), L"href"), links[k].second) << "the URL stays one attribute";
      std::wstring title, text;
      anchors[0]->get_innerText(&title);
      EXPECT_EQ(title, links[k].first) << "the title is text, not markup";
      content->get_innerText(&text);
      EXPECT_EQ(text, L"Loading ...");
    }
    // A title parsed as markup would have left a B element here. The search covers the whole body,
    // so it would also be found outside the header.
    auto bold = dom::Elements(dom::TagCollection(body.get(), L"B").get());
    EXPECT_TRUE(bold.empty());
  });
  EXPECT_EQ(Route(L"command-undo"), kHandled);
  EXPECT_EQ(PageNow(), before);
}

// With a limit of two and three links, the third has to wait for a free slot, which shows both in
// the peak connection count and in the arrival times.
TEST_F(GrabLinksTest, ThreeLinksTwoAtATimeEachMergedIntoItsSection) {
  SetRequest(2, 3, 20);
  std::mutex mutex;
  std::vector<std::pair<std::string, Clock::time_point>> arrivals;
  // Requests can overlap, so the arrivals are recorded under the lock. The time is taken before
  // the reply's delay begins, and the 400 ms check below relies on that.
  LocalHttpServer server([&](const HttpRequestSeen& seen) {
    {
      std::lock_guard lock(mutex);
      arrivals.emplace_back(seen.target, Clock::now());
    }
    HttpReply reply =
        HttpReply::Html(Article("Page " + seen.target.substr(1), "words of page " + seen.target.substr(1)));
    // The delay keeps the first two requests open together. With instant answers one could end
    // before the next began, and the peak might never reach two.
    reply.delay = std::chrono::milliseconds(400);
    return reply;
  });
  OpenPage(Article("Home", "home page words"));
  Grab({{L"one", W(server.Url("/1"))}, {L"two", W(server.Url("/2"))}, {L"three", W(server.Url("/3"))}});
  ASSERT_TRUE(Filled(3));
  // Filled only looks at the page. Waiting for the workers and tasks to end as well means no fetch
  // is still adding to the arrivals, which are read below without the lock.
  ASSERT_TRUE(AllEnded());
  EXPECT_EQ(server.PeakConnections(), 2) << "never more than Request\\Number fetches at once";
  ASSERT_EQ(arrivals.size(), 3u);
  // Only the third place is checked, because the first two requests run side by side and may
  // arrive in either order.
  EXPECT_EQ(arrivals[2].first, "/3") << "links start in their order";
  EXPECT_GE(arrivals[2].second - arrivals[0].second, std::chrono::milliseconds(400))
      << "the third starts only once one of the first two has its answer";
  // Sections count from 0 and the served pages from 1, so section 0 must hold "Page 1" and section
  // 2 "Page 3".
  for (int k = 0; k < 3; ++k) {
    const std::wstring n = std::to_wstring(k + 1);
    EXPECT_EQ(HeaderText(k), L"Page " + n) << "the fetched title heads the section";
    EXPECT_NE(SectionText(k).find(L"words of page " + n), std::wstring::npos) << vl::ToUtf8(Section(k));
    EXPECT_NE(Section(k).find(L"readable_content_item"), std::wstring::npos);
  }
}

// Four different failures must end in the same section text. The counter on the cutting server
// also shows that the retry setting is the number of attempts in total, not of extra ones after
// the first.
TEST_F(GrabLinksTest, FailedFetchesSayLoadTimeoutAfterEveryAttempt) {
  std::atomic<int> cutRequests{0};
  LocalHttpServer cut([&](const HttpRequestSeen&) {
    ++cutRequests;
    // The reply is 100000 bytes long but the connection closes after 1000, so each attempt gets an
    // answer and still fails in the middle of the body.
    HttpReply reply = HttpReply::Html(LocalHttpServer::Pattern(100000));
    reply.closeAfter = 1000;
    return reply;
  });
  LocalHttpServer silent([](const HttpRequestSeen&) {
    HttpReply reply;
    reply.neverAnswer = true;
    return reply;
  });
  const std::string refused = "http://127.0.0.1:" + std::to_string(LocalHttpServer::RefusedPort()) + "/";
  // The retry count differs by case to save time: the silent server uses up the whole one-second
  // time-out on each attempt, so it gets one attempt instead of three.
  struct Case {
    const char* what;
    long retry;
    std::string url;
  } cases[] = {
      {"a server that cuts every answer, three attempts", 3, cut.Url("/cut")},
      {"a refused port, three attempts", 3, refused},
      {"a server that never answers, one attempt of a second", 1, silent.Url("/silent")},
      {"not an http URL", 3, "ftp://127.0.0.1/file"},
  };
  OpenPage(Article("Home", "home page words"));
  for (const Case& c : cases) {
    SetRequest(2, c.retry, 1);
    Grab({{L"page", W(c.url)}});
    // Filled searches for the whole text "Loading ...", so "Load Timeout" counts as filled
    // although it begins alike.
    ASSERT_TRUE(Filled(1)) << c.what;
    EXPECT_EQ(SectionText(0), L"Load Timeout") << c.what;
    EXPECT_EQ(HeaderText(0), L"page") << c.what << ": the header keeps the link's own title";
    ASSERT_TRUE(AllEnded()) << c.what;
    // Undo puts the home page back, so the next case starts from the same page and not from the
    // last one's sections.
    EXPECT_EQ(Route(L"command-undo"), kHandled);
  }
  EXPECT_EQ(cutRequests.load(), 3) << "Request\\Retry attempts, no more";
}

// Here the fetch succeeds but the body is empty, which gives a message of its own instead of the
// time-out text. The header keeps the link's title even though the fetched page has one.
TEST_F(GrabLinksTest, PageWithoutContentSaysCantGrab) {
  SetRequest(2, 3, 20);
  LocalHttpServer server([](const HttpRequestSeen&) {
    return HttpReply::Html("<html><head><title>Only a title</title></head><body></body></html>");
  });
  OpenPage(Article("Home", "home page words"));
  Grab({{L"bare", W(server.Url("/bare"))}});
  ASSERT_TRUE(Filled(1));
  EXPECT_EQ(SectionText(0), L"Can't Grab!");
  EXPECT_EQ(HeaderText(0), L"bare");
}

TEST_F(GrabLinksTest, NumberBelowOneFetchesNothingAndLeavesLoading) {
  std::atomic<int> requests{0};
  LocalHttpServer server([&](const HttpRequestSeen&) {
    ++requests;
    return HttpReply::Html(Article("Page", "page words"));
  });
  OpenPage(Article("Home", "home page words"));
  for (long number : {0L, -3L}) {
    SetRequest(number, 3, 20);
    Grab({{L"a", W(server.Url("/a"))}, {L"b", W(server.Url("/b"))}});
    // Filled would be the wrong wait here: the sections are meant to keep "Loading ...", so it
    // would run to its limit and return false.
    ASSERT_TRUE(AllEnded());
    EXPECT_EQ(SectionText(0), L"Loading ...") << number;
    EXPECT_EQ(SectionText(1), L"Loading ...") << number;
    EXPECT_EQ(Route(L"command-undo"), kHandled);
  }
  EXPECT_EQ(requests.load(), 0);
}

TEST_F(GrabLinksTest, FetchedContentArrivesWithoutAnythingThatRunsOrSubmits) {
  SetRequest(2, 3, 20);
  // Nearly all the handlers and script URLs call steal(), so one search for that word finds
  // leftovers whose attribute or scheme was respelled on the way.
  const std::string extra =
      "<script>document.title='x'</script><style>p{color:red}</style><iframe src=\"http://evil.test/\"></iframe>"
      "<object data=\"x.swf\"></object><embed src=\"x.swf\"><form action=\"/post\"><input name=q></form>"
      "<!-- a comment --><p onclick=\"steal()\" onmouseover=\"steal()\">Clickable words stay here.</p>"
      "<img src=\"pic.png\" onerror=\"steal()\"><a href=\"javascript:steal()\">run me</a>"
      "<a href=\"VBScript:steal()\">run me too</a><a href=\"next.html\">next page</a>"
      // Handlers no list of names foresees, and schemes split as browsers still read them.
      "<svg><animate onbegin=\"steal()\" attributeName=x dur=1s></animate>"
      "<a xlink:href=\"javascript:steal()\"><text>svg link</text></a></svg>"
      "<div onpointerdown=\"steal()\" onanimationend=\"steal()\" ONTOGGLE=\"steal()\">div</div>"
      "<a href=\"java\tscript:steal()\">tab</a><a href=\"java&#x09;script:steal()\">entity</a>"
      "<a href=\" JaVaScRiPt:steal()\">case</a><img srcset=\"a.png 1x, javascript:steal() 2x\">";
  LocalHttpServer server([&](const HttpRequestSeen&) {
    return HttpReply::Html(Article("Fetched &lt;i&gt;title&lt;/i&gt;", "fetched story words", extra));
  });
  OpenPage(Article("Home", "home page words"));
  // The page sits in /dir/ so that relative links have a folder to resolve against: next.html must
  // become /dir/next.html on the test server.
  const std::wstring url = W(server.Url("/dir/it's.html"));
  Grab({{L"story", url}});
  ASSERT_TRUE(Filled(1));
  const std::wstring section = Section(0);
  // The search is case-sensitive and runs over the markup, not the text, because attributes and
  // comments do not show in the text.
  for (const wchar_t* gone : {L"<script", L"<style", L"<iframe", L"<object", L"<embed", L"<form", L"<input", L"<!--",
                              L"onclick", L"onmouseover", L"onerror", L"javascript:", L"VBScript:", L"onbegin",
                              L"onpointerdown", L"onanimationend", L"ONTOGGLE", L"JaVaScRiPt", L"steal"})
    EXPECT_EQ(section.find(gone), std::wstring::npos) << vl::ToUtf8(gone) << " in " << vl::ToUtf8(section);
  EXPECT_NE(section.find(L"Clickable words stay here."), std::wstring::npos);
  EXPECT_NE(section.find(W(server.Url("/dir/next.html"))), std::wstring::npos) << "links lead to the fetched site";
  EXPECT_NE(section.find(W(server.Url("/dir/pic.png"))), std::wstring::npos);
  EXPECT_EQ(HeaderText(0), L"Fetched <i>title</i>") << "the fetched title stays text";
  On(tab_, [&] {
    auto header = ById(Doc(), L"readable_header_0");
    EXPECT_TRUE(dom::Elements(dom::TagCollection(header.get(), L"I").get()).empty());
    auto anchors = dom::Elements(dom::TagCollection(header.get(), L"A").get());
    ASSERT_EQ(anchors.size(), 1u);
    EXPECT_EQ(dom::Attribute(anchors[0].get(), L"href"), url) << "a quote in the URL stays inside the attribute";
  });
}

// Goes through the command route instead of Grab, so the link's URL and title come from the tab
// itself.
TEST_F(GrabLinksTest, SelectGrabLinkFetchesTheTabsOwnPageAgain) {
  SetRequest(2, 3, 20);
  std::atomic<int> requests{0};
  LocalHttpServer server([&](const HttpRequestSeen&) {
    ++requests;
    return HttpReply::Html(Article("Served page", "served story words"));
  });
  OpenPage(W(server.Url("/article.html")));
  // The requests made by opening the tab are counted, not assumed, so the grab must add exactly
  // one to whatever that number is.
  const int loads = requests.load();
  const std::wstring before = PageNow();
  EXPECT_EQ(Route(L"command-select-grab-link"), kHandled);
  ASSERT_TRUE(Filled(1));
  EXPECT_EQ(requests.load(), loads + 1);
  EXPECT_EQ(HeaderText(0), L"Served page");
  EXPECT_NE(SectionText(0).find(L"served story words"), std::wstring::npos);
  // Text returns "(missing)" when no element has the id, so this shows that the article's menu was
  // not carried over.
  EXPECT_TRUE(Text(L"menu") == L"(missing)") << "only the main content is kept";
  EXPECT_EQ(Route(L"command-undo"), kHandled);
  EXPECT_EQ(PageNow(), before);
}

}  // namespace
}  // namespace cmdtest
