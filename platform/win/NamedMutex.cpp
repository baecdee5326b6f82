// Mutexes. A named one is seen by every process through a lock file in the named-object folder:
// each process that holds the name keeps a shared lock on byte 0 (so the name exists while any
// holder lives, and vanishes when the last one ends, also by a crash, since the kernel drops the locks);
// the owner of the mutex holds an exclusive lock on byte 1.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <algorithm>
#include <cctype>
#include <map>

#include "Errors.h"
#include "KernelObjects.h"
#include "vl/statefolder.h"
#include "vl/text.h"

namespace vl::win {
namespace {

bool LockByte(int fd, short type, off_t byte, bool wait) {
  struct flock fl {};
  fl.l_type = type;
  fl.l_whence = SEEK_SET;
  fl.l_start = byte;
  fl.l_len = 1;
  for (;;) {
    if (fcntl(fd, wait ? F_SETLKW : F_SETLK, &fl) == 0) return true;
    if (errno != EINTR) return false;
  }
}

// One per name per process: fcntl locks belong to the process, so every handle shares this one file.
struct NamedState {
  std::string name;
  int fd = -1;
  bool ownerLocked = false;  // this process holds byte 1
  std::thread::id owner;     // the owning thread of this process, with its recursion count
  int count = 0;
  ~NamedState() {
    if (fd >= 0) close(fd);  // releases this process's locks
  }
};

std::mutex g_namesMutex;
std::map<std::string, std::weak_ptr<NamedState>>& Names() {
  static auto* names = new std::map<std::string, std::weak_ptr<NamedState>>();
  return *names;
}

// Ownership lives in the shared state, so two handles of one name in this process exclude each other.
class NamedMutex : public LocalMutex {
 public:
  explicit NamedMutex(std::shared_ptr<NamedState> s) : state(std::move(s)) {}
  bool NeedsPolling() const override { return true; }
  bool CanAcquire() override {
    if (state->count > 0) return state->owner == std::this_thread::get_id();
    if (!state->ownerLocked) state->ownerLocked = LockByte(state->fd, F_WRLCK, 1, false);
    return state->ownerLocked;
  }
  void Acquire() override {
    state->owner = std::this_thread::get_id();
    ++state->count;
    ++count;  // this handle's share, given back if the handle is closed while owning
  }
  bool Release() override {
    if (state->count == 0 || state->owner != std::this_thread::get_id()) return false;
    if (count > 0) --count;
    if (--state->count == 0) Unlock();
    return true;
  }
  ~NamedMutex() override {
    std::lock_guard lock(WaitMutex());
    state->count -= std::min(count, state->count);
    if (state->count == 0) Unlock();
    WaitChanged().notify_all();
  }
  void Unlock() {
    state->owner = std::thread::id();
    if (state->ownerLocked) LockByte(state->fd, F_UNLCK, 1, false);
    state->ownerLocked = false;
  }
  std::shared_ptr<NamedState> state;
};

std::string FileNameFor(const std::wstring& name) {
  std::wstring n = name;
  if (n.rfind(L"Local\\", 0) == 0) n = n.substr(6);  // the session namespace is the default one
  std::string utf8 = ToUtf8(n), out;
  for (unsigned char c : utf8) {
    if (std::isalnum(c) || c == '.' || c == '-' || c == '_') {
      out.push_back(static_cast<char>(c));
    } else {
      char hex[4];
      std::snprintf(hex, sizeof hex, "%%%02X", c);
      out += hex;
    }
  }
  return out + ".lock";
}

// The state for a name, and whether the name already existed anywhere on the machine.
std::shared_ptr<NamedState> OpenName(const std::wstring& name, bool* existed, DWORD* error) {
  std::string key = FileNameFor(name);  // "Local\X" and "X" are one object
  std::lock_guard lock(g_namesMutex);
  if (auto s = Names()[key].lock()) {
    *existed = true;
    return s;
  }
  std::string folder = NamedObjectFolder();
  if (!EnsureFolder(folder)) {
    *error = ERROR_PATH_NOT_FOUND;
    return nullptr;
  }
  auto s = std::make_shared<NamedState>();
  s->name = key;
  s->fd = open((folder + "/" + key).c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (s->fd < 0) {
    *error = errno == EACCES ? ERROR_ACCESS_DENIED : ERROR_INVALID_NAME;
    return nullptr;
  }
  // Nobody else holds the name when we can lock byte 0 exclusively; turning that lock into a
  // shared one is atomic, so another process never sees the name missing in between.
  if (LockByte(s->fd, F_WRLCK, 0, false)) {
    *existed = false;
    LockByte(s->fd, F_RDLCK, 0, false);
  } else {
    *existed = true;
    if (!LockByte(s->fd, F_RDLCK, 0, true)) {
      *error = ERROR_ACCESS_DENIED;
      return nullptr;
    }
  }
  Names()[key] = s;
  return s;
}

}  // namespace
}  // namespace vl::win

using namespace vl::win;

namespace vl {
std::string NamedObjectFolder() {
  if (const char* run = std::getenv("VELLORA_RUN"); run && *run) return run;
  if (const char* xdg = std::getenv("XDG_RUNTIME_DIR"); xdg && *xdg) return std::string(xdg) + "/vellora";
  return "/tmp/vellora-" + std::to_string(getuid());
}
}  // namespace vl

HANDLE CreateMutexW(const SECURITY_ATTRIBUTES*, BOOL initialOwner, LPCWSTR name) {
  std::shared_ptr<LocalMutex> mutex;
  bool existed = false;
  if (name && *name) {
    DWORD error = 0;
    auto state = OpenName(name, &existed, &error);
    if (!state) {
      SetLastError(error);
      return nullptr;
    }
    mutex = std::make_shared<NamedMutex>(std::move(state));
  } else {
    mutex = std::make_shared<LocalMutex>();
  }
  // Each handle of a named mutex is its own object here; ownership of the name is shared through the
  // lock file, and within the process through the handles' common state.
  if (initialOwner && !existed) {
    std::lock_guard lock(WaitMutex());
    if (mutex->CanAcquire()) mutex->Acquire();
  }
  HANDLE h = AddHandle(mutex);
  SetLastError(existed ? ERROR_ALREADY_EXISTS : 0);
  return h;
}

BOOL ReleaseMutex(HANDLE handle) {
  auto mutex = GetHandleAs<LocalMutex>(handle);
  if (!mutex) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  bool ok;
  {
    std::lock_guard lock(WaitMutex());
    ok = mutex->Release();
  }
  if (!ok) {
    SetLastError(kErrorNotOwner);
    return FALSE;
  }
  WaitChanged().notify_all();
  return TRUE;
}
