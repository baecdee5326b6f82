// Resource lookup over the module files' embedded scripts.
#include "ModuleResources.h"

#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>

#include "ElfSection.h"
#include "vl/winsystem.h"

namespace vl::win {
namespace {

struct CacheEntry {
  bool loaded = false;  // also when the file had no (valid) resources
  long long mtime = 0;
  long long size = 0;
  std::shared_ptr<const ResourceTable> table;
};

std::mutex g_mutex;
// Tables stay alive for the process: resource pointers handed out refer into them.
std::map<std::string, CacheEntry>& Cache() {
  static auto* cache = new std::map<std::string, CacheEntry>();
  return *cache;
}
std::vector<std::shared_ptr<const ResourceTable>>& Retired() {
  static auto* retired = new std::vector<std::shared_ptr<const ResourceTable>>();
  return *retired;
}

// A section may hold several scripts (one per vl_add_resources call), each ended by a zero byte.
std::shared_ptr<const ResourceTable> Load(const std::string& path) {
  std::string section;
  if (!ReadElfSection(path, kResourceSection, &section)) return nullptr;
  auto table = std::make_shared<ResourceTable>();
  std::size_t start = 0;
  while (start < section.size()) {
    std::size_t end = section.find('\0', start);
    if (end == std::string::npos) end = section.size();
    std::string error;
    if (end > start && !ParseResourceScript(section.substr(start, end - start), table.get(), &error)) {
      // A module built with a broken script: say so once, and give it no resources rather than half of them.
      std::fprintf(stderr, "vellora: resources of %s rejected: %s\n", path.c_str(), error.c_str());
      return nullptr;
    }
    start = end + 1;
  }
  return table;
}

}  // namespace

std::shared_ptr<const ResourceTable> ResourcesOfFile(const std::string& path) {
  struct stat st {};
  if (path.empty() || stat(path.c_str(), &st) != 0) return nullptr;
  std::lock_guard lock(g_mutex);
  auto& entry = Cache()[path];
  long long mtime = st.st_mtim.tv_sec * 1000000000LL + st.st_mtim.tv_nsec;
  if (entry.loaded && entry.mtime == mtime && entry.size == st.st_size) return entry.table;
  if (entry.table) Retired().push_back(entry.table);
  entry.table = Load(path);
  entry.loaded = true;
  entry.mtime = mtime;
  entry.size = st.st_size;
  return entry.table;
}

std::shared_ptr<const ResourceTable> ResourcesOfModule(HMODULE module) {
  return ResourcesOfFile(ModuleFilePath(module));
}

const Resource* FindModuleResource(HMODULE module, const ResourceName& type, const ResourceName& name) {
  auto table = ResourcesOfModule(module);
  if (!table) {
    SetLastError(ERROR_RESOURCE_DATA_NOT_FOUND);
    return nullptr;
  }
  const Resource* r = table->Find(type, name);
  if (!r) SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
  return r;
}

}  // namespace vl::win

using namespace vl::win;

HRSRC FindResourceW(HMODULE module, LPCWSTR name, LPCWSTR type) {
  if (!name || !type) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  auto* r = FindModuleResource(module, ResourceName::FromPointer(type), ResourceName::FromPointer(name));
  return reinterpret_cast<HRSRC>(const_cast<Resource*>(r));
}

HGLOBAL LoadResource(HMODULE, HRSRC resource) {
  if (!resource) return nullptr;
  auto* r = reinterpret_cast<const Resource*>(resource);
  return reinterpret_cast<HGLOBAL>(const_cast<char*>(r->bytes.data()));
}

LPVOID LockResource(HGLOBAL data) { return data; }

DWORD SizeofResource(HMODULE, HRSRC resource) {
  return resource ? static_cast<DWORD>(reinterpret_cast<const Resource*>(resource)->bytes.size()) : 0;
}

BOOL FreeResource(HGLOBAL) { return FALSE; }  // resources live as long as the module, as on the real system

HICON LoadIconW(HINSTANCE module, LPCWSTR name) {
  if (!name) return nullptr;
  auto* r = FindModuleResource(module, ResourceName{14, L""}, ResourceName::FromPointer(name));
  return reinterpret_cast<HICON>(const_cast<Resource*>(r));
}

int LoadStringW(HINSTANCE module, UINT id, LPWSTR buffer, int size) {
  auto table = ResourcesOfModule(module);
  auto it = table ? table->strings.find(id) : decltype(table->strings.end()){};
  if (!table || it == table->strings.end()) {
    SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
    if (buffer && size > 0) buffer[0] = 0;
    return 0;
  }
  const std::wstring& s = it->second;
  if (size == 0 && buffer) {  // a pointer to the read-only string itself
    *reinterpret_cast<const wchar_t**>(buffer) = s.c_str();
    return static_cast<int>(s.size());
  }
  if (!buffer || size < 0) return 0;
  int n = std::min<int>(static_cast<int>(s.size()), size - 1);
  std::memcpy(buffer, s.data(), sizeof(wchar_t) * n);
  buffer[n] = 0;
  return n;
}
