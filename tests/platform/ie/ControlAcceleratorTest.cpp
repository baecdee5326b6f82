// A browser control made by the control-host window class sees the keys its host hands to its
// accelerators (IOleInPlaceActiveObject::TranslateAccelerator): Tab and Shift+Tab move the focus
// between the page's links and controls, Enter follows the focused link, and the page's keydown
// handlers come first. Other keys go on to the page window as its key events.
#include <functional>

#include "IeTestSupport.h"
#include "vl/mshtml.h"
#include "vl/win.h"

using namespace ietest;
using vl::ie::Modifiers;
using vl::ie::Tab;
using vl::ie::WebBrowser;

namespace {

constexpr LONG kTab = 9, kEnter = 13;

// The element's id, else its tag; "(none)" for no element.
std::wstring IdOf(IHTMLElement* e) {
  BSTR id, tag;
  if (!e) return L"(none)";
  e->get_id(&id);
  if (!id.empty()) return id;
  e->get_tagName(&tag);
  return tag;
}

// Key events of the page as "type keyCode id", cancelling keydown or click when asked.
class KeySink final : public vl::ComObject<IDispatch> {
 public:
  std::vector<std::wstring> seen;
  bool cancelKeyDown = false, cancelClick = false;
  HRESULT Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS* p, VARIANT*, EXCEPINFO*, UINT*) override {
    if (!p || p->cArgs != 1 || p->rgvarg[0].vt != VT_DISPATCH) return S_OK;
    auto event = ComPtr<IDispatch>(p->rgvarg[0].pdispVal).As<IHTMLEventObj>();
    BSTR type;
    LONG code = 0;
    ComPtr<IHTMLElement> source;
    event->get_type(&type);
    event->get_keyCode(&code);
    event->get_srcElement(source.put());
    if (type.rfind(L"key", 0) != 0 && type != L"click") return S_OK;
    seen.push_back(type + L" " + std::to_wstring(code) + L" " + IdOf(source.get()));
    if ((type == L"keydown" && cancelKeyDown) || (type == L"click" && cancelClick))
      event->put_returnValue(VARIANT::FromBool(false));
    return S_OK;
  }
};

// Plays the host: keys for its window go to the control's accelerators.
class ForwardingFilter final : public CMessageFilter {
 public:
  HWND window = nullptr;
  ComPtr<IOleInPlaceActiveObject> control;
  BOOL PreTranslateMessage(MSG* msg) override {
    if (msg->message < WM_KEYFIRST || msg->message > WM_KEYLAST) return FALSE;
    if (msg->hwnd != window && !IsChild(window, msg->hwnd)) return FALSE;
    return control->TranslateAccelerator(msg) == S_OK;
  }
};

class ControlAcceleratorTest : public TabTest {
 protected:
  void SetUp() override {
    page_ = vl::FromUtf8("file://" + Fixture("keys.html",
                                             "<body><a id=\"a1\" href=\"go-one.html\">one</a> <div id=\"d\">text</div>"
                                             "<a id=\"hidden\" href=\"h.html\" style=\"display:none\">h</a>"
                                             "<a id=\"a2\" href=\"go-two.html\" target=\"_self\">two</a>"
                                             "<a id=\"neg\" href=\"n.html\" tabindex=\"-1\">n</a>"
                                             "<select id=\"s\"><option>x</option></select>"
                                             "<span id=\"t\" tabindex=\"0\">t</span></body>"));
    tab_ = Open(L"about:blank");
    tab_->Run([&] {
      window_ = CreateWindowExW(0, kControlHostClass, page_.c_str(), WS_CHILD | WS_VISIBLE, 0, 0, 600, 40,
                                tab_->windows().tab, nullptr, nullptr, nullptr);
    });
    Idle();
    tab_->Run([&] {
      ComPtr<IUnknown> unknown;
      ASSERT_EQ(AtlAxGetControl(window_, unknown.put()), S_OK);
      control_ = unknown.As<IWebBrowser2>();
      ASSERT_TRUE(control_);
      navigations_ = vl::MakeCom<RecordingSink>();
      navigations_->cancelWord = L"go-";  // the page stays; what it asked for is recorded
      Advise(control_.get(), DIID_DWebBrowserEvents2, navigations_.get());
      keys_ = vl::MakeCom<KeySink>();
      Advise(Concrete()->document().get(), DIID_HTMLDocumentEvents2, keys_.get());
      filter_.window = window_;
      filter_.control = unknown.As<IOleInPlaceActiveObject>();
      SetFocus(Concrete()->PageWindow());
    });
  }
  void TearDown() override {
    tab_->Run([&] {
      RemoveMessageFilter(&filter_);
      filter_.control.reset();
      control_.reset();
      keys_.reset();
      navigations_.reset();
      DestroyWindow(window_);
    });
    TabTest::TearDown();
  }
  WebBrowser* Concrete() { return static_cast<WebBrowser*>(control_.get()); }
  std::wstring Focused() { return IdOf(Concrete()->FocusedElement()); }
  std::vector<std::wstring> Requested() {
    std::vector<std::wstring> out;
    for (auto& s : navigations_->seen)
      if (s.id == DISPID_BEFORENAVIGATE2) out.push_back(s.url.substr(s.url.rfind(L'/') + 1));
    return out;
  }

  std::wstring page_;
  Tab* tab_ = nullptr;
  HWND window_ = nullptr;
  ComPtr<IWebBrowser2> control_;
  ComPtr<RecordingSink> navigations_;
  ComPtr<KeySink> keys_;
  ForwardingFilter filter_;
};

