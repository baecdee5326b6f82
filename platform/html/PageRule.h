// What a page's sheets say of the paper it is printed on (@page rules).
#pragma once

#include <optional>
#include <string_view>

namespace vl::html {

class Document;

// The margin of the last @page rule in the enabled sheets that gives one, in CSS pixels; the first
// value when the margin has several. Nothing when no sheet says.
std::optional<double> PageMargin(Document& doc);
// The margin an @page rule in this sheet text gives, if any (the last one wins).
std::optional<double> PageMarginOf(std::wstring_view css);

}  // namespace vl::html
