// The registry as the add-on calls it: predefined roots, keys with subkeys, typed values stored as bytes.
// Names are wide strings and compare case-insensitively (ASCII). REG_SZ data are UTF-16LE code units,
// kept with exactly the byte size the writer gave (vl::RegStringData builds them).
// Behaviour lives in platform/registry (one SQLite database per hive).
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "vl/winerror.h"
#include "vl/wintypes.h"

using REGSAM = DWORD;
using PHKEY = HKEY*;
using LPDWORD = DWORD*;
using LPBYTE = BYTE*;
using PFILETIME = FILETIME*;
struct SECURITY_ATTRIBUTES;  // accepted and ignored: the store has no security descriptors

namespace vl {
inline HKEY PredefinedKey(ULONG_PTR id) { return reinterpret_cast<HKEY>(id); }
}  // namespace vl

#define HKEY_CLASSES_ROOT (::vl::PredefinedKey(0x80000000u))
#define HKEY_CURRENT_USER (::vl::PredefinedKey(0x80000001u))
#define HKEY_LOCAL_MACHINE (::vl::PredefinedKey(0x80000002u))

// Value types
inline constexpr DWORD REG_NONE = 0;
inline constexpr DWORD REG_SZ = 1;
inline constexpr DWORD REG_EXPAND_SZ = 2;
inline constexpr DWORD REG_BINARY = 3;
inline constexpr DWORD REG_DWORD = 4;
inline constexpr DWORD REG_DWORD_LITTLE_ENDIAN = 4;
inline constexpr DWORD REG_DWORD_BIG_ENDIAN = 5;
inline constexpr DWORD REG_LINK = 6;
inline constexpr DWORD REG_MULTI_SZ = 7;
inline constexpr DWORD REG_QWORD = 11;

// Access rights
inline constexpr REGSAM DELETE = 0x00010000;
inline constexpr REGSAM READ_CONTROL = 0x00020000;
inline constexpr REGSAM STANDARD_RIGHTS_READ = READ_CONTROL;
inline constexpr REGSAM STANDARD_RIGHTS_WRITE = READ_CONTROL;
inline constexpr REGSAM STANDARD_RIGHTS_ALL = 0x001F0000;
inline constexpr REGSAM SYNCHRONIZE = 0x00100000;
inline constexpr REGSAM MAXIMUM_ALLOWED = 0x02000000;
inline constexpr REGSAM KEY_QUERY_VALUE = 0x0001;
inline constexpr REGSAM KEY_SET_VALUE = 0x0002;
inline constexpr REGSAM KEY_CREATE_SUB_KEY = 0x0004;
inline constexpr REGSAM KEY_ENUMERATE_SUB_KEYS = 0x0008;
inline constexpr REGSAM KEY_NOTIFY = 0x0010;
inline constexpr REGSAM KEY_CREATE_LINK = 0x0020;
inline constexpr REGSAM KEY_WOW64_64KEY = 0x0100;
inline constexpr REGSAM KEY_WOW64_32KEY = 0x0200;
inline constexpr REGSAM KEY_READ =
    (STANDARD_RIGHTS_READ | KEY_QUERY_VALUE | KEY_ENUMERATE_SUB_KEYS | KEY_NOTIFY) & ~SYNCHRONIZE;
inline constexpr REGSAM KEY_WRITE = (STANDARD_RIGHTS_WRITE | KEY_SET_VALUE | KEY_CREATE_SUB_KEY) & ~SYNCHRONIZE;
inline constexpr REGSAM KEY_EXECUTE = KEY_READ;
inline constexpr REGSAM KEY_ALL_ACCESS = (STANDARD_RIGHTS_ALL | KEY_QUERY_VALUE | KEY_SET_VALUE | KEY_CREATE_SUB_KEY |
                                          KEY_ENUMERATE_SUB_KEYS | KEY_NOTIFY | KEY_CREATE_LINK) &
                                         ~SYNCHRONIZE;

// RegCreateKeyEx options and dispositions. Volatile keys are kept like any other.
inline constexpr DWORD REG_OPTION_RESERVED = 0x0;
inline constexpr DWORD REG_OPTION_NON_VOLATILE = 0x0;
inline constexpr DWORD REG_OPTION_VOLATILE = 0x1;
inline constexpr DWORD REG_OPTION_CREATE_LINK = 0x2;
inline constexpr DWORD REG_OPTION_BACKUP_RESTORE = 0x4;
inline constexpr DWORD REG_OPTION_OPEN_LINK = 0x8;
inline constexpr DWORD REG_CREATED_NEW_KEY = 1;
inline constexpr DWORD REG_OPENED_EXISTING_KEY = 2;

