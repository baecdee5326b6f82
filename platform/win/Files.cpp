// File and folder calls over POSIX, with Windows paths, errors, sharing and attributes.
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwctype>
#include <vector>

#include "KernelObjects.h"
#include "vl/text.h"
#include "vl/winfiles.h"

using namespace vl::win;

namespace {

// The bits are kept in this extended attribute as hexadecimal text, written by StoreBits and read
// by StoredBits.
constexpr const char* kAttrName = "user.DOSATTRIB";
// The bits a caller can set. Directory and normal are worked out from the file itself in
// AttributesOf and are not stored.
constexpr DWORD kStoredBits =
    FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE;

// ENOENT alone cannot say whether the file or its folder is missing; parentMissing decides between
// the two Windows errors.
DWORD ErrorFromErrno(int e, bool parentMissing = false) {
  switch (e) {
    case ENOENT:
      return parentMissing ? ERROR_PATH_NOT_FOUND : ERROR_FILE_NOT_FOUND;
    case ENOTDIR:
      return ERROR_PATH_NOT_FOUND;
    case EEXIST:
      return ERROR_ALREADY_EXISTS;
    case EACCES:
    case EPERM:
    case EISDIR:
    case EROFS:
      return ERROR_ACCESS_DENIED;
    case ENOTEMPTY:
      return ERROR_DIR_NOT_EMPTY;
    case ENOSPC:
      return ERROR_DISK_FULL;
    case ENAMETOOLONG:
      return ERROR_INVALID_NAME;
    case EMFILE:
    case ENFILE:
      return ERROR_TOO_MANY_OPEN_FILES;
    case EWOULDBLOCK:
      return ERROR_SHARING_VIOLATION;
    default:
      return ERROR_GEN_FAILURE;
  }
}

// Gives "." for "a", "/" for "/a" and "/a" for "/a/b".
std::string ParentOf(const std::string& p) {
  auto slash = p.find_last_of('/');
  return slash == std::string::npos ? "." : slash == 0 ? "/" : p.substr(0, slash);
}

// Must directly follow the failed call: errno is saved first because the stat on the parent may
// change it.
void SetErrno(const std::string& path) {
  int e = errno;
  struct stat st {};
  bool parentMissing = e == ENOENT && stat(ParentOf(path).c_str(), &st) != 0;
  SetLastError(ErrorFromErrno(e, parentMissing));
}

// Stops at one character, so the root "/" survives.
std::string Trimmed(std::string p) {
  while (p.size() > 1 && p.back() == '/') p.pop_back();
  return p;
}

// "/a/b/" gives "b"; the root gives an empty name.
std::string NameOf(const std::string& p) {
  auto t = Trimmed(p);
  auto slash = t.find_last_of('/');
  return slash == std::string::npos ? t : t.substr(slash + 1);
}

// The stored bits, or false when the file has none (or the file system keeps no attributes).
bool StoredBits(const std::string& path, DWORD* bits) {
  char buf[64];
  // One byte is held back because the attribute's value comes without a terminator.
  ssize_t n = getxattr(path.c_str(), kAttrName, buf, sizeof buf - 1);
  if (n <= 0) return false;
  buf[n] = 0;
  char* end = nullptr;
  // Base 16 accepts the "0x" prefix: "0x21" gives archive (0x20) plus read-only (0x1).
  unsigned long v = std::strtoul(buf, &end, 16);
  if (end == buf) return false;
  *bits = static_cast<DWORD>(v) & kStoredBits;
  return true;
}

// On failure errno is still that of setxattr, which SetFileAttributesW turns into its error.
bool StoreBits(const std::string& path, DWORD bits) {
  char buf[16];
  int n = std::snprintf(buf, sizeof buf, "0x%x", bits & kStoredBits);
  return setxattr(path.c_str(), kAttrName, buf, static_cast<std::size_t>(n), 0) == 0;
}

// Starts from the stored bits, or from archive for a file that has none, and then adds what the
// file's type, name and mode imply. Clearing a stored bit therefore does not remove an implied
// one.
DWORD AttributesOf(const std::string& path, const struct stat& st) {
  DWORD a = 0;
  DWORD stored = 0;
  bool dir = S_ISDIR(st.st_mode);
  if (StoredBits(path, &stored)) a = stored;
  else if (!dir) a = FILE_ATTRIBUTE_ARCHIVE;
  if (dir) a |= FILE_ATTRIBUTE_DIRECTORY;
  std::string name = NameOf(path);
  // Dot files count as hidden, except the entries "." and "..".
  if (name.size() > 1 && name[0] == '.' && name != "..") a |= FILE_ATTRIBUTE_HIDDEN;
  if (!(st.st_mode & S_IWUSR)) a |= FILE_ATTRIBUTE_READONLY;
  // NORMAL stands alone: it is returned just when no other bit is set, as for a writable file
  // whose stored bits are 0.
  return a ? a : FILE_ATTRIBUTE_NORMAL;
}

// Writing a file marks it for the next backup, as the real system does.
void MarkArchived(const std::string& path) {
  DWORD stored = 0;
  // A file without stored bits already reports archive through AttributesOf, so nothing needs
  // writing for it.
  if (StoredBits(path, &stored) && !(stored & FILE_ATTRIBUTE_ARCHIVE)) StoreBits(path, stored | FILE_ATTRIBUTE_ARCHIVE);
}

// FILETIME counts steps of 100 ns from 1601, hence 10,000,000 per second, and the constant moves
// the start from 1970. Unix time 0 becomes 116444736000000000, split into two 32-bit halves.
FILETIME ToFileTime(const struct timespec& ts) {
  long long t = static_cast<long long>(ts.tv_sec) * 10000000LL + ts.tv_nsec / 100 + 116444736000000000LL;
  return FILETIME{static_cast<DWORD>(t & 0xffffffff), static_cast<DWORD>(static_cast<unsigned long long>(t) >> 32)};
}

// Owns the descriptor. When the last reference goes, the file is closed, which also gives up the
// lock taken in CreateFileW, and a file that was changed is marked by its path.
class FileObject : public KernelObject {
 public:
  ~FileObject() override {
    if (fd >= 0) close(fd);
    if (wrote) MarkArchived(path);
  }
  int fd = -1;
  bool wrote = false;
  std::string path;
};

// A search in progress: the matching names were gathered at the start, and next is the index of
// the one to try next.
class FindObject : public KernelObject {
 public:
  std::string folder;
  std::vector<std::string> names;
  std::size_t next = 0;
};

bool Fill(const std::string& folder, const std::string& name, WIN32_FIND_DATAW* data) {
  std::string full = folder == "/" ? "/" + name : folder + "/" + name;
  struct stat st {};
  // Links are followed; the fallback to lstat keeps a link whose target is gone in the listing.
  if (stat(full.c_str(), &st) != 0 && lstat(full.c_str(), &st) != 0) return false;
  *data = WIN32_FIND_DATAW{};
  data->dwFileAttributes = AttributesOf(full, st);
  data->ftCreationTime = ToFileTime(st.st_ctim);
  data->ftLastAccessTime = ToFileTime(st.st_atim);
  data->ftLastWriteTime = ToFileTime(st.st_mtim);
  if (!S_ISDIR(st.st_mode)) {
    data->nFileSizeHigh = static_cast<DWORD>(static_cast<unsigned long long>(st.st_size) >> 32);
    data->nFileSizeLow = static_cast<DWORD>(st.st_size & 0xffffffff);
  }
  std::wstring wide = vl::FromUtf8(name);
  // A longer name is cut to MAX_PATH - 1 characters so that the terminator fits.
  std::size_t n = std::min<std::size_t>(wide.size(), MAX_PATH - 1);
  std::wmemcpy(data->cFileName, wide.data(), n);
  data->cFileName[n] = 0;
  return true;
}

// The index moves on even when Fill fails, so a file removed since the listing is passed over
// instead of ending the search.
bool NextFound(FindObject& f, WIN32_FIND_DATAW* data) {
  while (f.next < f.names.size())
    if (Fill(f.folder, f.names[f.next++], data)) return true;
  return false;
}

std::shared_ptr<FileObject> FileOf(HANDLE h) {
  auto f = GetHandleAs<FileObject>(h);
  if (!f) SetLastError(ERROR_INVALID_HANDLE);
  return f;
}

}  // namespace

