#include "PagePainter.h"

#include <cairo-pdf.h>

#include <algorithm>

namespace vl::layout {

namespace {
constexpr int kMaxBitmapSide = 32767;  // cairo's image surface limit
constexpr double kPointsPerPixel = 72.0 / 96.0;
}  // namespace

bool WritePng(const std::string& path, const LayoutRect& area, const PageDrawer& draw) {
  const int w = std::clamp(area.width, 1, kMaxBitmapSide), h = std::clamp(area.height, 1, kMaxBitmapSide);
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
  if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(surface);
    return false;
  }
  cairo_t* cr = cairo_create(surface);
  cairo_set_source_rgb(cr, 1, 1, 1);
  cairo_paint(cr);
  draw(cr, LayoutRect{area.x, area.y, w, h});
  cairo_destroy(cr);
  cairo_surface_flush(surface);
  const bool ok = cairo_surface_write_to_png(surface, path.c_str()) == CAIRO_STATUS_SUCCESS;
  cairo_surface_destroy(surface);
  return ok;
}

std::vector<std::pair<int, int>> PageBreaks(int contentHeight, int pageHeight, std::vector<std::pair<int, int>> bands) {
  std::vector<std::pair<int, int>> pages;
  if (pageHeight <= 0) return pages;
  std::sort(bands.begin(), bands.end());
  int top = 0;
  std::size_t first = 0;  // bands ending at or above top are behind us
  do {
    int bottom = top + pageHeight;
    if (bottom < contentHeight) {
      // Move the break up to the start of a band it would cut, unless that band starts the page.
      for (std::size_t i = first; i < bands.size() && bands[i].first < bottom; ++i) {
        if (bands[i].second > bottom && bands[i].first > top) bottom = std::min(bottom, bands[i].first);
      }
    }
    bottom = std::min(bottom, std::max(contentHeight, top + 1));
    pages.emplace_back(top, bottom);
    top = bottom;
    while (first < bands.size() && bands[first].second <= top) ++first;
  } while (top < contentHeight);
  return pages;
}

bool WritePdf(const std::string& path, LayoutSize content, std::vector<std::pair<int, int>> bands,
              const PageDrawer& draw, const PdfOptions& options) {
  // Paper below an inch or above a few metres is a mistake; margins leave at least half the paper.
  const double paperWidth = std::clamp(options.paperWidth, 96.0, 20000.0) * kPointsPerPixel;
  const double paperHeight = std::clamp(options.paperHeight, 96.0, 20000.0) * kPointsPerPixel;
  const double margin = std::clamp(options.margin * kPointsPerPixel, 0.0, std::min(paperWidth, paperHeight) / 4);
  cairo_surface_t* surface = cairo_pdf_surface_create(path.c_str(), paperWidth, paperHeight);
  if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(surface);
    return false;
  }
  if (!options.title.empty()) cairo_pdf_surface_set_metadata(surface, CAIRO_PDF_METADATA_TITLE, options.title.c_str());
  const double scale = (paperWidth - 2 * margin) / std::max(1, content.width);
  const int pageHeight = std::max(1, static_cast<int>((paperHeight - 2 * margin) / scale));
  cairo_t* cr = cairo_create(surface);
  for (const auto& [top, bottom] : PageBreaks(content.height, pageHeight, std::move(bands))) {
    cairo_save(cr);
    cairo_translate(cr, margin, margin);
    cairo_scale(cr, scale, scale);
    cairo_rectangle(cr, 0, 0, content.width, bottom - top);
    cairo_clip(cr);
    draw(cr, LayoutRect{0, top, content.width, bottom - top});
    cairo_restore(cr);
    cairo_show_page(cr);
  }
  const bool ok = cairo_status(cr) == CAIRO_STATUS_SUCCESS;
  cairo_destroy(cr);
  cairo_surface_finish(surface);
  const bool finished = cairo_surface_status(surface) == CAIRO_STATUS_SUCCESS;
  cairo_surface_destroy(surface);
  return ok && finished;
}

}  // namespace vl::layout
