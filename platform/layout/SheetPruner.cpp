#include "SheetPruner.h"

#include <algorithm>
#include <cctype>
#include <optional>
#include <vector>

namespace vl::layout {

namespace {

std::string Lower(std::string_view s) {
  std::string r(s);
  for (char& c : r) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return r;
}

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }
bool IsAlpha(char c) { return std::isalpha(static_cast<unsigned char>(c)) != 0; }
bool IsIdentStart(char c) { return IsAlpha(c) || c == '_' || c == '-' || static_cast<unsigned char>(c) >= 0x80; }
bool IsIdent(char c) { return IsIdentStart(c) || std::isdigit(static_cast<unsigned char>(c)); }

}  // namespace

bool IsRawText(std::string_view tag) {
  for (std::string_view raw :
       {"script", "style", "textarea", "title", "xmp", "iframe", "noembed", "noframes", "plaintext"})
    if (tag.size() == raw.size() && FindCaseless(tag, raw, 0) == 0) return true;
  return false;
}

std::size_t FindCaseless(std::string_view hay, std::string_view needle, std::size_t from) {
  for (std::size_t i = from; i + needle.size() <= hay.size(); ++i) {
    std::size_t k = 0;
    while (k < needle.size() && std::tolower(static_cast<unsigned char>(hay[i + k])) == needle[k]) ++k;
    if (k == needle.size()) return i;
  }
  return std::string_view::npos;
}

SelectorVocabulary::SelectorVocabulary(std::string_view m) : complete_(true) {
  std::size_t i = 0;
  while ((i = m.find('<', i)) != std::string_view::npos) {
    if (m.compare(i, 4, "<!--") == 0) {
      const std::size_t end = m.find("-->", i + 4);
      i = end == std::string_view::npos ? m.size() : end + 3;
      continue;
    }
    if (i + 1 >= m.size() || !IsAlpha(m[i + 1])) {
      ++i;  // an end tag, a doctype or a lone '<': no names in them
      continue;
    }
    std::size_t j = i + 1;
    while (j < m.size() && !IsSpace(m[j]) && m[j] != '>' && m[j] != '/') ++j;
    const std::string tag = Lower(m.substr(i + 1, j - i - 1));
    // Attributes as the tokenizer reads them: name, optional '=' and a quoted or bare value.
    while (j < m.size() && m[j] != '>') {
      if (IsSpace(m[j]) || m[j] == '/') {
        ++j;
        continue;
      }
      const std::size_t nameStart = j;
      while (j < m.size() && !IsSpace(m[j]) && m[j] != '>' && m[j] != '=' && (j == nameStart || m[j] != '/')) ++j;
      const std::string_view name = m.substr(nameStart, j - nameStart);
      while (j < m.size() && IsSpace(m[j])) ++j;
      if (j >= m.size() || m[j] != '=') continue;
      ++j;
      while (j < m.size() && IsSpace(m[j])) ++j;
      std::string_view value;
      if (j < m.size() && (m[j] == '"' || m[j] == '\'')) {
        const std::size_t close = m.find(m[j], j + 1);
        const std::size_t end = close == std::string_view::npos ? m.size() : close;
        value = m.substr(j + 1, end - j - 1);
        j = end == m.size() ? end : end + 1;
      } else {
        const std::size_t start = j;
        while (j < m.size() && !IsSpace(m[j]) && m[j] != '>') ++j;
        value = m.substr(start, j - start);
      }
      Attribute(name, value);
    }
    i = j;
    if (IsRawText(tag)) {
      const std::size_t close = FindCaseless(m, "</" + tag, i);
      i = close == std::string_view::npos ? m.size() : close;
    }
  }
}

void SelectorVocabulary::Attribute(std::string_view name, std::string_view value) {
  const std::string lowered = Lower(name);
  const bool isClass = lowered == "class", isId = lowered == "id";
  if (!isClass && !isId) return;
  if (value.find('&') != std::string_view::npos) complete_ = false;  // a character reference we do not decode
  const std::string v = Lower(value);
  std::size_t i = 0;
  while (i < v.size()) {
    while (i < v.size() && IsSpace(v[i])) ++i;
    std::size_t j = i;
    while (j < v.size() && !IsSpace(v[j])) ++j;
    if (j > i) (isClass ? classes_ : ids_).emplace(v.substr(i, j - i));
    i = j;
  }
  if (isId) ids_.emplace(v);
}

