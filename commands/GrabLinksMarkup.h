// The markup of a Grab Links page: the readable page with one section per link, and what a fetched
// page writes into its section. Fetched content comes from other sites, so it is cleaned of
// everything that could run or submit before it is placed into the user's page.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace grablinks {

using Link = std::pair<std::wstring, std::wstring>;  // (title, URL)

inline constexpr const wchar_t* kLoading = L"Loading ...";
inline constexpr const wchar_t* kCantGrab = L"Can't Grab!";
inline constexpr const wchar_t* kLoadTimeout = L"Load Timeout";

std::wstring HeaderId(std::size_t index);
std::wstring ContentId(std::size_t index);

// The new body's inner markup: a header and a "Loading ..." section for each link.
std::wstring PageMarkup(const std::vector<Link>& links);
// A filled header's inner markup: the link to the page under its fetched title.
std::wstring HeaderMarkup(const std::wstring& url, const std::wstring& title);
// A filled section's inner markup: each content item in its own div, a rule between two.
std::wstring ContentMarkup(const std::vector<std::wstring>& items);
// Fetched content without scripts, styles, frames, objects, forms, comments, event attributes and
// script links; an empty text when nothing is left of it.
// Its relative links are made absolute against the page it came from.
std::wstring CleanFetchedMarkup(const std::wstring& pageUrl, const std::wstring& markup);

// Text as element content and as an attribute value in single quotes.
std::wstring EscapeText(const std::wstring& text);
std::wstring EscapeSingleQuoted(const std::wstring& text);

// A URL that runs script, its scheme read as a browser reads it (see vl::IsHtmlScriptUrl).
bool IsScriptUrl(const std::wstring& url);

}  // namespace grablinks
