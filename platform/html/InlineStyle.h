// The declarations of an element's style attribute, addressed by property id; kept in step with
// the attribute text.
#pragma once

#include <string>
#include <vector>

#include "CssProperties.h"

namespace vl::html {

class Element;

class InlineStyle {
 public:
  explicit InlineStyle(Element* owner) : owner_(owner) {}

  void parse(std::wstring_view text) {
    decls_ = ParseDeclarations(text);
    textValid_ = false;
  }
  // Serialized as "name: value; ..." with four equal box sides written once.
  const std::wstring& cssText() const;
  void setCssText(std::wstring_view text);

  // A longhand's value, or a shorthand composed from its longhands; empty when not set.
  std::wstring get(PropertyId id) const;
  const std::wstring* find(PropertyId id) const;
  // Replaces the property (a shorthand replaces its longhands). An empty value removes it.
  void set(PropertyId id, std::wstring_view value, bool important = false);
  // True when something was removed.
  bool remove(PropertyId id);

  const std::vector<Declaration>& declarations() const { return decls_; }

 private:
  bool removeQuietly(PropertyId id);
  void changed();

  std::wstring serialize() const;

  Element* owner_;
  std::vector<Declaration> decls_;
  // cssText() as of the last change: the layout asks for it on every read of an overlay's box.
  mutable std::wstring text_;
  mutable bool textValid_ = false;
};

}  // namespace vl::html
