/*
 * Reads the paper size and the margin out of @page rules by searching the sheet text for words,
 * not by parsing the CSS. PageSize and PageMargin walk the document's enabled sheets whose media
 * list matches print and hand each text to PageSizeOf or PageMarginOf. Those find each "@page"
 * block, take the declarations in it and turn lengths into pixels through LengthInPixels. At each
 * level a later readable value replaces an earlier one, and an unreadable value leaves the earlier
 * one in place.
 */
#include "PageRule.h"

#include <algorithm>
#include <cwctype>
#include <cwchar>
#include <string>
#include <vector>

#include "Document.h"
#include "StyleSheet.h"

namespace vl::html {
namespace {

// A CSS length in pixels: a number and an absolute unit (or none for 0).
std::optional<double> LengthInPixels(std::wstring_view value) {
  // wcstod needs a terminated string, which a view does not promise, so the text is copied.
  std::wstring text(value);
  wchar_t* end = nullptr;
  const double number = std::wcstod(text.c_str(), &end);
  // Written as !(number >= 0) so that NaN is refused along with negatives. The limit of 10000
  // applies to the number before its unit is counted in.
  if (end == text.c_str() || !(number >= 0) || number > 10000) return std::nullopt;
  // The unit ends at white space or "!", so "10mm 20mm" gives 10mm and "1in!important" gives 96.
  std::wstring unit = LowerAscii(std::wstring_view(end).substr(0, std::wcscspn(end, L" \t\r\n!")));
  struct Unit {
    const wchar_t* name;
    double pixels;
  } units[] = {{L"px", 1},         {L"pt", 96.0 / 72}, {L"pc", 16},       {L"in", 96},
               {L"cm", 96 / 2.54}, {L"mm", 96 / 25.4}, {L"q", 96 / 101.6}};
  if (unit.empty()) return number == 0 ? std::optional<double>(0) : std::nullopt;
  for (const Unit& u : units)
    if (unit == u.name) return number * u.pixels;
  return std::nullopt;
}

std::optional<double> MarginIn(std::wstring_view block) {
  std::optional<double> margin;
  const std::wstring lower = LowerAscii(block);
  for (std::size_t at = lower.find(L"margin"); at != std::wstring::npos; at = lower.find(L"margin", at + 6)) {
    std::size_t colon = at + 6;
    while (colon < lower.size() && (lower[colon] == L' ' || lower[colon] == L'\t')) ++colon;
    // The continue still runs the loop's step, which moves on past this "margin".
    if (colon >= lower.size() || lower[colon] != L':') continue;  // margin-top and friends: not ours
    std::size_t begin = lower.find_first_not_of(L" \t\r\n", colon + 1);
    if (begin == std::wstring::npos) break;
    // Offsets found in the lowered copy are used on the original block, so both must have the same
    // length.
    if (auto px = LengthInPixels(block.substr(begin, lower.find_first_of(L";}", begin) - begin))) margin = px;
  }
  return margin;
}

using Paper = std::pair<double, double>;

// Expects a lowered name. Letter is 8.5 by 11 inches at 96 pixels each: 816 by 1056.
std::optional<Paper> NamedPaper(const std::wstring& name) {
  constexpr double mm = 96 / 25.4;
  if (name == L"a4") return Paper{210 * mm, 297 * mm};
  if (name == L"a5") return Paper{148 * mm, 210 * mm};
  if (name == L"letter") return Paper{816, 1056};
  if (name == L"legal") return Paper{816, 1344};
  return std::nullopt;
}

// The value of a "size:" declaration: a name with an optional orientation, or one or two lengths.
std::optional<Paper> SizeValue(const std::wstring& value) {
  std::vector<std::wstring> words;
  // Collects up to three words, one more than is allowed, so that a value that is too long can be
  // told apart and refused below.
  for (std::size_t at = 0; at < value.size() && words.size() < 3;) {
    at = value.find_first_not_of(L" \t\r\n", at);
    if (at == std::wstring::npos) break;
    const std::size_t end = value.find_first_of(L" \t\r\n", at);
    words.push_back(value.substr(at, end == std::wstring::npos ? std::wstring::npos : end - at));
    at = end;
  }
  if (words.empty() || words.size() > 2) return std::nullopt;
  bool landscape = false;
  std::optional<Paper> paper;
  for (const std::wstring& w : words) {
    if (w == L"landscape" || w == L"portrait") landscape = w == L"landscape";
    else if (auto named = NamedPaper(w); named && !paper) paper = named;
    else if (auto length = LengthInPixels(w); length && *length > 0) {
      // A single length makes a square sheet; a second one replaces the height.
      if (!paper) paper = Paper{*length, *length};
      else paper->second = *length;
    } else return std::nullopt;
  }
  // Only upright paper is turned: "a4 landscape" becomes about 1122.5 by 793.7, while "11in 8.5in
  // landscape" stays as it is.
  if (paper && landscape && paper->first < paper->second) std::swap(paper->first, paper->second);
  return paper;
}

}  // namespace

std::optional<Paper> PageSizeOf(std::wstring_view css) {
  std::optional<Paper> paper;
  const std::wstring lower = LowerAscii(css);
  for (std::size_t at = lower.find(L"@page"); at != std::wstring::npos; at = lower.find(L"@page", at + 5)) {
    const std::size_t open = lower.find(L'{', at);
    if (open == std::wstring::npos) break;
    // A block that is never closed runs to the end of the text.
    const std::size_t close = std::min(lower.find(L'}', open), lower.size());
    const std::wstring block = lower.substr(open + 1, close - open - 1);
    for (std::size_t s = block.find(L"size"); s != std::wstring::npos; s = block.find(L"size", s + 4)) {
      if (s > 0 && (std::iswalnum(block[s - 1]) || block[s - 1] == L'-')) continue;  // font-size and friends
      std::size_t colon = block.find_first_not_of(L" \t", s + 4);
      if (colon == std::wstring::npos || block[colon] != L':') continue;
      // Stopping at "!" keeps "!important" from being read as another word, which would make
      // SizeValue refuse the value.
      const std::size_t end = block.find_first_of(L";!", colon + 1);
      if (auto p = SizeValue(block.substr(colon + 1, end == std::wstring::npos ? std::wstring::npos : end - colon - 1)))
        paper = p;
    }
  }
  return paper;
}

std::optional<Paper> PageSize(Document& doc) {
  std::optional<Paper> paper;
  for (const auto& sheet : doc.styleSheets().sheets()) {
    if (!sheet || sheet->disabled() || !MediaListMatches(sheet->media(), L"print", doc.viewport().width)) continue;
    if (auto p = PageSizeOf(sheet->cssText())) paper = p;
  }
  return paper;
}

std::optional<double> PageMarginOf(std::wstring_view css) {
  std::optional<double> margin;
  const std::wstring lower = LowerAscii(css);
  for (std::size_t at = lower.find(L"@page"); at != std::wstring::npos; at = lower.find(L"@page", at + 5)) {
    const std::size_t open = lower.find(L'{', at);
    if (open == std::wstring::npos) break;
    const std::size_t close = lower.find(L'}', open);
    if (auto m = MarginIn(css.substr(open + 1, (close == std::wstring::npos ? css.size() : close) - open - 1)))
      margin = m;
  }
  return margin;
}

std::optional<double> PageMargin(Document& doc) {
  std::optional<double> margin;
  for (const auto& sheet : doc.styleSheets().sheets()) {
    if (!sheet || sheet->disabled() || !MediaListMatches(sheet->media(), L"print", doc.viewport().width)) continue;
    if (auto m = PageMarginOf(sheet->cssText())) margin = m;
  }
  return margin;
}

}  // namespace vl::html
