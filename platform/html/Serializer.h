// HTML serialization as innerHTML and outerHTML give it: lower-case names, quoted attributes,
// void elements without end tags, raw-text elements unescaped.
#pragma once

#include <string>

#include "Node.h"

namespace vl::html {

std::wstring OuterHtml(const Node& node);
std::wstring InnerHtml(const Node& node);
void AppendOuterHtml(const Node& node, std::wstring* out);

}  // namespace vl::html