namespace vl {

// Drops the long-path prefix and the drive letter, then turns the slashes: "C:\dir\a.txt" becomes
// "/dir/a.txt". Different drive letters thus lead to the same tree, and a bare "C:" means the
// root. Relative paths stay relative.
std::string ToPosixPath(std::wstring_view path) {
  std::wstring p(path);
  // Removed first, so that the drive letter is at the front for the next test.
  if (p.rfind(L"\\\\?\\", 0) == 0) p = p.substr(4);
  if (p.size() >= 2 && p[1] == L':' && ((p[0] >= L'A' && p[0] <= L'Z') || (p[0] >= L'a' && p[0] <= L'z'))) {
    p = p.substr(2);
    if (p.empty()) p = L"/";
  }
  for (auto& c : p)
    if (c == L'\\') c = L'/';
  return ToUtf8(p);
}

// Matches the whole name without regard to case. After a mismatch it returns to the latest star
// and lets it take one more character. With "*.txt" and "a.b.txt" the first dot matches but "b" is
// not "t", so the star grows until it covers "a.b" and the rest fits.
bool MatchesFilePattern(std::wstring_view name, std::wstring_view pattern) {
  if (pattern == L"*.*") pattern = L"*";  // the real system's "everything", dot or no dot
  std::size_t n = 0, p = 0, star = std::wstring_view::npos, mark = 0;
  auto same = [](wchar_t a, wchar_t b) { return std::towlower(a) == std::towlower(b); };
  while (n < name.size()) {
    if (p < pattern.size() && (pattern[p] == L'?' || same(pattern[p], name[n]))) {
      ++n, ++p;
    } else if (p < pattern.size() && pattern[p] == L'*') {
      star = p++;
      mark = n;
    } else if (star != std::wstring_view::npos) {
      p = star + 1;
      n = ++mark;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == L'*') ++p;
  // Stars left over match nothing, so "a*" accepts "a"; other leftover pattern characters mean the
  // name was too short.
  return p == pattern.size();
}

}  // namespace vl

// The trailing slash is trimmed before the call and for the error, so that ParentOf finds the real
// parent. The mode 0777 is narrowed by the process's umask.
BOOL CreateDirectoryW(LPCWSTR path, const SECURITY_ATTRIBUTES*) {
  if (!path || !*path) {
    SetLastError(ERROR_PATH_NOT_FOUND);
    return FALSE;
  }
  std::string p = Trimmed(vl::ToPosixPath(path));
  if (mkdir(p.c_str(), 0777) != 0) {
    SetErrno(p);
    return FALSE;
  }
  return TRUE;
}

BOOL RemoveDirectoryW(LPCWSTR path) {
  std::string p = Trimmed(vl::ToPosixPath(path ? path : L""));
  if (rmdir(p.c_str()) != 0) {
    SetErrno(p);
    return FALSE;
  }
  return TRUE;
}

// Translates access and disposition to open flags, opens the file, then takes a lock that stands
// for the share mode. Failure yields INVALID_HANDLE_VALUE, not null.
HANDLE CreateFileW(LPCWSTR path, DWORD access, DWORD share, const SECURITY_ATTRIBUTES*, DWORD disposition, DWORD,
                   HANDLE) {
  if (!path) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return INVALID_HANDLE_VALUE;
  }
  std::string p = vl::ToPosixPath(path);
  int flags = O_CLOEXEC;
  bool read = access & GENERIC_READ, write = access & GENERIC_WRITE;
  // A request for neither reading nor writing still opens the file read-only.
  flags |= read && write ? O_RDWR : write ? O_WRONLY : O_RDONLY;
  switch (disposition) {
    case CREATE_NEW:
      flags |= O_CREAT | O_EXCL;
      break;
    case CREATE_ALWAYS:
      flags |= O_CREAT | O_TRUNC;
      break;
    case OPEN_EXISTING:
      break;
    case OPEN_ALWAYS:
      flags |= O_CREAT;
      break;
    // Without O_CREAT a missing file is an error here, unlike with CREATE_ALWAYS.
    case TRUNCATE_EXISTING:
      flags |= O_TRUNC;
      break;
    default:
      SetLastError(ERROR_INVALID_PARAMETER);
      return INVALID_HANDLE_VALUE;
  }
  struct stat before {};
  // Asked before opening, because afterwards a file just created looks like one that was there.
  bool existed = stat(p.c_str(), &before) == 0;
  // POSIX would open a folder for reading, so folders are refused here explicitly.
  if (existed && S_ISDIR(before.st_mode)) {
    SetLastError(ERROR_ACCESS_DENIED);
    return INVALID_HANDLE_VALUE;
  }
  int fd = open(p.c_str(), flags, 0666);
  if (fd < 0) {
    // CREATE_NEW on an existing file has its own code; the general table would give
    // ERROR_ALREADY_EXISTS.
    if (errno == EEXIST) SetLastError(ERROR_FILE_EXISTS);
    else SetErrno(p);
    return INVALID_HANDLE_VALUE;
  }
  // Sharing among the handles of cooperating processes: no sharing asks for the file alone.
  bool exclusive = (write && !(share & FILE_SHARE_WRITE)) || (!write && !(share & FILE_SHARE_READ)) || share == 0;
  // A reader that shares reading takes a shared lock, so several can coexist; a writer that does
  // not share writing takes an exclusive one. LOCK_NB makes a conflict fail at once instead of
  // waiting. The lock belongs to this opening of the file, so two handles within one process can
  // conflict too.
  if (flock(fd, (exclusive ? LOCK_EX : LOCK_SH) | LOCK_NB) != 0) {
    close(fd);
    SetLastError(ERROR_SHARING_VIOLATION);
    return INVALID_HANDLE_VALUE;
  }
  auto f = std::make_shared<FileObject>();
  f->fd = fd;
  f->path = p;
  // Creating or emptying a file counts as a change even if nothing is written later.
  f->wrote = (flags & O_TRUNC) || !existed;
  // The call has succeeded even when this sets ERROR_ALREADY_EXISTS; it tells the caller that the
  // file was there before.
  SetLastError(existed && (disposition == CREATE_ALWAYS || disposition == OPEN_ALWAYS) ? ERROR_ALREADY_EXISTS : 0);
  return AddHandle(f);
}

