// Page contexts following what the browser does: showing the toolbar, navigations of the tab and of
// its frames, toolbar command URLs, events of the page, closing tabs.
#include "HostTab.h"
#include "host/ToolbarNavigation.h"
#include <atomic>

#include "vl/connection.h"
#include "vl/html.h"

namespace cmdtest {
namespace {

using vl::ie::PageInput;

// How many sinks a document's (or window's) event point holds.
std::size_t SinkCount(IUnknown* source, REFIID events) {
  // Zero comes back both for an empty event point and for a source that has no such point or whose
  // point is not a vl::ConnectionPoint. A caller that expects 0 therefore relies on the
  // expectation of 1 elsewhere to show that counting works.
  ComPtr<IConnectionPointContainer> container;
  source->QueryInterface(IConnectionPointContainer::kIID, container.put_void());
  ComPtr<IConnectionPoint> point;
  if (!container || FAILED(container->FindConnectionPoint(events, point.put()))) return 0;
  auto* concrete = dynamic_cast<vl::ConnectionPoint*>(point.get());
  return concrete ? concrete->Count() : 0;
}

// A null page, a missing selection or a missing document gives an empty string, so a comparison
// with a real URL fails as an expectation instead of crashing the run.
std::wstring UrlOf(ClipSubContext* page) {
  std::wstring url;
  if (page && page->selection && page->selection->document()) page->selection->document()->get_URL(&url);
  return url;
}

// The frame is reached as Frame(tab, 0), and the paragraph's id lets a test select something in
// the outer page. The source goes into the attribute as it is, so it must not contain a quote.
std::wstring FramePage(const std::wstring& src) {
  return L"<html><body><p id=\"top\">top</p><iframe src=\"" + src + L"\"></iframe></body></html>";
}

class PageEventsTest : public HostTest {
 protected:
  // Page takes the HTML as bytes, while the URLs it returns for use as frame sources are wide, so
  // HTML built around them is converted here.
  std::wstring PageW(const std::string& name, const std::wstring& html) { return Page(name, vl::ToUtf8(html)); }
};

TEST_F(PageEventsTest, ShowingTheToolbarAttachesThePageAndEveryEventReachesItsSelection) {
  Tab* tab = Open(Page("a.html", "<body><p id=\"p\" style=\"height:300px\">text</p></body>"));
  ASSERT_EQ(OpenToolbar(tab), 0);
  On(tab, [&] {
    ClipSubContext* page = PageOf(Top(tab));
    ASSERT_NE(page, nullptr);
    ASSERT_NE(page->selection, nullptr);
    // Each cookie is the receipt for one event connection, and zero would mean that the document
    // or the window is not connected.
    EXPECT_NE(page->documentCookie, 0u);
    EXPECT_NE(page->windowCookie, 0u);
    EXPECT_EQ(page->processor, nullptr);  // made by the first event
    EXPECT_TRUE(page->selection->BelongsTo(tab->browser()->document().get()));
  });
  // The cases share one page and run in order: the release needs the press before it to become a
  // click. lastType is the final event of each gesture, not the first, so the release ends in
  // "click" after its mouseup, and the key ends in "keyup".
  struct Case {
    const char* what;
    std::function<void()> act;
    const wchar_t* lastType;
  } cases[] = {
      {"move",
       [&] {
         tab->input().Move(*tab->browser(), {20, 20}, {});
       },
       L"mousemove"},
      {"press",
       [&] {
         tab->input().Down(*tab->browser(), {20, 20}, PageInput::Button::Left, {});
       },
       L"mousedown"},
      {"release",
       [&] {
         tab->input().Up(*tab->browser(), {20, 20}, PageInput::Button::Left, {});
       },
       L"click"},
      {"context menu",
       [&] {
         tab->input().Click(*tab->browser(), {20, 20}, PageInput::Button::Right, {});
       },
       L"contextmenu"},
      {"key", [&] { tab->input().Key(*tab->browser(), 'G', L"g", {}); }, L"keyup"},
      {"window scroll",
       [&] {
         // Scrolling is fired at the window, not the document, so this case is the one that needs
         // the window connection.
         vl::HtmlEventInit init;
         init.type = L"scroll";
         vl::FireHtmlWindowEvent(tab->browser()->document().get(), init, nullptr);
       },
       L"scroll"},
  };
  for (const Case& c : cases) {
    On(tab, c.act);
    On(tab, [&] {
      ClipSubContext* page = PageOf(Top(tab));
      // An ASSERT inside a lambda leaves only that lambda. A failing case is reported under its
      // name and the loop goes on to the next one.
      ASSERT_NE(page, nullptr) << c.what;
      EXPECT_EQ(page->selection->LastEventType(), c.lastType) << c.what;
      EXPECT_NE(page->processor, nullptr) << c.what;
    });
  }
}

TEST_F(PageEventsTest, NavigatingAwayDetachesTheOldDocumentAndAttachesTheNewOne) {
  Tab* tab = Open(Page("a.html", "<p>a</p>"));
  std::wstring b = Page("b.html", "<p>b</p>");
  OpenToolbar(tab);
  // Holding a reference keeps the old document alive past the navigation, so its event point can
  // still be counted and fired at below.
  ComPtr<IHTMLDocument2> old = On(tab, [&] { return tab->browser()->document(); });
  Follow(tab, On(tab, [&] { return Top(tab); }), b);
  On(tab, [&] {
    ClipSubContext* page = PageOf(Top(tab));
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(UrlOf(page), b);
    EXPECT_NE(page->documentCookie, 0u);
    EXPECT_NE(page->windowCookie, 0u);
    EXPECT_EQ(SinkCount(old.get(), DIID_HTMLDocumentEvents2), 0u);
    // Events of the old document no longer reach anybody.
    vl::HtmlEventInit init;
    init.type = L"mousedown";
    vl::FireHtmlDocumentEvent(old.get(), nullptr, init, nullptr);
    // The new selection starts with no event type. A press that still came through from the old
    // document would show here as "mousedown".
    EXPECT_EQ(page->selection->LastEventType(), L"");
  });
}

TEST_F(PageEventsTest, NavigationsThatKeepOrDropThePageContext) {
  struct Case {
    const char* what;
    std::wstring url;
    bool announced;  // sent by the add-on itself, as the toolbar's buttons do
    bool keepsPage;
    // Compared only when the page context survives, so the value in the blank page row is never
    // looked at.
    SelectMode modeAfter;
  } cases[] = {
      {"script URL", L"javascript:void(0)", false, true, SelectModeDefault},
      {"blank page", L"about:blank", false, false, SelectModeDefault},
      {"toolbar URL from a page link", L"vellora://$toolbar/mode-rect", false, true, SelectModeDefault},
      {"toolbar URL from the add-on", L"vellora://$toolbar/mode-rect", true, true, SelectModeRect},
  };
  for (const Case& c : cases) {
    std::wstring start = Page("start.html", "<p>start</p>");
    Tab* tab = Open(start);
    OpenToolbar(tab);
    // Kept for its address alone. When the navigation drops the page the selection may be gone, so
    // this pointer is compared but never followed.
    ClipSelection* before = On(tab, [&] { return PageOf(Top(tab))->selection; });
    On(tab, [&] {
      if (c.announced) {
        NavigateToToolbarCommand(Top(tab), c.url);
      } else {
        // Calling Navigate2 directly skips the announcement that NavigateToToolbarCommand makes.
        // That is how a link in the page would arrive, and the mode must then stay at its default.
        VARIANT target = VARIANT::FromString(c.url);
        Top(tab)->Navigate2(&target, nullptr, nullptr, nullptr, nullptr);
      }
    });
    Idle();
    On(tab, [&] {
      ClipSubContext* page = PageOf(Top(tab));
      EXPECT_EQ(page != nullptr, c.keepsPage) << c.what;
      if (page) {
        EXPECT_EQ(page->selection, before) << c.what;
        EXPECT_EQ(page->selection->Mode(), c.modeAfter) << c.what;
      }
      // Searching backwards from position 0 can match only at the very start, so this is a prefix
      // test. A toolbar URL is a command and must leave the tab at the page it was on, whether or
      // not the command was run.
      if (c.url.rfind(kToolbarUrlPrefix, 0) == 0) {
        EXPECT_EQ(tab->browser()->url(), start) << c.what;
      }
    });
    BrowserHost::Instance().CloseAll();
  }
}

TEST_F(PageEventsTest, FramesGetPageContextsAndTheirNavigationsTouchOnlyThemselves) {
  std::wstring frame1 = Page("f1.html", "<p id=\"f\">frame one</p>");
  std::wstring frame2 = Page("f2.html", "<p>frame two</p>");
  // The toolbar opens on a plain page first, so the frame's page context has to come from
  // following the navigation and not from the search made when the toolbar is shown.
  Tab* tab = Open(Page("start.html", "<p>start</p>"));
  OpenToolbar(tab);
  Follow(tab, On(tab, [&] { return Top(tab); }), PageW("framed.html", FramePage(frame1)));
  // Both are declared outside the lambda because later steps use them. Its ASSERTs cannot end the
  // test itself, which is why the frame is checked once more after it.
  ClipSelection* topSelection = nullptr;
  IWebBrowser2* frame = nullptr;
  On(tab, [&] {
    frame = Frame(tab, 0);
    ASSERT_NE(frame, nullptr);
    ClipSubContext* top = PageOf(Top(tab));
    ClipSubContext* framePage = PageOf(frame);
    ASSERT_NE(top, nullptr);
    ASSERT_NE(framePage, nullptr);
    EXPECT_EQ(UrlOf(framePage), frame1);
    EXPECT_EQ(PageContextTable::PagesOf(Top(tab)).size(), 2u);
    topSelection = top->selection;
    // The item marks this selection. Were the top page context rebuilt when the frame navigates, a
    // new selection might land at the same address, but it would not hold the item.
    topSelection->AddItem({ById(top->selection->document(), L"top")});
  });
  ASSERT_NE(frame, nullptr);

  // A toolbar URL inside the frame, even one the add-on would send, runs nothing and loads nothing.
  On(tab, [&] { NavigateToToolbarCommand(frame, L"vellora://$toolbar/mode-rect"); });
  Idle();
  On(tab, [&] {
    EXPECT_EQ(PageOf(Top(tab))->selection->Mode(), SelectModeDefault);
    EXPECT_EQ(UrlOf(PageOf(frame)), frame1);
  });

  // The frame's own navigation replaces only the frame's page context.
  Follow(tab, frame, frame2);
  On(tab, [&] {
    ClipSubContext* top = PageOf(Top(tab));
    ASSERT_NE(top, nullptr);
    EXPECT_EQ(top->selection, topSelection);
    EXPECT_EQ(top->selection->Items().size(), 1u);
    EXPECT_EQ(UrlOf(PageOf(frame)), frame2);
  });

  // Frame events reach the frame's selection.
  On(tab, [&] {
    // The event is fired at the frame's document, so the top selection, which has seen no event
    // since its page loaded, must still report an empty type.
    ComPtr<IHTMLDocument2> doc = PageOf(frame)->selection->document();
    vl::HtmlEventInit init;
    init.type = L"keydown";
    vl::FireHtmlDocumentEvent(doc.get(), nullptr, init, nullptr);
    EXPECT_EQ(PageOf(frame)->selection->LastEventType(), L"keydown");
    EXPECT_EQ(PageOf(Top(tab))->selection->LastEventType(), L"");
  });
}

TEST_F(PageEventsTest, ClosedTabsGiveTheirRecordsBack) {
  std::wstring url = Page("a.html", "<p>a</p>");
  // Two rounds more than the table has records, so records that were never given back would run it
  // full.
  for (int i = 0; i < BrowserTable::kSize + 2; ++i) {
    Tab* tab = Open(url);
    // Expecting index 0 each time is stricter than expecting success: a record kept by the first
    // tab would already push the second one to another index.
    ASSERT_EQ(OpenToolbar(tab), 0) << "tab " << i;
    BrowserHost::Instance().CloseAll();
  }
}

TEST_F(PageEventsTest, AttachingAgainConnectsOnceAndStartsAfreshForANewDocument) {
  Tab* tab = Open(Page("a.html", "<p>a</p>"));
  std::wstring b = Page("b.html", "<p>b</p>");
  On(tab, [&] {
    // No toolbar is opened here. The test attaches the page itself and asks for both connections.
    int both = PageContextTable::kDocumentSink | PageContextTable::kWindowSink;
    int index = PageContextTable::AttachPage(Top(tab), both);
    ASSERT_GE(index, 0);
    ClipSubContext* page = PageContextTable::Slot(index);
    DWORD cookie = page->documentCookie;
    ClipSelection* selection = page->selection;
    // The second call finds the same document in the slot and changes nothing. A changed cookie or
    // a second sink would mean a new connection, and every event would then be handled twice.
    EXPECT_EQ(PageContextTable::AttachPage(Top(tab), both), index);
    EXPECT_EQ(page->documentCookie, cookie);
    EXPECT_EQ(page->selection, selection);
    EXPECT_EQ(SinkCount(tab->browser()->document().get(), DIID_HTMLDocumentEvents2), 1u);
  });
  // Without a toolbar nobody follows the navigation: the slot still holds the old document.
  Follow(tab, On(tab, [&] { return Top(tab); }), b);
  On(tab, [&] {
    ClipSubContext* page = PageOf(Top(tab));
    ASSERT_NE(page, nullptr);
    EXPECT_NE(UrlOf(page), b);
    // Attaching compares documents, not only browsers: the slot found for this browser is refilled
    // with the new document. The page pointer taken before the call stays usable because the slot
    // is the same.
    PageContextTable::AttachPage(Top(tab), PageContextTable::kDocumentSink);
    EXPECT_EQ(UrlOf(page), b);
    vl::HtmlEventInit init;
    init.type = L"mouseup";
    vl::FireHtmlDocumentEvent(tab->browser()->document().get(), nullptr, init, nullptr);
    EXPECT_EQ(page->selection->LastEventType(), L"mouseup");
    // No toolbar looks after this attachment, so the test removes it.
    PageContextTable::DetachPages(Top(tab));
  });
}

TEST_F(PageEventsTest, DetachingWithoutAnOwnPageLeavesTheFramesAlone) {
  std::wstring frame = Page("f.html", "<p>f</p>");
  Tab* tab = Open(PageW("framed.html", FramePage(frame)));
  On(tab, [&] {
    // Only the frame is attached. The tab's browser has no slot, so the first detach returns -1
    // and must not go on to the frames below it.
    ASSERT_GE(PageContextTable::AttachPage(Frame(tab, 0), PageContextTable::kDocumentSink), 0);
    EXPECT_EQ(PageContextTable::DetachPages(Top(tab)), -1);
    EXPECT_GE(PageContextTable::FindPageByBrowser(Frame(tab, 0)), 0);
    // With its own page, the tab's browser takes its frames along.
    int own = PageContextTable::AttachPage(Top(tab), PageContextTable::kDocumentSink);
    // Detaching returns the slot that the browser's own page had, not the number of pages removed.
    EXPECT_EQ(PageContextTable::DetachPages(Top(tab)), own);
    EXPECT_EQ(PageContextTable::FindPageByBrowser(Frame(tab, 0)), -1);
    EXPECT_EQ(PageContextTable::FindPageByBrowser(Top(tab)), -1);
  });
}

TEST_F(PageEventsTest, AFullPageTableRefusesPagesUntilOneIsFreed) {
  std::wstring frame = Page("f.html", "<p>f</p>");
  std::wstring many;
  // Two tabs of 130 frames ask for 260 slots. The counts expected below hold only while kSize lies
  // between 130 and 260, so changing the table size beyond that means changing this number too.
  for (int i = 0; i < 130; ++i) many += L"<iframe src=\"" + frame + L"\"></iframe>";
  std::wstring url = PageW("many.html", L"<body>" + many + L"</body>");
  Tab* a = Open(url);
  Tab* b = Open(url);
  int attachedA = On(a, [&] {
    int n = 0;
    // AttachPage returns a slot index or a negative number when it is refused, so the comparison
    // adds 1 for each page that got a slot.
    for (int i = 0; i < 130; ++i) n += PageContextTable::AttachPage(Frame(a, i), PageContextTable::kDocumentSink) >= 0;
    return n;
  });
  EXPECT_EQ(attachedA, 130);
  int attachedB = On(b, [&] {
    int n = 0;
    for (int i = 0; i < 130; ++i) n += PageContextTable::AttachPage(Frame(b, i), PageContextTable::kDocumentSink) >= 0;
    return n;
  });
  EXPECT_EQ(attachedB, PageContextTable::kSize - 130);
  EXPECT_EQ(PageContextTable::Count(), PageContextTable::kSize);
  // One slot given up by the first tab is enough for the second: the table is shared between tabs,
  // with no share reserved for either.
  On(a, [&] { PageContextTable::DetachPages(Frame(a, 0)); });
  EXPECT_GE(On(b, [&] { return PageContextTable::AttachPage(Frame(b, 129), PageContextTable::kDocumentSink); }), 0);
  On(a, [&] {
    // The tab's own browser was never attached, so detaching it would leave the frames in place,
    // and each frame has to be detached by itself. Frames without a slot, such as frame 0 here,
    // may be named again.
    for (int i = 0; i < 130; ++i) PageContextTable::DetachPages(Frame(a, i));
  });
  On(b, [&] {
    for (int i = 0; i < 130; ++i) PageContextTable::DetachPages(Frame(b, i));
  });
  // The count does not fall when pages are detached. It bounds the slots worth walking, so whoever
  // walks them must skip the empty ones.
  EXPECT_EQ(PageContextTable::Count(), PageContextTable::kSize);
}

}  // namespace
}  // namespace cmdtest

