// Typed value data (UTF-16LE strings, multi-strings), RegGetValue's conversions, root names.
#include <cstdlib>
#include <cstring>

#include "KeyOps.h"
#include "RegText.h"
#include "vl/registry.h"

namespace vl {

namespace {
// Writes the low byte first, whatever the byte order of the host.
void AppendUnit(std::vector<BYTE>& out, char16_t unit) {
  out.push_back(static_cast<BYTE>(unit & 0xff));
  out.push_back(static_cast<BYTE>(unit >> 8));
}

void AppendText(std::vector<BYTE>& out, std::wstring_view text) {
  for (wchar_t w : text) {
    auto c = static_cast<char32_t>(w);
    if (c >= 0x10000 && c <= 0x10FFFF) {
      // For U+1F600 the remainder is 0xF600: its upper bits, 0x3D, give D83D and its lower ten,
      // 0x200, give DE00.
      c -= 0x10000;
      AppendUnit(out, static_cast<char16_t>(0xD800 + (c >> 10)));
      AppendUnit(out, static_cast<char16_t>(0xDC00 + (c & 0x3FF)));
    } else {
      // A lone surrogate passes through unchanged, and DecodeUntilNull keeps it too; only values
      // beyond Unicode's range are replaced.
      AppendUnit(out, static_cast<char16_t>(c > 0x10FFFF ? 0xFFFD : c));
    }
  }
}

// Decodes UTF-16LE from data[pos..]; stops after a null unit (consumed) or at the end.
std::wstring DecodeUntilNull(const BYTE* data, std::size_t size, std::size_t* pos) {
  std::wstring out;
  // A unit needs two bytes, so an odd last byte is ignored.
  while (*pos + 1 < size) {
    char16_t u = static_cast<char16_t>(data[*pos] | (data[*pos + 1] << 8));
    *pos += 2;
    if (u == 0) return out;
    // Two units are joined only when a high half is followed by a low half. Otherwise the low
    // candidate is not consumed and is read as a unit of its own.
    if (u >= 0xD800 && u <= 0xDBFF && *pos + 1 < size) {
      char16_t low = static_cast<char16_t>(data[*pos] | (data[*pos + 1] << 8));
      if (low >= 0xDC00 && low <= 0xDFFF) {
        *pos += 2;
        out += static_cast<wchar_t>(0x10000 + ((u - 0xD800) << 10) + (low - 0xDC00));
        continue;
      }
    }
    out += static_cast<wchar_t>(u);
  }
  *pos = size;
  return out;
}
}  // namespace

std::vector<BYTE> RegStringData(std::wstring_view text) {
  std::vector<BYTE> out;
  // An estimate of two bytes for each character and the terminator; characters that need a
  // surrogate pair make the vector grow.
  out.reserve((text.size() + 1) * 2);
  AppendText(out, text);
  AppendUnit(out, 0);
  return out;
}

std::wstring RegStringFromData(const BYTE* data, std::size_t size) {
  std::size_t pos = 0;
  return data ? DecodeUntilNull(data, size, &pos) : std::wstring();
}

// {a, b} is stored as a, null, b, null, null, and an empty list as one null unit. An empty string
// within the list reads back as its end, so whatever follows it is lost to RegMultiStringFromData.
std::vector<BYTE> RegMultiStringData(const std::vector<std::wstring>& strings) {
  std::vector<BYTE> out;
  for (const auto& s : strings) {
    AppendText(out, s);
    AppendUnit(out, 0);
  }
  AppendUnit(out, 0);
  return out;
}

std::vector<std::wstring> RegMultiStringFromData(const BYTE* data, std::size_t size) {
  std::vector<std::wstring> out;
  std::size_t pos = 0;
  // Ends at the closing empty string or at the end of the data, so a list stored without its
  // closing null still yields its strings.
  while (data && pos + 1 < size) {
    auto s = DecodeUntilNull(data, size, &pos);
    if (s.empty()) break;  // the closing empty string
    out.push_back(std::move(s));
  }
  return out;
}

namespace {
struct RootName {
  const wchar_t* full;
  const wchar_t* abbreviation;
  ULONG_PTR id;
};
constexpr RootName kRoots[] = {
    {L"HKEY_CLASSES_ROOT", L"HKCR", 0x80000000u},
    {L"HKEY_CURRENT_USER", L"HKCU", 0x80000001u},
    {L"HKEY_LOCAL_MACHINE", L"HKLM", 0x80000002u},
};
}  // namespace

bool SplitRegistryPath(std::wstring_view fullPath, HKEY* root, std::wstring* subKey) {
  auto slash = fullPath.find(L'\\');
  auto head = fullPath.substr(0, slash);
  for (const auto& r : kRoots) {
    if (!reg::SameName(head, r.full) && !reg::SameName(head, r.abbreviation)) continue;
    *root = PredefinedKey(r.id);
    subKey->assign(slash == std::wstring_view::npos ? std::wstring_view() : fullPath.substr(slash + 1));
    while (!subKey->empty() && subKey->back() == L'\\') subKey->pop_back();
    return true;
  }
  return false;
}

// Matches the predefined handles alone; for a key that was opened the result is empty, which
// ExportRegText takes as an invalid handle.
std::wstring RootKeyName(HKEY root) {
  for (const auto& r : kRoots)
    if (PredefinedKey(r.id) == root) return r.full;
  return {};
}

void CloseRegistry() { reg::KeyTable::Instance().CloseAll(); }

}  // namespace vl

