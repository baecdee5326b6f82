// What the three sinks answer for malformed or unexpected event arguments.
#include "HostTab.h"
#include "host/DocumentEventHandlerC.h"
#include "host/WebBrowserEventHandlerC.h"
#include "host/WindowEventHandlerC.h"

namespace cmdtest {
namespace {

// Hands hand-built argument arrays straight to Invoke on the browser, document and window sinks
// and compares the HRESULT that comes back. Call owns the array for the length of the call, and a
// null parameter block is a separate case from a block with zero arguments. Freshly made sinks
// belong to no browser or page; attached ones are taken from a page context after the toolbar is
// opened.
HRESULT Call(IDispatch* sink, DISPID id, std::vector<VARIANT> args, bool withParams = true) {
  DISPPARAMS params;
  params.rgvarg = args.empty() ? nullptr : args.data();
  params.cArgs = static_cast<UINT>(args.size());
  return sink->Invoke(id, IID_NULL, 0, DISPATCH_METHOD, withParams ? &params : nullptr, nullptr, nullptr, nullptr);
}

class EventSinkArgsTest : public HostTest {};

TEST_F(EventSinkArgsTest, BrowserSinkChecksItsArguments) {
  Tab* tab = Open(Page("a.html", "<p>a</p>"));
  On(tab, [&] {
    auto sink = vl::MakeCom<WebBrowserEventHandlerC>();
    VARIANT_BOOL cancel = VARIANT_FALSE;
    VARIANT url = VARIANT::FromString(L"http://example.invalid/");
    // Gives n empty variants: the count is right or wrong as chosen, the contents carry nothing.
    auto arg = [](int n) { return std::vector<VARIANT>(n); };
    // rgvarg is reversed: index 6 is the browser, 5 the URL, 0 the cancel flag.
    std::vector<VARIANT> before = arg(7);
    before[6] = VARIANT::FromDispatch(Top(tab));
    // This and the cancel flag point at the locals above, and copies of the array share those
    // pointers, so both locals must outlive the calls.
    before[5] = VARIANT::RefVariant(&url);
    before[0] = VARIANT::RefBool(&cancel);
    // Differs from the valid array in index 0 alone: a flag passed by value offers nowhere to
    // write an answer.
    std::vector<VARIANT> badCancel = before;
    badCancel[0] = VARIANT::FromBool(true);
    // BeforeNavigate2 takes 7 arguments and the two completion events take 2, so 6, 3 and 1 are
    // refused while 2 empty ones pass.
    struct Case {
      const char* what;
      DISPID id;
      std::vector<VARIANT> args;
      bool withParams;
      HRESULT expected;
    } cases[] = {
        {"no parameters", DISPID_BEFORENAVIGATE2, {}, false, E_INVALIDARG},
        {"no parameters, other event", 102, {}, false, E_INVALIDARG},
        {"BeforeNavigate2 with six", DISPID_BEFORENAVIGATE2, arg(6), true, E_INVALIDARG},
        {"BeforeNavigate2, cancel not by reference", DISPID_BEFORENAVIGATE2, badCancel, true, E_INVALIDARG},
        {"BeforeNavigate2 of a browser without record", DISPID_BEFORENAVIGATE2, before, true, S_OK},
        {"NavigateComplete2 with three", DISPID_NAVIGATECOMPLETE2, arg(3), true, E_INVALIDARG},
        {"DocumentComplete with one", DISPID_DOCUMENTCOMPLETE, arg(1), true, E_INVALIDARG},
        {"NavigateComplete2 with empty arguments", DISPID_NAVIGATECOMPLETE2, arg(2), true, S_OK},
        {"OnQuit of an unconnected sink", DISPID_ONQUIT, {}, true, E_POINTER},
        {"another event", DISPID_STATUSTEXTCHANGE, arg(1), true, DISP_E_MEMBERNOTFOUND},
    };
    for (Case& c : cases) EXPECT_EQ(Call(sink.get(), c.id, c.args, c.withParams), c.expected) << c.what;
    // The accepted BeforeNavigate2 had a writable flag; for a browser without a record the
    // navigation must go on.
    EXPECT_EQ(cancel, VARIANT_FALSE);
    EXPECT_EQ(PageContextTable::FindPageByBrowser(Top(tab)), -1);
  });
}

TEST_F(EventSinkArgsTest, PageSinksWantAnEventObjectAndAnAttachedPage) {
  Tab* tab = Open(Page("a.html", "<p>a</p>"));
  // Opening the toolbar is what gives the page a context with both sinks; without it PageOf would
  // be null.
  OpenToolbar(tab);
  On(tab, [&] {
    ClipSubContext* page = PageOf(Top(tab));
    ASSERT_NE(page, nullptr);
    auto strayDocument = vl::MakeCom<DocumentEventHandlerC>();
    auto strayWindow = vl::MakeCom<WindowEventHandlerC>();
    // Borrowed pointers: no reference is taken, so the page has to stay attached until the loop is
    // done.
    IDispatch* attachedDocument = static_cast<IDispatch*>(page->documentSink);
    IDispatch* attachedWindow = static_cast<IDispatch*>(page->windowSink);
    ASSERT_TRUE(attachedDocument && attachedWindow);
    std::vector<VARIANT> notDispatch{VARIANT::FromInt(3)};
    // Has the right type but no event object, so it passes the check that the integer 3 fails.
    std::vector<VARIANT> nullEvent(1);
    nullEvent[0].vt = VT_DISPATCH;
    nullEvent[0].pdispVal = nullptr;
    // Unattached sinks still answer E_INVALIDARG to an empty list, so the arguments are checked
    // before the page is looked up.
    struct Case {
      const char* what;
      IDispatch* sink;
      std::vector<VARIANT> args;
      HRESULT expected;
    } cases[] = {
        {"document, no argument", strayDocument.get(), {}, E_INVALIDARG},
        {"window, no argument", strayWindow.get(), {}, E_INVALIDARG},
        {"document, not a dispatch", attachedDocument, notDispatch, E_INVALIDARG},
        {"window, not a dispatch", attachedWindow, notDispatch, E_INVALIDARG},
        {"document sink of no page", strayDocument.get(), nullEvent, DISP_E_MEMBERNOTFOUND},
        {"window sink of no page", strayWindow.get(), nullEvent, DISP_E_MEMBERNOTFOUND},
        {"attached document sink", attachedDocument, nullEvent, DISP_E_MEMBERNOTFOUND},
    };
    // The event id is the same throughout, so just the sink and its argument decide the answer.
    for (Case& c : cases) EXPECT_EQ(Call(c.sink, -600, c.args), c.expected) << c.what;
  });
}

}  // namespace
}  // namespace cmdtest
