#include "extraction/ContentCleaner.h"

#include "document/ElementUtils.h"
#include "document/Serialization.h"
#include "vl/text.h"

namespace {

void RemoveWithSubtree(IHTMLElement* element) {
  ComPtr<IHTMLDOMNode> removed;
  if (auto node = ComPtr<IHTMLElement>(element).As<IHTMLDOMNode>()) node->removeNode(VARIANT_TRUE, removed.put());
}

void CutTag(IHTMLElement* root, const ExtractionParameters::Item& limit) {
  // Last to first: a removal never disturbs what is still to be visited.
  std::vector<ComPtr<IHTMLElement>> found = dom::Elements(dom::TagCollection(root, limit.name).get());
  for (auto it = found.rbegin(); it != found.rend(); ++it) {
    if (limit.value > 0 && NonBlankLength(GetInnerText(it->get())) >= static_cast<std::size_t>(limit.value))
      continue;
    RemoveWithSubtree(it->get());
  }
}

}  // namespace

std::size_t NonBlankLength(const std::wstring& text) {
  std::wstring kept;
  kept.reserve(text.size());
  for (wchar_t c : text)
    if (c != L' ' && c != L'\r' && c != L'\n' && c != L'\t') kept += c;
  return vl::Utf16Length(kept);
}

void CleanContent(const ExtractionParameters& parameters, IHTMLElement* element) {
  if (!element || !ComPtr<IHTMLElement>(element).As<IHTMLElement2>()) return;
  for (const ExtractionParameters::Item& limit : parameters.TagChars()) CutTag(element, limit);
  for (auto& descendant : dom::AllOf(element)) SetProperty(descendant.get(), L"style", kUndefined, kPropertyAttribute);
  SetProperty(element, L"style", kUndefined, kPropertyAttribute);
}

void CleanContent(IHTMLElement* element) { CleanContent(ExtractionParameters::Instance(), element); }
