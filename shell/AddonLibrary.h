// The add-on as this program reaches it, the way a host does: the library the button's registration
// names (or the one installed with the program), loaded and attached by the platform's loader, and
// its one table of questions (api/AddonApi.h) found by name. Nothing of the add-on is linked in.
#pragma once

#include <string>

#include "api/AddonApi.h"

namespace shell::addon {

// The library installed with this program: beside it in a build tree, lib/vellora/addon when installed.
std::wstring DefaultLibrary();
// The library the button's registration names when that file exists; empty otherwise.
std::wstring RegisteredLibrary();
// The library this program uses: the registered one, else the default one (which registering would name).
std::wstring LibraryPath();

// The add-on's table, the library loaded when this process does not have it yet; null with a message
// when it cannot be loaded or is of another version.
const vellora::AddonApi* Load(std::string* error);
// Whether a Load() failed: what the command then reports is an error of the installation, not of its
// arguments (exit status 1, not 2).
bool Unavailable();
// The table when the add-on is already in this process (the browser activated it), else null: an
// add-on that was never loaded has no pages, selection or fetching to report.
const vellora::AddonApi* Loaded();

}  // namespace shell::addon
