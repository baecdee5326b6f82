// What the output commands read from a tab: real tabs of the browser stand-in with a framed page,
// attached as the toolbar attaches them.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "Pages.h"
#include "document/Cleaning.h"
#include "document/Geometry.h"
#include "document/Serialization.h"
#include "host/TabContent.h"
#include "host/BrowserTable.h"
#include "host/PageContextTable.h"
#include "platform/ie/BrowserHost.h"
#include "vl/text.h"

namespace {

using vl::ie::BrowserHost;
using vl::ie::Tab;

// Sets up one tab for each test: the pages are written to disk, the top page is opened, its
// browser is put into BrowserTable and both pages are attached to PageContextTable. index_ is then
// the handle that the GetTab functions take. Tests do their work inside On, and a derived fixture
// changes only the top page, through TopPage.
class TabContent : public testing::Test {
 protected:
  // frame.html has to be on disk before the top page is opened, because loading the top page
  // fetches it.
  void SetUp() override {
    std::filesystem::create_directories(folder_);
    Write("frame.html",
          "<html><head><title>Frame</title></head><body><div class=readable_content_item>item</div>"
          "<p><span id=words>frame words</span></p></body></html>");
    std::wstring top = Write("top.html", TopPage());
    tab_ = BrowserHost::Instance().TabAt(BrowserHost::Instance().OpenTab(top));
    // The frame's browser is asked for below, so loading must have settled first.
    BrowserHost::Instance().WaitIdle();
    // On dereferences tab_, so a missing tab has to stop the setup here.
    ASSERT_NE(tab_, nullptr);
    // The top page is attached before the frame. The tests expect the top page's values to win and
    // the frame's to be used when the top page has none.
    On([&] {
      index_ = BrowserTable::AddBrowser(TopBrowser());
      PageContextTable::AttachPage(TopBrowser(), PageContextTable::kDocumentSink);
      PageContextTable::AttachPage(FrameBrowser(), PageContextTable::kDocumentSink);
    });
    ASSERT_GE(index_, 0);
    topUrl_ = top;
  }
  // The table entry goes first, while the tab and its browser still exist. Only then are the tabs
  // closed and the files they were loaded from deleted.
  void TearDown() override {
    On([&] { BrowserTable::RemoveBrowser(TopBrowser()); });
    BrowserHost::Instance().CloseAll();
    std::filesystem::remove_all(folder_);
  }

  // The empty title lets the tab's title fall through to the frame's, and the script gives the
  // markup check something that must disappear.
  virtual std::string TopPage() {
    return "<html><head><title></title><script>run()</script></head><body>"
           "<p id=top>top text</p><iframe src=frame.html></iframe></body></html>";
  }
  std::wstring Write(const std::string& name, const std::string& html) {
    std::ofstream(folder_ / name) << html;
    return vl::FromUtf8("file://" + (folder_ / name).string());
  }
  template <class F>
  void On(F&& f) {
    // SetUp reads index_ straight after On, and the tests capture locals by reference, so this
    // depends on Run returning only when f is done. A failed ASSERT inside f leaves f alone, not
    // the test around it.
    tab_->Run([&] { f(); });
  }
  IWebBrowser2* TopBrowser() { return static_cast<IWebBrowser2*>(tab_->browser()); }
  // Gives the first frame, or null when the page has none.
  IWebBrowser2* FrameBrowser() {
    auto frames = tab_->browser()->Frames();
    return frames.empty() ? nullptr : static_cast<IWebBrowser2*>(frames[0]);
  }
  static ComPtr<IHTMLDocument2> DocumentOf(IWebBrowser2* browser) {
    ComPtr<IDispatch> doc;
    if (browser) browser->get_Document(doc.put());
    return doc.As<IHTMLDocument2>();
  }

