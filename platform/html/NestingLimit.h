// gumbo's tree construction slows down with the square of the nesting depth (each start tag
// searches the stack of open elements). Before parsing, start tags that would open elements
// deeper than a browser would keep are dropped, as browsers flatten absurdly deep trees.
#pragma once

#include <string>
#include <string_view>

namespace vl::html {

inline constexpr std::size_t kMaxNesting = 400;

// The markup with over-deep start tags removed; `out` is left empty when nothing had to go.
bool LimitNesting(std::string_view html, std::string* out, std::size_t maxDepth = kMaxNesting);

}  // namespace vl::html
