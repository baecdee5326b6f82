// Encodings of mail headers and bodies: base64, RFC 2047 encoded words, RFC 2231 parameters.
#pragma once

#include <string>
#include <string_view>

namespace vl::mail {

// Base64 of the bytes, in lines of 76 characters each ended by CRLF.
std::string Base64Lines(std::string_view bytes);

// True when the text can stand in a header as it is: printable ASCII, no CR/LF or other controls.
bool IsPlainHeaderText(std::string_view utf8);

// Control characters (CR, LF, TAB, ...) become spaces, so that a value can never start a new header line.
std::string FlattenControls(std::string_view utf8);

// Header value text: as it is when plain and short enough for one line after `used` characters,
// else UTF-8 encoded words folded with CRLF SP. Never contains a bare CR or LF.
std::string EncodeHeaderText(std::string_view utf8, std::size_t used);

// A display name for an address header: a quoted string when plain, else encoded words.
std::string EncodePhrase(std::string_view utf8);

// Control characters become spaces; then `name="value"` when plain, else `name*=UTF-8''percent-encoded` (RFC 2231).
std::string EncodeParameter(std::string_view name, std::string_view value);

}  // namespace vl::mail