TEST_F(ControlAcceleratorTest, TheControlAnswersTheInPlaceActiveObjectAndTakesOnlyAcceleratorKeys) {
  tab_->Run([&] {
    ASSERT_TRUE(filter_.control);
    const struct {
      const char* what;
      UINT message;
      WPARAM key;
      HRESULT result;
    } cases[] = {
        {"a letter", WM_KEYDOWN, 'G', S_FALSE}, {"its key up", WM_KEYUP, 'G', S_FALSE},
        {"a character", WM_CHAR, 'g', S_FALSE}, {"a mouse move", WM_MOUSEMOVE, 0, S_FALSE},
        {"Tab", WM_KEYDOWN, kTab, S_OK},        {"Enter", WM_KEYDOWN, kEnter, S_OK},
        {"F5", WM_KEYDOWN, 116, S_OK},          {"Alt+letter", WM_SYSKEYDOWN, 'D', S_OK},
    };
    for (const auto& c : cases) {
      SCOPED_TRACE(c.what);
      MSG msg;
      msg.hwnd = Concrete()->PageWindow();
      msg.message = c.message;
      msg.wParam = c.key;
      keys_->seen.clear();
      EXPECT_EQ(filter_.control->TranslateAccelerator(&msg), c.result);
      // What the control takes, the page heard as its keydown; the rest it leaves to the dispatch.
      EXPECT_EQ(keys_->seen.empty() ? std::wstring() : keys_->seen.front().substr(0, 8),
                c.result == S_OK ? L"keydown " : L"");
    }
    EXPECT_EQ(filter_.control->TranslateAccelerator(nullptr), S_FALSE);
  });
}

TEST_F(ControlAcceleratorTest, TabMovesTheFocusOverLinksAndControlsInPageOrder) {
  const Modifiers shift{false, true, false};
  const struct {
    const char* what;
    std::vector<std::pair<LONG, Modifiers>> keys;
    const wchar_t* focused;
  } cases[] = {
      {"one Tab", {{kTab, {}}}, L"a1"},
      {"hidden and negative stops are skipped", {{kTab, {}}, {kTab, {}}}, L"a2"},
      {"a select and a tabindex stop", {{kTab, {}}, {kTab, {}}, {kTab, {}}, {kTab, {}}}, L"t"},
      {"past the last wraps", {{kTab, {}}, {kTab, {}}, {kTab, {}}, {kTab, {}}, {kTab, {}}}, L"a1"},
      {"Shift+Tab from nowhere", {{kTab, shift}}, L"t"},
      {"back again", {{kTab, {}}, {kTab, {}}, {kTab, shift}}, L"a1"},
  };
  tab_->Run([&] { AddMessageFilter(&filter_); });
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    tab_->Run([&] {
      // A fresh page has no focus.
      Concrete()->Navigate(page_);
      navigations_->seen.clear();
    });
    Idle();
    tab_->Run([&] {
      ASSERT_EQ(Focused(), L"(none)");
      for (auto [key, mods] : c.keys) tab_->TypeKey(key, mods);
      EXPECT_EQ(Focused(), c.focused);
    });
  }
}

TEST_F(ControlAcceleratorTest, EnterFollowsTheFocusedLinkUnlessThePageCancels) {
  const struct {
    const char* what;
    bool cancelKeyDown, cancelClick;
    std::vector<std::wstring> requested;
  } cases[] = {
      {"followed", false, false, {L"go-two.html"}},
      {"keydown cancelled", true, false, {}},
      {"click cancelled", false, true, {}},
  };
  tab_->Run([&] { AddMessageFilter(&filter_); });
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    tab_->Run([&] {
      for (int i = 0; i < 6 && Focused() != L"a2"; ++i) tab_->TypeKey(kTab);
      ASSERT_EQ(Focused(), L"a2");
      keys_->seen.clear();
      navigations_->seen.clear();
      keys_->cancelKeyDown = c.cancelKeyDown;
      keys_->cancelClick = c.cancelClick;
      tab_->TypeKey(kEnter);
      EXPECT_EQ(Requested(), c.requested);
      EXPECT_EQ(keys_->seen.front(), L"keydown 13 a2");
      keys_->cancelKeyDown = keys_->cancelClick = false;
    });
  }
}

// Without a host that hands them over, keys reach the page only as its key events: Tab moves
// nothing and Enter follows nothing. A filter that takes a key hides it from the page.
TEST_F(ControlAcceleratorTest, KeysTheHostKeepsToItselfOrPassesOnReachThePageAsKeyEvents) {
  tab_->Run([&] {
    tab_->TypeKey('G');
    tab_->TypeKey(kTab);
    EXPECT_EQ(Focused(), L"(none)");
    const std::vector<std::wstring> plain = {L"keydown 71 BODY", L"keypress 103 BODY", L"keyup 71 BODY",
                                             L"keydown 9 BODY",  L"keypress 9 BODY",   L"keyup 9 BODY"};
    EXPECT_EQ(keys_->seen, plain);

    struct Swallow final : CMessageFilter {
      int seen = 0;
      BOOL PreTranslateMessage(MSG*) override { return ++seen, TRUE; }
    } swallow;
    keys_->seen.clear();
    AddMessageFilter(&filter_);
    EXPECT_TRUE(AddMessageFilter(&swallow));
    EXPECT_FALSE(AddMessageFilter(&swallow));
    tab_->TypeKey(kTab);
    EXPECT_EQ(swallow.seen, 2);  // the newest filter is asked first, for the key down and up
    EXPECT_TRUE(keys_->seen.empty());
    EXPECT_EQ(Focused(), L"(none)");
    EXPECT_TRUE(RemoveMessageFilter(&swallow));
    EXPECT_FALSE(RemoveMessageFilter(&swallow));
    tab_->TypeKey(kTab);
    EXPECT_EQ(Focused(), L"a1");
  });
}

}  // namespace
