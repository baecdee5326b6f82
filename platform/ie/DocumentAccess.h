// What the host needs of its documents beyond the add-on's interfaces: fetching linked resources,
// markup, rendered text, selector queries and painting.
#pragma once

#include <functional>
#include <optional>
#include <utility>
#include <string>
#include <vector>

#include "vl/layout.h"
#include "vl/mshtml.h"

namespace vl::ie {

using ResourceFetcher = std::function<bool(const std::wstring& url, std::string* bytes)>;
// Linked style sheets and images of the document are read through fetch.
void SetResourceFetcher(IUnknown* document, ResourceFetcher fetch);
// What the page names for its look, resolved: linked sheets, the @import and url() targets of its
// <style> elements, images and frames; fetched up front so that layout finds them ready.
std::vector<std::wstring> DocumentResourceUrls(IUnknown* document);
// The document as a copy to save or hand to a browser, with its doctype: its style sheets as they are now,
// nothing that could run, in UTF-8 (see html::PageCopyHtml).
std::wstring DocumentMarkup(IUnknown* document);
// Whether the page shows anything: text or a picture in its readable content when it is a readable
// page, else in its body.
bool DocumentHasContent(IUnknown* document);
// The rendered text of the body.
std::wstring DocumentText(IUnknown* document);
// Number of elements matching a CSS selector list; -1 when the selector is invalid.
long CountMatches(IUnknown* document, const std::wstring& selector);
// The paper margin the page's sheets ask for (@page), in CSS pixels; nothing when none says.
std::optional<double> DocumentPageMargin(IUnknown* document);
// The paper (width, height in CSS pixels) the page's sheets ask for (@page size); nothing when none says.
std::optional<std::pair<double, double>> DocumentPageSize(IUnknown* document);
// Painting of the live layout: PDF pages as the options say, or viewport-sized PNG slices of the whole page.
bool PaintDocumentPdf(IUnknown* document, const std::string& path, const PdfOptions& options = {});
int PaintDocumentPages(IUnknown* document, const std::string& folder);

}  // namespace vl::ie
