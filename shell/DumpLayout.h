// `vellora dump FILE --layout [--width N]`: the laid-out element tree of a page file.
#pragma once

#include <ostream>
#include <string>

namespace shell {

// One line per element, indented by depth: "tag#id.class x,y wxh" (border box, page coordinates),
// "-" for an element without a box. Returns the exit status; errors go to standard error.
int DumpLayout(const std::string& file, int width, std::ostream& out);

}  // namespace shell
