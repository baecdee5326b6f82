// CoInitialize and CoUninitialize: counted per thread; the last CoUninitialize ends the apartment.
#include "ComInitialization.h"

#include "ApartmentImpl.h"

namespace {
thread_local int initCount = 0;
}

namespace vl {
bool ComInitializedOnThisThread() { return initCount > 0; }
}  // namespace vl

HRESULT CoInitialize(void* reserved) { return CoInitializeEx(reserved, COINIT_APARTMENTTHREADED); }

HRESULT CoInitializeEx(void*, DWORD) {
  if (initCount++ > 0) return S_FALSE;
  vl::Apartment::Current();
  return S_OK;
}

void CoUninitialize() {
  if (initCount == 0) return;
  // The apartment's last tasks still run on an initialised thread.
  if (initCount == 1) vl::ApartmentImpl::ShutdownCurrent();
  --initCount;
}
