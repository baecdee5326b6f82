/*
 * Gives CSS property names small numeric ids and converts between shorthand text and longhand
 * values. Declaration text loses its comments and is split on semicolons; a name gets its id
 * before the value is expanded into longhands, appended to the caller's list in source order.
 * Going back, a shorthand is composed from longhand values passed in the same fixed order, so the
 * longhand lists in the table bind both directions. They share one process-wide table, whose known
 * rows are fixed at construction; names met later are appended under a mutex.
 */
#include "CssProperties.h"

#include <cwctype>
#include <mutex>
#include <unordered_map>

#include "Node.h"

namespace vl::html {
namespace {

// A row's position in kKnown is its property's id, because the table adds the rows in order and
// IsInherited indexes the array by id. Names must be unique and in lower case.
struct KnownProperty {
  const wchar_t* name;
  bool inherited;
  const wchar_t* initial;
};

// Initial values are what IE's currentStyle answers where nothing is declared.
constexpr KnownProperty kKnown[] = {
    {L"background-attachment", false, L"scroll"},
    {L"background-color", false, L"transparent"},
    {L"background-image", false, L"none"},
    {L"background-position-x", false, L"0%"},
    {L"background-position-y", false, L"0%"},
    {L"background-repeat", false, L"repeat"},
    {L"border-top-color", false, L""},
    {L"border-right-color", false, L""},
    {L"border-bottom-color", false, L""},
    {L"border-left-color", false, L""},
    {L"border-top-style", false, L"none"},
    {L"border-right-style", false, L"none"},
    {L"border-bottom-style", false, L"none"},
    {L"border-left-style", false, L"none"},
    {L"border-top-width", false, L"medium"},
    {L"border-right-width", false, L"medium"},
    {L"border-bottom-width", false, L"medium"},
    {L"border-left-width", false, L"medium"},
    {L"clip", false, L"auto"},
    {L"color", true, L"#000000"},
    {L"display", false, L"inline"},
    {L"filter", false, L""},
    {L"font-family", true, L"Times New Roman"},
    {L"font-size", true, L"12pt"},
    {L"font-style", true, L"normal"},
    {L"font-variant", true, L"normal"},
    {L"font-weight", true, L"400"},
    {L"line-height", true, L"normal"},
    {L"left", false, L"auto"},
    {L"top", false, L"auto"},
    {L"right", false, L"auto"},
    {L"bottom", false, L"auto"},
    {L"width", false, L"auto"},
    {L"height", false, L"auto"},
    {L"letter-spacing", true, L"normal"},
    {L"word-spacing", true, L"normal"},
    {L"list-style-image", true, L"none"},
    {L"list-style-position", true, L"outside"},
    {L"list-style-type", true, L"disc"},
    {L"margin-top", false, L"auto"},
    {L"margin-right", false, L"auto"},
    {L"margin-bottom", false, L"auto"},
    {L"margin-left", false, L"auto"},
    {L"padding-top", false, L"0px"},
    {L"padding-right", false, L"0px"},
    {L"padding-bottom", false, L"0px"},
    {L"padding-left", false, L"0px"},
    {L"overflow", false, L"visible"},
    {L"overflow-x", false, L"visible"},
    {L"overflow-y", false, L"visible"},
    {L"position", false, L"static"},
    {L"z-index", false, L"auto"},
    {L"float", false, L"none"},
    {L"clear", false, L"none"},
    {L"page-break-after", false, L"auto"},
    {L"page-break-before", false, L"auto"},
    {L"text-align", true, L"left"},
    {L"text-decoration", false, L"none"},
    {L"text-indent", true, L"0pt"},
    {L"text-transform", true, L"none"},
    {L"vertical-align", false, L"baseline"},
    {L"visibility", true, L"visible"},
    {L"white-space", true, L"normal"},
    {L"cursor", true, L"auto"},
    {L"direction", true, L"ltr"},
    {L"border-collapse", true, L"separate"},
    {L"accelerator", false, L"false"},
    {L"min-width", false, L"auto"},
    {L"min-height", false, L"auto"},
    {L"max-width", false, L"none"},
    {L"max-height", false, L"none"},
    {L"table-layout", false, L"auto"},
    {L"word-wrap", true, L"normal"},
    {L"border-spacing", true, L"0px"},
    // shorthands: no value of their own
    {L"background", false, L""},
    {L"background-position", false, L""},
    {L"border", false, L""},
    {L"border-top", false, L""},
    {L"border-right", false, L""},
    {L"border-bottom", false, L""},
    {L"border-left", false, L""},
    {L"border-width", false, L""},
    {L"border-style", false, L""},
    {L"border-color", false, L""},
    {L"font", false, L""},
    {L"list-style", false, L""},
    {L"margin", false, L""},
    {L"padding", false, L""},
};
constexpr std::size_t kKnownCount = sizeof(kKnown) / sizeof(kKnown[0]);

// The vectors are indexed by PropertyId. names can still grow and reallocate after construction,
// while initial and longhands stop at the known rows, so references into those two stay valid.
struct Table {
  std::mutex mutex;
  std::unordered_map<std::wstring, PropertyId> ids;
  std::vector<std::wstring> names;
  std::vector<bool> inherited;
  std::vector<std::wstring> initial;  // known properties only; never grows after construction
  std::vector<std::vector<PropertyId>> longhands;
  Table();
  // The new id is the index the name is about to take in names. The name must not be there yet:
  // emplace would keep the old id while the vectors still grew by one.
  PropertyId add(const std::wstring& name, bool inh, const std::wstring& init) {
    auto id = static_cast<PropertyId>(names.size());
    ids.emplace(name, id);
    names.push_back(name);
    inherited.push_back(inh);
    // names already counts the new entry here, so exactly the first kKnownCount calls fill initial
    // and longhands.
    if (names.size() <= kKnownCount) {
      initial.push_back(init);
      longhands.emplace_back();
    }
    return id;
  }
  // at() throws for a name that is not in the table, so a misspelt name in the constructor shows
  // up on the first use of T().
  PropertyId get(const wchar_t* n) const { return ids.at(n); }
};

// Built on the first call. The constructor must use its own members and not PropertyIdOf or
// LonghandsOf, which would enter T() again while the static is still being initialised.
Table& T() {
  static Table table;
  return table;
}

// All rows go in before any longhand list is built, since get() can only find names already added.
// The order within each list matters: the expanders and ComposeShorthandFrom address longhands by
// index.
Table::Table() {
  for (const auto& k : kKnown) add(k.name, k.inherited, k.initial);
  // Lists the sides as top, right, bottom, left, the order ExpandSides writes them in; prefix
  // "border-" and suffix "-width" start with border-top-width.
  auto sides = [&](const wchar_t* prefix, const wchar_t* suffix) {
    std::vector<PropertyId> v;
    for (const wchar_t* s : {L"top", L"right", L"bottom", L"left"})
      v.push_back(get((std::wstring(prefix) + s + suffix).c_str()));
    return v;
  };
  longhands[get(L"margin")] = sides(L"margin-", L"");
  longhands[get(L"padding")] = sides(L"padding-", L"");
  longhands[get(L"border-width")] = sides(L"border-", L"-width");
  longhands[get(L"border-style")] = sides(L"border-", L"-style");
  longhands[get(L"border-color")] = sides(L"border-", L"-color");
  for (const wchar_t* s : {L"top", L"right", L"bottom", L"left"}) {
    std::wstring b = std::wstring(L"border-") + s;
    longhands[get(b.c_str())] = {get((b + L"-width").c_str()), get((b + L"-style").c_str()),
                                 get((b + L"-color").c_str())};
  }
  // Twelve ids in groups of three: width, style and color of top at 0 to 2, of right at 3 to 5,
  // and so on. ExpandDeclaration steps through them by three and ComposeShorthandFrom compares the
  // groups.
  auto& border = longhands[get(L"border")];
  for (const wchar_t* s : {L"top", L"right", L"bottom", L"left"})
    for (const wchar_t* part : {L"-width", L"-style", L"-color"})
      border.push_back(get((std::wstring(L"border-") + s + part).c_str()));
  longhands[get(L"font")] = {get(L"font-style"), get(L"font-variant"), get(L"font-weight"),
                             get(L"font-size"),  get(L"line-height"),  get(L"font-family")};
  longhands[get(L"list-style")] = {get(L"list-style-type"), get(L"list-style-position"), get(L"list-style-image")};
  longhands[get(L"background-position")] = {get(L"background-position-x"), get(L"background-position-y")};
  longhands[get(L"background")] = {get(L"background-color"),      get(L"background-image"),
                                   get(L"background-repeat"),     get(L"background-attachment"),
                                   get(L"background-position-x"), get(L"background-position-y")};
}

bool IsSpace(wchar_t c) { return c == L' ' || c == L'\t' || c == L'\n' || c == L'\r' || c == L'\f'; }

// The result is a view into the caller's text, so it must not outlive that text.
std::wstring_view Trim(std::wstring_view s) {
  while (!s.empty() && IsSpace(s.front())) s.remove_prefix(1);
  while (!s.empty() && IsSpace(s.back())) s.remove_suffix(1);
  return s;
}

bool OneOf(const std::wstring& v, std::initializer_list<const wchar_t*> list) {
  for (auto* l : list)
    if (NameEquals(v, l)) return true;
  return false;
}

// Looks only at the first one or two characters and does not check the unit: "12px", ".5em", "-3"
// and "100%" pass, a lone "-" does not.
bool IsLength(const std::wstring& v) {
  if (v.empty()) return false;
  wchar_t c = v[0];
  return std::iswdigit(c) || c == L'.' ||
         ((c == L'-' || c == L'+') && v.size() > 1 && (std::iswdigit(v[1]) || v[1] == L'.'));
}

bool IsBorderStyle(const std::wstring& v) {
  return OneOf(
      v, {L"none", L"hidden", L"dotted", L"dashed", L"solid", L"double", L"groove", L"ridge", L"inset", L"outset"});
}
bool IsBorderWidth(const std::wstring& v) { return IsLength(v) || OneOf(v, {L"thin", L"medium", L"thick"}); }

void Push(std::vector<Declaration>* out, PropertyId id, std::wstring v, bool imp) {
  out->push_back({id, std::move(v), imp});
}

// Missing sides are copied: right and bottom from top, left from right. "1px 2px" gives 1px 2px
// 1px 2px, and "1px 2px 3px" gives 1px 2px 3px 2px. More than four values drop the whole
// declaration.
void ExpandSides(PropertyId sh, const std::vector<std::wstring>& v, bool imp, std::vector<Declaration>* out) {
  if (v.empty() || v.size() > 4) return;
  const auto& lh = LonghandsOf(sh);
  const std::wstring& t = v[0];
  const std::wstring& r = v.size() > 1 ? v[1] : t;
  const std::wstring& b = v.size() > 2 ? v[2] : t;
  const std::wstring& l = v.size() > 3 ? v[3] : r;
  Push(out, lh[0], t, imp);
  Push(out, lh[1], r, imp);
  Push(out, lh[2], b, imp);
  Push(out, lh[3], l, imp);
}

// width style color of one border side
bool SplitBorder(const std::vector<std::wstring>& v, std::wstring* w, std::wstring* s, std::wstring* c) {
  *w = L"medium";
  *s = L"none";
  // Stays empty when no color is given; the caller still pushes it, so the shorthand also resets
  // the color.
  c->clear();
  // Tokens are told apart by form, not by place: "red 1px solid" gives width 1px, style solid,
  // color red. Whatever is neither style nor width counts as the color, and the last one wins.
  for (const auto& t : v) {
    if (IsBorderStyle(t)) *s = t;
    else if (IsBorderWidth(t)) *w = t;
    else *c = t;
  }
  return !v.empty();
}

// Reads style, variant and weight words in any order, then the size with an optional line height,
// and takes the rest as the family. "italic bold 12px/1.5 Arial, serif" gives italic, normal,
// bold, 12px, 1.5 and "Arial, serif". Parts left out are pushed as normal, so they override
// earlier declarations.
void ExpandFont(const std::vector<std::wstring>& v, std::wstring_view whole, bool imp, std::vector<Declaration>* out) {
  const auto& lh = LonghandsOf(T().get(L"font"));
  std::wstring style = L"normal", variant = L"normal", weight = L"normal", size, line = L"normal";
  std::size_t i = 0;
  for (; i < v.size(); ++i) {
    const std::wstring& t = v[i];
    if (OneOf(t, {L"italic", L"oblique"})) style = t;
    else if (NameEquals(t, L"small-caps")) variant = t;
    else if (OneOf(t, {L"bold", L"bolder", L"lighter", L"100", L"200", L"300", L"400", L"500", L"600", L"700", L"800",
                       L"900"}))
      weight = t;
    else if (NameEquals(t, L"normal")) continue;
    else break;
  }
  if (i >= v.size()) return;  // no size: not a valid font value
  size = v[i++];
  // The slash may touch either neighbour or none: "12px/14px" is cut here, "12px/ 14px" takes its
  // line height from the next token, and "12px /14px" and "12px / 14px" go through the branch
  // below. The line height is copied before resize cuts it off.
  if (auto slash = size.find(L'/'); slash != std::wstring::npos) {
    line = size.substr(slash + 1);
    size.resize(slash);
    if (line.empty() && i < v.size()) line = v[i++];
  } else if (i < v.size() && v[i][0] == L'/') {
    line = v[i].substr(1);
    ++i;
    if (line.empty() && i < v.size()) line = v[i++];
  }
  // The family is the rest of the value as written (commas and quotes kept).
  std::wstring family;
  if (i < v.size()) {
    std::size_t pos = whole.find(v[i]);
    family = std::wstring(Trim(pos == std::wstring_view::npos ? std::wstring_view(v[i]) : whole.substr(pos)));
  }
  // Nothing has been pushed up to here, so a value without a family, such as "12px", leaves no
  // half-expanded font behind.
  if (size.empty() || family.empty()) return;
  Push(out, lh[0], style, imp);
  Push(out, lh[1], variant, imp);
  Push(out, lh[2], weight, imp);
  Push(out, lh[3], size, imp);
  Push(out, lh[4], line, imp);
  Push(out, lh[5], family, imp);
}

bool IsPositionWord(const std::wstring& t) {
  return IsLength(t) || OneOf(t, {L"left", L"right", L"center", L"top", L"bottom"});
}

// A single word sets one axis and centers the other: "top" gives x center, y top. With no words x
// and y keep the caller's defaults; words after the second are ignored.
void Position(std::vector<std::wstring> p, std::wstring* x, std::wstring* y) {
  if (p.empty()) return;
  if (p.size() == 1) {
    if (OneOf(p[0], {L"top", L"bottom"})) {
      *x = L"center";
      *y = p[0];
    } else {
      *x = p[0];
      *y = L"center";
    }
    return;
  }
  // x comes first unless the words show otherwise: "top left" and "center left" are both swapped,
  // giving left top and left center.
  if (OneOf(p[0], {L"top", L"bottom"}) || OneOf(p[1], {L"left", L"right"})) std::swap(p[0], p[1]);
  *x = p[0];
  *y = p[1];
}

// Parts not named are pushed with their defaults, so "red" also resets the image and the position.
// Position words are gathered first, because the meaning of one depends on the other: "red
// no-repeat top" ends with x center and y top.
void ExpandBackground(const std::vector<std::wstring>& v, bool imp, std::vector<Declaration>* out) {
  const auto& lh = LonghandsOf(T().get(L"background"));
  std::wstring color = L"transparent", image = L"none", repeat = L"repeat", attach = L"scroll", x = L"0%", y = L"0%";
  std::vector<std::wstring> pos;
  for (const auto& t : v) {
    if (NameEquals(t.substr(0, 4), L"url(") || NameEquals(t, L"none")) image = t;
    else if (OneOf(t, {L"repeat", L"repeat-x", L"repeat-y", L"no-repeat"})) repeat = t;
    else if (OneOf(t, {L"scroll", L"fixed"})) attach = t;
    else if (IsPositionWord(t)) pos.push_back(t);
    else color = t;
  }
  Position(pos, &x, &y);
  // The numbers are indexes into the longhand list built for background in the table's constructor
  // and must follow its order.
  for (auto& [i, val] : std::initializer_list<std::pair<int, std::wstring*>>{
           {0, &color}, {1, &image}, {2, &repeat}, {3, &attach}, {4, &x}, {5, &y}})
    Push(out, lh[i], *val, imp);
}

// A token that is neither a url nor a position is the type, so "none" gives type none, with
// position outside and image none from the defaults.
void ExpandListStyle(const std::vector<std::wstring>& v, bool imp, std::vector<Declaration>* out) {
  const auto& lh = LonghandsOf(T().get(L"list-style"));
  std::wstring type = L"disc", position = L"outside", image = L"none";
  for (const auto& t : v) {
    if (NameEquals(t.substr(0, 4), L"url(")) image = t;
    else if (OneOf(t, {L"inside", L"outside"})) position = t;
    else type = t;
  }
  Push(out, lh[0], type, imp);
  Push(out, lh[1], position, imp);
  Push(out, lh[2], image, imp);
}

}  // namespace

// A name not seen before is registered for the life of the process, as not inherited and with no
// initial value or longhands.
PropertyId PropertyIdOf(std::wstring_view cssName) {
  Table& t = T();
  std::wstring name = LowerAscii(cssName);
  std::lock_guard lock(t.mutex);
  auto it = t.ids.find(name);
  if (it != t.ids.end()) return it->second;
  // The last id handed out is 0xFFFD, so no id can equal kNoProperty or wrap around. Once the
  // table is full, new names get kNoProperty, which ExpandDeclaration ignores.
  if (t.names.size() >= kNoProperty - 1) return kNoProperty;
  return t.add(name, false, L"");
}

// Returns a copy made under the lock, because another thread adding a name may move the strings.
// An id outside the table, kNoProperty included, gives an empty string.
std::wstring PropertyName(PropertyId id) {
  Table& t = T();
  std::lock_guard lock(t.mutex);
  return id < t.names.size() ? t.names[id] : std::wstring();
}

bool IsKnownProperty(PropertyId id) { return id < kKnownCount; }

bool IsInherited(PropertyId id) { return id < kKnownCount && kKnown[id].inherited; }

const std::wstring& InitialValue(PropertyId id) {
  static const std::wstring empty;
  Table& t = T();
  return id < kKnownCount ? t.initial[id] : empty;
}

// Needs no lock, as these lists do not change after construction. Names learned at run time get
// the empty list too and are therefore handled as longhands.
const std::vector<PropertyId>& LonghandsOf(PropertyId shorthand) {
  static const std::vector<PropertyId> none;
  Table& t = T();
  return shorthand < kKnownCount ? t.longhands[shorthand] : none;
}

// The float names need their own case, since the general rule would turn "styleFloat" into
// "style-float". A capital at the start yields a leading hyphen.
std::wstring CssNameFromScripting(std::wstring_view name) {
  if (NameEquals(name, L"styleFloat") || NameEquals(name, L"cssFloat")) return L"float";
  std::wstring r;
  for (wchar_t c : name) {
    if (c >= L'A' && c <= L'Z') {
      r += L'-';
      r += static_cast<wchar_t>(c + 32);
    } else {
      r += c;
    }
  }
  return r;
}

// The separator counts only outside quotes and parentheses, so a semicolon inside url(...) does
// not end a declaration. A space as separator stands for any white space. Empty pieces are
// dropped: "a;;b" gives two parts. An unclosed quote or parenthesis takes the rest of the text
// into its part.
std::vector<std::wstring> SplitValue(std::wstring_view value, wchar_t separator) {
  std::vector<std::wstring> parts;
  std::wstring cur;
  int depth = 0;
  wchar_t quote = 0;
  auto flush = [&] {
    auto t = Trim(cur);
    if (!t.empty()) parts.emplace_back(t);
    cur.clear();
  };
  for (wchar_t c : value) {
    if (quote) {
      if (c == quote) quote = 0;
    } else if (c == L'"' || c == L'\'') {
      quote = c;
    } else if (c == L'(') {
      ++depth;
    } else if (c == L')') {
      // A stray closing parenthesis must not push the depth below zero, or no later separator
      // would match depth 0.
      if (depth > 0) --depth;
    } else if (depth == 0 && (separator == L' ' ? IsSpace(c) : c == separator)) {
      flush();
      continue;
    }
    cur += c;
  }
  flush();
  return parts;
}

void ExpandDeclaration(PropertyId id, std::wstring_view value, bool imp, std::vector<Declaration>* out) {
  if (id == kNoProperty) return;
  const auto& lh = LonghandsOf(id);
  // Longhands and unknown names keep their value whole, with no splitting or checking.
  if (lh.empty()) {
    Push(out, id, std::wstring(value), imp);
    return;
  }
  std::vector<std::wstring> v = SplitValue(value);
  if (v.empty()) return;
  // "inherit" and friends apply to every longhand
  if (v.size() == 1 && OneOf(v[0], {L"inherit", L"initial"})) {
    for (PropertyId p : lh) Push(out, p, v[0], imp);
    return;
  }
  const std::wstring name = PropertyName(id);
  // Has to come before the "border-" prefix test, which would match border-width, border-style and
  // border-color as well.
  if (name == L"margin" || name == L"padding" || name == L"border-width" || name == L"border-style" ||
      name == L"border-color") {
    ExpandSides(id, v, imp, out);
  } else if (name == L"border" || name.starts_with(L"border-")) {
    std::wstring w, s, c;
    SplitBorder(v, &w, &s, &c);
    // Runs once for a single side such as border-top and four times for border, giving each side
    // the same three values.
    for (std::size_t i = 0; i + 2 < lh.size(); i += 3) {
      Push(out, lh[i], w, imp);
      Push(out, lh[i + 1], s, imp);
      Push(out, lh[i + 2], c, imp);
    }
  } else if (name == L"font") {
    ExpandFont(v, value, imp, out);
  } else if (name == L"background") {
    ExpandBackground(v, imp, out);
  } else if (name == L"background-position") {
    std::wstring x = L"0%", y = L"0%";
    Position(v, &x, &y);
    Push(out, lh[0], x, imp);
    Push(out, lh[1], y, imp);
  } else if (name == L"list-style") {
    ExpandListStyle(v, imp, out);
  }
}

// parts must match LonghandsOf(shorthand) in number and order, as ComposeShorthand builds it; they
// are read by index without a size check.
std::wstring ComposeShorthandFrom(PropertyId shorthand, const std::vector<const std::wstring*>& parts) {
  for (auto* p : parts)
    if (!p) return {};
  const std::wstring name = PropertyName(shorthand);
  auto join = [&](std::initializer_list<std::size_t> idx) {
    std::wstring r;
    for (std::size_t i : idx) {
      if (parts[i]->empty()) continue;
      if (!r.empty()) r += L' ';
      r += *parts[i];
    }
    return r;
  };
  // Only margin, padding and the border-width, -style and -color shorthands have four longhands.
  // Four equal values shrink to one; otherwise all four are written, even for 1px 2px 1px 2px.
  if (parts.size() == 4) {  // box sides
    if (*parts[0] == *parts[1] && *parts[1] == *parts[2] && *parts[2] == *parts[3]) return *parts[0];
    return join({0, 1, 2, 3});
  }
  if (parts.size() == 3 && name != L"list-style") return join({0, 1, 2});
  if (name == L"border") {
    // One border value cannot describe differing sides, so any difference from the top side gives
    // an empty result.
    for (std::size_t side = 1; side < 4; ++side)
      for (std::size_t k = 0; k < 3; ++k)
        if (*parts[side * 3 + k] != *parts[k]) return {};
    return join({0, 1, 2});
  }
  if (name == L"font") {
    // Normal parts are left out, since ExpandFont fills them in again: italic, normal, normal,
    // 12px, 14px, Arial gives "italic 12px/14px Arial".
    std::wstring size = *parts[3];
    if (!parts[4]->empty() && !NameEquals(*parts[4], L"normal")) size += L"/" + *parts[4];
    std::wstring r;
    for (std::size_t i : {0, 1, 2})
      if (!NameEquals(*parts[i], L"normal")) r += *parts[i] + L" ";
    return r + size + L" " + *parts[5];
  }
  if (name == L"list-style") return join({0, 1, 2});
  if (name == L"background-position") return join({0, 1});
  if (name == L"background") return join({0, 1, 2, 3, 4, 5});
  return {};
}

namespace {
std::wstring StripComments(std::wstring_view text) {
  std::wstring r;
  r.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == L'/' && i + 1 < text.size() && text[i + 1] == L'*') {
      std::size_t end = text.find(L"*/", i + 2);
      if (end == std::wstring_view::npos) break;
      i = end + 1;
      r += L' ';
      continue;
    }
    r += text[i];
  }
  return r;
}
}  // namespace

