// Regular expressions with Perl syntax and named groups (PCRE2 underneath), for the add-on.
// A compiled expression is immutable: any number of threads may search with it at once.
#pragma once

#include <memory>
#include <string>
#include <string_view>

namespace vl {

class Regex {
 public:
  enum Flags { kNone = 0, kCaseless = 1 };

  explicit Regex(std::string_view pattern, int flags = kNone);
  ~Regex();
  Regex(const Regex&) = delete;
  Regex& operator=(const Regex&) = delete;

  bool Valid() const { return code_ != nullptr; }
  // Searches bytes for the first match; on success *out gets the named group's text (the whole
  // match when group is empty; "" when the group took no part). False when nothing matches.
  bool Search(std::string_view subject, std::string_view group, std::string* out) const;
  // Every non-overlapping match replaced by the literal text replacement; subject unchanged when
  // nothing matches or the expression is invalid.
  std::string ReplaceAll(std::string_view subject, std::string_view replacement) const;

 private:
  struct Code;
  Code* code_ = nullptr;
};

}  // namespace vl
