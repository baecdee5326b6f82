// First-run setup of the user's data folder and settings, run once when the library loads.
#pragma once

#include <string>

// Creates the user's folder, copies the default "config.xml" into it (replacing the user's copy
// on a first run or an upgrade) and, then, the machine-wide settings into the user's key; finally
// records the library's version as the one set up. Failed steps are skipped.
void SetUpDataFolders();

// True when the data set up for storedVersion is current for libraryVersion: a stored version
// exists and the library's is, compared as text without regard to case, not greater.
bool DataFoldersCurrent(bool versionStored, const std::wstring& storedVersion, const std::wstring& libraryVersion);
