// Text conversions the store needs at its edges (SQLite keeps names as UTF-8; REG_SZ data is UTF-16LE).
#pragma once

#include <string>
#include <string_view>

namespace vl::reg {

std::string Utf8(std::wstring_view wide);
std::wstring Wide(std::string_view utf8);  // invalid sequences become U+FFFD
std::wstring Lower(std::wstring_view s);   // ASCII only, as key and value names compare
bool SameName(std::wstring_view a, std::wstring_view b);

}  // namespace vl::reg
