// The cascade: which declaration wins for an element, and IE's cascaded value of a property
// (the winning value as written, else the parent's for inherited properties, else the initial one).
// Results are cached per element and thrown away when the document's style version moves.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "CssProperties.h"
#include "Node.h"
#include "StyleSheet.h"

namespace vl::html {

class Document;

struct Element::StyleCache {
  std::uint64_t version = 0;
  const void* resolver = nullptr;  // a node moved to another document must not reuse the old answers
  // Winning declared values, sorted by property id.
  std::vector<std::pair<PropertyId, const std::wstring*>> declared;
  // Values found by walking up for inherited properties, so a deep tree is walked once.
  std::vector<std::pair<PropertyId, const std::wstring*>> inherited;
};

class StyleResolver {
 public:
  explicit StyleResolver(Document& doc);
  ~StyleResolver();

  // The value IE's currentStyle gives; shorthands are composed from their longhands.
  std::wstring value(const Element& e, PropertyId id);
  std::wstring value(const Element& e, std::wstring_view cssName) { return value(e, PropertyIdOf(cssName)); }
  // The winning declaration of e itself, or null.
  const std::wstring* declared(const Element& e, PropertyId id);

  // The display value in lower case, "none" for elements that are never rendered.
  std::wstring display(const Element& e);

 private:
  struct Entry;
  void rebuildRules();
  const Element::StyleCache& cacheFor(const Element& e);
  void compute(const Element& e, Element::StyleCache* cache);
  const std::wstring* longhand(const Element& e, PropertyId id);

  Document& doc_;
  std::uint64_t rulesVersion_ = 0;
  std::vector<std::unique_ptr<StyleRule>> ua_;
  std::vector<Entry> universal_;
  std::unordered_map<std::wstring, std::vector<Entry>> byId_, byClass_, byTag_;
  std::vector<std::shared_ptr<CssStyleSheet>> active_;  // keeps the rules' strings alive
  std::vector<std::pair<const CssStyleSheet*, std::uint64_t>> signature_;
  std::wstring signatureMedium_;
  int signatureWidth_ = -1;
};

}  // namespace vl::html
