/*
 * Provides Windows-style file calls on top of POSIX ones, taking wide paths with backslashes and
 * converting them through PosixPath. Attributes are put together from stat, an extended attribute
 * and the file name. A directory search keeps its open DIR and pattern in a heap object that
 * doubles as the find handle, from FindFirstFileW until FindClose frees it.
 */
#include "settings/WinFileShim.h"

#include <dirent.h>
#include <fcntl.h>
#include <fnmatch.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "vl/text.h"

namespace vl::shim {
namespace {

constexpr const char* kAttrName = "user.DOSATTRIB";

struct Find {
  DIR* dir = nullptr;
  std::string folder, pattern;
};

bool Fill(Find* f, WIN32_FIND_DATAW* data) {
  // The DIR remembers its position, so each call goes on after the entry returned last.
  while (dirent* e = readdir(f->dir)) {
    // Without flags, * also matches names that begin with a dot, so "." and ".." are returned too.
    // The match is case-sensitive.
    if (fnmatch(f->pattern.c_str(), e->d_name, 0) != 0) continue;
    std::wstring name = vl::FromUtf8(e->d_name);
    // The name field holds 260 characters including the terminator, so 259 is the longest name
    // that fits; longer ones are skipped.
    if (name.size() >= 260) continue;
    *data = WIN32_FIND_DATAW{};
    std::wstring full = vl::FromUtf8(f->folder + "/" + e->d_name);
    data->dwFileAttributes = GetFileAttributesW(full.c_str());
    std::copy(name.begin(), name.end(), data->cFileName);
    return true;
  }
  return false;
}

}  // namespace

std::string PosixPath(const std::wstring& windowsPath) {
  std::string p = vl::ToUtf8(windowsPath);
  std::replace(p.begin(), p.end(), '\\', '/');
  return p;
}

DWORD GetFileAttributesW(const wchar_t* path) {
  std::string p = PosixPath(path);
  struct stat st;
  if (::stat(p.c_str(), &st) != 0) return INVALID_FILE_ATTRIBUTES;
  DWORD a = S_ISDIR(st.st_mode) ? FILE_ATTRIBUTE_DIRECTORY : FILE_ATTRIBUTE_ARCHIVE;
  char buf[32] = {};
  // One byte is held back so that the zeroed buffer stays terminated for strtoul.
  ssize_t n = ::getxattr(p.c_str(), kAttrName, buf, sizeof buf - 1);
  // The stored text replaces the default bits, but the directory bit comes from stat: "0x21" gives
  // 0x21 for a regular file and 0x31 for a directory.
  if (n > 0) a = static_cast<DWORD>(std::strtoul(buf, nullptr, 16)) | (S_ISDIR(st.st_mode) ? FILE_ATTRIBUTE_DIRECTORY : 0);
  std::size_t slash = p.find_last_of('/');
  std::string name = slash == std::string::npos ? p : p.substr(slash + 1);
  // A leading dot marks the file hidden whatever the stored attributes say.
  if (!name.empty() && name[0] == '.' && name != "." && name != "..") a |= FILE_ATTRIBUTE_HIDDEN;
  return a;
}

BOOL SetFileAttributesW(const wchar_t* path, DWORD attributes) {
  std::string p = PosixPath(path);
  char buf[32];
  // The directory bit is never stored, as reading takes it from the file system: 0x11 is written
  // as "0x1".
  std::snprintf(buf, sizeof buf, "0x%x", attributes & ~FILE_ATTRIBUTE_DIRECTORY);
  return ::setxattr(p.c_str(), kAttrName, buf, std::strlen(buf), 0) == 0;
}

BOOL CreateDirectoryW(const wchar_t* path, void*) { return ::mkdir(PosixPath(path).c_str(), 0755) == 0; }

BOOL CopyFileW(const wchar_t* from, const wchar_t* to, BOOL failIfExists) {
  std::string src = PosixPath(from), dst = PosixPath(to);
  int in = ::open(src.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) return FALSE;
  // Written beside the target and renamed over it, so a reader never sees half a file.
  std::string tmp = dst + ".tmp" + std::to_string(::getpid());
  int out = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  bool ok = out >= 0;
  char buf[65536];
  while (ok) {
    ssize_t n = ::read(in, buf, sizeof buf);
    if (n == 0) break;
    // A read error (n below 0) and a short write both end the loop with ok false.
    ok = n > 0 && ::write(out, buf, static_cast<std::size_t>(n)) == n;
  }
  ::close(in);
  // A delayed write error may only show up at close, so its result decides too whether the copy is
  // put in place.
  if (out >= 0) ok = (::close(out) == 0) && ok;
  // link fails when the target exists, which makes the check and the creation one step; rename
  // replaces the target. After link the temporary name is still there and is removed below, and
  // after a failure that same call cleans up.
  if (ok) ok = failIfExists ? ::link(tmp.c_str(), dst.c_str()) == 0 : ::rename(tmp.c_str(), dst.c_str()) == 0;
  ::unlink(tmp.c_str());
  return ok;
}

void* FindFirstFileW(const wchar_t* pattern, WIN32_FIND_DATAW* data) {
  std::string p = PosixPath(pattern);
  std::size_t slash = p.find_last_of('/');
  auto f = std::make_unique<Find>();
  f->folder = slash == std::string::npos ? "." : p.substr(0, slash);
  if (f->folder.empty()) f->folder = "/";
  f->pattern = slash == std::string::npos ? p : p.substr(slash + 1);
  f->dir = ::opendir(f->folder.c_str());
  if (!f->dir) return INVALID_FIND_HANDLE;
  // Find has no destructor that closes the DIR, so it is closed by hand before the object goes.
  if (!Fill(f.get(), data)) {
    ::closedir(f->dir);
    return INVALID_FIND_HANDLE;
  }
  // The caller now owns the object and has to hand it to FindClose.
  return f.release();
}

BOOL FindNextFileW(void* find, WIN32_FIND_DATAW* data) {
  if (!find || find == INVALID_FIND_HANDLE) return FALSE;
  return Fill(static_cast<Find*>(find), data);
}

BOOL FindClose(void* find) {
  if (!find || find == INVALID_FIND_HANDLE) return FALSE;
  auto* f = static_cast<Find*>(find);
  ::closedir(f->dir);
  delete f;
  return TRUE;
}

}  // namespace vl::shim
