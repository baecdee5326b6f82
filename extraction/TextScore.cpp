#include "extraction/TextScore.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <unordered_map>
#include <unordered_set>

#include "document/ElementUtils.h"
#include "document/Serialization.h"
#include "extraction/NameWeights.h"
#include "vl/text.h"
#include "vl/winsystem.h"

namespace {

// Scores are 32-bit; sums that would leave the range stay at its edge.
LONG Saturate(std::int64_t v) {
  return static_cast<LONG>(
      std::clamp<std::int64_t>(v, std::numeric_limits<LONG>::min(), std::numeric_limits<LONG>::max()));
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
    auto [it, added] = index_.try_emplace(identity.get(), static_cast<int>(candidates_.size()));
    if (added) {
      candidates_.push_back({element});
      identities_.push_back(identity);
    }
    LONG& score = candidates_[it->second].score;
    score = Saturate(std::int64_t{score} + credit);
    if (score > best_) {
      best_ = score;
      result_ = it->second;
    }
  }
  int Result() const { return result_; }
  int IndexOf(IHTMLElement* element) const {
    auto identity = ComPtr<IHTMLElement>(element).As<IUnknown>();
    auto it = identity ? index_.find(identity.get()) : index_.end();
    return it == index_.end() ? -1 : it->second;
  }
  std::vector<TextCandidate>& Candidates() { return candidates_; }

 private:
  std::unordered_map<IUnknown*, int> index_;
  std::vector<ComPtr<IUnknown>> identities_;
  std::vector<TextCandidate> candidates_;
  LONG best_ = 0;
  int result_ = -1;
};

ComPtr<IHTMLElement> ParentOf(IHTMLElement* element) {
  ComPtr<IHTMLElement> parent;
  if (element) element->get_parentElement(parent.put());
  return parent;
}

}  // namespace

int AnsiLength(const std::wstring& text) {
  if (text.empty()) return 0;
  // Every ANSI code page keeps ASCII as it is, one byte a character: most text needs no conversion.
  if (std::all_of(text.begin(), text.end(), [](wchar_t c) { return c >= 0 && c < 0x80; }))
    return static_cast<int>(std::min<std::size_t>(text.size(), std::numeric_limits<int>::max()));
  // The page's text can be longer than one call takes; long texts are measured in pieces.
  constexpr std::size_t kPiece = 1 << 20;
  std::int64_t total = 0;
  for (std::size_t at = 0; at < text.size(); at += kPiece) {
    std::size_t n = std::min(kPiece, text.size() - at);
    total += WideCharToMultiByte(CP_ACP, 0, text.data() + at, static_cast<int>(n), nullptr, 0, nullptr, nullptr);
  }
  return static_cast<int>(std::min<std::int64_t>(total, std::numeric_limits<int>::max()));
}

namespace {

// How many levels above the winner a split article's parts are looked for unless the file says.
constexpr int kGatherLevels = 3;

// The refinements the parameters ask for; all off in a file that names none of them.
struct Refinements {
  NameWeights names;
  double linkPenalty = 0;
  double siblingShare = 0;
  bool dropUnlikely = false;
  int unlikelyWeight = 0;
  int siblingLevels = kGatherLevels;
  bool fallbackToBody = false;

  explicit Refinements(const ExtractionParameters& p)
      : names(p.NameRanks()),
        linkPenalty(p.DecimalParam(kLinkDensityPenalty)),
        siblingShare(p.DecimalParam(kSiblingShare)),
        dropUnlikely(!p.Param(kUnlikelyWeight).empty() && !names.Empty()),
        unlikelyWeight(static_cast<int>(p.DecimalParam(kUnlikelyWeight))),
        siblingLevels(p.Param(kSiblingLevels).empty()
                          ? kGatherLevels
                          : static_cast<int>(std::clamp(p.DecimalParam(kSiblingLevels), 0.0, 20.0))),
        fallbackToBody(p.DecimalParam(kFallbackToBody) != 0) {}
  bool Any() const { return !names.Empty() || linkPenalty > 0 || siblingShare > 0 || fallbackToBody; }
};

class Weigher {
 public:
  Weigher(Refinements& r, std::vector<TextCandidate>& c) : r_(r), c_(c) {}

