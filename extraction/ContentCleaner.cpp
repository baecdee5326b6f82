#include "extraction/ContentCleaner.h"

#include "document/ElementUtils.h"
#include "document/Serialization.h"
#include "vl/text.h"

namespace {

void RemoveWithSubtree(IHTMLElement* element) {
  ComPtr<IHTMLDOMNode> removed;
  if (auto node = ComPtr<IHTMLElement>(element).As<IHTMLDOMNode>()) node->removeNode(VARIANT_TRUE, removed.put());
}

// For each element of the list (in document order), the index of its last descendant in the list.
std::vector<std::size_t> SubtreeEnds(const std::vector<ComPtr<IHTMLElement>>& list) {
  std::vector<std::size_t> ends(list.size()), open;
  for (std::size_t i = 0; i < list.size(); ++i) {
    while (!open.empty() && !Contains(list[open.back()].get(), list[i].get())) {
      ends[open.back()] = i - 1;
      open.pop_back();
    }
    open.push_back(i);
  }
  for (std::size_t still : open) ends[still] = list.size() - 1;
  return ends;
}

void CutTag(IHTMLElement* root, const ExtractionParameters::Item& limit) {
  // Last to first: a removal never disturbs what is still to be visited.
  std::vector<ComPtr<IHTMLElement>> found = dom::Elements(dom::TagCollection(root, limit.name).get());
  if (limit.value <= 0) {
    for (auto it = found.rbegin(); it != found.rend(); ++it) RemoveWithSubtree(it->get());
    return;
  }
  // Every text is measured before anything is removed, because measuring text after an edit makes
  // the document work out its styles again; only an element that lost a descendant is measured anew.
  std::vector<std::size_t> lengths(found.size());
  for (std::size_t i = 0; i < found.size(); ++i) lengths[i] = NonBlankLength(GetInnerText(found[i].get()));
  const std::vector<std::size_t> ends = SubtreeEnds(found);
  const auto minimum = static_cast<std::size_t>(limit.value);
  std::size_t firstRemoved = found.size();
  for (std::size_t i = found.size(); i-- > 0;) {
    std::size_t length = firstRemoved <= ends[i] ? NonBlankLength(GetInnerText(found[i].get())) : lengths[i];
    if (length >= minimum) continue;
    RemoveWithSubtree(found[i].get());
    firstRemoved = i;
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
