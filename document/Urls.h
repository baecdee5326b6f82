// Keeping images and links working once markup leaves its page: relative URLs made absolute.
#pragma once

#include <string>

#include "vl/mshtml.h"

// FixUrls flags.
inline constexpr LONG kFixImages = 1;       // IMG src
inline constexpr LONG kFixAnchors = 2;      // A href
inline constexpr LONG kFixLinks = 4;        // LINK href
inline constexpr LONG kFixStyleSheets = 8;  // the sheets of STYLE elements

// url made absolute against base; an absolute url, or a base without "://", leaves it as it is.
std::wstring ResolveUrl(const std::wstring& base, const std::wstring& url);
// Rewrites the chosen URLs below element; the number of elements looked at (-1 for a pass that
// could not run).
int FixUrls(IHTMLElement* element, const std::wstring& baseUrl, LONG flags);
