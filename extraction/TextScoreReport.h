// The text-score finder's reasoning written out for people tuning grab.xml: the best candidates
// with their scores, and why the winner won.
#pragma once

#include <string>

#include "extraction/TextScore.h"

// Lines of text: the parameters in effect, then up to `limit` candidates from the best weighted
// score down (the winner and what was gathered with it marked), then the reason for the choice.
std::wstring DescribeTextScore(const ExtractionParameters& parameters, const TextScoreResult& result,
                               std::size_t limit);
// How an element is known on its page: tag, id and classes ("div#main.story.wide").
std::wstring ElementLabel(IHTMLElement* element);
