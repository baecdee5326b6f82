/*
 * Compares two markups of one page and works out the edits that turn the first into the second. A
 * single forward scan reads each markup into a flat array of nodes in tree order, linked by
 * indices and holding offsets into the markup. A differ then walks pairs of nodes taken to be the
 * same, starting from the document's own children. For each pair it records changed start tags and
 * texts, then matches the two child lists and queues the kept children as further pairs. A step
 * that cannot be put as an edit ends the walk with no result, so a caller gets either the whole
 * list or nothing.
 */
#include "MarkupDiff.h"

#include <charconv>
#include <cstring>
#include <string_view>

#include "MarkupForBrowser.h"
#include "SheetPruner.h"

namespace vl::layout {

namespace {
using Kind = MarkupTree::Kind;

// Folds ASCII letters only, so the result does not depend on the locale and bytes of UTF-8
// sequences pass through unchanged.
char Lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }
// The cast matters: std::isalnum is undefined for negative values, which a plain char holding a
// non-ASCII byte can have.
bool NameChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == ':' || c == '_'; }

// The second argument must already be lower case, since only the characters of name are folded.
bool NameIs(std::string_view name, const char* lower) {
  return name.size() == std::strlen(lower) &&
         std::equal(name.begin(), name.end(), lower, [](char a, char b) { return Lower(a) == b; });
}

// These elements have no end tag, so the tree reader must not leave them open: what follows would
// become their children.
bool IsVoid(std::string_view tag) {
  for (const char* v : {"area", "base", "br", "col", "embed", "hr", "img", "input", "link", "meta", "param", "source",
                        "track", "wbr", "keygen", "frame"})
    if (NameIs(tag, v)) return true;
  return false;
}

// Elements a fragment parser drops: such nodes cannot be put in or taken away as changes.
bool FixedElement(std::string_view tag) {
  // Remove and Insert look for these names through the whole subtree, not just at its root.
  return NameIs(tag, "html") || NameIs(tag, "head") || NameIs(tag, "body") || NameIs(tag, "frameset");
}

// The value of the node id attribute of a start tag; ours comes first, right after the name.
LayoutNodeId IdOfTag(std::string_view tag) {
  const std::string name = std::string(kLayoutIdAttribute) + "=";
  // A match counts only after white space, so a longer attribute name that merely ends in ours is
  // passed over. The first match that counts decides, even when its number cannot be read.
  for (std::size_t at = tag.find(name); at != std::string_view::npos; at = tag.find(name, at + 1)) {
    if (at == 0 || !std::isspace(static_cast<unsigned char>(tag[at - 1]))) continue;
    std::size_t i = at + name.size();
    if (i < tag.size() && (tag[i] == '"' || tag[i] == '\'')) ++i;
    LayoutNodeId id = 0;
    const auto [ptr, ec] = std::from_chars(tag.data() + i, tag.data() + tag.size(), id);
    // A missing or overflowing number gives 0, which means "no id" everywhere else.
    return ec == std::errc() ? id : 0;
  }
  return 0;
}

// Where "</name" starts at or after from; the end when nowhere.
std::size_t FindEndTag(std::string_view s, std::size_t from, std::string_view name) {
  // The name must end where the match ends: for "title" in "</titles></title>" the first candidate
  // is followed by 's', a name character, so the result is 9.
  for (std::size_t at = s.find("</", from); at != std::string_view::npos; at = s.find("</", at + 2)) {
    if (at + 2 + name.size() > s.size()) break;
    if (NamesEqual(s.substr(at + 2, name.size()), name) &&
        (at + 2 + name.size() == s.size() || !NameChar(s[at + 2 + name.size()])))
      return at;
  }
  return s.size();
}

std::string_view Trim(std::string_view s) {
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
  return s;
}

