// litehtml's view of the outside world for one page: fonts, image sizes, sheets, the viewport, and
// cairo drawing while a page is painted.
#pragma once

#include <litehtml.h>

#include <map>
#include <set>
#include <string>

#include "FontCatalog.h"
#include "SheetPruner.h"
#include "vl/layout.h"

namespace vl::layout {

// Declares no destructor of its own, so destroying it releases neither the canvas, the vocabulary
// nor the font catalog. Whoever passes those in keeps them alive for as long as litehtml may call
// back here.
class PageContainer final : public litehtml::document_container {
 public:
  explicit PageContainer(FontCatalog& fonts) : fonts_(fonts) {}

  // Starts a new layout: the input's viewport and loaders, and fresh guards against @import loops.
  void Begin(const LayoutInput& input);
  // Stores the bare pointer and takes no cairo reference. Set it before painting starts, and
  // replace it or set it to null before the canvas is destroyed.
  void SetCanvas(cairo_t* cr) { cr_ = cr; }
  // Names the current document uses; loaded sheets lose the rules that cannot match it.
  void SetVocabulary(const SelectorVocabulary* words) { words_ = words; }
  LayoutSize viewport() const { return viewport_; }

  litehtml::uint_ptr create_font(const litehtml::tchar_t* faceName, int size, int weight, litehtml::font_style italic,
                                 unsigned int decoration, litehtml::font_metrics* fm) override;
  // Empty on purpose of lifetime: when litehtml drops a document, the handles it got from
  // create_font are not released through this call.
  void delete_font(litehtml::uint_ptr) override {}
  int text_width(const litehtml::tchar_t* text, litehtml::uint_ptr hFont) override;
  void draw_text(litehtml::uint_ptr hdc, const litehtml::tchar_t* text, litehtml::uint_ptr hFont,
                 litehtml::web_color color, const litehtml::position& pos) override;
  int pt_to_px(int pt) const override;
  // Base size for a document that sets none: 2em on the root element comes to 32 pixels.
  int get_default_font_size() const override { return 16; }
  const litehtml::tchar_t* get_default_font_name() const override { return "serif"; }
  void draw_list_marker(litehtml::uint_ptr hdc, const litehtml::list_marker& marker) override;
  // Does nothing when litehtml announces an image; the layout learns its dimensions through
  // get_image_size instead.
  void load_image(const litehtml::tchar_t*, const litehtml::tchar_t*, bool) override {}
  void get_image_size(const litehtml::tchar_t* src, const litehtml::tchar_t* baseurl, litehtml::size& sz) override;
  void draw_background(litehtml::uint_ptr hdc, const litehtml::background_paint& bg) override;
  void draw_borders(litehtml::uint_ptr hdc, const litehtml::borders& borders, const litehtml::position& draw_pos,
                    bool root) override;
  void set_caption(const litehtml::tchar_t*) override {}
  void set_base_url(const litehtml::tchar_t* base_url) override;
  void link(const std::shared_ptr<litehtml::document>& doc, const litehtml::element::ptr& el) override;
  void on_anchor_click(const litehtml::tchar_t*, const litehtml::element::ptr&) override {}
  void set_cursor(const litehtml::tchar_t*) override {}
  void transform_text(litehtml::tstring& text, litehtml::text_transform tt) override;
  void import_css(litehtml::tstring& text, const litehtml::tstring& url, litehtml::tstring& baseurl) override;
  // litehtml nests clips, so each call here is matched by one del_clip, which must undo just the
  // innermost one.
  void set_clip(const litehtml::position& pos, const litehtml::border_radiuses& bdr_radius, bool valid_x,
                bool valid_y) override;
  void del_clip() override;
  void get_client_rect(litehtml::position& client) const override;
  // A null result tells litehtml to build its own element for the tag.
  std::shared_ptr<litehtml::element> create_element(const litehtml::tchar_t* tag, const litehtml::string_map&,
                                                    const std::shared_ptr<litehtml::document>& doc) override;
  void get_media_features(litehtml::media_features& media) const override;
  void get_language(litehtml::tstring& language, litehtml::tstring& culture) const override;

 private:
  std::optional<std::string> LoadSheet(const std::string& url);

  // A reference, so the catalog must outlive this object.
  FontCatalog& fonts_;
  const SelectorVocabulary* words_ = nullptr;
  cairo_t* cr_ = nullptr;
  int clipDepth_ = 0;
  // Stands until a layout brings a viewport of its own.
  LayoutSize viewport_{1024, 768};
  std::string baseUrl_;
  // Starts empty, and calling an empty std::function throws, so test it before use. The same holds
  // for loadSheet_.
  std::function<std::optional<LayoutSize>(const std::string&)> imageSize_;
  std::function<std::optional<std::string>(const std::string&)> loadSheet_;
  std::map<std::string, LayoutSize> images_;
  std::set<std::string> imported_;
  std::size_t importedBytes_ = 0;
};

}  // namespace vl::layout
