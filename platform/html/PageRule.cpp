#include "PageRule.h"

#include <cwchar>
#include <string>

#include "Document.h"
#include "StyleSheet.h"

namespace vl::html {
namespace {

// A CSS length in pixels: a number and an absolute unit (or none for 0).
std::optional<double> LengthInPixels(std::wstring_view value) {
  std::wstring text(value);
  wchar_t* end = nullptr;
  const double number = std::wcstod(text.c_str(), &end);
  if (end == text.c_str() || !(number >= 0) || number > 10000) return std::nullopt;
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
    if (colon >= lower.size() || lower[colon] != L':') continue;  // margin-top and friends: not ours
    std::size_t begin = lower.find_first_not_of(L" \t\r\n", colon + 1);
    if (begin == std::wstring::npos) break;
    if (auto px = LengthInPixels(block.substr(begin, lower.find_first_of(L";}", begin) - begin))) margin = px;
  }
  return margin;
}

}  // namespace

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
