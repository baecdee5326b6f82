// URLs as browsers read them: one resolver of references (RFC 3986 section 5, with the web's
// allowances: backslashes and "http:g" in the special schemes, blanks around an attribute's URL)
// and one percent-decoder, for every caller.
#pragma once

#include <string>
#include <string_view>

namespace vl {

// `ref` resolved against the absolute URL `base`. An absolute ref comes back as it is (without the
// blanks around it); a relative one against a base that is not hierarchical ("about:blank",
// "mailto:x") or not absolute comes back unchanged, except a lone fragment.
std::string CombineUrl(std::string_view base, std::string_view ref);
std::wstring CombineUrl(std::wstring_view base, std::wstring_view ref);
// Every "%XX" becomes its byte; anything else, and a "%" without two hex digits, stays.
std::string UnescapeUrl(std::string_view s);
// The scheme of an absolute URL in lower case ("HTTP://x" -> "http"); empty when there is none.
std::string UrlScheme(std::string_view url);

}  // namespace vl
