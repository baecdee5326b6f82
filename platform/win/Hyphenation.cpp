#include "vl/hyphenation.h"

#include <hyphen.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "vl/text.h"

namespace vl {
namespace {

constexpr wchar_t kSoftHyphen = 0x00AD;
constexpr std::size_t kShortestWord = 6;
// Past this a run of letters is no word of any of our languages (a hash, a joined name); it is left
// alone, which also keeps the work per word bounded.
constexpr std::size_t kLongestWord = 48;
constexpr const char* kDictionaryFolder = "/usr/share/hyphen";

struct Dictionary {
  HyphenDict* dict = nullptr;
  bool utf8 = false;
  ~Dictionary() {
    if (dict) hnj_hyphen_free(dict);
  }
};

std::mutex gMutex;
// File -> its dictionary (none when it does not load); name ("de_DE", "en") -> the file's.
std::map<std::string, std::unique_ptr<Dictionary>> gDictionaries;
std::map<std::string, Dictionary*> gNames;

bool AsciiLetters(std::wstring_view s, std::size_t min, std::size_t max) {
  if (s.size() < min || s.size() > max) return false;
  for (wchar_t c : s)
    if (!((c >= L'a' && c <= L'z') || (c >= L'A' && c <= L'Z'))) return false;
  return true;
}

// The file names a tag may have, the region's first: "pt-BR" -> "pt_BR", "pt". Anything but letters
// gives none, so a tag never reaches the file system as a path.
std::vector<std::string> DictionaryNames(std::wstring_view tag) {
  const std::size_t dash = tag.find_first_of(L"-_");
  const std::wstring_view language = tag.substr(0, dash);
  if (!AsciiLetters(language, 2, 3)) return {};
  std::string lang;
  for (wchar_t c : language) lang += static_cast<char>(c | 0x20);
  std::vector<std::string> names;
  if (dash != std::wstring_view::npos) {
    std::wstring_view region = tag.substr(dash + 1);
    region = region.substr(0, region.find_first_of(L"-_"));
    if (AsciiLetters(region, 2, 2)) {
      std::string r;
      for (wchar_t c : region) r += static_cast<char>(c & ~0x20);
      names.push_back(lang + "_" + r);
    }
  }
  names.push_back(lang);
  return names;
}

// Caller holds gMutex.
Dictionary* Load(const std::string& name) {
  auto it = gNames.find(name);
  if (it != gNames.end()) return it->second;
  // Regions share one file through links ("de_CH" -> "de_DE"): each file is read once.
  std::error_code ec;
  const std::string path =
      std::filesystem::canonical(std::string(kDictionaryFolder) + "/hyph_" + name + ".dic", ec).string();
  if (ec) return gNames.emplace(name, nullptr).first->second;
  if (auto file = gDictionaries.find(path); file != gDictionaries.end())
    return gNames.emplace(name, file->second.get()).first->second;
  std::unique_ptr<Dictionary> loaded;
  if (std::filesystem::is_regular_file(path, ec)) {
    if (HyphenDict* dict = hnj_hyphen_load(path.c_str())) {
      loaded = std::make_unique<Dictionary>();
      loaded->dict = dict;
      loaded->utf8 = dict->utf8 != 0;
    }
  }
  Dictionary* d = gDictionaries.emplace(path, std::move(loaded)).first->second.get();
  return gNames.emplace(name, d).first->second;
}

Dictionary* Find(std::wstring_view tag) {
  for (const std::string& name : DictionaryNames(tag))
    if (Dictionary* d = Load(name)) return d;
  return nullptr;
}

// Letters of the Latin, Greek and Cyrillic scripts: what the dictionaries we read are written in.
bool IsLetter(wchar_t c) {
  if ((c >= L'a' && c <= L'z') || (c >= L'A' && c <= L'Z')) return true;
  if (c >= 0xC0 && c <= 0x24F) return c != 0xD7 && c != 0xF7;
  return (c >= 0x370 && c <= 0x3FF && c != 0x37E && c != 0x387) || (c >= 0x400 && c <= 0x4FF);
}

wchar_t Lower(wchar_t c) {
  if ((c >= L'A' && c <= L'Z') || (c >= 0xC0 && c <= 0xDE && c != 0xD7)) return c + 0x20;
  return c;
}

// The break positions of one word (after character i when breaks[i]); false when the dictionary
// cannot spell it or offers none.
bool Breaks(const Dictionary& d, std::wstring_view word, std::vector<char>* breaks) {
  std::string bytes;
  for (wchar_t c : word) {
    const wchar_t low = Lower(c);
    if (d.utf8) {
      AppendUtf8(bytes, static_cast<char32_t>(low));
    } else {
      if (low > 0xFF) return false;  // the dictionary's 8-bit alphabet has no such letter
      bytes += static_cast<char>(low);
    }
  }
  std::vector<char> hyphens(bytes.size() + 5, '0');
  char** rep = nullptr;
  int* pos = nullptr;
  int* cut = nullptr;
  const int failed = hnj_hyphen_hyphenate3(d.dict, bytes.data(), static_cast<int>(bytes.size()), hyphens.data(),
                                           nullptr, &rep, &pos, &cut, 2, 3, 2, 2);
  bool any = false;
  breaks->assign(word.size(), 0);
  if (!failed) {
    // Past the last character (or the letter run) nothing is read; the tables are indexed by character.
    for (std::size_t i = 0; i + 1 < word.size(); ++i) {
      // A break that changes the spelling around it (old German "ck") cannot be written as a soft hyphen.
      if ((hyphens[i] & 1) && !(rep && rep[i])) {
        (*breaks)[i] = 1;
        any = true;
      }
    }
  }
  if (rep) {
    for (std::size_t i = 0; i < bytes.size(); ++i) std::free(rep[i]);
    std::free(rep);
  }
  std::free(pos);
  std::free(cut);
  return any;
}

bool IsSpace(wchar_t c) { return c == L' ' || c == L'\t' || c == L'\n' || c == L'\r' || c == L'\f' || c == 0xA0; }

// A word a reader types rather than reads: an address, an e-mail, a number, or one already broken.
bool LeaveAlone(std::wstring_view token) {
  if (token.find(kSoftHyphen) != std::wstring_view::npos || token.find(L'@') != std::wstring_view::npos ||
      token.find(L"://") != std::wstring_view::npos || token.find(L'/') != std::wstring_view::npos ||
      token.find(L'\\') != std::wstring_view::npos)
    return true;
  for (std::size_t i = 0; i < token.size(); ++i) {
    if (token[i] >= L'0' && token[i] <= L'9') return true;
    // "www.example.org", "file.txt": a dot between letters is a name, not the end of a sentence.
    if (token[i] == L'.' && i > 0 && i + 1 < token.size() && IsLetter(token[i - 1]) && IsLetter(token[i + 1]))
      return true;
  }
  return false;
}

void HyphenateToken(const Dictionary& d, std::wstring_view token, std::wstring* out) {
  std::vector<char> breaks;
  std::size_t i = 0;
  while (i < token.size()) {
    if (!IsLetter(token[i])) {
      *out += token[i++];
      continue;
    }
    std::size_t end = i;
    while (end < token.size() && IsLetter(token[end])) ++end;
    const std::wstring_view word = token.substr(i, end - i);
    if (word.size() >= kShortestWord && word.size() <= kLongestWord && Breaks(d, word, &breaks)) {
      for (std::size_t k = 0; k < word.size(); ++k) {
        *out += word[k];
        if (breaks[k]) *out += kSoftHyphen;
      }
    } else {
      *out += word;
    }
    i = end;
  }
}

}  // namespace

bool CanHyphenate(std::wstring_view language) {
  std::lock_guard lock(gMutex);
  return Find(language) != nullptr;
}

std::wstring Hyphenate(std::wstring_view text, std::wstring_view language) {
  // The dictionaries are shared; one text at a time keeps them safe whatever the library does inside.
  std::lock_guard lock(gMutex);
  const Dictionary* d = Find(language);
  if (!d) return std::wstring(text);
  std::wstring out;
  out.reserve(text.size() + text.size() / 8);
  std::size_t i = 0;
  while (i < text.size()) {
    if (IsSpace(text[i])) {
      out += text[i++];
      continue;
    }
    std::size_t end = i;
    while (end < text.size() && !IsSpace(text[end])) ++end;
    const std::wstring_view token = text.substr(i, end - i);
    if (LeaveAlone(token)) out += token;
    else HyphenateToken(*d, token, &out);
    i = end;
  }
  return out;
}

}  // namespace vl
