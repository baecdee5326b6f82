/*
 * Wraps the Windows file calls for creating, listing, reading, writing and copying, and splits
 * paths. Both listings go through ForEachEntry, which leaves out hidden entries and the two dot
 * entries before the collectors see them. The collectors append to one shared vector while they
 * recurse, up to a fixed depth.
 */
#include "settings/FileUtil.h"

#include <algorithm>

#include "vl/winfiles.h"

namespace {

std::wstring Backslashed(std::wstring s) {
  std::replace(s.begin(), s.end(), L'/', L'\\');
  return s;
}

bool Skipped(const WIN32_FIND_DATAW& d) {
  std::wstring name = d.cFileName;
  // Without the dot names a recursive listing would enter the same folder or its parent again. A
  // hidden folder is skipped along with everything below it.
  return name == L"." || name == L".." || (d.dwFileAttributes & FILE_ATTRIBUTE_HIDDEN);
}

// Calls visit for each entry of folder + pattern.
template <class F>
void ForEachEntry(const std::wstring& folder, const std::wstring& pattern, F visit) {
  WIN32_FIND_DATAW data;
  HANDLE find = FindFirstFileW((folder + pattern).c_str(), &data);
  if (find == INVALID_HANDLE_VALUE) return;
  do {
    if (!Skipped(data)) visit(data);
  } while (FindNextFileW(find, &data));
  FindClose(find);
}

// Deeper than any real data tree; stops a folder link that points back up from recursing forever.
constexpr int kMaxListDepth = 64;

void CollectFolders(const std::wstring& folder, bool recursive, int depth, std::vector<std::wstring>* out) {
  ForEachEntry(folder, L"*", [&](const WIN32_FIND_DATAW& d) {
    if (!(d.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) return;
    // The name is joined directly, so folder must end with a separator; the recursive call adds
    // one for the next level.
    std::wstring path = folder + d.cFileName;
    out->push_back(path);
    if (recursive && depth < kMaxListDepth) CollectFolders(path + L"\\", true, depth + 1, out);
  });
}

void CollectFiles(std::wstring folder, const std::wstring& pattern, bool recursive, int depth,
                  std::vector<std::wstring>* out) {
  if (folder.empty() || (folder.back() != L'\\' && folder.back() != L'/')) folder += L'\\';
  // The pattern filters folders as well as files: with "*.xml" a folder called "sub" is not
  // entered.
  ForEachEntry(folder, pattern, [&](const WIN32_FIND_DATAW& d) {
    if (d.dwFileAttributes & FILE_ATTRIBUTE_ARCHIVE) out->push_back(folder + d.cFileName);
    if (recursive && depth < kMaxListDepth && (d.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
      CollectFiles(folder + d.cFileName, pattern, true, depth + 1, out);
  });
}

}  // namespace

void CreatePath(const std::wstring& base, const std::wstring& relative) {
  std::wstring b = Backslashed(base), r = Backslashed(relative);
  if (b.empty() || b.back() != L'\\') b += L'\\';
  if (!r.empty() && r.front() == L'\\') r.erase(0, 1);
  if (r.empty() || r.back() != L'\\') r += L'\\';
  // Each separator ends one level, parents first, because CreateDirectoryW makes a single level
  // per call. Base "C:\Data" with "\A\B" creates "C:\Data\A" and then "C:\Data\A\B"; the trailing
  // separator added above is what makes the last level count.
  for (std::size_t at = r.find(L'\\'); at != std::wstring::npos; at = r.find(L'\\', at + 1))
    CreateDirectoryW((b + r.substr(0, at)).c_str(), nullptr);  // an existing folder is no error
}

bool FileExists(const std::wstring& path) { return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

long ReadFileBytes(const std::wstring& path, char* buffer, std::size_t capacity) {
  // Share mode 0 makes the open fail while another handle has the file open for reading or
  // writing.
  HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return -1;
  std::size_t total = 0;
  while (total < capacity) {
    DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(capacity - total, 1u << 30)), got = 0;
    // A read error ends the loop just like the end of the file, so the caller gets the bytes read
    // so far.
    if (!ReadFile(file, buffer + total, chunk, &got, nullptr) || got == 0) break;
    total += got;
  }
  CloseHandle(file);
  buffer[total] = '\0';
  return static_cast<long>(total);
}

bool WriteFileBytes(const std::wstring& path, const void* bytes, std::size_t count) {
  HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  const char* p = static_cast<const char*>(bytes);
  bool ok = true;
  for (std::size_t done = 0; ok && done < count;) {
    DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(count - done, 1u << 30)), put = 0;
    // A write that reports success but stores nothing counts as a failure; otherwise the loop
    // would never advance.
    ok = WriteFile(file, p + done, chunk, &put, nullptr) && put > 0;
    done += put;
  }
  // CloseHandle comes first in the condition so that the handle is closed even when a write
  // failed.
  return CloseHandle(file) && ok;
}

std::vector<std::wstring> ListFolders(const std::wstring& folder, bool recursive) {
  std::vector<std::wstring> out;
  CollectFolders(folder, recursive, 0, &out);
  return out;
}

std::vector<std::wstring> ListFiles(const std::wstring& folder, const std::wstring& pattern, bool recursive) {
  std::vector<std::wstring> out;
  CollectFiles(folder, pattern, recursive, 0, &out);
  return out;
}

std::wstring FolderOfPath(const std::wstring& path) {
  std::wstring p = Backslashed(path);
  std::size_t at = p.rfind(L'\\');
  // "C:\a\b.txt" gives "C:\a".
  return at == std::wstring::npos ? std::wstring() : p.substr(0, at);
}

std::wstring FileNameOfPath(const std::wstring& path) {
  std::wstring p = Backslashed(path);
  std::size_t at = p.rfind(L'\\');
  // A path that ends with a separator gives an empty name.
  return at == std::wstring::npos ? p : p.substr(at + 1);
}

bool CopyFileTo(const std::wstring& from, const std::wstring& to, bool failIfExists) {
  return CopyFileW(from.c_str(), to.c_str(), failIfExists ? TRUE : FALSE);
}
