/*
 * Writes a finished scoring result out as text for a person to read: settings, a ranked table,
 * then the reason for the choice. DescribeTextScore scores nothing itself; it reads the numbers
 * left in the candidates, so a value that was not measured shows as a dash. The result must come
 * from the same parameters that are passed in, or the settings line will not match the table.
 */
#include "extraction/TextScoreReport.h"

#include <algorithm>
#include <cstdio>
#include <cwctype>
#include <numeric>

#include "document/ElementUtils.h"
#include "document/Serialization.h"

namespace {

// The buffer has room for the largest final score: a 32-bit score times 1001, from the highest
// name weight of 100000 percent, has 13 digits.
std::wstring Fixed(double v, int decimals) {
  wchar_t buffer[64];
  std::swprintf(buffer, 64, L"%.*f", decimals, v);
  return buffer;
}

// The first words of the element's text on one line.
std::wstring Opening(IHTMLElement* element, std::size_t most) {
  std::wstring text = GetInnerText(element), out;
  for (wchar_t c : text) {
    // Tested before a character is added, so a text that ends exactly at the limit gets no dots.
    // With a limit of 60 the result has at most 63 characters.
    if (out.size() >= most) return out + L"...";
    bool blank = std::iswspace(static_cast<wint_t>(c));
    if (blank && (out.empty() || out.back() == L' ')) continue;
    out += blank ? L' ' : c;
  }
  return out;
}

std::wstring Settings(const ExtractionParameters& p, bool refined) {
  std::wstring out = L"parameters: " + std::to_wstring(p.TagRanks().size()) + L" tag ranks, transferToUpper " +
                     p.Param(kTransferToUpper);
  if (!refined) return out + L"; no refinements (tag scores alone)\n";
  out += L", " + std::to_wstring(p.NameRanks().size()) + L" name ranks";
  for (const wchar_t* name : {kLinkDensityPenalty, kSiblingShare, kSiblingLevels, kUnlikelyWeight, kFallbackToBody})
    if (!p.Param(name).empty()) out += std::wstring(L", ") + name + L" " + p.Param(name);
  return out + L"\n";
}

}  // namespace

std::wstring ElementLabel(IHTMLElement* element) {
  if (!element) return L"(none)";
  std::wstring label = GetTagName(element), id, cls;
  element->get_id(&id);
  element->get_className(&cls);
  if (!id.empty()) label += L"#" + id;
  std::wstring word;
  // The added space closes the last word, so no extra step is needed after the loop: "story  wide"
  // gives ".story.wide".
  for (wchar_t c : cls + L" ") {
    if (!std::iswspace(static_cast<wint_t>(c))) {
      word += c;
    } else if (!word.empty()) {
      label += L"." + word;
      word.clear();
    }
  }
  return label;
}

std::wstring DescribeTextScore(const ExtractionParameters& parameters, const TextScoreResult& result,
                               std::size_t limit) {
  std::wstring out = Settings(parameters, result.refined);
  const auto& c = result.candidates;
  std::vector<int> order(c.size());
  // Indices are sorted, not the candidates, because result.winner refers to the original order.
  std::iota(order.begin(), order.end(), 0);
  // Candidates the finder never weighed (they could not win) rank by their tag score.
  auto key = [&](int i) { return result.refined && c[i].final >= 0 ? c[i].final : static_cast<double>(c[i].score); };
  // Equal scores stay in the order of first credit. The winner need not come first: a candidate
  // with tag score 900 and name weight -80 percent is bounded at 180, is never weighed against a
  // winner at 400, and still ranks by its 900.
  std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return key(a) > key(b); });
  out += std::to_wstring(c.size()) + L" candidates; the best " + std::to_wstring(std::min(limit, c.size())) +
         L":\n  rank  tag score  names  links  final  element\n";
  for (std::size_t n = 0; n < order.size() && n < limit; ++n) {
    const TextCandidate& t = c[order[n]];
    bool won = order[n] == result.winner;
    bool gathered = !won && std::any_of(result.content.begin(), result.content.end(),
                                        [&](auto& part) { return Contains(part.get(), t.element.get()); });
    const std::wstring links = t.linkDensity < 0 ? L"-" : Fixed(t.linkDensity, 2);
    const std::wstring final = !result.refined ? std::to_wstring(t.score) : t.final < 0 ? L"-" : Fixed(t.final, 0);
    wchar_t line[128];
    std::swprintf(line, 128, L"%lc %4zu %10ld %5d%% %6ls %6ls  ",
                  won        ? L'*'
                  : gathered ? L'+'
                             : L' ',
                  n + 1, static_cast<long>(t.score), t.nameWeight, links.c_str(), final.c_str());
    out += line + ElementLabel(t.element.get()) + L"  \"" + Opening(t.element.get(), 60) + L"\"\n";
  }
  // The body fallback has content but no winning candidate, so it must be tested before the line
  // that reports no content.
  if (result.winner < 0 && !result.content.empty()) return out + L"content: " + result.why + L"\n";
  if (result.winner < 0) return out + L"no candidate scores above 0: no main content\n";
  // From here on the winner is a valid index. It is named even when the limit kept it out of the
  // table.
  out += L"winner (*): " + ElementLabel(c[result.winner].element.get()) + L", " + result.why + L"\n";
  if (result.content.size() > 1) {
    out += L"content, in page order (+ marks candidates inside the parts gathered besides the winner):";
    for (auto& part : result.content) out += L" " + ElementLabel(part.get());
    out += L"\n";
  }
  return out;
}
