// The registry's half of COM activation: HKCR\CLSID\{id}\InprocServer32 names the library; its
// DllGetClassObject gives the class object. Libraries stay loaded: objects they made may outlive any call.
#include <dlfcn.h>

#include <mutex>
#include <string>
#include <unordered_map>

#include "RegText.h"
#include "vl/com.h"
#include "vl/libraryentry.h"
#include "vl/registry.h"

namespace {

using GetClassObjectFn = HRESULT (*)(REFCLSID, REFIID, void**);

LONG ServerPath(REFCLSID clsid, std::wstring* path) {
  const std::wstring key = L"CLSID\\" + vl::GuidToString(clsid) + L"\\InprocServer32";
  DWORD size = 0;
  LONG err = RegGetValue(HKEY_CLASSES_ROOT, key.c_str(), nullptr, RRF_RT_REG_SZ, nullptr, nullptr, &size);
  if (err) return err;
  std::vector<BYTE> data(size);
  err = RegGetValue(HKEY_CLASSES_ROOT, key.c_str(), nullptr, RRF_RT_REG_SZ, nullptr, data.data(), &size);
  if (err) return err;
  *path = vl::RegStringFromData(data.data(), size);
  return path->empty() ? ERROR_FILE_NOT_FOUND : ERROR_SUCCESS;
}

GetClassObjectFn EntryPoint(const std::string& library, HRESULT* failure) {
  static std::mutex mutex;
  static std::unordered_map<std::string, GetClassObjectFn> loaded;
  std::lock_guard lock(mutex);
  if (auto it = loaded.find(library); it != loaded.end()) return it->second;
  void* handle = ::dlopen(library.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!handle) {
    *failure = HRESULT_FROM_WIN32(ERROR_MOD_NOT_FOUND);
    return nullptr;
  }
  auto fn = reinterpret_cast<GetClassObjectFn>(::dlsym(handle, "DllGetClassObject"));
  if (fn && !vl::AttachLibrary(handle)) {  // the library refused to load into this process
    *failure = HRESULT_FROM_WIN32(ERROR_DLL_INIT_FAILED);
    return nullptr;
  }
  if (!fn) {
    *failure = HRESULT_FROM_WIN32(ERROR_PROC_NOT_FOUND);
    return nullptr;
  }
  loaded.emplace(library, fn);
  return fn;
}

HRESULT ActivateFromRegistry(REFCLSID clsid, REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  std::wstring path;
  if (ServerPath(clsid, &path) != ERROR_SUCCESS) return REGDB_E_CLASSNOTREG;
  HRESULT failure = E_FAIL;
  GetClassObjectFn getClassObject = EntryPoint(vl::reg::Utf8(path), &failure);
  if (!getClassObject) return failure;
  return getClassObject(clsid, riid, ppv);
}

}  // namespace

// Installed when the library loads: whoever links the registry gets registered classes too.
[[maybe_unused]] static const bool kInstalled = (vl::SetRegistryActivator(&ActivateFromRegistry), true);
