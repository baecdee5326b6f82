// CSS property names: ids, scripting names, inheritance, initial values and shorthand expansion.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vl::html {

using PropertyId = std::uint16_t;
inline constexpr PropertyId kNoProperty = 0xFFFF;

struct Declaration {
  PropertyId id = kNoProperty;
  std::wstring value;  // as written, trimmed
  bool important = false;
};

// Ids are handed out per name on first sight (process-wide); the known properties come first.
PropertyId PropertyIdOf(std::wstring_view cssName);  // lower-case hyphenated name
std::wstring PropertyName(PropertyId id);            // "background-color"
bool IsInherited(PropertyId id);
// One of the properties this engine knows (longhand or shorthand), as opposed to a name only seen in a sheet.
bool IsKnownProperty(PropertyId id);
// IE's value for an element where no declaration applies (empty when there is none).
const std::wstring& InitialValue(PropertyId id);

// "backgroundColor" -> "background-color", "styleFloat"/"cssFloat" -> "float"; a hyphenated name
// is taken as it is (lower-cased).
std::wstring CssNameFromScripting(std::wstring_view name);

// The longhands a shorthand stands for (empty for a longhand).
const std::vector<PropertyId>& LonghandsOf(PropertyId shorthand);
// Expands one declaration into longhand declarations (a longhand comes back as it is).
void ExpandDeclaration(PropertyId id, std::wstring_view value, bool important, std::vector<Declaration>* out);
// Builds a shorthand's value back from its longhands' values (lookup gives a longhand's value or
// null); empty when a needed part is missing.
template <class Lookup>
std::wstring ComposeShorthand(PropertyId shorthand, Lookup lookup);
std::wstring ComposeShorthandFrom(PropertyId shorthand, const std::vector<const std::wstring*>& parts);

// Parses "a: b; c: d !important" into expanded declarations, in order. Never fails: broken
// declarations are skipped as browsers skip them.
std::vector<Declaration> ParseDeclarations(std::wstring_view text);

// Splits a value on top-level white space (keeps parentheses and quotes together).
std::vector<std::wstring> SplitValue(std::wstring_view value, wchar_t separator = L' ');

template <class Lookup>
std::wstring ComposeShorthand(PropertyId shorthand, Lookup lookup) {
  std::vector<const std::wstring*> parts;
  for (PropertyId p : LonghandsOf(shorthand)) parts.push_back(lookup(p));
  return ComposeShorthandFrom(shorthand, parts);
}

}  // namespace vl::html