bool SelectorVocabulary::HasClass(std::string_view name) const { return !complete_ || classes_.count(Lower(name)); }
bool SelectorVocabulary::HasId(std::string_view name) const { return !complete_ || ids_.count(Lower(name)); }

namespace {

// Walks CSS text honouring comments, strings and nesting.
class CssScanner {
 public:
  explicit CssScanner(std::string_view css) : s_(css) {}
  std::size_t pos = 0;
  bool atEnd() const { return pos >= s_.size(); }
  char peek() const { return s_[pos]; }

  // Skips a comment or string starting at pos; false when there is none there.
  bool SkipOpaque() {
    if (s_.compare(pos, 2, "/*") == 0) {
      const std::size_t end = s_.find("*/", pos + 2);
      pos = end == std::string_view::npos ? s_.size() : end + 2;
      return true;
    }
    if (peek() == '"' || peek() == '\'') {
      const char q = peek();
      for (++pos; pos < s_.size() && s_[pos] != q && s_[pos] != '\n'; ++pos)
        if (s_[pos] == '\\') ++pos;
      pos = std::min(pos + 1, s_.size());
      return true;
    }
    return false;
  }

  // Moves to the first of `stops` at nesting depth 0 (outside (), {} and, with brackets, []); false at
  // the end or at a closer that was never opened.
  bool SkipTo(std::string_view stops, bool brackets = true) {
    int depth = 0;
    while (!atEnd()) {
      if (SkipOpaque()) continue;
      const char c = peek();
      if (depth == 0 && stops.find(c) != std::string_view::npos) return true;
      if (c == '(' || c == '{' || (brackets && c == '[')) ++depth;
      if ((c == ')' || c == '}' || (brackets && c == ']')) && --depth < 0) return false;
      ++pos;
    }
    return false;
  }

  // From just after a '{' to just after its matching '}'; false when the block never closes.
  bool SkipBlock() {
    if (!SkipTo("}")) return false;
    ++pos;
    return true;
  }

