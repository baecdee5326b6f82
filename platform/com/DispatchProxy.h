// The built-in proxy for IDispatch.
#pragma once

#include "vl/apartment.h"

namespace vl {

// A proxy factory (see RegisterProxyFactory) for IDispatch.
IUnknown* MakeDispatchProxy(IUnknown* target, REFIID riid, std::shared_ptr<Apartment> owner);

}  // namespace vl
