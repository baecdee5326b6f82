#include "host/Registration.h"

#include <atomic>
#include <sstream>

#include "host/Module.h"
#include "host/Registrar.h"
#include "host/ThreadLocaleScope.h"
#include "settings/DataFolder.h"
#include "settings/FileUtil.h"
#include "vl/text.h"
#include "vl/winsystem.h"

namespace {

constexpr WORD kButtonScript = 101;
constexpr WORD kProtocolScript = 102;
constexpr WORD kTypeLibrary = 1;
// The marshaler of dual automation interfaces.
constexpr const wchar_t* kAutomationProxy = L"{00020424-0000-0000-C000-000000000046}";

// Set by DllInstall("user") for the rest of the process.
std::atomic<bool> g_perUser{false};

HMODULE OwnModule() {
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
  out->assign(bytes, SizeofResource(module, found));
  return true;
}

std::wstring Quoted(const std::wstring& text) {
  std::wstring out = L"'";
  for (wchar_t c : text) out += c == L'\'' ? std::wstring(L"''") : std::wstring(1, c);
  return out + L"'";
}

Registrar MakeRegistrar() {
  Registrar registrar;
  CVelloraModule::Instance().AddReplacements(registrar);
  registrar.AddReplacement(L"MODULEDIR", FolderOfPath(LibraryPath()));
  if (g_perUser) registrar.SetClassesRoot(HKEY_CURRENT_USER, L"Software\\Classes");
  return registrar;
}

// The scripts in registration order: the button, the protocol, the type library.
bool Scripts(std::vector<std::wstring>* out) {
  std::string button, protocol, typeLibrary;
  if (!ResourceText(L"REGISTRY", kButtonScript, &button) || !ResourceText(L"REGISTRY", kProtocolScript, &protocol) ||
      !ResourceText(L"TYPELIB", kTypeLibrary, &typeLibrary))
    return false;
  std::wstring typeScript = TypeLibraryScript(typeLibrary);
  if (typeScript.empty()) return false;
  *out = {vl::FromUtf8(button), vl::FromUtf8(protocol), typeScript};
  return true;
}

}  // namespace

namespace {

struct TypeLibraryDescription {
  std::wstring id, version, help;
  std::vector<std::pair<std::wstring, std::wstring>> interfaces;  // id, name
};

bool ReadDescription(const std::string& text, TypeLibraryDescription* out) {
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream words(line);
    std::string kind, id, rest;
    if (!(words >> kind) || kind[0] == '#') continue;
    GUID guid;
    if (!(words >> id) || !vl::GuidFromString(vl::FromUtf8(id), &guid)) return false;
    std::getline(words >> std::ws, rest);
    if (kind == "library") {
      std::istringstream parts(rest);
      std::string version, help;
      if (!(parts >> version)) return false;
      std::getline(parts >> std::ws, help);
      *out = {vl::GuidToString(guid), vl::FromUtf8(version), vl::FromUtf8(help), std::move(out->interfaces)};
    } else if (kind == "interface") {
      out->interfaces.emplace_back(vl::GuidToString(guid), vl::FromUtf8(rest));
    } else if (kind != "coclass") {
      return false;
    }
  }
  return !out->id.empty();
}

}  // namespace

std::wstring TypeLibraryScript(const std::string& description) {
  TypeLibraryDescription d;
  if (!ReadDescription(description, &d)) return {};
  std::wstring script = L"HKCR\n{\n NoRemove TypeLib\n {\n  ForceRemove " + d.id + L"\n  {\n   " + d.version +
                        L" = s " + Quoted(d.help) + L"\n   {\n    FLAGS = s '0'\n    0\n    {\n" +
                        L"     win32 = s '%MODULE%'\n    }\n    HELPDIR = s '%MODULEDIR%'\n   }\n  }\n }\n" +
                        L" NoRemove Interface\n {\n";
  for (const auto& [id, name] : d.interfaces)
    script += L"  ForceRemove " + id + L" = s " + Quoted(name) + L"\n  {\n   ProxyStubClsid = s '" +
              kAutomationProxy + L"'\n   ProxyStubClsid32 = s '" + kAutomationProxy + L"'\n   TypeLib = s '" + d.id +
              L"'\n   {\n    val Version = s '" + d.version + L"'\n   }\n  }\n";
  return script + L" }\n}\n";
}

// Registration runs in the system's locale, not the user's, so the scripts read the same on every machine.
extern "C" HRESULT DllRegisterServer() {
  ThreadLocaleScope locale(LOCALE_SYSTEM_DEFAULT);
  std::vector<std::wstring> scripts;
  if (!Scripts(&scripts)) return SELFREG_E_CLASS;
  Registrar registrar = MakeRegistrar();
  for (const auto& script : scripts)
    if (HRESULT hr = registrar.Register(script); FAILED(hr)) return hr;
  return S_OK;
}

extern "C" HRESULT DllUnregisterServer() {
  ThreadLocaleScope locale(LOCALE_SYSTEM_DEFAULT);
  std::vector<std::wstring> scripts;
  if (!Scripts(&scripts)) return SELFREG_E_CLASS;
  Registrar registrar = MakeRegistrar();
  HRESULT first = S_OK;
  for (const auto& script : scripts)
    if (HRESULT hr = registrar.Unregister(script); FAILED(hr) && SUCCEEDED(first)) first = hr;
  return SUCCEEDED(first) ? S_OK : first;
}

extern "C" HRESULT DllInstall(BOOL install, LPCWSTR commandLine) {
  if (commandLine && lstrcmpiW(commandLine, L"user") == 0) g_perUser = true;
  if (!install) return DllUnregisterServer();
  HRESULT hr = DllRegisterServer();
  if (FAILED(hr)) DllUnregisterServer();  // leave nothing half-registered
  return hr;
}
