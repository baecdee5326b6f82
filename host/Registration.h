// Registration of the in-process server: the scripts of the two creatable classes and the type
// library, machine-wide or (after DllInstall with "user") for the current user only.
#pragma once

#include "vl/com.h"

extern "C" HRESULT DllRegisterServer();
extern "C" HRESULT DllUnregisterServer();
extern "C" HRESULT DllInstall(BOOL install, LPCWSTR commandLine);
