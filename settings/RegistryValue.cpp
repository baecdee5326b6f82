/*
 * Reads and writes one registry value, opening its key for each access and closing it afterwards.
 * Reads return false for a missing value or one of another type, which lets the typed classes fall
 * back to their default. Writes open the key first and then decide on that handle whether the
 * value needs storing. The handle is a member shared by these steps, so each open closes its
 * predecessor.
 */
#include "settings/RegistryValue.h"

#include <vector>

namespace {
// What a settings write asks for: read, set values, create subkeys.
constexpr REGSAM kWriteAccess = 0x2001F;
}  // namespace

registry_value::registry_value(const std::wstring& path, HKEY root, WORD flags) : flags_(flags), rootKey_(root) {
  // The path A\B\Name gives key path A\B and value name Name; without a backslash the value lies
  // directly in the root key.
  auto slash = path.find_last_of(L'\\');
  if (slash == std::wstring::npos) {
    valueName_ = path;
  } else {
    keyPath_ = path.substr(0, slash);
    valueName_ = path.substr(slash + 1);
  }
}

registry_value::~registry_value() { CloseKey(); }

bool registry_value::OpenForReading() {
  CloseKey();
  return RegOpenKeyEx(rootKey_, keyPath_.c_str(), 0, KEY_READ, &openKey_) == ERROR_SUCCESS;
}

void registry_value::OpenForWriting() {
  CloseKey();
  if (RegCreateKeyEx(rootKey_, keyPath_.c_str(), 0, L"", 0, kWriteAccess, nullptr, &openKey_, nullptr) == ERROR_SUCCESS)
    return;
  // The write that follows fails on a key opened for reading; it is ignored like any registry error.
  RegOpenKeyEx(rootKey_, keyPath_.c_str(), 0, KEY_READ, &openKey_);
}

void registry_value::CloseKey() {
  if (openKey_) RegCloseKey(openKey_);
  openKey_ = nullptr;
}

bool registry_value::StoredNow() {
  return openKey_ && RegQueryValueEx(openKey_, valueName_.c_str(), nullptr, nullptr, nullptr, nullptr) == ERROR_SUCCESS;
}

bool registry_value::Exists() {
  // A handle that was already open is used and left open; only one opened here is closed again.
  bool opened = false;
  if (!openKey_) {
    if (!OpenForReading()) return false;
    opened = true;
  }
  bool exists = StoredNow();
  if (opened) CloseKey();
  return exists;
}

bool registry_value::ReadDword(LONG* value) {
  if (!OpenForReading()) return false;
  // A stored value longer than four bytes makes the query fail, so it counts as unreadable.
  BYTE buffer[4] = {};
  DWORD type = 0, size = sizeof buffer;
  bool counts = RegQueryValueEx(openKey_, valueName_.c_str(), nullptr, &type, buffer, &size) == ERROR_SUCCESS &&
                type == REG_DWORD;
  CloseKey();
  // The output is untouched unless a REG_DWORD was read. The lowest byte comes first: 2C 01 00 00
  // gives 0x012C = 300.
  if (counts)
    *value =
        static_cast<LONG>(buffer[0] | (buffer[1] << 8) | (buffer[2] << 16) | (static_cast<DWORD>(buffer[3]) << 24));
  return counts;
}

bool registry_value::ReadString(std::wstring* value) {
  if (!OpenForReading()) return false;
  // The first query fetches only type and size, the second the data. The type is checked again
  // because the value may change in between; if it has grown, the second query fails and the value
  // does not count.
  DWORD type = 0, size = 0;
  bool counts =
      RegQueryValueEx(openKey_, valueName_.c_str(), nullptr, &type, nullptr, &size) == ERROR_SUCCESS && type == REG_SZ;
  std::vector<BYTE> data(size);
  if (counts && size)
    counts = RegQueryValueEx(openKey_, valueName_.c_str(), nullptr, &type, data.data(), &size) == ERROR_SUCCESS &&
             type == REG_SZ;
  CloseKey();
  if (!counts) return false;
  std::wstring text = vl::RegStringFromData(data.data(), size);
  // Only the first line counts.
  if (auto lf = text.find(L'\n'); lf != std::wstring::npos) text.erase(lf);
  *value = std::move(text);
  return true;
}

// A default that was never stored stays out of the registry, but one that replaces a stored value
// is written, as otherwise the old value would come back at the next read.
bool registry_value::ShouldWrite(bool isDefault) { return !isDefault || (flags_ & kAlwaysSave) || StoredNow(); }

void registry_value::WriteDword(LONG value, bool isDefault) {
  OpenForWriting();
  if (openKey_ && ShouldWrite(isDefault)) {
    const auto v = static_cast<DWORD>(value);
    const BYTE data[4] = {static_cast<BYTE>(v), static_cast<BYTE>(v >> 8), static_cast<BYTE>(v >> 16),
                          static_cast<BYTE>(v >> 24)};
    RegSetValueEx(openKey_, valueName_.c_str(), 0, REG_DWORD, data, sizeof data);
  }
  CloseKey();
}

void registry_value::WriteString(const std::wstring& value, bool isDefault) {
  OpenForWriting();
  if (openKey_ && ShouldWrite(isDefault)) {
    const auto data = vl::RegStringData(value);
    RegSetValueEx(openKey_, valueName_.c_str(), 0, REG_SZ, data.data(), static_cast<DWORD>(data.size()));
  }
  CloseKey();
}