// Declarations of a style attribute, by lower-case property name (the last one wins).
std::vector<std::pair<std::string, std::string_view>> Declarations(std::string_view style) {
  std::vector<std::pair<std::string, std::string_view>> out;
  std::size_t from = 0;
  int depth = 0;
  char quote = 0;
  for (std::size_t i = 0; i <= style.size(); ++i) {
    // The made-up ';' one past the end closes a last declaration written without one.
    const char c = i < style.size() ? style[i] : ';';
    if (quote) {
      if (c == quote) quote = 0;
      continue;
    }
    // Semicolons within quotes or parentheses do not split: "background:url(a;b);color:red" gives
    // background with "url(a;b)" and color with "red".
    if (c == '"' || c == '\'') quote = c;
    else if (c == '(') ++depth;
    else if (c == ')' && depth > 0) --depth;
    else if (c == ';' && depth == 0) {
      const std::string_view d = style.substr(from, i - from);
      from = i + 1;
      const auto colon = d.find(':');
      if (colon == std::string_view::npos) {
        if (!Trim(d).empty()) out.emplace_back("?", d);  // unreadable: counts as a change of layout
        continue;
      }
      std::string name(Trim(d.substr(0, colon)));
      for (char& ch : name) ch = Lower(ch);
      // Repeated properties all stay in the list; ValueIn settles which one counts. The values are
      // views into style, which must outlive the list.
      out.emplace_back(std::move(name), Trim(d.substr(colon + 1)));
    }
  }
  return out;
}

// Properties that paint without moving or sizing any box, nor changing what takes the pointer.
bool PaintsOnly(std::string_view property) {
  // A property not named here counts as one that moves boxes, the cautious answer. The border
  // shorthand is left out because it can also set a width.
  if (property.starts_with("background") || property.starts_with("outline")) return true;
  for (const char* p : {"color", "border-color", "border-top-color", "border-right-color", "border-bottom-color",
                        "border-left-color", "text-decoration-color", "column-rule-color", "caret-color",
                        "accent-color", "box-shadow", "text-shadow", "fill", "stroke", "stop-color"})
    if (property == p) return true;
  return false;
}

// Presentational attributes that only paint.
bool PaintAttribute(std::string_view name) {
  return name == "bgcolor" || name == "background" || name == "color" || name == "text" || name == "link" ||
         name == "vlink" || name == "alink";
}

template <typename List>
std::string_view ValueIn(const List& list, std::string_view name, bool* found) {
  *found = false;
  std::string_view value;
  // The loop runs on after a match, so the last duplicate wins: "color:red;color:blue" yields
  // blue. The found flag tells an absent name from one with an empty value.
  for (const auto& [n, v] : list)
    if (n == name) {
      value = v;
      *found = true;
    }
  return value;
}

// Whether every name whose value differs between the two lists (or that only one has) is allowed to.
template <typename List, typename Allowed>
bool OnlyAllowedDiffer(const List& before, const List& after, Allowed allowed) {
  // Both directions are needed, as a name that only one list has is seen only when walking that
  // list.
  for (const List* side : {&before, &after}) {
    const List& other = side == &before ? after : before;
    for (const auto& entry : *side) {
      bool here = false, there = false;
      const std::string_view mine = ValueIn(*side, entry.first, &here), theirs = ValueIn(other, entry.first, &there);
      if (there && mine == theirs) continue;
      // The callback gets the old value first whichever side is being walked; a missing value
      // arrives as an empty view.
      if (!allowed(entry.first, side == &before ? mine : theirs, side == &before ? theirs : mine)) return false;
    }
  }
  return true;
}

// Whether two start tags of one element differ only in what paints.
bool PaintOnlyChange(std::string_view before, std::string_view after) {
  return OnlyAllowedDiffer(TagAttributes(before), TagAttributes(after),
                           [](const std::string& name, std::string_view was, std::string_view is) {
                             if (PaintAttribute(name)) return true;
                             // A style attribute is judged declaration by declaration, so going
                             // from "color:red;width:5px" to "color:blue;width:5px" still only
                             // paints, while a new width does not. A style added or removed is
                             // compared with an empty one.
                             return name == "style" &&
                                    OnlyAllowedDiffer(Declarations(was), Declarations(is),
                                                      [](const std::string& property, std::string_view,
                                                         std::string_view) { return PaintsOnly(property); });
                           });
}