namespace {

DWORD TypeFlag(DWORD type) {
  switch (type) {
    case REG_NONE:
      return RRF_RT_REG_NONE;
    case REG_SZ:
      return RRF_RT_REG_SZ;
    case REG_EXPAND_SZ:
      return RRF_RT_REG_EXPAND_SZ;
    case REG_BINARY:
      return RRF_RT_REG_BINARY;
    case REG_DWORD:
      return RRF_RT_REG_DWORD;
    case REG_MULTI_SZ:
      return RRF_RT_REG_MULTI_SZ;
    case REG_QWORD:
      return RRF_RT_REG_QWORD;
    default:
      // No flag matches zero, so RegGetValue answers ERROR_UNSUPPORTED_TYPE for such a value
      // whatever the caller allows.
      return 0;
  }
}

// %NAME% replaced by the environment variable; an unknown name stays as written.
std::wstring ExpandEnvironment(const std::wstring& text) {
  std::wstring out;
  std::size_t i = 0;
  while (i < text.size()) {
    auto open = text.find(L'%', i);
    auto close = open == std::wstring::npos ? open : text.find(L'%', open + 1);
    // No pair of percent signs is left, so the rest is copied as it stands.
    if (close == std::wstring::npos) {
      out.append(text, i);
      break;
    }
    out.append(text, i, open - i);
    auto name = vl::reg::Utf8(std::wstring_view(text).substr(open + 1, close - open - 1));
    const char* value = name.empty() ? nullptr : std::getenv(name.c_str());
    if (value) {
      // The value goes straight to the output and is not scanned again, so percent signs inside it
      // are not expanded.
      out += vl::reg::Wide(value);
      i = close + 1;
    } else {
      // In 50%x%TEMP% the name x is unknown: %x is copied, and the scan resumes at the second
      // percent sign, which then opens %TEMP%.
      out.append(text, open, close - open);  // keep the first '%': the second may open a real name
      i = close;
    }
  }
  return out;
}

// Strings come back terminated even when stored without their null.
void EnsureTerminated(DWORD type, std::vector<BYTE>& data) {
  if (data.size() % 2) data.push_back(0);
  // fromEnd counts bytes back from the end: 2 is the last unit, 4 the one before it.
  auto zeroUnitAt = [&](std::size_t fromEnd) {
    return data.size() >= fromEnd && data[data.size() - fromEnd] == 0 && data[data.size() - fromEnd + 1] == 0;
  };
  if (!zeroUnitAt(2)) data.insert(data.end(), {0, 0});
  // A multi-string needs two null units at its end, unless it is the single unit of an empty list.
  // 61 00 00 00 has one and becomes 61 00 00 00 00 00.
  if (type == REG_MULTI_SZ && !(data.size() == 2 || zeroUnitAt(4))) data.insert(data.end(), {0, 0});
}

}  // namespace

LSTATUS RegGetValue(HKEY key, const wchar_t* subKey, const wchar_t* valueName, DWORD flags, LPDWORD type, void* data,
                    LPDWORD dataSize) {
  if ((data && !dataSize) || !(flags & RRF_RT_ANY)) return ERROR_INVALID_PARAMETER;
  // Asking for the unexpanded type alone only makes sense without expansion.
  if ((flags & RRF_RT_ANY) == RRF_RT_REG_EXPAND_SZ && !(flags & RRF_NOEXPAND)) return ERROR_INVALID_PARAMETER;
  // Kept because *dataSize is overwritten with the needed size before the buffer is checked.
  const DWORD bufferSize = dataSize ? *dataSize : 0;
  auto fail = [&](LONG err) {
    // A short buffer is left as it was even with RRF_ZEROONFAILURE; other failures that come
    // through here clear all of it.
    if ((flags & RRF_ZEROONFAILURE) && data && err != ERROR_MORE_DATA) std::memset(data, 0, bufferSize);
    return err;
  };
  HKEY opened = nullptr;
  if (subKey && *subKey)
    if (LONG e = RegOpenKeyEx(key, subKey, 0, KEY_QUERY_VALUE, &opened)) return fail(e);
  DWORD storedType = 0, size = 0;
  HKEY at = opened ? opened : key;
  LONG err = RegQueryValueEx(at, valueName, nullptr, &storedType, nullptr, &size);
  std::vector<BYTE> bytes(size);
  if (!err) err = RegQueryValueEx(at, valueName, nullptr, &storedType, bytes.data(), &size);
  if (opened) RegCloseKey(opened);
  if (err) return fail(err);
  bytes.resize(size);
  DWORD resultType = storedType;
  // Expansion comes before the type check, so an expandable string satisfies a caller that allows
  // only RRF_RT_REG_SZ, and is reported as REG_SZ.
  if (storedType == REG_EXPAND_SZ && !(flags & RRF_NOEXPAND)) {
    bytes = vl::RegStringData(ExpandEnvironment(vl::RegStringFromData(bytes.data(), bytes.size())));
    resultType = REG_SZ;
  }
  if (!(TypeFlag(resultType) & flags)) return fail(ERROR_UNSUPPORTED_TYPE);
  if (resultType == REG_DWORD && bytes.size() != 4) return fail(ERROR_DATATYPE_MISMATCH);
  if (resultType == REG_QWORD && bytes.size() != 8) return fail(ERROR_DATATYPE_MISMATCH);
  // Done before the size is taken, so the size reported to the caller includes the added nulls.
  if (resultType == REG_SZ || resultType == REG_EXPAND_SZ || resultType == REG_MULTI_SZ)
    EnsureTerminated(resultType, bytes);
  if (type) *type = resultType;
  if (!dataSize) return ERROR_SUCCESS;
  const auto needed = static_cast<DWORD>(bytes.size());
  *dataSize = needed;
  if (!data) return ERROR_SUCCESS;
  // Type and needed size are already set at this point, so the caller can allocate and call again.
  if (bufferSize < needed) return fail(ERROR_MORE_DATA);
  std::memcpy(data, bytes.data(), needed);
  return ERROR_SUCCESS;
}
