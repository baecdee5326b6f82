// The browser as the add-on and its sinks see it: navigation events and their order, cancelling,
// failures, frames and the parent chain, registered protocols, controls, HTTP pages, printing.
#include <filesystem>

#include "../../../platform/ie/DocumentAccess.h"
#include "../../../platform/ie/PageLoader.h"
#include "../../../platform/ie/Printer.h"
#include "IeTestSupport.h"
#include "LocalHttpServer.h"
#include "vl/html.h"
#include "vl/mshtml.h"
#include "vl/win.h"

using namespace ietest;
using vl::ie::Tab;
using vl::ie::WebBrowser;

namespace {

// A protocol that counts its requests and serves one fixed page, or nothing at all.
std::atomic<int> gStarts{0};
// A plain string beside the atomic counter: tests change it before they start the navigation that
// reads it, and Start takes its own copy.
std::string gServed;
constexpr CLSID kUnitProtocol = {0x5A1E0010, 0x7E57, 0x4ADD, {0x80, 0x1E, 0, 0, 0, 0, 0, 0x10}};

// Serves the page in the pull style of a pluggable protocol: Start copies the text and reports its
// type, and Read hands it out piece by piece until it answers S_FALSE. Calls that a page load does
// not need here return E_NOTIMPL.
class CountingProtocol final : public vl::ComObject<IInternetProtocol> {
 public:
  HRESULT Start(LPCWSTR, IInternetProtocolSink* sink, IInternetBindInfo* info, DWORD, HANDLE_PTR) override {
    ++gStarts;
    DWORD bindf = 0;
    BINDINFO bi;
    if (info) info->GetBindInfo(&bindf, &bi);
    data_ = gServed;
    // With nothing to serve, no type is reported either, and the first Read already answers
    // S_FALSE. That is the case of a protocol without data.
    if (!data_.empty()) sink->ReportProgress(BINDSTATUS_VERIFIEDMIMETYPEAVAILABLE, L"text/html");
    return S_OK;
  }
  HRESULT Continue(PROTOCOLDATA*) override { return S_OK; }
  HRESULT Abort(HRESULT, DWORD) override { return S_OK; }
  HRESULT Terminate(DWORD) override { return S_OK; }
  HRESULT Suspend() override { return E_NOTIMPL; }
  HRESULT Resume() override { return E_NOTIMPL; }
  HRESULT Read(void* buffer, ULONG count, ULONG* read) override {
    if (pos_ >= data_.size()) return S_FALSE;
    // Gives the smaller of the buffer's room and what is left, so a page larger than the buffer
    // takes several calls, with pos_ keeping the place.
    ULONG n = static_cast<ULONG>(std::min<std::size_t>(count, data_.size() - pos_));
    memcpy(buffer, data_.data() + pos_, n);
    pos_ += n;
    *read = n;
    return S_OK;
  }
  HRESULT Seek(LARGE_INTEGER, DWORD, ULARGE_INTEGER*) override { return E_NOTIMPL; }
  HRESULT LockRequest(DWORD) override { return S_OK; }
  HRESULT UnlockRequest() override { return S_OK; }

