// Reading back what a test wrote to the registry: a REG_SZ value as text, whether a key is there.
#pragma once

#include <string>
#include <vector>

#include "vl/registry.h"

namespace vltest {

// The REG_SZ value, or "<missing>" when it cannot be read.
inline std::wstring RegText(HKEY root, const std::wstring& path, const wchar_t* name = nullptr) {
  DWORD size = 0;
  if (RegGetValue(root, path.c_str(), name, RRF_RT_REG_SZ, nullptr, nullptr, &size) != ERROR_SUCCESS)
    return L"<missing>";
  std::vector<BYTE> data(size);
  RegGetValue(root, path.c_str(), name, RRF_RT_REG_SZ, nullptr, data.data(), &size);
  return vl::RegStringFromData(data.data(), size);
}

inline bool KeyExists(HKEY root, const std::wstring& path) {
  HKEY key = nullptr;
  if (RegOpenKeyEx(root, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
  RegCloseKey(key);
  return true;
}

}  // namespace vltest
