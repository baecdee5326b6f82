// The state folder and the machine folder, read from the environment at each call so that a test (or a
// user) can point them elsewhere without restarting anything.
#include "vl/statefolder.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>

namespace vl {

static std::string Env(const char* name) {
  const char* v = std::getenv(name);
  return v ? std::string(v) : std::string();
}

std::string StateFolder() {
  if (auto home = Env("VELLORA_HOME"); !home.empty()) return home;
  if (auto xdg = Env("XDG_CONFIG_HOME"); !xdg.empty()) return xdg + "/vellora";
  auto home = Env("HOME");
  return (home.empty() ? std::string("/tmp") : home) + "/.config/vellora";
}

std::string MachineFolder() {
  if (auto machine = Env("VELLORA_MACHINE"); !machine.empty()) return machine;
  return StateFolder();
}

bool EnsureFolder(const std::string& path) {
  if (path.empty()) return false;
  struct stat st {};
  if (::stat(path.c_str(), &st) == 0) return S_ISDIR(st.st_mode);
  auto slash = path.find_last_of('/');
  if (slash != std::string::npos && slash > 0 && !EnsureFolder(path.substr(0, slash))) return false;
  return ::mkdir(path.c_str(), 0700) == 0 || errno == EEXIST;
}

}  // namespace vl
