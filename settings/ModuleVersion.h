// Reads the version block of a module file: the fixed information, the first translation and
// the string values ("ProductName", "ProductVersion", "LegalCopyright").
#pragma once

#include <string>
#include <vector>

#include "vl/winsystem.h"

class CModuleVersion {
 public:
  CModuleVersion() = default;
  // Reads the block of the file at path; false when it has none (then every value is empty).
  bool Open(const std::wstring& path);
  // The library's own file.
  bool OpenOwnModule();

  // Valid only when the block's fixed information carries the signature 0xFEEF04BD.
  bool HasFixedInfo() const { return hasFixed_; }
  const VS_FIXEDFILEINFO& FixedInfo() const { return fixed_; }
  WORD Language() const { return language_; }
  WORD CodePage() const { return codePage_; }
  // "\StringFileInfo\<language><code page>\<name>", empty when absent.
  std::wstring GetValue(const std::wstring& name) const;

 private:
  std::vector<BYTE> block_;
  VS_FIXEDFILEINFO fixed_{};
  bool hasFixed_ = false;
  WORD language_ = 0;
  WORD codePage_ = 1252;
};
