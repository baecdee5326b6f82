/*
 * Creates COM objects by class id and checks where they come from: classes registered with the
 * platform are tried first, then a registry activator, here a fake one that knows a single class.
 * The fixture initialises COM, registers one class with a condition and installs the fake; its
 * teardown takes all of this back, since the registrations outlive a test. The tests then cover
 * failures and a thread that never initialised COM.
 */
#include <gtest/gtest.h>

#include "TestObjects.h"
#include "vl/apartment.h"
#include "vl/com.h"

namespace {

constexpr CLSID kPlatformClass = {0x1D2C3B4A, 0x0001, 0x4000, {0x80, 0, 0, 0, 0, 0, 0, 1}};
constexpr CLSID kRegisteredClass = {0x1D2C3B4A, 0x0002, 0x4000, {0x80, 0, 0, 0, 0, 0, 0, 2}};
constexpr CLSID kUnknownClass = {0x1D2C3B4A, 0x0003, 0x4000, {0x80, 0, 0, 0, 0, 0, 0, 3}};

// Read by the condition each time a class is looked up, so a test can take the class away without
// unregistering it.
bool installed = true;

// The query adds the caller's reference before the temporary gives up its own, so the object
// survives the return with the caller as its owner.
HRESULT CreateProbe(REFIID riid, void** ppv) { return vl::MakeCom<Probe>()->QueryInterface(riid, ppv); }

class ProbeFactory : public vl::ComObject<IClassFactory> {
 public:
  HRESULT CreateInstance(IUnknown* outer, REFIID riid, void** ppv) override {
    if (outer) return CLASS_E_NOAGGREGATION;
    return CreateProbe(riid, ppv);
  }
  HRESULT LockServer(BOOL) override { return S_OK; }
};

int registryLookups = 0;
// Hands out a factory, not the finished object, so creating a registered class also exercises the
// step through CreateInstance.
HRESULT FakeRegistry(REFCLSID clsid, REFIID riid, void** ppv) {
  ++registryLookups;
  *ppv = nullptr;
  if (!(clsid == kRegisteredClass)) return REGDB_E_CLASSNOTREG;
  return vl::MakeCom<ProbeFactory>()->QueryInterface(riid, ppv);
}

class Activation : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(SUCCEEDED(CoInitialize(nullptr)));
    vl::RegisterPlatformClass(kPlatformClass, &CreateProbe);
    vl::SetPlatformClassCondition(kPlatformClass, [] { return installed; });
    vl::SetRegistryActivator(&FakeRegistry);
  }
  void TearDown() override {
    vl::UnregisterPlatformClass(kPlatformClass);
    vl::SetRegistryActivator(nullptr);
    // The flag is global, and a test that cleared it would otherwise hide the class from the next
    // one.
    installed = true;
    CoUninitialize();
  }
};

}  // namespace

TEST_F(Activation, PlatformClassesComeFirstAndObeyTheirCondition) {
  ComPtr<IDispatch> d;
  registryLookups = 0;
  ASSERT_EQ(CoCreateInstance(kPlatformClass, nullptr, CLSCTX_INPROC_SERVER, IID_IDispatch, d.put_void()), S_OK);
  EXPECT_TRUE(d);
  EXPECT_EQ(registryLookups, 0);

  installed = false;
  // With the condition false the lookup goes on to the registry, which does not know the class
  // either. The pointer filled earlier must come back empty.
  EXPECT_EQ(CoCreateInstance(kPlatformClass, nullptr, CLSCTX_INPROC_SERVER, IID_IDispatch, d.put_void()),
            REGDB_E_CLASSNOTREG);
  EXPECT_FALSE(d);
  EXPECT_EQ(registryLookups, 1);
}

TEST_F(Activation, RegistryClassesAndFailures) {
  ComPtr<IDispatch> d;
  ASSERT_EQ(CoCreateInstance(kRegisteredClass, nullptr, CLSCTX_ALL, IID_IDispatch, d.put_void()), S_OK);
  EXPECT_TRUE(d);
  ComPtr<IClassFactory> factory;
  // Only a creating function was registered for this class, yet a caller can still get a factory
  // for it.
  ASSERT_EQ(CoGetClassObject(kPlatformClass, CLSCTX_ALL, nullptr, IClassFactory::kIID, factory.put_void()), S_OK);
  ComPtr<IDispatch> made;
  EXPECT_EQ(factory->CreateInstance(nullptr, IID_IDispatch, made.put_void()), S_OK);
  EXPECT_TRUE(made);

  IUnknown* outer = d.get();
  // Starts as a non-null value, so the checks below prove that a failed call clears it.
  void* out = reinterpret_cast<void*>(1);
  EXPECT_EQ(CoCreateInstance(kPlatformClass, outer, CLSCTX_ALL, IID_IUnknown, &out), CLASS_E_NOAGGREGATION);
  EXPECT_EQ(out, nullptr);
  EXPECT_EQ(CoCreateInstance(kUnknownClass, nullptr, CLSCTX_ALL, IID_IUnknown, &out), REGDB_E_CLASSNOTREG);
  EXPECT_EQ(CoCreateInstance(kPlatformClass, nullptr, CLSCTX_ALL, IGlobalInterfaceTable::kIID, &out), E_NOINTERFACE);
  EXPECT_EQ(out, nullptr);
}

TEST_F(Activation, GlobalInterfaceTableIsAPlatformClass) {
  ComPtr<IGlobalInterfaceTable> git;
  ASSERT_EQ(CoCreateInstance(CLSID_StdGlobalInterfaceTable, nullptr, CLSCTX_INPROC_SERVER, IGlobalInterfaceTable::kIID,
                             git.put_void()),
            S_OK);
  // The same pointer, so activation hands out the one shared table and does not create a second.
  EXPECT_EQ(git.get(), vl::GlobalInterfaceTable().get());
}

TEST(ActivationWithoutInit, ThreadsMustInitializeFirst) {
  // Uses a new thread because COM is initialised per thread, and this one has certainly not done
  // so.
  std::thread([] {
    void* out = nullptr;
    EXPECT_EQ(CoCreateInstance(CLSID_StdGlobalInterfaceTable, nullptr, CLSCTX_ALL, IID_IUnknown, &out),
              CO_E_NOTINITIALIZED);
    EXPECT_EQ(CoGetClassObject(CLSID_StdGlobalInterfaceTable, CLSCTX_ALL, nullptr, IID_IUnknown, &out),
              CO_E_NOTINITIALIZED);
  }).join();
}
