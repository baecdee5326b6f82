// HTML serialization as innerHTML and outerHTML give it: lower-case names, quoted attributes,
// void elements without end tags, raw-text elements unescaped.
#pragma once

#include <string>

#include "Node.h"

namespace vl::html {

std::wstring OuterHtml(const Node& node);
std::wstring InnerHtml(const Node& node);
void AppendOuterHtml(const Node& node, std::wstring* out);

class Document;
// The whole document as a copy to save, print or hand to a browser: every style sheet with its text as
// it is now (also when set through the object model) and disabled ones kept off, inline styles, nothing
// that could run, declared as UTF-8 and based on the page's address for its relative URLs.
std::wstring PageCopyHtml(Document& doc);

}  // namespace vl::html
