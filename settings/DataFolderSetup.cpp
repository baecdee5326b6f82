/*
 * Brings the user's folder and registry key up to date with the library's version, under a mutex
 * shared between processes. The stored version decides between a full copy of the defaults and
 * merely filling in a missing config.xml; it is read before the copies and written after them.
 */
#include "settings/DataFolderSetup.h"

#include <vector>

#include "settings/DataFolder.h"
#include "settings/FileUtil.h"
#include "settings/ModuleVersion.h"
#include "settings/RegistryTree.h"
#include "settings/Settings.h"
#include "vl/registry.h"
#include "vl/text.h"
#include "vl/winsystem.h"

namespace {

void CopyMachineKey() {
  HKEY machine = nullptr;
  if (RegOpenKeyEx(HKEY_LOCAL_MACHINE, settings::kProductKey, 0, KEY_READ, &machine) != ERROR_SUCCESS) return;
  HKEY maker = nullptr;
  if (RegCreateKeyEx(HKEY_CURRENT_USER, L"Software\\Wendro", 0, L"", REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr,
                     &maker, nullptr) == ERROR_SUCCESS) {
    CopyRegistryTree(machine, maker, L"Vellora");
    RegCloseKey(maker);
  }
  RegCloseKey(machine);
}

// Serializes the setup between processes: without it one process could read a config.xml that
// another is replacing, or record its version before the other's copy is done.
class SetupLock {
 public:
  SetupLock() : mutex_(CreateMutexW(nullptr, FALSE, L"Global\\VelloraDataFolderSetup")) {
    // An abandoned mutex also counts as owned, since Windows grants it to the waiter. After 30
    // seconds without it the setup goes on, and owned_ stays false so that the destructor does not
    // release what this thread does not hold.
    if (mutex_) owned_ = WaitForSingleObject(mutex_, 30000) != WAIT_TIMEOUT;
  }
  ~SetupLock() {
    if (!mutex_) return;
    if (owned_) ReleaseMutex(mutex_);
    CloseHandle(mutex_);
  }
  SetupLock(const SetupLock&) = delete;
  SetupLock& operator=(const SetupLock&) = delete;

 private:
  HANDLE mutex_;
  bool owned_ = false;
};

}  // namespace

bool DataFoldersCurrent(bool versionStored, const std::wstring& storedVersion, const std::wstring& libraryVersion) {
  if (!versionStored) return false;
  // Stored "1.2" against library "1.3" compares greater than zero, so the data is not current.
  return vl::ToLowerAscii(libraryVersion).compare(vl::ToLowerAscii(storedVersion)) <= 0;
}

void SetUpDataFolders() {
  // Declared first and so destroyed last: the mutex is held through every step below.
  SetupLock lock;
  CreatePath(ApplicationDataFolder(), L"\\Wendro\\Vellora");

  auto version = Setting(settings::Version, registry_value::kNoSaveOnExit);
  bool versionStored = version.Exists();
  std::wstring stored = version.value();
  CModuleVersion module;
  module.OpenOwnModule();
  std::wstring libraryVersion = module.GetValue(L"ProductVersion");

  std::wstring defaults = DataFolder(L"ConfigData") + L"\\config.xml";
  std::wstring user = DataFolder(L"UserData") + L"\\config.xml";
  if (DataFoldersCurrent(versionStored, stored, libraryVersion)) {
    // The user's own file is kept; failing if it exists also covers one that appears after the
    // check.
    if (!FileExists(user)) CopyFileTo(defaults, user, true);
  } else {
    CopyFileTo(defaults, user, false);
    CopyMachineKey();
  }
  Setting(settings::Version, registry_value::kAlwaysSave) = libraryVersion;
}