 private:
  std::string_view s_;
};

// What one selector needs: each class and id outside functional pseudo-classes and attribute tests.
// Nothing when it cannot be read for sure.
bool CanMatch(std::string_view sel, const SelectorVocabulary& words) {
  if (sel.find('\\') != std::string_view::npos) return true;
  int depth = 0;
  for (std::size_t i = 0; i < sel.size(); ++i) {
    const char c = sel[i];
    if (c == '"' || c == '\'') {
      const std::size_t close = sel.find(c, i + 1);
      if (close == std::string_view::npos) return true;
      i = close;
      continue;
    }
    if (c == '(' || c == '[') ++depth;
    if (c == ')' || c == ']') --depth;
    if (depth != 0 || (c != '.' && c != '#')) continue;
    if (i + 1 >= sel.size() || !IsIdentStart(sel[i + 1])) return true;  // not a name we understand
    std::size_t j = i + 1;
    while (j < sel.size() && IsIdent(sel[j])) ++j;
    const std::string_view name = sel.substr(i + 1, j - i - 1);
    if (c == '.' ? !words.HasClass(name) : !words.HasId(name)) return false;
    i = j - 1;
  }
  return true;
}

bool AnyCanMatch(std::string_view prelude, const SelectorVocabulary& words) {
  CssScanner scan(prelude);
  std::size_t start = 0;
  while (true) {
    const bool comma = scan.SkipTo(",");
    if (!comma && !scan.atEnd()) return true;  // unbalanced: keep
    if (CanMatch(prelude.substr(start, scan.pos - start), words)) return true;
    if (!comma) return false;
    start = ++scan.pos;
  }
}

// litehtml parses and matches a selector by recursion over its compounds, copying what is left at
// every step: a selector of thousands of compounds takes gigabytes. Browsers never meet such selectors
// on real pages; past these caps a rule is left out.
constexpr std::size_t kMaxSelectorLength = 1024;
constexpr std::size_t kMaxCompounds = 32;
constexpr int kMaxGroupDepth = 16;

bool WithinCaps(std::string_view selector) {
  if (selector.size() > kMaxSelectorLength) return false;
  std::size_t compounds = 0;
  bool inCompound = false;
  int depth = 0;
  for (std::size_t i = 0; i < selector.size(); ++i) {
    const char c = selector[i];
    if (c == '"' || c == '\'') {
      const std::size_t close = selector.find(c, i + 1);
      if (close == std::string_view::npos) break;
      i = close;
      continue;
    }
    if (c == '(' || c == '[') ++depth;
    if ((c == ')' || c == ']') && depth > 0) --depth;
    const bool separator = depth == 0 && (IsSpace(c) || c == '>' || c == '+' || c == '~');
    if (!separator && !inCompound && ++compounds > kMaxCompounds) return false;
    inCompound = !separator;
  }
  return true;
}

bool AllWithinCaps(std::string_view prelude) {
  if (prelude.size() <= kMaxSelectorLength &&
      std::count(prelude.begin(), prelude.end(), ' ') < static_cast<long>(kMaxCompounds) &&
      prelude.find_first_of(">+~\t\n\r") == std::string_view::npos)
    return true;  // the common case, without a second scan
  CssScanner scan(prelude);
  std::size_t start = 0;
  while (true) {
    const bool comma = scan.SkipTo(",");
    if (!WithinCaps(prelude.substr(start, scan.pos - start))) return false;
    if (!comma) return true;
    start = ++scan.pos;
  }
}

bool IsGroupRule(std::string_view prelude) {
  std::size_t n = 1;
  while (n < prelude.size() && IsIdent(prelude[n])) ++n;
  const std::string name = Lower(prelude.substr(1, n - 1));
  return name == "media" || name == "supports" || name == "document" || name == "-moz-document";
}

// Copies the rules of [from, to) into out, leaving out those that cannot match; false when the text
// is not plain enough to be sure, and the caller keeps the sheet as it is.
bool PruneRules(std::string_view css, std::size_t from, std::size_t to, const SelectorVocabulary& words,
                std::string* out, int depth = 0) {
  CssScanner scan(css.substr(0, to));
  scan.pos = from;
  std::size_t copied = from;
  while (true) {
    while (!scan.atEnd() && (IsSpace(scan.peek()) || scan.SkipOpaque())) {
      if (!scan.atEnd() && IsSpace(scan.peek())) ++scan.pos;
    }
    if (scan.atEnd()) break;
    const std::size_t start = scan.pos;
    // A selector's brackets need not balance here ("<![CDATA[" before the first rule): it is kept then.
    if (!scan.SkipTo(css[start] == '@' ? ";{" : "{", css[start] == '@')) {
      if (!scan.atEnd()) return false;
      break;  // trailing text without a block ("]]>"): no rule, kept as written
    }
    const std::string_view prelude = css.substr(start, scan.pos - start);
    if (scan.peek() == ';') {  // @import, @charset and the like
      ++scan.pos;
      continue;
    }
    const std::size_t open = ++scan.pos;
    if (!scan.SkipBlock()) return false;
    if (css[start] == '@') {
      if (!IsGroupRule(prelude)) continue;
      if (depth >= kMaxGroupDepth) {
        out->append(css.substr(copied, start - copied));
        copied = scan.pos;
        continue;
      }
      out->append(css.substr(copied, open - copied));
      if (!PruneRules(css, open, scan.pos - 1, words, out, depth + 1)) return false;
      copied = scan.pos - 1;
      continue;
    }
    if (AllWithinCaps(prelude) && AnyCanMatch(prelude, words)) continue;
    out->append(css.substr(copied, start - copied));
    copied = scan.pos;
  }
  out->append(css.substr(copied, to - copied));
  return true;
}

}  // namespace

namespace {
// The longest text before a '{' since the last block or declaration boundary: the longest prelude.
std::size_t LongestPrelude(std::string_view css) {
  std::size_t longest = 0, run = 0;
  for (char c : css) {
    if (c == '{') longest = std::max(longest, run);
    run = c == '{' || c == '}' || c == ';' ? 0 : run + 1;
  }
  return longest;
}
}  // namespace

std::string PruneSheet(std::string_view css, const SelectorVocabulary& words) {
  std::string out;
  out.reserve(css.size());
  if (PruneRules(css, 0, css.size(), words, &out)) return out;
  // Unbalanced text is kept as written for litehtml's own recovery, unless it could hide a selector
  // past the caps: then the sheet is left out.
  if (LongestPrelude(css) <= kMaxSelectorLength) return std::string(css);
  return std::string();
}

}  // namespace vl::layout
