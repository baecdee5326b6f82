// The text-score content finder, for pages parsed but never laid out: elements are scored by the
// amount of text they hold, weighted per tag.
#pragma once

#include <string>
#include <vector>

#include "extraction/ExtractionParameters.h"
#include "vl/mshtml.h"

// Bytes the text takes in the machine's ANSI code page; a character the page lacks counts one.
int AnsiLength(const std::wstring& text);

// The share of the element's text (in ANSI bytes) that lies inside links; 0 for an element without text.
double LinkDensity(IHTMLElement* element);

// One element that some text was credited to.
struct TextCandidate {
  ComPtr<IHTMLElement> element;
  LONG score = 0;           // the sum of its text credits
  int nameWeight = 0;       // percent, from its class and id names
  double linkDensity = -1;  // share of its text inside links; -1 when not measured
  double final = -1;        // the score with the weights applied; -1 when never weighed (it could not win)
};

struct TextScoreResult {
  std::vector<TextCandidate> candidates;  // in the order they were first credited
  int winner = -1;                        // index into candidates; -1 when nothing scored above 0
  // The winner alone, or the parts of an article split around it, in page order: the winner (or
  // an ancestor of it) and siblings holding candidates that score close to it.
  std::vector<ComPtr<IHTMLElement>> content;
  bool refined = false;  // the parameters asked for more than the tag scores
  std::wstring why;      // how the winner was chosen, in a sentence

  ComPtr<IHTMLElement> Winner() const { return winner < 0 ? nullptr : candidates[winner].element; }
};

// Every candidate with its score, and the choice. The tag scores: each tag's text goes to its parent
// element, a div's own loose text to the div itself, and a share of each credit to the credited
// element's parent div; the element that first reaches the best score wins. The parameters file may
// refine that (class and id weights, a link-density penalty, gathering the winner's close siblings);
// the winner is then the best weighted score.
TextScoreResult ScoreTextCandidates(const ExtractionParameters& parameters, IHTMLElement* body);

// The winner of ScoreTextCandidates, or null when nothing scores above 0.
ComPtr<IHTMLElement> ScoreTextContent(const ExtractionParameters& parameters, IHTMLElement* body);
