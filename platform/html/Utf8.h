// Fast UTF-8 <-> wide conversion for the parser and serializer (the input is already valid UTF-8
// when it comes from the parser; anything broken becomes U+FFFD).
#pragma once

#include <string>
#include <string_view>

namespace vl::html {

void AppendUtf8ToWide(std::string_view in, std::wstring* out);
inline std::wstring Utf8ToWide(std::string_view in) {
  std::wstring r;
  AppendUtf8ToWide(in, &r);
  return r;
}
void AppendWideToUtf8(std::wstring_view in, std::string* out);
inline std::string WideToUtf8(std::wstring_view in) {
  std::string r;
  AppendWideToUtf8(in, &r);
  return r;
}

}  // namespace vl::html
