// Scalar and handle types of the Windows API as the add-on uses them.
#pragma once

#include <cstddef>
#include <cstdint>

using BOOL = int;
using BYTE = std::uint8_t;
using WORD = std::uint16_t;
using DWORD = std::uint32_t;
using UINT = unsigned int;
using INT = int;
using LONG = std::int32_t;
using ULONG = std::uint32_t;
using SHORT = std::int16_t;
using USHORT = std::uint16_t;
using LONGLONG = std::int64_t;
using ULONGLONG = std::uint64_t;
using INT_PTR = std::intptr_t;
using UINT_PTR = std::uintptr_t;
using LONG_PTR = std::intptr_t;
using ULONG_PTR = std::uintptr_t;
using DWORD_PTR = std::uintptr_t;
using WPARAM = std::uintptr_t;
using LPARAM = std::intptr_t;
using LRESULT = std::intptr_t;
using WCHAR = wchar_t;
using LCID = DWORD;
using ATOM = WORD;
using COLORREF = DWORD;

#ifndef TRUE
// BOOL is a plain int and some calls return other nonzero values, so test against 0 rather than
// comparing with TRUE.
#define TRUE 1
#endif
#ifndef FALSE
#define FALSE 0
#endif

// Opaque handles: distinct pointer types so that a window cannot be passed where a menu is expected.
#define VL_DECLARE_HANDLE(name) \
  struct name##__ {             \
    int unused;                 \
  };                            \
  using name = name##__*
// HWND becomes a pointer to its own struct HWND__. HGDIOBJ is void*, so an HPEN converts to it
// implicitly, but getting the HPEN back takes a cast.
VL_DECLARE_HANDLE(HWND);
VL_DECLARE_HANDLE(HMENU);
VL_DECLARE_HANDLE(HINSTANCE);
VL_DECLARE_HANDLE(HDC);
VL_DECLARE_HANDLE(HPEN);
VL_DECLARE_HANDLE(HBRUSH);
VL_DECLARE_HANDLE(HICON);
VL_DECLARE_HANDLE(HCURSOR);
VL_DECLARE_HANDLE(HKEY);
VL_DECLARE_HANDLE(HRSRC);
VL_DECLARE_HANDLE(HGLOBAL);
VL_DECLARE_HANDLE(HFONT);
VL_DECLARE_HANDLE(HBITMAP);
#undef VL_DECLARE_HANDLE
using HMODULE = HINSTANCE;
using HGDIOBJ = void*;
using HANDLE = void*;

struct POINT {
  LONG x = 0;
  LONG y = 0;
  friend bool operator==(const POINT&, const POINT&) = default;
};

struct SIZE {
  LONG cx = 0;
  LONG cy = 0;
  friend bool operator==(const SIZE&, const SIZE&) = default;
};

struct RECT {
  LONG left = 0;
  LONG top = 0;
  LONG right = 0;
  LONG bottom = 0;
  friend bool operator==(const RECT&, const RECT&) = default;
};

// Two halves of one 64-bit count: join them as (high << 32) | low, widening high to 64 bits before
// the shift.
struct FILETIME {
  DWORD dwLowDateTime = 0;
  DWORD dwHighDateTime = 0;
};

// wDayOfWeek sits between month and day, so a positional initializer must include it.
struct SYSTEMTIME {
  WORD wYear = 0, wMonth = 0, wDayOfWeek = 0, wDay = 0, wHour = 0, wMinute = 0, wSecond = 0, wMilliseconds = 0;
};

// Returns an unsigned half, so a negative coordinate packed in a message parameter needs a cast to
// SHORT: 0xFFFF is 65535 until then, -1 after.
inline constexpr WORD LOWORD(DWORD_PTR v) { return static_cast<WORD>(v & 0xffff); }
inline constexpr WORD HIWORD(DWORD_PTR v) { return static_cast<WORD>((v >> 16) & 0xffff); }
// Widening hi to DWORD first keeps the shift out of int's sign bit. MAKELONG(0x0034, 0x0012) gives
// 0x00120034, which LOWORD and HIWORD split again.
inline constexpr LONG MAKELONG(WORD lo, WORD hi) {
  return static_cast<LONG>(static_cast<DWORD>(lo) | (static_cast<DWORD>(hi) << 16));
}