 private:
  std::string data_;
  std::size_t pos_ = 0;
};

HRESULT MakeCountingProtocol(REFIID riid, void** ppv) {
  // The object outlives the temporary pointer through the reference that QueryInterface gives the
  // caller.
  return vl::MakeCom<CountingProtocol>()->QueryInterface(riid, ppv);
}

class BrowserTest : public TabTest {
 protected:
  void SetUp() override {
    vl::RegisterPlatformClass(kUnitProtocol, &MakeCountingProtocol);
    // Ties the scheme unit to the class above in the registry, in the place where Windows looks up
    // pluggable protocols. The lookup needs both this entry and the class registration.
    SetString(HKEY_CLASSES_ROOT, L"PROTOCOLS\\Handler\\unit", L"CLSID", vl::GuidToString(kUnitProtocol));
    // Both globals outlive a single test, so they are set again each time; tests compare the
    // counter with exact values.
    gStarts = 0;
    gServed = "<html><body><p id=\"served\">from the protocol</p></body></html>";
  }
  void TearDown() override {
    // The base class finishes while the protocol class is still registered; the class is withdrawn
    // after that.
    TabTest::TearDown();
    vl::UnregisterPlatformClass(kUnitProtocol);
  }
  // A tab on about:blank with a recording sink on its browser.
  Tab* TabWithSink() {
    // The sink is connected after about:blank has been opened, so its record begins with the
    // test's own navigation.
    Tab* tab = Open(L"about:blank");
    sink_ = vl::MakeCom<RecordingSink>();
    // Run carries the work out on the tab's own thread, where its browser and document are used
    // throughout these tests.
    tab->Run([&] { Advise(static_cast<IWebBrowser2*>(tab->browser()), DIID_DWebBrowserEvents2, sink_.get()); });
    return tab;
  }
  void Navigate(Tab* tab, const std::wstring& url) {
    tab->Run([&] {
      VARIANT u = VARIANT::FromString(url);
      tab->browser()->Navigate2(&u, nullptr, nullptr, nullptr, nullptr);
    });
    // The later navigation events come from the queue after Navigate2 has returned, so a test that
    // reads the sink or the page must wait for them here.
    Idle();
  }
  long Count(Tab* tab, const std::wstring& selector) {
    long n = 0;
    tab->Run([&] { n = vl::ie::CountMatches(tab->browser()->document().get(), selector); });
    return n;
  }
  ComPtr<RecordingSink> sink_;
};

TEST_F(BrowserTest, NavigationFiresBeforeNavigateInsideTheCallAndTheRestFromTheQueue) {
  Tab* tab = TabWithSink();
  const std::string page = Fixture("page.html", "<p id=\"p\">hello</p>");
  const std::wstring url = vl::ie::FileUrlFromPath(page);
  std::vector<DISPID> duringCall;
  tab->Run([&] {
    VARIANT u = VARIANT::FromString(url);
    tab->browser()->Navigate2(&u, nullptr, nullptr, nullptr, nullptr);
    // Takes the record while still on the tab's thread and inside the same task, before queued
    // work can add to it.
    duringCall = sink_->Ids();
  });
  EXPECT_EQ(duringCall, (std::vector<DISPID>{DISPID_BEFORENAVIGATE2}));
  Idle();
  EXPECT_EQ(sink_->Ids(),
            (std::vector<DISPID>{DISPID_BEFORENAVIGATE2, DISPID_NAVIGATECOMPLETE2, DISPID_DOCUMENTCOMPLETE}));
  for (const Seen& s : sink_->seen) {
    EXPECT_EQ(s.url, url);
    EXPECT_TRUE(vl::SameObject(s.browser.get(), static_cast<IWebBrowser2*>(tab->browser())));
  }
  // BeforeNavigate2 passes seven arguments: browser, address, flags, target frame, post data,
  // headers and the cancel flag.
  EXPECT_EQ(sink_->seen[0].args, 7u);
  EXPECT_EQ(Count(tab, L"#p"), 1);
}

TEST_F(BrowserTest, ACancelledNavigationMakesNoRequestAndKeepsThePage) {
  Tab* tab = TabWithSink();
  sink_->cancelWord = L"unit:";
  Navigate(tab, L"unit://page");
  EXPECT_EQ(gStarts.load(), 0);
  EXPECT_EQ(sink_->Ids(), (std::vector<DISPID>{DISPID_BEFORENAVIGATE2}));
  // A character the address does not hold, so the sink lets the same navigation through this time.
  // The count of 1 afterwards then also confirms that the cancelled attempt never reached the
  // protocol.
  sink_->cancelWord = L"\x01";
  Navigate(tab, L"unit://page");
  EXPECT_EQ(gStarts.load(), 1);
  EXPECT_EQ(Count(tab, L"#served"), 1);
}

TEST_F(BrowserTest, AProtocolWithoutDataGivesAnEmptyDocument) {
  Tab* tab = TabWithSink();
  gServed.clear();
  Navigate(tab, L"unit://nothing");
  EXPECT_EQ(Count(tab, L"body"), 1);
  // The body exists but has no element inside, so neither the page served by default nor an error
  // page has been shown.
  EXPECT_EQ(Count(tab, L"body *"), 0);
  EXPECT_EQ(sink_->Ids().back(), DISPID_DOCUMENTCOMPLETE);
}

TEST_F(BrowserTest, FailedLoadsShowTheErrorPageAndFireNavigateError) {
  vl::test::LocalHttpServer server([](const vl::test::HttpRequestSeen&) {
    vl::test::HttpReply r = vl::test::HttpReply::Html("gone");
    r.status = 404;
    return r;
  });
  // Four different ways to fail: a file that does not exist, a port that refuses the connection, a
  // server that answers 404, and a scheme nobody handles. They must look the same to a sink.
  const std::wstring cases[] = {
      vl::ie::FileUrlFromPath(state_.path() + "/missing.html"),
      vl::FromUtf8("http://127.0.0.1:" + std::to_string(vl::test::LocalHttpServer::RefusedPort()) + "/x"),
      vl::FromUtf8("http://" + server.Authority() + "/missing"),
      L"nosuchscheme://x",
  };
  Tab* tab = TabWithSink();
  for (const auto& url : cases) {
    SCOPED_TRACE(vl::ToUtf8(url));
    // One tab and one sink go through every case, so the record is emptied before each.
    sink_->seen.clear();
    Navigate(tab, url);
    EXPECT_EQ(sink_->Ids(), (std::vector<DISPID>{DISPID_BEFORENAVIGATE2, DISPID_NAVIGATEERROR, DISPID_NAVIGATECOMPLETE2,
                                                 DISPID_DOCUMENTCOMPLETE}));
    EXPECT_EQ(Count(tab, L"#error-reason"), 1);
  }
}

TEST_F(BrowserTest, HttpPagesFetchTheirStyleSheetsAndTakeTheHeaderCharset) {
  vl::test::LocalHttpServer server([](const vl::test::HttpRequestSeen& req) {
    // The rule sets display to block because width has no effect on an inline span; without it the
    // width below would not be 123.
    if (req.target == "/site.css") return vl::test::HttpReply::Html("#t { width: 123px; display: block }", "text/css");
    return vl::test::HttpReply::Html(
        "<html><head><link rel=\"stylesheet\" href=\"site.css\"></head>"
        "<body><span id=\"t\">caf\xe9</span></body></html>",
        "text/html; charset=iso-8859-1");
  });
  Tab* tab = TabWithSink();
  Navigate(tab, vl::FromUtf8("http://" + server.Authority() + "/index.html"));
  LONG width = 0;
  std::wstring text;
  tab->Run([&] {
    auto doc3 = tab->browser()->document().As<IHTMLDocument3>();
    ComPtr<IHTMLElement> t;
    doc3->getElementById(L"t", t.put());
    // A failed ASSERT leaves the lambda only, not the test. The text and width then keep their
    // initial values and the checks after it fail as well.
    ASSERT_TRUE(t);
    t->get_innerText(&text);
    t.As<IHTMLElement2>()->get_clientWidth(&width);
  });
  // The page has no charset declaration of its own, so the byte 0xE9 can be read as this letter
  // through the response header.
  EXPECT_EQ(text, L"caf\u00e9");
  EXPECT_EQ(width, 123);
  bool sheetFetched = false;
  for (const auto& r : server.Requests()) sheetFetched |= r.target == "/site.css";
  EXPECT_TRUE(sheetFetched);
}

TEST_F(BrowserTest, FramesFireOnTheTabWithTheirOwnBrowserAndLeadBackToIt) {
  const std::string inner = Fixture("inner.html", "<p id=\"in\">inner</p>");
  // The second iframe names the page that contains it, which would load itself without end if it
  // were followed.
  const std::string outer =
      Fixture("outer.html", "<iframe src=\"inner.html\"></iframe><iframe src=\"outer.html\"></iframe>");
  Tab* tab = TabWithSink();
  Navigate(tab, vl::ie::FileUrlFromPath(outer));
  tab->Run([&] {
    WebBrowser* top = tab->browser();
    auto frames = top->Frames();
    ASSERT_EQ(frames.size(), 2u);
    // The frame that loads its own page gets an empty one instead.
    EXPECT_EQ(frames[1]->url(), L"about:blank");
    EXPECT_TRUE(frames[1]->Frames().empty());
    // Walking up: get_Parent, then the service that names the tab's browser.
    ComPtr<IDispatch> parent;
    frames[0]->get_Parent(parent.put());
    EXPECT_TRUE(vl::SameObject(parent.get(), static_cast<IWebBrowser2*>(top)));
    ComPtr<IWebBrowser2> app;
    parent.As<IServiceProvider>()->QueryService(SID_SWebBrowserApp, IID_IWebBrowser2, app.put_void());
    EXPECT_TRUE(vl::SameObject(app.get(), static_cast<IWebBrowser2*>(top)));
    // A browser at the top is its own parent, so code that walks up has to stop when the parent is
    // the same object.
    ComPtr<IDispatch> self;
    top->get_Parent(self.put());
    EXPECT_TRUE(vl::SameObject(self.get(), static_cast<IWebBrowser2*>(top)));
    // The frame's document answers the browser service too.
    ComPtr<IWebBrowser2> fromDoc;
    frames[0]->document().As<IServiceProvider>()->QueryService(SID_SWebBrowserApp, IID_IWebBrowser2,
                                                               fromDoc.put_void());
    EXPECT_TRUE(vl::SameObject(fromDoc.get(), static_cast<IWebBrowser2*>(top)));
    // Frames complete before their page.
    ASSERT_GE(sink_->seen.size(), 4u);
    EXPECT_EQ(sink_->seen.back().id, DISPID_DOCUMENTCOMPLETE);
    EXPECT_TRUE(vl::SameObject(sink_->seen.back().browser.get(), static_cast<IWebBrowser2*>(top)));
    int frameEvents = 0;
    for (auto& s : sink_->seen) frameEvents += vl::SameObject(s.browser.get(), static_cast<IWebBrowser2*>(frames[0]));
    // The frame's three are its own BeforeNavigate2, NavigateComplete2 and DocumentComplete. They
    // arrive at the sink connected to the tab's browser and differ from the page's events by the
    // browser they carry.
    EXPECT_EQ(frameEvents, 3);
  });
}

TEST_F(BrowserTest, AControlMadeFromAUrlReachesASinkConnectedAfterCreation) {
  gServed = "<p id=\"control\">inside the control</p>";
  Tab* tab = Open(L"about:blank");
  auto sink = vl::MakeCom<RecordingSink>();
  HWND host = nullptr;
  tab->Run([&] {
    AtlAxWinInit();
    // The control host takes the address to load from the window text, so creating the window
    // already starts the navigation.
    host = CreateWindowExW(0, kControlHostClass, L"unit://toolbar", WS_CHILD | WS_VISIBLE, 0, 0, 300, 40,
                           tab->windows().tab, nullptr, nullptr, nullptr);
    ComPtr<IUnknown> control;
    ASSERT_EQ(AtlAxGetControl(host, control.put()), S_OK);
    Advise(control.get(), DIID_DWebBrowserEvents2, sink.get());
  });
  Idle();
  EXPECT_EQ(gStarts.load(), 1);
  // BeforeNavigate2 is absent because it fires inside the call that starts the navigation, before
  // this sink could be connected. The other two come from the queue and still reach it.
  EXPECT_EQ(sink->Ids(), (std::vector<DISPID>{DISPID_NAVIGATECOMPLETE2, DISPID_DOCUMENTCOMPLETE}));
  tab->Run([&] {
    ASSERT_TRUE(tab->ToolbarControl());
    EXPECT_EQ(vl::ie::CountMatches(tab->ToolbarControl()->document().get(), L"#control"), 1);
    DestroyWindow(host);
    // Destroying the host window must also end the tab's hold on the control.
    EXPECT_FALSE(tab->ToolbarControl());
  });
}

// Records the order of events and nothing else. Advise decides which object it listens to, so the
// same class serves both the printing and the resizing test.
class WindowSink final : public vl::ComObject<IDispatch> {
 public:
  std::vector<DISPID> ids;
  HRESULT Invoke(DISPID id, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override {
    ids.push_back(id);
    return S_OK;
  }
};

TEST_F(BrowserTest, PrintAndPreviewFireBeforeAndAfterPrintAroundTheirOutput) {
  const std::string page = Fixture("print.html", "<h1>Printed</h1><div style=\"height:3000px\"></div>");
  Tab* tab = Open(vl::ie::FileUrlFromPath(page));
  auto sink = vl::MakeCom<WindowSink>();
  const std::string pdf = state_.path() + "/out.pdf";
  vl::ie::SetPrintDestination(pdf);
  setenv("PATH", "/nonexistent", 1);  // our own renderer, not Chromium
  tab->Run([&] {
    ComPtr<IHTMLWindow2> window;
    tab->browser()->document()->get_parentWindow(window.put());
    Advise(window.get(), DIID_HTMLWindowEvents2, sink.get());
    EXPECT_EQ(tab->browser()->ExecWB(OLECMDID_PRINT, OLECMDEXECOPT_DODEFAULT, nullptr, nullptr), S_OK);
    EXPECT_EQ(tab->browser()->ExecWB(OLECMDID_PRINTPREVIEW, OLECMDEXECOPT_DODEFAULT, nullptr, nullptr), S_OK);
  });
  // Takes the destination back, since it was set by a free function and not on this tab.
  vl::ie::SetPrintDestination("");
  // Two pairs, the first from printing and the second from the preview, each closed before the
  // next begins.
  EXPECT_EQ(sink->ids,
            (std::vector<DISPID>{DISPID_HTMLWINDOWEVENTS2_ONBEFOREPRINT, DISPID_HTMLWINDOWEVENTS2_ONAFTERPRINT,
                                 DISPID_HTMLWINDOWEVENTS2_ONBEFOREPRINT, DISPID_HTMLWINDOWEVENTS2_ONAFTERPRINT}));
  EXPECT_GT(std::filesystem::file_size(pdf), 100u);
  // 3000 pixels of page in a 768-pixel viewport: several page images.
  EXPECT_TRUE(std::filesystem::exists(state_.path() + "/out-preview/page-4.png"));
  const std::string transcript = vl::UiDriver::Instance().TranscriptText();
  EXPECT_NE(transcript.find("print " + pdf + " (pdf)"), std::string::npos);
  // 3000 / 768 is 3.9, so the tall block alone needs four pages; with the heading above it the
  // content runs on to a fifth.
  EXPECT_NE(transcript.find("out-preview (5 pages)"), std::string::npos);
}

TEST_F(BrowserTest, ResizingTheTabResizesTheViewportAndFiresResize) {
  const std::string page = Fixture("r.html", "<div id=\"d\" style=\"width:100%\">x</div>");
  Tab* tab = Open(vl::ie::FileUrlFromPath(page));
  auto sink = vl::MakeCom<WindowSink>();
  LONG width = 0;
  RECT client{};
  tab->Run([&] {
    ComPtr<IHTMLWindow2> window;
    tab->browser()->document()->get_parentWindow(window.put());
    Advise(window.get(), DIID_HTMLWindowEvents2, sink.get());
    // No Idle follows, so both the new window size and the resize event have to be there by the
    // time this task ends.
    tab->Resize(640, 480);
    GetClientRect(tab->windows().page, &client);
    ComPtr<IHTMLElement> d;
    tab->browser()->document().As<IHTMLDocument3>()->getElementById(L"d", d.put());
    d.As<IHTMLElement2>()->get_clientWidth(&width);
  });
  EXPECT_EQ(client.right, 640);
  EXPECT_EQ(client.bottom, 480);
  // A range and not an exact number, because the body's margins take part of the 640 pixels; with
  // the usual 8 on each side 624 would remain.
  EXPECT_LE(width, 640);
  EXPECT_GT(width, 500);
  EXPECT_EQ(sink->ids, (std::vector<DISPID>{DISPID_HTMLWINDOWEVENTS2_ONRESIZE}));
}

// Cancels every selectstart, as a page that refuses selections does.
class RefusingSink final : public vl::ComObject<IDispatch> {
 public:
  // Set by the test between drags, so one connected sink covers both the allowed and the refused
  // case.
  bool refuse = false;
  HRESULT Invoke(DISPID id, REFIID, LCID, WORD, DISPPARAMS* p, VARIANT*, EXCEPINFO*, UINT*) override {
    if (refuse && id == DISPID_HTMLDOCUMENTEVENTS2_ONSELECTSTART && p && p->cArgs && p->rgvarg[0].vt == VT_DISPATCH) {
      ComPtr<IHTMLEventObj> e;
      p->rgvarg[0].pdispVal->QueryInterface(IHTMLEventObj::kIID, e.put_void());
      if (e) e->put_returnValue(VARIANT::FromBool(false));
    }
    return S_OK;
  }
};

TEST_F(BrowserTest, ALeftDragSelectsTextUnlessSelectStartIsCancelled) {
  const std::string page = Fixture("sel.html",
                                   "<body style=\"margin:0\"><p style=\"margin:0\">Some words to select "
                                   "with the mouse here</p></body>");
  Tab* tab = Open(vl::ie::FileUrlFromPath(page));
  auto sink = vl::MakeCom<RefusingSink>();
  tab->Run([&] { Advise(tab->browser()->document().get(), DIID_HTMLDocumentEvents2, sink.get()); });
  // The allowed drag comes first, so the refused one starts with text already selected. It must
  // end with None, which means the old selection does not survive it either.
  for (bool refuse : {false, true}) {
    SCOPED_TRACE(refuse ? "refused" : "allowed");
    sink->refuse = refuse;
    std::wstring type, text;
    tab->Run([&] {
      // The page has no margins, so x = 2 lies within the first letter and y = 8 within the first
      // line.
      tab->input().Drag(*tab->browser(), POINT{2, 8}, POINT{120, 8}, vl::ie::PageInput::Button::Left, {});
      ComPtr<IHTMLSelectionObject> sel;
      tab->browser()->document()->get_selection(sel.put());
      sel->get_type(&type);
      ComPtr<IDispatch> range;
      sel->createRange(range.put());
      if (auto r = range.As<IHTMLTxtRange>()) r->get_text(&text);
    });
    EXPECT_EQ(type, refuse ? L"None" : L"Text");
    if (!refuse) {
      // rfind with position 0 tests whether the text starts with "Some". Where the selection ends
      // depends on the width of the font, so the end is not checked.
      EXPECT_EQ(text.rfind(L"Some", 0), 0u) << vl::ToUtf8(text);
    }
  }
}

TEST_F(BrowserTest, TwoTabsHaveTheirOwnThreadsWindowsAndDocuments) {
  const std::string a = Fixture("a.html", "<p id=\"a\">a</p>");
  const std::string b = Fixture("b.html", "<p id=\"b\">b</p>");
  Tab* first = Open(vl::ie::FileUrlFromPath(a));
  Tab* second = Open(vl::ie::FileUrlFromPath(b));
  std::thread::id t1, t2;
  HWND w1 = nullptr, w2 = nullptr;
  // Each value is read by a task on the tab concerned, so the thread id is that of the tab and not
  // of the test.
  first->Run([&] { t1 = std::this_thread::get_id(), w1 = first->windows().top; });
  second->Run([&] { t2 = std::this_thread::get_id(), w2 = second->windows().top; });
  EXPECT_NE(t1, t2);
  EXPECT_NE(w1, w2);
  EXPECT_EQ(Count(first, L"#a"), 1);
  // The counterpart of the line above: finding a and not b shows that opening the second tab did
  // not replace the first tab's page.
  EXPECT_EQ(Count(first, L"#b"), 0);
  EXPECT_EQ(Count(second, L"#b"), 1);
  // Only the current tab is shown.
  EXPECT_FALSE(IsWindowVisible(w1));
  // The second tab was opened last and is therefore the current one.
  EXPECT_TRUE(IsWindowVisible(w2));
}

}  // namespace
