/*
 * Scans markup once from left to right, without building a tree, and copies it with some start
 * tags dropped or rewritten. LimitNesting steps from one '<' to the next and keeps the counted
 * open elements in a Stack, which end tags and CloseImplied pop. A start tag that finds the stack
 * full becomes a cut, and ScanAttributes and TrimAttributes supply shorter text for tags with
 * repeated or surplus attributes. Cuts are recorded in source order and never overlap, which the
 * final copy relies on.
 */
#include "NestingLimit.h"

#include <cstring>
#include <unordered_map>
#include <vector>

namespace vl::html {
namespace {

char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; }
bool IsAlpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool IsNameChar(char c) { return c != ' ' && c != '\t' && c != '\n' && c != '\r' && c != '\f' && c != '/' && c != '>'; }

bool In(const std::string& name, std::initializer_list<const char*> list) {
  for (const char* l : list)
    if (name == l) return true;
  return false;
}

// "image" is listed because HTML parsers turn it into img, so it leaves nothing open.
bool IsVoid(const std::string& n) {
  return In(n, {"area",  "base",   "basefont", "bgsound", "br",    "col",    "embed", "frame", "hr",    "img",
                "input", "keygen", "link",     "meta",    "param", "source", "track", "wbr",   "image", "isindex"});
}
// Text inside these is not markup, so a '<' in a script must not be taken for a tag.
bool IsRawText(const std::string& n) {
  return In(n, {"script", "style", "textarea", "title", "xmp", "iframe", "noembed", "noframes", "plaintext"});
}
// Starting one of these closes an open <p>.
bool ClosesP(const std::string& n) {
  return In(n, {"address", "article", "aside",    "blockquote", "center", "details", "dialog",  "dir",
                "div",     "dl",      "fieldset", "figcaption", "figure", "footer",  "form",    "h1",
                "h2",      "h3",      "h4",       "h5",         "h6",     "header",  "hgroup",  "hr",
                "main",    "menu",    "nav",      "ol",         "p",      "pre",     "section", "summary",
                "table",   "ul",      "li",       "dd",         "dt",     "listing", "xmp",     "plaintext"});
}
bool NotCounted(const std::string& n) { return In(n, {"html", "head", "body", "frameset"}); }

// The open elements as this scan sees them, with a count per name so that looking for a name
// that is not open costs nothing (deep pages would otherwise make the scan quadratic itself).
class Stack {
 public:
  std::size_t size() const { return names_.size(); }
  void push(std::string n) {
    ++open_[n];
    names_.push_back(std::move(n));
  }
  // Pops through the nearest `name`, unless one of `barriers` comes first.
  bool popTo(const std::string& name, std::initializer_list<const char*> barriers = {}) {
    auto it = open_.find(name);
    // A count stays in the map at zero after its last pop, so finding the key alone does not mean
    // the name is open.
    if (it == open_.end() || it->second == 0) return false;
    for (std::size_t i = names_.size(); i-- > 0;) {
      // The name is tested before the barriers. With ul, li, b open, popping to "li" removes b and
      // li; with ul, li, ul open, the inner ul stops the search and the outer li stays.
      if (names_[i] == name) {
        while (names_.size() > i) {
          // The count is lowered first because the name is read from the entry about to be popped.
          --open_[names_.back()];
          names_.pop_back();
        }
        return true;
      }
      if (In(names_[i], barriers)) return false;
    }
    return false;
  }
  bool foreign() const {
    auto svg = open_.find("svg"), math = open_.find("math");
    return (svg != open_.end() && svg->second > 0) || (math != open_.end() && math->second > 0);
  }