  // The score with the name weight alone: what the link penalty can only lower.
  double Bound(int i) {
    TextCandidate& c = c_[i];
    c.nameWeight = r_.names.Of(c.element.get());
    return c.score * std::max(0.0, 1.0 + c.nameWeight / 100.0);
  }
  double Final(int i) {
    TextCandidate& c = c_[i];
    c.final = Bound(i);
    if (r_.linkPenalty > 0 && c.final > 0) {
      if (c.linkDensity < 0) c.linkDensity = LinkDensity(c.element.get());
      c.final *= std::max(0.0, 1.0 - r_.linkPenalty * c.linkDensity);
    }
    return c.final;
  }

 private:
  Refinements& r_;
  std::vector<TextCandidate>& c_;
};

// The best weighted score. Candidates are tried from the highest name-weighted score down, and the
// links are counted only while a candidate could still win.
int WeightedWinner(Weigher& weigher, std::vector<TextCandidate>& candidates) {
  std::vector<std::pair<double, int>> order;
  for (int i = 0; i < static_cast<int>(candidates.size()); ++i)
    if (candidates[i].score > 0) order.push_back({weigher.Bound(i), i});
  std::stable_sort(order.begin(), order.end(), [](auto& a, auto& b) { return a.first > b.first; });
  int winner = -1;
  double best = 0;
  for (auto [bound, i] : order) {
    if (bound < best || bound <= 0) break;
    double f = weigher.Final(i);
    if (f > best || (f == best && winner >= 0 && i < winner)) {
      best = f;
      winner = i;
    }
  }
  return best > 0 ? winner : -1;
}

ComPtr<IUnknown> Identity(IHTMLElement* e) { return ComPtr<IHTMLElement>(e).As<IUnknown>(); }

// The winner and the parts of the article split around it: the siblings that hold a candidate
// scoring at least `share` of the winner's score. When the winner has no such sibling, the same is
// asked of its parent's siblings, and so on up to `levels` levels; the gathered parts are then whole
// siblings of that ancestor. Without parts, the winner alone.
std::vector<ComPtr<IHTMLElement>> Gather(std::vector<TextCandidate>& candidates, Weigher& weigher, int winner,
                                         double share, int levels, IHTMLElement* body) {
  const ComPtr<IHTMLElement> won = candidates[winner].element;
  if (share <= 0) return {won};
  const double least = share * candidates[winner].final;
  // Every element that holds a strong candidate (or is one).
  std::unordered_set<IUnknown*> holds;
  std::vector<ComPtr<IUnknown>> keep;
  for (int i = 0; i < static_cast<int>(candidates.size()); ++i) {
    if (i == winner || candidates[i].score <= 0 || weigher.Bound(i) < least || weigher.Final(i) < least) continue;
    for (ComPtr<IHTMLElement> at = candidates[i].element; at && !vl::SameObject(at.get(), body);
         at = ParentOf(at.get())) {
      auto id = Identity(at.get());
      if (!holds.insert(id.get()).second) break;
      keep.push_back(id);
    }
  }
  ComPtr<IHTMLElement> level = won;
  for (int up = 0; up < levels && level && !vl::SameObject(level.get(), body); ++up) {
    ComPtr<IHTMLElement> parent = ParentOf(level.get());
    if (!parent) break;
    std::vector<ComPtr<IHTMLElement>> parts;
    for (auto& sibling : dom::ChildrenOf(parent.get())) {
      if (vl::SameObject(sibling.get(), level.get())) {
        parts.push_back(level);
      } else if (holds.count(Identity(sibling.get()).get()) && !IsHidden(sibling.get(), false)) {
        parts.push_back(sibling);
      }
    }
    if (parts.size() > 1) return parts;
    level = parent;
  }
  return {won};
}

// The part of a credit that reaches the credited element's parent: all of it, but only what its names
// leave of it when they speak against it, so that a side column's text does not lift the block
// around the article.
class PassedOn {
 public:
  explicit PassedOn(const NameWeights& names) : names_(names) {}
  double Of(IHTMLElement* credited) {
    if (names_.Empty()) return 1.0;
    auto identity = ComPtr<IHTMLElement>(credited).As<IUnknown>();
    auto [it, added] = factors_.try_emplace(identity.get(), Factor{identity, 1.0});
    if (added) it->second.factor = std::clamp(1.0 + names_.Of(credited) / 100.0, 0.0, 1.0);
    return it->second.factor;
  }

