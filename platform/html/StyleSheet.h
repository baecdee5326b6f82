// Style sheets: parsing into rules, media lists, and the document's list of sheets.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "CssProperties.h"
#include "Node.h"
#include "Selector.h"

namespace vl::html {

class Document;
class StyleResolver;

// The media conditions a rule sits under (nested @media blocks all have to match).
struct MediaCondition {
  std::vector<std::wstring> lists;
  bool matches(const std::wstring& medium, int viewportWidth) const;
};
bool MediaListMatches(std::wstring_view list, const std::wstring& medium, int viewportWidth);

struct StyleRule {
  std::vector<Selector> selectors;
  std::wstring selectorText;
  std::vector<Declaration> declarations;
  std::shared_ptr<const MediaCondition> media;  // null: every medium
};

// Parses a whole sheet. Broken rules are skipped; nothing fails. @import targets are listed.
void ParseStyleSheet(std::wstring_view text, std::vector<StyleRule>* rules, std::vector<std::wstring>* imports);
// The sheet without the rules a browser drops for their brackets (a "<![CDATA[" before the first
// rule swallows every rule up to the first block after its "]]"), for engines that read it
// naively; the text itself when nothing is dropped.
std::wstring SheetTextAsBrowsersRead(const std::wstring& text);

class CssStyleSheet {
 public:
  explicit CssStyleSheet(Element* owner) : owner_(owner) {}

  Element* owner() const { return owner_.get(); }
  const std::wstring& cssText() const { return text_; }
  void setCssText(std::wstring text);  // parses; the document sees it on its next read
  const std::vector<StyleRule>& rules() const { return rules_; }

  bool disabled() const { return disabled_; }
  void setDisabled(bool d);
  std::wstring href() const;   // a link's href; empty for a style element
  std::wstring type() const;   // the type attribute ("text/css" when absent)
  std::wstring media() const;  // the media attribute

  // Text taken from the owner element (or the linked file) when last refreshed.
  const std::wstring& sourceText() const { return sourceText_; }
  void setSource(std::wstring text);

  IUnknown* wrapper() const { return wrapper_; }
  void setWrapper(IUnknown* w) { wrapper_ = w; }
  // Moves whenever the rules or the disabled flag change.
  std::uint64_t generation() const { return generation_; }

 private:
  void changed();
  Ref<Element> owner_;
  std::wstring text_, sourceText_;
  std::vector<StyleRule> rules_;
  bool disabled_ = false;
  IUnknown* wrapper_ = nullptr;
  std::uint64_t generation_ = 0;
};

// The sheets of a document in tree order (style elements and stylesheet links), refreshed when
// the tree changes; each element keeps its sheet object (and its disabled flag) while it stays.
class StyleSheetList {
 public:
  explicit StyleSheetList(Document& doc);
  ~StyleSheetList();
  const std::vector<std::shared_ptr<CssStyleSheet>>& sheets();
  std::shared_ptr<CssStyleSheet> sheetOf(Element& e);  // for a style or link element
  StyleResolver& resolver();

 private:
  void refresh();
  std::wstring linkedText(Element& link);
  Document& doc_;
  std::uint64_t version_ = 0;
  std::vector<std::shared_ptr<CssStyleSheet>> sheets_;
  std::unique_ptr<StyleResolver> resolver_;
};

// The text content of an element (its text descendants joined).
std::wstring TextContent(const Node& n);

}  // namespace vl::html
