// Contract the add-on needs from the browser: when the toolbar opens on a page whose frames have
// already loaded, no navigation event will announce those frames, so the add-on finds them from
// the page itself. A FRAME or IFRAME element of a loaded page answers IWebBrowser2 (QueryInterface)
// with the browser that shows that frame, the same COM object the frame's events name.
//
// Not met yet: enable this test when the browser stand-in answers it.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "../../../platform/ie/BrowserHost.h"
#include "TempStateFolder.h"
#include "vl/text.h"

namespace {

TEST(IeGapFrameElements, DISABLED_AFrameElementLeadsToItsBrowser) {
  vltest::TempStateFolder state;
  auto dir = std::filesystem::path(state.path());
  std::ofstream(dir / "f.html") << "<p>frame</p>";
  std::ofstream(dir / "p.html") << "<body><iframe id=\"x\" src=\"f.html\"></iframe></body>";
  auto& host = vl::ie::BrowserHost::Instance();
  vl::ie::Tab* tab = host.TabAt(host.OpenTab(vl::FromUtf8("file://" + (dir / "p.html").string())));
  host.WaitIdle();
  tab->Run([&] {
    auto frames = tab->browser()->Frames();
    ASSERT_EQ(frames.size(), 1u);
    ComPtr<IHTMLDocument3> doc = tab->browser()->document().As<IHTMLDocument3>();
    ComPtr<IHTMLElement> element;
    doc->getElementById(L"x", element.put());
    ASSERT_TRUE(element);
    ComPtr<IWebBrowser2> browser = element.As<IWebBrowser2>();
    ASSERT_TRUE(browser);
    EXPECT_TRUE(vl::SameObject(browser.get(), static_cast<IWebBrowser2*>(frames[0])));
  });
  host.CloseAll();
}

}  // namespace
