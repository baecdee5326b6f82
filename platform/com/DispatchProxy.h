// The built-in proxy for IDispatch, and how variants cross between apartments.
#pragma once

#include "vl/apartment.h"

namespace vl {

// A proxy factory (see RegisterProxyFactory) for IDispatch.
IUnknown* MakeDispatchProxy(IUnknown* target, REFIID riid, std::shared_ptr<Apartment> owner);

// On the thread of apartment home: an object of that apartment in v becomes a proxy for it.
void ExportVariant(VARIANT& v, const std::shared_ptr<Apartment>& home);
// On any thread: a proxy in v for an object of the calling thread's apartment becomes the object.
void ImportVariant(VARIANT& v);

}  // namespace vl