 private:
  std::vector<std::string> names_;
  std::unordered_map<std::string, std::size_t> open_;
};

// Implied end tags: what a new start tag closes first.
void CloseImplied(Stack& s, const std::string& n) {
  // The barriers keep an outer paragraph open: a div inside a table cell does not close the p
  // around the table.
  if (ClosesP(n)) s.popTo("p", {"button", "table", "td", "th", "object", "applet", "marquee"});
  if (n == "li") s.popTo("li", {"ul", "ol", "table"});
  if (n == "dd" || n == "dt") {
    s.popTo("dd", {"dl", "table"});
    s.popTo("dt", {"dl", "table"});
  }
  if (n == "td" || n == "th" || n == "tr" || n == "tbody" || n == "thead" || n == "tfoot") {
    s.popTo("td", {"tr", "table"});
    s.popTo("th", {"tr", "table"});
  }
  // With table, tbody, tr, td open, a new tr leaves table, tbody; a new tbody goes on to the loop
  // below and leaves only table.
  if (n == "tr" || n == "tbody" || n == "thead" || n == "tfoot") s.popTo("tr", {"table"});
  if (n == "tbody" || n == "thead" || n == "tfoot") {
    for (const char* sec : {"tbody", "thead", "tfoot"}) s.popTo(sec, {"table"});
  }
  if (n == "option" || n == "optgroup") s.popTo("option", {"select"});
  // No barriers here: the nearest open element of the same name goes, with everything inside it.
  if (n == "a" || n == "nobr" || n == "button" || n == "form") s.popTo(n);
}

// A '>' inside quotes does not end the tag. Without a closing '>' the result is h.size(), and the
// caller's +1 then makes the next find() return npos, which ends the scan.
std::size_t TagEnd(std::string_view h, std::size_t i) {
  char quote = 0;
  for (; i < h.size(); ++i) {
    char c = h[i];
    if (quote) {
      if (c == quote) quote = 0;
    } else if (c == '"' || c == '\'') {
      quote = c;
    } else if (c == '>') {
      return i;
    }
  }
  return h.size();
}

// Returns the position of "</" itself, so the main loop reads the end tag like any other. The name
// must already be lower case, as only the markup is lowered here.
std::size_t FindEndTag(std::string_view h, std::size_t from, const std::string& name) {
  for (std::size_t i = from; (i = h.find("</", i)) != std::string_view::npos; i += 2) {
    std::size_t k = 0;
    while (k < name.size() && i + 2 + k < h.size() && Lower(h[i + 2 + k]) == name[k]) ++k;
    if (k == name.size()) return i;
  }
  return h.size();
}

bool IsTagSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }

// Offsets into the markup, with the end exclusive: in <a href="x" B> the first span is 3 to 11 and
// the second 12 to 13, named "b".
struct AttributeSpan {
  std::size_t from, to;  // the attribute as written, name to the end of its value
  std::string name;      // lower case
};

// The attributes of a start tag as the tokenizer reads them, from just after the tag name; returns
// the index of the closing '>' (the end of the input when there is none). selfClosing tells "/>".
std::size_t ScanAttributes(std::string_view h, std::size_t i, std::vector<AttributeSpan>* attrs, bool* selfClosing) {
  const std::size_t n = h.size();
  *selfClosing = false;
  while (i < n) {
    while (i < n && IsTagSpace(h[i])) ++i;
    if (i >= n) break;
    if (h[i] == '>') return i;
    if (h[i] == '/') {
      if (i + 1 < n && h[i + 1] == '>') {
        *selfClosing = true;
        return i + 1;
      }
      ++i;
      continue;
    }
    AttributeSpan a{i, i, {}};
    // Taking one character unconditionally also guarantees that each round of the loop moves
    // forward.
    a.name += Lower(h[i++]);  // even '=' starts a name here
    while (i < n && !IsTagSpace(h[i]) && h[i] != '/' && h[i] != '>' && h[i] != '=') a.name += Lower(h[i++]);
    // Looks past blanks without moving i, so they join the span only if '=' follows: "a = 1" is
    // one attribute, "a b" two.
    std::size_t j = i;
    while (j < n && IsTagSpace(h[j])) ++j;
    if (j < n && h[j] == '=') {
      ++j;
      while (j < n && IsTagSpace(h[j])) ++j;
      if (j < n && (h[j] == '"' || h[j] == '\'')) {
        const std::size_t close = h.find(h[j], j + 1);
        // An unclosed quote runs to the end of the input; the scan then returns n and the tag is
        // not rewritten.
        j = close == std::string_view::npos ? n : close + 1;
      } else {
        while (j < n && !IsTagSpace(h[j]) && h[j] != '>') ++j;
      }
      i = j;
    }
    a.to = i;
    attrs->push_back(std::move(a));
  }
  return n;
}

