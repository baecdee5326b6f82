/*
 * Copies a registry key recursively: its values first, then each subkey through a further call
 * that creates it below the new key. An entry that fails to copy does not stop its siblings; the
 * first such error is kept and returned, so a failure result can still leave a partial copy
 * behind.
 */
#include "settings/RegistryTree.h"

#include <algorithm>
#include <vector>

#include "vl/text.h"

namespace {

LSTATUS CopyValues(HKEY source, HKEY destination) {
  LSTATUS first = ERROR_SUCCESS;
  std::vector<wchar_t> name(256);
  std::vector<BYTE> data(1024);
  for (DWORD index = 0;; ++index) {
    // The call overwrites both lengths with the actual sizes, so they are reset to the full buffer
    // capacity on each pass.
    DWORD nameLen = static_cast<DWORD>(name.size()), dataLen = static_cast<DWORD>(data.size()), type = 0;
    LSTATUS rc = RegEnumValue(source, index, name.data(), &nameLen, nullptr, &type, data.data(), &dataLen);
    if (rc == ERROR_MORE_DATA) {
      // Values of any size: grow to what the key reports and read this index again.
      DWORD maxName = 0, maxData = 0;
      RegQueryInfoKey(source, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &maxName, &maxData,
                      nullptr, nullptr);
      if (name.size() >= (1u << 16) || data.size() >= (1u << 30)) return rc;
      // Reported name lengths leave out the terminator, hence the + 1. Doubling guarantees growth
      // even if the reported sizes are no larger than the buffers: 256 characters with a longest
      // name of 300 become max(512, 301) = 512.
      std::size_t wantName = std::max<std::size_t>({name.size() * 2, maxName + 1u, nameLen + 1u});
      std::size_t wantData = std::max<std::size_t>({data.size() * 2, maxData, dataLen});
      name.resize(wantName);
      data.resize(wantData);
      // At index 0 this wraps to the largest DWORD, and the loop's increment brings it back to 0.
      --index;
      continue;
    }
    if (rc == ERROR_NO_MORE_ITEMS) break;
    if (rc != ERROR_SUCCESS) return first == ERROR_SUCCESS ? rc : first;
    rc = RegSetValueEx(destination, std::wstring(name.data(), nameLen).c_str(), 0, type, data.data(), dataLen);
    if (rc != ERROR_SUCCESS && first == ERROR_SUCCESS) first = rc;
  }
  return first;
}

std::vector<std::wstring> SubkeyNames(HKEY key) {
  std::vector<std::wstring> names;
  std::vector<wchar_t> name(256);
  for (DWORD index = 0;; ++index) {
    DWORD len = static_cast<DWORD>(name.size());
    LSTATUS rc = RegEnumKeyEx(key, index, name.data(), &len, nullptr, nullptr, nullptr, nullptr);
    if (rc == ERROR_MORE_DATA && name.size() < (1u << 16)) {
      name.resize(name.size() * 2);
      --index;
      continue;
    }
    if (rc != ERROR_SUCCESS) break;
    names.emplace_back(name.data(), len);
  }
  return names;
}

}  // namespace

LSTATUS CopyRegistryTree(HKEY source, HKEY destinationParent, const std::wstring& name) {
  HKEY destination = nullptr;
  LSTATUS rc = RegCreateKeyEx(destinationParent, name.c_str(), 0, L"", REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr,
                              &destination, nullptr);
  if (rc != ERROR_SUCCESS) return rc;
  LSTATUS first = CopyValues(source, destination);
  // Names first, then copies: the copy may add a subkey to source when it is its own parent.
  for (const std::wstring& sub : SubkeyNames(source)) {
    // This compares handles, so it applies at the top call when the caller passes one handle
    // twice; the recursive calls pass two separately opened keys.
    if (source == destinationParent && vl::EqualsNoCase(sub, name)) continue;
    HKEY child = nullptr;
    rc = RegOpenKeyEx(source, sub.c_str(), 0, KEY_READ, &child);
    if (rc == ERROR_SUCCESS) {
      rc = CopyRegistryTree(child, destination, sub);
      RegCloseKey(child);
    }
    if (rc != ERROR_SUCCESS && first == ERROR_SUCCESS) first = rc;
  }
  RegCloseKey(destination);
  return first;
}
