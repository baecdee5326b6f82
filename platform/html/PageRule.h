// What a page's sheets say of the paper it is printed on (@page rules).
#pragma once

#include <optional>
#include <string_view>
#include <utility>

namespace vl::html {

class Document;

// The margin of the last @page rule in the enabled sheets that gives one, in CSS pixels; the first
// value when the margin has several. Nothing when no sheet says.
std::optional<double> PageMargin(Document& doc);
// The margin an @page rule in this sheet text gives, if any (the last one wins).
std::optional<double> PageMarginOf(std::wstring_view css);
// The paper (width, height in CSS pixels) of the last @page rule in the enabled print sheets that
// names one: "a4", "a5", "letter", "legal" (with "landscape" turning it) or two lengths. Nothing for
// "auto", orientation alone or what cannot be read.
std::optional<std::pair<double, double>> PageSize(Document& doc);
std::optional<std::pair<double, double>> PageSizeOf(std::wstring_view css);

}  // namespace vl::html