// Reads until the request is filled or the file ends. At the end it returns TRUE with a count of
// 0, which is how CopyFileW knows to stop.
BOOL ReadFile(HANDLE file, LPVOID buffer, DWORD toRead, LPDWORD read, OVERLAPPED*) {
  auto f = FileOf(file);
  if (read) *read = 0;
  if (!f || (!buffer && toRead)) return FALSE;
  std::size_t done = 0;
  while (done < toRead) {
    ssize_t n = ::read(f->fd, static_cast<char*>(buffer) + done, toRead - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      // EBADF on an open descriptor means the handle was opened without read access.
      SetLastError(errno == EBADF ? ERROR_ACCESS_DENIED : ERROR_READ_FAULT);
      return FALSE;
    }
    if (n == 0) break;
    done += static_cast<std::size_t>(n);
  }
  if (read) *read = static_cast<DWORD>(done);
  return TRUE;
}

// Repeats after partial writes until everything is out. On an error the reported count stays 0,
// even if earlier rounds wrote something.
BOOL WriteFile(HANDLE file, const void* buffer, DWORD toWrite, LPDWORD written, OVERLAPPED*) {
  auto f = FileOf(file);
  if (written) *written = 0;
  if (!f || (!buffer && toWrite)) return FALSE;
  std::size_t done = 0;
  while (done < toWrite) {
    ssize_t n = ::write(f->fd, static_cast<const char*>(buffer) + done, toWrite - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      SetLastError(errno == ENOSPC ? ERROR_DISK_FULL : errno == EBADF ? ERROR_ACCESS_DENIED : ERROR_WRITE_FAULT);
      return FALSE;
    }
    done += static_cast<std::size_t>(n);
  }
  f->wrote = f->wrote || done > 0;
  if (written) *written = static_cast<DWORD>(done);
  return TRUE;
}

