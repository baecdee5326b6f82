// Addresses as Simple MAPI callers hand them over ("user@host" or "SMTP:user@host").
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace vl::mail {

// The bare address when the text is one plain address (an "SMTP:" prefix is dropped), else nothing.
// Refuses anything that could change the header it is written into: spaces, controls, CR/LF,
// angle brackets, commas, quotes, non-ASCII.
std::optional<std::string> NormalizeAddress(std::string_view text);

}  // namespace vl::mail
