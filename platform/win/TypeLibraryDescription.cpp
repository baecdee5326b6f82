/*
 * Parses the line-based text of a type library into its name, version and types, refusing the
 * whole text on the first bad line. ParseTypeLibraryDescription cuts and trims the lines,
 * ParseLine reads the three leading words that entries share (kind, id, name), and the rest of the
 * line is read according to the kind. Conditions that span lines are checked at the end: a library
 * line must have been seen and the ids must differ. The library line may come after types, as no
 * order is enforced.
 */
#include "TypeLibraryDescription.h"

#include <set>

#include "vl/text.h"

namespace vl::win {
namespace {

// A type library holds at most this many types (indexes are counted in 16 bits).
constexpr std::size_t kMaxTypes = 0xFFFF;

// Takes up to count words and leaves the remainder in *rest with its inner spacing intact, which
// the help text relies on. With count 1, "1.2  My  help" gives the word "1.2" and the rest "My
// help".
std::vector<std::string_view> Words(std::string_view line, std::size_t count, std::string_view* rest) {
  std::vector<std::string_view> words;
  std::size_t at = 0;
  while (words.size() < count) {
    at = line.find_first_not_of(" \t", at);
    if (at == std::string_view::npos) break;
    std::size_t end = line.find_first_of(" \t", at);
    if (end == std::string_view::npos) end = line.size();
    words.push_back(line.substr(at, end - at));
    at = end;
  }
  at = line.find_first_not_of(" \t", std::min(at, line.size()));
  *rest = at == std::string_view::npos ? std::string_view() : line.substr(at);
  return words;
}

bool IsName(std::string_view word) {
  if (word.empty() || (word[0] >= '0' && word[0] <= '9')) return false;
  for (char c : word)
    if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_')) return false;
  return true;
}

bool ParseWord16(std::string_view digits, WORD* out) {
  // Five digits keep value at 99999 or less, so the sum can't overflow before the range check;
  // "65536" gets through the loop and fails there.
  if (digits.empty() || digits.size() > 5) return false;
  unsigned value = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + static_cast<unsigned>(c - '0');
  }
  if (value > 0xFFFF) return false;
  *out = static_cast<WORD>(value);
  return true;
}

bool ParseVersion(std::string_view word, WORD* major, WORD* minor) {
  std::size_t dot = word.find('.');
  return dot != std::string_view::npos && ParseWord16(word.substr(0, dot), major) &&
         ParseWord16(word.substr(dot + 1), minor);
}

bool ParseGuid(std::string_view word, GUID* out) {
  // 38 characters are the 36 of a GUID plus its braces.
  return word.size() == 38 && word.front() == '{' && vl::GuidFromString(vl::FromUtf8(std::string(word)), out);
}

bool ParseInterfaceFlags(std::string_view rest, TypeDescription* type) {
  type->kind = TKIND_INTERFACE;
  std::string_view more;
  // A text can't hold more words than characters, so this count takes them all and leaves nothing
  // in more.
  for (std::string_view word : Words(rest, rest.size(), &more)) {
    if (word == "dual") type->flags |= TYPEFLAG_FDUAL | TYPEFLAG_FOLEAUTOMATION | TYPEFLAG_FDISPATCHABLE;
    else if (word == "oleautomation") type->flags |= TYPEFLAG_FOLEAUTOMATION;
    else return false;
  }
  // A dual interface is seen first from its dispatch side, as a compiled library shows it.
  if (type->flags & TYPEFLAG_FDUAL) type->kind = TKIND_DISPATCH;
  return true;
}

// Blank lines and lines starting with '#' succeed without adding anything. A line such as "library
// {id} Name 1.2 Some help" gives major 1, minor 2 and the help "Some help".
bool ParseLine(std::string_view line, TypeLibraryDescription* out, bool* sawLibrary) {
  std::string_view rest;
  std::vector<std::string_view> w = Words(line, 3, &rest);
  if (w.empty() || w[0][0] == '#') return true;
  if (w.size() < 3) return false;
  GUID guid;
  if (!ParseGuid(w[1], &guid) || !IsName(w[2])) return false;
  if (w[0] == "library") {
    if (*sawLibrary) return false;
    *sawLibrary = true;
    std::string_view help;
    std::vector<std::string_view> version = Words(rest, 1, &help);
    if (version.size() != 1 || !ParseVersion(version[0], &out->major, &out->minor)) return false;
    out->libid = guid;
    out->name = vl::FromUtf8(std::string(w[2]));
    out->help = vl::FromUtf8(std::string(help));
    return true;
  }
  TypeDescription type;
  type.guid = guid;
  type.name = vl::FromUtf8(std::string(w[2]));
  if (w[0] == "interface") {
    if (!ParseInterfaceFlags(rest, &type)) return false;
  } else if (w[0] == "coclass") {
    // A coclass takes no flags, so further words make the line invalid.
    if (!rest.empty()) return false;
    type.kind = TKIND_COCLASS;
    type.flags = TYPEFLAG_FCANCREATE;
  } else {
    return false;
  }
  if (out->types.size() >= kMaxTypes) return false;
  out->types.push_back(std::move(type));
  return true;
}

}  // namespace

bool ParseTypeLibraryDescription(std::string_view text, TypeLibraryDescription* out) {
  // Parsing fills a local object, so *out is untouched when the text is refused.
  TypeLibraryDescription d;
  bool sawLibrary = false;
  std::size_t start = 0;
  // The <= lets the empty line after a final newline through, which ParseLine accepts; start then
  // becomes size + 1 and the loop ends.
  while (start <= text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(start, end - start);
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t')) line.remove_suffix(1);
    if (line.find('\0') != std::string_view::npos || !ParseLine(line, &d, &sawLibrary)) return false;
    start = end + 1;
  }
  if (!sawLibrary) return false;
  // The set starts with the library's own id, so a type that reuses it is refused as well.
  std::set<GUID> ids{d.libid};
  for (const auto& type : d.types)
    if (!ids.insert(type.guid).second) return false;
  *out = std::move(d);
  return true;
}

}  // namespace vl::win
