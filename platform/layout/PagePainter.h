// Writes a laid-out page through cairo: a PNG of an area, or PDF pages cut between lines.
#pragma once

#include <cairo.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "vl/layout.h"

namespace vl::layout {

// Draws the page area given in page coordinates onto a canvas whose origin is that area's top left corner.
using PageDrawer = std::function<void(cairo_t*, const LayoutRect& area)>;

bool WritePng(const std::string& path, const LayoutRect& area, const PageDrawer& draw);

// bands: vertical ranges [top, bottom) that no page break may cut (lines of text, images).
// Paper, margins and the title come from options.
bool WritePdf(const std::string& path, LayoutSize content, std::vector<std::pair<int, int>> bands,
              const PageDrawer& draw, const PdfOptions& options);

// Where each page starts and ends in page coordinates for pages of pageHeight.
std::vector<std::pair<int, int>> PageBreaks(int contentHeight, int pageHeight, std::vector<std::pair<int, int>> bands);

}  // namespace vl::layout
