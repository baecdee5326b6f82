/*
 * Wraps a compiled PCRE2 pattern for searching and replacing in byte strings. Compilation happens
 * once in the constructor, and each call makes and frees its own match data. Without a compiled
 * pattern, Search reports no match and ReplaceAll returns the subject unchanged.
 */
#include "vl/regex.h"

// Must come before the include, since pcre2.h picks the 8-bit function names from it.
#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

namespace vl {

struct Regex::Code {
  pcre2_code* code;
};

Regex::Regex(std::string_view pattern, int flags) {
  int error = 0;
  PCRE2_SIZE offset = 0;
  uint32_t options = (flags & kCaseless) ? PCRE2_CASELESS : 0;
  pcre2_code* code =
      pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern.data()), pattern.size(), options, &error, &offset, nullptr);
  // A pattern that fails to compile raises nothing here; the other methods test code_ instead.
  if (code) code_ = new Code{code};
}

Regex::~Regex() {
  if (code_) pcre2_code_free(code_->code);
  delete code_;
}

bool Regex::Search(std::string_view subject, std::string_view group, std::string* out) const {
  if (!code_) return false;
  int number = 0;
  if (!group.empty()) {
    // The lookup needs a terminated string, which a string_view does not promise.
    std::string name(group);
    number = pcre2_substring_number_from_name(code_->code, reinterpret_cast<PCRE2_SPTR>(name.c_str()));
    if (number < 0) return false;
  }
  pcre2_match_data* match = pcre2_match_data_create_from_pattern(code_->code, nullptr);
  if (!match) return false;
  // A subject that exhausts the match limits counts as no match.
  bool found =
      pcre2_match(code_->code, reinterpret_cast<PCRE2_SPTR>(subject.data()), subject.size(), 0, 0, match, nullptr) > 0;
  if (found && out) {
    PCRE2_SIZE* ovector = pcre2_get_ovector_pointer(match);
    // Offsets come in pairs: group 2 sits in slots 4 and 5, and the whole match in 0 and 1.
    PCRE2_SIZE start = ovector[2 * number], end = ovector[2 * number + 1];
    *out = start == PCRE2_UNSET ? std::string() : std::string(subject.substr(start, end - start));
  }
  pcre2_match_data_free(match);
  return found;
}

std::string Regex::ReplaceAll(std::string_view subject, std::string_view replacement) const {
  if (!code_) return std::string(subject);
  pcre2_match_data* match = pcre2_match_data_create_from_pattern(code_->code, nullptr);
  if (!match) return std::string(subject);
  std::string out;
  PCRE2_SIZE at = 0, copied = 0;
  // Position subject.size() is allowed so an empty match at the end counts: "x*" on "ab" with "-"
  // gives "-a-b-". The replacement goes in literally, with no group references expanded.
  while (at <= subject.size() && pcre2_match(code_->code, reinterpret_cast<PCRE2_SPTR>(subject.data()), subject.size(),
                                             at, 0, match, nullptr) > 0) {
    PCRE2_SIZE* ovector = pcre2_get_ovector_pointer(match);
    out.append(subject.substr(copied, ovector[0] - copied));
    out.append(replacement);
    copied = ovector[1];
    // An empty match must not stall the scan.
    at = ovector[1] > ovector[0] ? ovector[1] : ovector[1] + 1;
  }
  pcre2_match_data_free(match);
  if (copied < subject.size()) out.append(subject.substr(copied));
  return out;
}

}  // namespace vl
