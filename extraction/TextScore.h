// The text-score content finder, for pages parsed but never laid out: elements are scored by the
// amount of text they hold, weighted per tag.
#pragma once

#include <string>

#include "extraction/ExtractionParameters.h"
#include "vl/mshtml.h"

// Bytes the text takes in the machine's ANSI code page; a character the page lacks counts one.
int AnsiLength(const std::wstring& text);

// The element credited with the most weighted text (the first to reach it), or null when nothing
// scores above 0. Each tag's text goes to its parent element; a div's own loose text to the div
// itself; and a share of each credit to the credited element's parent div.
ComPtr<IHTMLElement> ScoreTextContent(const ExtractionParameters& parameters, IHTMLElement* body);