// The attributes that differ between two start tags of one element, when every name is plain
// (lower-case letters, digits, dashes: no names the parser would adjust) and given once.
std::optional<std::vector<std::pair<std::string, std::optional<std::string>>>> ChangedAttributes(
    std::string_view before, std::string_view after) {
  const auto a = TagAttributes(before), b = TagAttributes(after);
  // Refusing a list here does not fail the diff: the caller still records the whole new start tag,
  // just without the attribute list.
  auto plain = [](const auto& list) {
    for (std::size_t i = 0; i < list.size(); ++i) {
      const std::string& name = list[i].first;
      if (name.empty() || name.size() > 64 || !std::islower(static_cast<unsigned char>(name[0]))) return false;
      for (char c : name)
        if (!(std::islower(static_cast<unsigned char>(c)) || std::isdigit(static_cast<unsigned char>(c)) || c == '-' ||
              c == '_'))
          return false;
      for (std::size_t j = 0; j < i; ++j)
        if (list[j].first == name) return false;
    }
    return true;
  };
  if (!plain(a) || !plain(b)) return std::nullopt;
  std::vector<std::pair<std::string, std::optional<std::string>>> out;
  for (const auto& [name, value] : b) {
    bool found = false;
    // ValueIn runs first and sets found, which is then tested. Without that test a newly added
    // attribute with an empty value, such as disabled, would equal the empty view returned for a
    // missing name and be lost.
    if (ValueIn(a, name, &found) == value && found) continue;
    auto text = DecodedMarkup(value);
    if (!text) return std::nullopt;
    out.emplace_back(name, std::move(text));
  }
  // Names left only in the old tag are reported without a value, which stands for removal.
  for (const auto& entry : a) {
    bool found = false;
    ValueIn(b, entry.first, &found);
    if (!found) out.emplace_back(entry.first, std::nullopt);
  }
  return out;
}

}  // namespace

bool NamesEqual(std::string_view a, std::string_view b) {
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return Lower(x) == Lower(y); });
}

std::vector<std::pair<std::string, std::string_view>> TagAttributes(std::string_view tag) {
  std::vector<std::pair<std::string, std::string_view>> out;
  // Starts after the '<' and then skips the element's name, so tag has to begin at its '<'. The
  // values returned are views into tag.
  std::size_t i = 1;
  while (i < tag.size() && NameChar(tag[i])) ++i;
  // A slash separates attributes but does not end an unquoted value, so href=/a/b keeps "/a/b"
  // whole.
  auto space = [&](char c) { return std::isspace(static_cast<unsigned char>(c)) || c == '/'; };
  while (i < tag.size() && tag[i] != '>') {
    if (space(tag[i])) {
      ++i;
      continue;
    }
    const std::size_t from = i;
    while (i < tag.size() && !space(tag[i]) && tag[i] != '=' && tag[i] != '>') ++i;
    std::string name(tag.substr(from, i - from));
    std::string_view value;
    if (i < tag.size() && tag[i] == '=') {
      ++i;
      if (i < tag.size() && (tag[i] == '"' || tag[i] == '\'')) {
        const char quote = tag[i++];
        // With no closing quote the value runs to the end of the tag, and i then lands past the
        // end, which stops the outer loop.
        const std::size_t end = std::min(tag.find(quote, i), tag.size());
        value = tag.substr(i, end - i);
        i = end + 1;
      } else {
        const std::size_t vf = i;
        while (i < tag.size() && !std::isspace(static_cast<unsigned char>(tag[i])) && tag[i] != '>') ++i;
        value = tag.substr(vf, i - vf);
      }
    }
    out.emplace_back(std::move(name), value);
  }
  return out;
}

