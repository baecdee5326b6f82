// litehtml tries every selector of every sheet on every element. Big site sheets carry thousands of
// rules for classes and ids a page never uses; dropping those before litehtml sees them changes no
// style and saves most of its matching time.
#pragma once

#include <string>
#include <string_view>
#include <unordered_set>

namespace vl::layout {

// The class and id names a document's markup uses (lower case, so case never hides a match).
class SelectorVocabulary {
 public:
  SelectorVocabulary() = default;  // knows nothing: prunes nothing
  explicit SelectorVocabulary(std::string_view markup);

  // False when some name could not be read for sure (character references): then nothing is pruned.
  bool complete() const { return complete_; }
  bool HasClass(std::string_view name) const;
  bool HasId(std::string_view name) const;

 private:
  void Attribute(std::string_view name, std::string_view value);
  bool complete_ = false;
  std::unordered_set<std::string> classes_, ids_;
};

// The sheet without the style rules whose every selector needs a class or id the document lacks.
// Anything it does not understand for sure (escapes, unbalanced blocks) is kept as written.
std::string PruneSheet(std::string_view css, const SelectorVocabulary& words);

// Shared by the markup passes of both engines. Whether a tag's content (any letter case) is text to its
// end tag.
bool IsRawText(std::string_view tag);
// Where a lower-case needle starts in hay at or after from, letter case ignored; npos when nowhere.
std::size_t FindCaseless(std::string_view hay, std::string_view needle, std::size_t from);

}  // namespace vl::layout
