/*
 * Prepares a live document for printing and can undo its own changes afterwards. Apply first
 * reverts an earlier run, then sets a guessed language if none is stated, hyphenates, adds a print
 * style sheet and, if chosen, writes link addresses as inline text or numbered notes. Top-level
 * additions are recorded in added_ and a guessed language in languageOn_, and Revert works from
 * these records. The paper, margin and link choices come from process-wide overrides first and
 * from the settings otherwise.
 */
#include "output/PrintCopy.h"

#include <atomic>
#include <cstdio>
#include <cwctype>
#include <mutex>

#include "document/ElementUtils.h"
#include "output/LanguageGuess.h"
#include "settings/Settings.h"

namespace {

// -1: no override.
std::atomic<int> gLinkOverride{-1};

constexpr const wchar_t* kAddedClass = L"vellora_print";
constexpr const wchar_t* kSheetId = L"vellora_print_sheet";

bool StartsWithNoCase(const std::wstring& s, const wchar_t* prefix) {
  for (std::size_t i = 0; prefix[i]; ++i)
    if (i >= s.size() || static_cast<wchar_t>(std::towlower(s[i])) != prefix[i]) return false;
  return true;
}

// Only addresses a reader can type or follow from paper: no page anchors, no script.
bool PrintableAddress(const std::wstring& href) {
  for (const wchar_t* scheme : {L"http://", L"https://", L"mailto:", L"ftp://"})
    if (StartsWithNoCase(href, scheme)) return true;
  return false;
}

// Text of nothing but white space becomes empty, since the second loop stops where the first one
// ended.
std::wstring Trimmed(const std::wstring& s) {
  std::size_t a = 0, b = s.size();
  while (a < b && std::iswspace(s[a])) ++a;
  while (b > a && std::iswspace(s[b - 1])) --b;
  return s.substr(a, b - a);
}

// The link's text already says where it goes ("http://x.org/" shown as "x.org/" or as itself).
bool TextIsAddress(const std::wstring& text, const std::wstring& href) {
  if (text.empty()) return false;
  if (text == href) return true;
  std::wstring bare = href;
  for (const wchar_t* scheme : {L"https://", L"http://", L"mailto:", L"ftp://"})
    if (StartsWithNoCase(bare, scheme)) {
      bare.erase(0, std::wcslen(scheme));
      break;
    }
  if (!bare.empty() && bare.back() == L'/') bare.pop_back();
  std::wstring t = text;
  if (!t.empty() && t.back() == L'/') t.pop_back();
  return t == bare || t == href;
}

// Guards gPageOverride, which holds more than one value and so cannot be a plain atomic like the
// link override.
std::mutex gPageMutex;
std::optional<PrintPage> gPageOverride;

std::wstring Pixels(double px) {
  wchar_t text[32];
  std::swprintf(text, 32, L"%.2fpx", px);
  return text;
}

// The paper and margin asked for (the shell's flags, else the options), as the rule the printer
// reads; empty when both are left to the locale and the page style. Written last in the document,
// it wins over the page style's own rule in every engine.
std::wstring ChosenPageRule() {
  // The override is copied under the lock, so the settings are read without holding it. Paper and
  // margin are then chosen separately: an override with only a paper of 816 by 1056 gives "size:
  // 816.00px 1056.00px;" and still takes its margin from the settings.
  PrintPage page;
  {
    std::lock_guard lock(gPageMutex);
    if (gPageOverride) page = *gPageOverride;
  }
  std::wstring rule;
  if (page.paper) {
    rule += L" size: " + Pixels(page.paper->first) + L" " + Pixels(page.paper->second) + L";";
  } else if (auto name = PrintPaperName(Setting(settings::PrintPaper, registry_value::kNoSaveOnExit))) {
    rule += L" size: " + *name + L";";
  }
  // A setting outside 0 to the maximum writes no margin at all, whereas 0 is a real choice and
  // writes "0mm".
  const long margin = Setting(settings::PrintMargin, registry_value::kNoSaveOnExit);
  if (page.margin) rule += L" margin: " + Pixels(*page.margin) + L";";
  else if (margin >= 0 && margin <= settings::kMaxPrintMargin) rule += L" margin: " + std::to_wstring(margin) + L"mm;";
  return rule.empty() ? rule : L"@page {" + rule + L" }\n";
}

}  // namespace

// Only these two names pass, so other text from the settings does not reach the style sheet.
// "Letter" gives "letter", and "a5" gives no value.
std::optional<std::wstring> PrintPaperName(const std::wstring& name) {
  std::wstring lower;
  for (wchar_t c : name) lower += static_cast<wchar_t>(std::towlower(c));
  if (lower == L"a4" || lower == L"letter") return lower;
  return std::nullopt;
}

std::optional<LinkAddresses> LinkAddressesByName(const std::string& name) {
  if (name == "inline") return LinkAddresses::Inline;
  if (name == "notes") return LinkAddresses::Notes;
  if (name == "off") return LinkAddresses::Off;
  return std::nullopt;
}

