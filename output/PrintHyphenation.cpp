/*
 * Walks the nodes below a page body and replaces each text with its hyphenated form, handing the
 * language in force down from parent to child. Apply records every text it changes, with the
 * former value, in changed_; Revert works from that list alone and then empties it. Apply starts
 * with Revert, so at most one pass is in place at a time.
 */
#include "output/PrintHyphenation.h"

#include <algorithm>
#include <string_view>

#include "vl/hyphenation.h"
#include "vl/text.h"

namespace {

// Text a reader copies character for character, or that is not text at all.
bool KeptAsWritten(const std::wstring& tag) {
  for (const wchar_t* name : {L"pre", L"code", L"kbd", L"samp", L"tt", L"textarea", L"script", L"style", L"var", L"xmp",
                              L"listing", L"plaintext", L"noscript", L"template", L"svg", L"math"})
    if (tag == name) return true;
  return false;
}

// Spaces around the value are dropped, so a lang of blanks alone ends up empty and counts as an
// unknown language.
std::wstring TrimmedLang(const std::wstring& s) {
  std::size_t a = 0, b = s.size();
  while (a < b && (s[a] == L' ' || s[a] == L'\t' || s[a] == L'\n' || s[a] == L'\r')) ++a;
  while (b > a && (s[b - 1] == L' ' || s[b - 1] == L'\t' || s[b - 1] == L'\n' || s[b - 1] == L'\r')) --b;
  return s.substr(a, b - a);
}

ComPtr<IHTMLDOMNode> FirstChild(IHTMLDOMNode* node) {
  ComPtr<IHTMLDOMNode> child;
  node->get_firstChild(child.put());
  return child;
}

ComPtr<IHTMLDOMNode> NextSibling(IHTMLDOMNode* node) {
  ComPtr<IHTMLDOMNode> next;
  node->get_nextSibling(next.put());
  return next;
}

struct Pending {
  ComPtr<IHTMLDOMNode> node;
  std::wstring language;
};

}  // namespace

void PrintHyphenation::Apply(IHTMLElement* body, const std::wstring& language) {
  // Has to run before the walk: otherwise texts still hyphenated from the last pass would be
  // recorded as the originals.
  Revert();
  auto start = ComPtr<IHTMLElement>(body).As<IHTMLDOMNode>();
  if (!start) return;
  // Depth first with a stack of its own: a deeply nested page cannot exhaust the call stack.
  std::vector<Pending> stack;
  for (auto child = FirstChild(start.get()); child; child = NextSibling(child.get()))
    stack.push_back({child, language});
  // The stack is popped from its end, so children A, B, C are turned to C, B, A and A is handled
  // first, in document order.
  std::reverse(stack.begin(), stack.end());
  while (!stack.empty()) {
    Pending item = std::move(stack.back());
    stack.pop_back();
    LONG type = 0;
    item.node->get_nodeType(&type);
    if (type == 3) {
      if (item.language.empty() || !vl::CanHyphenate(item.language)) continue;
      VARIANT value;
      if (FAILED(item.node->get_nodeValue(&value)) || value.vt != VT_BSTR) continue;
      std::wstring text = value.bstrVal;
      std::wstring hyphenated = vl::Hyphenate(text, item.language);
      if (hyphenated == text) continue;
      // Recorded only once the new value is in, so the list holds just the nodes that Revert has
      // to restore.
      if (SUCCEEDED(item.node->put_nodeValue(VARIANT::FromString(hyphenated))))
        changed_.emplace_back(item.node, std::move(text));
      continue;
    }
    if (type != 1) continue;
    std::wstring tag;
    item.node->get_nodeName(&tag);
    if (KeptAsWritten(vl::ToLowerAscii(tag))) continue;
    std::wstring inner = item.language;
    if (auto element = item.node.As<IHTMLElement>()) {
      VARIANT lang;
      // lang="" says the language is unknown: nothing under it is hyphenated.
      if (SUCCEEDED(element->getAttribute(L"lang", 0, &lang)) && lang.vt == VT_BSTR) inner = TrimmedLang(lang.bstrVal);
    }
    // Marks where this element's children begin: only they are reversed, while the waiting
    // siblings of its ancestors below keep their order.
    const std::size_t at = stack.size();
    for (auto child = FirstChild(item.node.get()); child; child = NextSibling(child.get()))
      stack.push_back({child, inner});
    std::reverse(stack.begin() + static_cast<std::ptrdiff_t>(at), stack.end());
  }
}

void PrintHyphenation::Revert() {
  for (auto it = changed_.rbegin(); it != changed_.rend(); ++it)
    it->first->put_nodeValue(VARIANT::FromString(it->second));
  changed_.clear();
}
