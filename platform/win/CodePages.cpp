// MultiByteToWideChar / WideCharToMultiByte over the code-page helpers, and the ANSI code page from
// the machine hive.
#include <iconv.h>

#include <atomic>
#include <bit>
#include <cerrno>
#include <cstring>
#include <cwchar>
#include <cwctype>
#include <vector>

#include "vl/pageencoding.h"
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

constexpr wchar_t kReplacement = 0xFFFD;

// The Windows 125x tables give each byte 0x80-0x9F they assign nothing else the C1 control of the
// same value, so such a byte is text of the page, not an error.
bool IsC1Byte(UINT cp, unsigned char b) { return cp >= 1250 && cp <= 1258 && b >= 0x80 && b <= 0x9F; }

bool IsLeadByte(UINT cp, unsigned char b) {
  if (cp == 932) return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC);
  if (cp == 936 || cp == 949 || cp == 950) return b >= 0x81 && b <= 0xFE;
  return false;
}

bool IsTrailByte(unsigned char b) { return b >= 0x40 && b <= 0xFE && b != 0x7F; }

bool InRange(const unsigned char* p, std::size_t left, std::size_t i, unsigned char lo, unsigned char hi) {
  return i < left && p[i] >= lo && p[i] <= hi;
}

// Bytes at p that form the longest start of a UTF-8 sequence that could still be valid (at least
// one): each such run becomes one replacement character.
std::size_t Utf8BadRun(const unsigned char* p, std::size_t left) {
  const unsigned char b = p[0];
  std::size_t length = b >= 0xC2 && b <= 0xDF ? 2 : b >= 0xE0 && b <= 0xEF ? 3 : b >= 0xF0 && b <= 0xF4 ? 4 : 1;
  if (length == 1) return 1;
  unsigned char lo = b == 0xE0 ? 0xA0 : b == 0xF0 ? 0x90 : 0x80;
  unsigned char hi = b == 0xED ? 0x9F : b == 0xF4 ? 0x8F : 0xBF;
  std::size_t run = 1;
  if (!InRange(p, left, run, lo, hi)) return run;
  for (++run; run < length && InRange(p, left, run, 0x80, 0xBF);) ++run;
  return run;
}

// How many bytes at p one unconvertible unit of the page takes.
std::size_t BadUnit(UINT cp, const unsigned char* p, std::size_t left) {
  if (cp == CP_UTF8) return Utf8BadRun(p, left);
  if (IsLeadByte(cp, p[0]) && left > 1 && IsTrailByte(p[1])) return 2;  // a pair the page leaves unassigned
  return 1;
}

// Converts through iconv piece by piece: bytes the page does not define become U+FFFD, one per bad
// unit, or make the whole conversion fail when strict. False also when the page cannot be opened.
bool DecodeAroundBadBytes(UINT cp, std::string_view bytes, bool strict, std::wstring* out) {
  const std::string name = vl::CodePageName(cp);
  const char* wideName = std::endian::native == std::endian::little ? "UTF-32LE" : "UTF-32BE";
  iconv_t cd = iconv_open(wideName, name.c_str());
  if (cd == reinterpret_cast<iconv_t>(-1)) return false;
  std::vector<char32_t> buffer(bytes.size() + 16);
  std::size_t used = 0;
  // Runs iconv on the input (or, without input, writes out what it holds back) at the end of the output.
  auto run = [&](char** in, std::size_t* inLeft) {
    if (buffer.size() - used < 16) buffer.resize(buffer.size() * 2);
    char* dst = reinterpret_cast<char*>(buffer.data() + used);
    std::size_t dstLeft = (buffer.size() - used) * sizeof(char32_t);
    std::size_t r = iconv(cd, in, inLeft, &dst, &dstLeft);
    const int error = r == static_cast<std::size_t>(-1) ? errno : 0;
    used = buffer.size() - dstLeft / sizeof(char32_t);
    return error;
  };
  char* in = const_cast<char*>(bytes.data());
  std::size_t inLeft = bytes.size();
  bool ok = true;
  for (int error; ok && (error = run(&in, &inLeft)) != 0;) {
    if (error == E2BIG) {
      buffer.resize(buffer.size() * 2);
      continue;
    }
    auto* p = reinterpret_cast<const unsigned char*>(in);
    const bool incomplete = error == EINVAL;  // a sequence cut off by the end of the input
    const bool c1 = !incomplete && IsC1Byte(cp, p[0]);
    if (strict && !c1) {
      ok = false;
      break;
    }
    // What the converter holds back (a base letter awaiting its accent) goes before the bad byte;
    // a page with shift states keeps its state, which decides what the following bytes mean.
    if (cp != 50220) ok = run(nullptr, nullptr) == 0;
    if (buffer.size() == used) buffer.resize(buffer.size() * 2);
    buffer[used++] = c1 ? p[0] : kReplacement;
    std::size_t skip = c1 ? 1 : std::min(inLeft, BadUnit(cp, p, inLeft));
    in += skip;
    inLeft -= skip;
  }
  while (ok) {  // the end of the input: out with whatever is held back
    int error = run(nullptr, nullptr);
    if (error == E2BIG) continue;
    ok = error == 0;
    break;
  }
  iconv_close(cd);
  if (!ok) return false;
  out->assign(buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(used));
  return true;
}

// The conversion of a whole input: quick when every byte is defined, piecewise otherwise.
bool Decode(UINT cp, std::string_view bytes, bool strict, std::wstring* out) {
  return vl::CodePageToWide(cp, bytes, out) || DecodeAroundBadBytes(cp, bytes, strict, out);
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

// Pages that decide nothing else are read in the machine's code page.
const bool g_pagesUseAnsiCodePage = (vl::SetAnsiCodePageSource(&GetACP), true);

UINT GetOEMCP() { return 437; }

BOOL IsValidCodePage(UINT codePage) { return vl::CodePageName(codePage).empty() ? FALSE : TRUE; }

int MultiByteToWideChar(UINT codePage, DWORD flags, const char* bytes, int byteCount, LPWSTR wide, int wideCount) {
  UINT cp = Resolve(codePage);
  if (!bytes || byteCount == 0 || byteCount < -1 || wideCount < 0 || !IsValidCodePage(cp)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  std::size_t n = byteCount == -1 ? std::strlen(bytes) + 1 : static_cast<std::size_t>(byteCount);
  std::wstring out;
  // Bytes the page does not define become U+FFFD unless the caller asked to be told instead.
  if (!Decode(cp, std::string_view(bytes, n), (flags & MB_ERR_INVALID_CHARS) != 0, &out)) {
    SetLastError(ERROR_NO_UNICODE_TRANSLATION);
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
