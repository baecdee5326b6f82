// Stand-in for the platform's Windows file calls until they are available: the same names and
// meanings, over POSIX. Attribute bits other than directory and hidden live in the
// user.DOSATTRIB extended attribute; regular files without one count as archive.
#pragma once

#include <string>

#include "vl/wintypes.h"

namespace vl::shim {

inline constexpr DWORD FILE_ATTRIBUTE_READONLY = 0x1, FILE_ATTRIBUTE_HIDDEN = 0x2, FILE_ATTRIBUTE_DIRECTORY = 0x10,
                       FILE_ATTRIBUTE_ARCHIVE = 0x20, FILE_ATTRIBUTE_NORMAL = 0x80;
inline constexpr DWORD INVALID_FILE_ATTRIBUTES = 0xFFFFFFFF;

struct WIN32_FIND_DATAW {
  DWORD dwFileAttributes = 0;
  wchar_t cFileName[260] = {};
};

std::string PosixPath(const std::wstring& windowsPath);
DWORD GetFileAttributesW(const wchar_t* path);
BOOL SetFileAttributesW(const wchar_t* path, DWORD attributes);
BOOL CreateDirectoryW(const wchar_t* path, void* security);
BOOL CopyFileW(const wchar_t* from, const wchar_t* to, BOOL failIfExists);
void* FindFirstFileW(const wchar_t* pattern, WIN32_FIND_DATAW* data);
BOOL FindNextFileW(void* find, WIN32_FIND_DATAW* data);
BOOL FindClose(void* find);
inline void* const INVALID_FIND_HANDLE = reinterpret_cast<void*>(-1);

}  // namespace vl::shim
