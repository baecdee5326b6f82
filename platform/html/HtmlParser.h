// Page bytes to a document: charset detection as browsers do it, then gumbo's tree construction,
// copied into our tree without recursion.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "Document.h"

namespace vl::html {

// The code page a browser would decode these bytes with (vl/pageencoding.h).
unsigned DetectCodePage(std::string_view bytes, std::string_view transportCharset = {});
// Decodes page bytes to UTF-8 for the parser (a byte-order mark is dropped).
std::string DecodeToUtf8(std::string_view bytes, unsigned codePage);

Ref<Document> ParseDocument(std::string_view bytes, std::wstring url, std::string_view transportCharset = {});
Ref<Document> ParseDocumentUtf8(std::string_view utf8, std::wstring url);
Ref<Document> ParseDocumentText(std::wstring_view text, std::wstring url);
// Parses markup as the content of `context` (innerHTML): the nodes come back unattached, owned by
// the context's document.
std::vector<Ref<Node>> ParseFragment(std::wstring_view markup, const Element& context);

}  // namespace vl::html
