#include "settings/DataFolder.h"

#include <algorithm>
#include <vector>

#include "vl/registry.h"
#include "vl/winsystem.h"

std::wstring LibraryPath() {
  HMODULE self = nullptr;
  // Any address inside this library names its module.
  if (!GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                          reinterpret_cast<LPCWSTR>(&LibraryPath), &self))
    return {};
  std::vector<wchar_t> buffer(1024);
  for (;;) {
    DWORD n = GetModuleFileNameW(self, buffer.data(), static_cast<DWORD>(buffer.size()));
    if (n == 0) return {};
    if (n < buffer.size() - 1) return std::wstring(buffer.data(), n);
    if (buffer.size() >= 65536) return {};
    buffer.resize(buffer.size() * 2);  // truncated: try a larger buffer
  }
}

std::wstring InstallationFolderOf(const std::wstring& libraryPath) {
  std::wstring folder = libraryPath;
  std::size_t cut = folder.find_last_of(L"\\/");
  folder = cut == std::wstring::npos ? std::wstring() : folder.substr(0, cut);
  std::replace(folder.begin(), folder.end(), L'/', L'\\');
  cut = folder.rfind(L'\\');
  return cut == std::wstring::npos ? std::wstring() : folder.substr(0, cut);
}

std::wstring InstallationFolder() { return InstallationFolderOf(LibraryPath()); }

std::wstring ApplicationDataFolder() {
  HKEY key = nullptr;
  if (RegOpenKeyEx(HKEY_CURRENT_USER, L"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders", 0,
                   KEY_READ, &key) != ERROR_SUCCESS)
    return {};
  DWORD type = 0, size = 0;
  std::wstring text;
  if (RegQueryValueEx(key, L"AppData", nullptr, &type, nullptr, &size) == ERROR_SUCCESS && type == REG_SZ) {
    std::vector<BYTE> data(size);
    if (size == 0 || RegQueryValueEx(key, L"AppData", nullptr, &type, data.data(), &size) == ERROR_SUCCESS)
      text = vl::RegStringFromData(data.data(), size);
  }
  RegCloseKey(key);
  return text.substr(0, text.find(L'\n'));
}

std::wstring DataFolder(const std::wstring& name) {
  if (name == L"UserData") return ApplicationDataFolder() + L"\\Wendro\\Vellora";
  if (name == L"ConfigData") return InstallationFolder() + L"\\data";
  if (name == L"resources") return InstallationFolder() + L"\\data\\resources";
  if (name == L"languages") return InstallationFolder() + L"\\data\\languages";
  if (name == L"plugins") return InstallationFolder() + L"\\data\\plugins";
  return {};
}
