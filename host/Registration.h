// Registration of the in-process server: the scripts of the two creatable classes and the type
// library, machine-wide or (after DllInstall with "user") for the current user only.
#pragma once

#include <string>

#include "vl/com.h"

extern "C" HRESULT DllRegisterServer();
extern "C" HRESULT DllUnregisterServer();
extern "C" HRESULT DllInstall(BOOL install, LPCWSTR commandLine);

// The registration script that stands for the type library's own entries (TypeLib and Interface keys),
// built from the library's type-library description; "" when the description is malformed.
std::wstring TypeLibraryScript(const std::string& description);
