#include "AddonTypeInfo.h"

#include "settings/DataFolder.h"
#include "vl/typelib.h"

namespace {

// Loaded on first use and kept: the description never changes while the library is loaded.
ITypeLib* AddonTypeLibrary() {
  static ITypeLib* library = [] {
    ITypeLib* loaded = nullptr;
    if (FAILED(LoadTypeLibEx(LibraryPath().c_str(), REGKIND_NONE, &loaded))) loaded = nullptr;
    return loaded;
  }();
  return library;
}

}  // namespace

HRESULT AddonTypeInfoCount(UINT* count) {
  if (!count) return E_POINTER;
  *count = 1;
  return S_OK;
}

HRESULT AddonTypeInfo(REFIID iid, UINT index, ITypeInfo** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  if (index != 0) return DISP_E_BADINDEX;
  ITypeLib* library = AddonTypeLibrary();
  if (!library) return TYPE_E_CANTLOADLIBRARY;
  return library->GetTypeInfoOfGuid(iid, out);
}
