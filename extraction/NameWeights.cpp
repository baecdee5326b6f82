/*
 * Weighs an element by adding up the listed name pieces found in its class and id, and tells
 * whether it or an ancestor weighs too little. Of works afresh at each call, while
 * UnderWeightAtMost keeps its answers without the limit they were given for, so one object must be
 * asked with a single limit.
 */
#include "extraction/NameWeights.h"

#include <algorithm>
#include <vector>

#include "document/ElementUtils.h"
#include "vl/text.h"

NameWeights::NameWeights(const ExtractionParameters::List& ranks) {
  // An empty piece would be found in every name.
  for (const auto& rank : ranks)
    if (!rank.name.empty()) ranks_.push_back({vl::ToLowerAscii(rank.name), rank.value});
}

int NameWeights::Of(IHTMLElement* element) const {
  if (ranks_.empty() || !element) return 0;
  std::wstring cls, id;
  element->get_className(&cls);
  element->get_id(&id);
  if (cls.empty() && id.empty()) return 0;
  // The space keeps a piece from matching across the end of the class and the start of the id.
  const std::wstring names = vl::ToLowerAscii(cls + L" " + id);
  long weight = 0;
  for (const auto& rank : ranks_)
    if (names.find(rank.name) != std::wstring::npos) weight += rank.value;
  return static_cast<int>(std::clamp<long>(weight, -100000, 100000));
}

bool NameWeights::UnderWeightAtMost(IHTMLElement* element, int limit) {
  // Up the parent chain to the first element already answered, then every element passed gets its answer.
  std::vector<ComPtr<IHTMLElement>> chain;
  bool under = false;
  for (ComPtr<IHTMLElement> at = element; at;) {
    auto identity = at.As<IUnknown>();
    if (!identity) break;
    auto known = under_.find(identity.get());
    if (known != under_.end()) {
      under = known->second.under;
      break;
    }
    chain.push_back(at);
    ComPtr<IHTMLElement> parent;
    at->get_parentElement(parent.put());
    at = parent;
  }
  // From the topmost element down, so that each one inherits the answer of its parent.
  for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
    // The page's own wrappers hold everything, whatever their names say.
    const std::wstring tag = GetTagName(it->get());
    under = under || (tag != L"body" && tag != L"html" && Of(it->get()) <= limit);
    auto identity = it->As<IUnknown>();
    // Holding the identity keeps its address from being reused by another element while it is a
    // key.
    under_[identity.get()] = {identity, under};
  }
  return under;
}
