/*
 * Turns style sheets into property values for single elements, working lazily from the read
 * inwards. A read asks for the element's cache; that first brings the rule index up to date, then,
 * if the document's style version has moved, matches the candidate rules and keeps the strongest
 * declaration of each property. Inherited properties are answered by walking up the parents
 * through the same caches. Index and caches hold bare pointers into rules and inline styles, so
 * whatever replaces those strings must move the style version before the next read.
 */
#include "StyleResolver.h"

#include <algorithm>

#include "Document.h"
#include "InlineStyle.h"

namespace vl::html {
namespace {

// What every browser applies before the page's own sheets.
constexpr const wchar_t* kUserAgentSheet =
    LR"(
html, address, blockquote, body, center, dd, div, dl, dt, fieldset, form, frameset, frame, h1, h2, h3, h4, h5, h6,
hr, menu, dir, ol, p, pre, ul, article, aside, footer, header, nav, section, main, figure, figcaption, details,
summary, dialog, legend, listing, xmp, plaintext, hgroup, optgroup, address, noframes { display: block }
li { display: list-item }
head, script, style, title, meta, link, base, template, param, datalist, area, noembed { display: none }
input[type=hidden], [hidden] { display: none }
table { display: table } caption { display: table-caption; text-align: center }
tr { display: table-row } td, th { display: table-cell } thead { display: table-header-group }
tbody { display: table-row-group } tfoot { display: table-footer-group }
col { display: table-column } colgroup { display: table-column-group }
img, input, select, textarea, button, object, embed, iframe { display: inline-block }
b, strong, th, h1, h2, h3, h4, h5, h6, dt { font-weight: 700 }
i, em, cite, var, dfn, address { font-style: italic }
pre, xmp, listing, plaintext { white-space: pre; font-family: Courier New }
code, kbd, samp, tt { font-family: Courier New }
nobr { white-space: nowrap }
textarea { white-space: pre }
u, ins { text-decoration: underline } s, strike, del { text-decoration: line-through }
a:link { color: #0000ff; text-decoration: underline; cursor: hand }
center, th { text-align: center }
body { margin: 8px }
p, blockquote, dl, ul, ol, pre { margin-top: 1em; margin-bottom: 1em }
h1 { font-size: 2em } h2 { font-size: 1.5em } h3 { font-size: 1.17em } h5 { font-size: 0.83em } h6 { font-size: 0.67em }
sub { vertical-align: sub } sup { vertical-align: super }
)";

bool IsKeyword(const std::wstring& v, const wchar_t* k) { return NameEquals(v, k); }

// Linear search, because the inherited list is in the order of the reads and not sorted.
const std::wstring* FindIn(const std::vector<std::pair<PropertyId, const std::wstring*>>& v, PropertyId id) {
  for (const auto& [p, s] : v)
    if (p == id) return s;
  return nullptr;
}

// Binary search; relies on compute() inserting in id order.
const std::wstring* FindSorted(const std::vector<std::pair<PropertyId, const std::wstring*>>& v, PropertyId id) {
  auto it = std::lower_bound(v.begin(), v.end(), id, [](const auto& a, PropertyId b) { return a.first < b; });
  return it != v.end() && it->first == id ? it->second : nullptr;
}

}  // namespace

// One selector of one rule. A rule with three selectors gives three entries, each with its own
// specificity. The pointers lead into ua_ or into a sheet's rules.
struct StyleResolver::Entry {
  const Selector* selector;
  const StyleRule* rule;
  std::uint32_t specificity;
  std::uint32_t order;
  std::uint8_t origin;  // 0 user agent, 1 author
};

StyleResolver::StyleResolver(Document& doc) : doc_(doc) {
  std::vector<StyleRule> rules;
  ParseStyleSheet(kUserAgentSheet, &rules, nullptr);
  for (auto& r : rules) ua_.push_back(std::make_unique<StyleRule>(std::move(r)));
}

StyleResolver::~StyleResolver() = default;

void StyleResolver::rebuildRules() {
  // A changed medium or width is noticed only after the style version has moved as well.
  if (rulesVersion_ == doc_.styleVersion()) return;
  rulesVersion_ = doc_.styleVersion();
  // Reading the sheets may refresh them and move the style version past the number just stored.
  // The next call then gets past the first test and normally stops at the signature.
  const auto& sheets = doc_.styleSheets().sheets();
  int width = doc_.viewport().width;
  // Inline style and tree edits move the style version too; the rule index only depends on the sheets.
  std::vector<std::pair<const CssStyleSheet*, std::uint64_t>> signature;
  for (const auto& s : sheets) signature.emplace_back(s.get(), s->generation());
  if (signature == signature_ && signatureMedium_ == doc_.medium() && signatureWidth_ == width) return;
  signature_ = std::move(signature);
  signatureMedium_ = doc_.medium();
  signatureWidth_ = width;

  universal_.clear();
  byId_.clear();
  byClass_.clear();
  byTag_.clear();
  active_.clear();
  std::uint32_t order = 0;
  auto add = [&](const StyleRule& rule, std::uint8_t origin) {
    if (rule.media && !rule.media->matches(doc_.medium(), width)) return;
    for (const Selector& sel : rule.selectors) {
      // The counter runs on through all sheets, so of two equally specific selectors the later one
      // wins.
      Entry e{&sel, &rule, sel.specificity().packed(), order++, origin};
      const CompoundSelector& subject = sel.subject();
      if (subject.never) continue;
      // Each selector is filed once, under a part its subject must have: "#x.y" under id x, ".a.b"
      // under class a. No match is lost, since an element without that part cannot match;
      // matches() still checks the rest.
      if (!subject.ids.empty()) byId_[subject.ids.front()].push_back(e);
      else if (!subject.classes.empty()) byClass_[subject.classes.front()].push_back(e);
      else if (!subject.tag.empty()) byTag_[subject.tag].push_back(e);
      else universal_.push_back(e);
    }
  };
  for (const auto& r : ua_) add(*r, 0);
  for (const auto& s : sheets) {
    if (s->disabled() || !MediaListMatches(s->media(), doc_.medium(), width)) continue;
    active_.push_back(s);
    for (const auto& r : s->rules()) add(r, 1);
  }
}

void StyleResolver::compute(const Element& e, Element::StyleCache* cache) {
  struct Hit {
    std::uint64_t key;
    std::uint32_t order;
    const Declaration* decl;
  };
  std::vector<Hit> hits;
  auto consider = [&](const std::vector<Entry>& list) {
    for (const Entry& en : list) {
      if (!en.selector->matches(e)) continue;
      for (const Declaration& d : en.rule->declarations) {
        // Compared as one number: importance, then origin, then specificity. Packed specificity
        // fits in 24 bits and cannot reach the origin at bit 32, so an author "p" (0x100000001)
        // beats a user agent "h1" (0x000000001) and any other normal user agent rule.
        std::uint64_t key = (std::uint64_t(d.important) << 40) | (std::uint64_t(en.origin) << 32) | en.specificity;
        hits.push_back({key, en.order, &d});
      }
    }
  };
  auto bucket = [&](auto& map, const std::wstring& k) {
    auto it = map.find(k);
    if (it != map.end()) consider(it->second);
  };
  if (!e.id().empty()) bucket(byId_, e.id());
  for (const auto& c : e.classes()) bucket(byClass_, c);
  bucket(byTag_, e.tag());
  consider(universal_);
  // The style attribute beats every rule of its own importance.
  if (e.hasAttribute(L"style")) {
    // The hits point into these declarations; they stay usable until the inline style is edited,
    // which moves the style version.
    const auto& decls = const_cast<Element&>(e).inlineStyle().declarations();
    for (const Declaration& d : decls)
      hits.push_back({(std::uint64_t(d.important) << 40) | (std::uint64_t(2) << 32), 0xFFFFFFFFu, &d});
  }
  // Declarations of one rule share key and order; the stable sort keeps them as written, so the
  // later of two "color" lines wins.
  std::stable_sort(hits.begin(), hits.end(),
                   [](const Hit& a, const Hit& b) { return a.key != b.key ? a.key < b.key : a.order < b.order; });
  cache->declared.clear();
  cache->inherited.clear();
  // Runs from weakest to strongest, so the last write for a property is the winner. Inserting at
  // the lower bound keeps the list sorted for FindSorted().
  for (const Hit& h : hits) {
    auto it = std::lower_bound(cache->declared.begin(), cache->declared.end(), h.decl->id,
                               [](const auto& a, PropertyId b) { return a.first < b; });
    if (it != cache->declared.end() && it->first == h.decl->id) it->second = &h.decl->value;
    else cache->declared.insert(it, {h.decl->id, &h.decl->value});
  }
}

const Element::StyleCache& StyleResolver::cacheFor(const Element& e) {
  // Must come before the version test, because it can move the style version itself.
  rebuildRules();
  Element::StyleCache& c = e.ensureStyleCache();
  if (c.version != doc_.styleVersion() || c.resolver != this) {
    compute(e, &c);
    c.version = doc_.styleVersion();
    c.resolver = this;
  }
  return c;
}

// Gives "inherit" and "initial" as written, unresolved. The pointer is good only until the next
// style change.
const std::wstring* StyleResolver::declared(const Element& e, PropertyId id) {
  return FindSorted(cacheFor(e).declared, id);
}

// Walks up while the answer is "inherit" or an undeclared inherited property; remembers the
// answer on every element passed so that the next read stops early.
const std::wstring* StyleResolver::longhand(const Element& e, PropertyId id) {
  // Elements that had no answer of their own; the one that supplied the value is not among them.
  std::vector<const Element*> path;
  const std::wstring* result = nullptr;
  for (const Element* cur = &e; cur; cur = cur->parentElement()) {
    const Element::StyleCache& c = cacheFor(*cur);
    if (const std::wstring* d = FindSorted(c.declared, id)) {
      if (IsKeyword(*d, L"initial")) {
        result = &InitialValue(id);
        break;
      }
      // An explicit "inherit" goes on to the parent even for a property that is not inherited. If
      // the parent declares nothing either, the walk ends there with the initial value.
      if (!IsKeyword(*d, L"inherit")) {
        result = d;
        break;
      }
    } else if (const std::wstring* m = FindIn(c.inherited, id)) {
      result = m;
      break;
    } else if (!IsInherited(id)) {
      result = &InitialValue(id);
      break;
    }
    path.push_back(cur);
  }
  if (!result) result = &InitialValue(id);
  // With a colour set on body, reading it for one table cell stores the answer on the cell, its
  // row and the table; the next cell of that row stops at the row.
  if (IsInherited(id))
    for (const Element* p : path) p->ensureStyleCache().inherited.emplace_back(id, result);
  return result;
}

std::wstring StyleResolver::value(const Element& e, PropertyId id) {
  if (id == kNoProperty) return {};
  const auto& lh = LonghandsOf(id);
  if (!lh.empty()) {
    std::vector<std::wstring> values;
    values.reserve(lh.size());
    // Goes through value() and not longhand(), so that the border colour fallback below also works
    // inside shorthands.
    for (PropertyId p : lh) values.push_back(value(e, p));
    std::vector<const std::wstring*> parts;
    for (const auto& v : values) parts.push_back(&v);
    return ComposeShorthandFrom(id, parts);
  }
  const std::wstring* v = longhand(e, id);
  if (v->empty()) {
    // A border colour nobody set is the text colour.
    const std::wstring name = PropertyName(id);
    if (name.starts_with(L"border-") && name.ends_with(L"-color")) return value(e, PropertyIdOf(L"color"));
  }
  return *v;
}

std::wstring StyleResolver::display(const Element& e) {
  // Looked up once. Values are kept as written, so "BLOCK" has to be lowered for callers that
  // compare.
  static const PropertyId kDisplay = PropertyIdOf(L"display");
  return LowerAscii(*longhand(e, kDisplay));
}

}  // namespace vl::html
