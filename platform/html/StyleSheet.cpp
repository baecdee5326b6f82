/*
 * Parses CSS text into rules with their media conditions, and keeps a document's list of sheets in
 * step with its style and link elements. Parsing strips comments first, then cuts the text at
 * top-level braces and semicolons and recurses into conditional blocks. Media conditions are only
 * stored with the rules; they are judged later, for a given medium and width. The sheet list is
 * refreshed when it is read. A changed sheet raises its generation and the document's style
 * version, which tells the resolver that its pointers into the rules are stale.
 */
#include "StyleSheet.h"

#include <cwctype>

#include "Document.h"
#include "StyleResolver.h"
#include "Utf8.h"
#include "vl/url.h"

namespace vl::html {
namespace {

bool IsSpace(wchar_t c) { return c == L' ' || c == L'\t' || c == L'\n' || c == L'\r' || c == L'\f'; }

std::wstring_view Trim(std::wstring_view s) {
  while (!s.empty() && IsSpace(s.front())) s.remove_prefix(1);
  while (!s.empty() && IsSpace(s.back())) s.remove_suffix(1);
  return s;
}

// Comments go first so that the scanner below only has to know strings and brackets.
std::wstring StripComments(std::wstring_view t) {
  std::wstring r;
  r.reserve(t.size());
  wchar_t quote = 0;
  for (std::size_t i = 0; i < t.size(); ++i) {
    wchar_t c = t[i];
    if (quote) {
      // The escaped character is copied along with its backslash, so \" does not end the string.
      if (c == L'\\' && i + 1 < t.size()) {
        r += c;
        r += t[++i];
        continue;
      }
      // A line break ends the string too, so a stray quote cannot hide the comments on later
      // lines.
      if (c == quote || c == L'\n') quote = 0;
    } else if (c == L'"' || c == L'\'') {
      quote = c;
    } else if (c == L'/' && i + 1 < t.size() && t[i + 1] == L'*') {
      std::size_t end = t.find(L"*/", i + 2);
      // Leaves i on the closing slash, which the loop steps over. An unclosed comment swallows the
      // rest of the text.
      i = end == std::wstring_view::npos ? t.size() : end + 1;
      r += L' ';
      continue;
    }
    r += c;
  }
  return r;
}

// Index of the first of `stops` at bracket depth 0, outside strings; npos when none.
std::size_t FindTopLevel(std::wstring_view t, std::size_t from, std::wstring_view stops) {
  int depth = 0;
  wchar_t quote = 0;
  for (std::size_t i = from; i < t.size(); ++i) {
    wchar_t c = t[i];
    if (quote) {
      if (c == L'\\') ++i;
      else if (c == quote) quote = 0;
      continue;
    }
    // Tested before brackets are counted, so in "@import url(a;b);" a search for the semicolon
    // finds the last one. The index counts from the start of t, not from `from`.
    if (depth == 0 && stops.find(c) != std::wstring_view::npos) return i;
    if (c == L'"' || c == L'\'') quote = c;
    else if (c == L'(' || c == L'[') ++depth;
    else if ((c == L')' || c == L']') && depth > 0) --depth;
  }
  return std::wstring_view::npos;
}

// Index just past the block opened at `open` (a '{'); the end when it is never closed.
std::size_t BlockEnd(std::wstring_view t, std::size_t open) {
  // Braces inside strings do not count. For "{a{b}c}d" opened at 0, the depth goes 1, 2, 1, 0 and
  // the result is 7, the index of d.
  int depth = 0;
  wchar_t quote = 0;
  for (std::size_t i = open; i < t.size(); ++i) {
    wchar_t c = t[i];
    if (quote) {
      if (c == L'\\') ++i;
      else if (c == quote) quote = 0;
    } else if (c == L'"' || c == L'\'') {
      quote = c;
    } else if (c == L'{') {
      ++depth;
    } else if (c == L'}' && --depth == 0) {
      return i + 1;
    }
  }
  return t.size();
}

// Reduces the text after "@import" to the address: url("a.css") screen and 'a.css' both give
// a.css. Media words behind it are dropped, and a missing bracket or quote takes the rest.
std::wstring ImportTarget(std::wstring_view prelude) {
  prelude = Trim(prelude);
  if (prelude.size() > 4 && NameEquals(prelude.substr(0, 4), L"url(")) {
    std::size_t close = prelude.find(L')');
    prelude = Trim(prelude.substr(4, close == std::wstring_view::npos ? std::wstring_view::npos : close - 4));
  }
  if (!prelude.empty() && (prelude.front() == L'"' || prelude.front() == L'\'')) {
    wchar_t q = prelude.front();
    std::size_t end = prelude.find(q, 1);
    return std::wstring(prelude.substr(1, end == std::wstring_view::npos ? std::wstring_view::npos : end - 1));
  }
  return std::wstring(prelude.substr(0, prelude.find_first_of(L" \t\n")));
}

// Recursive scanner over comment-free text. All positions are absolute indexes into t, also in
// nested blocks. The view is borrowed, so the text must outlive the parse; `imports` may be null.
struct SheetParser {
  std::wstring_view t;
  std::vector<StyleRule>* rules;
  std::vector<std::wstring>* imports;

