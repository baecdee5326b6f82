// Where elements and text are on screen and on the page. Client coordinates are those of the page's
// window; page coordinates add the scroll position and take off the border the browser draws around
// the page, and are asked of the document concerned at every call.
#pragma once

#include <optional>
#include <vector>

#include "document/PageRect.h"
#include "vl/mshtml.h"

// The browser's major version from the machine's registry; -1 while it cannot be read (asked again
// on the next call until it can).
int BrowserMajorVersion();
// The major version out of a version string ("8.0.6001.18702" gives 8); -1 for an empty one.
int MajorVersionOf(const std::wstring& version);

// How far the frame around the page shifts client coordinates. False only when a quirks-mode page has
// no document element.
bool GetViewportBorder(IHTMLDocument2* document, LONG* left, LONG* top);
// The same for a given browser major version.
bool ViewportBorderForVersion(IHTMLDocument2* document, int majorVersion, LONG* left, LONG* top);
// The larger of the body's and the document element's scroll offsets; false (0, 0) without them.
bool GetScrollPosition(IHTMLDocument2* document, LONG* x, LONG* y);
// What client coordinates of the document gain to become page coordinates: scroll minus border.
std::optional<POINT> PageOffset(IHTMLDocument2* document);

// The element's border box in page coordinates. The offset is the document's PageOffset unless the
// caller passes it (a search over many elements of one document computes it once).
std::optional<PageRect> ElementPageRect(IHTMLElement* element, std::optional<POINT> offset = std::nullopt);
// A text range's bounding box and line boxes in page coordinates; all zero when they cannot be had.
PageRect RangeBoundingRect(IHTMLTxtRange* range);
std::vector<PageRect> RangeClientRects(IHTMLTxtRange* range);
// A client point in page coordinates; unchanged when the document cannot tell its offset.
POINT ClientToPage(IHTMLDocument2* document, LONG x, LONG y);

// The element's border box in client coordinates moved by (dx, dy); with depth > 0 grown to cover
// its visible, not absolutely positioned children to that depth. All zero when unknown.
RECT ElementRect(IHTMLElement* element, LONG dx, LONG dy, int depth);
// The last element of the container (in document order) whose box holds the point, edges included;
// the container itself when none does; null when the container cannot list its elements.
ComPtr<IHTMLElement> ElementAtPoint(IHTMLElement* container, LONG x, LONG y);
