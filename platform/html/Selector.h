// CSS selectors: parsing, specificity and matching against elements (right to left).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace vl::html {

class Element;

struct AttributeTest {
  enum class Op : std::uint8_t { Exists, Equals, Includes, DashMatch, Prefix, Suffix, Substring };
  std::wstring name;  // lower case
  std::wstring value;
  Op op = Op::Exists;
  bool ignoreCase = false;
};

struct CompoundSelector;

struct PseudoClass {
  enum class Kind : std::uint8_t {
    FirstChild,
    LastChild,
    OnlyChild,
    NthChild,
    NthLastChild,
    FirstOfType,
    LastOfType,
    OnlyOfType,
    NthOfType,
    NthLastOfType,
    Root,
    Empty,
    Link,
    Not,
    Never
  };
  Kind kind = Kind::Never;
  int a = 0, b = 0;                         // an+b
  std::shared_ptr<CompoundSelector> inner;  // :not(...)
};

struct CompoundSelector {
  std::wstring tag;  // lower case; empty matches any element
  std::vector<std::wstring> ids;
  std::vector<std::wstring> classes;
  std::vector<AttributeTest> attributes;
  std::vector<PseudoClass> pseudos;
  bool never = false;  // pseudo-elements and the like: matches no element
};

enum class Combinator : std::uint8_t { Descendant, Child, Adjacent, Sibling };

struct Specificity {
  std::uint32_t ids = 0, classes = 0, tags = 0;
  std::uint32_t packed() const {
    return (std::min(ids, 255u) << 16) | (std::min(classes, 255u) << 8) | std::min(tags, 255u);
  }
};

class Selector {
 public:
  // One selector of a list; compounds from left to right, combinators between them.
  std::vector<CompoundSelector> compounds;
  std::vector<Combinator> combinators;

  bool matches(const Element& e) const;
  Specificity specificity() const;
  const CompoundSelector& subject() const { return compounds.back(); }
};

// Parses a selector list ("div.a > p, #x"); false when any part is invalid (the rule is dropped).
bool ParseSelectorList(std::wstring_view text, std::vector<Selector>* out);
bool MatchesCompound(const CompoundSelector& c, const Element& e);

}  // namespace vl::html