  // Reads the rules in [i, end). Stray closing braces and semicolons between rules are skipped, so
  // one surplus brace does not spoil the next selector.
  void parse(std::size_t i, std::size_t end, const std::shared_ptr<const MediaCondition>& media, int depth) {
    while (i < end) {
      while (i < end && (IsSpace(t[i]) || t[i] == L'}' || t[i] == L';')) ++i;
      if (i >= end) return;
      if (t[i] == L'@') {
        i = atRule(i, end, media, depth);
        continue;
      }
      // Cutting only the tail keeps the indexes absolute while stopping the search at the end of
      // the enclosing block.
      std::size_t open = FindTopLevel(t.substr(0, end), i, L"{");
      if (open == std::wstring_view::npos) return;
      std::size_t close = std::min(BlockEnd(t, open), end);
      // For "p{a}", open is 1 and close is 4, so the body is the one character at 2. Without a
      // closing brace the last character belongs to the body and must not be cut off.
      bool closed = close > open + 1 && t[close - 1] == L'}';
      std::size_t bodyEnd = closed ? close - 1 : close;  // an unclosed block runs to the end
      styleRule(t.substr(i, open - i), t.substr(open + 1, bodyEnd - open - 1), media);
      i = close;
    }
  }

  // Handles one at-rule and returns the position after it, which always lies beyond i, so parse()
  // moves on. With neither a block nor a semicolon, the rest of the range is given up.
  std::size_t atRule(std::size_t i, std::size_t end, const std::shared_ptr<const MediaCondition>& media, int depth) {
    std::size_t n = i + 1;
    while (n < end && (std::iswalnum(t[n]) || t[n] == L'-')) ++n;
    std::wstring name = LowerAscii(t.substr(i + 1, n - i - 1));
    std::size_t stop = FindTopLevel(t.substr(0, end), n, L"{;");
    if (stop == std::wstring_view::npos) return end;
    std::wstring_view prelude = Trim(t.substr(n, stop - n));
    if (t[stop] == L';') {
      if (name == L"import" && imports) imports->push_back(ImportTarget(prelude));
      return stop + 1;
    }
    std::size_t close = std::min(BlockEnd(t, stop), end);
    bool nested = name == L"media" || name == L"supports";
    // The limit bounds the recursion; conditional blocks nested deeper are skipped whole. The
    // condition of @supports is not evaluated, and its rules are read like those around it.
    if (nested && depth < 16) {
      auto inner = media;
      if (name == L"media") {
        // Copies the outer condition and adds a list, because rules already read share the outer
        // one. "@media screen" around "@media (min-width: 600px)" gives two lists, and both must
        // match.
        auto cond = std::make_shared<MediaCondition>(media ? *media : MediaCondition{});
        cond->lists.emplace_back(prelude);
        inner = cond;
      }
      bool closed = close > stop + 1 && t[close - 1] == L'}';
      parse(stop + 1, closed ? close - 1 : close, inner, depth + 1);
    }
    return close;  // @font-face, @keyframes, @page ... carry no element styles
  }

