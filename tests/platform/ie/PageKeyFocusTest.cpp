// Where Tab takes the keyboard focus in a tab's page: elements with a positive tab index first,
// lowest first, then the rest in document order; after a click into a frame, keys go to the
// frame's page until a click back on the top page.
#include "IeTestSupport.h"
#include "vl/mshtml.h"

using namespace ietest;
using vl::ie::PageInput;
using vl::ie::Tab;
using vl::ie::WebBrowser;

namespace {

constexpr LONG kTab = 9;

std::wstring IdOf(IHTMLElement* e) {
  BSTR id;
  if (!e) return L"(none)";
  e->get_id(&id);
  return id;
}

class PageKeyFocusTest : public TabTest {
 protected:
  // The ids the focus visits with n presses of Tab.
  std::vector<std::wstring> Walk(Tab* tab, const std::function<WebBrowser*()>& keyboardOf, int n) {
    std::vector<std::wstring> out;
    tab->Run([&] {
      SetFocus(tab->windows().page);
      for (int i = 0; i < n; ++i) {
        tab->TypeKey(kTab);
        out.push_back(IdOf(keyboardOf()->FocusedElement()));
      }
    });
    return out;
  }
  void ClickAt(Tab* tab, POINT p) {
    tab->Run([&] { tab->input().Click(*tab->browser(), p, PageInput::Button::Left, {}); });
  }
};

TEST_F(PageKeyFocusTest, PositiveTabIndexesComeFirstLowestFirst) {
  const std::string page =
      Fixture("order.html",
              "<body><a id='plain' href='a.html'>a</a> <a id='two' href='b.html' tabindex='2'>b</a> "
              "<button id='field'>f</button> <a id='one' href='c.html' tabindex='1'>c</a> "
              "<span id='zero' tabindex='0'>z</span> <a id='alsotwo' href='d.html' tabindex='2'>d</a></body>");
  Tab* tab = Open(vl::FromUtf8("file://" + page));
  const auto visited = Walk(
      tab, [&] { return tab->browser(); }, 7);
  EXPECT_EQ(visited, (std::vector<std::wstring>{L"one", L"two", L"alsotwo", L"plain", L"field", L"zero", L"one"}));
}

TEST_F(PageKeyFocusTest, KeysGoToTheFrameClickedInto) {
  Fixture("inner.html", "<body style='margin:0'><a id='f1' href='x.html'>x</a> <a id='f2' href='y.html'>y</a></body>");
  const std::string page =
      Fixture("outer.html",
              "<body style='margin:0'><a id='t1' href='t.html'>t</a><br>"
              "<iframe id='frame' src='inner.html' style='position:absolute;left:0;top:100px;width:300px;height:100px;"
              "border:0'></iframe></body>");
  Tab* tab = Open(vl::FromUtf8("file://" + page));
  WebBrowser* frame = nullptr;
  tab->Run([&] {
    auto frames = tab->browser()->Frames();
    ASSERT_EQ(frames.size(), 1u);
    frame = frames[0];
  });
  ASSERT_NE(frame, nullptr);
  ClickAt(tab, {150, 150});
  EXPECT_EQ(Walk(
                tab, [&] { return frame; }, 3),
            (std::vector<std::wstring>{L"f1", L"f2", L"f1"}));
  tab->Run([&] { EXPECT_EQ(tab->browser()->FocusedElement(), nullptr); });
  ClickAt(tab, {250, 20});  // back on the top page
  EXPECT_EQ(Walk(
                tab, [&] { return tab->browser(); }, 1),
            (std::vector<std::wstring>{L"t1"}));
}

}  // namespace
