// GUID text forms as the registry stores them.
#include <cstdio>
#include <random>

#include "vl/com.h"

namespace vl {

// Converts GUIDs to and from text, hashes them and makes random ones. Text and random bytes are
// both read most significant byte first into Data1, Data2 and Data3, while Data4 is taken byte by
// byte. GuidFromString accepts the text with or without braces; CLSIDFromString, and IIDFromString
// through it, insist on them.
std::wstring GuidToString(const GUID& g) {
  wchar_t buf[40];
  std::swprintf(buf, 40, L"{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}", g.Data1, g.Data2, g.Data3, g.Data4[0],
                g.Data4[1], g.Data4[2], g.Data4[3], g.Data4[4], g.Data4[5], g.Data4[6], g.Data4[7]);
  return buf;
}

static int HexValue(wchar_t c) {
  if (c >= L'0' && c <= L'9') return c - L'0';
  if (c >= L'a' && c <= L'f') return c - L'a' + 10;
  if (c >= L'A' && c <= L'F') return c - L'A' + 10;
  return -1;
}

bool GuidFromString(const std::wstring& text, GUID* out) {
  if (!out) return false;
  *out = GUID_NULL;
  std::wstring t = text;
  // Braces come off only as a pair; with one missing, the length test below fails.
  if (t.size() == 38 && t.front() == L'{' && t.back() == L'}') t = t.substr(1, 36);
  if (t.size() != 36 || t[8] != L'-' || t[13] != L'-' || t[18] != L'-' || t[23] != L'-') return false;
  BYTE bytes[16];
  int n = 0;
  for (std::size_t i = 0; i < t.size(); ++i) {
    if (i == 8 || i == 13 || i == 18 || i == 23) continue;
    // Each group has an even number of digits, so a pair never straddles a dash and i + 1 stays
    // within the text. The 32 digits fill bytes exactly: "1F" gives 1 * 16 + 15 = 31.
    int hi = HexValue(t[i]), lo = HexValue(t[i + 1]);
    if (hi < 0 || lo < 0) return false;
    bytes[n++] = static_cast<BYTE>(hi * 16 + lo);
    ++i;
  }
  GUID g;
  g.Data1 = (DWORD(bytes[0]) << 24) | (DWORD(bytes[1]) << 16) | (DWORD(bytes[2]) << 8) | bytes[3];
  g.Data2 = static_cast<WORD>((bytes[4] << 8) | bytes[5]);
  g.Data3 = static_cast<WORD>((bytes[6] << 8) | bytes[7]);
  for (int i = 0; i < 8; ++i) g.Data4[i] = bytes[8 + i];
  *out = g;
  return true;
}

std::size_t GuidHash::operator()(const GUID& g) const noexcept {
  std::size_t h = g.Data1;
  h = h * 31 + g.Data2;
  h = h * 31 + g.Data3;
  for (BYTE b : g.Data4) h = h * 31 + b;
  return h;
}

}  // namespace vl

HRESULT CLSIDFromString(const std::wstring& text, CLSID* out) {
  if (!out) return E_POINTER;
  // A missing closing brace is caught later: GuidFromString then strips nothing and rejects 38
  // characters.
  if (text.size() != 38 || text.front() != L'{') return E_INVALIDARG;
  return vl::GuidFromString(text, out) ? S_OK : E_INVALIDARG;
}

HRESULT IIDFromString(const std::wstring& text, IID* out) { return CLSIDFromString(text, out); }

int StringFromGUID2(const GUID& g, std::wstring* out) {
  if (!out) return 0;
  *out = vl::GuidToString(g);
  // Counts the terminating null, so a GUID gives 39; 0 is left to mean failure.
  return static_cast<int>(out->size()) + 1;
}

HRESULT CoCreateGuid(GUID* out) {
  if (!out) return E_POINTER;
  // One device per thread, so concurrent callers share no state.
  static thread_local std::random_device rd;
  std::uniform_int_distribution<unsigned> dist(0, 255);
  BYTE b[16];
  for (BYTE& x : b) x = static_cast<BYTE>(dist(rd));
  // Only the high four bits change: 0xAB becomes 0x4B, and the third text group starts with 4.
  b[6] = static_cast<BYTE>((b[6] & 0x0F) | 0x40);  // version 4
  // The top two bits become 10, so 0xFF turns into 0xBF and the fourth group starts with 8, 9, A
  // or B.
  b[8] = static_cast<BYTE>((b[8] & 0x3F) | 0x80);  // variant 1
  out->Data1 = (DWORD(b[0]) << 24) | (DWORD(b[1]) << 16) | (DWORD(b[2]) << 8) | b[3];
  out->Data2 = static_cast<WORD>((b[4] << 8) | b[5]);
  out->Data3 = static_cast<WORD>((b[6] << 8) | b[7]);
  for (int i = 0; i < 8; ++i) out->Data4[i] = b[8 + i];
  return S_OK;
}
