// References held for proxies: taken, used and given back on the owner's thread only.
#include "ApartmentImpl.h"

namespace vl {

RemoteRef::RemoteRef(IUnknown* target, std::shared_ptr<Apartment> owner) : owner_(std::move(owner)) {
  if (!target || !owner_) return;
  ApartmentImpl& impl = ApartmentImpl::Of(*owner_);
  if (owner_->IsCurrent()) impl.Adopt(this, target);
  else owner_->Call([&] { impl.Adopt(this, target); });  // an ended owner leaves this disconnected
}

RemoteRef::~RemoteRef() {
  if (!owner_) return;
  ApartmentImpl& impl = ApartmentImpl::Of(*owner_);
  impl.ReleaseOnOwner(impl.Abandon(this));
}

bool RemoteRef::connected() const { return owner_ && ApartmentImpl::Of(*owner_).TargetOf(this) != nullptr; }

IUnknown* RemoteRef::Target() const {
  if (!owner_ || !owner_->IsCurrent()) return nullptr;
  return ApartmentImpl::Of(*owner_).TargetOf(this);
}

HRESULT RemoteRef::Call(const std::function<HRESULT(IUnknown*)>& fn) const {
  if (!owner_) return RPC_E_DISCONNECTED;
  HRESULT result = RPC_E_DISCONNECTED;
  HRESULT hr = owner_->Call([&] {
    if (IUnknown* t = ApartmentImpl::Of(*owner_).TargetOf(this)) result = fn(t);
  });
  return FAILED(hr) ? hr : result;
}

}  // namespace vl
