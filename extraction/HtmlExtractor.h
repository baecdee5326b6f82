// The main content of a fetched page that is parsed but never shown.
#pragma once

#include <string>
#include <vector>

#include "extraction/ExtractionParameters.h"

// Empty when the page cannot be parsed or has no body; {title} when no content is found; else
// {title, content}, the content as outer markup (asMarkup) or as text. URLs of images and linked
// files in the content are made absolute against pageUrl. Callable on any thread.
std::vector<std::wstring> ExtractFromHtml(const std::wstring& pageUrl, const std::wstring& html, bool asMarkup);
// The same with the given parameters instead of the process-wide ones.
std::vector<std::wstring> ExtractFromHtml(const ExtractionParameters& parameters, const std::wstring& pageUrl,
                                          const std::wstring& html, bool asMarkup);
