// Activation: the platform's own classes first, then classes registered in the registry.
#include <mutex>
#include <unordered_map>

#include "ComInitialization.h"
#include "vl/com.h"

namespace vl {

namespace {

// Keeps one process-wide, mutex-guarded table from class id to a creator function and an optional
// availability test, and answers CoGetClassObject and CoCreateInstance from it. Both entry points
// first require COM to be initialized on the calling thread, then look for a creator, and turn to
// the registry activator when there is none. The lookups copy what they need under the lock and
// the copied functions are called after it is released. Changes to the table affect later requests
// only.
struct PlatformClass {
  ClassFactoryFn create = nullptr;
  PlatformClassAvailableFn available = nullptr;
};

struct ClassTable {
  std::mutex m;
  std::unordered_map<CLSID, PlatformClass, GuidHash> classes;
  RegistryActivator registry = nullptr;
};

ClassTable& Classes() {
  static auto* table = new ClassTable;  // never destroyed: used until the last thread ends
  return *table;
}

// The factory, if the platform has this class and it is available now.
ClassFactoryFn FindPlatformClass(REFCLSID clsid) {
  PlatformClass entry;
  {
    auto& t = Classes();
    std::lock_guard<std::mutex> lock(t.m);
    auto it = t.classes.find(clsid);
    if (it == t.classes.end()) return nullptr;
    entry = it->second;
  }
  // The test runs without the lock, so it may itself use the table. An entry that holds only a
  // condition has no creator and counts as absent, which lets the registry be tried.
  if (!entry.create || (entry.available && !entry.available())) return nullptr;
  return entry.create;
}

RegistryActivator Registry() {
  auto& t = Classes();
  std::lock_guard<std::mutex> lock(t.m);
  return t.registry;
}

class PlatformClassFactory final : public ComObject<IClassFactory> {
 public:
  explicit PlatformClassFactory(ClassFactoryFn create) : create_(create) {}
  HRESULT CreateInstance(IUnknown* outer, REFIID riid, void** ppv) override {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    if (outer) return CLASS_E_NOAGGREGATION;
    return create_(riid, ppv);
  }
  HRESULT LockServer(BOOL) override { return S_OK; }

 private:
  ClassFactoryFn create_;
};

}  // namespace

void RegisterPlatformClass(REFCLSID clsid, ClassFactoryFn create) {
  auto& t = Classes();
  std::lock_guard<std::mutex> lock(t.m);
  t.classes[clsid].create = create;
}

// Erasing drops the condition together with the creator, so a class registered again starts
// without one.
void UnregisterPlatformClass(REFCLSID clsid) {
  auto& t = Classes();
  std::lock_guard<std::mutex> lock(t.m);
  t.classes.erase(clsid);
}

// The entry is made if needed, so a condition may be set before or after RegisterPlatformClass;
// neither call disturbs the other's field.
void SetPlatformClassCondition(REFCLSID clsid, PlatformClassAvailableFn available) {
  auto& t = Classes();
  std::lock_guard<std::mutex> lock(t.m);
  t.classes[clsid].available = available;
}

void SetRegistryActivator(RegistryActivator activator) {
  auto& t = Classes();
  std::lock_guard<std::mutex> lock(t.m);
  t.registry = activator;
}

}  // namespace vl

HRESULT CoGetClassObject(REFCLSID clsid, DWORD, void*, REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  if (!vl::ComInitializedOnThisThread()) return CO_E_NOTINITIALIZED;
  if (vl::ClassFactoryFn create = vl::FindPlatformClass(clsid))
    return vl::MakeCom<vl::PlatformClassFactory>(create)->QueryInterface(riid, ppv);
  if (vl::RegistryActivator registry = vl::Registry()) return registry(clsid, riid, ppv);
  return REGDB_E_CLASSNOTREG;
}

HRESULT CoCreateInstance(REFCLSID clsid, IUnknown* outer, DWORD ctx, REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  if (!vl::ComInitializedOnThisThread()) return CO_E_NOTINITIALIZED;
  // Platform classes are created directly, with no factory object in between. The aggregation
  // check matches the one in PlatformClassFactory, so both routes give the same answer.
  if (vl::ClassFactoryFn create = vl::FindPlatformClass(clsid)) {
    if (outer) return CLASS_E_NOAGGREGATION;
    return create(riid, ppv);
  }
  ComPtr<IClassFactory> factory;
  HRESULT hr = CoGetClassObject(clsid, ctx, nullptr, IClassFactory::kIID, factory.put_void());
  if (FAILED(hr)) return hr;
  return factory->CreateInstance(outer, riid, ppv);
}
