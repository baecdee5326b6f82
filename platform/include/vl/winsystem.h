// System services: last error, time, threads, events, machine-wide named mutexes, modules and
// libraries, resources and version blocks, code pages, thread locales, the shell's opener.
#pragma once

#include <string>

#include "vl/winerror.h"
#include "vl/winwindows.h"

struct SECURITY_ATTRIBUTES;

DWORD GetLastError();
void SetLastError(DWORD code);

DWORD GetTickCount();
ULONGLONG GetTickCount64();
void Sleep(DWORD milliseconds);
void GetSystemTime(SYSTEMTIME* out);
void GetLocalTime(SYSTEMTIME* out);
void GetSystemTimeAsFileTime(FILETIME* out);

// Kernel objects
inline HANDLE const INVALID_HANDLE_VALUE = reinterpret_cast<HANDLE>(-1);
inline constexpr DWORD INFINITE = 0xFFFFFFFF;
inline constexpr DWORD WAIT_OBJECT_0 = 0, WAIT_ABANDONED = 0x80, WAIT_TIMEOUT = 0x102, WAIT_FAILED = 0xFFFFFFFF;
inline constexpr DWORD STILL_ACTIVE = 0x103;
inline constexpr DWORD CREATE_SUSPENDED = 0x4;
using LPTHREAD_START_ROUTINE = DWORD (*)(LPVOID);

HANDLE CreateThread(const SECURITY_ATTRIBUTES* security, std::size_t stackSize, LPTHREAD_START_ROUTINE start,
                    LPVOID param, DWORD flags, LPDWORD threadId);
DWORD ResumeThread(HANDLE thread);
BOOL GetExitCodeThread(HANDLE thread, LPDWORD code);
HANDLE CreateEventW(const SECURITY_ATTRIBUTES* security, BOOL manualReset, BOOL initialState, LPCWSTR name);
BOOL SetEvent(HANDLE event);
BOOL ResetEvent(HANDLE event);
// Named mutexes live machine-wide: another process opening the same name gets ERROR_ALREADY_EXISTS;
// the name disappears when its last holder closes it or ends, also by a crash.
HANDLE CreateMutexW(const SECURITY_ATTRIBUTES* security, BOOL initialOwner, LPCWSTR name);
BOOL ReleaseMutex(HANDLE mutex);
DWORD WaitForSingleObject(HANDLE object, DWORD milliseconds);
DWORD WaitForMultipleObjects(DWORD count, const HANDLE* objects, BOOL waitAll, DWORD milliseconds);
// Waits while serving the thread's messages: WAIT_OBJECT_0 + count when a message arrived first.
DWORD MsgWaitForMultipleObjects(DWORD count, const HANDLE* objects, BOOL waitAll, DWORD milliseconds, DWORD wakeMask);
BOOL CloseHandle(HANDLE object);
DWORD GetCurrentProcessId();
inline constexpr DWORD QS_ALLINPUT = 0x04FF;

// Modules: an HMODULE is the address a module is loaded at.
HMODULE GetModuleHandleW(LPCWSTR name);
inline constexpr DWORD GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT = 0x2, GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS = 0x4;
BOOL GetModuleHandleExW(DWORD flags, LPCWSTR nameOrAddress, HMODULE* out);
DWORD GetModuleFileNameW(HMODULE module, LPWSTR buffer, DWORD size);
HMODULE LoadLibraryW(LPCWSTR name);
using FARPROC = void (*)();
FARPROC GetProcAddress(HMODULE module, const char* name);
BOOL FreeLibrary(HMODULE module);

// Resources compiled into a module (see cmake/Resources.cmake).
inline LPCWSTR const RT_ICON = MAKEINTRESOURCEW(3);
inline LPCWSTR const RT_MENU = MAKEINTRESOURCEW(4);
inline LPCWSTR const RT_DIALOG = MAKEINTRESOURCEW(5);
inline LPCWSTR const RT_STRING = MAKEINTRESOURCEW(6);
inline LPCWSTR const RT_RCDATA = MAKEINTRESOURCEW(10);
inline LPCWSTR const RT_GROUP_ICON = MAKEINTRESOURCEW(14);
inline LPCWSTR const RT_VERSION = MAKEINTRESOURCEW(16);
HRSRC FindResourceW(HMODULE module, LPCWSTR name, LPCWSTR type);
HGLOBAL LoadResource(HMODULE module, HRSRC resource);
LPVOID LockResource(HGLOBAL data);
DWORD SizeofResource(HMODULE module, HRSRC resource);
BOOL FreeResource(HGLOBAL data);
HICON LoadIconW(HINSTANCE module, LPCWSTR name);
int LoadStringW(HINSTANCE module, UINT id, LPWSTR buffer, int size);

