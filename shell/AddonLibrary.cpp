/*
 * Finds the add-on's shared library and hands out its table of functions. The path is the
 * registered one when that file exists, else one derived from the program's own folder. Load and
 * Loaded both go through Find, which keeps an accepted table in an atomic pointer, so later calls
 * need neither the mutex nor the registry. Loaded differs in that it looks only for a library
 * already in the process.
 */
#include "AddonLibrary.h"

#include <atomic>
#include <filesystem>
#include <mutex>

#include "vl/registry.h"
#include "vl/text.h"
#include "vl/winfiles.h"
#include "vl/winsystem.h"

namespace shell::addon {
namespace {

constexpr wchar_t kLibraryName[] = L"libvellora.so";

std::wstring ProgramFolder() {
  wchar_t exe[4096] = {};
  // A result of 4096 means the path was cut off and 0 means failure; both leave the path empty,
  // and the folder becomes ".".
  const DWORD n = GetModuleFileNameW(nullptr, exe, 4096);
  const std::wstring path(exe, n < 4096 ? n : 0);
  const std::size_t slash = path.find_last_of(L"/\\");
  return slash == std::wstring::npos ? std::wstring(L".") : path.substr(0, slash);
}

bool FileExists(const std::wstring& path) {
  std::error_code ec;
  return !path.empty() && std::filesystem::is_regular_file(vl::ToPosixPath(path), ec);
}

// A missing entry point and a null table count alike. The version is compared before the table is
// handed out, so callers can use its functions without checking.
const vellora::AddonApi* TableOf(HMODULE module, const std::wstring& path, std::string* error) {
  auto entry = reinterpret_cast<vellora::AddonApiEntry>(GetProcAddress(module, vellora::kAddonApiEntry));
  const vellora::AddonApi* api = entry ? entry() : nullptr;
  if (!api) {
    if (error)
      *error = "the add-on library " + vl::ToUtf8(path) + " offers this program nothing to ask (is it the add-on?)";
    return nullptr;
  }
  if (api->version != vellora::kAddonApiVersion) {
    if (error)
      *error = "the add-on library " + vl::ToUtf8(path) + " is of another version than this program (its interface " +
               std::to_string(api->version) + ", this program's " + std::to_string(vellora::kAddonApiVersion) + ")";
    return nullptr;
  }
  return api;
}

}  // namespace

std::wstring DefaultLibrary() {
  const std::wstring folder = ProgramFolder();
  const std::wstring beside = folder + L"/" + kLibraryName;
  const std::wstring installed =
      vl::FromUtf8((std::filesystem::path(vl::ToUtf8(folder)) / "../lib/vellora/addon" / vl::ToUtf8(kLibraryName))
                       .lexically_normal()
                       .string());
  // With neither file present this is the path beside the program, so a load error has a path to
  // name.
  return FileExists(beside) || !FileExists(installed) ? beside : installed;
}

std::wstring RegisteredLibrary() {
  const std::wstring key = L"CLSID\\" + vl::GuidToString(vellora::kButtonClassId) + L"\\InprocServer32";
  DWORD size = 0;
  // The first call asks only for the size in bytes; below 2 there is not even one UTF-16 unit.
  if (RegGetValue(HKEY_CLASSES_ROOT, key.c_str(), nullptr, RRF_RT_REG_SZ, nullptr, nullptr, &size) != ERROR_SUCCESS ||
      size < 2)
    return {};
  std::string bytes(size, '\0');
  if (RegGetValue(HKEY_CLASSES_ROOT, key.c_str(), nullptr, RRF_RT_REG_SZ, nullptr, bytes.data(), &size) !=
      ERROR_SUCCESS)
    return {};
  // REG_SZ data is UTF-16LE.
  std::u16string units;
  // Low byte first: 0x41 0x00 gives the letter A. An odd last byte is left out.
  for (std::size_t i = 0; i + 1 < size; i += 2)
    units.push_back(
        static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) | static_cast<unsigned char>(bytes[i + 1]) << 8));
  while (!units.empty() && units.back() == u'\0') units.pop_back();
  // A moved or deleted build leaves a registration that cannot load.
  const std::wstring path = vl::FromUtf16(units);
  return FileExists(path) ? path : std::wstring();
}

std::wstring LibraryPath() {
  std::wstring registered = RegisteredLibrary();
  return registered.empty() ? DefaultLibrary() : registered;
}

namespace {

// Found once: a library the loader attached stays for the process.
std::mutex gMutex;
std::atomic<const vellora::AddonApi*> gApi{nullptr};
std::atomic<bool> gUnavailable{false};

const vellora::AddonApi* Find(bool load, std::string* error) {
  if (const vellora::AddonApi* api = gApi.load()) return api;
  std::lock_guard lock(gMutex);
  // Another thread may have stored the table while this one waited for the lock.
  if (const vellora::AddonApi* api = gApi.load()) return api;
  const std::wstring path = LibraryPath();
  HMODULE module = GetModuleHandleW(path.c_str());
  if (!module && load) module = LoadLibraryW(path.c_str());
  if (!module) {
    // Only an attempt to load sets the flag; finding nothing is an ordinary answer for Loaded().
    // The next Load() tries again.
    if (load) gUnavailable.store(true);
    if (error) *error = "cannot load the add-on library " + vl::ToUtf8(path);
    return nullptr;
  }
  const vellora::AddonApi* api = TableOf(module, path, error);
  gApi.store(api);
  if (!api && load) gUnavailable.store(true);
  return api;
}

}  // namespace

const vellora::AddonApi* Load(std::string* error) { return Find(true, error); }
const vellora::AddonApi* Loaded() { return Find(false, nullptr); }
bool Unavailable() { return gUnavailable.load(); }

}  // namespace shell::addon
