#include "NestingLimit.h"

#include <cstring>
#include <unordered_map>
#include <vector>

namespace vl::html {
namespace {

char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; }
bool IsAlpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool IsNameChar(char c) {
  return c != ' ' && c != '\t' && c != '\n' && c != '\r' && c != '\f' && c != '/' && c != '>';
}

bool In(const std::string& name, std::initializer_list<const char*> list) {
  for (const char* l : list)
    if (name == l) return true;
  return false;
}

bool IsVoid(const std::string& n) {
  return In(n, {"area", "base", "basefont", "bgsound", "br", "col", "embed", "frame", "hr", "img", "input", "keygen",
                "link", "meta", "param", "source", "track", "wbr", "image", "isindex"});
}
bool IsRawText(const std::string& n) {
  return In(n, {"script", "style", "textarea", "title", "xmp", "iframe", "noembed", "noframes", "plaintext"});
}
// Starting one of these closes an open <p>.
bool ClosesP(const std::string& n) {
  return In(n, {"address", "article", "aside", "blockquote", "center", "details", "dialog", "dir", "div", "dl",
                "fieldset", "figcaption", "figure", "footer", "form", "h1", "h2", "h3", "h4", "h5", "h6", "header",
                "hgroup", "hr", "main", "menu", "nav", "ol", "p", "pre", "section", "summary", "table", "ul", "li",
                "dd", "dt", "listing", "xmp", "plaintext"});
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
    if (it == open_.end() || it->second == 0) return false;
    for (std::size_t i = names_.size(); i-- > 0;) {
      if (names_[i] == name) {
        while (names_.size() > i) {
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
  if (n == "tr" || n == "tbody" || n == "thead" || n == "tfoot") s.popTo("tr", {"table"});
  if (n == "tbody" || n == "thead" || n == "tfoot") {
    for (const char* sec : {"tbody", "thead", "tfoot"}) s.popTo(sec, {"table"});
  }
  if (n == "option" || n == "optgroup") s.popTo("option", {"select"});
  if (n == "a" || n == "nobr" || n == "button" || n == "form") s.popTo(n);
}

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

std::size_t FindEndTag(std::string_view h, std::size_t from, const std::string& name) {
  for (std::size_t i = from; (i = h.find("</", i)) != std::string_view::npos; i += 2) {
    std::size_t k = 0;
    while (k < name.size() && i + 2 + k < h.size() && Lower(h[i + 2 + k]) == name[k]) ++k;
    if (k == name.size()) return i;
  }
  return h.size();
}

}  // namespace

bool LimitNesting(std::string_view h, std::string* out, std::size_t maxDepth) {
  out->clear();
  Stack stack;
  std::vector<std::pair<std::size_t, std::size_t>> cuts;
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
    std::size_t close = TagEnd(h, k);
    if (end) {
      stack.popTo(name);
      i = close + 1;
      continue;
    }
    bool selfClosing = close > 0 && close < h.size() && h[close - 1] == '/';
    if (IsRawText(name)) {
      if (name == "plaintext") break;
      i = FindEndTag(h, close + 1, name);
      continue;
    }
    i = close + 1;
    if (IsVoid(name) || NotCounted(name) || (selfClosing && stack.foreign())) continue;
    CloseImplied(stack, name);
    if (stack.size() >= maxDepth) {
      cuts.emplace_back(nameStart - 1, std::min(close + 1, h.size()));
      continue;
    }
    stack.push(std::move(name));
  }
  if (cuts.empty()) return false;
  out->reserve(h.size());
  std::size_t at = 0;
  for (auto [from, to] : cuts) {
    out->append(h.substr(at, from - at));
    at = to;
  }
  out->append(h.substr(at));
  return true;
}

}  // namespace vl::html
