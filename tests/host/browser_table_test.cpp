// The browser table over real tabs and frames: records, identity, count, ownership, threads.
#include <atomic>
#include <set>
#include <thread>

#include "HostTab.h"

namespace cmdtest {
namespace {

// Exercises the shared browser table from real tabs. Tests write small pages, open them and make
// their table calls through On, because a record is visible just from the thread of the tab that
// added it. Where a test needs more browsers than tabs, FramesPage builds a page whose iframes all
// load one URL, and each iframe still counts as a browser of its own. Expected indices start at 0,
// so the tests rely on beginning with an empty table.
std::string FramesPage(int frames, const std::wstring& src) {
  std::string html = "<html><body>";
  for (int i = 0; i < frames; ++i) html += "<iframe src=\"" + vl::ToUtf8(src) + "\"></iframe>";
  return html + "</body></html>";
}

class BrowserTableTest : public HostTest {};

// A tab's browser whose events cannot be subscribed to: it offers no DWebBrowserEvents2 point and
// counts how often one is asked for. Everything else is the real browser's.
class BrowserWithoutEvents final : public vl::ComObject<IWebBrowser2, IConnectionPointContainer> {
 public:
  explicit BrowserWithoutEvents(IWebBrowser2* real) : real_(real) {}
  // Connecting and disconnecting both need the connection point, so this one counter shows
  // attempts at either.
  int lookups = 0;

  // The out pointer is cleared before failing, as COM expects, so the caller is not left with a
  // stale pointer to release.
  HRESULT FindConnectionPoint(REFIID, IConnectionPoint** out) override {
    ++lookups;
    if (out) *out = nullptr;
    return CONNECT_E_NOCONNECTION;
  }
  HRESULT Invoke(DISPID id, REFIID riid, LCID lcid, WORD flags, DISPPARAMS* params, VARIANT* result, EXCEPINFO* e,
                 UINT* arg) override {
    return real_->Invoke(id, riid, lcid, flags, params, result, e, arg);
  }
  HRESULT get_Document(IDispatch** out) override { return real_->get_Document(out); }
  HRESULT get_HWND(SHANDLE_PTR* out) override { return real_->get_HWND(out); }
  HRESULT get_Parent(IDispatch** out) override { return real_->get_Parent(out); }
  HRESULT get_LocationURL(BSTR* out) override { return real_->get_LocationURL(out); }
  HRESULT get_Busy(VARIANT_BOOL* out) override { return real_->get_Busy(out); }
  HRESULT Navigate2(VARIANT* url, VARIANT* flags, VARIANT* target, VARIANT* post, VARIANT* headers) override {
    return real_->Navigate2(url, flags, target, post, headers);
  }
  HRESULT Stop() override { return real_->Stop(); }
  HRESULT ExecWB(OLECMDID id, OLECMDEXECOPT options, VARIANT* in, VARIANT* out) override {
    return real_->ExecWB(id, options, in, out);
  }
  HRESULT ShowBrowserBar(VARIANT* clsid, VARIANT* show, VARIANT* size) override {
    return real_->ShowBrowserBar(clsid, show, size);
  }
  HRESULT put_StatusText(const BSTR& text) override { return real_->put_StatusText(text); }
  HRESULT get_StatusText(BSTR* out) override { return real_->get_StatusText(out); }
  HRESULT Quit() override { return real_->Quit(); }

