// A FRAME or IFRAME element of a loaded page answers IWebBrowser2 with the browser that shows its
// frame: the same COM object the frame's events name. The add-on finds the frames that loaded
// before it was attached this way, as no navigation event will announce them any more.
#include "IeTestSupport.h"
#include "vl/mshtml.h"

using namespace ietest;
using vl::ie::Tab;
using vl::ie::WebBrowser;

namespace {

std::wstring FileUrl(const std::string& path) { return vl::FromUtf8("file://" + path); }

ComPtr<IHTMLElement> ById(IHTMLDocument2* doc, const wchar_t* id) {
  ComPtr<IHTMLDocument3> d3 = ComPtr<IHTMLDocument2>(doc).As<IHTMLDocument3>();
  ComPtr<IHTMLElement> element;
  if (d3) d3->getElementById(id, element.put());
  return element;
}

class FrameElementTest : public TabTest {};

// Each page holds one frame element "x" whose frame shows "f.html".
TEST_F(FrameElementTest, AFrameElementLeadsToTheBrowserOfItsFrame) {
  const std::string frame = Fixture("f.html", "<p id=\"inner\">frame</p>");
  const struct {
    const char* name;
    std::string page;
  } cases[] = {
      {"iframe", "<body><p>text</p><iframe id=\"x\" src=\"f.html\"></iframe></body>"},
      {"frameset", "<frameset cols=\"50%,50%\"><frame id=\"x\" src=\"f.html\"><frame src=\"about:blank\"></frameset>"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Tab* tab = Open(FileUrl(Fixture(std::string(c.name) + ".html", c.page)));
    tab->Run([&] {
      auto frames = tab->browser()->Frames();
      ASSERT_FALSE(frames.empty());
      ComPtr<IHTMLElement> element = ById(tab->browser()->document().get(), L"x");
      ASSERT_TRUE(element);
      ComPtr<IWebBrowser2> browser = element.As<IWebBrowser2>();
      ASSERT_TRUE(browser);
      EXPECT_TRUE(vl::SameObject(browser.get(), static_cast<IWebBrowser2*>(frames[0])));
      // It is that frame's browser: its page is the frame's page, its parent the tab's browser.
      BSTR url;
      browser->get_LocationURL(&url);
      EXPECT_EQ(url, FileUrl(frame));
      ComPtr<IDispatch> parent;
      browser->get_Parent(parent.put());
      EXPECT_TRUE(vl::SameObject(parent.get(), static_cast<IWebBrowser2*>(tab->browser())));
    });
    vl::ie::BrowserHost::Instance().CloseAll();
  }
}

TEST_F(FrameElementTest, FramesInsideFramesLeadOnAndOtherElementsLeadNowhere) {
  Fixture("inner.html", "<p>inner</p>");
  Fixture("middle.html", "<body><iframe id=\"y\" src=\"inner.html\"></iframe></body>");
  Tab* tab = Open(FileUrl(Fixture("outer.html",
                                  "<body><div id=\"d\"></div><iframe id=\"x\" src=\"middle.html\">"
                                  "</iframe></body>")));
  tab->Run([&] {
    ComPtr<IHTMLElement> outer = ById(tab->browser()->document().get(), L"x");
    ASSERT_TRUE(outer);
    ComPtr<IWebBrowser2> middle = outer.As<IWebBrowser2>();
    ASSERT_TRUE(middle);
    ComPtr<IDispatch> disp;
    ASSERT_EQ(middle->get_Document(disp.put()), S_OK);
    ComPtr<IHTMLElement> inner = ById(disp.As<IHTMLDocument2>().get(), L"y");
    ASSERT_TRUE(inner);
    ComPtr<IWebBrowser2> innerBrowser = inner.As<IWebBrowser2>();
    ASSERT_TRUE(innerBrowser);
    WebBrowser* middleFrame = tab->browser()->Frames().at(0);
    ASSERT_EQ(middleFrame->Frames().size(), 1u);
    EXPECT_TRUE(vl::SameObject(innerBrowser.get(), static_cast<IWebBrowser2*>(middleFrame->Frames()[0])));

    ComPtr<IHTMLElement> div = ById(tab->browser()->document().get(), L"d");
    ASSERT_TRUE(div);
    ComPtr<IWebBrowser2> none;
    EXPECT_EQ(div->QueryInterface(IID_IWebBrowser2, none.put_void()), E_NOINTERFACE);
    EXPECT_FALSE(none);
  });
}

// Once the page navigated away, its frame elements no longer lead to the old frames' browsers.
TEST_F(FrameElementTest, AnElementOfAPageThatWasLeftLeadsNowhere) {
  Fixture("f.html", "<p>frame</p>");
  Tab* tab = Open(FileUrl(Fixture("p.html", "<body><iframe id=\"x\" src=\"f.html\"></iframe></body>")));
  ComPtr<IHTMLElement> element;
  tab->Run([&] {
    element = ById(tab->browser()->document().get(), L"x");
    ASSERT_TRUE(element.As<IWebBrowser2>());
    tab->browser()->Navigate(FileUrl(Fixture("q.html", "<p>no frames</p>")));
  });
  Idle();
  tab->Run([&] {
    ASSERT_TRUE(tab->browser()->Frames().empty());
    ComPtr<IWebBrowser2> none;
    EXPECT_EQ(element->QueryInterface(IID_IWebBrowser2, none.put_void()), E_NOINTERFACE);
    element.reset();
  });
}

}  // namespace
