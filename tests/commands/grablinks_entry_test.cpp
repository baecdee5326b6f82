// The Grab Links dialog's entry: which links of the page are offered (the page first, each address
// once whatever its letter case, no script links, the selection's links when there is one), and
// the links the user keeps grabbed with their own letter case.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <set>
#include <sstream>

#include "dialogs/GrabLinksDialog.h"
#include "commands/TabHistory.h"
#include "grablinks_support.h"

namespace cmdtest {
namespace {

class GrabLinksEntryTest : public GrabLinksTest {
 protected:
  void SetUp() override {
    GrabLinksTest::SetUp();
    SetRequest(2, 1, 20);
    server_ = std::make_unique<LocalHttpServer>([this](const HttpRequestSeen& seen) {
      {
        std::lock_guard lock(mutex_);
        targets_.push_back(seen.target);
      }
      if (seen.target == "/home.html") return HttpReply::Html(Home());
      if (auto page = pages_.find(seen.target); page != pages_.end()) return HttpReply::Html(page->second);
      return HttpReply::Html(Article("Fetched " + seen.target, "fetched words of " + seen.target));
    });
  }
  void TearDown() override {
    GrabLinksTest::TearDown();
    server_.reset();
  }
  std::string Home() const {
    const std::string self = server_->Url("/home.html");
    return "<html><head><title>Home page</title></head><body>"
           "<div id=\"first\"><a href=\"" +
           server_->Url("/Story.html") +
           "\">Story one</a>"
           "<a href=\"" +
           server_->Url("/story.HTML") +
           "\">The same story, other case</a>"
           "<a href=\"javascript:void(0)\">script link</a><a href=\"VBScript:Run\">other script link</a>"
           "<a name=\"top\">a name only</a><a href=\"" +
           self +
           "\">this page again</a></div>"
           "<div id=\"second\"><p>" +
           std::string(400, 'w') +
           "</p><a href=\"other.html\">Other story</a></div>"
           "</body></html>";
  }
  // The rows each dialog showed, in the order shown; title and link joined by " | ".
  static std::vector<std::vector<std::wstring>> EveryDialogsRows() {
    std::vector<std::vector<std::wstring>> dialogs;
    for (const auto& entry : vl::UiDriver::Instance().Transcript())
      if (entry.kind == vl::TranscriptEntry::Kind::Dialog)
        for (const auto& control : entry.controls)
          if (control.id == kGrabLinksListId) dialogs.push_back(control.entries);
    return dialogs;
  }
  // The rows the last dialog showed.
  static std::vector<std::wstring> OfferedRows() {
    auto dialogs = EveryDialogsRows();
    return dialogs.empty() ? std::vector<std::wstring>{} : dialogs.back();
  }
  std::wstring Row(const std::string& title, const std::string& path) const {
    return W(title) + L" | " + W(server_->Url(path));
  }
  // Opens the tab on a start page, then follows a link to the page, so its frames attach as they load.
  void FollowTo(const std::string& path) {
    OpenPage(W(server_->Url("/home.html")));
    Follow(tab_, On(tab_, [&] { return Top(tab_); }), W(server_->Url(path)));
    vl::UiDriver::Instance().ClearTranscript();
  }
  // A link to a page of the server.
  std::string Anchor(const std::string& path, const std::string& text) const {
    return "<a href=\"" + server_->Url(path) + "\">" + text + "</a>";
  }
  std::vector<std::string> Targets() {
    std::lock_guard lock(mutex_);
    return targets_;
  }

