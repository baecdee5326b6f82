// The version block of a module file, in a self-contained buffer that VerQueryValue reads.
#include <sys/stat.h>

#include <cstring>
#include <vector>

#include "ModuleResources.h"
#include "vl/text.h"
#include "vl/winfiles.h"
#include "vl/winsystem.h"

using namespace vl::win;

namespace {

// First word of a block; VerQueryValueW refuses a buffer that does not start with it.
constexpr DWORD kMagic = 0x42564C56;  // "VLVB"

// Layout: magic, size, fixed info, translation count and pairs, string count, then per string the
// key and value lengths (characters with the terminator) and their characters.
std::vector<DWORD> Serialize(const VersionTemplate& v) {
  // The second word holds the block's size, which is known only at the end, so it starts as zero
  // and is filled in last.
  std::vector<DWORD> out{kMagic, 0};
  VS_FIXEDFILEINFO fixed;
  fixed.dwFileVersionMS = v.fileMS;
  fixed.dwFileVersionLS = v.fileLS;
  fixed.dwProductVersionMS = v.productMS;
  fixed.dwProductVersionLS = v.productLS;
  fixed.dwFileFlags = v.fileFlags;
  fixed.dwFileOS = v.fileOS;
  fixed.dwFileType = v.fileType;
  const auto* f = reinterpret_cast<const DWORD*>(&fixed);
  out.insert(out.end(), f, f + sizeof fixed / sizeof(DWORD));
  out.push_back(static_cast<DWORD>(v.translations.size()));
  out.insert(out.end(), v.translations.begin(), v.translations.end());
  out.push_back(static_cast<DWORD>(v.strings.size()));
  for (const auto& [key, value] : v.strings) {
    // Each character takes a whole DWORD, and VerQueryValueW casts these words straight to
    // wchar_t, so the layout relies on a four-byte wchar_t.
    out.push_back(static_cast<DWORD>(key.size() + 1));
    out.push_back(static_cast<DWORD>(value.size() + 1));
    for (wchar_t c : key) out.push_back(static_cast<DWORD>(c));
    out.push_back(0);
    for (wchar_t c : value) out.push_back(static_cast<DWORD>(c));
    out.push_back(0);
  }
  out[1] = static_cast<DWORD>(out.size() * sizeof(DWORD));
  return out;
}

// Builds the block afresh on each call and leaves *out alone on failure, with the last error
// telling a null path, a missing file and a missing version apart.
bool VersionOf(LPCWSTR path, std::vector<DWORD>* out) {
  if (!path) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return false;
  }
  std::string file = vl::ToPosixPath(path);
  struct stat st {};
  if (stat(file.c_str(), &st) != 0) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return false;
  }
  auto table = ResourcesOfFile(file);
  // Type 16 is RT_VERSION, and the version resource is looked up under name 1. The pointer leads
  // into the table, so the table has to stay in scope until the bytes are parsed.
  const Resource* r = table ? table->Find(ResourceName{16, L""}, ResourceName{1, L""}) : nullptr;
  VersionTemplate v;
  if (!r || !ParseVersionTemplate(r->bytes, &v)) {
    SetLastError(ERROR_RESOURCE_TYPE_NOT_FOUND);
    return false;
  }
  *out = Serialize(v);
  return true;
}

std::wstring Lower(std::wstring_view s) { return vl::ToLowerAscii(s); }

}  // namespace

// Serializes the whole block just to measure it, so the result is exactly the byte count that
// GetFileVersionInfoW will demand.
DWORD GetFileVersionInfoSizeW(LPCWSTR path, LPDWORD handle) {
  if (handle) *handle = 0;
  std::vector<DWORD> block;
  if (!VersionOf(path, &block)) return 0;
  return static_cast<DWORD>(block.size() * sizeof(DWORD));
}

BOOL GetFileVersionInfoW(LPCWSTR path, DWORD, DWORD size, LPVOID data) {
  std::vector<DWORD> block;
  if (!data || !VersionOf(path, &block)) return FALSE;
  if (size < block.size() * sizeof(DWORD)) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return FALSE;
  }
  std::memcpy(data, block.data(), block.size() * sizeof(DWORD));
  return TRUE;
}

// Walks the block from front to back, with `at` counting DWORDs rather than bytes. The returned
// pointers lead into the caller's block, so they last only as long as that buffer does.
BOOL VerQueryValueW(const void* block, LPCWSTR subBlock, LPVOID* value, UINT* length) {
  if (!block || !subBlock || !value) return FALSE;
  const auto* d = static_cast<const DWORD*>(block);
  if (d[0] != kMagic) return FALSE;
  std::size_t words = d[1] / sizeof(DWORD);
  std::wstring path = Lower(subBlock);
  constexpr std::size_t fixedWords = sizeof(VS_FIXEDFILEINFO) / sizeof(DWORD);
  std::size_t at = 2;
  auto give = [&](const void* p, UINT len) {
    *value = const_cast<void*>(p);
    if (length) *length = len;
    return TRUE;
  };
  if (path.empty() || path == L"\\") return give(d + at, sizeof(VS_FIXEDFILEINFO));
  at += fixedWords;
  if (at >= words) return FALSE;
  DWORD translations = d[at++];
  if (at + translations > words) return FALSE;
  // This length is in bytes, two translations giving 8, while string values report characters. A
  // block without translations answers FALSE.
  if (path == L"\\varfileinfo\\translation") return translations ? give(d + at, translations * sizeof(DWORD)) : FALSE;
  at += translations;
  const std::wstring prefix = L"\\stringfileinfo\\";
  if (path.compare(0, prefix.size(), prefix) != 0 || at >= words) return FALSE;
  // The whole remainder, inner backslashes included, has to equal a stored key:
  // \StringFileInfo\040904b0\FileVersion searches for 040904b0\fileversion.
  std::wstring key = path.substr(prefix.size());
  DWORD strings = d[at++];
  for (DWORD i = 0; i < strings && at + 2 <= words; ++i) {
    DWORD keyLen = d[at], valueLen = d[at + 1];
    at += 2;
    if (at + keyLen + valueLen > words) return FALSE;
    const auto* k = reinterpret_cast<const wchar_t*>(d + at);
    const auto* v = reinterpret_cast<const wchar_t*>(d + at + keyLen);
    // The stored key length counts its terminator, so one is taken off before comparing. The
    // value's length keeps it: "1.0" reports 4.
    if (Lower(std::wstring_view(k, keyLen - 1)) == key) return give(v, valueLen);
    // With key "ab" and value "1.0" the lengths are 3 and 4, so the next entry starts 7 words
    // after this key.
    at += keyLen + valueLen;
  }
  return FALSE;
}
