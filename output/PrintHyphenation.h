// Soft hyphens in the words of a printed copy, by the language each text is written in (the nearest
// lang, else the page's, else the one guessed), for engines that do not hyphenate themselves. Put in
// while printing and taken out exactly when it ends: the live page and a saved page never keep one.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "vl/mshtml.h"

class PrintHyphenation {
 public:
  // Hyphenates the text under body; language: the page's (or guessed) language, empty for none.
  void Apply(IHTMLElement* body, const std::wstring& language);
  // Gives every changed text back its own value.
  void Revert();
  std::size_t ChangedCount() const { return changed_.size(); }

 private:
  std::vector<std::pair<ComPtr<IHTMLDOMNode>, std::wstring>> changed_;
};
