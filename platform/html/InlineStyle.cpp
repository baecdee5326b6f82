/*
 * Keeps an element's style declarations as one list in order and turns them back into text on
 * demand. Lookups search from the end, so a later declaration of a property hides an earlier one.
 * Edits through set and remove drop the old entries, append any expanded new ones and finish in
 * changed(), which marks the cached text stale and tells the owner, if there is one; cssText()
 * serializes again when next asked.
 */
#include "InlineStyle.h"

#include <algorithm>
#include <array>

#include "Node.h"

namespace vl::html {

namespace {
struct BoxShorthand {
  const wchar_t* name;
  PropertyId id;
  const std::vector<PropertyId>* longhands;
};

// Property ids never change in a process: look the shorthands up once, not per declaration.
const std::array<BoxShorthand, 5>& BoxShorthands() {
  static const std::array<BoxShorthand, 5> table = [] {
    std::array<BoxShorthand, 5> t{};
    const wchar_t* names[] = {L"margin", L"padding", L"border-width", L"border-style", L"border-color"};
    for (std::size_t i = 0; i < t.size(); ++i) {
      const PropertyId id = PropertyIdOf(names[i]);
      t[i] = BoxShorthand{names[i], id, &LonghandsOf(id)};
    }
    return t;
  }();
  return table;
}
}  // namespace

// The pointer leads into decls_, so a later edit can leave it dangling. Null means not declared.
const std::wstring* InlineStyle::find(PropertyId id) const {
  for (auto it = decls_.rbegin(); it != decls_.rend(); ++it)
    if (it->id == id) return &it->value;
  return nullptr;
}

std::wstring InlineStyle::get(PropertyId id) const {
  if (LonghandsOf(id).empty()) {
    const std::wstring* v = find(id);
    return v ? *v : std::wstring();
  }
  return ComposeShorthand(id, [&](PropertyId p) { return find(p); });
}

bool InlineStyle::removeQuietly(PropertyId id) {
  const auto& lh = LonghandsOf(id);
  // A longhand has an empty list here, so just its own id matches; for a shorthand the entries of
  // its longhands go too.
  auto gone = [&](const Declaration& d) { return d.id == id || std::find(lh.begin(), lh.end(), d.id) != lh.end(); };
  auto it = std::remove_if(decls_.begin(), decls_.end(), gone);
  bool removed = it != decls_.end();
  decls_.erase(it, decls_.end());
  return removed;
}

void InlineStyle::changed() {
  textValid_ = false;
  if (owner_) owner_->inlineStyleChanged();
}

// Old entries go first and new ones are appended, so a property that is set again moves to the
// end. An empty value still reaches changed() even if nothing was removed, whereas remove() then
// stays quiet.
void InlineStyle::set(PropertyId id, std::wstring_view value, bool important) {
  if (id == kNoProperty) return;
  removeQuietly(id);
  if (!value.empty()) ExpandDeclaration(id, value, important, &decls_);
  changed();
}

bool InlineStyle::remove(PropertyId id) {
  if (!removeQuietly(id)) return false;
  changed();
  return true;
}

void InlineStyle::setCssText(std::wstring_view text) {
  parse(text);
  changed();
}

const std::wstring& InlineStyle::cssText() const {
  if (!textValid_) {
    text_ = serialize();
    textValid_ = true;
  }
  return text_;
}

std::wstring InlineStyle::serialize() const {
  // Last declaration of each property wins; keep first-seen order.
  std::vector<const Declaration*> live;
  for (std::size_t i = 0; i < decls_.size(); ++i) {
    bool later = false;
    for (std::size_t j = i + 1; j < decls_.size() && !later; ++j) later = decls_[j].id == decls_[i].id;
    if (!later) live.push_back(&decls_[i]);
  }
  std::wstring out;
  std::vector<bool> done(live.size(), false);
  auto emit = [&](std::wstring_view name, const std::wstring& value, bool important) {
    if (!out.empty()) out += L' ';
    out.append(name).append(L": ").append(value).append(important ? L" !important;" : L";");
  };
  for (std::size_t i = 0; i < live.size(); ++i) {
    if (done[i]) continue;
    // Four box sides given together are written as their shorthand.
    bool grouped = false;
    for (const BoxShorthand& box : BoxShorthands()) {
      const wchar_t* sh = box.name;
      const PropertyId s = box.id;
      const auto& lh = *box.longhands;
      if (std::find(lh.begin(), lh.end(), live[i]->id) == lh.end()) continue;
      std::vector<std::size_t> at;
      // Gathered in longhand order, not written order, because ComposeShorthandFrom gets bare
      // values without ids. A side whose !important differs is left out, since the shorthand
      // carries one flag for all four; the sides are then written singly.
      for (PropertyId p : lh)
        for (std::size_t k = 0; k < live.size(); ++k)
          if (!done[k] && live[k]->id == p && live[k]->important == live[i]->important) at.push_back(k);
      if (at.size() != 4) break;
      std::vector<const std::wstring*> parts;
      for (std::size_t k : at) parts.push_back(&live[k]->value);
      if (std::any_of(parts.begin(), parts.end(), [](auto* p) { return p->empty(); })) break;
      emit(sh, ComposeShorthandFrom(s, parts), live[i]->important);
      // Marking all four puts the shorthand where the first side stood: margin-top, color, then
      // the other three margins come out as margin, color.
      for (std::size_t k : at) done[k] = true;
      grouped = true;
      break;
    }
    if (grouped) continue;
    done[i] = true;
    if (live[i]->value.empty()) continue;  // a border colour left to the text colour
    emit(PropertyName(live[i]->id), live[i]->value, live[i]->important);
  }
  return out;
}

}  // namespace vl::html
