/*
 * Parses CSS selectors and tests them against elements. ParseSelectorList cuts the text at its
 * top-level commas and runs a Parser over each part, which yields a Selector of compounds joined
 * by combinators. combinators[k] stands between compounds k and k + 1, so there is one fewer of
 * them, and both building and matching depend on that. Selector::matches begins with the last
 * compound on the element itself, and MatchFrom then walks left through ancestors and earlier
 * siblings. Specificity is summed over the same compounds.
 */
#include "Selector.h"

#include <cwctype>

#include "Node.h"

namespace vl::html {
namespace {

// A recursive descent parser with one cursor, i_, that the methods move forward over the text.
// When a method returns false the cursor and the output are left half done, so the caller must
// throw both away.
class Parser {
 public:
  explicit Parser(std::wstring_view s) : s_(s) {}

  // Reads one whole selector. "ul > li a" gives the compounds ul, li and a with the combinators
  // Child and Descendant.
  bool selector(Selector* out) {
    skipSpace();
    if (!compound(&out->compounds.emplace_back())) return false;
    while (true) {
      // White space alone means Descendant, but it may also merely surround ">", "+" or "~".
      // Whether there was some is remembered until the next character decides.
      bool space = skipSpace();
      if (atEnd()) return true;
      wchar_t c = s_[i_];
      Combinator comb = Combinator::Descendant;
      if (c == L'>' || c == L'+' || c == L'~') {
        comb = c == L'>' ? Combinator::Child : c == L'+' ? Combinator::Adjacent : Combinator::Sibling;
        ++i_;
        skipSpace();
      } else if (!space) {
        // Neither space nor combinator: compound() stopped at a character it cannot read, as in
        // "a)".
        return false;
      }
      // This also bounds the recursion in MatchFrom, which goes one level deeper for each
      // compound.
      if (out->compounds.size() >= 64) return false;  // absurd selectors are dropped
      out->combinators.push_back(comb);
      // Fails when nothing follows the combinator, so "a >" is refused.
      if (!compound(&out->compounds.emplace_back())) return false;
    }
  }

  // Reads a tag and the tests attached to it, up to the first character that belongs to neither.
  // Returns false if it read nothing. depth counts how many :not() enclose this compound.
  bool compound(CompoundSelector* c, int depth = 0) {
    bool any = false;
    // "*" leaves the tag empty, which MatchesCompound takes as any tag and AddSpecificity does not
    // count.
    if (!atEnd() && s_[i_] == L'*') {
      ++i_;
      any = true;
    } else if (!atEnd() && isNameStart(s_[i_])) {
      c->tag = LowerAscii(ident());
      any = true;
    }
    if (!atEnd() && s_[i_] == L'|') {  // namespace prefix: ignore it
      ++i_;
      c->tag.clear();
      if (!atEnd() && s_[i_] == L'*') ++i_;
      else c->tag = LowerAscii(ident());
    }
    while (!atEnd()) {
      wchar_t ch = s_[i_];
      if (ch == L'#') {
        ++i_;
        std::wstring id = ident();
        if (id.empty()) return false;
        c->ids.push_back(id);
      } else if (ch == L'.') {
        ++i_;
        std::wstring cls = ident();
        if (cls.empty()) return false;
        c->classes.push_back(cls);
      } else if (ch == L'[') {
        if (!attribute(c)) return false;
      } else if (ch == L':') {
        if (!pseudo(c, depth)) return false;
      } else {
        break;
      }
      any = true;
    }
    return any;
  }

  bool atEnd() const { return i_ >= s_.size(); }

 private:
  static bool isNameStart(wchar_t c) { return std::iswalpha(c) || c == L'_' || c == L'-' || c >= 0x80 || c == L'\\'; }
  static bool isName(wchar_t c) { return isNameStart(c) || std::iswdigit(c); }

  bool skipSpace() {
    bool any = false;
    while (!atEnd() && std::iswspace(s_[i_])) {
      ++i_;
      any = true;
    }
    return any;
  }