// Passing no value clears the override and returns the choice to the settings.
void OverridePrintPage(std::optional<PrintPage> page) {
  std::lock_guard lock(gPageMutex);
  gPageOverride = page;
}

void OverrideLinkAddresses(std::optional<LinkAddresses> choice) {
  // The enum's number is stored as it is and read back by ChosenLinkAddresses, so Inline must stay
  // 1 and Notes 2; a negative number would read as no override.
  gLinkOverride = choice ? static_cast<int>(*choice) : -1;
}

LinkAddresses ChosenLinkAddresses() {
  long value = gLinkOverride;
  if (value < 0) value = Setting(settings::PrintLinkAddresses, registry_value::kNoSaveOnExit);
  // Numbers other than 1 and 2, including unknown ones from the settings, mean Off.
  return value == 1 ? LinkAddresses::Inline : value == 2 ? LinkAddresses::Notes : LinkAddresses::Off;
}

const std::wstring& PrintTypographySheet() {
  static const std::wstring sheet =
      L"@media print {\n"
      L"  html, body { hyphens: auto; -webkit-hyphens: auto; }\n"
      L"  p, li, dd, blockquote { orphans: 3; widows: 3; }\n"
      L"  h1, h2, h3, h4, h5, h6 { break-after: avoid; page-break-after: avoid; }\n"
      L"  img, table, figure, pre { break-inside: avoid; page-break-inside: avoid; }\n"
      L"  figcaption { break-before: avoid; page-break-before: avoid; }\n"
      L"  .vellora_print_notes { break-before: auto; margin-top: 2em; font-size: 85%; }\n"
      L"  .vellora_print_url { font-size: 85%; color: #444; word-wrap: break-word; }\n"
      L"}\n";
  return sheet;
}

void PrintCopy::Apply(IHTMLDocument2* document, LinkAddresses links) {
  // Without this, a second Apply would add the sheet and the addresses twice and lose track of the
  // language set before.
  Revert();
  if (!document) return;
  // Must come before Hyphenate, which reads the language back from the attribute this may set.
  AddLanguage(document);
  // Before the addresses are written: they are typed, not read, and must not break.
  Hyphenate(document);
  AddSheet(document, links != LinkAddresses::Off);
  if (links != LinkAddresses::Off) AddAddresses(document, links);
}

void PrintCopy::AddLanguage(IHTMLDocument2* document) {
  auto doc3 = ComPtr<IHTMLDocument2>(document).As<IHTMLDocument3>();
  ComPtr<IHTMLElement> root, body;
  if (!doc3 || FAILED(doc3->get_documentElement(root.put())) || !root) return;
  document->get_body(body.put());
  // A page that says its language is hyphenated by it; nothing is guessed over it.
  for (IHTMLElement* e : {root.get(), body.get()}) {
    VARIANT lang;
    if (e && SUCCEEDED(e->getAttribute(L"lang", 0, &lang)) && lang.vt == VT_BSTR && !Trimmed(lang.bstrVal).empty())
      return;
  }
  std::wstring text;
  if (body) body->get_innerText(&text);
  const std::wstring language = GuessLanguage(text);
  if (language.empty()) return;
  root->setAttribute(L"lang", VARIANT::FromString(language), 0);
  // Recorded only when the attribute was added here, so Revert does not remove a language the page
  // stated itself.
  languageOn_ = root;
}

void PrintCopy::Hyphenate(IHTMLDocument2* document) {
  auto doc3 = ComPtr<IHTMLDocument2>(document).As<IHTMLDocument3>();
  ComPtr<IHTMLElement> root, body;
  if (!doc3 || FAILED(doc3->get_documentElement(root.put())) || !root) return;
  if (FAILED(document->get_body(body.put())) || !body) return;
  // The body's own language first, then the root's (which may be the guessed one).
  std::wstring language;
  for (IHTMLElement* e : {body.get(), root.get()}) {
    VARIANT lang;
    if (SUCCEEDED(e->getAttribute(L"lang", 0, &lang)) && lang.vt == VT_BSTR) {
      language = Trimmed(lang.bstrVal);
      break;
    }
  }
  hyphenation_.Apply(body.get(), language);
}

// Hyphenation is undone first, the reverse of the order in Apply. Clearing the records makes a
// repeated call find no language or added elements to remove.
void PrintCopy::Revert() {
  hyphenation_.Revert();
  if (languageOn_) {
    VARIANT_BOOL removed = VARIANT_FALSE;
    languageOn_->removeAttribute(L"lang", 0, &removed);
    languageOn_ = nullptr;
  }
  // Last added first: a note list is gone before the links it numbers.
  for (auto it = added_.rbegin(); it != added_.rend(); ++it)
    if (auto node = it->As<IHTMLDOMNode>()) node->removeNode(VARIANT_TRUE, nullptr);
  added_.clear();
}