std::optional<std::string> DecodedMarkup(std::string_view value) {
  std::string out;
  out.reserve(value.size());
  for (std::size_t i = 0; i < value.size(); ++i) {
    if (value[i] != '&') {
      out += value[i];
      continue;
    }
    const std::size_t semi = value.find(';', i);
    // Without a semicolon ref is empty and matches none of the known names, so the test on the
    // next character decides.
    const std::string_view ref = value.substr(i + 1, semi == std::string_view::npos ? 0 : semi - i - 1);
    if (ref == "amp") out += '&';
    else if (ref == "lt") out += '<';
    else if (ref == "gt") out += '>';
    else if (ref == "quot") out += '"';
    else if (ref == "apos" || ref == "#39") out += '\'';
    else if (i + 1 < value.size() && (std::isalnum(static_cast<unsigned char>(value[i + 1])) || value[i + 1] == '#'))
      return std::nullopt;  // a reference the page's parser reads better
    else {
      // A bare ampersand, as in "a & b;", is plain text. The continue keeps i where it is, so the
      // characters up to the semicolon are still copied.
      out += '&';
      continue;
    }
    // Jumping to the semicolon means each reference is decoded once: "&amp;lt;" becomes "&lt;" and
    // not "<".
    i = semi;
  }
  return out;
}

namespace {
// The kind sits above the low 32 bits, so element 7 has key 7 and text 7 has key 4294967303:
// elements and texts may use the same numbers without clashing.
std::uint64_t Key(Kind kind, LayoutNodeId id) { return (static_cast<std::uint64_t>(kind) << 32) | id; }
}  // namespace

// Appends a node and links it as the next child of parent. lastChild belongs to the caller and
// holds the index of the latest sibling, or -1 before the first, so linking needs no walk along
// the chain.
int MarkupTree::Add(Node node, int parent, int* lastChild) {
  const int index = static_cast<int>(nodes_.size());
  node.parent = parent;
  node.last = index;
  if (parent >= 0) {
    const Node& p = nodes_[parent];
    // Parents are added before their children, so the parent's own owner is already known and one
    // step finds the nearest id above.
    node.owner = p.id ? p.id : p.owner;
  }
  if (*lastChild < 0) {
    if (parent < 0) roots_ = index;
    else nodes_[parent].first = index;
  } else {
    nodes_[*lastChild].next = index;
  }
  *lastChild = index;
  // The first holder of an id stays in the index; a repeat only clears unique_, which makes the
  // differ refuse the tree.
  if (node.id && !byId_.emplace(Key(node.kind, node.id), index).second) unique_ = false;
  nodes_.push_back(node);
  return index;
}

