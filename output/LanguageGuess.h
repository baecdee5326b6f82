// The language of a text, guessed from how often the commonest short words of each language occur:
// for a page that does not say its language, so the printed copy can be hyphenated by the rules of
// the language it is written in. Only languages both layout engines hyphenate are guessed.
#pragma once

#include <string>
#include <string_view>

// "en", "de", "fr", "es", "it", "nl" or "pt"; empty when the text is too short, or no language
// stands out clearly enough to be sure.
std::wstring GuessLanguage(std::wstring_view text);
