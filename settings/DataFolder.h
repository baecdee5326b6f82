// Where the add-on's data lives: read-only data installed next to the library, and the user's own
// folder under the application-data folder. Paths are computed on each call, never cached.
#pragma once

#include <string>

// "UserData", "ConfigData", "resources", "languages", "plugins" (exact case); any other name: empty.
std::wstring DataFolder(const std::wstring& name);

// The library file's full path, as GetModuleFileName gives it for the library's own module.
std::wstring LibraryPath();
// The parent of the folder that holds the library, with backslashes and no trailing one.
std::wstring InstallationFolderOf(const std::wstring& libraryPath);
std::wstring InstallationFolder();
// The user's application-data folder from the registry's Shell Folders; empty when not set.
std::wstring ApplicationDataFolder();