MarkupTree::MarkupTree(std::string html) : html_(std::move(html)) {
  const std::string_view s = html_;
  const std::size_t n = s.size();
  nodes_.reserve(n / 32 + 8);
  byId_.reserve(n / 40 + 8);
  struct Open {
    int index;
    int lastChild;
  };
  // The chain of elements not yet closed, innermost last. Nodes hold offsets into html_ rather
  // than pointers, so growth of nodes_ does not disturb them.
  std::vector<Open> open;
  int rootLast = -1;
  int marker = -1;  // a marker just read, which the text after it belongs to
  auto close = [&](std::uint32_t end) {
    Node& e = nodes_[open.back().index];
    e.end = end;
    // Everything added since this element was opened lies inside it, so the newest index ends its
    // subtree.
    e.last = static_cast<int>(nodes_.size()) - 1;
    open.pop_back();
  };
  auto add = [&](Node node) {
    const int parent = open.empty() ? -1 : open.back().index;
    return Add(node, parent, open.empty() ? &rootLast : &open.back().lastChild);
  };
  std::size_t i = 0;
  while (i < n) {
    const auto at = static_cast<std::uint32_t>(i);
    // A '<' that no letter, '/', '!' or '?' follows is text, as in "a < b".
    const bool tagStart =
        s[i] == '<' && i + 1 < n &&
        (std::isalpha(static_cast<unsigned char>(s[i + 1])) || s[i + 1] == '/' || s[i + 1] == '!' || s[i + 1] == '?');
    if (!tagStart) {
      // The search starts one character on, so a stray '<' at the front is consumed and the scan
      // moves forward.
      std::size_t stop = i + 1;
      for (; stop < n; ++stop) {
        if (s[stop] != '<' || stop + 1 >= n) continue;
        const char c = s[stop + 1];
        if (std::isalpha(static_cast<unsigned char>(c)) || c == '/' || c == '!' || c == '?') break;
      }
      stop = std::min(stop, n);
      // Text right after a marker joins the marker's node: head stays at the end of the marker and
      // end moves to the end of the text, so the part from head to end is exactly the text. A
      // marker with no text after it remains as an empty text with its id.
      if (marker >= 0 && marker == static_cast<int>(nodes_.size()) - 1) {
        nodes_[marker].end = static_cast<std::uint32_t>(stop);
      } else {
        Node t;
        t.kind = Kind::Text;
        t.begin = t.head = at;
        t.end = static_cast<std::uint32_t>(stop);
        add(t);
      }
      marker = -1;
      i = stop;
      continue;
    }
    marker = -1;
    if (s.compare(i, 4, "<!--") == 0) {
      const std::size_t end = s.find("-->", i + 4);
      const std::size_t stop = end == std::string_view::npos ? n : end + 3;
      Node c;
      c.begin = at;
      c.head = c.end = static_cast<std::uint32_t>(stop);
      if (s.compare(i, 9, "<!--vl-t:") == 0) {
        c.kind = Kind::Text;
        // Reading stops at the first character that is not a digit; if there is no number the id
        // stays 0.
        std::from_chars(s.data() + i + 9, s.data() + stop, c.id);
      }
      const int index = add(c);
      if (c.kind == Kind::Text) marker = index;
      i = stop;
      continue;
    }
    if (s[i + 1] == '!' || s[i + 1] == '?') {
      Node other;
      other.begin = at;
      other.head = other.end = static_cast<std::uint32_t>(TagEnd(s, i));
      add(other);
      i = other.end;
      continue;
    }
    if (s[i + 1] == '/') {
      std::size_t j = i + 2;
      while (j < n && NameChar(s[j])) ++j;
      const std::string_view name = s.substr(i + 2, j - i - 2);
      const auto stop = static_cast<std::uint32_t>(TagEnd(s, i));
      // Looks outwards for the element this tag closes. An end tag that matches nothing open is
      // skipped without a node.
      std::size_t depth = open.size();
      while (depth > 0 && !NamesEqual(Name(nodes_[open[depth - 1].index]), name)) --depth;
      // Inner elements still open end where the end tag begins, the matched one after it: in
      // "<div><p>x</div>" the p ends at 9 and the div at 15.
      if (depth > 0) {
        while (open.size() > depth) close(at);
        close(stop);
      }
      i = stop;
      continue;
    }
    std::size_t j = i + 1;
    while (j < n && NameChar(s[j])) ++j;
    const std::size_t stop = TagEnd(s, i);
    Node e;
    e.kind = Kind::Element;
    e.begin = at;
    e.head = e.end = static_cast<std::uint32_t>(stop);
    e.nameBegin = at + 1;
    e.nameLength = static_cast<std::uint32_t>(j - i - 1);
    const std::string_view tag = s.substr(i, stop - i);
    const std::string_view name = s.substr(i + 1, j - i - 1);
    e.id = IdOfTag(tag);
    e.raw = IsRawText(name);
    const int index = add(e);
    i = stop;
    const bool selfClosed = tag.size() >= 2 && tag[tag.size() - 2] == '/';
    if (IsVoid(name) || selfClosed) continue;
    // Raw content is not scanned for tags, so a '<' within it makes no nodes. The element gets no
    // children, and its content is compared as one string.
    if (e.raw) {
      const std::size_t end = FindEndTag(s, i, name);
      const std::size_t after = end < n ? TagEnd(s, end) : n;
      nodes_[index].end = static_cast<std::uint32_t>(after);
      i = after;
      continue;
    }
    // Pushed only after add has run, because add holds a pointer into the open vector that a push
    // could invalidate.
    open.push_back(Open{index, -1});
  }
  while (!open.empty()) close(static_cast<std::uint32_t>(n));
}