  // Reads a name and resolves its escapes; the result is empty if no name starts here, which
  // callers use as their error test. "\31 23" gives "123": the hex digits 31 are the character 1,
  // and the space only ends the escape.
  std::wstring ident() {
    std::wstring r;
    while (!atEnd() && isName(s_[i_])) {
      if (s_[i_] == L'\\' && i_ + 1 < s_.size()) {
        ++i_;
        if (std::iswxdigit(s_[i_])) {
          unsigned v = 0;
          int n = 0;
          // At most six digits are taken, so v cannot overflow.
          while (!atEnd() && n < 6 && std::iswxdigit(s_[i_])) {
            v = v * 16 + (std::iswdigit(s_[i_]) ? s_[i_] - L'0' : (std::towlower(s_[i_]) - L'a' + 10));
            ++i_;
            ++n;
          }
          if (!atEnd() && std::iswspace(s_[i_])) ++i_;
          r += static_cast<wchar_t>(v == 0 || v > 0x10FFFF ? 0xFFFD : v);
          continue;
        }
      }
      // Takes a plain character, or the one after a backslash even if it could not stand in a
      // name: "a\:b" gives "a:b".
      r += s_[i_++];
    }
    return r;
  }

  std::wstring stringOrIdent() {
    if (!atEnd() && (s_[i_] == L'"' || s_[i_] == L'\'')) {
      wchar_t q = s_[i_++];
      std::wstring r;
      while (!atEnd() && s_[i_] != q) {
        // Steps over the backslash, so an escaped quote does not end the string.
        if (s_[i_] == L'\\' && i_ + 1 < s_.size()) ++i_;
        r += s_[i_++];
      }
      // A string that is never closed ends with the text; attribute() then misses its "]" and
      // fails.
      if (!atEnd()) ++i_;
      return r;
    }
    return ident();
  }

  bool attribute(CompoundSelector* c) {
    ++i_;  // [
    skipSpace();
    AttributeTest t;
    t.name = LowerAscii(ident());
    if (t.name.empty()) return false;
    skipSpace();
    if (atEnd()) return false;
    wchar_t op = s_[i_];
    // With "]" right after the name no operator is set, and the test keeps the default one.
    if (op != L']') {
      if (op == L'=') {
        t.op = AttributeTest::Op::Equals;
        ++i_;
      } else {
        if (i_ + 1 >= s_.size() || s_[i_ + 1] != L'=') return false;
        switch (op) {
          case L'~':
            t.op = AttributeTest::Op::Includes;
            break;
          case L'|':
            t.op = AttributeTest::Op::DashMatch;
            break;
          case L'^':
            t.op = AttributeTest::Op::Prefix;
            break;
          case L'$':
            t.op = AttributeTest::Op::Suffix;
            break;
          case L'*':
            t.op = AttributeTest::Op::Substring;
            break;
          default:
            return false;
        }
        i_ += 2;
      }
      skipSpace();
      t.value = stringOrIdent();
      skipSpace();
      // The flag must be set apart from an unquoted value: in "[x=a i]" the space ends the value,
      // while "[x=ai]" has the value "ai".
      if (!atEnd() && (s_[i_] == L'i' || s_[i_] == L'I')) {
        t.ignoreCase = true;
        ++i_;
        skipSpace();
      }
    }
    if (atEnd() || s_[i_] != L']') return false;
    ++i_;
    c->attributes.push_back(std::move(t));
    return true;
  }

  // Reads the argument of the nth classes as a and b of an+b. "2n + 1" gives 2 and 1, "-n+3" gives
  // -1 and 3, and "5" gives 0 and 5.
  static bool parseNth(std::wstring arg, int* a, int* b) {
    std::wstring s;
    for (wchar_t ch : LowerAscii(arg))
      if (!std::iswspace(ch)) s += ch;
    if (s == L"odd") {
      *a = 2, *b = 1;
      return true;
    }
    if (s == L"even") {
      *a = 2, *b = 0;
      return true;
    }
    std::size_t n = s.find(L'n');
    // stoi throws on text without a number and on overflow; both make the selector invalid.
    try {
      if (n == std::wstring::npos) {
        *a = 0;
        std::size_t used = 0;
        *b = std::stoi(s, &used);
        // Refuses trailing characters, as in "3x".
        return used == s.size();
      }
      std::wstring as = s.substr(0, n), bs = s.substr(n + 1);
      *a = as.empty() || as == L"+" ? 1 : as == L"-" ? -1 : std::stoi(as);
      *b = bs.empty() ? 0 : std::stoi(bs);
      return true;
    } catch (...) {
      return false;
    }
  }

