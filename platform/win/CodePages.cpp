// MultiByteToWideChar / WideCharToMultiByte over the code-page helpers, and the ANSI code page from
// the machine hive.
#include <atomic>
#include <cstring>
#include <cwchar>
#include <cwctype>

#include "vl/registry.h"
#include "vl/text.h"
#include "vl/winsystem.h"

namespace {

std::atomic<UINT> g_acp{0};

UINT ReadAnsiCodePage() {
  HKEY key = nullptr;
  UINT cp = 1252;
  if (RegOpenKeyEx(HKEY_LOCAL_MACHINE, L"SYSTEM\\CurrentControlSet\\Control\\Nls\\CodePage", 0, KEY_READ, &key) !=
      ERROR_SUCCESS)
    return cp;
  BYTE data[64];
  DWORD size = sizeof data, type = 0;
  if (RegQueryValueEx(key, L"ACP", nullptr, &type, data, &size) == ERROR_SUCCESS && type == REG_SZ) {
    std::wstring text = vl::RegStringFromData(data, size);
    wchar_t* end = nullptr;
    unsigned long v = std::wcstoul(text.c_str(), &end, 10);
    if (end != text.c_str() && v > 0 && v < 65536 && !vl::CodePageName(static_cast<UINT>(v)).empty())
      cp = static_cast<UINT>(v);
  }
  RegCloseKey(key);
  return cp;
}

UINT Resolve(UINT cp) {
  if (cp == CP_ACP || cp == CP_THREAD_ACP) return GetACP();
  if (cp == CP_OEMCP) return GetOEMCP();
  return cp;
}

}  // namespace

UINT GetACP() {
  UINT cp = g_acp.load();
  if (!cp) {
    cp = ReadAnsiCodePage();
    g_acp.store(cp);
  }
  return cp;
}

UINT GetOEMCP() { return 437; }

BOOL IsValidCodePage(UINT codePage) { return vl::CodePageName(codePage).empty() ? FALSE : TRUE; }

int MultiByteToWideChar(UINT codePage, DWORD, const char* bytes, int byteCount, LPWSTR wide, int wideCount) {
  UINT cp = Resolve(codePage);
  if (!bytes || byteCount == 0 || byteCount < -1 || wideCount < 0 || !IsValidCodePage(cp)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  std::size_t n = byteCount == -1 ? std::strlen(bytes) + 1 : static_cast<std::size_t>(byteCount);
  std::wstring out;
  if (!vl::CodePageToWide(cp, std::string_view(bytes, n), &out)) {
    SetLastError(ERROR_NO_UNICODE_TRANSLATION);  // never a guess at bytes the page does not define
    return 0;
  }
  if (wideCount == 0) return static_cast<int>(out.size());
  if (!wide || out.size() > static_cast<std::size_t>(wideCount)) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  std::wmemcpy(wide, out.data(), out.size());
  return static_cast<int>(out.size());
}

int WideCharToMultiByte(UINT codePage, DWORD flags, LPCWSTR wide, int wideCount, char* bytes, int byteCount,
                        const char* defaultChar, BOOL* usedDefault) {
  UINT cp = Resolve(codePage);
  if (!wide || wideCount == 0 || wideCount < -1 || byteCount < 0 || !IsValidCodePage(cp) ||
      (cp == CP_UTF8 && (defaultChar || usedDefault))) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  std::size_t n = wideCount == -1 ? std::wcslen(wide) + 1 : static_cast<std::size_t>(wideCount);
  std::wstring_view in(wide, n);
  std::string out;
  bool substituted = false;
  if (!vl::WideToCodePage(cp, in, &out)) {
    if (cp == CP_UTF8 || (flags & WC_ERR_INVALID_CHARS)) {
      SetLastError(ERROR_NO_UNICODE_TRANSLATION);
      return 0;
    }
    // Characters the page lacks become the default character, one at a time, as the real call does.
    out.clear();
    std::string fallback = defaultChar ? std::string(1, *defaultChar) : "?";
    for (wchar_t c : in) {
      std::string piece;
      if (vl::WideToCodePage(cp, std::wstring_view(&c, 1), &piece)) {
        out += piece;
      } else {
        out += fallback;
        substituted = true;
      }
    }
  }
  if (usedDefault) *usedDefault = substituted ? TRUE : FALSE;
  if (byteCount == 0) return static_cast<int>(out.size());
  if (!bytes || out.size() > static_cast<std::size_t>(byteCount)) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  std::memcpy(bytes, out.data(), out.size());
  return static_cast<int>(out.size());
}

int lstrcmpiW(LPCWSTR a, LPCWSTR b) {
  if (!a || !b) return a ? 1 : b ? -1 : 0;
  for (;; ++a, ++b) {
    wint_t x = std::towlower(static_cast<wint_t>(*a)), y = std::towlower(static_cast<wint_t>(*b));
    if (x != y) return x < y ? -1 : 1;
    if (!x) return 0;
  }
}

int lstrcmpW(LPCWSTR a, LPCWSTR b) {
  if (!a || !b) return a ? 1 : b ? -1 : 0;
  int r = std::wcscmp(a, b);
  return r < 0 ? -1 : r > 0 ? 1 : 0;
}

int lstrlenW(LPCWSTR s) { return s ? static_cast<int>(std::wcslen(s)) : 0; }

namespace vl {
void RefreshAnsiCodePage() { g_acp.store(0); }
}  // namespace vl