  void styleRule(std::wstring_view prelude, std::wstring_view body,
                 const std::shared_ptr<const MediaCondition>& media) {
    StyleRule rule;
    rule.selectorText = std::wstring(Trim(prelude));
    // One invalid selector drops the whole rule, declarations included.
    if (!ParseSelectorList(rule.selectorText, &rule.selectors)) return;
    rule.declarations = ParseDeclarations(body);
    rule.media = media;
    rules->push_back(std::move(rule));
  }
};

// Pixels for a media query length, with 16px to the em: "37.5em" is 600 and "12pt" is 16. Other
// units count as pixels; text that does not start with a number gives -1.
double LengthInPx(std::wstring_view v) {
  std::wstring s(Trim(v));
  try {
    std::size_t used = 0;
    double n = std::stod(s, &used);
    std::wstring unit = LowerAscii(s.substr(used));
    if (unit == L"em" || unit == L"rem") return n * 16;
    if (unit == L"pt") return n * 96 / 72;
    return n;
  } catch (...) {
    return -1;
  }
}

bool FeatureMatches(std::wstring_view feature, int width) {
  std::size_t colon = feature.find(L':');
  std::wstring name = LowerAscii(Trim(feature.substr(0, colon)));
  std::wstring_view value = colon == std::wstring_view::npos ? std::wstring_view() : Trim(feature.substr(colon + 1));
  if (name == L"min-width") return width >= LengthInPx(value);
  if (name == L"max-width") return width <= LengthInPx(value);
  if (name == L"width") return width == LengthInPx(value);
  // The viewport counts as landscape whatever its size.
  if (name == L"orientation") return NameEquals(value, L"landscape");
  if (name == L"color") return true;
  return false;  // features a plain desktop browser does not have
}

// Judges one query of a list, such as "screen and (min-width: 600px)". Parts are tested from left
// to right until one fails. The query is lowered first, so `medium` has to be in lower case.
bool QueryMatches(std::wstring_view q, const std::wstring& medium, int width) {
  std::wstring s = LowerAscii(Trim(q));
  bool negate = false;
  if (s.starts_with(L"not ")) {
    negate = true;
    s = s.substr(4);
  } else if (s.starts_with(L"only ")) {
    s = s.substr(5);
  }
  bool ok = true;
  std::size_t i = 0;
  bool typeSeen = false;
  while (i < s.size() && ok) {
    while (i < s.size() && IsSpace(s[i])) ++i;
    if (i >= s.size()) break;
    if (s[i] == L'(') {
      std::size_t close = s.find(L')', i);
      if (close == std::wstring::npos) return false;
      ok = FeatureMatches(std::wstring_view(s).substr(i + 1, close - i - 1), width);
      i = close + 1;
      continue;
    }
    std::size_t j = i;
    while (j < s.size() && !IsSpace(s[j]) && s[j] != L'(') ++j;
    std::wstring word = s.substr(i, j - i);
    i = j;
    if (word == L"and") continue;
    // A second media type makes the query malformed. This returns false directly, so a leading
    // "not" does not turn it into a match; an unclosed bracket is treated the same way.
    if (typeSeen) return false;
    typeSeen = true;
    ok = word == L"all" || word == medium;
  }
  // "not all" comes out false for every medium, which is how a sheet can be kept off through its
  // media text.
  return negate ? !ok : ok;
}

}  // namespace

// One matching query is enough, and an empty list matches everything.
bool MediaListMatches(std::wstring_view list, const std::wstring& medium, int width) {
  if (Trim(list).empty()) return true;
  for (const auto& q : SplitValue(list, L','))
    if (QueryMatches(q, medium, width)) return true;
  return false;
}

// Nested @media blocks add up, so each list must match; with no lists the rule applies.
bool MediaCondition::matches(const std::wstring& medium, int width) const {
  for (const auto& l : lists)
    if (!MediaListMatches(l, medium, width)) return false;
  return true;
}

// Appends to `rules` without clearing it. With a null `imports`, @import lines are skipped.
void ParseStyleSheet(std::wstring_view text, std::vector<StyleRule>* rules, std::vector<std::wstring>* imports) {
  std::wstring clean = StripComments(text);
  SheetParser p{clean, rules, imports};
  p.parse(0, clean.size(), nullptr, 0);
}

// Removes rules whose selector hides a brace in brackets or a string and does not parse. At-rules
// are stepped over whole, so rules inside @media are not examined. If nothing is dropped, the text
// comes back unchanged, comments included.
std::wstring SheetTextAsBrowsersRead(const std::wstring& text) {
  if (text.find(L'[') == std::wstring::npos && text.find(L'(') == std::wstring::npos) return text;
  const std::wstring t = StripComments(text);
  std::vector<std::pair<std::size_t, std::size_t>> dropped;
  std::size_t i = 0;
  while (i < t.size()) {
    while (i < t.size() && (IsSpace(t[i]) || t[i] == L'}' || t[i] == L';')) ++i;
    if (i >= t.size()) break;
    if (t[i] == L'@') {
      const std::size_t stop = FindTopLevel(t, i + 1, L"{;");
      if (stop == std::wstring::npos) break;
      i = t[stop] == L';' ? stop + 1 : BlockEnd(t, stop);
      continue;
    }
    // The two positions differ when the first brace lies inside brackets or a string. In "a[b {
    // x:1 } p { y:2 }" the bracket never closes, so there is no top-level brace and everything
    // from "a" on is dropped.
    const std::size_t open = FindTopLevel(t, i, L"{");
    const std::size_t naive = t.find(L'{', i);
    if (open == std::wstring::npos) {
      // No block of its own: the rest is one rule without a body, which browsers drop.
      if (naive != std::wstring::npos) dropped.emplace_back(i, t.size());
      break;
    }
    const std::size_t close = BlockEnd(t, open);
    std::vector<Selector> selectors;
    if (naive != open && !ParseSelectorList(std::wstring(Trim(std::wstring_view(t).substr(i, open - i))), &selectors))
      dropped.emplace_back(i, close);
    i = close;
  }
  if (dropped.empty()) return text;
  std::wstring out;
  std::size_t at = 0;
  // The ranges are in rising order and do not overlap, and they index the stripped text; so the
  // pieces between them are copied from t, not from `text`.
  for (auto [from, to] : dropped) {
    out.append(t, at, from - at);
    at = to;
  }
  out.append(t, at, std::wstring::npos);
  return out;
}

std::wstring TextContent(const Node& n) {
  std::wstring r;
  for (const Node* c = n.firstChild(); c; c = c->nextInTree(&n))
    if (c->isText()) r += c->data();
  return r;
}

// ---------------------------------------------------------------------------------------------

void CssStyleSheet::setCssText(std::wstring text) {
  text_ = std::move(text);
  // Frees the old rules, which the resolver's index may still point to; changed() below must
  // follow before anything reads styles again.
  rules_.clear();
  ParseStyleSheet(text_, &rules_, nullptr);
  changed();
}

void CssStyleSheet::setSource(std::wstring text) {
  // Remembers what the element itself supplied. setCssText() alone leaves this untouched, which
  // lets refresh() tell an edited element from a sheet changed through the object model.
  sourceText_ = text;
  setCssText(std::move(text));
}

void CssStyleSheet::setDisabled(bool d) {
  // Setting the same state again must not throw away every cached style.
  if (d == disabled_) return;
  disabled_ = d;
  changed();
}

void CssStyleSheet::changed() {
  // The generation is part of the resolver's signature: the style version makes it look, the
  // generation makes it rebuild.
  ++generation_;
  if (owner_ && owner_->document()) owner_->document()->styleChanged();
}

std::wstring CssStyleSheet::href() const { return owner_ && owner_->is(L"link") ? owner_->attributeOr(L"href") : L""; }
std::wstring CssStyleSheet::type() const { return owner_ ? owner_->attributeOr(L"type", L"text/css") : L"text/css"; }
std::wstring CssStyleSheet::media() const { return owner_ ? owner_->attributeOr(L"media") : L""; }

StyleSheetList::StyleSheetList(Document& doc) : doc_(doc) {}
StyleSheetList::~StyleSheetList() = default;

StyleResolver& StyleSheetList::resolver() {
  // Made on first use, because the constructor parses the built-in sheet.
  if (!resolver_) resolver_ = std::make_unique<StyleResolver>(doc_);
  return *resolver_;
}

// A relative link against the page's URL: absolute URLs stay, "/x" goes to the host, others to
// the page's folder.
static std::wstring ResolveAgainst(const std::wstring& base, const std::wstring& href) {
  return vl::CombineUrl(base, href);
}

static bool IsStyleSheetLink(const Element& e) {
  if (!e.is(L"link")) return false;
  // rel may hold several words; one that equals "stylesheet" is enough.
  for (const auto& word : SplitValue(e.attributeOr(L"rel")))
    if (NameEquals(word, L"stylesheet")) return true;
  return false;
}

std::wstring StyleSheetList::linkedText(Element& link) {
  std::string bytes;
  const auto& loader = doc_.resourceLoader();
  std::wstring href = link.attributeOr(L"href");
  // No loader, no href and a failed load all give empty text, so the link still gets a sheet, just
  // one without rules.
  if (!loader || href.empty() || !loader(ResolveAgainst(doc_.url(), href), &bytes)) return {};
  return Utf8ToWide(bytes);
}

// Rebuilds the list when the elements that own sheets have changed. Sheets are matched to their
// elements and reused, so references held elsewhere, the disabled state and text set by script
// survive. The order of allElements() becomes the order of the cascade.
void StyleSheetList::refresh() {
  if (version_ == doc_.sheetOwnersVersion()) return;
  std::vector<std::shared_ptr<CssStyleSheet>> next;
  for (Element* e : doc_.allElements()) {
    bool style = e->is(L"style");
    if (!style && !IsStyleSheetLink(*e)) continue;
    std::shared_ptr<CssStyleSheet> sheet;
    for (auto& s : sheets_)
      if (s->owner() == e) sheet = s;
    bool fresh = !sheet;
    if (fresh) sheet = std::make_shared<CssStyleSheet>(e);
    if (style) {
      std::wstring text = TextContent(*e);
      // Compared with the source text and not the current one; otherwise each refresh would undo a
      // setCssText().
      if (fresh || text != sheet->sourceText()) sheet->setSource(std::move(text));
    } else if (fresh) {
      // A link is loaded only when its sheet is first made; later refreshes keep what was read.
      sheet->setSource(linkedText(*e));
    }
    next.push_back(std::move(sheet));
  }
  // Sheets whose element is gone are released here, unless someone else still holds them.
  sheets_ = std::move(next);
  version_ = doc_.sheetOwnersVersion();  // after setSource, which moves the style version only
}

const std::vector<std::shared_ptr<CssStyleSheet>>& StyleSheetList::sheets() {
  refresh();
  return sheets_;
}

// Null when the element owns no sheet, such as a link that is not a style sheet.
std::shared_ptr<CssStyleSheet> StyleSheetList::sheetOf(Element& e) {
  refresh();
  for (auto& s : sheets_)
    if (s->owner() == &e) return s;
  return nullptr;
}

}  // namespace vl::html