 private:
  // A counted reference: the forwarding calls stay valid for as long as anything, the table
  // included, holds this object.
  ComPtr<IWebBrowser2> real_;
};

TEST_F(BrowserTableTest, ARecordWhoseSinkFailedToConnectKeepsItsBrowserAndIsRemovedWithoutDisconnecting) {
  Tab* a = Open(Page("a.html", "<p>a</p>"));
  Tab* b = Open(Page("b.html", "<p>b</p>"));
  // The ordinary tab takes index 0, so the record without a sink lands at 1 and has a connected
  // neighbour whose subscription can be checked at the end.
  ASSERT_EQ(On(a, [&] { return BrowserTable::AddBrowser(Top(a)); }), 0);
  On(b, [&] {
    auto browser = vl::MakeCom<BrowserWithoutEvents>(Top(b));
    // A failed ASSERT inside the lambda leaves just the lambda; the test body after On still runs.
    ASSERT_EQ(BrowserTable::AddBrowser(browser.get()), 1);
    EXPECT_EQ(browser->lookups, 1);  // the one attempt to connect
    BrowserRecord* record = BrowserTable::RecordAt(1);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->cookie, 0u);
    EXPECT_EQ(record->sink, nullptr);
    // The table has to hand back this wrapper, not the real browser behind it that answers the
    // forwarded calls.
    EXPECT_EQ(BrowserTable::BrowserAt(1).get(), static_cast<IWebBrowser2*>(browser.get()));
    EXPECT_EQ(BrowserTable::FindBrowser(browser.get()), 1);
    // Record 1 holds a null sink at this moment, so a bare pointer comparison would match it and
    // return its browser.
    EXPECT_EQ(BrowserTable::FindBrowserBySink(nullptr).get(), nullptr);  // no sink is no match
    // Its pages are attached and detached as for any browser.
    ASSERT_GE(PageContextTable::AttachPage(browser.get(), PageContextTable::kDocumentSink), 0);
    EXPECT_EQ(BrowserTable::RemoveBrowser(browser.get()), 1);
    EXPECT_EQ(browser->lookups, 1);  // nothing to disconnect
    EXPECT_EQ(PageContextTable::FindPageByBrowser(browser.get()), -1);
    EXPECT_EQ(BrowserTable::FindBrowser(browser.get()), -1);
    EXPECT_EQ(BrowserTable::AddBrowser(browser.get()), 1);  // the record was freed whole
    EXPECT_EQ(BrowserTable::RemoveBrowser(browser.get()), 1);
  });
  On(a, [&] {
    EXPECT_EQ(a->browser()->events()->Count(), 1u);  // the other record's sink is still connected
    EXPECT_EQ(BrowserTable::RemoveBrowser(Top(a)), 0);
  });
}

TEST_F(BrowserTableTest, RecordsTabsOnceAndReusesFreedIndicesWithoutShrinkingCount) {
  Tab* a = Open(Page("a.html", "<p>a</p>"));
  Tab* b = Open(Page("b.html", "<p>b</p>"));
  int ia = On(a, [&] { return BrowserTable::AddBrowser(Top(a)); });
  int ib = On(b, [&] { return BrowserTable::AddBrowser(Top(b)); });
  ASSERT_EQ(ia, 0);
  ASSERT_EQ(ib, 1);
  EXPECT_EQ(On(a, [&] { return BrowserTable::AddBrowser(Top(a)); }), -1);
  EXPECT_EQ(On(a, [&] { return BrowserTable::FindBrowser(Top(a)); }), 0);
  // The same browser reached through another of its interfaces is the same record.
  EXPECT_EQ(On(a,
               [&] {
                 // Goes to another interface and back through IUnknown, since COM guarantees
                 // identity per object, not per interface pointer. The temporaries live until the
                 // return expression ends, which keeps the raw pointer valid during the lookup.
                 ComPtr<IConnectionPointContainer> other;
                 Top(a)->QueryInterface(IConnectionPointContainer::kIID, other.put_void());
                 return BrowserTable::FindBrowser(ComPtr<IUnknown>(other.get()).As<IWebBrowser2>().get());
               }),
            0);

  EXPECT_EQ(On(a, [&] { return BrowserTable::RemoveBrowser(Top(a)); }), 0);
  EXPECT_EQ(On(a, [&] { return BrowserTable::FindBrowser(Top(a)); }), -1);
  // One record is left, at index 1, yet the count stays 2: a loop bounded by it still reaches
  // index 1.
  EXPECT_EQ(BrowserTable::Count(), 2);
  Tab* c = Open(Page("c.html", "<p>c</p>"));
  // The freed index 0 is handed out before the unused index 2, so the count does not grow.
  EXPECT_EQ(On(c, [&] { return BrowserTable::AddBrowser(Top(c)); }), 0);
  EXPECT_EQ(BrowserTable::Count(), 2);
  // Index 0 now belongs to the third tab. Removal goes by browser, so the first tab's second
  // removal finds nothing.
  EXPECT_EQ(On(a, [&] { return BrowserTable::RemoveBrowser(Top(a)); }), -1);
  EXPECT_EQ(On(a, [] { return BrowserTable::AddBrowser(nullptr); }), -1);
  EXPECT_EQ(On(a, [] { return BrowserTable::RemoveBrowser(nullptr); }), -1);
}

TEST_F(BrowserTableTest, AFullTableRefusesTheThirtyThirdBrowser) {
  // One page with kSize + 1 frames puts enough browsers on a single thread to overfill the table.
  Tab* tab = Open(Page("many.html", FramesPage(BrowserTable::kSize + 1, Page("f.html", "<p>f</p>"))));
  On(tab, [&] {
    auto frames = tab->browser()->Frames();
    ASSERT_EQ(frames.size(), std::size_t(BrowserTable::kSize + 1));
    // Slots are filled from the lowest free one, so frame i gets index i.
    for (int i = 0; i < BrowserTable::kSize; ++i) EXPECT_EQ(BrowserTable::AddBrowser(Frame(tab, i)), i);
    EXPECT_EQ(BrowserTable::AddBrowser(Frame(tab, BrowserTable::kSize)), -1);
    EXPECT_EQ(BrowserTable::FindBrowser(Frame(tab, BrowserTable::kSize)), -1);
    // Each frame still comes out at its own index, which shows that the refused add displaced
    // nobody.
    for (int i = 0; i < BrowserTable::kSize; ++i) EXPECT_EQ(BrowserTable::RemoveBrowser(Frame(tab, i)), i);
  });
}

TEST_F(BrowserTableTest, RemovingDisconnectsTheSinkAndDetachesPagesEvenWithoutRecord) {
  Tab* tab = Open(Page("p.html", FramesPage(1, Page("f.html", "<p>f</p>"))));
  On(tab, [&] {
    ASSERT_EQ(BrowserTable::AddBrowser(Top(tab)), 0);
    BrowserRecord* record = BrowserTable::RecordAt(0);
    ASSERT_NE(record, nullptr);
    EXPECT_NE(record->cookie, 0u);
    ASSERT_NE(record->sink, nullptr);
    EXPECT_EQ(BrowserTable::FindBrowserBySink(record->sink).get(), Top(tab));
    EXPECT_EQ(tab->browser()->events()->Count(), 1u);
    EXPECT_EQ(BrowserTable::RemoveBrowser(Top(tab)), 0);
    // The subscriber count falls from 1 to 0, so the sink has really left the browser's connection
    // point.
    EXPECT_EQ(tab->browser()->events()->Count(), 0u);

    // No record, but page contexts: they go, and the answer is still -1.
    ASSERT_GE(PageContextTable::AttachPage(Top(tab), PageContextTable::kDocumentSink), 0);
    // The frame's page is attached under its own browser, but removing the top browser must take
    // it along, as that browser owns its frames' pages.
    ASSERT_GE(PageContextTable::AttachPage(Frame(tab, 0), PageContextTable::kDocumentSink), 0);
    EXPECT_EQ(BrowserTable::RemoveBrowser(Top(tab)), -1);
    EXPECT_EQ(PageContextTable::FindPageByBrowser(Top(tab)), -1);
    EXPECT_EQ(PageContextTable::FindPageByBrowser(Frame(tab, 0)), -1);
  });
}

TEST_F(BrowserTableTest, ABrowserOwnsItsFramesAtAnyDepthButNotAnotherTab) {
  std::wstring inner = Page("inner.html", "<p>inner</p>");
  std::wstring middle = Page("middle.html", FramesPage(1, inner));
  Tab* tab = Open(Page("outer.html", FramesPage(1, middle)));
  Tab* other = Open(Page("other.html", "<p>other</p>"));
  // Top may be called just on its own tab's thread, so the pointer is fetched there first and then
  // carried over.
  IWebBrowser2* otherTop = On(other, [&] { return Top(other); });
  On(tab, [&] {
    IWebBrowser2* top = Top(tab);
    IWebBrowser2* mid = Frame(tab, 0);
    ASSERT_NE(mid, nullptr);
    // Frame reaches one level down, so the innermost browser is taken from the middle frame's own
    // list.
    auto innerFrames = tab->browser()->Frames()[0]->Frames();
    ASSERT_EQ(innerFrames.size(), 1u);
    IWebBrowser2* deep = innerFrames[0];
    struct Case {
      IWebBrowser2* browser;
      IWebBrowser2* page;
      bool owns;
    } cases[] = {{top, top, true},       {top, mid, true},      {top, deep, true},     {mid, deep, true},
                 {mid, top, false},      {deep, mid, false},    {top, nullptr, false}, {nullptr, top, false},
                 {otherTop, top, false}, {top, otherTop, false}};
    // Iterating by reference makes the pointer difference the case number: a failure in case 4
    // means {mid, top}, a frame wrongly owning its parent.
    for (const Case& c : cases)
      EXPECT_EQ(BrowserTable::BrowserOwnsPage(c.browser, c.page), c.owns) << "case " << (&c - cases);
  });
}

// Records belong to their tab's thread: tabs working on the table at the same time never see or
// take each other's records.
TEST_F(BrowserTableTest, TabsOnTheirOwnThreadsShareTheTableSafely) {
  std::wstring frame = Page("f.html", "<p>f</p>");
  Tab* a = Open(Page("a.html", FramesPage(8, frame)));
  Tab* b = Open(Page("b.html", FramesPage(8, frame)));
  // Atomic because both tab threads increment it.
  std::atomic<int> failures{0};
  auto work = [&](Tab* tab) {
    On(tab, [&] {
      for (int round = 0; round < 40; ++round) {
        // Indices this tab holds in the current round. Two tabs with 8 frames each need at most 16
        // of the 32 slots, so a failed add is never due to a full table.
        std::set<int> mine;
        for (int i = 0; i < 8; ++i) {
          int index = BrowserTable::AddBrowser(Frame(tab, i));
          // A refused add counts as a failure and so does an index already in the set, which would
          // mean one slot given to two live records. The range check comes first, so -1 is never
          // inserted.
          if (index < 0 || !mine.insert(index).second) ++failures;
        }
        for (int i = 0; i < 8; ++i)
          if (BrowserTable::FindBrowser(Frame(tab, i)) < 0) ++failures;
        // Exactly this tab's records are visible from its thread.
        for (int index = 0; index < BrowserTable::kSize; ++index)
          if ((BrowserTable::RecordAt(index) != nullptr) != (mine.count(index) == 1)) ++failures;
        // Emptying the slots each round makes the next round compete for them again while the
        // other tab is adding and removing.
        for (int i = 0; i < 8; ++i)
          if (BrowserTable::RemoveBrowser(Frame(tab, i)) < 0) ++failures;
      }
    });
  };
  // On waits for the tab's thread to finish, so each call needs a helper thread of its own; called
  // one after the other, the two tabs would never overlap.
  std::thread ta(work, a), tb(work, b);
  ta.join();
  tb.join();
  EXPECT_EQ(failures.load(), 0);
}

}  // namespace
}  // namespace cmdtest