DWORD GetFileSize(HANDLE file, LPDWORD high) {
  auto f = FileOf(file);
  struct stat st {};
  if (!f || fstat(f->fd, &st) != 0) return INVALID_FILE_SIZE;
  if (high) *high = static_cast<DWORD>(static_cast<unsigned long long>(st.st_size) >> 32);
  // The low half of a large size can equal INVALID_FILE_SIZE; a last error of 0 tells the caller
  // that it is a real size.
  SetLastError(0);
  return static_cast<DWORD>(st.st_size & 0xffffffff);
}

DWORD SetFilePointer(HANDLE file, LONG distance, LONG* high, DWORD method) {
  auto f = FileOf(file);
  if (!f) return INVALID_SET_FILE_POINTER;
  // With a high part, distance is the unsigned low half: high 1 and distance 0 mean 4294967296.
  // Without one it is a signed step, so -1 goes back one byte.
  long long offset = high ? (static_cast<long long>(*high) << 32) | static_cast<DWORD>(distance) : distance;
  int whence = method == FILE_BEGIN ? SEEK_SET : method == FILE_CURRENT ? SEEK_CUR : SEEK_END;
  off_t pos = lseek(f->fd, offset, whence);
  if (pos < 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return INVALID_SET_FILE_POINTER;
  }
  if (high) *high = static_cast<LONG>(static_cast<unsigned long long>(pos) >> 32);
  // Cleared for the same reason as in GetFileSize: a valid low half may look like the failure
  // value.
  SetLastError(0);
  return static_cast<DWORD>(pos & 0xffffffff);
}

