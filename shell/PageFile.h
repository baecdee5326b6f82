// Opens a page file as our document, ready to lay out: its URL, viewport and local resources.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "../platform/html/Document.h"

namespace shell {

// Pages and files read from disk are at most this big: outside input never exhausts memory.
inline constexpr std::uintmax_t kMaxLocalFileBytes = std::uintmax_t{256} << 20;
// Why `path` cannot be read as a page or data file (missing, a directory, a pipe or device, too
// big); empty when it can.
std::string LocalFileProblem(const std::string& path);
// The whole file; false with the reason in *error (as LocalFileProblem says, or a read failure).
bool ReadLocalFile(const std::string& path, std::string* bytes, std::string* error);

// Null, with a message on standard error, when the file cannot be read.
vl::html::Ref<vl::html::Document> OpenPageFile(const std::string& file, int width, int height = 768);
// "--width N" from the arguments (removed from them); fallback when absent, -1 when malformed.
int TakeWidth(std::vector<std::string>& args, int fallback);

}  // namespace shell
