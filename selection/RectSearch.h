// Which page elements a dragged rectangle selects. Rectangles are page coordinates.
#pragma once

#include <vector>

#include "document/PageRect.h"
#include "vl/mshtml.h"

// The top-most elements lying wholly inside rect, searched from the body down through the
// elements the rectangle cuts.
std::vector<ComPtr<IHTMLElement>> ElementsInRect(IHTMLDocument2* document, const PageRect& rect);
// The one element a single-rectangle drag selects: the nearest common ancestor of what lies inside.
ComPtr<IHTMLElement> ElementForRect(IHTMLDocument2* document, const PageRect& rect);