int MarkupTree::Find(Kind kind, LayoutNodeId id) const {
  auto it = byId_.find(Key(kind, id));
  return it == byId_.end() ? -1 : it->second;
}

namespace {
// Works off a stack of matched pairs instead of recursing, so deep pages do not deepen the call
// stack. Both trees are held by reference and must outlive it; the changes it returns hold their
// own copies of the strings.
class Differ {
 public:
  Differ(const MarkupTree& a, const MarkupTree& b) : a_(a), b_(b) {}

  std::optional<MarkupChanges> Run() {
    // Find gives one node per id, so a repeated id could pair the wrong nodes.
    if (!a_.idsUnique() || !b_.idsUnique()) return std::nullopt;
    // The document's own children stay as they are: only what is under them changes.
    const auto top = Children(a_, -1), newTop = Children(b_, -1);
    if (top.size() != newTop.size()) return std::nullopt;
    for (std::size_t k = 0; k < top.size(); ++k) {
      if (!Same(top[k], newTop[k])) return std::nullopt;
      pairs_.emplace_back(top[k], newTop[k]);
    }
    while (!pairs_.empty()) {
      // Copied out before the pop, since Compare pushes onto the same vector.
      const auto [x, y] = pairs_.back();
      pairs_.pop_back();
      if (!Compare(x, y)) return std::nullopt;
    }
    // An empty diff is not reported as paint-only: at least one start tag must have changed.
    out_.paintOnly = !out_.structural() && out_.texts.empty() && !out_.startTags.empty() && paintOnly_;
    return std::move(out_);
  }

 private:
  using Node = MarkupTree::Node;

  static std::vector<int> Children(const MarkupTree& t, int parent) {
    std::vector<int> out;
    for (int c = parent < 0 ? t.roots() : t.nodes()[parent].first; c >= 0; c = t.nodes()[c].next) out.push_back(c);
    return out;
  }
  static std::string_view Whole(const MarkupTree& t, const Node& n) { return t.Text(n.begin, n.end); }
  static std::string_view Start(const MarkupTree& t, const Node& n) { return t.Text(n.begin, n.head); }
  static std::string_view Rest(const MarkupTree& t, const Node& n) { return t.Text(n.head, n.end); }

  // Whether a node of the old tree and one of the new are the same node.
  bool Same(int x, int y) const {
    const Node &o = a_.nodes()[x], &n = b_.nodes()[y];
    // A node with an id stays the same node while its attributes or text change. One without an id
    // must match in its start tag, or in full if it is not an element, as no edit could name it.
    // Raw elements must also have equal content, so a changed one is taken out and put in again
    // whole.
    if (o.kind != n.kind || o.id != n.id || o.raw != n.raw) return false;
    if (o.kind == Kind::Element && !NamesEqual(a_.Name(o), b_.Name(n))) return false;
    if (o.raw && Rest(a_, o) != Rest(b_, n)) return false;
    if (o.id) return true;
    return o.kind == Kind::Element ? Start(a_, o) == Start(b_, n) : Whole(a_, o) == Whole(b_, n);
  }

