/*
 * Copies a module's version block into memory and answers later queries from that copy. Open first
 * drops everything from an earlier file, then caches the fixed information and the first
 * translation pair. GetValue builds its lookup path from that pair, so Open has to succeed before
 * any string can be found.
 */
#include "settings/ModuleVersion.h"

#include <cstdio>
#include <cstring>

#include "settings/DataFolder.h"

bool CModuleVersion::Open(const std::wstring& path) {
  block_.clear();
  hasFixed_ = false;
  language_ = 0;
  codePage_ = 1252;
  DWORD handle = 0;
  DWORD size = GetFileVersionInfoSizeW(path.c_str(), &handle);
  if (size == 0) return false;
  block_.resize(size);
  if (!GetFileVersionInfoW(path.c_str(), handle, size, block_.data())) {
    block_.clear();
    return false;
  }
  void* value = nullptr;
  UINT length = 0;
  // The root block is copied only when it is large enough to fill the whole structure.
  if (VerQueryValueW(block_.data(), L"\\", &value, &length) && value && length >= sizeof(VS_FIXEDFILEINFO)) {
    std::memcpy(&fixed_, value, sizeof fixed_);
    hasFixed_ = fixed_.dwSignature == 0xFEEF04BD;
  }
  // The first language and code page pair; a block without one is read as language 0, code page 1252.
  if (VerQueryValueW(block_.data(), L"\\VarFileInfo\\Translation", &value, &length) && value && length >= 4) {
    WORD pair[2];
    std::memcpy(pair, value, sizeof pair);
    language_ = pair[0];
    codePage_ = pair[1];
  }
  return true;
}

bool CModuleVersion::OpenOwnModule() { return Open(LibraryPath()); }

std::wstring CModuleVersion::GetValue(const std::wstring& name) const {
  if (block_.empty()) return {};
  wchar_t sub[300];
  std::swprintf(sub, 300, L"\\StringFileInfo\\%04x%04x\\%ls", language_, codePage_, name.c_str());
  void* value = nullptr;
  UINT length = 0;
  if (!VerQueryValueW(block_.data(), sub, &value, &length) || !value || length == 0) return {};
  // length counts characters including the terminator; never read past it.
  const auto* text = static_cast<const wchar_t*>(value);
  std::size_t n = 0;
  while (n < length && text[n] != L'\0') ++n;
  return std::wstring(text, n);
}
