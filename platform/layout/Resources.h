// URLs, files and image headers the layout reads for a page: sheets, @import targets, image sizes.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "vl/layout.h"

namespace vl::layout {

// Resolves a reference against a base URL or file path ("file:///a/b.html" + "c.css").
std::string ResolveUrl(std::string_view base, std::string_view ref);
// A local file for a file: URL or plain path; empty for other schemes.
std::string LocalPath(std::string_view url);
// Reads at most maxBytes of a file; nothing when it cannot be read.
std::optional<std::string> ReadFileBytes(const std::string& path, std::size_t maxBytes);
// Writes `@import "x"` as `@import url("x")`, the only form litehtml follows.
std::string NormalizeImports(std::string css);
// The pixel size from a PNG, GIF, JPEG, BMP or WebP header; nothing for anything else.
std::optional<LayoutSize> ProbeImageSize(std::string_view bytes);
// The first maxBytes bytes a data: URL carries (base64 or percent-encoded); nothing for other URLs.
std::optional<std::string> DataUrlBytes(std::string_view url, std::size_t maxBytes);

}  // namespace vl::layout
