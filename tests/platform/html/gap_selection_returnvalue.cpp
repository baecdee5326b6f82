// The browser treats any returnValue that converts to false as a cancelled default action, as the
// add-on cancels events with a short integer 0, not only a boolean false.
#include <gtest/gtest.h>

#include "vl/com.h"
#include "vl/connection.h"
#include "vl/html.h"
#include "vl/mshtml.h"

namespace {

// Sets the event's returnValue to whatever variant the test has stored, so one connected sink
// serves all the types tried. The event object arrives as the first entry of the argument array; a
// call without one is refused.
class CancellingSink final : public vl::ComObject<IDispatch> {
 public:
  VARIANT value;
  HRESULT Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS* p, VARIANT*, EXCEPINFO*, UINT*) override {
    if (!p || p->cArgs < 1 || p->rgvarg[0].vt != VT_DISPATCH) return E_INVALIDARG;
    ComPtr<IHTMLEventObj> e;
    p->rgvarg[0].pdispVal->QueryInterface(IID_IHTMLEventObj, e.put_void());
    e->put_returnValue(value);
    return S_OK;
  }
};

TEST(GapSelectionReturnValue, FalseOfAnyNumericTypeCancelsTheDefault) {
  ComPtr<IHTMLDocument2> doc;
  ASSERT_EQ(vl::CreateHtmlDocument("<body><p id=t>x</p>", L"http://example.test/", "", doc.put()), S_OK);
  ComPtr<IConnectionPoint> cp;
  ASSERT_EQ(doc.As<IConnectionPointContainer>()->FindConnectionPoint(DIID_HTMLDocumentEvents2, cp.put()), S_OK);
  auto sink = vl::MakeCom<CancellingSink>();
  DWORD cookie = 0;
  ASSERT_EQ(cp->Advise(static_cast<IDispatch*>(sink.get()), &cookie), S_OK);
  struct Case {
    VARTYPE vt;
    bool cancels;
  } cases[] = {{VT_BOOL, true}, {VT_I2, true}, {VT_I4, true}};
  for (const Case& c : cases) {
    // Starts from a fresh variant, and then fills in the member that belongs to the type, so no
    // type from an earlier round remains.
    sink->value = VARIANT();
    sink->value.vt = c.vt;
    if (c.vt == VT_BOOL) sink->value.boolVal = VARIANT_FALSE;
    if (c.vt == VT_I2) sink->value.iVal = 0;
    if (c.vt == VT_I4) sink->value.lVal = 0;
    vl::HtmlEventInit init;
    init.type = L"contextmenu";
    // Made anew in each round; a shared one could carry a cancellation over from the type tried
    // before.
    vl::HtmlEventOutcome outcome;
    vl::FireHtmlDocumentEvent(doc.get(), nullptr, init, &outcome);
    EXPECT_EQ(outcome.defaultPrevented, c.cancels) << "variant type " << c.vt;
  }
  // Ends the connection with the cookie Advise gave, before the sink goes out of scope.
  cp->Unadvise(cookie);
}

}  // namespace
