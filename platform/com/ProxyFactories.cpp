// Which proxy wraps which interface for use from another apartment.
#include <mutex>
#include <unordered_map>

#include "DispatchProxy.h"

namespace vl {

namespace {

struct FactoryTable {
  std::mutex m;
  std::unordered_map<IID, ProxyFactory, GuidHash> byIid{{IID_IDispatch, &MakeDispatchProxy}};
};

FactoryTable& Factories() {
  static auto* table = new FactoryTable;  // never destroyed: threads may still ask during exit
  return *table;
}

}  // namespace

void RegisterProxyFactory(REFIID riid, ProxyFactory factory) {
  auto& t = Factories();
  std::lock_guard<std::mutex> lock(t.m);
  if (factory) t.byIid[riid] = factory;
  else t.byIid.erase(riid);
}

ComPtr<IUnknown> MakeProxy(IUnknown* target, REFIID riid, std::shared_ptr<Apartment> owner) {
  if (!target || !owner) return nullptr;
  ProxyFactory factory = nullptr;
  {
    auto& t = Factories();
    std::lock_guard<std::mutex> lock(t.m);
    auto it = t.byIid.find(riid);
    if (it != t.byIid.end()) factory = it->second;
  }
  ComPtr<IUnknown> proxy;
  if (factory) proxy.attach(factory(target, riid, std::move(owner)));  // the factory gives one reference
  return proxy;
}

}  // namespace vl