// Returns the new element, or null if it could not be created or placed. It does not record the
// element in added_: the caller does that for top-level additions, while children go away with
// their parent.
ComPtr<IHTMLElement> PrintCopy::Insert(IHTMLElement* at, const wchar_t* where, IHTMLDocument2* document,
                                       const wchar_t* tag, const std::wstring& text) {
  ComPtr<IHTMLElement> element;
  auto at2 = ComPtr<IHTMLElement>(at).As<IHTMLElement2>();
  if (!at2 || FAILED(document->createElement(tag, element.put())) || !element) return nullptr;
  element->put_className(kAddedClass);
  if (!text.empty()) element->put_innerText(text);
  ComPtr<IHTMLElement> inserted;
  if (FAILED(at2->insertAdjacentElement(where, element.get(), inserted.put()))) return nullptr;
  return element;
}

void PrintCopy::AddSheet(IHTMLDocument2* document, bool addressesWritten) {
  ComPtr<IHTMLElement> body;
  document->get_body(body.put());
  // The page rule comes first within this sheet, but the sheet itself is appended at the end of
  // the body, so it follows the styles before it.
  std::wstring css = ChosenPageRule() + PrintTypographySheet();
  // The page styles write http addresses after links themselves; written here, they would come twice.
  if (addressesWritten) css += L"@media print { .readable_content a[href]:after { content: none !important; } }\n";
  ComPtr<IHTMLElement> style;
  if (!body || FAILED(document->createElement(L"STYLE", style.put())) || !style) return;
  style->setAttribute(L"id", VARIANT::FromString(kSheetId), 0);
  auto styleElement = style.As<IHTMLStyleElement>();
  if (!styleElement) return;
  styleElement->put_type(L"text/css");
  style->put_innerText(css);
  auto body2 = body.As<IHTMLElement2>();
  ComPtr<IHTMLElement> inserted;
  // Only a sheet that really entered the document is recorded for removal.
  if (body2 && SUCCEEDED(body2->insertAdjacentElement(L"beforeEnd", style.get(), inserted.put())))
    added_.push_back(style);
}

void PrintCopy::AddAddresses(IHTMLDocument2* document, LinkAddresses links) {
  auto doc3 = ComPtr<IHTMLDocument2>(document).As<IHTMLDocument3>();
  ComPtr<IHTMLElementCollection> anchors;
  if (!doc3 || FAILED(doc3->getElementsByTagName(L"a", anchors.put())) || !anchors) return;
  std::vector<std::wstring> notes;
  // The marks written in this loop are SPAN and SUP elements, not anchors, so they do not add to
  // the links being walked.
  for (auto& a : dom::Elements(anchors.get())) {
    const std::wstring href = Trimmed(dom::Attribute(a.get(), L"href"));
    if (href.empty() || !PrintableAddress(href) || IsOverlay(a.get()) || IsHidden(a.get(), true)) continue;
    std::wstring text;
    a->get_innerText(&text);
    // A link that already shows its address gets no mark and uses up no number.
    if (TextIsAddress(Trimmed(text), href)) continue;
    const bool inlined = links == LinkAddresses::Inline;
    // The number is one more than the notes kept so far, and a note is kept only after its mark
    // was inserted. If the second of three links is skipped, the others get [1] and [2], matching
    // items 1 and 2 of the list.
    const std::wstring mark = inlined ? L" (" + href + L")" : L"[" + std::to_wstring(notes.size() + 1) + L"]";
    auto added = Insert(a.get(), L"afterEnd", document, inlined ? L"SPAN" : L"SUP", mark);
    if (!added) continue;
    // Replaces the class set by Insert, so the common class is repeated next to the one the sheet
    // styles.
    added->put_className(std::wstring(kAddedClass) + L" vellora_print_url");
    added_.push_back(added);
    if (!inlined) notes.push_back(href);
  }
  if (!notes.empty()) AddNotes(document, notes);
}

void PrintCopy::AddNotes(IHTMLDocument2* document, const std::vector<std::wstring>& urls) {
  ComPtr<IHTMLElement> body;
  document->get_body(body.put());
  auto list = Insert(body.get(), L"beforeEnd", document, L"DIV", L"");
  if (!list) return;
  list->put_className(std::wstring(kAddedClass) + L" vellora_print_notes");
  // Recording the container is enough: Revert removes it with its whole subtree, heading and items
  // included.
  added_.push_back(list);
  Insert(list.get(), L"beforeEnd", document, L"H2", L"Links");
  auto ol = Insert(list.get(), L"beforeEnd", document, L"OL", L"");
  // The items carry no number of their own; the ordered list counts them, so they must be written
  // in the order in which the marks were numbered.
  for (const auto& url : urls) Insert(ol.get(), L"beforeEnd", document, L"LI", url);
}
