#include "MarkupDiff.h"

#include "MarkupForBrowser.h"

#include <charconv>
#include <cstring>
#include <string_view>

namespace vl::layout {

namespace {
enum class Kind { Text, StartTag, Other };

struct Token {
  Kind kind = Kind::Other;
  std::string_view text;
  std::string_view name;  // start tags
  LayoutNodeId id = 0;    // start tags: their node id; texts: the id of the marker before them
};

char Lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }
bool NameChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == ':' || c == '_'; }

bool IsRawText(std::string_view tag) {
  for (const char* raw :
       {"style", "textarea", "title", "xmp", "noembed", "noframes", "iframe", "plaintext", "script", "noscript"})
    if (tag.size() == std::strlen(raw) &&
        std::equal(tag.begin(), tag.end(), raw, [](char a, char b) { return Lower(a) == b; }))
      return true;
  return false;
}

LayoutNodeId NumberAfter(std::string_view s, std::string_view prefix) {
  const auto at = s.find(prefix);
  if (at == std::string_view::npos) return 0;
  std::size_t i = at + prefix.size();
  if (i < s.size() && (s[i] == '"' || s[i] == '\'')) ++i;
  LayoutNodeId id = 0;
  std::from_chars(s.data() + i, s.data() + s.size(), id);
  return id;
}

std::size_t FindEndTag(std::string_view s, std::size_t from, std::string_view name) {
  for (std::size_t at = s.find("</", from); at != std::string_view::npos; at = s.find("</", at + 2)) {
    std::size_t i = 0;
    while (i < name.size() && at + 2 + i < s.size() && Lower(s[at + 2 + i]) == Lower(name[i])) ++i;
    if (i == name.size()) return at;
  }
  return s.size();
}

std::vector<Token> Tokenize(std::string_view s) {
  std::vector<Token> out;
  LayoutNodeId marker = 0;  // the text marker just before, if the last token was one
  std::size_t i = 0;
  while (i < s.size()) {
    Token t;
    if (s[i] != '<') {
      const std::size_t lt = std::min(s.find('<', i), s.size());
      t.kind = Kind::Text;
      t.text = s.substr(i, lt - i);
      t.id = marker;
      i = lt;
    } else if (s.compare(i, 4, "<!--") == 0) {
      const std::size_t end = s.find("-->", i + 4);
      const std::size_t stop = end == std::string_view::npos ? s.size() : end + 3;
      t.text = s.substr(i, stop - i);
      i = stop;
      marker = t.text.compare(0, 9, "<!--vl-t:") == 0 ? NumberAfter(t.text, "vl-t:") : 0;
      out.push_back(t);
      continue;
    } else if (i + 1 < s.size() && std::isalpha(static_cast<unsigned char>(s[i + 1]))) {
      std::size_t j = i + 1;
      while (j < s.size() && NameChar(s[j])) ++j;
      const std::size_t stop = TagEnd(s, i);
      t.kind = Kind::StartTag;
      t.name = s.substr(i + 1, j - i - 1);
      t.text = s.substr(i, stop - i);
      t.id = NumberAfter(t.text, std::string(kLayoutIdAttribute) + "=");
      i = stop;
      out.push_back(t);
      marker = 0;
      if (IsRawText(t.name)) {
        // Its content is one opaque piece: it must stay as it was.
        const std::size_t end = FindEndTag(s, i, t.name);
        out.push_back(Token{Kind::Other, s.substr(i, end - i), {}, 0});
        i = end;
      }
      continue;
    } else {
      const std::size_t stop = TagEnd(s, i);
      t.text = s.substr(i, stop - i);
      i = stop;
    }
    marker = 0;
    out.push_back(t);
  }
  return out;
}
}  // namespace

std::optional<MarkupChanges> DiffMarkup(const std::string& before, const std::string& after) {
  const auto a = Tokenize(before), b = Tokenize(after);
  if (a.size() != b.size()) return std::nullopt;
  MarkupChanges changes;
  for (std::size_t i = 0; i < a.size(); ++i) {
    const Token &x = a[i], &y = b[i];
    if (x.text == y.text) continue;
    if (x.kind != y.kind || !x.id || x.id != y.id) return std::nullopt;
    if (x.kind == Kind::StartTag && x.name == y.name) {
      changes.startTags.emplace_back(y.id, std::string(y.text));
    } else if (x.kind == Kind::Text) {
      changes.texts.emplace_back(y.id, std::string(y.text));
    } else {
      return std::nullopt;
    }
  }
  return changes;
}

}  // namespace vl::layout
