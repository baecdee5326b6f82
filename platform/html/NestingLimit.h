// What gumbo must not see, taken out before it parses:
// - its tree construction slows down with the square of the nesting depth (each start tag searches
//   the stack of open elements): start tags that would open elements deeper than a browser would
//   keep are dropped, as browsers flatten absurdly deep trees;
// - its tokenizer checks each attribute against all earlier ones of the tag (a tag with 100 000
//   attributes took 49 s), and after dropping a repeated attribute it runs the next one's name into
//   the dropped one's ("x y" became "xy"): repeated attributes are removed here, as browsers ignore
//   them, and attributes past kMaxAttributes on one element are dropped.
#pragma once

#include <string>
#include <string_view>

namespace vl::html {

inline constexpr std::size_t kMaxNesting = 400;
inline constexpr std::size_t kMaxAttributes = 1000;

// The markup with over-deep start tags and surplus attributes removed; false, and `out` left empty,
// when nothing had to go.
bool LimitNesting(std::string_view html, std::string* out, std::size_t maxDepth = kMaxNesting);

}  // namespace vl::html
