// What the host needs of its documents beyond the add-on's interfaces: fetching linked resources,
// markup, rendered text, selector queries and painting.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "vl/mshtml.h"

namespace vl::ie {

using ResourceFetcher = std::function<bool(const std::wstring& url, std::string* bytes)>;
// Linked style sheets and images of the document are read through fetch.
void SetResourceFetcher(IUnknown* document, ResourceFetcher fetch);
// What the page names for its look, resolved: linked sheets, the @import and url() targets of its
// <style> elements, images and frames; fetched up front so that layout finds them ready.
std::vector<std::wstring> DocumentResourceUrls(IUnknown* document);
// The document's markup with its doctype, as saved to a file.
std::wstring DocumentMarkup(IUnknown* document);
// The rendered text of the body.
std::wstring DocumentText(IUnknown* document);
// Number of elements matching a CSS selector list; -1 when the selector is invalid.
long CountMatches(IUnknown* document, const std::wstring& selector);
// Painting of the live layout: A4 PDF pages, or viewport-sized PNG slices of the whole page.
bool PaintDocumentPdf(IUnknown* document, const std::string& path);
int PaintDocumentPages(IUnknown* document, const std::string& folder);

}  // namespace vl::ie