  // Reads what follows a colon. A class that is unknown here is kept as Never, so it merely fails
  // to match, while a malformed one returns false and with that fails the whole list.
  bool pseudo(CompoundSelector* c, int depth) {
    ++i_;
    if (!atEnd() && s_[i_] == L':') {  // pseudo-element: never an element
      ++i_;
      ident();
      c->never = true;
      return true;
    }
    std::wstring name = LowerAscii(ident());
    if (name.empty()) return false;
    std::wstring arg;
    bool hasArg = false;
    if (!atEnd() && s_[i_] == L'(') {
      hasArg = true;
      int level = 1;
      std::size_t start = ++i_;
      // Counts parentheses so that a nested argument such as ":nth-child(2)" within :not() is
      // taken whole.
      while (!atEnd() && level > 0) {
        if (s_[i_] == L'(') ++level;
        if (s_[i_] == L')') --level;
        ++i_;
      }
      if (level != 0) return false;
      // i_ is already past the closing parenthesis, hence the extra 1.
      arg = std::wstring(s_.substr(start, i_ - 1 - start));
    }
    PseudoClass p;
    using K = PseudoClass::Kind;
    static const struct {
      const wchar_t* name;
      K kind;
    } kPlain[] = {{L"first-child", K::FirstChild},
                  {L"last-child", K::LastChild},
                  {L"only-child", K::OnlyChild},
                  {L"first-of-type", K::FirstOfType},
                  {L"last-of-type", K::LastOfType},
                  {L"only-of-type", K::OnlyOfType},
                  {L"root", K::Root},
                  {L"empty", K::Empty},
                  {L"link", K::Link}};
    static const struct {
      const wchar_t* name;
      K kind;
    } kNth[] = {{L"nth-child", K::NthChild},
                {L"nth-last-child", K::NthLastChild},
                {L"nth-of-type", K::NthOfType},
                {L"nth-last-of-type", K::NthLastOfType}};
    if (!hasArg) {
      // Never belongs to this one test and not to the compound, so ":not(:hover)" holds for every
      // element.
      p.kind = K::Never;  // dynamic states (hover, focus, visited ...) never hold in a static page
      for (const auto& k : kPlain)
        if (name == k.name) p.kind = k.kind;
      // The older spelling of pseudo-elements with a single colon.
      if (name == L"before" || name == L"after" || name == L"first-line" || name == L"first-letter") c->never = true;
    } else if (name == L"not") {
      // Bounds the recursion: five nested :not() are accepted and a sixth is refused.
      if (depth > 4) return false;
      Parser inner(arg);
      inner.skipSpace();
      auto sel = std::make_shared<CompoundSelector>();
      if (!inner.compound(sel.get(), depth + 1)) return false;
      inner.skipSpace();
      // Only a single compound is allowed inside :not(), so a comma or a combinator there is an
      // error.
      if (!inner.atEnd()) return false;
      p.kind = K::Not;
      p.inner = std::move(sel);
    } else {
      bool known = false;
      for (const auto& k : kNth)
        if (name == k.name) {
          p.kind = k.kind;
          known = true;
        }
      if (!known) {
        p.kind = K::Never;
      } else if (!parseNth(arg, &p.a, &p.b)) {
        return false;
      }
    }
    c->pseudos.push_back(std::move(p));
    return true;
  }

