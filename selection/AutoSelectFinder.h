// The content Auto Select selects on the live page. The geometric finder looks where the text lies;
// on pages whose article is short, or laid out unlike the pages it was made for, it finds nothing or
// a menu. Its choice is therefore checked against the text-score finder run on the same page.
#pragma once

#include <vector>

#include "extraction/ExtractionParameters.h"
#include "vl/mshtml.h"

// The ways the setting Operate\AutoSelectFinder chooses.
enum class AutoSelectFinder : long { Geometric = 0, Checked = 1 };

// How the choice was made, for people and tests.
enum class AutoSelectChoice {
  None,         // neither finder found anything
  Geometric,    // the geometric finder's choice stood
  NoGeometric,  // the geometric finder found nothing: the text-score choice
  MostlyLinks,  // the geometric choice was mostly link text: the text-score choice
  LessArticle,  // the geometric choice held much less of the article: the text-score choice
  HoldingBoth,  // as the last two, but the nearest element holding both choices was taken
};

struct AutoSelectResult {
  std::vector<ComPtr<IHTMLElement>> elements;  // in page order; empty when nothing was found
  AutoSelectChoice choice = AutoSelectChoice::None;
};

// With Geometric, FindContentElement alone. With Checked, when the text-score finder has a winner
// of 20 characters or more, the geometric choice stands unless it is none, is mostly link text or
// holds less than half of the text-score choice's text; then the text-score choice is taken (or,
// when the two overlap, the nearest element holding both, unless that is the page's body or holds
// much more text than the two together).
AutoSelectResult FindAutoSelectContent(IHTMLElement* body, AutoSelectFinder finder,
                                       const ExtractionParameters& parameters);
// The same with the setting and the process-wide parameters.
AutoSelectResult FindAutoSelectContent(IHTMLElement* body);
