// Reads a named section of an ELF file (how a module's resources are found in the library file).
#pragma once

#include <string>

namespace vl::win {
// False when the file cannot be read, is not a 64-bit little-endian ELF file or has no such section.
bool ReadElfSection(const std::string& path, const std::string& section, std::string* out);
}  // namespace vl::win
