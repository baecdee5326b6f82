/*
 * Rewrites layout markup in one forward pass into the HTML a browser is given, and records the
 * parent id of each element that has an id. MarkupForBrowser copies text, comments and tags to the
 * output while a stack of open elements tells it the nearest ancestor with an id. Script elements
 * are skipped, meta tags go through Defused, and the output of StyleElements is put before the
 * head's end tag or, without one, at a remembered offset. TagEnd and FindEndTag decide how far the
 * pass moves over tags and raw content.
 */
#include "MarkupForBrowser.h"

#include <algorithm>
#include <charconv>
#include <cstring>

namespace vl::layout {

namespace {
bool IsVoid(const std::string& tag) {
  // These elements have no end tag, so they must stay off the stack of open elements: an entry for
  // one would linger there and be taken for the parent of what follows.
  static const char* const kVoid[] = {"area", "base", "br",    "col",    "embed", "hr",  "img",    "input",
                                      "link", "meta", "param", "source", "track", "wbr", "keygen", "frame"};
  return std::any_of(std::begin(kVoid), std::end(kVoid), [&](const char* v) { return tag == v; });
}

// Elements whose content the parser takes as text up to their end tag.
bool IsRawText(const std::string& tag) {
  return tag == "style" || tag == "textarea" || tag == "title" || tag == "xmp" || tag == "noembed" ||
         tag == "noframes" || tag == "iframe" || tag == "plaintext";
}

char Lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }
bool IsNameChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == ':' || c == '_'; }

// Where "</name" starts at or after from, case-insensitively; npos when nowhere.
std::size_t FindEndTag(const std::string& s, std::size_t from, const std::string& name) {
  // The name has to end where the match ends: for "script", "</scripts>" is passed over and
  // "</SCRIPT >" is found. The name given must be lower case, as only the markup side is lowered.
  for (std::size_t at = s.find("</", from); at != std::string::npos; at = s.find("</", at + 2)) {
    std::size_t i = 0;
    while (i < name.size() && at + 2 + i < s.size() && Lower(s[at + 2 + i]) == name[i]) ++i;
    if (i == name.size() && (at + 2 + i >= s.size() || !IsNameChar(s[at + 2 + i]))) return at;
  }
  return std::string::npos;
}

LayoutNodeId IdIn(const std::string& tag) {
  const char* name = kLayoutIdAttribute;
  const std::size_t at = tag.find(name);
  // Zero stands for no id, and parentId relies on this to pass over such elements.
  if (at == std::string::npos) return 0;
  std::size_t i = at + std::strlen(name);
  if (i >= tag.size() || tag[i] != '=') return 0;
  ++i;
  if (i < tag.size() && (tag[i] == '"' || tag[i] == '\'')) ++i;
  LayoutNodeId id = 0;
  const auto [ptr, ec] = std::from_chars(tag.data() + i, tag.data() + tag.size(), id);
  return ec == std::errc() ? id : 0;
}

// A meta element's http-equiv would have the browser refresh or redirect the page: the attribute
// keeps its value under a name nobody acts on.
std::string Defused(std::string tag) {
  std::string lower(tag.size(), ' ');
  std::transform(tag.begin(), tag.end(), lower.begin(), Lower);
  const std::string prefix = "data-vl-";
  for (std::size_t at = lower.find("http-equiv"); at != std::string::npos; at = lower.find("http-equiv", at + 10)) {
    const char before = at ? lower[at - 1] : 'x';
    if (before != ' ' && before != '\t' && before != '\n' && before != '\r' && before != '/') continue;
    // For '<meta http-equiv=...' the match is at 6. The eight-character prefix goes in there in
    // both strings, which keeps one offset valid for the two, and at moves on to 14, where the
    // name now begins.
    tag.insert(at, prefix);
    lower.insert(at, prefix);
    at += prefix.size();
  }
  return tag;
}

std::string StyleElements(const std::vector<std::string>& sheets) {
  std::string out;
  for (const auto& sheet : sheets) {
    std::string text = sheet;
    // "</style" inside a sheet would end the element early; "<\/" means the same in CSS.
    for (std::size_t at = text.find("</"); at != std::string::npos; at = text.find("</", at + 3))
      text.insert(at + 1, "\\");
    out += "<style ";
    out += kSheetAttribute;
    out += ">" + text + "</style>";
  }
  return out;
}
}  // namespace

std::size_t TagEnd(std::string_view s, std::size_t from) {
  char quote = 0;
  for (std::size_t i = from; i < s.size(); ++i) {
    const char c = s[i];
    if (quote) {
      if (c == quote) quote = 0;
    } else if (c == '"' || c == '\'') {
      quote = c;
    } else if (c == '>') {
      return i + 1;
    }
  }
  return s.size();
}

