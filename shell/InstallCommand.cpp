// vellora install / uninstall: registers the add-on as the registration tool does, machine-wide or
// for the current user only (--user).
#include <iostream>
#include <string>

#include "AddonLibrary.h"
#include "ShellCommand.h"
#include "vl/com.h"
#include "vl/text.h"
#include "vl/winsystem.h"

namespace {

const char* const kInstallUsage =
    "Usage: vellora install [--user] [--library FILE]\n"
    "\n"
    "Registers the add-on: its button in the browser's command bar, the \"vellora:\" resource scheme,\n"
    "its classes and type library. Machine-wide by default; --user registers for the current user only\n"
    "(classes below HKCU\\Software\\Classes). FILE is the add-on library (default: the one beside this\n"
    "program). Registering again replaces the earlier registration.\n"
    "\n"
    "Exit status: 0 on success, 1 when the library cannot be loaded or registration fails, 2 on bad usage.\n";

const char* const kUninstallUsage =
    "Usage: vellora uninstall [--user] [--library FILE]\n"
    "\n"
    "Removes what `vellora install` registered (with --user, the per-user registration). Shared keys\n"
    "such as the browser's extension list stay.\n"
    "\n"
    "Exit status: 0 on success, 1 when the library cannot be loaded or unregistration fails, 2 on bad usage.\n";

using InstallFn = HRESULT (*)(BOOL, LPCWSTR);
using RegisterFn = HRESULT (*)();

// Formats a status as 0x and eight digits with leading zeros, so E_FAIL prints as 0x80004005. That
// is ten characters and the terminator, within the 16 of the buffer.
std::string Hex(HRESULT hr) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%08X", static_cast<unsigned>(hr));
  return text;
}

// Does the work of both commands, with install choosing the direction. Bad arguments end with
// status 2 before the library is touched.
int Run(const std::vector<std::string>& args, bool install) {
  if (shell::WantsHelp(args)) {
    std::cout << (install ? kInstallUsage : kUninstallUsage);
    return 0;
  }
  bool perUser = false;
  std::wstring library;
  for (std::size_t i = 0; i < args.size(); ++i) {
    // A --library that comes last has no value and falls through to the unexpected-argument error.
    // When the option is repeated, the last value counts.
    if (args[i] == "--user") perUser = true;
    else if (args[i] == "--library" && i + 1 < args.size()) library = vl::FromUtf8(args[++i]);
    else return shell::Fail("unexpected argument '" + args[i] + "' (see --help)", 2);
  }
  // An empty --library value also ends up at the default library.
  if (library.empty()) library = shell::addon::DefaultLibrary();
  // This process is the registration tool now: the add-on registers and reads nothing of its data.
  vl::SetProgramName(L"regsvr32.exe");
  // Windows runs a library's entry code inside LoadLibraryW, so the program name has to be set
  // before this call.
  HMODULE module = LoadLibraryW(library.c_str());
  if (!module) return shell::Fail("cannot load the add-on library " + vl::ToUtf8(library));
  HRESULT hr;
  if (perUser) {
    // The per-user path goes through one export for both directions: TRUE registers, FALSE
    // unregisters, and the text "user" selects the current user.
    auto dllInstall = reinterpret_cast<InstallFn>(GetProcAddress(module, "DllInstall"));
    if (!dllInstall) return shell::Fail(vl::ToUtf8(library) + " has no DllInstall");
    hr = dllInstall(install ? TRUE : FALSE, L"user");
  } else {
    // The machine-wide exports take no arguments, so here the direction lies in which export is
    // looked up.
    auto fn =
        reinterpret_cast<RegisterFn>(GetProcAddress(module, install ? "DllRegisterServer" : "DllUnregisterServer"));
    if (!fn) return shell::Fail(vl::ToUtf8(library) + " cannot register itself");
    hr = fn();
  }
  // FAILED is true for negative codes only, so a result such as S_FALSE counts as success.
  if (FAILED(hr)) return shell::Fail(std::string(install ? "registration" : "unregistration") + " failed: " + Hex(hr));
  std::cerr << "vellora: " << (install ? "registered " : "unregistered ") << vl::ToUtf8(library)
            << (perUser ? " for the current user\n" : " for all users\n");
  return 0;
}

// The command table takes functions with the arguments alone, so these two bind the direction.
int RunInstall(const std::vector<std::string>& args) { return Run(args, true); }
int RunUninstall(const std::vector<std::string>& args) { return Run(args, false); }

}  // namespace

VL_SHELL_COMMAND(install, "install", "register the add-on (machine-wide, or --user)", kInstallUsage, &RunInstall);
VL_SHELL_COMMAND(uninstall, "uninstall", "remove the add-on's registration", kUninstallUsage, &RunUninstall);
