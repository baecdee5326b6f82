// The Grab Links dialog's entry: which links of the page are offered (the page first, each address
// once whatever its letter case, no script links, the selection's links when there is one), and
// the links the user keeps grabbed with their own letter case.
#include <mutex>

#include "dialogs/GrabLinksDialog.h"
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
           "<div id=\"first\"><a href=\"" + server_->Url("/Story.html") + "\">Story one</a>"
           "<a href=\"" + server_->Url("/story.HTML") + "\">The same story, other case</a>"
           "<a href=\"javascript:void(0)\">script link</a><a href=\"VBScript:Run\">other script link</a>"
           "<a name=\"top\">a name only</a><a href=\"" + self + "\">this page again</a></div>"
           "<div id=\"second\"><p>" + std::string(400, 'w') + "</p><a href=\"other.html\">Other story</a></div>"
           "</body></html>";
  }
  // The rows the dialog showed, title and link joined by " | ".
  static std::vector<std::wstring> OfferedRows() {
    std::vector<std::wstring> rows;
    for (const auto& entry : vl::UiDriver::Instance().Transcript())
      if (entry.kind == vl::TranscriptEntry::Kind::Dialog)
        for (const auto& control : entry.controls)
          if (control.id == kGrabLinksListId) rows = control.entries;
    return rows;
  }
  std::vector<std::string> Targets() {
    std::lock_guard lock(mutex_);
    return targets_;
  }

  std::unique_ptr<LocalHttpServer> server_;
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

}  // namespace
}  // namespace cmdtest