std::vector<Declaration> ParseDeclarations(std::wstring_view input) {
  std::vector<Declaration> out;
  std::wstring text = input.find(L"/*") == std::wstring_view::npos ? std::wstring(input) : StripComments(input);
  for (const std::wstring& item : SplitValue(text, L';')) {
    // Only the first colon divides, so "filter: progid:X" keeps "progid:X" as its value.
    std::size_t colon = item.find(L':');
    if (colon == std::wstring::npos) continue;
    std::wstring_view name = Trim(std::wstring_view(item).substr(0, colon));
    std::wstring_view value = Trim(std::wstring_view(item).substr(colon + 1));
    if (name.empty()) continue;
    bool important = false;
    // Looks at the last "!" and allows space after it: "red ! important" gives red and the flag.
    // Any other text after "!" stays in the value.
    if (std::size_t bang = value.rfind(L'!');
        bang != std::wstring_view::npos && NameEquals(Trim(value.substr(bang + 1)), L"important")) {
      important = true;
      value = Trim(value.substr(0, bang));
    }
    // Also drops "color: !important", and does so before PropertyIdOf, so an unknown name without
    // a value uses up no id.
    if (value.empty()) continue;
    ExpandDeclaration(PropertyIdOf(name), value, important, &out);
  }
  return out;
}

}  // namespace vl::html
