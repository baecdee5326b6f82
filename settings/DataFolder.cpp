/*
 * Derives the data folders from two roots: the installation folder, found from the path of the
 * loaded library, and the application-data folder read from the settings. DataFolder maps a
 * symbolic name to a path below one of them.
 */
#include "settings/DataFolder.h"

#include <algorithm>
#include <vector>

#include "settings/Settings.h"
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
    // A result that fills the buffer may be cut off, so it is retried: 1023 characters in a buffer
    // of 1024 lead to a second call with 2048. Growth ends at 65536, where the path is given up as
    // empty.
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
  // The second cut removes the library's own folder: "C:\App\bin\x.dll" becomes "C:\App\bin", then
  // "C:\App". With no backslash left the result is empty.
  cut = folder.rfind(L'\\');
  return cut == std::wstring::npos ? std::wstring() : folder.substr(0, cut);
}

std::wstring InstallationFolder() { return InstallationFolderOf(LibraryPath()); }

std::wstring ApplicationDataFolder() { return Setting(settings::AppDataFolder, registry_value::kNoSaveOnExit).value(); }

std::wstring DataFolder(const std::wstring& name) {
  if (name == L"UserData") return ApplicationDataFolder() + L"\\Wendro\\Vellora";
  if (name == L"ConfigData") return InstallationFolder() + L"\\data";
  if (name == L"resources") return InstallationFolder() + L"\\data\\resources";
  if (name == L"languages") return InstallationFolder() + L"\\data\\languages";
  if (name == L"plugins") return InstallationFolder() + L"\\data\\plugins";
  return {};
}
