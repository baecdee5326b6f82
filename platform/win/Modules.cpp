// Modules and libraries over the dynamic loader; an HMODULE is the address the module is loaded at.
#include <dlfcn.h>
#include <limits.h>
#include <link.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <mutex>

#include "vl/libraryentry.h"
#include "vl/text.h"
#include "vl/winfiles.h"
#include "vl/winsystem.h"
#include "ModuleResources.h"

namespace {

// The base is the lowest loaded address and serves as the HMODULE. The bias is what the loader
// added to the file's own addresses: a program linked at 0x400000 and not moved has bias 0 and
// base 0x400000. BaseOfHandle needs the bias to match a loader handle.
struct LoadedObject {
  std::uintptr_t base = 0;
  std::uintptr_t bias = 0;
  std::string path;
};

std::string ExecutablePath() {
  char buf[PATH_MAX];
  ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
  // readlink writes no terminating zero, so the string is built from the returned length.
  return n > 0 ? std::string(buf, static_cast<std::size_t>(n)) : std::string();
}

std::vector<LoadedObject> LoadedObjects() {
  std::vector<LoadedObject> list;
  dl_iterate_phdr(
      [](dl_phdr_info* info, std::size_t, void* data) {
        auto* out = static_cast<std::vector<LoadedObject>*>(data);
        std::uintptr_t low = UINTPTR_MAX;
        for (int i = 0; i < info->dlpi_phnum; ++i)
          if (info->dlpi_phdr[i].p_type == PT_LOAD) low = std::min<std::uintptr_t>(low, info->dlpi_phdr[i].p_vaddr);
        // An object without a loadable segment has no base and is skipped. Returning 0 continues
        // the walk; any other value would stop it.
        if (low == UINTPTR_MAX) return 0;
        LoadedObject o;
        o.bias = info->dlpi_addr;
        o.base = info->dlpi_addr + low;
        o.path = info->dlpi_name ? info->dlpi_name : "";
        // GetModuleHandleW(nullptr) relies on the program being first in the list, so its empty
        // name is filled in here. Later entries without a name are dropped.
        if (out->empty() && o.path.empty()) o.path = ExecutablePath();  // the first entry is the program
        if (!o.path.empty()) out->push_back(std::move(o));
        return 0;
      },
      &list);
  return list;
}

std::string BaseName(const std::string& path) {
  auto slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Guards Aliases() and Libraries(). It is not recursive, so AliasPath, and with it
// GetModuleHandleW for a name, must not be called while it is held.
std::mutex g_mutex;
// The platform's own system libraries live beside this one, as a system folder would hold them;
// a library that is loaded already may still register another path for its name.
std::string SystemLibraryPath(const char* file) {
  // Looking up this function's own address yields the file that contains it. If that is
  // /opt/a/libx.so, the result is /opt/a/ plus the file name; without a folder, the bare name is
  // left to the loader's search.
  Dl_info info{};
  if (!dladdr(reinterpret_cast<const void*>(&SystemLibraryPath), &info) || !info.dli_fname) return file;
  std::string self = info.dli_fname;
  auto slash = self.find_last_of('/');
  return slash == std::string::npos ? std::string(file) : self.substr(0, slash + 1) + file;
}

// Keys are lower case, and each access lowers the name first, so aliases ignore ASCII case.
std::map<std::wstring, std::string>& Aliases() {
  static auto* aliases = new std::map<std::wstring, std::string>{
      {L"mapi32.dll", SystemLibraryPath("libvl_mapi.so")},
  };
  return *aliases;
}
// The handle is one loader reference, however often the module is loaded; refs counts the
// LoadLibraryW calls not yet matched by FreeLibrary.
struct Library {
  void* handle = nullptr;
  int refs = 0;
};
std::map<std::uintptr_t, Library>& Libraries() {
  static auto* libraries = new std::map<std::uintptr_t, Library>();
  return *libraries;
}

std::string AliasPath(const std::wstring& name) {
  std::lock_guard lock(g_mutex);
  auto it = Aliases().find(vl::ToLowerAscii(name));
  return it == Aliases().end() ? std::string() : it->second;
}

HMODULE ToModule(std::uintptr_t base) { return reinterpret_cast<HMODULE>(base); }

std::string RealPath(const std::string& path) {
  char buf[PATH_MAX];
  // A path that cannot be resolved is returned as given, so comparisons still work on the plain
  // text.
  return realpath(path.c_str(), buf) ? std::string(buf) : path;
}

std::uintptr_t BaseOfHandle(void* handle) {
  link_map* lm = nullptr;
  if (dlinfo(handle, RTLD_DI_LINKMAP, &lm) != 0 || !lm) return 0;
  // A dlopen handle is not an address, so the object is found through its link map. The bias alone
  // is not enough, since objects that were not moved all have bias 0; the path has to agree too.
  for (const auto& o : LoadedObjects())
    if (o.bias == lm->l_addr && RealPath(o.path) == RealPath(lm->l_name ? lm->l_name : "")) return o.base;
  return 0;
}

// The program the host plays ("iexplore.exe"): the executable's own name unless one is declared.
std::mutex g_programMutex;
std::wstring& ProgramName() {
  static auto* name = new std::wstring();
  return *name;
}

std::string ProgramPath() {
  std::string exe = ExecutablePath();
  std::lock_guard lock(g_programMutex);
  if (ProgramName().empty()) return exe;
  auto slash = exe.find_last_of('/');
  // Only the file name is replaced: /opt/a/host played as iexplore.exe becomes
  // /opt/a/iexplore.exe, whether or not such a file exists.
  return (slash == std::string::npos ? std::string() : exe.substr(0, slash + 1)) + vl::ToUtf8(ProgramName());
}

std::string PathOfModule(HMODULE module) {
  // Null gives the declared program name, while the program's own base address gives the real
  // executable file.
  if (!module) return ProgramPath();
  auto base = reinterpret_cast<std::uintptr_t>(module);
  for (const auto& o : LoadedObjects())
    if (o.base == base) return RealPath(o.path);
  return {};
}

}  // namespace

HMODULE GetModuleHandleW(LPCWSTR name) {
  auto objects = LoadedObjects();
  if (!name) return objects.empty() ? nullptr : ToModule(objects.front().base);
  std::string alias = AliasPath(name);
  std::string wanted = alias.empty() ? vl::ToUtf8(name) : alias;
  // A name with a folder is compared as a resolved path, so links to the same file match. A bare
  // name is compared with file names only, ignoring case.
  bool byPath = wanted.find('/') != std::string::npos || wanted.find('\\') != std::string::npos;
  if (byPath) wanted = RealPath(vl::ToPosixPath(vl::FromUtf8(wanted)));
  for (const auto& o : objects) {
    if (byPath ? RealPath(o.path) == wanted : vl::EqualsNoCase(vl::FromUtf8(BaseName(o.path)), vl::FromUtf8(wanted)))
      return ToModule(o.base);
  }
  SetLastError(ERROR_MOD_NOT_FOUND);
  return nullptr;
}

BOOL GetModuleHandleExW(DWORD flags, LPCWSTR nameOrAddress, HMODULE* out) {
  if (!out) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  *out =
      (flags & GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS) ? vl::ModuleOf(nameOrAddress) : GetModuleHandleW(nameOrAddress);
  // ModuleOf sets no error of its own, so it is set here for both ways of looking up.
  if (!*out) SetLastError(ERROR_MOD_NOT_FOUND);
  return *out ? TRUE : FALSE;
}

DWORD GetModuleFileNameW(HMODULE module, LPWSTR buffer, DWORD size) {
  std::string path = PathOfModule(module);
  if (path.empty()) {
    SetLastError(ERROR_MOD_NOT_FOUND);
    return 0;
  }
  std::wstring wide = vl::FromUtf8(path);
  if (!buffer || size == 0) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  // The size includes the terminator: a path of 10 characters needs 11. With size 10, the caller
  // gets 9 characters and a zero, and the return value 10 equals the size, which a complete copy
  // never returns.
  if (wide.size() >= size) {  // cut, terminated, and reported as the real call does
    std::copy_n(wide.begin(), size - 1, buffer);
    buffer[size - 1] = 0;
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return size;
  }
  std::copy(wide.begin(), wide.end(), buffer);
  buffer[wide.size()] = 0;
  SetLastError(0);
  return static_cast<DWORD>(wide.size());
}

HMODULE LoadLibraryW(LPCWSTR name) {
  if (!name || !*name) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  // An alias wins over a file of the same name. Without one, a bare name goes to the loader's own
  // search and a name with a folder is converted first.
  std::string path = AliasPath(name);
  if (path.empty()) {
    std::wstring w(name);
    bool hasFolder = w.find(L'/') != std::wstring::npos || w.find(L'\\') != std::wstring::npos;
    path = hasFolder ? vl::ToPosixPath(w) : vl::ToUtf8(w);
  }
  // RTLD_NOW makes unresolved functions fail here instead of at their first call.
  void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!handle) {
    SetLastError(ERROR_MOD_NOT_FOUND);
    return nullptr;
  }
  std::uintptr_t base = BaseOfHandle(handle);
  if (!base) {
    dlclose(handle);
    SetLastError(ERROR_MOD_NOT_FOUND);
    return nullptr;
  }
  // The entry point is asked before the module is counted, so a refusal only has to give back the
  // reference dlopen just took.
  if (!vl::AttachLibrary(handle)) {  // the library's entry point refused this process
    dlclose(handle);
    SetLastError(ERROR_DLL_INIT_FAILED);
    return nullptr;
  }
  // The lock is taken only now because dlopen and the entry point run the library's code, which
  // may itself register an alias and need this mutex.
  std::lock_guard lock(g_mutex);
  auto& lib = Libraries()[base];
  // Each dlopen adds a loader reference, so three loads leave one reference and refs at 3.
  if (lib.handle) dlclose(handle);  // one loader reference per module is enough; we count our own
  else lib.handle = handle;
  ++lib.refs;
  return ToModule(base);
}

