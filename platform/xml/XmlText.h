// Byte-level checks and conversions done before and after pugixml sees a document: pugixml is
// lenient where a conforming parser must refuse (bad encodings, stray '&', control characters).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace vl::xml {

struct TextError {
  std::size_t offset = 0;  // in the text being checked
  std::wstring reason;
};

// Turns file bytes into UTF-8 by byte-order mark, UTF-16 signature or encoding declaration.
// Fails for unknown encodings and bytes that are not valid in theirs.
bool DecodeDocumentBytes(std::string_view bytes, std::string* utf8, TextError* error);

// Checks that text is valid UTF-8 made of XML characters only (no NUL, no C0 controls other
// than tab, CR and LF, no U+FFFE/U+FFFF).
bool CheckXmlCharacters(std::string_view utf8, TextError* error);

// Replaces the five predefined entities and character references. Any other '&' is refused,
// and so is a reference to a character that XML does not allow. When forbidLessThan is set a
// raw '<' is refused too (attribute values).
bool DecodeReferences(std::string_view raw, std::string* out, bool forbidLessThan, TextError* error);

}  // namespace vl::xml
