// Cutting a found content element down to what is worth keeping.
#pragma once

#include "extraction/ExtractionParameters.h"
#include "vl/mshtml.h"

// For each (tag, minimum) of the tag limits, in order: removes every such descendant (minimum 0) or
// each whose text, without blanks, has fewer than minimum characters. Then removes the inline
// styles of the element and all its descendants.
void CleanContent(const ExtractionParameters& parameters, IHTMLElement* element);
// The same with the process-wide parameters.
void CleanContent(IHTMLElement* element);

// The text's length in characters once spaces, tabs, carriage returns and line feeds are taken out.
std::size_t NonBlankLength(const std::wstring& text);
