// innerText by the rendered-text rules, from display values alone (no layout needed): block
// boundaries give line breaks, paragraphs a blank line, cells tabs, hidden content nothing.
#pragma once

#include <string>

#include "Geometry.h"
#include "Node.h"

namespace vl::html {

std::wstring InnerText(const Node& root);
// The text between two boundaries inside root (a text range's text).
std::wstring RangeText(const Node& root, const Boundary& start, const Boundary& end);

}  // namespace vl::html