  // A view only: the text must outlive the parser. The parsed names are copies.
  std::wstring_view s_;
  std::size_t i_ = 0;
};

// Cuts at commas outside quotes, parentheses and brackets, so the comma in a[title="x,y"] does not
// count. The parts are views into text. An empty text or a trailing comma gives an empty part,
// which the parser then refuses.
std::vector<std::wstring_view> SplitList(std::wstring_view text) {
  std::vector<std::wstring_view> parts;
  int depth = 0;
  wchar_t quote = 0;
  std::size_t start = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    wchar_t c = text[i];
    if (quote) {
      if (c == quote) quote = 0;
    } else if (c == L'"' || c == L'\'') {
      quote = c;
    } else if (c == L'(' || c == L'[') {
      ++depth;
    } else if (c == L')' || c == L']') {
      --depth;
    } else if (c == L',' && depth == 0) {
      parts.push_back(text.substr(start, i - start));
      start = i + 1;
    }
  }
  parts.push_back(text.substr(start));
  return parts;
}

// Asks whether index equals a*n+b for some n of 0 or more. For 2n+1 and index 5 the difference 4
// divides evenly and n is 2. For -n+3 and index 4 the difference is 1 and n would be -1, so it
// fails. a of 0 is handled first, as it would divide by zero.
bool NthMatches(int a, int b, int index) {  // index counts from 1
  if (a == 0) return index == b;
  int diff = index - b;
  return diff % a == 0 && diff / a >= 0;
}

bool SameType(const Element& x, const Element& y) { return x.tag() == y.tag() && x.ns() == y.ns(); }

// Counts the element siblings before e, or after it with fromEnd, and adds 1; text and other nodes
// are passed over. A result of 1 thus means that e is first on that side. Each call walks the
// siblings anew.
int IndexAmongSiblings(const Element& e, bool fromEnd, bool ofType) {
  int index = 1;
  for (const Node* n = fromEnd ? e.nextSibling() : e.previousSibling(); n;
       n = fromEnd ? n->nextSibling() : n->previousSibling()) {
    const Element* s = n->asElement();
    if (s && (!ofType || SameType(*s, e))) ++index;
  }
  return index;
}

bool MatchesAttribute(const AttributeTest& t, const Element& e) {
  const std::wstring* v = e.attribute(t.name);
  // A missing attribute fails each operator.
  if (!v) return false;
  if (t.op == AttributeTest::Op::Exists) return true;
  std::wstring value = t.ignoreCase ? LowerAscii(*v) : *v;
  std::wstring want = t.ignoreCase ? LowerAscii(t.value) : t.value;
  switch (t.op) {
    case AttributeTest::Op::Equals:
      return value == want;
    case AttributeTest::Op::Includes: {
      // An empty word can never be among the words of a list.
      if (want.empty()) return false;
      std::size_t i = 0;
      while (i < value.size()) {
        while (i < value.size() && std::iswspace(value[i])) ++i;
        std::size_t j = i;
        while (j < value.size() && !std::iswspace(value[j])) ++j;
        if (value.compare(i, j - i, want) == 0 && j - i == want.size()) return true;
        i = j;
      }
      return false;
    }
    case AttributeTest::Op::DashMatch:
      // "en" matches "en" and "en-US" but not "english". The size is compared first so that the
      // index is in range.
      return value == want || (value.size() > want.size() && value.starts_with(want) && value[want.size()] == L'-');
    case AttributeTest::Op::Prefix:
      // Every string starts with the empty string, so an empty value has to be refused by hand;
      // the next two operators need the same.
      return !want.empty() && value.starts_with(want);
    case AttributeTest::Op::Suffix:
      return !want.empty() && value.ends_with(want);
    case AttributeTest::Op::Substring:
      return !want.empty() && value.find(want) != std::wstring::npos;
    case AttributeTest::Op::Exists:
      return true;
  }
  return false;
}

// The position tests all come down to IndexAmongSiblings; "only" means being first from both ends.
bool MatchesPseudo(const PseudoClass& p, const Element& e) {
  using K = PseudoClass::Kind;
  switch (p.kind) {
    case K::FirstChild:
      return IndexAmongSiblings(e, false, false) == 1;
    case K::LastChild:
      return IndexAmongSiblings(e, true, false) == 1;
    case K::OnlyChild:
      return IndexAmongSiblings(e, false, false) == 1 && IndexAmongSiblings(e, true, false) == 1;
    case K::NthChild:
      return NthMatches(p.a, p.b, IndexAmongSiblings(e, false, false));
    case K::NthLastChild:
      return NthMatches(p.a, p.b, IndexAmongSiblings(e, true, false));
    case K::FirstOfType:
      return IndexAmongSiblings(e, false, true) == 1;
    case K::LastOfType:
      return IndexAmongSiblings(e, true, true) == 1;
    case K::OnlyOfType:
      return IndexAmongSiblings(e, false, true) == 1 && IndexAmongSiblings(e, true, true) == 1;
    case K::NthOfType:
      return NthMatches(p.a, p.b, IndexAmongSiblings(e, false, true));
    case K::NthLastOfType:
      return NthMatches(p.a, p.b, IndexAmongSiblings(e, true, true));
    case K::Root:
      return e.parent() && e.parent()->kind() == NodeKind::Document;
    case K::Empty:
      // Comments and empty text nodes do not stop an element from being empty.
      for (const Node* c = e.firstChild(); c; c = c->nextSibling())
        if (c->isElement() || (c->isText() && !c->data().empty())) return false;
      return true;
    case K::Link:
      return (e.is(L"a") || e.is(L"area") || e.is(L"link")) && e.hasAttribute(L"href");
    case K::Not:
      return p.inner && !MatchesCompound(*p.inner, e);
    case K::Never:
      return false;
  }
  return false;
}

// Matches compounds [0, index] with compound `index` on e, walking left over the combinators.
bool MatchFrom(const Selector& s, std::size_t index, const Element& e) {
  if (!MatchesCompound(s.compounds[index], e)) return false;
  if (index == 0) return true;
  switch (s.combinators[index - 1]) {
    case Combinator::Child: {
      const Element* p = e.parentElement();
      return p && MatchFrom(s, index - 1, *p);
    }
    case Combinator::Descendant: {
      // With only descendant combinators further left the nearest matching ancestor is as good as
      // any farther one, so stop there instead of backtracking.
      bool greedy = true;
      // Looks at the combinators left of compound index - 1. "a > b c" must backtrack, since the
      // nearest b may not be a child of a while a farther one is.
      for (std::size_t k = 0; k + 1 < index; ++k) greedy = greedy && s.combinators[k] == Combinator::Descendant;
      for (const Element* p = e.parentElement(); p; p = p->parentElement()) {
        if (greedy) {
          if (MatchesCompound(s.compounds[index - 1], *p)) return MatchFrom(s, index - 1, *p);
        } else if (MatchFrom(s, index - 1, *p)) {
          return true;
        }
      }
      return false;
    }
    case Combinator::Adjacent:
      // Text between the elements is skipped, and only the nearest element sibling is tried.
      for (const Node* n = e.previousSibling(); n; n = n->previousSibling())
        if (const Element* sib = n->asElement()) return MatchFrom(s, index - 1, *sib);
      return false;
    case Combinator::Sibling:
      // Unlike Adjacent, goes on to farther siblings until one fits the rest of the selector.
      for (const Node* n = e.previousSibling(); n; n = n->previousSibling())
        if (const Element* sib = n->asElement(); sib && MatchFrom(s, index - 1, *sib)) return true;
      return false;
  }
  return false;
}

// Adds to the running totals in sp. :not() counts for nothing itself, only its content does:
// "a#x.y:not(.z)" comes to one id, two classes and one tag.
void AddSpecificity(const CompoundSelector& c, Specificity* sp) {
  sp->ids += static_cast<std::uint32_t>(c.ids.size());
  sp->classes += static_cast<std::uint32_t>(c.classes.size() + c.attributes.size());
  for (const auto& p : c.pseudos) {
    if (p.kind == PseudoClass::Kind::Not && p.inner) AddSpecificity(*p.inner, sp);
    else ++sp->classes;
  }
  if (!c.tag.empty()) ++sp->tags;
}

}  // namespace

