// Files and folders with Windows-style paths. A path's "\" separators become "/", and a drive
// letter ("C:") names the root of the file system. Attributes: dot-files are hidden; the archive,
// hidden, system and read-only bits are kept in the user.DOSATTRIB extended attribute where the file
// system allows, and a regular file without that attribute counts as archived.
#pragma once

#include <string>
#include <string_view>

#include "vl/winsystem.h"

// Not in the shared list of error codes (yet): what FindNextFile reports at the end.
inline constexpr LONG ERROR_NO_MORE_FILES = 18;

inline constexpr DWORD MAX_PATH = 260;
inline constexpr DWORD FILE_ATTRIBUTE_READONLY = 0x01, FILE_ATTRIBUTE_HIDDEN = 0x02, FILE_ATTRIBUTE_SYSTEM = 0x04,
                       FILE_ATTRIBUTE_DIRECTORY = 0x10, FILE_ATTRIBUTE_ARCHIVE = 0x20, FILE_ATTRIBUTE_NORMAL = 0x80;
inline constexpr DWORD INVALID_FILE_ATTRIBUTES = 0xFFFFFFFF;
inline constexpr DWORD GENERIC_READ = 0x80000000, GENERIC_WRITE = 0x40000000;
inline constexpr DWORD FILE_SHARE_READ = 0x1, FILE_SHARE_WRITE = 0x2, FILE_SHARE_DELETE = 0x4;
inline constexpr DWORD CREATE_NEW = 1, CREATE_ALWAYS = 2, OPEN_EXISTING = 3, OPEN_ALWAYS = 4, TRUNCATE_EXISTING = 5;
inline constexpr DWORD FILE_BEGIN = 0, FILE_CURRENT = 1, FILE_END = 2;
inline constexpr DWORD INVALID_FILE_SIZE = 0xFFFFFFFF, INVALID_SET_FILE_POINTER = 0xFFFFFFFF;

struct WIN32_FIND_DATAW {
  DWORD dwFileAttributes = 0;
  FILETIME ftCreationTime;
  FILETIME ftLastAccessTime;
  FILETIME ftLastWriteTime;
  DWORD nFileSizeHigh = 0;
  DWORD nFileSizeLow = 0;
  DWORD dwReserved0 = 0;
  DWORD dwReserved1 = 0;
  wchar_t cFileName[MAX_PATH] = {};
  wchar_t cAlternateFileName[14] = {};
};
using WIN32_FIND_DATA = WIN32_FIND_DATAW;
struct OVERLAPPED;

BOOL CreateDirectoryW(LPCWSTR path, const SECURITY_ATTRIBUTES* security);
BOOL RemoveDirectoryW(LPCWSTR path);
HANDLE CreateFileW(LPCWSTR path, DWORD access, DWORD share, const SECURITY_ATTRIBUTES* security, DWORD disposition,
                   DWORD flags, HANDLE templateFile);
BOOL ReadFile(HANDLE file, LPVOID buffer, DWORD toRead, LPDWORD read, OVERLAPPED* overlapped);
BOOL WriteFile(HANDLE file, const void* buffer, DWORD toWrite, LPDWORD written, OVERLAPPED* overlapped);
DWORD GetFileSize(HANDLE file, LPDWORD high);
DWORD SetFilePointer(HANDLE file, LONG distance, LONG* high, DWORD method);
BOOL SetEndOfFile(HANDLE file);
BOOL FlushFileBuffers(HANDLE file);
BOOL DeleteFileW(LPCWSTR path);
BOOL CopyFileW(LPCWSTR from, LPCWSTR to, BOOL failIfExists);
BOOL MoveFileW(LPCWSTR from, LPCWSTR to);
HANDLE FindFirstFileW(LPCWSTR pattern, WIN32_FIND_DATAW* data);
BOOL FindNextFileW(HANDLE search, WIN32_FIND_DATAW* data);
BOOL FindClose(HANDLE search);
DWORD GetFileAttributesW(LPCWSTR path);
BOOL SetFileAttributesW(LPCWSTR path, DWORD attributes);
// The temporary folder with a trailing separator ($TMPDIR or /tmp); the length, or the size needed.
DWORD GetTempPathW(DWORD size, LPWSTR buffer);

inline constexpr auto& CreateDirectory = CreateDirectoryW;
inline constexpr auto& RemoveDirectory = RemoveDirectoryW;
inline constexpr auto& CreateFile = CreateFileW;
inline constexpr auto& DeleteFile = DeleteFileW;
inline constexpr auto& CopyFile = CopyFileW;
inline constexpr auto& MoveFile = MoveFileW;
inline constexpr auto& FindFirstFile = FindFirstFileW;
inline constexpr auto& FindNextFile = FindNextFileW;
inline constexpr auto& GetFileAttributes = GetFileAttributesW;
inline constexpr auto& SetFileAttributes = SetFileAttributesW;
inline constexpr auto& GetTempPath = GetTempPathW;

namespace vl {
// "C:\Users\x\a.txt" -> "/Users/x/a.txt"; "/home/u\Wendro\Vellora" -> "/home/u/Wendro/Vellora" (UTF-8).
std::string ToPosixPath(std::wstring_view windowsPath);
// Windows-style matching of one name against a pattern with * and ?, ignoring case.
bool MatchesFilePattern(std::wstring_view name, std::wstring_view pattern);
}  // namespace vl
