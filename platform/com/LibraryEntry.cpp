// Library entry points. A library that attached stays mapped (its detach runs at exit, and objects it
// made may outlive any FreeLibrary), so the exit handler always finds its code.
#include <dlfcn.h>

#include <cstdlib>
#include <mutex>
#include <vector>

#include "vl/libraryentry.h"

namespace {

struct Attached {
  const void* base;
  vl::LibraryEntryPoint entry;
};

std::recursive_mutex& Mutex() {
  static auto* mutex = new std::recursive_mutex();
  return *mutex;
}
// Never destroyed: exit handlers read it after static destruction has begun.
std::vector<Attached>& AttachedList() {
  static auto* list = new std::vector<Attached>();
  return *list;
}

// One handler per attached library: atexit runs them last-registered first, which pairs each with
// the library attached last.
void DetachLast() {
  Attached entry;
  {
    std::lock_guard lock(Mutex());
    if (AttachedList().empty()) return;
    entry = AttachedList().back();
    AttachedList().pop_back();
  }
  entry.entry(reinterpret_cast<HINSTANCE>(const_cast<void*>(entry.base)), DLL_PROCESS_DETACH, nullptr);
}

}  // namespace

namespace vl {

bool AttachLibrary(void* dlHandle) {
  if (!dlHandle) return false;
  auto entry = reinterpret_cast<LibraryEntryPoint>(::dlsym(dlHandle, "DllMain"));
  if (!entry) return true;
  Dl_info info{};
  if (!::dladdr(reinterpret_cast<void*>(entry), &info) || !info.dli_fbase) return false;
  // The loader lock: entry points run one at a time and may load further libraries themselves.
  std::lock_guard lock(Mutex());
  for (const auto& a : AttachedList())
    if (a.base == info.dli_fbase) return true;
  auto instance = reinterpret_cast<HINSTANCE>(info.dli_fbase);
  if (!entry(instance, DLL_PROCESS_ATTACH, nullptr)) {
    entry(instance, DLL_PROCESS_DETACH, nullptr);  // as the real loader does after a refused attach
    return false;
  }
  if (info.dli_fname) ::dlopen(info.dli_fname, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
  AttachedList().push_back({info.dli_fbase, entry});
  std::atexit(&DetachLast);
  return true;
}

}  // namespace vl