FARPROC GetProcAddress(HMODULE module, const char* name) {
  if (!name) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  void* handle = nullptr;
  bool temporary = false;
  {
    std::lock_guard lock(g_mutex);
    auto it = Libraries().find(reinterpret_cast<std::uintptr_t>(module));
    if (it != Libraries().end()) handle = it->second.handle;
  }
  if (!handle) {
    std::string path = PathOfModule(module);
    // The program and libraries loaded as dependencies are not in Libraries(). RTLD_NOLOAD gives a
    // handle only if the file is already loaded, so a lookup never loads anything.
    handle = module == GetModuleHandleW(nullptr) ? dlopen(nullptr, RTLD_NOW)
             : path.empty()                      ? nullptr
                                                 : dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
    // This dlopen took a reference of its own, which must be given back after the lookup.
    temporary = handle != nullptr;
  }
  if (!handle) {
    SetLastError(ERROR_MOD_NOT_FOUND);
    return nullptr;
  }
  void* sym = dlsym(handle, name);
  if (temporary) dlclose(handle);  // the module stays loaded by whoever loaded it
  if (!sym) {
    SetLastError(ERROR_PROC_NOT_FOUND);
    return nullptr;
  }
  return reinterpret_cast<FARPROC>(sym);
}

BOOL FreeLibrary(HMODULE module) {
  std::lock_guard lock(g_mutex);
  auto it = Libraries().find(reinterpret_cast<std::uintptr_t>(module));
  // Only modules counted by LoadLibraryW can be freed; the program and mere dependencies end here.
  if (it == Libraries().end()) {
    SetLastError(ERROR_MOD_NOT_FOUND);
    return FALSE;
  }
  // After two loads, the first call only lowers the count and the second closes the handle. The
  // entry is erased so that a later load starts with a fresh handle.
  if (--it->second.refs == 0) {
    dlclose(it->second.handle);
    Libraries().erase(it);
  }
  return TRUE;
}

namespace vl {

void RegisterLibraryAlias(const std::wstring& name, const std::string& path) {
  std::lock_guard lock(g_mutex);
  // This replaces an earlier path for the name, the built-in one included, and affects later
  // lookups only.
  Aliases()[ToLowerAscii(name)] = path;
}

void UnregisterLibraryAlias(const std::wstring& name) {
  std::lock_guard lock(g_mutex);
  // Removing a built-in alias is lasting, because the defaults are filled in only when the map is
  // created.
  Aliases().erase(ToLowerAscii(name));
}

// Any address inside the module will do, whether of a function or of data, since dladdr searches
// by address range.
HMODULE ModuleOf(const void* address) {
  Dl_info info{};
  if (!address || !dladdr(address, &info) || !info.dli_fbase) return nullptr;
  return reinterpret_cast<HMODULE>(info.dli_fbase);
}

std::string ModuleFilePath(HMODULE module) { return PathOfModule(module); }

// An empty name brings back the executable's own.
void SetProgramName(const std::wstring& name) {
  std::lock_guard lock(g_programMutex);
  ProgramName() = name;
}

}  // namespace vl