// All parts must hold, and a part that is not given passes. never comes first because "p::before"
// leaves nothing else in the compound to tell it from "p".
bool MatchesCompound(const CompoundSelector& c, const Element& e) {
  if (c.never) return false;
  if (!c.tag.empty() && !NameEquals(c.tag, e.tag())) return false;
  for (const auto& id : c.ids)
    if (e.id() != id) return false;
  for (const auto& cls : c.classes)
    if (!e.hasClass(cls)) return false;
  for (const auto& a : c.attributes)
    if (!MatchesAttribute(a, e)) return false;
  for (const auto& p : c.pseudos)
    if (!MatchesPseudo(p, e)) return false;
  return true;
}

bool Selector::matches(const Element& e) const {
  // The test for empty also keeps size() - 1 from wrapping around.
  return !compounds.empty() && MatchFrom(*this, compounds.size() - 1, e);
}

Specificity Selector::specificity() const {
  Specificity sp;
  for (const auto& c : compounds) AddSpecificity(c, &sp);
  return sp;
}

// All or nothing: one bad part, as in "a, .", fails the list, and *out is written only once each
// part has been read.
bool ParseSelectorList(std::wstring_view text, std::vector<Selector>* out) {
  std::vector<Selector> result;
  for (std::wstring_view part : SplitList(text)) {
    Parser p(part);
    Selector s;
    if (!p.selector(&s)) return false;
    result.push_back(std::move(s));
  }
  *out = std::move(result);
  return !out->empty();
}

}  // namespace vl::html