// Cuts or extends the file at the handle's current position, so callers move there with
// SetFilePointer first.
BOOL SetEndOfFile(HANDLE file) {
  auto f = FileOf(file);
  if (!f) return FALSE;
  off_t pos = lseek(f->fd, 0, SEEK_CUR);
  if (pos < 0 || ftruncate(f->fd, pos) != 0) {
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  f->wrote = true;
  return TRUE;
}

BOOL FlushFileBuffers(HANDLE file) {
  auto f = FileOf(file);
  return f && fsync(f->fd) == 0 ? TRUE : FALSE;
}

BOOL DeleteFileW(LPCWSTR path) {
  std::string p = vl::ToPosixPath(path ? path : L"");
  struct stat st {};
  // lstat does not follow links, so a link to a folder can be deleted as a link while the folder
  // itself is refused.
  if (lstat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  if (unlink(p.c_str()) != 0) {
    SetErrno(p);
    return FALSE;
  }
  return TRUE;
}

BOOL CopyFileW(LPCWSTR from, LPCWSTR to, BOOL failIfExists) {
  if (!from || !to) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // The source is opened first, so a missing source does not create or empty the target.
  HANDLE in = CreateFileW(from, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  if (in == INVALID_HANDLE_VALUE) return FALSE;
  HANDLE out = CreateFileW(to, GENERIC_WRITE, 0, nullptr, failIfExists ? CREATE_NEW : CREATE_ALWAYS, 0, nullptr);
  if (out == INVALID_HANDLE_VALUE) {
    // Kept across CloseHandle, which may change the last error.
    DWORD e = GetLastError();
    CloseHandle(in);
    SetLastError(e);
    return FALSE;
  }
  std::vector<char> buf(1 << 16);
  DWORD n = 0;
  bool ok = true;
  while (ok && ReadFile(in, buf.data(), static_cast<DWORD>(buf.size()), &n, nullptr) && n > 0) {
    DWORD w = 0;
    // A short count is treated as failure, just like an error.
    ok = WriteFile(out, buf.data(), n, &w, nullptr) && w == n;
  }
  DWORD e = GetLastError();
  std::string src = vl::ToPosixPath(from), dst = vl::ToPosixPath(to);
  DWORD stored = 0;
  // The data copy does not carry the extended attribute, so the bits are copied separately, with
  // archive added. A source without stored bits needs nothing.
  if (StoredBits(src, &stored)) StoreBits(dst, stored | FILE_ATTRIBUTE_ARCHIVE);
  CloseHandle(in);
  CloseHandle(out);
  if (!ok) {
    SetLastError(e);
    return FALSE;
  }
  SetLastError(0);
  return TRUE;
}

BOOL MoveFileW(LPCWSTR from, LPCWSTR to) {
  std::string a = vl::ToPosixPath(from ? from : L""), b = vl::ToPosixPath(to ? to : L"");
  struct stat st {};
  // rename would silently replace an existing target, so its presence is tested first; lstat lets
  // a dangling link count as present.
  if (lstat(b.c_str(), &st) == 0) {
    SetLastError(ERROR_ALREADY_EXISTS);
    return FALSE;
  }
  if (rename(a.c_str(), b.c_str()) != 0) {
    SetErrno(a);
    return FALSE;
  }
  return TRUE;
}

HANDLE FindFirstFileW(LPCWSTR pattern, WIN32_FIND_DATAW* data) {
  if (!pattern || !data) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return INVALID_HANDLE_VALUE;
  }
  std::wstring w(pattern);
  auto sep = w.find_last_of(L"\\/");
  // The separator is kept, so "C:\*" searches the root; without it the folder would be lost. A
  // pattern with no separator searches the current folder.
  std::wstring folderPart = sep == std::wstring::npos ? L"." : w.substr(0, sep + 1);
  std::wstring namePart = sep == std::wstring::npos ? w : w.substr(sep + 1);
  std::string folder = Trimmed(vl::ToPosixPath(folderPart));
  if (folder.empty()) folder.push_back('/');  // not = "/": g++ 12 warns falsely (-Wrestrict) there
  DIR* dir = opendir(folder.c_str());
  if (!dir) {
    SetLastError(ERROR_PATH_NOT_FOUND);
    return INVALID_HANDLE_VALUE;
  }
  auto f = std::make_shared<FindObject>();
  f->folder = folder;
  // The folder is read in full here and then closed, so files added later do not turn up. Names
  // come in the order the file system gives them, unsorted.
  while (dirent* e = readdir(dir))
    if (vl::MatchesFilePattern(vl::FromUtf8(e->d_name), namePart)) f->names.emplace_back(e->d_name);
  closedir(dir);
  if (!NextFound(*f, data)) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return INVALID_HANDLE_VALUE;
  }
  return AddHandle(f);
}

// Reaching the end leaves the handle open; FindClose is still needed.
BOOL FindNextFileW(HANDLE search, WIN32_FIND_DATAW* data) {
  auto f = GetHandleAs<FindObject>(search);
  if (!f || !data) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  if (!NextFound(*f, data)) {
    SetLastError(ERROR_NO_MORE_FILES);
    return FALSE;
  }
  return TRUE;
}

BOOL FindClose(HANDLE search) {
  // The type is checked so that a file handle passed by mistake is refused and stays open.
  if (!GetHandleAs<FindObject>(search)) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  return CloseHandle(search);
}

DWORD GetFileAttributesW(LPCWSTR path) {
  if (!path || !*path) {
    SetLastError(ERROR_PATH_NOT_FOUND);
    return INVALID_FILE_ATTRIBUTES;
  }
  std::string p = Trimmed(vl::ToPosixPath(path));
  struct stat st {};
  if (stat(p.c_str(), &st) != 0) {
    SetErrno(p);
    return INVALID_FILE_ATTRIBUTES;
  }
  return AttributesOf(p, st);
}

// Stores the bits without touching the file's mode, so a file lacking the owner's write permission
// goes on reporting read-only.
BOOL SetFileAttributesW(LPCWSTR path, DWORD attributes) {
  std::string p = Trimmed(vl::ToPosixPath(path ? path : L""));
  struct stat st {};
  if (stat(p.c_str(), &st) != 0) {
    SetErrno(p);
    return FALSE;
  }
  if (!StoreBits(p, attributes)) {
    SetLastError(errno == ENOTSUP ? ERROR_NOT_SUPPORTED : ErrorFromErrno(errno));
    return FALSE;
  }
  return TRUE;
}

// Success returns the length without the terminator, and a buffer that is too small returns the
// size needed with it. For "/tmp/", five characters, a size of 5 returns 6, and a size of 6 copies
// the text and returns 5.
DWORD GetTempPathW(DWORD size, LPWSTR buffer) {
  const char* env = std::getenv("TMPDIR");
  std::string dir = env && *env ? env : "/tmp";
  if (dir.back() != '/') dir.push_back('/');
  std::wstring w = vl::FromUtf8(dir);
  if (!buffer || size <= w.size()) return static_cast<DWORD>(w.size() + 1);
  std::wmemcpy(buffer, w.data(), w.size());
  buffer[w.size()] = 0;
  return static_cast<DWORD>(w.size());
}
