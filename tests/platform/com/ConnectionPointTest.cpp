/*
 * Checks vl::ConnectionPoint through a small container object: sinks are attached and detached by
 * cookie, events are fired at them, and the point is questioned after its container has gone. Each
 * test makes a Source, reaches its point through FindConnectionPoint or the raw events pointer,
 * and attaches Probe objects. A Probe's destruction counter shows when the point gives up its
 * reference. The cookie filled in by Advise is the key that Unadvise and IsAdvised take.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <set>
#include <vector>

#include "TestObjects.h"
#include "vl/connection.h"

namespace {

constexpr IID DIID_Events = {0x5A0F1C2B, 0x1111, 0x4222, {0x83, 0x33, 0, 0, 0, 0, 0, 0x44}};
constexpr IID DIID_Other = {0x5A0F1C2B, 0x1111, 0x4222, {0x83, 0x33, 0, 0, 0, 0, 0, 0x45}};

class Source : public vl::ComObject<IConnectionPointContainer> {
 public:
  // points_ is declared after events but is still constructed before this body runs, so Add works
  // on a finished object.
  Source() { events = points_.Add(DIID_Events); }
  HRESULT FindConnectionPoint(REFIID riid, IConnectionPoint** out) override {
    return points_.FindConnectionPoint(riid, out);
  }
  vl::ConnectionPoint* events;

 private:
  vl::ConnectionPoints points_{this};
};

// Implements IServiceProvider and no IDispatch, so Advise turns it away with
// CONNECT_E_CANNOTCONNECT.
class NotASink : public vl::ComObject<IServiceProvider> {
 public:
  HRESULT QueryService(REFGUID, REFIID, void**) override { return E_NOINTERFACE; }
};

}  // namespace

TEST(ConnectionPoint, CookiesAndTheOnlyReference) {
  auto source = vl::MakeCom<Source>();
  ComPtr<IConnectionPoint> cp;
  ASSERT_EQ(source->FindConnectionPoint(DIID_Events, cp.put()), S_OK);
  EXPECT_EQ(cp.get(), static_cast<IConnectionPoint*>(source->events));
  // cp still holds the point from the first lookup; a failed lookup has to leave it null.
  EXPECT_EQ(source->FindConnectionPoint(DIID_Other, cp.put()), CONNECT_E_NOCONNECTION);
  EXPECT_FALSE(cp);
  // Takes a counted reference again, which keeps the point usable after the source is released
  // below.
  cp = source->events;
  ComPtr<IConnectionPointContainer> back;
  ASSERT_EQ(cp->GetConnectionPointContainer(back.put()), S_OK);
  EXPECT_TRUE(vl::SameObject(back.get(), source.get()));

  std::atomic<int> destroyed{0};
  std::set<DWORD> cookies;
  for (int i = 0; i < 3; ++i) {
    DWORD cookie = 0;
    // The temporary ComPtr lets go at the end of this statement, so from then on the Probe lives
    // by the point's reference.
    ASSERT_EQ(cp->Advise(ComPtr<Probe>(new Probe(&destroyed)).get(), &cookie), S_OK);
    EXPECT_NE(cookie, 0u);
    cookies.insert(cookie);
  }
  EXPECT_EQ(cookies.size(), 3u);
  EXPECT_EQ(destroyed, 0);  // the point keeps the sinks alive on its own
  EXPECT_EQ(source->events->Count(), 3u);

  // The set is sorted, so this is the smallest cookie; the largest, read through rbegin below, is
  // still attached when the source goes.
  DWORD first = *cookies.begin();
  EXPECT_EQ(cp->Unadvise(first), S_OK);
  EXPECT_EQ(destroyed, 1);
  EXPECT_EQ(cp->Unadvise(first), CONNECT_E_NOCONNECTION);
  EXPECT_EQ(cp->Unadvise(0), CONNECT_E_NOCONNECTION);

  // Starts non-zero so that the refused Advise has to write the 0 itself.
  DWORD cookie = 7;
  EXPECT_EQ(cp->Advise(ComPtr<NotASink>(new NotASink).get(), &cookie), CONNECT_E_CANNOTCONNECT);
  EXPECT_EQ(cookie, 0u);
  EXPECT_EQ(cp->Advise(nullptr, &cookie), E_POINTER);

  // back refers to the same object as source, so both must be released before the container can be
  // destroyed.
  back = nullptr;
  source = nullptr;  // the source goes: its sinks go with it, the point stays answerable
  // One sink went with Unadvise and the two still attached go with the source.
  EXPECT_EQ(destroyed, 3);
  EXPECT_EQ(cp->GetConnectionPointContainer(back.put()), E_UNEXPECTED);
  EXPECT_EQ(cp->Unadvise(*cookies.rbegin()), CONNECT_E_NOCONNECTION);
}

TEST(ConnectionPoint, SinksSeeArgumentsReversedAndCanWriteBack) {
  auto source = vl::MakeCom<Source>();
  std::vector<std::wstring> seen;
  auto sink = vl::MakeCom<Probe>(nullptr, [&](DISPID id, DISPPARAMS* p, VARIANT*) {
    EXPECT_EQ(id, 250);
    // Arguments are stored last first, so url, frame, &cancel arrive as <ref>, frame, url; a
    // non-string is noted as <ref>.
    for (UINT i = 0; i < p->cArgs; ++i) seen.push_back(p->rgvarg[i].vt == VT_BSTR ? p->rgvarg[i].bstrVal : L"<ref>");
    *p->rgvarg[0].pboolVal = VARIANT_TRUE;  // the last parameter: Cancel
    return S_OK;
  });
  DWORD cookie;
  ASSERT_EQ(source->events->Advise(static_cast<IDispatch*>(sink.get()), &cookie), S_OK);
  VARIANT_BOOL cancel = VARIANT_FALSE;
  ASSERT_EQ(source->events->Fire(
                250, {VARIANT::FromString(L"url"), VARIANT::FromString(L"frame"), VARIANT::RefBool(&cancel)}),
            S_OK);
  EXPECT_EQ(seen, (std::vector<std::wstring>{L"<ref>", L"frame", L"url"}));
  EXPECT_EQ(cancel, VARIANT_TRUE);
}

TEST(ConnectionPoint, UnadviseDuringFire) {
  auto source = vl::MakeCom<Source>();
  vl::ConnectionPoint* cp = source->events;
  std::atomic<int> destroyed{0};
  std::vector<int> order;
  // The handlers capture this array by reference, so the first sink reads the cookies that the
  // Advise calls fill in later.
  DWORD cookies[3] = {};
  // The first sink unadvises itself and the third; the second still hears the event, the third does not.
  auto first = vl::MakeCom<Probe>(&destroyed, [&](DISPID, DISPPARAMS*, VARIANT*) {
    order.push_back(0);
    EXPECT_EQ(cp->Unadvise(cookies[0]), S_OK);
    EXPECT_EQ(cp->Unadvise(cookies[2]), S_OK);
    return S_OK;
  });
  auto second = vl::MakeCom<Probe>(&destroyed, [&](DISPID, DISPPARAMS*, VARIANT*) {
    order.push_back(1);
    return S_OK;
  });
  auto third = vl::MakeCom<Probe>(&destroyed, [&](DISPID, DISPPARAMS*, VARIANT*) {
    order.push_back(2);
    return S_OK;
  });
  ASSERT_EQ(cp->Advise(static_cast<IDispatch*>(first.get()), &cookies[0]), S_OK);
  ASSERT_EQ(cp->Advise(static_cast<IDispatch*>(second.get()), &cookies[1]), S_OK);
  ASSERT_EQ(cp->Advise(static_cast<IDispatch*>(third.get()), &cookies[2]), S_OK);
  // With the test's own references gone, the point's are the last ones. The first sink then
  // unadvises itself while its handler, stored inside the Probe, is still running, so the object
  // has to outlive that call.
  first = nullptr;
  second = nullptr;
  third = nullptr;

  cp->Fire(1);
  EXPECT_EQ(order, (std::vector<int>{0, 1}));
  EXPECT_EQ(destroyed, 2);  // both unadvised sinks are gone once the event is delivered
  EXPECT_EQ(cp->Count(), 1u);
  EXPECT_TRUE(cp->IsAdvised(cookies[1]));

  int visited = 0;
  cp->ForEachSink([&](IUnknown* s) {
    ++visited;
    ComPtr<IDispatch> d;
    EXPECT_EQ(s->QueryInterface(IID_IDispatch, d.put_void()), S_OK);
  });
  EXPECT_EQ(visited, 1);
}
