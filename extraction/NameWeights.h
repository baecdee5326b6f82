// What class and id names say about an element: "comment", "footer" or "share" speak against it
// holding the article, "article", "content" or "story" for it. The pieces and their weights come
// from the nameRanks list of the extraction parameters.
#pragma once

#include <unordered_map>

#include "extraction/ExtractionParameters.h"
#include "vl/mshtml.h"

class NameWeights {
 public:
  explicit NameWeights(const ExtractionParameters::List& ranks);

  bool Empty() const { return ranks_.empty(); }
  // The sum, in percent, of the weights of the pieces found (without regard to case) in the element's
  // class or id.
  int Of(IHTMLElement* element) const;
  // The element or one of its ancestors weighs `limit` or less. Answers are remembered for the
  // object's life, so a walk over a whole page asks each element once.
  bool UnderWeightAtMost(IHTMLElement* element, int limit);

 private:
  ExtractionParameters::List ranks_;  // names lower-cased
  struct Seen {
    ComPtr<IUnknown> identity;
    bool under = false;
  };
  std::unordered_map<IUnknown*, Seen> under_;
};
