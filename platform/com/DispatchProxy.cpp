// IDispatch proxy: every call runs on the owner's thread while the caller waits. Objects passed
// either way travel as proxies, so no thread ever touches an object of another apartment.
#include "DispatchProxy.h"

#include <vector>

#include "ApartmentImpl.h"

namespace vl {

namespace {

// Carries IDispatch calls into another apartment through a RemoteRef, whose CallAs runs a lambda
// on the owner's thread. ExportVariant swaps an object for a proxy before a value leaves its
// thread, and ImportVariant swaps a proxy for the real object once the value reaches the thread
// where that object lives. Invoke exports the arguments on the calling thread and imports them on
// the owner's; the result goes the opposite way, exported by the owner and imported by the caller.
class DispatchProxy final : public ComObject<IDispatch, IRemoteProxy> {
 public:
  DispatchProxy(IUnknown* target, std::shared_ptr<Apartment> owner) : ref_(target, std::move(owner)) {}

  const RemoteRef& Ref() const override { return ref_; }

  HRESULT GetTypeInfoCount(UINT* count) override {
    if (!count) return E_POINTER;
    return ref_.CallAs<IDispatch>([&](IDispatch* d) { return d->GetTypeInfoCount(count); });
  }

  HRESULT GetIDsOfNames(REFIID riid, const std::wstring* names, UINT count, LCID lcid, DISPID* ids) override {
    return ref_.CallAs<IDispatch>([&](IDispatch* d) { return d->GetIDsOfNames(riid, names, count, lcid, ids); });
  }

  HRESULT Invoke(DISPID id, REFIID riid, LCID lcid, WORD flags, DISPPARAMS* params, VARIANT* result, EXCEPINFO* excep,
                 UINT* argErr) override;

 private:
  RemoteRef ref_;
};

// Null for every type but a reference to a whole VARIANT, whose content can be swapped in place.
VARIANT* ByRefTarget(VARIANT& v) { return v.vt == (VT_BYREF | VT_VARIANT) ? v.pvarVal : nullptr; }

HRESULT DispatchProxy::Invoke(DISPID id, REFIID riid, LCID lcid, WORD flags, DISPPARAMS* params, VARIANT* result,
                              EXCEPINFO* excep, UINT* argErr) {
  // A copy, so that swapping objects for proxies leaves the caller's argument array as it was. A
  // by-reference target is still the caller's own variable.
  std::vector<VARIANT> args;
  if (params && params->rgvarg && params->cArgs) args.assign(params->rgvarg, params->rgvarg + params->cArgs);
  if (auto here = ApartmentImpl::CurrentLive()) {
    for (auto& a : args) {
      ExportVariant(a, here);
      if (VARIANT* t = ByRefTarget(a)) ExportVariant(*t, here);
    }
  }
  DISPPARAMS copy;
  copy.rgvarg = args.empty() ? nullptr : args.data();
  copy.cArgs = static_cast<UINT>(args.size());
  copy.rgdispidNamedArgs = params ? params->rgdispidNamedArgs : nullptr;
  copy.cNamedArgs = params ? params->cNamedArgs : 0;
  VARIANT out;
  HRESULT hr = ref_.CallAs<IDispatch>([&](IDispatch* d) {
    for (auto& a : args) {
      // An argument that is a proxy for an object of this apartment becomes that object, so the
      // target gets it directly.
      ImportVariant(a);
      if (VARIANT* t = ByRefTarget(a)) ImportVariant(*t);
    }
    HRESULT r = d->Invoke(id, riid, lcid, flags, &copy, result ? &out : nullptr, excep, argErr);
    auto owner = Apartment::Current();
    ExportVariant(out, owner);
    for (auto& a : args) {
      // The target may have stored one of its own objects here; it is exported before the argument
      // that leads to it is cleared.
      if (VARIANT* t = ByRefTarget(a)) ExportVariant(*t, owner);
      a.Clear();  // here: the arguments now hold this apartment's own objects
    }
    return r;
  });
  for (auto& a : args)
    if (VARIANT* t = ByRefTarget(a)) ImportVariant(*t);
  ImportVariant(out);
  if (result) *result = std::move(out);
  return hr;
}

// A null object pointer does not count, so export and import leave such a value untouched.
bool HoldsObject(const VARIANT& v) { return (v.vt == VT_DISPATCH || v.vt == VT_UNKNOWN) && v.punkVal; }

}  // namespace

IUnknown* MakeDispatchProxy(IUnknown* target, REFIID, std::shared_ptr<Apartment> owner) {
  auto* proxy = new DispatchProxy(target, std::move(owner));
  // This reference passes to the caller.
  proxy->AddRef();
  return static_cast<IDispatch*>(proxy);
}

void ExportVariant(VARIANT& v, const std::shared_ptr<Apartment>& home) {
  if (!HoldsObject(v)) return;
  ComPtr<IRemoteProxy> info;
  // An existing proxy goes through as it is, which avoids a proxy for a proxy.
  if (SUCCEEDED(v.punkVal->QueryInterface(IRemoteProxy::kIID, info.put_void()))) return;  // safe anywhere
  // Clear wipes the type, so it is kept to give the proxy the same one: a VT_UNKNOWN stays
  // VT_UNKNOWN even though it was proxied through IDispatch.
  VARTYPE vt = v.vt;
  ComPtr<IDispatch> disp;
  ComPtr<IUnknown> proxy;
  if (SUCCEEDED(v.punkVal->QueryInterface(IID_IDispatch, disp.put_void())))
    proxy = MakeProxy(disp.get(), IID_IDispatch, home);
  v.Clear();  // an object no proxy can carry does not cross
  if (proxy)
    v = vt == VT_DISPATCH ? VARIANT::FromDispatch(proxy.As<IDispatch>().get()) : VARIANT::FromUnknown(proxy.get());
}

void ImportVariant(VARIANT& v) {
  if (!HoldsObject(v)) return;
  ComPtr<IRemoteProxy> info;
  // Not a proxy, so there is nothing to unwrap.
  if (FAILED(v.punkVal->QueryInterface(IRemoteProxy::kIID, info.put_void()))) return;
  IUnknown* target = info->Ref().Target();  // null unless the object lives on this thread
  if (!target) return;
  VARTYPE vt = v.vt;
  ComPtr<IUnknown> object;
  // If the target refuses the interface, the value keeps its working proxy.
  if (FAILED(target->QueryInterface(vt == VT_DISPATCH ? IID_IDispatch : IID_IUnknown, object.put_void()))) return;
  // object holds its own reference to the target by now, so the proxy may die when v is
  // overwritten.
  info = nullptr;
  v = vt == VT_DISPATCH ? VARIANT::FromDispatch(static_cast<IDispatch*>(object.get()))
                        : VARIANT::FromUnknown(object.get());
}

}  // namespace vl
