#include "selection/AutoSelectFinder.h"

#include "document/ElementUtils.h"
#include "document/Serialization.h"
#include "extraction/ContentFinder.h"
#include "extraction/TextScore.h"
#include "settings/Settings.h"
#include "vl/text.h"

namespace {

// Less text than this is no article: a word or two, a note.
constexpr std::size_t kMinimumArticle = 20;
// A choice that is more link than text is a menu or a list of headlines.
constexpr double kMostlyLinks = 0.5;
// The geometric choice must hold at least this share of the text-score choice's text.
constexpr double kEnoughArticle = 0.5;
// The nearest element holding both choices is taken only while it holds at most this many times the
// text of the two together; beyond that it is the page around them.
constexpr double kHolderSlack = 1.25;

std::int64_t TextLength(IHTMLElement* e) { return AnsiLength(GetInnerText(e)); }

// How much of the parts' text the element holds: a part inside it wholly, a part around it as much
// as the element itself holds.
std::int64_t ArticleHeld(IHTMLElement* geometric, const std::vector<ComPtr<IHTMLElement>>& parts,
                         std::int64_t geometricLength) {
  std::int64_t held = 0;
  for (const auto& part : parts) {
    if (Contains(geometric, part.get())) held += TextLength(part.get());
    else if (Contains(part.get(), geometric)) held += geometricLength;
  }
  return held;
}

ComPtr<IHTMLElement> HolderOfBoth(IHTMLElement* geometric, const std::vector<ComPtr<IHTMLElement>>& parts) {
  ComPtr<IHTMLElement> holder = geometric;
  for (const auto& part : parts) holder = CommonAncestor(holder.get(), part.get());
  return holder;
}

}  // namespace

AutoSelectResult FindAutoSelectContent(IHTMLElement* body, AutoSelectFinder finder,
                                       const ExtractionParameters& parameters) {
  AutoSelectResult result;
  ComPtr<IHTMLElement> geometric = FindContentElement(body);
  if (geometric) result = {{geometric}, AutoSelectChoice::Geometric};
  if (finder == AutoSelectFinder::Geometric) return result;

  TextScoreResult scored = ScoreTextCandidates(parameters, body);
  // Only a winner counts: the body a page of loose text falls back to is no selection.
  if (!scored.Winner()) return result;
  std::vector<ComPtr<IHTMLElement>> parts = std::move(scored.content);
  std::size_t characters = 0;
  for (const auto& part : parts) characters += vl::Utf16Length(GetInnerText(part.get()));
  if (characters < kMinimumArticle) return result;
  if (!geometric) return {parts, AutoSelectChoice::NoGeometric};

  std::int64_t article = 0;
  for (const auto& part : parts) article += TextLength(part.get());
  const std::int64_t geometricLength = TextLength(geometric.get());
  const std::int64_t held = ArticleHeld(geometric.get(), parts, geometricLength);
  AutoSelectChoice why;
  if (LinkDensity(geometric.get()) > kMostlyLinks) why = AutoSelectChoice::MostlyLinks;
  else if (held < kEnoughArticle * article) why = AutoSelectChoice::LessArticle;
  else return result;

  // A geometric choice inside the article, or overlapping it, and the article together: their nearest
  // holder, when that is no more than the two.
  if (held > 0 && why == AutoSelectChoice::LessArticle) {
    ComPtr<IHTMLElement> holder = HolderOfBoth(geometric.get(), parts);
    if (holder && !vl::SameObject(holder.get(), body) && GetTagName(holder.get()) != L"html" &&
        TextLength(holder.get()) <= kHolderSlack * (article + geometricLength - held))
      return {{holder}, AutoSelectChoice::HoldingBoth};
  }
  return {parts, why};
}

AutoSelectResult FindAutoSelectContent(IHTMLElement* body) {
  long finder = Setting(settings::AutoSelectFinder, registry_value::kNoSaveOnExit);
  return FindAutoSelectContent(body, finder == 0 ? AutoSelectFinder::Geometric : AutoSelectFinder::Checked,
                               ExtractionParameters::Instance());
}