  std::unique_ptr<LocalHttpServer> server_;
  std::map<std::string, std::string> pages_;  // further pages by path, written before the tab opens
  std::mutex mutex_;
  std::vector<std::string> targets_;
};

TEST_F(GrabLinksEntryTest, OffersThePageAndEachLinkOnceAndGrabsTheKeptOnesInTheirOwnCase) {
  OpenPage(W(server_->Url("/home.html")));
  On(tab_, [&] { Ctx()->selection->ClearItems(); });
  // The user unticks the page itself and keeps the two stories.
  vl::UiDriver::Instance().QueueDialog({vl::DialogAction::CheckRow(kGrabLinksListId, 0, false)}, IDOK);
  EXPECT_EQ(Route(L"command-select-grab-links"), kHandled);
  EXPECT_EQ(OfferedRows(), (std::vector<std::wstring>{
                               L"Home page | " + W(server_->Url("/home.html")),
                               L"Story one | " + W(server_->Url("/Story.html")),
                               L"Other story | " + W(server_->Url("/other.html")),
                           }));
  ASSERT_TRUE(Filled(2));
  EXPECT_EQ(HeaderText(0), L"Fetched /Story.html");
  EXPECT_NE(SectionText(1).find(L"fetched words of /other.html"), std::wstring::npos);
  EXPECT_EQ(Text(L"readable_header_2"), L"(missing)") << "the unticked page has no section";
  On(tab_, [&] {
    auto header = ById(Doc(), L"readable_header_0");
    auto anchors = dom::Elements(dom::TagCollection(header.get(), L"A").get());
    ASSERT_EQ(anchors.size(), 1u);
    EXPECT_EQ(dom::Attribute(anchors[0].get(), L"href"), W(server_->Url("/Story.html")));
  });
  const auto targets = Targets();
  EXPECT_NE(std::find(targets.begin(), targets.end(), "/Story.html"), targets.end()) << "fetched as the page wrote it";
  EXPECT_EQ(std::find(targets.begin(), targets.end(), "/story.html"), targets.end());
}

TEST_F(GrabLinksEntryTest, WithASelectionOnlyItsLinksAreOfferedAndCancelChangesNothing) {
  OpenPage(W(server_->Url("/home.html")));
  const std::wstring before = On(tab_, [&] {
    Ctx()->selection->ClearItems();
    Ctx()->selection->AddItem({ById(Doc(), L"second")});
    return PageMarkup(Doc());
  });
  const std::size_t fetched = Targets().size();
  EXPECT_EQ(Route(L"command-select-grab-links"), kHandled);  // no answer queued: the dialog is cancelled
  EXPECT_EQ(OfferedRows(), (std::vector<std::wstring>{
                               L"Home page | " + W(server_->Url("/home.html")),
                               L"Other story | " + W(server_->Url("/other.html")),
                           }));
  EXPECT_EQ(PageNow(), before);
  EXPECT_TRUE(AllEnded());
  EXPECT_EQ(Targets().size(), fetched) << "nothing is fetched";
}

TEST_F(GrabLinksEntryTest, OkWithNothingCheckedLeavesThePageAsItWas) {
  struct Case {
    const char* how;
    std::vector<vl::DialogAction> actions;
  } cases[] = {
      {"the uncheck-all button", {vl::DialogAction::Press(kGrabLinksUncheckAllId)}},
      {"every row unticked",
       {vl::DialogAction::CheckRow(kGrabLinksListId, 0, false), vl::DialogAction::CheckRow(kGrabLinksListId, 1, false),
        vl::DialogAction::CheckRow(kGrabLinksListId, 2, false)}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.how);
    OpenPage(W(server_->Url("/home.html")));
    const std::wstring before = On(tab_, [&] {
      Ctx()->selection->ClearItems();
      return PageMarkup(Doc());
    });
    const std::size_t fetched = Targets().size();
    vl::UiDriver::Instance().QueueDialog(c.actions, IDOK);
    EXPECT_EQ(Route(L"command-select-grab-links"), kHandled);
    EXPECT_EQ(OfferedRows().size(), 3u) << "the dialog was shown";
    EXPECT_EQ(PageNow(), before);
    EXPECT_FALSE(On(tab_, [&] { return TabHistory::CanUndo(index_); })) << "no edit to undo";
    EXPECT_TRUE(AllEnded());
    EXPECT_EQ(Targets().size(), fetched) << "nothing is fetched";
    BrowserHost::Instance().CloseAll();
  }
}

// A frame set is one page to the user: its frames' links are offered in one dialog, in the order
// of the frames, each address once, and the kept links are grabbed once.
TEST_F(GrabLinksEntryTest, AFrameSetOffersTheLinksOfAllItsFramesInOneDialog) {
  pages_["/set.html"] =
      "<html><head><title>The set of pages</title></head><frameset cols=\"50%,50%\">"
      "<frame src=\"" +
      server_->Url("/left.html") + "\"><frame src=\"" + server_->Url("/right.html") + "\"></frameset></html>";
  pages_["/left.html"] = "<html><head><title>Left</title></head><body>" + Anchor("/a.html", "Story A of the left") +
                         Anchor("/b.html", "Story B of the left") + "</body></html>";
  pages_["/right.html"] = "<html><head><title>Right</title></head><body>" + Anchor("/B.html", "Story B again") +
                          Anchor("/c.html", "Story C of the right") + "</body></html>";
  FollowTo("/set.html");
  vl::UiDriver::Instance().QueueDialog({vl::DialogAction::CheckRow(kGrabLinksListId, 0, false)}, IDOK);
  EXPECT_EQ(Route(L"command-select-grab-links"), kHandled);
  const std::wstring a = Row("Story A of the left", "/a.html"), b = Row("Story B of the left", "/b.html");
  EXPECT_EQ(EveryDialogsRows(),
            (std::vector<std::vector<std::wstring>>{
                {Row("The set of pages", "/set.html"), a, b, Row("Story C of the right", "/c.html")},
            }));
  ASSERT_TRUE(AllEnded());
  const auto targets = Targets();
  for (const char* fetched : {"/a.html", "/b.html", "/c.html"})
    EXPECT_EQ(std::count(targets.begin(), targets.end(), fetched), 1) << fetched;
  EXPECT_EQ(std::find(targets.begin(), targets.end(), "/B.html"), targets.end());
}

// Blank and hidden frames (advertising, tracking, helpers) get no page of their own: one dialog
// offers the page's links with those of its one visible frame at the frame's place.
TEST_F(GrabLinksEntryTest, BlankAndHiddenFramesAddNoPageAndNoLinks) {
  pages_["/framed.html"] = "<html><head><title>Framed page</title><style>.ad{display:none}</style></head><body>" +
                           Anchor("/before.html", "The story before the frames") + "<iframe src=\"" +
                           server_->Url("/inner.html") +
                           "\"></iframe>"
                           "<iframe></iframe><iframe src=\"about:blank\"></iframe>"
                           "<iframe style=\"display: none\" src=\"" +
                           server_->Url("/hidden.html") +
                           "\"></iframe>"
                           "<iframe class=\"ad\" src=\"" +
                           server_->Url("/hidden2.html") +
                           "\"></iframe>"
                           "<iframe width=\"0\" height=\"0\" src=\"" +
                           server_->Url("/tiny.html") +
                           "\"></iframe>"
                           "<iframe style=\"width: 1px; height: 1px\" src=\"" +
                           server_->Url("/tiny2.html") +
                           "\"></iframe>"
                           "<iframe src=\"" +
                           server_->Url("/empty.html") + "\"></iframe>" +
                           Anchor("/after.html", "The story after the frames") + "</body></html>";
  pages_["/inner.html"] = "<html><head><title>Inner</title></head><body><p>Inner words.</p>" +
                          Anchor("/inside.html", "The story inside the frame") + "</body></html>";
  const std::string hidden =
      "<html><body><p>Advertising words.</p>" + Anchor("/ad.html", "An advertisement") + "</body></html>";
  for (const char* path : {"/hidden.html", "/hidden2.html", "/tiny.html", "/tiny2.html"}) pages_[path] = hidden;
  pages_["/empty.html"] = "<html><body> <div>&nbsp;</div> </body></html>";
  FollowTo("/framed.html");
  EXPECT_EQ(On(tab_, [&] { return PageContextTable::PagesOf(Top(tab_)).size(); }), 2u)
      << "the page and its visible frame";
  EXPECT_EQ(Route(L"command-select-grab-links"), kHandled);
  EXPECT_EQ(EveryDialogsRows(), (std::vector<std::vector<std::wstring>>{{
                                    Row("Framed page", "/framed.html"),
                                    Row("The story before the frames", "/before.html"),
                                    Row("The story inside the frame", "/inside.html"),
                                    Row("The story after the frames", "/after.html"),
                                }}));
  // Grabbing the page again fetches it once, into the page itself.
  const auto fetchedBefore = Targets();
  const auto count = [](const std::vector<std::string>& t) { return std::count(t.begin(), t.end(), "/framed.html"); };
  EXPECT_EQ(Route(L"command-select-grab-link"), kHandled);
  ASSERT_TRUE(AllEnded());
  EXPECT_EQ(count(Targets()), count(fetchedBefore) + 1);
  EXPECT_EQ(HeaderText(0), L"Framed page");
}

// A page the worker cannot fetch (a file) is not offered; the links are, all proposed.
TEST_F(GrabLinksEntryTest, AFilePageOffersOnlyItsLinks) {
  OpenPage("<html><head><title>Local page</title></head><body>" + Anchor("/one.html", "a") + Anchor("/two.html", "b") +
           "</body></html>");
  vl::UiDriver::Instance().QueueDialog({}, IDOK);
  EXPECT_EQ(Route(L"command-select-grab-links"), kHandled);
  EXPECT_EQ(OfferedRows(), (std::vector<std::wstring>{Row("a", "/one.html"), Row("b", "/two.html")}));
  ASSERT_TRUE(Filled(2));
  EXPECT_NE(SectionText(0).find(L"fetched words of /one.html"), std::wstring::npos);
  EXPECT_NE(SectionText(1).find(L"fetched words of /two.html"), std::wstring::npos);
  EXPECT_EQ(Text(L"readable_header_2"), L"(missing)");
}

// Real pages with their advertising and helper frames: one dialog, each address once.
TEST_F(GrabLinksEntryTest, CorpusPagesWithTheirFramesShowOneDialogWithEachLinkOnce) {
  const std::filesystem::path corpus = std::filesystem::path(VL_SOURCE_DIR) / ".." / "shared" / "corpus" / "articles";
  if (!std::filesystem::exists(corpus)) GTEST_SKIP() << "the corpus is not at " << corpus;
  // No network: the frames' remote pages meet a closed local port at once.
  ::setenv("http_proxy", "http://127.0.0.1:9", 1);
  ::setenv("https_proxy", "http://127.0.0.1:9", 1);
  ::setenv("no_proxy", "127.0.0.1,localhost", 1);
  for (const char* name : {"bbc-1", "breitbart"}) {
    SCOPED_TRACE(name);
    std::ifstream in(corpus / name / "source.html", std::ios::binary);
    std::stringstream source;
    source << in.rdbuf();
    pages_[std::string("/") + name + ".html"] = source.str();
    FollowTo(std::string("/") + name + ".html");
    const std::size_t fetched = Targets().size();
    EXPECT_EQ(Route(L"command-select-grab-links"), kHandled);  // cancelled
    const auto dialogs = EveryDialogsRows();
    ASSERT_EQ(dialogs.size(), 1u);
    std::set<std::wstring> links;
    for (const std::wstring& row : dialogs[0]) {
      const std::wstring link = vl::ToLowerAscii(row.substr(row.rfind(L" | ") + 3));
      EXPECT_TRUE(links.insert(link).second) << "offered twice: " << vl::ToUtf8(link);
    }
    EXPECT_GT(links.size(), 20u);
    EXPECT_EQ(dialogs[0][0].substr(dialogs[0][0].rfind(L" | ") + 3),
              W(server_->Url(std::string("/") + name + ".html")));
    EXPECT_TRUE(AllEnded());
    EXPECT_EQ(Targets().size(), fetched) << "nothing is fetched";
    // Grabbing the page again fetches it once.
    EXPECT_EQ(Route(L"command-select-grab-link"), kHandled);
    ASSERT_TRUE(AllEnded());
    EXPECT_EQ(Targets().size(), fetched + 1);
    BrowserHost::Instance().CloseAll();
  }
  for (const char* variable : {"http_proxy", "https_proxy", "no_proxy"}) ::unsetenv(variable);
}

// The single-link grab names its section as the dialog entry names the page: by the tab's title,
// which a page without one of its own takes from its frame.
TEST_F(GrabLinksEntryTest, TheSingleLinkGrabNamesThePageByTheTabsTitle) {
  SetRequest(0, 1, 20);  // nothing is fetched, so the header keeps the name it was given
  pages_["/framed.html"] = "<html><head><title></title></head><body><p>Around the frame.</p><iframe src=\"" +
                           server_->Url("/inner.html") + "\"></iframe></body></html>";
  pages_["/inner.html"] = Article("Inner story", "inner words");
  FollowTo("/framed.html");
  EXPECT_EQ(Route(L"command-select-grab-link"), kHandled);
  EXPECT_EQ(HeaderText(0), L"Inner story");
  On(tab_, [&] {
    auto header = ById(Doc(), L"readable_header_0");
    auto anchors = dom::Elements(dom::TagCollection(header.get(), L"A").get());
    ASSERT_EQ(anchors.size(), 1u);
    EXPECT_EQ(dom::Attribute(anchors[0].get(), L"href"), W(server_->Url("/framed.html")));
  });
  EXPECT_EQ(SectionText(0), L"Loading ...");
}

}  // namespace
}  // namespace cmdtest
