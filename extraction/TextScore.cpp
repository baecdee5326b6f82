#include "extraction/TextScore.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <unordered_map>

#include "document/ElementUtils.h"
#include "document/Serialization.h"
#include "vl/text.h"
#include "vl/winsystem.h"

namespace {

// Scores are 32-bit; sums that would leave the range stay at its edge.
LONG Saturate(std::int64_t v) {
  return static_cast<LONG>(std::clamp<std::int64_t>(v, std::numeric_limits<LONG>::min(),
                                                    std::numeric_limits<LONG>::max()));
}
LONG Saturate(double v) {
  if (!(v == v)) return 0;
  return static_cast<LONG>(std::clamp<double>(v, std::numeric_limits<LONG>::min(), std::numeric_limits<LONG>::max()));
}

// Scores by element identity, keeping each scored element alive for the call.
class ScoreTable {
 public:
  // Adds credit to element; true when its score is now the best one seen.
  void Credit(const ComPtr<IHTMLElement>& element, LONG credit) {
    auto identity = element.As<IUnknown>();
    Entry& entry = scores_[identity.get()];
    if (!entry.identity) entry.identity = identity;
    entry.score = Saturate(std::int64_t{entry.score} + credit);
    if (entry.score > best_) {
      best_ = entry.score;
      result_ = element;
    }
  }
  const ComPtr<IHTMLElement>& Result() const { return result_; }

 private:
  struct Entry {
    ComPtr<IUnknown> identity;
    LONG score = 0;
  };
  std::unordered_map<IUnknown*, Entry> scores_;
  LONG best_ = 0;
  ComPtr<IHTMLElement> result_;
};

ComPtr<IHTMLElement> ParentOf(IHTMLElement* element) {
  ComPtr<IHTMLElement> parent;
  if (element) element->get_parentElement(parent.put());
  return parent;
}

}  // namespace

int AnsiLength(const std::wstring& text) {
  if (text.empty()) return 0;
  // The page's text can be longer than one call takes; long texts are measured in pieces.
  constexpr std::size_t kPiece = 1 << 20;
  std::int64_t total = 0;
  for (std::size_t at = 0; at < text.size(); at += kPiece) {
    std::size_t n = std::min(kPiece, text.size() - at);
    total += WideCharToMultiByte(CP_ACP, 0, text.data() + at, static_cast<int>(n), nullptr, 0, nullptr, nullptr);
  }
  return static_cast<int>(std::min<std::int64_t>(total, std::numeric_limits<int>::max()));
}

ComPtr<IHTMLElement> ScoreTextContent(const ExtractionParameters& parameters, IHTMLElement* body) {
  const double transfer = parameters.DecimalParam(kTransferToUpper);
  ScoreTable table;
  for (const ExtractionParameters::Item& rank : parameters.TagRanks()) {
    const bool ownText = rank.name == L"DIV";
    for (auto& element : dom::Elements(dom::TagCollection(body, rank.name).get())) {
      if (IsHidden(element.get(), true)) continue;
      std::wstring text = ownText ? GetOwnText(element.get()) : GetInnerText(element.get());
      if (text.empty()) continue;
      ComPtr<IHTMLElement> credited = ownText ? element : ParentOf(element.get());
      if (!credited) continue;
      LONG credit = Saturate(std::int64_t{AnsiLength(text)} * rank.value / 100);
      table.Credit(credited, credit);
      ComPtr<IHTMLElement> upper = ParentOf(credited.get());
      if (upper && GetTagName(upper.get()) == L"div")
        table.Credit(upper, Saturate(std::trunc(credit * transfer)));
    }
  }
  return table.Result();
}
