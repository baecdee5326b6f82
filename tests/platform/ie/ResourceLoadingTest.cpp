// A page's resources come as a browser fetches them: together, a few at a time per host, within a
// deadline per page load, once per URL, and never again from a host that did not answer.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "../../../platform/ie/PageLoader.h"
#include "../../../platform/ie/ResourceLoader.h"
#include "IeTestSupport.h"
#include "LocalHttpServer.h"

namespace {

using namespace std::chrono_literals;
using vl::ie::ResourceLoader;
using vl::test::HttpReply;
using vl::test::HttpRequestSeen;
using vl::test::LocalHttpServer;

// A GIF header: enough for the layout to know the image's size.
// A complete GIF whose screen is w x h (one pixel drawn): decodable by a browser, sized by its header.
std::string Gif(int w, int h) {
  std::string g = "GIF89a";
  g += static_cast<char>(w & 0xFF);
  g += static_cast<char>(w >> 8);
  g += static_cast<char>(h & 0xFF);
  g += static_cast<char>(h >> 8);
  g += std::string("\x80\x00\x00", 3);  // two colours follow
  g += std::string("\xff\xff\xff\x00\x00\x00", 6);
  g += std::string(",\x00\x00\x00\x00\x01\x00\x01\x00\x00", 10);  // a 1 x 1 frame at the corner
  g += std::string("\x02\x02\x44\x01\x00;", 6);
  return g;
}

std::string ImagesPage(int count, const std::string& prefix) {
  std::string page = "<html><body>";
  for (int i = 0; i < count; ++i)
    page += "<img id=\"i" + std::to_string(i) + "\" src=\"" + prefix + std::to_string(i) + ".gif\">";
  return page + "</body></html>";
}

class ResourceLoadingTest : public ietest::TabTest {
 protected:
  void SetUp() override { ResourceLoader::Instance().Reset(); }
  void TearDown() override {
    ietest::TabTest::TearDown();
    ResourceLoader::Instance().SetPageTime(10000ms);
    ResourceLoader::Instance().Reset();
    vl::ie::SetOffline(false);
  }
  vl::ie::Tab* Load(const std::string& url) { return Open(vl::FromUtf8(url)); }
  LONG Width(vl::ie::Tab* tab, const std::wstring& id) {
    LONG width = -1;
    tab->Run([&] {
      auto doc3 = tab->browser()->document().As<IHTMLDocument3>();
      ComPtr<IHTMLElement> e;
      if (doc3) doc3->getElementById(id, e.put());
      if (e) e.As<IHTMLElement2>()->get_clientWidth(&width);
    });
    return width;
  }
  static int Count(const std::vector<HttpRequestSeen>& seen, const std::string& prefix) {
    return static_cast<int>(
        std::count_if(seen.begin(), seen.end(), [&](auto& r) { return r.target.starts_with(prefix); }));
  }
};

TEST_F(ResourceLoadingTest, ImagesOfAPageAreFetchedTogetherSixAtATimeAndOnce) {
  std::atomic<int> now{0}, most{0};
  LocalHttpServer server([&](const HttpRequestSeen& req) {
    if (req.target == "/") return HttpReply::Html(ImagesPage(20, "img/") + "<img src=\"img/0.gif\">");
    const int in = ++now;
    int seen = most.load();
    while (in > seen && !most.compare_exchange_weak(seen, in)) {
    }
    std::this_thread::sleep_for(300ms);
    --now;
    return HttpReply::Html(Gif(40, 30), "image/gif");
  });
  vl::ie::Tab* tab = Load(server.Url("/"));
  ASSERT_NE(tab, nullptr);
  EXPECT_EQ(Width(tab, L"i0"), 40);
  EXPECT_EQ(Width(tab, L"i19"), 40);
  // Twenty answers of 300 ms each arrived in four rounds of six, not in twenty waits one after another.
  EXPECT_EQ(most.load(), static_cast<int>(ResourceLoader::kPerHost));
  EXPECT_EQ(Count(server.Requests(), "/img/"), 20);  // the image named twice is fetched once
}

TEST_F(ResourceLoadingTest, AServerThatNeverAnswersEndsAtTheDeadlineAndIsNotAskedAgain) {
  ResourceLoader::Instance().SetPageTime(1500ms);
  LocalHttpServer dead([](const HttpRequestSeen&) {
    HttpReply r;
    r.neverAnswer = true;
    return r;
  });
  LocalHttpServer site([&](const HttpRequestSeen& req) {
    const std::string prefix = "http://" + dead.Authority() + "/" + req.target.substr(1) + "-";
    return HttpReply::Html("<html><head><link rel=\"stylesheet\" href=\"" + prefix + "sheet.css\"></head>" +
                           ImagesPage(10, prefix).substr(6) + "<p id=\"text\">text</p>");
  });
  vl::ie::Tab* tab = Load(site.Url("/first"));
  ASSERT_NE(tab, nullptr);
  EXPECT_GT(Width(tab, L"text"), 0);  // laid out with what arrived: nothing from the dead host
  EXPECT_NE(Width(tab, L"i0"), 40);   // no picture (a browser shows its broken-image mark)
  const int asked = Count(dead.Requests(), "/first-");
  EXPECT_GE(asked, 1);
  // Another page naming the same host: no new request, no new wait.
  vl::ie::Tab* second = Load(site.Url("/second"));
  ASSERT_NE(second, nullptr);
  EXPECT_GT(Width(second, L"text"), 0);
  EXPECT_EQ(Count(dead.Requests(), "/second-"), 0);
}

TEST_F(ResourceLoadingTest, OfflineNothingRemoteIsFetched) {
  LocalHttpServer server([](const HttpRequestSeen&) { return HttpReply::Html(Gif(40, 30), "image/gif"); });
  const std::string page = (std::filesystem::path(state_.path()) / "page.html").string();
  {
    std::ofstream out(page);
    out << ImagesPage(3, server.Url("/img"));
  }
  vl::ie::SetOffline(true);
  vl::ie::Tab* tab = Load("file://" + page);
  ASSERT_NE(tab, nullptr);
  EXPECT_NE(Width(tab, L"i0"), 40);
  EXPECT_TRUE(server.Requests().empty());
}

TEST(SheetResourceUrls, ImportsAndUrlValuesResolveAgainstTheSheet) {
  const auto urls = vl::ie::SheetResourceUrls(
      L"http://h/css/site.css",
      "@import \"a.css\"; @import url(b.css); p { background: url('../img/x.png') } "
      "@font-face { src: url(data:font/woff2;base64,AAA) } q { background: URL( \"//cdn/y.png\" ) }");
  const std::vector<std::wstring> expected = {L"http://h/css/b.css", L"http://h/img/x.png", L"http://cdn/y.png",
                                              L"http://h/css/a.css"};
  EXPECT_EQ(urls, expected);
}

}  // namespace
