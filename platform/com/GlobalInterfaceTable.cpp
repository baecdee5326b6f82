// The global interface table: an interface registered by one apartment, handed to others as a proxy.
#include <mutex>
#include <unordered_map>

#include "ApartmentImpl.h"

namespace vl {

namespace {

class GlobalTable final : public ComObject<IGlobalInterfaceTable> {
 public:
  HRESULT RegisterInterfaceInGlobal(IUnknown* unk, REFIID riid, DWORD* cookie) override;
  HRESULT RevokeInterfaceFromGlobal(DWORD cookie) override;
  HRESULT GetInterfaceFromGlobal(DWORD cookie, REFIID riid, void** ppv) override;

 private:
  struct Entry {
    IID iid;
    std::shared_ptr<RemoteRef> ref;
  };
  std::mutex m_;
  std::unordered_map<DWORD, Entry> entries_;
  DWORD next_ = 0;
};

HRESULT GlobalTable::RegisterInterfaceInGlobal(IUnknown* unk, REFIID riid, DWORD* cookie) {
  if (cookie) *cookie = 0;
  if (!unk || !cookie) return E_INVALIDARG;
  auto ref = std::make_shared<RemoteRef>(unk, Apartment::Current());
  std::lock_guard<std::mutex> lock(m_);
  do {
    ++next_;
  } while (next_ == 0 || entries_.count(next_));
  entries_.emplace(next_, Entry{riid, std::move(ref)});
  *cookie = next_;
  return S_OK;
}

HRESULT GlobalTable::RevokeInterfaceFromGlobal(DWORD cookie) {
  std::shared_ptr<RemoteRef> ref;  // released after the lock: the owner may be this thread
  {
    std::lock_guard<std::mutex> lock(m_);
    auto it = entries_.find(cookie);
    if (it == entries_.end()) return E_INVALIDARG;
    ref = std::move(it->second.ref);
    entries_.erase(it);
  }
  return S_OK;
}

HRESULT GlobalTable::GetInterfaceFromGlobal(DWORD cookie, REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  std::shared_ptr<RemoteRef> ref;
  {
    std::lock_guard<std::mutex> lock(m_);
    auto it = entries_.find(cookie);
    if (it == entries_.end()) return E_INVALIDARG;
    ref = it->second.ref;
  }
  const auto& owner = ref->owner();
  if (owner->IsCurrent()) {
    IUnknown* target = ref->Target();
    return target ? target->QueryInterface(riid, ppv) : RPC_E_DISCONNECTED;
  }
  if (owner->HasEnded() || !ref->connected()) return RPC_E_DISCONNECTED;
  // The interface asked for is taken, handed to its proxy and given back in one call on the owner's
  // thread: an owner that ends right after still finds every reference it must drop.
  ComPtr<IUnknown> proxy;
  HRESULT hr = ref->Call([&](IUnknown* t) {
    IUnknown* asked = nullptr;
    const HRESULT found = t->QueryInterface(riid, reinterpret_cast<void**>(&asked));
    if (FAILED(found)) return found;
    proxy = MakeProxy(asked, riid, owner);
    asked->Release();
    return S_OK;
  });
  if (FAILED(hr)) return hr;
  if (!proxy) return E_NOINTERFACE;
  return proxy->QueryInterface(riid, ppv);
}

GlobalTable& Table() {
  static GlobalTable* table = [] {
    auto* t = new GlobalTable;
    t->AddRef();  // process-wide: never destroyed
    return t;
  }();
  return *table;
}

HRESULT CreateGlobalTable(REFIID riid, void** ppv) { return Table().QueryInterface(riid, ppv); }

// Activation finds the table like any class: CoCreateInstance(CLSID_StdGlobalInterfaceTable).
[[maybe_unused]] const bool registered =
    (RegisterPlatformClass(CLSID_StdGlobalInterfaceTable, &CreateGlobalTable), true);

}  // namespace

ComPtr<IGlobalInterfaceTable> GlobalInterfaceTable() { return ComPtr<IGlobalInterfaceTable>(&Table()); }

}  // namespace vl
