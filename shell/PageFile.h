// Opens a page file as our document, ready to lay out: its URL, viewport and local resources.
#pragma once

#include <string>

#include "../platform/html/Document.h"

namespace shell {

// Null, with a message on standard error, when the file cannot be read.
vl::html::Ref<vl::html::Document> OpenPageFile(const std::string& file, int width, int height = 768);
// "--width N" from the arguments (removed from them); fallback when absent, -1 when malformed.
int TakeWidth(std::vector<std::string>& args, int fallback);

}  // namespace shell