// Version block, read from a module file by its path.
struct VS_FIXEDFILEINFO {
  DWORD dwSignature = 0xFEEF04BD;
  DWORD dwStrucVersion = 0x00010000;
  DWORD dwFileVersionMS = 0, dwFileVersionLS = 0;
  DWORD dwProductVersionMS = 0, dwProductVersionLS = 0;
  DWORD dwFileFlagsMask = 0x3F, dwFileFlags = 0;
  DWORD dwFileOS = 0x40004, dwFileType = 2, dwFileSubtype = 0;
  DWORD dwFileDateMS = 0, dwFileDateLS = 0;
};
DWORD GetFileVersionInfoSizeW(LPCWSTR path, LPDWORD handle);
BOOL GetFileVersionInfoW(LPCWSTR path, DWORD handle, DWORD size, LPVOID data);
BOOL VerQueryValueW(const void* block, LPCWSTR subBlock, LPVOID* value, UINT* length);

// Code pages
inline constexpr UINT CP_ACP = 0, CP_OEMCP = 1, CP_THREAD_ACP = 3, CP_UTF7 = 65000, CP_UTF8 = 65001;
inline constexpr DWORD MB_PRECOMPOSED = 0x1, MB_ERR_INVALID_CHARS = 0x8, WC_NO_BEST_FIT_CHARS = 0x400,
                       WC_ERR_INVALID_CHARS = 0x80;
UINT GetACP();
UINT GetOEMCP();
BOOL IsValidCodePage(UINT codePage);
int MultiByteToWideChar(UINT codePage, DWORD flags, const char* bytes, int byteCount, LPWSTR wide, int wideCount);
int WideCharToMultiByte(UINT codePage, DWORD flags, LPCWSTR wide, int wideCount, char* bytes, int byteCount,
                        const char* defaultChar, BOOL* usedDefault);
int lstrcmpiW(LPCWSTR a, LPCWSTR b);
int lstrcmpW(LPCWSTR a, LPCWSTR b);
int lstrlenW(LPCWSTR s);

// Locales. Each thread has its own locale, which starts as the user default locale and is kept as set
// (the two default constants included, unresolved). The user default locale is English (United States).
inline constexpr LCID LOCALE_USER_DEFAULT = 0x0400, LOCALE_SYSTEM_DEFAULT = 0x0800;
LCID GetUserDefaultLCID();
LCID GetThreadLocale();
// FALSE with ERROR_INVALID_PARAMETER for 0 or a value with bits above the sort id (0xFFFFF).
BOOL SetThreadLocale(LCID locale);

// The shell's opener. Success is a value above 32.
HINSTANCE ShellExecuteW(HWND owner, LPCWSTR verb, LPCWSTR file, LPCWSTR parameters, LPCWSTR directory, int show);

inline constexpr auto& CreateEvent = CreateEventW;
inline constexpr auto& CreateMutex = CreateMutexW;
inline constexpr auto& GetModuleHandle = GetModuleHandleW;
inline constexpr auto& GetModuleHandleEx = GetModuleHandleExW;
inline constexpr auto& GetModuleFileName = GetModuleFileNameW;
inline constexpr auto& LoadLibrary = LoadLibraryW;
inline constexpr auto& FindResource = FindResourceW;
inline constexpr auto& LoadIcon = LoadIconW;
inline constexpr auto& LoadString = LoadStringW;
inline constexpr auto& GetFileVersionInfoSize = GetFileVersionInfoSizeW;
inline constexpr auto& GetFileVersionInfo = GetFileVersionInfoW;
inline constexpr auto& VerQueryValue = VerQueryValueW;
inline constexpr auto& lstrcmpi = lstrcmpiW;
inline constexpr auto& lstrcmp = lstrcmpW;
inline constexpr auto& lstrlen = lstrlenW;
inline constexpr auto& ShellExecute = ShellExecuteW;

namespace vl {

// Library names the add-on loads by their Windows name ("mapi32.dll") and the file that stands for them.
// Names compare case-insensitively; a registration replaces an earlier one.
void RegisterLibraryAlias(const std::wstring& name, const std::string& path);
void UnregisterLibraryAlias(const std::wstring& name);

// The module a code address belongs to (what GetModuleHandleEx FROM_ADDRESS gives).
HMODULE ModuleOf(const void* address);

// The program this process plays for the libraries it loads ("iexplore.exe", "regsvr32.exe"):
// GetModuleFileName(NULL) then names it in the executable's folder. Empty: the executable itself.
void SetProgramName(const std::wstring& name);

// The ANSI code page is read from the machine hive once; this reads it again (after a test changes it).
void RefreshAnsiCodePage();

// Where named mutexes keep their lock files: $VELLORA_RUN, else $XDG_RUNTIME_DIR/vellora, else
// /tmp/vellora-<uid>. Names with the "Global\" prefix share the same folder.
std::string NamedObjectFolder();

}  // namespace vl
