/*
 * Registers and unregisters the library by running two scripts from its own resources through a
 * Registrar and then handling its embedded type library. DllInstall adds the per-user choice and
 * calls the same two entry points. That choice is a process-wide flag which decides both where
 * HKCR entries go and which type library functions are used, so it has to be set before either
 * entry point runs.
 */
#include "host/Registration.h"

#include <atomic>
#include <vector>

#include "host/Module.h"
#include "host/Registrar.h"
#include "host/ThreadLocaleScope.h"
#include "settings/DataFolder.h"
#include "settings/FileUtil.h"
#include "vl/text.h"
#include "vl/typelib.h"
#include "vl/winsystem.h"

namespace {

constexpr WORD kButtonScript = 101;
constexpr WORD kProtocolScript = 102;

// Set by DllInstall("user") for the rest of the process.
std::atomic<bool> g_perUser{false};

HMODULE OwnModule() {
  // Without a recorded instance, the module is found from the address of one of its own functions.
  // The flags leave the reference count alone, so there is nothing to release.
  HMODULE module = CVelloraModule::Instance().ModuleInstance();
  if (!module)
    GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                       reinterpret_cast<LPCWSTR>(&DllRegisterServer), &module);
  return module;
}

bool ResourceText(LPCWSTR type, WORD id, std::string* out) {
  HMODULE module = OwnModule();
  HRSRC found = FindResourceW(module, MAKEINTRESOURCEW(id), type);
  if (!found) return false;
  HGLOBAL loaded = LoadResource(module, found);
  const char* bytes = static_cast<const char*>(LockResource(loaded));
  if (!bytes) return false;
  // Resource data has no terminating null, so the length has to come from SizeofResource.
  out->assign(bytes, SizeofResource(module, found));
  return true;
}

Registrar MakeRegistrar() {
  Registrar registrar;
  CVelloraModule::Instance().AddReplacements(registrar);
  if (g_perUser) registrar.SetClassesRoot(HKEY_CURRENT_USER, L"Software\\Classes");
  return registrar;
}

// The scripts in registration order: the button, the protocol.
bool Scripts(std::vector<std::wstring>* out) {
  std::string button, protocol;
  // Both scripts must load before either is used, so a missing resource fails the call with the
  // registry untouched.
  if (!ResourceText(L"REGISTRY", kButtonScript, &button) || !ResourceText(L"REGISTRY", kProtocolScript, &protocol))
    return false;
  *out = {vl::FromUtf8(button), vl::FromUtf8(protocol)};
  return true;
}

// The type library embedded in this library, registered with the library's folder as its help folder.
HRESULT RegisterOwnTypeLibrary() {
  const std::wstring path = LibraryPath();
  ComPtr<ITypeLib> library;
  // REGKIND_NONE only loads the library; the explicit call below then registers it for the user or
  // the machine.
  if (HRESULT hr = LoadTypeLibEx(path.c_str(), REGKIND_NONE, library.put()); FAILED(hr)) return hr;
  const std::wstring folder = FolderOfPath(path);
  return g_perUser ? RegisterTypeLibForUser(library.get(), path.c_str(), folder.c_str())
                   : RegisterTypeLib(library.get(), path.c_str(), folder.c_str());
}

// Unregisters the version the embedded type library names; one that is not registered is nothing to do.
HRESULT UnregisterOwnTypeLibrary() {
  ComPtr<ITypeLib> library;
  if (HRESULT hr = LoadTypeLibEx(LibraryPath().c_str(), REGKIND_NONE, library.put()); FAILED(hr)) return hr;
  TLIBATTR* attr = nullptr;
  if (HRESULT hr = library->GetLibAttr(&attr); FAILED(hr)) return hr;
  // Copied because ReleaseTLibAttr frees the structure, and the ids are needed afterwards.
  const TLIBATTR a = *attr;
  library->ReleaseTLibAttr(attr);
  HRESULT hr = g_perUser ? UnRegisterTypeLibForUser(a.guid, a.wMajorVerNum, a.wMinorVerNum, a.lcid, a.syskind)
                         : UnRegisterTypeLib(a.guid, a.wMajorVerNum, a.wMinorVerNum, a.lcid, a.syskind);
  return hr == TYPE_E_LIBNOTREGISTERED ? S_OK : hr;
}

}  // namespace

// Registration runs in the system's locale, not the user's, so the scripts read the same on every machine.
extern "C" HRESULT DllRegisterServer() {
  ThreadLocaleScope locale(LOCALE_SYSTEM_DEFAULT);
  std::vector<std::wstring> scripts;
  if (!Scripts(&scripts)) return SELFREG_E_CLASS;
  Registrar registrar = MakeRegistrar();
  // Stops at the first failure, and what was written before it stays.
  for (const auto& script : scripts)
    if (HRESULT hr = registrar.Register(script); FAILED(hr)) return hr;
  return RegisterOwnTypeLibrary();
}

extern "C" HRESULT DllUnregisterServer() {
  ThreadLocaleScope locale(LOCALE_SYSTEM_DEFAULT);
  std::vector<std::wstring> scripts;
  if (!Scripts(&scripts)) return SELFREG_E_CLASS;
  Registrar registrar = MakeRegistrar();
  // Removal goes on after a failure so that as much as possible is cleaned up; the first error is
  // the one reported.
  HRESULT first = S_OK;
  for (const auto& script : scripts)
    if (HRESULT hr = registrar.Unregister(script); FAILED(hr) && SUCCEEDED(first)) first = hr;
  if (HRESULT hr = UnregisterOwnTypeLibrary(); FAILED(hr) && SUCCEEDED(first)) first = hr;
  return SUCCEEDED(first) ? S_OK : first;
}

extern "C" HRESULT DllInstall(BOOL install, LPCWSTR commandLine) {
  // The comparison ignores case. regsvr32 passes this text when it is called with /i:user.
  if (commandLine && lstrcmpiW(commandLine, L"user") == 0) g_perUser = true;
  if (!install) return DllUnregisterServer();
  HRESULT hr = DllRegisterServer();
  // The result of the cleanup is dropped, so the caller gets the error that made registration
  // fail.
  if (FAILED(hr)) DllUnregisterServer();  // leave nothing half-registered
  return hr;
}
