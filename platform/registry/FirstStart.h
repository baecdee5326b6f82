// What a fresh system already holds, written when a hive file is created.
#pragma once

#include "Hive.h"

namespace vl::reg {

// Shell Folders\AppData (the folder "AppData" of the state folder, created too) and Software\Classes.
void SeedUserHive(Hive& hive);
// The browser version, the ANSI code page, Software\Classes with the usual extensions' MIME types.
void SeedMachineHive(Hive& hive);

// Creates every key of a backslash path below the root and sets one REG_SZ value (empty name: default).
LONG SeedString(Hive& hive, const std::wstring& path, const std::wstring& name, const std::wstring& text);

}  // namespace vl::reg