// RegGetValue flags
inline constexpr DWORD RRF_RT_REG_NONE = 0x00000001;
inline constexpr DWORD RRF_RT_REG_SZ = 0x00000002;
inline constexpr DWORD RRF_RT_REG_EXPAND_SZ = 0x00000004;
inline constexpr DWORD RRF_RT_REG_BINARY = 0x00000008;
inline constexpr DWORD RRF_RT_REG_DWORD = 0x00000010;
inline constexpr DWORD RRF_RT_REG_MULTI_SZ = 0x00000020;
inline constexpr DWORD RRF_RT_REG_QWORD = 0x00000040;
inline constexpr DWORD RRF_RT_DWORD = RRF_RT_REG_BINARY | RRF_RT_REG_DWORD;
inline constexpr DWORD RRF_RT_ANY = 0x0000FFFF;
inline constexpr DWORD RRF_NOEXPAND = 0x10000000;
inline constexpr DWORD RRF_ZEROONFAILURE = 0x20000000;

// Keys. A null or empty subkey names the key itself.
LSTATUS RegOpenKeyEx(HKEY key, const wchar_t* subKey, DWORD options, REGSAM access, PHKEY result);
LSTATUS RegCreateKeyEx(HKEY key, const wchar_t* subKey, DWORD reserved, const wchar_t* keyClass, DWORD options,
                       REGSAM access, const SECURITY_ATTRIBUTES* security, PHKEY result, LPDWORD disposition);
LSTATUS RegCloseKey(HKEY key);
// Deletes a key without subkeys (ERROR_ACCESS_DENIED when it has some).
LSTATUS RegDeleteKey(HKEY key, const wchar_t* subKey);
// Deletes subKey with everything below it; a null subKey empties the key itself.
LSTATUS RegDeleteTree(HKEY key, const wchar_t* subKey);
LSTATUS SHDeleteKey(HKEY key, const wchar_t* subKey);

// Values. A null or empty name is the key's default value.
LSTATUS RegQueryValueEx(HKEY key, const wchar_t* valueName, LPDWORD reserved, LPDWORD type, LPBYTE data,
                        LPDWORD dataSize);
LSTATUS RegSetValueEx(HKEY key, const wchar_t* valueName, DWORD reserved, DWORD type, const BYTE* data, DWORD dataSize);
LSTATUS RegDeleteValue(HKEY key, const wchar_t* valueName);
LSTATUS RegGetValue(HKEY key, const wchar_t* subKey, const wchar_t* valueName, DWORD flags, LPDWORD type, void* data,
                    LPDWORD dataSize);

// Enumeration: subkeys in name order, values in the order they were first written.
// Name sizes are in characters; on entry the buffer size, on success the length without the terminator.
LSTATUS RegEnumKeyEx(HKEY key, DWORD index, wchar_t* name, LPDWORD nameSize, LPDWORD reserved, wchar_t* keyClass,
                     LPDWORD classSize, PFILETIME lastWriteTime);
LSTATUS RegEnumValue(HKEY key, DWORD index, wchar_t* valueName, LPDWORD valueNameSize, LPDWORD reserved, LPDWORD type,
                     LPBYTE data, LPDWORD dataSize);
LSTATUS RegQueryInfoKey(HKEY key, wchar_t* keyClass, LPDWORD classSize, LPDWORD reserved, LPDWORD subKeys,
                        LPDWORD maxSubKeyLen, LPDWORD maxClassLen, LPDWORD values, LPDWORD maxValueNameLen,
                        LPDWORD maxValueLen, LPDWORD securityDescriptorSize, PFILETIME lastWriteTime);

namespace vl {

// REG_SZ / REG_EXPAND_SZ bytes for a text: UTF-16LE with the terminating null.
std::vector<BYTE> RegStringData(std::wstring_view text);
// The text of REG_SZ bytes: UTF-16LE up to the first null (or the end); an odd last byte is ignored.
std::wstring RegStringFromData(const BYTE* data, std::size_t size);
// REG_MULTI_SZ bytes: each string with its null, then one more null.
std::vector<BYTE> RegMultiStringData(const std::vector<std::wstring>& strings);
std::vector<std::wstring> RegMultiStringFromData(const BYTE* data, std::size_t size);

// "HKEY_CURRENT_USER\Software\X", "HKCU\Software\X" -> root and the path below it. False when no root matches.
bool SplitRegistryPath(std::wstring_view fullPath, HKEY* root, std::wstring* subKey);
// "HKEY_CURRENT_USER", "HKEY_LOCAL_MACHINE", "HKEY_CLASSES_ROOT"; empty for anything else.
std::wstring RootKeyName(HKEY root);

// .reg text ("Windows Registry Editor Version 5.00"). Import applies everything or, when the text is
// malformed, nothing: the message then names the line. Text in UTF-8, or UTF-16LE with its byte-order mark.
struct RegImportResult {
  bool ok = false;
  std::string message;  // "line N: ..." when refused
};
RegImportResult ImportRegText(std::string_view text);
// The key and its subtree as .reg text (UTF-8); ERROR_FILE_NOT_FOUND when the key does not exist.
LSTATUS ExportRegText(HKEY root, const std::wstring& subKey, std::string* text);

// Closes this process's hive databases (open keys then fail with ERROR_INVALID_HANDLE). The next call
// reopens the hives of the state folder current then.
void CloseRegistry();

}  // namespace vl
