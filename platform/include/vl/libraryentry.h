// The entry point of an in-process library, called by the loader as the real one does: process attach
// when the library is first loaded into the process, process detach when the process ends.
#pragma once

#include "vl/wintypes.h"

inline constexpr DWORD DLL_PROCESS_DETACH = 0;
inline constexpr DWORD DLL_PROCESS_ATTACH = 1;
inline constexpr DWORD DLL_THREAD_ATTACH = 2;
inline constexpr DWORD DLL_THREAD_DETACH = 3;

namespace vl {

// The library's exported "DllMain" (hInstance, reason, reserved) -> BOOL.
using LibraryEntryPoint = BOOL (*)(HINSTANCE, DWORD, void*);

// Calls the entry point of a library just opened with dlopen, once per process for each library;
// libraries without one count as attached. False when the entry point refused the attach: the
// loader then fails the load. A library that attached gets its detach at process exit.
bool AttachLibrary(void* dlHandle);

}  // namespace vl