// The tag rewritten without repeated and surplus attributes; false when it needs no change.
bool TrimAttributes(std::string_view h, std::size_t tagStart, std::size_t nameEnd,
                    const std::vector<AttributeSpan>& attrs, bool selfClosing, std::string* tag) {
  std::vector<bool> keep(attrs.size(), true);
  bool changed = attrs.size() > kMaxAttributes;
  std::unordered_map<std::string_view, bool> seen;
  for (std::size_t k = 0; k < attrs.size(); ++k) {
    // The limit counts attributes as written, repeated ones included.
    if (k >= kMaxAttributes) {
      keep[k] = false;
      continue;
    }
    bool repeated = false;
    // Few attributes are compared pairwise without filling the map; longer lists use it to avoid
    // quadratic time. Either way the first of a name wins: <p id=a ID=b> becomes <p id=a>.
    if (attrs.size() <= 8) {
      for (std::size_t m = 0; m < k && !repeated; ++m) repeated = keep[m] && attrs[m].name == attrs[k].name;
    } else {
      repeated = !seen.emplace(attrs[k].name, true).second;
    }
    if (repeated) keep[k] = false, changed = true;
  }
  if (!changed) return false;
  tag->assign(h.substr(tagStart, nameEnd - tagStart));
  for (std::size_t k = 0; k < attrs.size(); ++k) {
    if (!keep[k]) continue;
    *tag += ' ';
    tag->append(h.substr(attrs[k].from, attrs[k].to - attrs[k].from));
  }
  *tag += selfClosing ? "/>" : ">";
  return true;
}

}  // namespace

bool LimitNesting(std::string_view h, std::string* out, std::size_t maxDepth) {
  // Cleared before the scan, so the markup must not be a view into *out.
  out->clear();
  Stack stack;
  // Replaces the range from..to, end exclusive, by `with`; an empty `with` just drops it.
  struct Cut {
    std::size_t from, to;
    std::string with;
  };
  std::vector<Cut> cuts;
  std::vector<AttributeSpan> attrs;
  std::size_t i = 0;
  while ((i = h.find('<', i)) != std::string_view::npos) {
    if (h.compare(i, 4, "<!--") == 0) {
      std::size_t end = h.find("-->", i + 4);
      if (end == std::string_view::npos) break;
      i = end + 3;
      continue;
    }
    if (i + 1 >= h.size()) break;
    char next = h[i + 1];
    if (next == '!' || next == '?') {
      i = TagEnd(h, i + 1) + 1;
      continue;
    }
    bool end = next == '/';
    std::size_t nameStart = i + (end ? 2 : 1);
    if (nameStart >= h.size() || !IsAlpha(h[nameStart])) {
      ++i;
      continue;
    }
    std::size_t k = nameStart;
    std::string name;
    while (k < h.size() && IsNameChar(h[k])) name += Lower(h[k++]);
    if (end) {
      // End tags are never cut. With maxDepth 2, <b><i><u>x</u></i></b> loses only <u>; its </u>
      // stays, finds no open u and pops nothing.
      stack.popTo(name);
      i = TagEnd(h, k) + 1;
      continue;
    }
    attrs.clear();
    bool selfClosing = false;
    const std::size_t close = ScanAttributes(h, k, &attrs, &selfClosing);
    std::string trimmed;
    const bool rewrite = close < h.size() && TrimAttributes(h, i, k, attrs, selfClosing, &trimmed);
    // Raw-text elements hold no child elements, so they are neither pushed nor dropped for depth.
    if (IsRawText(name)) {
      if (rewrite) cuts.push_back({i, close + 1, std::move(trimmed)});
      if (name == "plaintext") break;
      i = FindEndTag(h, close + 1, name);
      continue;
    }
    const std::size_t tagStart = i;
    i = close + 1;
    // "/>" closes an element only in svg or math content; on an HTML element it is ignored and the
    // element stays open.
    const bool counted = !(IsVoid(name) || NotCounted(name) || (selfClosing && stack.foreign()));
    // Must precede the depth test: with maxDepth 2 and ul, li open, a new li first closes the old
    // one and then fits.
    if (counted) CloseImplied(stack, name);
    if (counted && stack.size() >= maxDepth) {
      // Without the clamp, a tag lacking '>' would give h.size() + 1, and the last substr() would
      // throw.
      cuts.push_back({nameStart - 1, std::min(close + 1, h.size()), {}});
      continue;
    }
    if (rewrite) cuts.push_back({tagStart, close + 1, std::move(trimmed)});
    if (!counted) continue;
    stack.push(std::move(name));
  }
  if (cuts.empty()) return false;
  out->reserve(h.size());
  std::size_t at = 0;
  for (const Cut& cut : cuts) {
    out->append(h.substr(at, cut.from - at));
    out->append(cut.with);
    at = cut.to;
  }
  out->append(h.substr(at));
  return true;
}

}  // namespace vl::html
