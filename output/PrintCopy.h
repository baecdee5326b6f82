// What the printed copy of a page carries beyond the page on screen: the addresses of its links
// (after each link or as numbered notes at the end), a sheet of print typography and the paper and
// margin chosen in the options, and the language guessed from the text for a page that does not
// name its own. It is added when printing starts and taken away when it ends, so the live page
// never keeps it.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "output/PrintHyphenation.h"
#include "vl/mshtml.h"

enum class LinkAddresses { Off = 0, Inline = 1, Notes = 2 };

// "inline", "notes" or "off"; none for anything else.
std::optional<LinkAddresses> LinkAddressesByName(const std::string& name);
// For this process, in place of the setting (the shell's flag); none: the setting again.
void OverrideLinkAddresses(std::optional<LinkAddresses> choice);
LinkAddresses ChosenLinkAddresses();

// "a4" or "letter" for those names in any letter case (the paper settings' values); none otherwise.
std::optional<std::wstring> PrintPaperName(const std::wstring& name);

// Paper (width, height) and margin in CSS pixels for this process, in place of the options (the
// shell's flags); each left out: the option's.
struct PrintPage {
  std::optional<std::pair<double, double>> paper;
  std::optional<double> margin;
};
void OverridePrintPage(std::optional<PrintPage> page);

// The sheet of print typography every printed copy carries.
const std::wstring& PrintTypographySheet();

class PrintCopy {
 public:
  // Adds the link addresses and the print sheet to document; a second Apply first takes the last away.
  void Apply(IHTMLDocument2* document, LinkAddresses links);
  // Removes all Apply added.
  void Revert();
  std::size_t AddedCount() const { return added_.size(); }
  std::size_t HyphenatedCount() const { return hyphenation_.ChangedCount(); }

 private:
  // The language guessed from the text, on a page that does not say its own (for hyphenation).
  void AddLanguage(IHTMLDocument2* document);
  void Hyphenate(IHTMLDocument2* document);
  void AddSheet(IHTMLDocument2* document, bool addressesWritten);
  void AddAddresses(IHTMLDocument2* document, LinkAddresses links);
  void AddNotes(IHTMLDocument2* document, const std::vector<std::wstring>& urls);
  ComPtr<IHTMLElement> Insert(IHTMLElement* at, const wchar_t* where, IHTMLDocument2* document, const wchar_t* tag,
                              const std::wstring& text);

  std::vector<ComPtr<IHTMLElement>> added_;
  ComPtr<IHTMLElement> languageOn_;  // the root, when the guessed language was set on it
  PrintHyphenation hyphenation_;
};
