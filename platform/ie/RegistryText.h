// REG_SZ values as text (the registry keeps them as UTF-16LE bytes).
#pragma once

#include <string>

#include "vl/registry.h"

namespace vl::ie {

// Empty when the value is missing or is not a string.
std::wstring ReadRegString(HKEY root, const wchar_t* subKey, const wchar_t* name);

}  // namespace vl::ie
