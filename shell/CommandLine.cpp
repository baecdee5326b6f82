/*
 * Normalizes option arguments and turns file system failures into text for the user. The functions
 * share no state and can be called in any order. The two path checks describe only the moment of
 * the call, so a later open or write can still fail and needs its own check.
 */
#include "CommandLine.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

namespace shell {

std::vector<std::string> SplitOptionValues(const std::vector<std::string>& args) {
  std::vector<std::string> out;
  bool literal = false;
  for (const std::string& a : args) {
    if (literal || a.rfind("--", 0) != 0) {
      out.push_back(a);
      continue;
    }
    if (a == "--") literal = true;
    const std::size_t eq = a.find('=');
    // Position 2 means an empty name, as in "--=x", which stays whole. Only the first '=' splits:
    // "--select=a[b=c]" gives "--select" and "a[b=c]".
    if (eq == std::string::npos || eq == 2) {
      out.push_back(a);
      continue;
    }
    out.push_back(a.substr(0, eq));
    out.push_back(a.substr(eq + 1));
  }
  return out;
}

bool HasExtension(const std::string& path, std::initializer_list<const char*> extensions) {
  for (const char* ext : extensions) {
    const std::size_t n = std::strlen(ext);
    if (path.size() >= n && strncasecmp(path.c_str() + path.size() - n, ext, n) == 0) return true;
  }
  return false;
}

std::string WhyUnreadable(const std::string& path) {
  // Without O_NONBLOCK, opening a FIFO that has no writer would hang here.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return std::strerror(errno);
  struct stat st {};
  const bool ok = ::fstat(fd, &st) == 0;
  // Saved first because close may overwrite errno.
  const int err = errno;
  ::close(fd);
  if (!ok) return std::strerror(err);
  if (S_ISDIR(st.st_mode)) return "it is a folder";
  if (!S_ISREG(st.st_mode)) return "it is not a regular file";
  return {};
}

bool CheckWritable(const std::string& path, std::string* error) {
  namespace fs = std::filesystem;
  std::error_code ec;
  if (fs::is_directory(path, ec)) return *error = "cannot write '" + path + "': it is a folder", false;
  fs::path folder = fs::path(path).parent_path();
  // A bare name such as "out.pdf" has no parent part and means the current directory.
  if (folder.empty()) folder = ".";
  if (!fs::is_directory(folder, ec))
    return *error = "cannot write '" + path + "': " +
                    (fs::exists(folder, ec) ? "'" + folder.string() + "' is not a folder"
                                            : "the folder '" + folder.string() + "' does not exist"),
           false;
  if (::access(folder.c_str(), W_OK | X_OK) != 0)
    return *error = "cannot write '" + path + "': " + std::strerror(errno), false;
  return true;
}

}  // namespace shell
