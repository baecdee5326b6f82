// The person's page, its script and style, compiled into the program (serve/web/).
#pragma once

#include <cstddef>
#include <string_view>

namespace shell::serve {

struct WebAsset {
  const char* name;
  const unsigned char* data;
  std::size_t size;
};

// The asset of that file name ("index.html"), or null.
const WebAsset* FindWebAsset(std::string_view name);

}  // namespace shell::serve
