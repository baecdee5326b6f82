// The text a module's TYPELIB resource holds (format in vl/typelib.h), read into its entries.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "vl/typelib.h"

namespace vl::win {

struct TypeDescription {
  TYPEKIND kind = TKIND_INTERFACE;
  GUID guid;
  std::wstring name;
  WORD flags = 0;  // TYPEFLAG_*
  // Dual and automation interfaces are the ones registered under Interface.
  bool Registered() const { return (flags & (TYPEFLAG_FDUAL | TYPEFLAG_FOLEAUTOMATION)) != 0; }
};

struct TypeLibraryDescription {
  GUID libid;
  std::wstring name, help;
  WORD major = 0, minor = 0;
  std::vector<TypeDescription> types;
};

// False for anything but one library line and well-formed entries with distinct ids.
bool ParseTypeLibraryDescription(std::string_view text, TypeLibraryDescription* out);

}  // namespace vl::win
