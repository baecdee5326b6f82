// Registration of type libraries: the TypeLib key of a library version and the Interface keys of its
// dual and automation interfaces, machine-wide (HKEY_CLASSES_ROOT) or for the current user.
#include <cwchar>
#include <vector>

#include "vl/registry.h"
#include "vl/typelib.h"

namespace {

// The marshaler of dual and automation interfaces.
constexpr const wchar_t* kAutomationProxy = L"{00020424-0000-0000-C000-000000000046}";

// A place where classes are registered. Paths below it are the same for machine and user:
// "TypeLib\x" becomes "Software\Classes\TypeLib\x" under HKEY_CURRENT_USER.
struct ClassesKey {
  HKEY root;
  std::wstring prefix;  // ends with a backslash when not empty
};
const ClassesKey kMachine{HKEY_CLASSES_ROOT, L""};
const ClassesKey kUser{HKEY_CURRENT_USER, L"Software\\Classes\\"};

// Lower case without leading zeros: locale 1033 gives "409", and version 1.10 becomes "1.a" in
// VersionName.
std::wstring Hex(unsigned value) {
  wchar_t buffer[16];
  std::swprintf(buffer, 16, L"%x", value);
  return buffer;
}

// Key names carry the version and the locale in hexadecimal, as the system writes them.
std::wstring VersionName(WORD major, WORD minor) { return Hex(major) + L"." + Hex(minor); }

// Null means an unknown kind; Register and Unregister answer that with E_INVALIDARG.
const wchar_t* PlatformName(SYSKIND kind) {
  switch (kind) {
    case SYS_WIN16:
      return L"win16";
    case SYS_WIN32:
      return L"win32";
    case SYS_MAC:
      return L"mac";
    case SYS_WIN64:
      return L"win64";
  }
  return nullptr;
}

// Creates the key along with any missing parents, then writes one REG_SZ value; a null name writes
// the key's default value.
LSTATUS SetText(const ClassesKey& at, const std::wstring& path, const wchar_t* name, const std::wstring& text) {
  HKEY key = nullptr;
  LSTATUS err = RegCreateKeyEx(at.root, (at.prefix + path).c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr);
  if (err != ERROR_SUCCESS) return err;
  std::vector<BYTE> data = vl::RegStringData(text);
  err = RegSetValueEx(key, name, 0, REG_SZ, data.data(), static_cast<DWORD>(data.size()));
  RegCloseKey(key);
  return err;
}

// The REG_SZ value, or false when there is none.
bool GetText(const ClassesKey& at, const std::wstring& path, const wchar_t* name, std::wstring* text) {
  const std::wstring full = at.prefix + path;
  DWORD size = 0;
  if (RegGetValue(at.root, full.c_str(), name, RRF_RT_REG_SZ, nullptr, nullptr, &size) != ERROR_SUCCESS) return false;
  // The first call gives the size, the second the data. If the value grows or goes away in
  // between, the second call fails and the value counts as absent.
  std::vector<BYTE> data(size);
  if (RegGetValue(at.root, full.c_str(), name, RRF_RT_REG_SZ, nullptr, data.data(), &size) != ERROR_SUCCESS)
    return false;
  *text = vl::RegStringFromData(data.data(), size);
  return true;
}

// Collects the names before returning, so callers can delete keys while walking the list without
// shifting the enumeration indexes. A key that can't be opened gives an empty list.
std::vector<std::wstring> SubKeys(const ClassesKey& at, const std::wstring& path) {
  std::vector<std::wstring> names;
  HKEY key = nullptr;
  if (RegOpenKeyEx(at.root, (at.prefix + path).c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return names;
  for (DWORD i = 0;; ++i) {
    wchar_t name[256];
    // RegEnumKeyEx overwrites size with the length of the name, so it must be reset to the full
    // buffer in each round.
    DWORD size = 256;
    if (RegEnumKeyEx(key, i, name, &size, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
    names.emplace_back(name, size);
  }
  RegCloseKey(key);
  return names;
}

// False also when the key is missing or can't be read, so DeleteIfEmpty then leaves it alone and
// reports success.
bool IsEmptyKey(const ClassesKey& at, const std::wstring& path) {
  HKEY key = nullptr;
  if (RegOpenKeyEx(at.root, (at.prefix + path).c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
  DWORD subKeys = 0, values = 0;
  LSTATUS err = RegQueryInfoKey(key, nullptr, nullptr, nullptr, &subKeys, nullptr, nullptr, &values, nullptr, nullptr,
                                nullptr, nullptr);
  RegCloseKey(key);
  return err == ERROR_SUCCESS && subKeys == 0 && values == 0;
}

LSTATUS DeleteTree(const ClassesKey& at, const std::wstring& path) {
  LSTATUS err = RegDeleteTree(at.root, (at.prefix + path).c_str());
  // A key that is already gone counts as deleted.
  return err == ERROR_FILE_NOT_FOUND ? ERROR_SUCCESS : err;
}

LSTATUS DeleteIfEmpty(const ClassesKey& at, const std::wstring& path) {
  return IsEmptyKey(at, path) ? DeleteTree(at, path) : ERROR_SUCCESS;
}

// Dual interfaces may be reported as TKIND_DISPATCH, as ParseInterfaceFlags does, so both kinds
// qualify; the flags decide.
bool IsRegisteredInterface(const TYPEATTR& attr) {
  return (attr.typekind == TKIND_INTERFACE || attr.typekind == TKIND_DISPATCH) &&
         (attr.wTypeFlags & (TYPEFLAG_FDUAL | TYPEFLAG_FOLEAUTOMATION));
}

// The version is kept in its key name form ("1.a"), since NamesLibrary compares it as text with
// the stored Version value.
struct LibraryVersion {
  GUID libid;
  std::wstring version;
};

// Only the Interface keys that still name this library version are its own to remove.
bool NamesLibrary(const ClassesKey& at, const std::wstring& interfaceKey, const LibraryVersion& library) {
  std::wstring text, version;
  GUID named;
  if (!GetText(at, interfaceKey + L"\\TypeLib", nullptr, &text) || !vl::GuidFromString(text, &named) ||
      named != library.libid)
    return false;
  // An interface key without a Version value counts as belonging to this library; one with another
  // version is left to that version.
  return !GetText(at, interfaceKey + L"\\TypeLib", L"Version", &version) || version == library.version;
}

// Types that are not dual or automation interfaces, or whose attributes can't be read, are skipped
// with S_OK so that they don't stop the rest of the library.
HRESULT RegisterInterface(const ClassesKey& at, ITypeInfo* info, const std::wstring& libid,
                          const std::wstring& version) {
  TYPEATTR* attr = nullptr;
  if (FAILED(info->GetTypeAttr(&attr))) return S_OK;
  const bool registered = IsRegisteredInterface(*attr);
  const std::wstring key = L"Interface\\" + vl::GuidToString(attr->guid);
  // What is needed from attr has been copied by now; it must not be used after this call.
  info->ReleaseTypeAttr(attr);
  if (!registered) return S_OK;
  BSTR name;
  info->GetDocumentation(MEMBERID_NIL, &name, nullptr, nullptr, nullptr);
  // All five writes run while the list is built, and the loop then looks at their results. A
  // failure is reported, but the other values stay written.
  for (LSTATUS err :
       {SetText(at, key, nullptr, name), SetText(at, key + L"\\ProxyStubClsid", nullptr, kAutomationProxy),
        SetText(at, key + L"\\ProxyStubClsid32", nullptr, kAutomationProxy),
        SetText(at, key + L"\\TypeLib", nullptr, libid), SetText(at, key + L"\\TypeLib", L"Version", version)})
    if (err != ERROR_SUCCESS) return TYPE_E_REGISTRYACCESS;
  return S_OK;
}

// Writes the version key first and then the interfaces. For version 1.10, locale 0 and SYS_WIN32
// the file path goes to "TypeLib\{libid}\1.a\0\win32". Nothing is rolled back on failure.
HRESULT Register(const ClassesKey& at, ITypeLib* lib, LPCWSTR fullPath, LPCWSTR helpDir) {
  if (!lib || !fullPath) return E_INVALIDARG;
  TLIBATTR* attr = nullptr;
  if (HRESULT hr = lib->GetLibAttr(&attr); FAILED(hr)) return hr;
  const std::wstring libid = vl::GuidToString(attr->guid),
                     version = VersionName(attr->wMajorVerNum, attr->wMinorVerNum);
  const std::wstring key = L"TypeLib\\" + libid + L"\\" + version;
  const wchar_t* platform = PlatformName(attr->syskind);
  // The locale is a key name and hexadecimal; FLAGS is a value and written in decimal.
  const std::wstring locale = Hex(attr->lcid), flags = std::to_wstring(attr->wLibFlags);
  lib->ReleaseTLibAttr(attr);
  // Checked after the release so that the early return doesn't leak attr.
  if (!platform) return E_INVALIDARG;
  BSTR help;
  lib->GetDocumentation(-1, nullptr, &help, nullptr, nullptr);
  for (LSTATUS err :
       {SetText(at, key, nullptr, help), SetText(at, key + L"\\" + locale + L"\\" + platform, nullptr, fullPath),
        SetText(at, key + L"\\FLAGS", nullptr, flags),
        SetText(at, key + L"\\HELPDIR", nullptr, helpDir ? helpDir : L"")})
    if (err != ERROR_SUCCESS) return TYPE_E_REGISTRYACCESS;
  for (UINT i = 0, count = lib->GetTypeInfoCount(); i < count; ++i) {
    ComPtr<ITypeInfo> info;
    if (FAILED(lib->GetTypeInfo(i, info.put()))) continue;
    if (HRESULT hr = RegisterInterface(at, info.get(), libid, version); FAILED(hr)) return hr;
  }
  return S_OK;
}

// The interfaces the registered file declares; when it can no longer be read, every Interface key that
// names the library.
std::vector<std::wstring> InterfaceKeys(const ClassesKey& at, const std::wstring& file) {
  std::vector<std::wstring> keys;
  ComPtr<ITypeLib> lib;
  // REGKIND_NONE matters here: loading must not write back the keys that Unregister is removing.
  if (!file.empty() && SUCCEEDED(LoadTypeLibEx(file.c_str(), REGKIND_NONE, lib.put()))) {
    for (UINT i = 0, count = lib->GetTypeInfoCount(); i < count; ++i) {
      ComPtr<ITypeInfo> info;
      TYPEATTR* attr = nullptr;
      if (FAILED(lib->GetTypeInfo(i, info.put())) || FAILED(info->GetTypeAttr(&attr))) continue;
      if (IsRegisteredInterface(*attr)) keys.push_back(L"Interface\\" + vl::GuidToString(attr->guid));
      info->ReleaseTypeAttr(attr);
    }
    return keys;
  }
  // These are the interfaces of all libraries, so the caller must filter them with NamesLibrary
  // before deleting.
  for (const std::wstring& name : SubKeys(at, L"Interface")) keys.push_back(L"Interface\\" + name);
  return keys;
}

// A locale subkey ("0", "409") other than FLAGS and HELPDIR: the version is still registered elsewhere.
bool HasOtherRegistration(const ClassesKey& at, const std::wstring& key) {
  for (const std::wstring& name : SubKeys(at, key)) {
    std::wstring upper;
    // Registry key names ignore case, so "HelpDir" has to match as well; 32 is the distance
    // between lower and upper case ASCII letters.
    for (wchar_t c : name) upper += (c >= L'a' && c <= L'z') ? static_cast<wchar_t>(c - 32) : c;
    if (upper != L"FLAGS" && upper != L"HELPDIR") return true;
  }
  return false;
}

// Removes one locale and platform entry, and the interfaces and version key only when no other
// locale key is left. Asking for locale 409 when only "0\win32" is registered deletes nothing and
// still returns S_OK, because "0" counts as another registration.
HRESULT Unregister(const ClassesKey& at, REFGUID libid, WORD major, WORD minor, LCID lcid, SYSKIND syskind) {
  const wchar_t* platform = PlatformName(syskind);
  if (!platform) return E_INVALIDARG;
  const LibraryVersion library{libid, VersionName(major, minor)};
  const std::wstring libraryKey = L"TypeLib\\" + vl::GuidToString(libid), key = libraryKey + L"\\" + library.version;
  HKEY open = nullptr;
  // Opened just to tell a version that isn't registered from one that can't be accessed.
  LSTATUS err = RegOpenKeyEx(at.root, (at.prefix + key).c_str(), 0, KEY_READ, &open);
  if (err == ERROR_FILE_NOT_FOUND) return TYPE_E_LIBNOTREGISTERED;
  if (err != ERROR_SUCCESS) return TYPE_E_REGISTRYACCESS;
  RegCloseKey(open);
  const std::wstring localeKey = key + L"\\" + Hex(lcid), platformKey = localeKey + L"\\" + platform;
  std::wstring file;
  // Must be read before the platform key is deleted, since InterfaceKeys needs the path. If the
  // value is missing, file stays empty and the Interface keys are scanned instead.
  GetText(at, platformKey, nullptr, &file);
  // The locale key goes only if it is empty, so a "win64" entry beside a removed "win32" keeps it
  // and, through it, the whole version.
  if (DeleteTree(at, platformKey) || DeleteIfEmpty(at, localeKey)) return TYPE_E_REGISTRYACCESS;
  if (HasOtherRegistration(at, key)) return S_OK;
  for (const std::wstring& interfaceKey : InterfaceKeys(at, file))
    if (NamesLibrary(at, interfaceKey, library) && DeleteTree(at, interfaceKey)) return TYPE_E_REGISTRYACCESS;
  // Deletes FLAGS and HELPDIR with the version; the library key stays while other versions are
  // below it.
  if (DeleteTree(at, key) || DeleteIfEmpty(at, libraryKey)) return TYPE_E_REGISTRYACCESS;
  return S_OK;
}

}  // namespace

HRESULT RegisterTypeLib(ITypeLib* lib, LPCWSTR fullPath, LPCWSTR helpDir) {
  return Register(kMachine, lib, fullPath, helpDir);
}

HRESULT RegisterTypeLibForUser(ITypeLib* lib, LPCWSTR fullPath, LPCWSTR helpDir) {
  return Register(kUser, lib, fullPath, helpDir);
}

// lcid and syskind must be the ones used at registration; for a library served by TypeLibrary
// those are 0 and SYS_WIN32.
HRESULT UnRegisterTypeLib(REFGUID libid, WORD major, WORD minor, LCID lcid, SYSKIND syskind) {
  return Unregister(kMachine, libid, major, minor, lcid, syskind);
}

HRESULT UnRegisterTypeLibForUser(REFGUID libid, WORD major, WORD minor, LCID lcid, SYSKIND syskind) {
  return Unregister(kUser, libid, major, minor, lcid, syskind);
}