 private:
  struct Factor {
    ComPtr<IUnknown> identity;
    double factor;
  };
  const NameWeights& names_;
  std::unordered_map<IUnknown*, Factor> factors_;
};

}  // namespace

TextScoreResult ScoreTextCandidates(const ExtractionParameters& parameters, IHTMLElement* body) {
  const double transfer = parameters.DecimalParam(kTransferToUpper);
  Refinements refine(parameters);
  PassedOn passOn(refine.names);
  ScoreTable table;
  for (const ExtractionParameters::Item& rank : parameters.TagRanks()) {
    const bool ownText = rank.name == L"DIV";
    for (auto& element : dom::Elements(dom::TagCollection(body, rank.name).get())) {
      if (IsHidden(element.get(), true)) continue;
      if (refine.dropUnlikely && refine.names.UnderWeightAtMost(element.get(), refine.unlikelyWeight)) continue;
      std::wstring text = ownText ? GetOwnText(element.get()) : GetInnerText(element.get());
      if (text.empty()) continue;
      ComPtr<IHTMLElement> credited = ownText ? element : ParentOf(element.get());
      if (!credited) continue;
      LONG credit = Saturate(std::int64_t{AnsiLength(text)} * rank.value / 100);
      table.Credit(credited, credit);
      ComPtr<IHTMLElement> upper = ParentOf(credited.get());
      if (upper && GetTagName(upper.get()) == L"div")
        table.Credit(upper, Saturate(std::trunc(credit * transfer * passOn.Of(credited.get()))));
    }
  }
  TextScoreResult result;
  result.refined = refine.Any();
  if (!result.refined) {
    result.winner = table.Result();
    if (result.winner >= 0) {
      result.candidates = std::move(table.Candidates());
      result.content = {result.candidates[result.winner].element};
      result.why = L"the first candidate to reach the best tag score";
    } else {
      result.candidates = std::move(table.Candidates());
    }
    return result;
  }
  Weigher weigher(refine, table.Candidates());
  result.winner = WeightedWinner(weigher, table.Candidates());
  if (result.winner >= 0) {
    result.content =
        Gather(table.Candidates(), weigher, result.winner, refine.siblingShare, refine.siblingLevels, body);
    result.why = L"the best score after the class and id weights and the link-density penalty";
    if (result.content.size() > 1)
      result.why += L"; the article is split, " + std::to_wstring(result.content.size()) +
                    L" sibling parts holding candidates close to its score are gathered";
  }
  result.candidates = std::move(table.Candidates());
  if (result.winner < 0 && refine.fallbackToBody && !GetInnerText(body).empty()) {
    // A page of loose text (no block gathers any): the body is all there is to read.
    result.content = {body};
    result.why = L"nothing scores above 0; the body holds text and is the content";
  }
  return result;
}

double LinkDensity(IHTMLElement* element) {
  const int total = AnsiLength(GetInnerText(element));
  if (total <= 0) return 0;
  std::int64_t links = 0;
  for (auto& a : dom::Elements(dom::TagCollection(element, L"A").get())) links += AnsiLength(GetInnerText(a.get()));
  return std::min(1.0, static_cast<double>(links) / total);
}

ComPtr<IHTMLElement> ScoreTextContent(const ExtractionParameters& parameters, IHTMLElement* body) {
  return ScoreTextCandidates(parameters, body).Winner();
}