  // One node kept: its own changes, then its children's.
  bool Compare(int x, int y) {
    const Node &o = a_.nodes()[x], &n = b_.nodes()[y];
    if (o.kind == Kind::Text) {
      // A text without an id was already found equal by Same, so there is nothing to record.
      if (o.id && Rest(a_, o) != Rest(b_, n)) out_.texts.emplace_back(n.id, std::string(Rest(b_, n)));
      return true;
    }
    if (o.kind != Kind::Element) return true;
    if (Start(a_, o) != Start(b_, n)) {
      out_.startTags.push_back(
          MarkupChanges::StartTag{n.id, std::string(Start(b_, n)), ChangedAttributes(Start(a_, o), Start(b_, n))});
      paintOnly_ = paintOnly_ && PaintOnlyChange(Start(a_, o), Start(b_, n));
    }
    if (o.raw) return true;
    const auto before = Children(a_, x), after = Children(b_, y);
    // The common case: no child came, went or moved, so the lists pair up position by position,
    // with or without ids.
    if (before.size() == after.size()) {
      bool same = true;
      for (std::size_t k = 0; k < before.size() && same; ++k) same = Same(before[k], after[k]);
      if (same) {
        for (std::size_t k = 0; k < before.size(); ++k) pairs_.emplace_back(before[k], after[k]);
        return true;
      }
    }
    if (!n.id) return false;  // nothing to put new nodes under
    // ByIds may fail after it has written removals, insertions or pairs; leaving them would mix
    // two different answers. ByEnds needs no such cleanup, as its failure drops the whole result.
    const Mark mark = Marked();
    if (ByIds(x, y, before, after)) return true;
    Undo(mark);
    return ByEnds(y, before, after);
  }

  // What a failed attempt wrote is taken back before the next one.
  struct Mark {
    std::size_t removals, goneElements, goneTexts, insertions, pairs;
  };
  Mark Marked() const {
    return Mark{out_.removals.size(), out_.goneElements.size(), out_.goneTexts.size(), out_.insertions.size(),
                pairs_.size()};
  }
  // Start tags and texts are not rolled back because neither attempt writes them; an attempt that
  // did would need them added to Mark.
  void Undo(const Mark& m) {
    out_.removals.resize(m.removals);
    out_.goneElements.resize(m.goneElements);
    out_.goneTexts.resize(m.goneTexts);
    out_.insertions.resize(m.insertions);
    pairs_.resize(m.pairs);
  }

  // Children told apart by their ids, the kept ones in the same order: runs of new ones go in before
  // the kept one after them, the others are taken away.
  bool ByIds(int x, int y, const std::vector<int>& before, const std::vector<int>& after) {
    for (int c : before)
      if (!a_.nodes()[c].id) return false;
    for (int c : after)
      if (!b_.nodes()[c].id) return false;
    std::vector<int> partner(before.size(), -1);
    int previous = -1;
    for (std::size_t k = 0; k < before.size(); ++k) {
      const Node& o = a_.nodes()[before[k]];
      const int j = b_.Find(o.kind, o.id);
      // A node now under another parent counts as gone here, and as new where it turns up.
      if (j < 0 || b_.nodes()[j].parent != y || !Same(before[k], j)) continue;
      // Indices follow document order, so kept siblings in unchanged order must have rising
      // indices in the new tree.
      if (j <= previous) return false;  // moved among its siblings
      partner[k] = previous = j;
    }
    std::size_t k = 0;
    std::vector<int> run;
    for (int c : after) {
      const Node& nn = b_.nodes()[c];
      const int o = a_.Find(nn.kind, nn.id);
      const bool kept = o >= 0 && a_.nodes()[o].parent == x && Same(o, c);
      if (!kept) {
        run.push_back(c);
        continue;
      }
      // Old children passed over before the kept one are gone. With 1, 2, 3 becoming 1, 4, 3: 1 is
      // kept, 4 waits in the run, and on reaching 3 the loop removes 2, then 4 is inserted before
      // 3.
      for (; k < before.size() && before[k] != o; ++k)
        if (!Remove(before[k])) return false;
      if (k == before.size()) return false;
      ++k;
      if (!Insert(y, c, &run)) return false;
      pairs_.emplace_back(o, c);
    }
    for (; k < before.size(); ++k)
      if (!Remove(before[k])) return false;
    return Insert(y, -1, &run);
  }