  // The process id keeps test programs that run at the same time apart. Tests within one process
  // reuse the name one after another, each deleting the folder in TearDown.
  std::filesystem::path folder_ =
      std::filesystem::temp_directory_path() / ("vellora-tab-" + std::to_string(::getpid()));
  Tab* tab_ = nullptr;
  int index_ = -1;
  std::wstring topUrl_;
};

// Each getter chooses its page for itself: the address and text come from the top page, while the
// title comes from the frame because the top page's is empty.
TEST_F(TabContent, FirstPageWithAValueAnswers) {
  On([&] {
    EXPECT_EQ(GetTabUrl(index_), topUrl_);
    EXPECT_EQ(GetTabTitle(index_), L"Frame");  // the top page has an empty title
    EXPECT_TRUE(GetTabText(index_).starts_with(L"top text")) << pages::Narrow(GetTabText(index_));

    std::wstring markup = GetTabMarkup(index_, kRemoveScript, kRemoveScript, kCleanHidden);
    EXPECT_TRUE(markup.starts_with(L"<html>")) << pages::Narrow(markup);
    EXPECT_NE(markup.find(L"<p id=\"top\">top text</p>"), std::wstring::npos) << pages::Narrow(markup);
    EXPECT_EQ(markup.find(L"run()"), std::wstring::npos) << pages::Narrow(markup);

    // The top page has no marked items: its body stands in for them.
    std::wstring clip = GetTabClipMarkup(index_, 0, 0, kCleanHidden | kCleanClassMarks);
    // Only the start is compared, because the iframe follows the paragraph in the body.
    EXPECT_TRUE(clip.starts_with(L"<p id=\"top\">top text</p>")) << pages::Narrow(clip);

    // One past the index in use and -1 both answer with an empty string instead of failing.
    EXPECT_EQ(GetTabUrl(index_ + 1), L"");  // no such tab
    EXPECT_EQ(GetTabMarkup(-1, 0, 0, 0), L"");
  });
}

TEST_F(TabContent, TextSelectionsOfAllPagesAreJoined) {
  On([&] {
    EXPECT_EQ(GetTabSelectionText(index_), L"");
    EXPECT_EQ(GetTabSelectionMarkup(index_), L"");
    ComPtr<IHTMLDocument2> frame = DocumentOf(FrameBrowser());
    // The selection is made by points, so the position of the words is taken from the layout.
    RECT words = ElementRect(pages::ById(frame.get(), L"words").get(), 0, 0, 0);
    // Both end points share this height, so the selection runs along one line: a top of 40 and a
    // bottom of 60 give 50.
    LONG middle = (words.top + words.bottom) / 2;
    ASSERT_EQ(vl::SelectHtmlTextBetween(frame.get(), POINT{words.left, middle}, POINT{words.right, middle}), S_OK);
    // Only the frame has a selection. The result is exactly its words, so the top page's empty
    // selection adds no separator.
    EXPECT_EQ(GetTabSelectionText(index_), L"frame words");
    EXPECT_NE(GetTabSelectionMarkup(index_).find(L"frame words"), std::wstring::npos);
  });
}

// A frameset page: its own body (the frameset) has no text, so the text is the frame's.
class FramesetTabContent : public TabContent {
 protected:
  // SetUp calls this after construction, so the override is the one that runs and the rest of the
  // setup stays the same.
  std::string TopPage() override {
    return "<html><head><title>Frames</title></head><frameset rows=\"*\"><frame src=frame.html></frameset></html>";
  }
};

TEST_F(FramesetTabContent, TextComesFromTheFirstPageThatHasSome) {
  On([&] {
    ComPtr<IHTMLElement> body;
    ASSERT_TRUE(FrameBrowser());
    DocumentOf(TopBrowser())->get_body(body.put());
    ASSERT_TRUE(body);
    // Confirms the starting condition: with no text in the top page's body, whatever GetTabText
    // returns must come from the frame.
    EXPECT_EQ(GetInnerText(body.get()), L"");
    const std::wstring text = GetTabText(index_);
    EXPECT_TRUE(text.starts_with(L"item")) << pages::Narrow(text);
    EXPECT_NE(text.find(L"frame words"), std::wstring::npos) << pages::Narrow(text);
    // The top page still supplies the title although it was passed over for the text.
    EXPECT_EQ(GetTabTitle(index_), L"Frames");
  });
}

}  // namespace
