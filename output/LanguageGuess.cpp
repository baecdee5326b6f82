#include "output/LanguageGuess.h"

#include <array>
#include <bit>
#include <unordered_map>
#include <vector>

namespace {

// Enough of a page to tell; a long page is not read to its end.
constexpr std::size_t kMaxWords = 3000;
constexpr std::size_t kMinWords = 20;
// The winner's share of the words, and how far ahead of the next language it must be. A word of
// several languages' lists counts for each of them in part.
constexpr double kMinShare = 0.10;
constexpr double kMinLead = 2.0;

struct Language {
  const wchar_t* code;
  std::vector<const wchar_t*> words;
};

const std::array<Language, 7>& Languages() {
  static const std::array<Language, 7> languages{{
      {L"en", {L"the",  L"and", L"of",   L"to",   L"is",    L"that", L"it",  L"with", L"was", L"for",
               L"this", L"are", L"have", L"from", L"which", L"be",   L"not", L"they", L"his", L"by"}},
      {L"de", {L"der", L"die", L"und", L"das", L"nicht", L"ist", L"ein",  L"eine", L"mit", L"sich",
               L"auf", L"dem", L"den", L"von", L"zu",    L"für", L"auch", L"es",   L"wir", L"im"}},
      {L"fr", {L"le",  L"la",   L"les",  L"et",  L"des", L"est", L"une",  L"un", L"du", L"que",
               L"qui", L"dans", L"pour", L"pas", L"sur", L"au",  L"avec", L"ce", L"il", L"sont"}},
      {L"es", {L"el", L"la",  L"los", L"las",  L"y",   L"que", L"de", L"en", L"un", L"una",
               L"es", L"por", L"con", L"para", L"del", L"se",  L"no", L"su", L"al", L"lo"}},
      {L"it", {L"il",   L"di",  L"che", L"e",     L"la",  L"le", L"un",  L"una", L"per", L"non",
               L"sono", L"con", L"del", L"della", L"gli", L"è",  L"nel", L"si",  L"da",  L"ma"}},
      {L"nl", {L"de",   L"het", L"een", L"en",  L"van",  L"is",    L"dat", L"niet", L"op",  L"te",    L"zijn", L"met",
               L"voor", L"er",  L"aan", L"ook", L"maar", L"wordt", L"bij", L"naar", L"dit", L"heeft", L"hij"}},
      {L"pt", {L"o",  L"a",   L"os",   L"as",  L"de",  L"que", L"e",  L"do", L"da",  L"em",
               L"um", L"uma", L"para", L"com", L"não", L"é",   L"no", L"na", L"por", L"dos"}},
  }};
  return languages;
}

// Each stop word with the languages (bits by index) it belongs to.
const std::unordered_map<std::wstring, unsigned>& StopWords() {
  static const std::unordered_map<std::wstring, unsigned> words = [] {
    std::unordered_map<std::wstring, unsigned> out;
    for (std::size_t i = 0; i < Languages().size(); ++i)
      for (const wchar_t* w : Languages()[i].words) out[w] |= 1u << i;
    return out;
  }();
  return words;
}

// Letters of the Latin scripts these languages are written in, whatever the process's locale.
bool IsLetter(wchar_t c) {
  return (c >= L'a' && c <= L'z') || (c >= L'A' && c <= L'Z') || (c >= 0xC0 && c <= 0x24F && c != 0xD7 && c != 0xF7);
}

wchar_t Lower(wchar_t c) {
  if ((c >= L'A' && c <= L'Z') || (c >= 0xC0 && c <= 0xDE && c != 0xD7)) return static_cast<wchar_t>(c + 0x20);
  return c;
}

}  // namespace

std::wstring GuessLanguage(std::wstring_view text) {
  const auto& stop = StopWords();
  std::array<double, 7> hits{};
  std::size_t words = 0;
  std::wstring word;
  auto count = [&] {
    if (word.empty()) return;
    ++words;
    if (auto it = stop.find(word); it != stop.end()) {
      const double share = 1.0 / std::popcount(it->second);
      for (std::size_t i = 0; i < hits.size(); ++i)
        if (it->second & (1u << i)) hits[i] += share;
    }
    word.clear();
  };
  for (std::size_t i = 0; i < text.size() && words < kMaxWords; ++i) {
    const wchar_t c = text[i];
    if (IsLetter(c)) word += Lower(c);
    else count();
  }
  count();
  if (words < kMinWords) return {};
  double best = 0, second = 0;
  std::size_t at = 0;
  for (std::size_t i = 0; i < hits.size(); ++i) {
    if (hits[i] > best) {
      second = best;
      best = hits[i];
      at = i;
    } else if (hits[i] > second) {
      second = hits[i];
    }
  }
  if (best < kMinShare * static_cast<double>(words) || best < kMinLead * second) return {};
  return Languages()[at].code;
}