  // The common start and end stay; what lies between is taken away and put in anew.
  bool ByEnds(int y, const std::vector<int>& before, const std::vector<int>& after) {
    std::size_t p = 0, s = 0;
    while (p < before.size() && p < after.size() && Same(before[p], after[p])) ++p;
    // Adding p to the test keeps the two ends from claiming the same child twice when one list is
    // short.
    while (s + p < before.size() && s + p < after.size() &&
           Same(before[before.size() - 1 - s], after[after.size() - 1 - s]))
      ++s;
    for (std::size_t k = p; k + s < before.size(); ++k)
      if (!Remove(before[k])) return false;
    // With a comment c, 1, 2 becoming c, 3, 2, both p and s are 1: 1 is removed and 3 goes in
    // before 2. ByIds turns this case down because c has no id.
    std::vector<int> run(after.begin() + static_cast<std::ptrdiff_t>(p), after.end() - static_cast<std::ptrdiff_t>(s));
    const int anchor = s ? after[after.size() - s] : -1;
    // The insertion names its anchor by id, so a sibling without one cannot serve.
    if (anchor >= 0 && !b_.nodes()[anchor].id) return false;
    if (!Insert(y, anchor, &run)) return false;
    for (std::size_t k = 0; k < p; ++k) pairs_.emplace_back(before[k], after[k]);
    for (std::size_t k = 0; k < s; ++k) pairs_.emplace_back(before[before.size() - 1 - k], after[after.size() - 1 - k]);
    return true;
  }

  // Records one removal for the subtree's root, and the id of each node inside it that has one. It
  // may fail after adding some ids, which the caller must then discard.
  bool Remove(int x) {
    const Node& o = a_.nodes()[x];
    if (!o.id || o.kind == Kind::Other) return false;
    // A subtree is the unbroken index range from x to last, so no walk over links is needed.
    for (int d = x; d <= o.last; ++d) {
      const Node& inside = a_.nodes()[d];
      if (inside.kind == Kind::Element && FixedElement(a_.Name(inside))) return false;
      if (!inside.id) continue;
      (inside.kind == Kind::Text ? out_.goneTexts : out_.goneElements).push_back(inside.id);
    }
    out_.removals.push_back(MarkupChanges::Removal{o.kind == Kind::Text, o.id});
    return true;
  }

  // The run of new nodes goes in under parent y before anchor (-1: at the end); the run empties.
  bool Insert(int y, int anchor, std::vector<int>* run) {
    // Nothing to insert counts as success, so callers need not check for an empty run.
    if (run->empty()) return true;
    MarkupChanges::Insertion in;
    // Compare has already made sure that this parent has an id.
    in.parent = b_.nodes()[y].id;
    if (anchor >= 0) {
      in.before = b_.nodes()[anchor].id;
      in.beforeText = b_.nodes()[anchor].kind == Kind::Text;
    }
    for (int c : *run) {
      const Node& top = b_.nodes()[c];
      // Neighbouring new nodes go into one insertion, their markup joined in document order.
      in.markup += Whole(b_, top);
      for (int d = c; d <= top.last; ++d) {
        const Node& inside = b_.nodes()[d];
        if (inside.kind == Kind::Element && FixedElement(b_.Name(inside))) return false;
        if (inside.id && inside.kind != Kind::Other)
          in.expected.push_back(MarkupChanges::Expected{inside.kind == Kind::Text, inside.id, inside.owner});
      }
    }
    out_.insertions.push_back(std::move(in));
    run->clear();
    return true;
  }

  const MarkupTree& a_;
  const MarkupTree& b_;
  MarkupChanges out_;
  std::vector<std::pair<int, int>> pairs_;  // kept nodes still to compare
  bool paintOnly_ = true;
};
}  // namespace

std::optional<MarkupChanges> DiffMarkup(const MarkupTree& before, const MarkupTree& after) {
  return Differ(before, after).Run();
}

}  // namespace vl::layout
