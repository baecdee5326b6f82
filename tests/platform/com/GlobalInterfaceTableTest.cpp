/*
 * Exercises the global interface table across threads: an object registered by one UiThread is
 * fetched elsewhere, called, revoked, or left behind when its thread ends. The Git fixture
 * registers a Probe from the UI thread and keeps the cookie; a worker then gets a proxy by that
 * cookie, and its calls land in Handle on the UI thread. Thread ids recorded by the objects show
 * where code ran, and destruction counters show when references were given back. The GitFactories
 * tests install their own proxy factory for IServiceProvider, which outlives a single call and is
 * cleared as their last step.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>

#include "TestObjects.h"
#include "vl/apartment.h"

using vl::UiThread;

namespace {

constexpr DISPID kEcho = 1;      // returns its arguments joined, first parameter first
constexpr DISPID kChild = 2;     // returns another object of the owner's apartment
constexpr DISPID kCallBack = 3;  // invokes the object passed as its only argument

// Fixture: a probe registered in the global table by a tab's UI thread.
class Git : public ::testing::Test {
 protected:
  void SetUp() override {
    ui_ = std::make_unique<UiThread>();
    // Creating and registering inside Call makes the UI thread the owner. The local ComPtr ends
    // with the lambda, so afterwards the registration is what keeps the probe alive.
    ASSERT_EQ(ui_->Call([&] {
      auto probe = vl::MakeCom<Probe>(
          &destroyed_, [this](DISPID id, DISPPARAMS* p, VARIANT* result) { return Handle(id, p, result); });
      // Borrowed pointer without a reference, for comparing addresses and reading lastThread while
      // the probe lives.
      probe_ = probe.get();
      ASSERT_EQ(vl::GlobalInterfaceTable()->RegisterInterfaceInGlobal(static_cast<IDispatch*>(probe.get()),
                                                                      IID_IDispatch, &cookie_),
                S_OK);
    }),
              S_OK);
    // A failed ASSERT inside the lambda leaves just the lambda, so the cookie is checked again
    // here, where a failure stops SetUp.
    ASSERT_NE(cookie_, 0u);
  }
  void TearDown() override {
    // The result is not checked because a test may already have revoked the cookie. Likewise ui_
    // may already be empty, and resetting it again does nothing.
    vl::GlobalInterfaceTable()->RevokeInterfaceFromGlobal(cookie_);
    ui_.reset();
  }

  // Runs on whichever thread the Probe is invoked on. The count goes up before the id is examined,
  // so it includes calls that end in an error.
  HRESULT Handle(DISPID id, DISPPARAMS* p, VARIANT* result) {
    ++handled_;
    if (id == kEcho) {
      std::wstring joined;
      // Counts down because the first parameter sits at the highest index: for {"b", "a"} i is 1
      // and then 0, giving "ab". Testing before the decrement keeps the unsigned index in range,
      // and zero arguments give an empty string.
      for (UINT i = p->cArgs; i-- > 0;) joined += p->rgvarg[i].bstrVal;
      if (result) *result = VARIANT::FromString(joined);
      return S_OK;
    }
    if (id == kChild) {
      // Kept in the fixture so the tests can compare its address with what the worker received and
      // read its lastThread.
      child_ = vl::MakeCom<Probe>(&destroyed_);
      if (result) *result = VARIANT::FromDispatch(child_.get());
      return S_OK;
    }
    if (id == kCallBack) {
      if (p->cArgs != 1 || p->rgvarg[0].vt != VT_DISPATCH) return E_INVALIDARG;
      DISPPARAMS none;
      // When the argument came from a worker, this pointer leads back to that thread, which is
      // still waiting inside its own Invoke.
      return p->rgvarg[0].pdispVal->Invoke(0, IID_NULL, 0, DISPATCH_METHOD, &none, nullptr, nullptr, nullptr);
    }
    return DISP_E_MEMBERNOTFOUND;
  }

  // Runs fn on a fresh worker thread that has initialised COM.
  template <class Fn>
  void OnWorker(Fn fn) {
    // Joined at once, so capturing by reference is sound. Interface pointers that are locals of fn
    // are released when it returns, before CoUninitialize.
    std::thread([&] {
      CoInitialize(nullptr);
      fn();
      CoUninitialize();
    }).join();
  }

  // Call it on the thread that will use the result: the table hands the owner's thread the object
  // itself and other threads a proxy.
  ComPtr<IDispatch> GetProxy() {
    ComPtr<IDispatch> d;
    EXPECT_EQ(vl::GlobalInterfaceTable()->GetInterfaceFromGlobal(cookie_, IID_IDispatch, d.put_void()), S_OK);
    return d;
  }

  std::unique_ptr<UiThread> ui_;
  // Incremented by the Probe destructor on whatever thread that runs, hence atomic.
  std::atomic<int> destroyed_{0};
  std::atomic<int> handled_{0};
  Probe* probe_ = nullptr;
  ComPtr<Probe> child_;
  DWORD cookie_ = 0;
};

}  // namespace

TEST_F(Git, OwnerGetsTheObjectAndOtherThreadsAProxyThatCallsOnTheOwnerThread) {
  ASSERT_EQ(ui_->Call([&] {
    ComPtr<IDispatch> self;
    ASSERT_EQ(vl::GlobalInterfaceTable()->GetInterfaceFromGlobal(cookie_, IID_IDispatch, self.put_void()), S_OK);
    EXPECT_EQ(self.get(), static_cast<IDispatch*>(probe_));
  }),
            S_OK);

  OnWorker([&] {
    ComPtr<IDispatch> proxy = GetProxy();
    ASSERT_TRUE(proxy);
    EXPECT_NE(proxy.get(), static_cast<IDispatch*>(probe_));
    VARIANT args[2] = {VARIANT::FromString(L"b"), VARIANT::FromString(L"a")};  // reversed: "a" is first
    DISPPARAMS params;
    params.rgvarg = args;
    params.cArgs = 2;
    VARIANT result;
    ASSERT_EQ(proxy->Invoke(kEcho, IID_NULL, 0, DISPATCH_METHOD, &params, &result, nullptr, nullptr), S_OK);
    EXPECT_EQ(result.bstrVal, L"ab");
    // lastThread is a plain field written on the owner's thread; it is read here after Invoke has
    // returned.
    EXPECT_EQ(probe_->lastThread, ui_->apartment()->ThreadId());
    DISPPARAMS none;
    // Handle knows no id 99, and its error code has to come back through the proxy unchanged.
    EXPECT_EQ(proxy->Invoke(99, IID_NULL, 0, DISPATCH_METHOD, &none, nullptr, nullptr, nullptr), DISP_E_MEMBERNOTFOUND);
  });
}

TEST_F(Git, ObjectsCrossingTheCallTravelAsProxies) {
  std::thread::id worker;
  OnWorker([&] {
    worker = std::this_thread::get_id();
    ComPtr<IDispatch> proxy = GetProxy();
    DISPPARAMS none;
    VARIANT child;
    ASSERT_EQ(proxy->Invoke(kChild, IID_NULL, 0, DISPATCH_PROPERTYGET, &none, &child, nullptr, nullptr), S_OK);
    ASSERT_EQ(child.vt, VT_DISPATCH);
    // Handle returned the raw address of child_, but the worker must receive a different pointer,
    // one that forwards to the owner's thread.
    EXPECT_NE(child.pdispVal, static_cast<IDispatch*>(child_.get()));
    ASSERT_EQ(child.pdispVal->Invoke(5, IID_NULL, 0, DISPATCH_METHOD, &none, nullptr, nullptr, nullptr), S_OK);
    EXPECT_EQ(child_->lastThread, ui_->apartment()->ThreadId());

    // the worker's own object, called back by the owner while the worker waits
    auto mine = vl::MakeCom<Probe>();
    VARIANT arg = VARIANT::FromDispatch(mine.get());
    DISPPARAMS one;
    one.rgvarg = &arg;
    one.cArgs = 1;
    // The worker blocks here while the owner, inside Handle, invokes mine. That inner call has to
    // run on the worker, so the wait must serve incoming calls or both threads would wait for each
    // other.
    ASSERT_EQ(proxy->Invoke(kCallBack, IID_NULL, 0, DISPATCH_METHOD, &one, nullptr, nullptr, nullptr), S_OK);
    EXPECT_EQ(mine->calls, 1);
    EXPECT_EQ(mine->lastThread, worker);
  });
  // Released here, before TearDown ends the UI thread.
  child_ = nullptr;
}

TEST_F(Git, RevokeFailsLaterGetsAndReleasesOnTheOwnerThread) {
  std::thread::id destroyedOn;
  // The hook is static, shared by every Probe, and captures a local by reference, so it must be
  // cleared before this test returns, though not before the probe has been destroyed.
  Probe::onDestroy = [&] { destroyedOn = std::this_thread::get_id(); };
  OnWorker([&] {
    ASSERT_EQ(vl::GlobalInterfaceTable()->RevokeInterfaceFromGlobal(cookie_), S_OK);
    ComPtr<IDispatch> d;
    EXPECT_EQ(vl::GlobalInterfaceTable()->GetInterfaceFromGlobal(cookie_, IID_IDispatch, d.put_void()), E_INVALIDARG);
    EXPECT_FALSE(d);
    EXPECT_EQ(vl::GlobalInterfaceTable()->RevokeInterfaceFromGlobal(cookie_), E_INVALIDARG);
  });
  // The revoke was made on the worker while the release runs on the owner's thread, so that thread
  // must finish its work before the counter and thread id are read.
  ASSERT_TRUE(ui_->WaitIdle());
  Probe::onDestroy = nullptr;
  EXPECT_EQ(destroyed_, 1);
  EXPECT_EQ(destroyedOn, ui_->apartment()->ThreadId());
}

TEST_F(Git, AfterTheOwnerEndsCallsFailCleanlyAndNothingRuns) {
  // Saved now because ui_ is gone by the time the ids are compared.
  std::thread::id ownerThread = ui_->apartment()->ThreadId();
  std::thread::id destroyedOn;
  Probe::onDestroy = [&] { destroyedOn = std::this_thread::get_id(); };
  OnWorker([&] {
    ComPtr<IDispatch> proxy = GetProxy();
    ASSERT_TRUE(proxy);
    ui_.reset();  // the tab's thread ends; the registration and the proxy still exist
    EXPECT_EQ(destroyed_, 1);
    // Taken after the thread has ended; an unchanged count after the Invoke shows that Handle ran
    // on no thread at all.
    int handled = handled_;
    DISPPARAMS none;
    VARIANT result;
    EXPECT_EQ(proxy->Invoke(kEcho, IID_NULL, 0, DISPATCH_METHOD, &none, &result, nullptr, nullptr), RPC_E_DISCONNECTED);
    EXPECT_EQ(result.vt, VT_EMPTY);
    EXPECT_EQ(handled_, handled);
    ComPtr<IDispatch> again;
    EXPECT_EQ(vl::GlobalInterfaceTable()->GetInterfaceFromGlobal(cookie_, IID_IDispatch, again.put_void()),
              RPC_E_DISCONNECTED);
    EXPECT_FALSE(again);
  });
  Probe::onDestroy = nullptr;
  EXPECT_EQ(destroyedOn, ownerThread);
}

namespace {

// A provider that records where QueryService ran, and a proxy for it built as other libraries build theirs.
class Provider : public vl::ComObject<IServiceProvider> {
 public:
  HRESULT QueryService(REFGUID, REFIID, void** ppv) override {
    ranOn = std::this_thread::get_id();
    *ppv = nullptr;
    return E_NOINTERFACE;
  }
  std::thread::id ranOn;
};

// Forwards QueryService through RemoteRef::CallAs, which runs the lambda against the real object
// on the owner's thread. The lambda captures the caller's arguments by reference, which works
// because CallAs returns the call's own result.
class ProviderProxy : public vl::ComObject<IServiceProvider, vl::IRemoteProxy> {
 public:
  ProviderProxy(IUnknown* target, std::shared_ptr<vl::Apartment> owner) : ref_(target, std::move(owner)) {}
  HRESULT QueryService(REFGUID service, REFIID riid, void** ppv) override {
    return ref_.CallAs<IServiceProvider>([&](IServiceProvider* p) { return p->QueryService(service, riid, ppv); });
  }
  const vl::RemoteRef& Ref() const override { return ref_; }

 private:
  vl::RemoteRef ref_;
};

// Factory for the table: it returns a pointer that already carries one reference for the caller,
// hence the AddRef. The interface id is ignored because the tests register this for
// IServiceProvider and nothing else.
IUnknown* MakeProviderProxy(IUnknown* target, REFIID, std::shared_ptr<vl::Apartment> owner) {
  auto* p = new ProviderProxy(target, std::move(owner));
  p->AddRef();
  return static_cast<IServiceProvider*>(p);
}

}  // namespace

TEST(GitFactories, ProxiesComeFromTheFactoryOfTheInterfaceAsked) {
  vl::RegisterProxyFactory(IServiceProvider::kIID, &MakeProviderProxy);
  UiThread ui;
  // Declared out here but filled and cleared through ui.Call, so this reference is taken and
  // dropped on the object's own thread.
  ComPtr<Provider> provider;
  DWORD cookie = 0;
  ASSERT_EQ(ui.Call([&] {
    provider = vl::MakeCom<Provider>();
    vl::GlobalInterfaceTable()->RegisterInterfaceInGlobal(static_cast<IServiceProvider*>(provider.get()),
                                                          IServiceProvider::kIID, &cookie);
  }),
            S_OK);
  std::thread([&] {
    ComPtr<IServiceProvider> sp;
    ASSERT_EQ(vl::GlobalInterfaceTable()->GetInterfaceFromGlobal(cookie, IServiceProvider::kIID, sp.put_void()), S_OK);
    void* out = nullptr;
    // E_NOINTERFACE is the Provider's own answer, so seeing it here means the call reached the
    // object; ranOn then tells on which thread.
    EXPECT_EQ(sp->QueryService(IID_IUnknown, IID_IUnknown, &out), E_NOINTERFACE);
    EXPECT_EQ(provider->ranOn, ui.apartment()->ThreadId());
    ComPtr<IDispatch> none;  // the object has no IDispatch, so there is nothing to proxy
    EXPECT_EQ(vl::GlobalInterfaceTable()->GetInterfaceFromGlobal(cookie, IID_IDispatch, none.put_void()),
              E_NOINTERFACE);
    EXPECT_FALSE(none);
  }).join();
  EXPECT_EQ(vl::GlobalInterfaceTable()->RevokeInterfaceFromGlobal(cookie), S_OK);
  ui.Call([&] { provider = nullptr; });
  vl::RegisterProxyFactory(IServiceProvider::kIID, nullptr);
}

namespace {

// An object that counts how many of its kind are alive.
class Counted : public vl::ComObject<IServiceProvider> {
 public:
  // Changed on the owner's thread and read on the test's, hence atomic.
  static inline std::atomic<int> alive{0};
  Counted() { ++alive; }
  ~Counted() override { --alive; }
  HRESULT QueryService(REFGUID, REFIID, void** ppv) override {
    *ppv = nullptr;
    return E_NOINTERFACE;
  }
};

// The owner's thread ends while a proxy for its object is being made.
std::unique_ptr<UiThread> g_endingOwner;
// Ends the owner at the worst moment, in the middle of a lookup. A thread cannot wait for its own
// end, so on the owner's thread it just asks to quit; from another thread it destroys the UiThread
// outright. MakeProviderProxy then builds the proxy as usual.
IUnknown* MakeProxyAsTheOwnerEnds(IUnknown* target, REFIID riid, std::shared_ptr<vl::Apartment> owner) {
  if (owner->IsCurrent()) g_endingOwner->Quit();  // it ends once this call is done
  else g_endingOwner.reset();                     // it has ended before the proxy takes its reference
  return MakeProviderProxy(target, riid, std::move(owner));
}

}  // namespace

// A lookup from another thread while the owner's thread ends leaves no reference behind: the
// object goes when its apartment finishes, and the proxy answers as disconnected.
TEST(GitFactories, ALookupWhileTheOwnerEndsLeavesNoReference) {
  vl::RegisterProxyFactory(IServiceProvider::kIID, &MakeProxyAsTheOwnerEnds);
  g_endingOwner = std::make_unique<UiThread>();
  DWORD cookie = 0;
  ASSERT_EQ(g_endingOwner->Call([&] {
    auto counted = vl::MakeCom<Counted>();
    vl::GlobalInterfaceTable()->RegisterInterfaceInGlobal(static_cast<IServiceProvider*>(counted.get()),
                                                          IServiceProvider::kIID, &cookie);
  }),
            S_OK);
  // The lambda's ComPtr is gone, so the one living object is held by its registration.
  ASSERT_EQ(Counted::alive, 1);
  std::thread([&] {
    ComPtr<IServiceProvider> sp;
    // Both outcomes are accepted: the lookup may fail, or it may yield a proxy whose calls report
    // the disconnection.
    if (SUCCEEDED(vl::GlobalInterfaceTable()->GetInterfaceFromGlobal(cookie, IServiceProvider::kIID, sp.put_void()))) {
      void* out = nullptr;
      EXPECT_EQ(sp->QueryService(IID_IUnknown, IID_IUnknown, &out), RPC_E_DISCONNECTED);
    }
  }).join();
  // Does nothing if the factory already destroyed the UiThread; if it merely asked for a quit,
  // this finishes the job before the count is read.
  g_endingOwner.reset();
  vl::GlobalInterfaceTable()->RevokeInterfaceFromGlobal(cookie);
  EXPECT_EQ(Counted::alive, 0) << "a reference taken for the lookup was never given back";
  vl::RegisterProxyFactory(IServiceProvider::kIID, nullptr);
}