BrowserMarkup MarkupForBrowser(const std::string& markup, const std::vector<std::string>& sheets) {
  BrowserMarkup result;
  std::string& out = result.html;
  out.reserve(markup.size() + 256);
  const std::string styles = StyleElements(sheets);
  bool injected = styles.empty();
  std::size_t afterDoctype = std::string::npos;
  std::vector<std::pair<std::string, LayoutNodeId>> open;
  // Has to run before the element itself is pushed, or it would be found as its own parent.
  // Entries without an id are stepped over: a span with id 9 in an id-less p in a div with id 5
  // gives the pair 9, 5.
  auto parentId = [&]() -> LayoutNodeId {
    for (auto it = open.rbegin(); it != open.rend(); ++it)
      if (it->second) return it->second;
    return 0;
  };
  std::size_t i = 0;
  const std::size_t n = markup.size();
  while (i < n) {
    const std::size_t lt = markup.find('<', i);
    if (lt == std::string::npos) {
      out.append(markup, i, std::string::npos);
      break;
    }
    out.append(markup, i, lt - i);
    i = lt;
    if (markup.compare(i, 4, "<!--") == 0) {
      const std::size_t end = markup.find("-->", i + 4);
      const std::size_t stop = end == std::string::npos ? n : end + 3;
      out.append(markup, i, stop - i);
      i = stop;
      continue;
    }
    if (i + 1 < n && (markup[i + 1] == '!' || markup[i + 1] == '?')) {
      const std::size_t stop = TagEnd(markup, i);
      out.append(markup, i, stop - i);
      // An offset into the output, not the input. It stays valid to the end because until then the
      // output only grows at its tail.
      if (afterDoctype == std::string::npos) afterDoctype = out.size();
      i = stop;
      continue;
    }
    if (i + 1 < n && markup[i + 1] == '/') {
      std::size_t j = i + 2;
      std::string name;
      while (j < n && IsNameChar(markup[j])) name += Lower(markup[j++]);
      const std::size_t stop = TagEnd(markup, i);
      if (name == "head" && !injected) {
        out += styles;
        injected = true;
      }
      out.append(markup, i, stop - i);
      for (auto it = open.rbegin(); it != open.rend(); ++it) {
        if (it->first != name) continue;
        // next(it).base() is the forward iterator to the same entry, so the match goes together
        // with all that was opened inside it. An end tag without a match is copied but leaves the
        // stack as it is.
        open.erase(std::next(it).base(), open.end());
        break;
      }
      i = stop;
      continue;
    }
    if (i + 1 >= n || !std::isalpha(static_cast<unsigned char>(markup[i + 1]))) {
      out += '<';
      ++i;
      continue;
    }
    std::size_t j = i + 1;
    std::string name;
    while (j < n && IsNameChar(markup[j])) name += Lower(markup[j++]);
    const std::size_t stop = TagEnd(markup, i);
    std::string tag = markup.substr(i, stop - i);
    i = stop;
    if (name == "script") {
      // Left out with all it holds: page code never reaches the browser.
      ++result.scripts;
      const bool selfClosed = tag.size() >= 2 && tag[tag.size() - 2] == '/';
      // The slash closes a script only directly within svg or math; elsewhere it means nothing and
      // the content up to the end tag goes too. Without an end tag the rest of the input is
      // dropped.
      if (!selfClosed || open.empty() || (open.back().first != "svg" && open.back().first != "math")) {
        const std::size_t end = FindEndTag(markup, i, "script");
        i = end == std::string::npos ? n : TagEnd(markup, end);
      }
      continue;
    }
    if (name == "meta") tag = Defused(std::move(tag));
    const LayoutNodeId id = IdIn(tag);
    if (id) result.parents.emplace_back(id, parentId());
    out += tag;
    const bool selfClosed = tag.size() >= 2 && tag[tag.size() - 2] == '/';
    if (IsVoid(name) || selfClosed) continue;
    open.emplace_back(name, id);
    if (IsRawText(name)) {
      const std::size_t end = FindEndTag(markup, i, name);
      const std::size_t upTo = end == std::string::npos ? n : end;
      out.append(markup, i, upTo - i);
      // Stops at the end tag, not past it, so the next round copies that tag and takes the entry
      // off the stack.
      i = upTo;
    }
  }
  if (!injected) out.insert(afterDoctype == std::string::npos ? 0 : afterDoctype, styles);
  return result;
}

}  // namespace vl::layout
