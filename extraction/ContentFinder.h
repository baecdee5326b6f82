// The geometric content finder: on a laid-out page, the one element that holds the article,
// judged by where the text lies and how wide and tall the blocks are.
#pragma once

#include "vl/mshtml.h"

// The extent of the body's rendered text in client coordinates, left and top at least 0, right at
// most 2000, bottom at most 20000. Without any rendered text the start values come back:
// left = top = 10000, right = bottom = -10000.
RECT MeasureTextExtent(IHTMLElement* body);

// The main content element of the live page, or null when none stands out (or the page has no
// rendered text).
ComPtr<IHTMLElement> FindContentElement(IHTMLElement* body);

// The four steps, in the order FindContentElement takes them. Rectangles are page coordinates.
// The element of the page whose width is closest to 70% of the text's width among those with
// enough text that cover a quarter of the probe band.
ComPtr<IHTMLElement> FindBestBlock(IHTMLElement* body, const RECT& probe, LONG textWidth);
// The outermost ancestor of block no wider than 1.15 times blockRect.
ComPtr<IHTMLElement> ClimbToContainer(IHTMLElement* block, const RECT& blockRect);
// A child (or deeper descendant through wide children) that is a column of the block: half to
// nine tenths of its width.
ComPtr<IHTMLElement> FindMainColumn(IHTMLElement* block, const RECT& blockRect);
// The innermost child that still fills the block: at least 80% of its width and 60% of its area.
ComPtr<IHTMLElement> NarrowToChild(IHTMLElement* block, const RECT& blockRect);
