#include "PagePainter.h"

#include <cairo-pdf.h>

#include "FontCatalog.h"

#include <algorithm>
#include <ctime>
#include <memory>
#include <string>

namespace vl::layout {

namespace {
constexpr int kMaxBitmapSide = 32767;  // cairo's image surface limit
constexpr double kPointsPerPixel = 72.0 / 96.0;
// The title and date above each page and the address and "Page N of M" below it, in the margins.
struct PageFurniture {
  std::string title, url, date;
  double paperWidth = 0, paperHeight = 0, margin = 0;
  cairo_font_face_t* face = nullptr;  // the engine's own sans-serif: no system font lookup

  void Draw(cairo_t* cr, std::size_t page, std::size_t pages) const {
    const double size = std::clamp(margin * 0.35, 6.0, 9.0);
    if (margin < size * 1.5 || !face) return;  // no room or no font: the page is printed without it
    cairo_save(cr);
    cairo_set_font_face(cr, face);
    cairo_set_font_size(cr, size);
    cairo_set_source_rgb(cr, 0.2, 0.2, 0.2);
    const double right = paperWidth - margin;
    const double headerLine = margin / 2 + size / 2, footerLine = paperHeight - margin / 2 + size / 2;
    const std::string number = "Page " + std::to_string(page) + " of " + std::to_string(pages);
    const double dateWidth = Show(cr, date, right, headerLine, 0, true);
    Show(cr, title, margin, headerLine, right - margin - dateWidth - size * 2, false);
    const double numberWidth = Show(cr, number, right, footerLine, 0, true);
    Show(cr, url, margin, footerLine, right - margin - numberWidth - size * 2, false);
    cairo_restore(cr);
  }

  // Shows text from x (or ending at x), cut to maxWidth when one is given; its width.
  static double Show(cairo_t* cr, std::string text, double x, double y, double maxWidth, bool alignRight) {
    if (text.empty()) return 0;
    cairo_text_extents_t ext;
    cairo_text_extents(cr, text.c_str(), &ext);
    // Cut by quarters, at a UTF-8 boundary, so a long address costs a few measurements.
    for (std::size_t keep = text.size(); maxWidth > 0 && ext.x_advance > maxWidth && keep > 1;) {
      keep = keep * 3 / 4;
      while (keep > 0 && (static_cast<unsigned char>(text[keep]) & 0xC0) == 0x80) --keep;
      text = text.substr(0, keep) + "...";
      cairo_text_extents(cr, text.c_str(), &ext);
    }
    cairo_move_to(cr, alignRight ? x - ext.x_advance : x, y);
    cairo_show_text(cr, text.c_str());
    return ext.x_advance;
  }
};

std::string Today() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char buf[32];
  return std::strftime(buf, sizeof buf, "%Y-%m-%d", &local) ? buf : "";
}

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
  const auto pages = PageBreaks(content.height, pageHeight, std::move(bands));
  std::unique_ptr<FontCatalog> fonts;
  PageFurniture furniture{options.title, options.url, Today(), paperWidth, paperHeight, margin};
  if (options.headerFooter) {
    fonts = std::make_unique<FontCatalog>();
    if (Font* font = fonts->Create("sans-serif", 12, 400, false, 0); font && font->Face())
      furniture.face = font->Face()->CairoFace();
  }
  for (std::size_t page = 0; page < pages.size(); ++page) {
    const auto& [top, bottom] = pages[page];
    if (options.headerFooter) furniture.Draw(cr, page + 1, pages.size());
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
