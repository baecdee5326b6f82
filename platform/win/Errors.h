// Error codes the window manager reports that the shared list does not carry.
#pragma once

#include "vl/wintypes.h"

namespace vl::win {
inline constexpr DWORD kErrorInvalidIndex = 1413;
inline constexpr DWORD kErrorNotOwner = 288;
inline constexpr DWORD kErrorInvalidMenuHandle = 1401;
inline constexpr DWORD kErrorMenuItemNotFound = 1456;
inline constexpr DWORD kErrorResourceNotPresent = 4828;
}  // namespace vl::win
