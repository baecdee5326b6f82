// Hyphenation by language: soft hyphens (U+00AD) where a word may break at the end of a line, from
// the system's hyphenation dictionaries, for engines that do not hyphenate on their own.
#pragma once

#include <string>
#include <string_view>

namespace vl {

// Whether a dictionary exists for a language tag ("de", "en-GB", "pt-BR"); the region's own first,
// else the language's.
bool CanHyphenate(std::wstring_view language);

// text with soft hyphens in its words of at least six letters. Words with digits, addresses (URLs,
// e-mail) and words already carrying a soft hyphen are left alone, as are words too long to be
// words. No dictionary for the language: text unchanged. Thread-safe; each dictionary is read once.
std::wstring Hyphenate(std::wstring_view text, std::wstring_view language);

}  // namespace vl
