/*
 * Reads a registry string in two steps, first asking for its size and then fetching the data; a
 * failure at either step gives empty text.
 */
#include "RegistryText.h"

#include <vector>

namespace vl::ie {

std::wstring ReadRegString(HKEY root, const wchar_t* subKey, const wchar_t* name) {
  DWORD size = 0;
  if (RegGetValue(root, subKey, name, RRF_RT_REG_SZ, nullptr, nullptr, &size) != ERROR_SUCCESS || !size) return {};
  std::vector<BYTE> data(size);
  if (RegGetValue(root, subKey, name, RRF_RT_REG_SZ, nullptr, data.data(), &size) != ERROR_SUCCESS) return {};
  return RegStringFromData(data.data(), size);
}

}  // namespace vl::ie