namespace cmdtest {
namespace {

// Frames that finished loading before the toolbar opened send no more events: showing the toolbar
// finds them from the page's frame elements.
TEST_F(PageEventsTest, ShowingTheToolbarAttachesFramesThatAlreadyLoaded) {
  std::wstring inner = Page("inner.html", "<p>inner</p>");
  std::wstring frame = PageW("f.html", FramePage(inner));
  Tab* tab = Open(PageW("framed.html", FramePage(frame)));
  OpenToolbar(tab);
  On(tab, [&] {
    ASSERT_NE(Frame(tab, 0), nullptr);
    // Three pages are framed.html, f.html inside it and inner.html inside that, so the search has
    // to go down into frames of frames.
    EXPECT_EQ(PageContextTable::PagesOf(Top(tab)).size(), 3u);
    EXPECT_NE(PageOf(Frame(tab, 0)), nullptr);
  });
}

}  // namespace
}  // namespace cmdtest

#include <thread>

#include "toolbar/Toolbox.h"

namespace cmdtest {
namespace {

// Closing the toolbar from inside the browser's own event or a selection's call frees the sink,
// the selection and the toolbar while their methods are still running: they must outlive the call.
TEST_F(PageEventsTest, ClosingFromInsideAnEventDefersWhatIsStillRunning) {
  Tab* tab = Open(Page("a.html", "<p>a</p>"));
  int index = OpenToolbar(tab);
  HWND window = On(tab, [&] {
    Toolbox* box = BrowserTable::RecordAt(index)->toolbox;
    EXPECT_NE(box, nullptr);
    HWND w = box ? box->window() : nullptr;
    EXPECT_TRUE(IsWindow(w));
    EXPECT_TRUE(BrowserTable::IsToolbarVisible(Top(tab)));
    NavigateToToolbarCommand(Top(tab), L"vellora://$toolbar/toolbar-close");
    // The record and the page context go at once, while the command is still running. Only the
    // window's deletion is put off until the queue runs in Idle.
    EXPECT_EQ(BrowserTable::FindBrowser(Top(tab)), -1);
    EXPECT_EQ(PageOf(Top(tab)), nullptr);
    EXPECT_TRUE(IsWindow(w));  // its deletion waits for the message queue
    return w;
  });
  Idle();
  EXPECT_FALSE(On(tab, [&] { return IsWindow(window) != FALSE; }));

  // A hot key's command closing the toolbar from the selection that handles it.
  index = OpenToolbar(tab);
  On(tab, [&] {
    ClipSelection* selection = PageOf(Top(tab))->selection;
    // The selection still has to return its result after its own page was detached. The pointer
    // must not be used after this call.
    EXPECT_EQ(selection->HandleCommand(L"command-toolbar-close", false), kHandled);
    EXPECT_EQ(BrowserTable::FindBrowser(Top(tab)), -1);
    EXPECT_EQ(PageOf(Top(tab)), nullptr);
  });
}

TEST_F(PageEventsTest, TabsAttachAndDetachTheirPagesAtTheSameTime) {
  std::wstring frame = Page("f.html", "<p>f</p>");
  std::wstring many;
  for (int i = 0; i < 12; ++i) many += L"<iframe src=\"" + frame + L"\"></iframe>";
  std::wstring url = PageW("many.html", L"<body>" + many + L"</body>");
  Tab* a = Open(url);
  Tab* b = Open(url);
  // Both threads count into it, so a plain int would be a data race.
  std::atomic<int> failures{0};
  auto work = [&](Tab* tab) {
    On(tab, [&] {
      for (int round = 0; round < 30; ++round) {
        if (PageContextTable::AttachPage(Top(tab), PageContextTable::kDocumentSink) < 0) ++failures;
        for (int i = 0; i < 12; ++i)
          if (PageContextTable::AttachPage(Frame(tab, i), PageContextTable::kDocumentSink) < 0) ++failures;
        // Thirteen is the tab's own page plus its 12 frames. Pages of the other tab in the same
        // table must not be counted.
        if (PageContextTable::PagesOf(Top(tab)).size() != 13) ++failures;
        PageContextTable::DetachPages(Top(tab));
        // Detaching the top page took the frames along. For the failures to stay at 0, Slot has to
        // give null here even for a slot that the other tab holds at this moment.
        for (int i = 0; i < PageContextTable::Count(); ++i)
          if (PageContextTable::Slot(i)) ++failures;  // only the other tab's are left, and those are not ours
      }
    });
  };
  // The threads copy the lambda, but the copies still refer to the local counter, so both must be
  // joined before it is read or goes out of scope.
  std::thread ta(work, a), tb(work, b);
  ta.join();
  tb.join();
  EXPECT_EQ(failures.load(), 0);
}

}  // namespace
}  // namespace cmdtest
