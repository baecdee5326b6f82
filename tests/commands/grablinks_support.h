// Grab Links on real tabs: the page opened in a tab with the toolbar, linked pages served from
// 127.0.0.1 by servers the tests start, the Request settings written to the test's own registry,
// and the sections read back from the live page once the worker has merged them.
#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "ShippedStyles.h"
#include "../host/HostTab.h"
#include "LocalHttpServer.h"
#include "commands/CommandFactories.h"
#include "commands/GrabLinksThread.h"
#include "commands/PageStyles.h"
#include "commands/RequestTask.h"
#include "commands_support.h"
#include "extraction/ExtractionParameters.h"
#include "settings/Settings.h"
#include "vl/uidriver.h"

namespace cmdtest {

using vl::test::HttpReply;
using vl::test::HttpRequestSeen;
using vl::test::LocalHttpServer;
using Links = std::vector<std::pair<std::wstring, std::wstring>>;

// A page whose main content the content finder picks: a long article beside a short menu.
inline std::string Article(const std::string& title, const std::string& words, const std::string& extra = "") {
  std::string text;
  for (int i = 0; i < 12; ++i) text += words + " ";
  return "<html><head><title>" + title +
         "</title></head><body><div id=\"menu\"><a href=\"/\">home</a></div>"
         "<div id=\"story\"><p>" +
         text + "</p><p>" + text + "</p>" + extra + "</div></body></html>";
}

inline std::wstring W(const std::string& s) { return vl::FromUtf8(s); }

class GrabLinksTest : public HostTest {
 protected:
  void SetUp() override {
    HostTest::SetUp();
    CoInitialize(nullptr);
    ASSERT_EQ(LoadShippedPageStyles(), 0);
    // What the library loads at start-up: the content finder's parameters.
    ASSERT_EQ(ExtractionParameters::Instance().Load(vl::FromUtf8(VL_SOURCE_DIR "/data/grab.xml")), 0);
    vl::UiDriver::Instance().ClearAnswers();
    vl::UiDriver::Instance().ClearTranscript();
  }
  void TearDown() override {
    BrowserHost::Instance().CloseAll();
    // Whatever a test left running ends by itself, threads and all.
    EXPECT_TRUE(AllEnded());
    HostTest::TearDown();
  }

  static void SetRequest(long number, long retry, long timeout) {
    Setting(settings::RequestNumber, registry_value::kAlwaysSave) = number;
    Setting(settings::RequestRetry, registry_value::kAlwaysSave) = retry;
    Setting(settings::RequestTimeout, registry_value::kAlwaysSave) = timeout;
  }

  // Polls until done() holds; false when it still does not after the limit.
  static bool WaitUntil(const std::function<bool()>& done, std::chrono::seconds limit = std::chrono::seconds(60)) {
    auto end = std::chrono::steady_clock::now() + limit;
    while (!done()) {
      if (std::chrono::steady_clock::now() > end) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
  }
  static bool AllEnded(std::chrono::seconds limit = std::chrono::seconds(60)) {
    return WaitUntil([] { return GrabLinksThread::Progress().workers == 0 && RequestTask::Running() == 0; }, limit);
  }

  void OpenPage(const std::wstring& url) {
    tab_ = Open(url);
    index_ = OpenToolbar(tab_);
    vl::UiDriver::Instance().ClearTranscript();
  }
  void OpenPage(const std::string& html) { OpenPage(Page("page.html", html)); }

  ClipSubContext* Ctx() { return PageOf(Top(tab_)); }
  IHTMLDocument2* Doc() { return Ctx()->selection->document(); }

  // Runs a Grab Links command with these links in the tab's page, as the entries do.
  void Grab(const Links& links) {
    On(tab_, [&] { Ctx()->RunCommand(NewGrabLinksCommand(links)); });
  }
  int Route(const std::wstring& name) {
    return On(tab_, [&] { return RouteCommand(name, index_); });
  }

  std::wstring Inner(const std::wstring& id) {
    return On(tab_, [&] {
      std::wstring markup = L"(missing)";
      if (auto e = ById(Doc(), id.c_str())) e->get_innerHTML(&markup);
      return markup;
    });
  }
  std::wstring Text(const std::wstring& id) {
    return On(tab_, [&] {
      std::wstring text = L"(missing)";
      if (auto e = ById(Doc(), id.c_str())) e->get_innerText(&text);
      return text;
    });
  }
  std::wstring Section(int k) { return Inner(L"readable_content_" + std::to_wstring(k)); }
  std::wstring SectionText(int k) { return Text(L"readable_content_" + std::to_wstring(k)); }
  std::wstring HeaderText(int k) { return Text(L"readable_header_" + std::to_wstring(k)); }

  // Every section has left "Loading ..." (or the limit passed).
  bool Filled(int count, std::chrono::seconds limit = std::chrono::seconds(60)) {
    return WaitUntil(
        [&] {
          for (int k = 0; k < count; ++k)
            if (SectionText(k).find(L"Loading ...") != std::wstring::npos) return false;
          return true;
        },
        limit);
  }
  std::wstring PageNow() {
    return On(tab_, [&] { return PageMarkup(Doc()); });
  }

  Tab* tab_ = nullptr;
  int index_ = -1;
};

}  // namespace cmdtest
