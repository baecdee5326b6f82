/*
 * Answers what litehtml asks of its host during layout and painting: fonts and text widths, image
 * sizes, style sheets, media features and drawing through cairo. Begin comes before a layout, as
 * it takes over the viewport, base URL and callbacks and empties the caches of the previous one.
 * Linked and imported sheets both go through LoadSheet and so share one set of seen URLs and one
 * byte budget. The drawing methods take their cairo context from the handle passed in, while
 * set_clip and del_clip work on the stored cr_ and have to be paired.
 */
#include "PageContainer.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <strings.h>

#include "ReplacedElement.h"
#include "Resources.h"

#include <litehtml/el_td.h>

namespace vl::layout {

namespace {
// The limits are for one sheet read from a file, for the bytes of all sheets in a layout together,
// and for the number of sheet URLs tried.
constexpr std::size_t kMaxSheetBytes = 4u << 20;
constexpr std::size_t kMaxImportedBytes = 16u << 20;
constexpr std::size_t kMaxImports = 256;

// Fonts travel through litehtml as integer handles. This undoes the cast at the end of
// create_font, so only handles from there may be passed.
Font* AsFont(litehtml::uint_ptr h) { return reinterpret_cast<Font*>(h); }

void SetColor(cairo_t* cr, const litehtml::web_color& c) {
  cairo_set_source_rgba(cr, c.red / 255.0, c.green / 255.0, c.blue / 255.0, c.alpha / 255.0);
}

std::string LowerAscii(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
  return s;
}
}  // namespace

void PageContainer::Begin(const LayoutInput& input) {
  viewport_ = LayoutSize{std::max(0, input.viewport.width), std::max(0, input.viewport.height)};
  baseUrl_ = input.baseUrl;
  imageSize_ = input.imageSize;
  loadSheet_ = input.loadSheet;
  // Results of an earlier layout must not carry over: the callbacks may answer differently now,
  // and a URL left in imported_ would be refused as already loaded.
  images_.clear();
  imported_.clear();
  importedBytes_ = 0;
}

litehtml::uint_ptr PageContainer::create_font(const litehtml::tchar_t* faceName, int size, int weight,
                                              litehtml::font_style italic, unsigned int decoration,
                                              litehtml::font_metrics* fm) {
  // Browsers draw the generic monospace family alone at 13px where the size is the default medium.
  std::string_view family = faceName ? faceName : "";
  // The name is stripped only for the comparison below; the font is created from the full text. A
  // list such as "Courier, monospace" does not match and keeps its size.
  while (!family.empty() && (family.front() == ' ' || family.front() == '"' || family.front() == '\''))
    family.remove_prefix(1);
  while (!family.empty() && (family.back() == ' ' || family.back() == '"' || family.back() == '\''))
    family.remove_suffix(1);
  if (size == get_default_font_size() && family == "monospace") size = 13;
  Font* font = fonts_.Create(faceName ? faceName : "", std::max(size, 0), weight, italic == litehtml::fontStyleItalic,
                             decoration);
  if (fm) {
    fm->ascent = font->Ascent();
    fm->height = font->Height();
    fm->descent = fm->height - fm->ascent;  // the line gap below the text keeps lines where browsers put them
    fm->x_height = font->XHeight();
    // With a decoration, spaces have to be drawn as well, or the line would break between words.
    fm->draw_spaces = (decoration & (litehtml::font_decoration_underline | litehtml::font_decoration_linethrough |
                                     litehtml::font_decoration_overline)) != 0;
  }
  return reinterpret_cast<litehtml::uint_ptr>(font);
}

int PageContainer::text_width(const litehtml::tchar_t* text, litehtml::uint_ptr hFont) {
  if (!text || !hFont) return 0;
  return AsFont(hFont)->TextWidth(text);
}

void PageContainer::draw_text(litehtml::uint_ptr hdc, const litehtml::tchar_t* text, litehtml::uint_ptr hFont,
                              litehtml::web_color color, const litehtml::position& pos) {
  auto* cr = reinterpret_cast<cairo_t*>(hdc);
  if (!cr || !text || !hFont) return;
  const Font* font = AsFont(hFont);
  // cairo places glyphs on the baseline while pos is the box of the text, so the baseline lies the
  // descent above the bottom of the box.
  const double baseline = pos.bottom() - font->Descent();
  SetColor(cr, color);
  double runX = pos.x;
  for (const GlyphRun& run : font->Shape(text)) {
    if (run.face && run.face->CairoFace()) {
      std::vector<cairo_glyph_t> glyphs(run.glyphs.size());
      for (std::size_t i = 0; i < glyphs.size(); ++i)
        glyphs[i] = cairo_glyph_t{run.glyphs[i], runX + run.x[i], baseline};
      cairo_set_font_face(cr, run.face->CairoFace());
      cairo_set_font_size(cr, font->SizePx());
      cairo_show_glyphs(cr, glyphs.data(), static_cast<int>(glyphs.size()));
    }
    // Moves on even when the run has no usable face, so the runs after it keep their place.
    runX += run.width;
  }
  // A sixteenth of the font size but at least 1px: 16px text gets 1 and 32px text gets 2. The
  // lines take the text colour, as cairo keeps the source set above.
  const double thickness = std::max(1.0, font->SizePx() / 16.0);
  auto line = [&](double y) {
    cairo_rectangle(cr, pos.x, y, pos.width, thickness);
    cairo_fill(cr);
  };
  if (font->Decoration() & litehtml::font_decoration_underline) line(baseline + thickness);
  if (font->Decoration() & litehtml::font_decoration_linethrough) line(baseline - font->XHeight() / 2.0);
  if (font->Decoration() & litehtml::font_decoration_overline) line(pos.y);
}

// 12pt gives 16, and 10pt gives 13.33, rounded to 13.
int PageContainer::pt_to_px(int pt) const { return static_cast<int>(std::lround(pt * 96.0 / 72.0)); }

void PageContainer::draw_list_marker(litehtml::uint_ptr hdc, const litehtml::list_marker& marker) {
  auto* cr = reinterpret_cast<cairo_t*>(hdc);
  if (!cr) return;
  SetColor(cr, marker.color);
  const auto& p = marker.pos;
  switch (marker.marker_type) {
    case litehtml::list_style_type_circle:
      cairo_set_line_width(cr, 1);
      // The 1px stroke lies half on each side of the path, so the radius is half a pixel short to
      // keep the outline inside the marker's box.
      cairo_arc(cr, p.x + p.width / 2.0, p.y + p.height / 2.0, p.width / 2.0 - 0.5, 0, 2 * M_PI);
      cairo_stroke(cr);
      break;
    case litehtml::list_style_type_square:
      cairo_rectangle(cr, p.x, p.y, p.width, p.height);
      cairo_fill(cr);
      break;
    case litehtml::list_style_type_none:
      break;
    default:
      cairo_arc(cr, p.x + p.width / 2.0, p.y + p.height / 2.0, p.width / 2.0, 0, 2 * M_PI);
      cairo_fill(cr);
      break;
  }
}

void PageContainer::get_image_size(const litehtml::tchar_t* src, const litehtml::tchar_t* baseurl, litehtml::size& sz) {
  sz.width = sz.height = 0;
  if (!src || !*src) return;
  const std::string url = ResolveUrl(baseurl && *baseurl ? baseurl : baseUrl_, src);
  auto known = images_.find(url);
  if (known == images_.end()) {
    std::optional<LayoutSize> size;
    // The host's callback is asked first; only when it gives no size are the bytes of a data URL
    // or a local file probed.
    if (imageSize_) size = imageSize_(url);
    if (!size) {
      if (auto data = DataUrlBytes(url, 512 * 1024)) {
        size = ProbeImageSize(*data);
      } else if (auto bytes = ReadFileBytes(LocalPath(url), 512 * 1024)) {
        size = ProbeImageSize(*bytes);
      }
    }
    // A failed lookup is stored as 0 by 0, so the same URL is not probed again during this layout.
    known = images_.emplace(url, size.value_or(LayoutSize{})).first;
  }
  sz.width = known->second.width;
  sz.height = known->second.height;
}

void PageContainer::draw_background(litehtml::uint_ptr hdc, const litehtml::background_paint& bg) {
  auto* cr = reinterpret_cast<cairo_t*>(hdc);
  // Only the colour is painted here, so a fully transparent one leaves nothing to do.
  if (!cr || bg.color.alpha == 0) return;
  SetColor(cr, bg.color);
  cairo_rectangle(cr, bg.clip_box.x, bg.clip_box.y, bg.clip_box.width, bg.clip_box.height);
  cairo_fill(cr);
}

void PageContainer::draw_borders(litehtml::uint_ptr hdc, const litehtml::borders& b, const litehtml::position& p,
                                 bool) {
  auto* cr = reinterpret_cast<cairo_t*>(hdc);
  if (!cr) return;
  auto side = [&](const litehtml::border& border, double x, double y, double w, double h) {
    if (border.width <= 0 || border.style == litehtml::border_style_none ||
        border.style == litehtml::border_style_hidden)
      return;
    SetColor(cr, border.color);
    cairo_rectangle(cr, x, y, w, h);
    cairo_fill(cr);
  };
  // p is the outer edge of the border and each side is a filled strip inward from it, whatever its
  // visible style. The left and right strips come last and so cover the corners.
  side(b.top, p.x, p.y, p.width, b.top.width);
  side(b.bottom, p.x, p.bottom() - b.bottom.width, p.width, b.bottom.width);
  side(b.left, p.x, p.y, b.left.width, p.height);
  side(b.right, p.right() - b.right.width, p.y, b.right.width, p.height);
}

void PageContainer::set_base_url(const litehtml::tchar_t* base_url) {
  // Resolved against the current base, so a relative address works too; null or empty leaves the
  // base as it is.
  if (base_url && *base_url) baseUrl_ = ResolveUrl(baseUrl_, base_url);
}

std::optional<std::string> PageContainer::LoadSheet(const std::string& url) {
  // Each sheet once per layout: a sheet importing itself, directly or round about, ends here.
  if (url.empty() || imported_.size() >= kMaxImports || !imported_.insert(url).second) return std::nullopt;
  std::optional<std::string> text;
  // The URL is in imported_ by now, so a sheet that fails to load is not tried again in this
  // layout.
  if (loadSheet_) text = loadSheet_(url);
  if (!text) text = ReadFileBytes(LocalPath(url), kMaxSheetBytes);
  // Sizes count as loaded, before pruning. A sheet that would pass the budget is left out without
  // being counted, so a smaller one after it can still get in.
  if (!text || importedBytes_ + text->size() > kMaxImportedBytes) return std::nullopt;
  importedBytes_ += text->size();
  std::string css = NormalizeImports(std::move(*text));
  return words_ ? PruneSheet(css, *words_) : css;
}

void PageContainer::link(const std::shared_ptr<litehtml::document>& doc, const litehtml::element::ptr& el) {
  if (!doc || !el) return;
  const char* rel = el->get_attr("rel");
  const char* href = el->get_attr("href");
  if (!rel || !href || LowerAscii(rel).find("stylesheet") == std::string::npos) return;
  // rel is a list of words, so "alternate stylesheet" passes the test above and has to be turned
  // away here.
  if (LowerAscii(rel).find("alternate") != std::string::npos) return;
  const std::string url = ResolveUrl(baseUrl_, href);
  // The sheet's own URL goes along as its base, so relative addresses inside it resolve against
  // the sheet and not the page.
  if (auto text = LoadSheet(url)) doc->add_stylesheet(text->c_str(), url.c_str(), el->get_attr("media"));
}

void PageContainer::transform_text(litehtml::tstring& text, litehtml::text_transform tt) {
  bool wordStart = true;
  for (char& c : text) {
    const auto u = static_cast<unsigned char>(c);
    if (tt == litehtml::text_transform_uppercase) c = static_cast<char>(std::toupper(u));
    else if (tt == litehtml::text_transform_lowercase) c = static_cast<char>(std::tolower(u));
    else if (tt == litehtml::text_transform_capitalize && wordStart) c = static_cast<char>(std::toupper(u));
    // Only whitespace starts a new word: "new york" becomes "New York", while the letter after a
    // hyphen stays as it is. The test uses the character as it was before the change.
    wordStart = std::isspace(u) != 0;
  }
}

void PageContainer::import_css(litehtml::tstring& text, const litehtml::tstring& url, litehtml::tstring& baseurl) {
  const std::string resolved = ResolveUrl(baseurl.empty() ? baseUrl_ : baseurl, url);
  // A refused or missing sheet turns into empty text, so the import adds no rules. baseurl then
  // becomes the sheet's own address for the imports inside it: b.css imported by /css/a.css is
  // looked for at /css/b.css.
  text = LoadSheet(resolved).value_or(std::string());
  baseurl = resolved;
}

void PageContainer::set_clip(const litehtml::position& pos, const litehtml::border_radiuses&, bool, bool) {
  if (!cr_) return;
  // cairo_clip can only narrow the region in force, so the state is saved first and del_clip gets
  // the wider region back by restoring it. The clip is the plain rectangle, without the corner
  // radii.
  cairo_save(cr_);
  cairo_rectangle(cr_, pos.x, pos.y, pos.width, pos.height);
  cairo_clip(cr_);
  ++clipDepth_;
}

void PageContainer::del_clip() {
  // The count prevents a restore without a matching save, which would put the cairo context into
  // an error state.
  if (!cr_ || clipDepth_ == 0) return;
  cairo_restore(cr_);
  --clipDepth_;
}

namespace {
// A table cell whose spans stay within what browsers accept; litehtml would build a grid of any size.
class BoundedCell final : public litehtml::el_td {
 public:
  using el_td::el_td;
  void set_attr(const litehtml::tchar_t* name, const litehtml::tchar_t* val) override {
    if (name && val && (!strcasecmp(name, "colspan") || !strcasecmp(name, "rowspan"))) {
      const long n = std::strtol(val, nullptr, 10);
      // strtol gives 0 for text without a number, which becomes 1, and 5000 becomes 1000. The
      // result goes on as text because the base class takes attribute values in that form.
      const std::string bounded = std::to_string(std::clamp<long>(n, 1, 1000));
      el_td::set_attr(name, bounded.c_str());
      return;
    }
    el_td::set_attr(name, val);
  }
};
}  // namespace

std::shared_ptr<litehtml::element> PageContainer::create_element(const litehtml::tchar_t* tag,
                                                                 const litehtml::string_map& attributes,
                                                                 const std::shared_ptr<litehtml::document>& doc) {
  // Cells are made here so that their spans pass through BoundedCell; other tags are left to
  // CreateReplacedElement.
  if (tag && (!strcasecmp(tag, "td") || !strcasecmp(tag, "th"))) return std::make_shared<BoundedCell>(doc);
  return CreateReplacedElement(tag, attributes, doc);
}

void PageContainer::get_client_rect(litehtml::position& client) const {
  client = litehtml::position(0, 0, viewport_.width, viewport_.height);
}

void PageContainer::get_media_features(litehtml::media_features& media) const {
  media.type = litehtml::media_type_screen;
  // The viewport stands for the window and the device alike, so width and device-width media
  // queries get the same answer.
  media.width = media.device_width = viewport_.width;
  media.height = media.device_height = viewport_.height;
  media.color = 8;
  media.color_index = 0;
  media.monochrome = 0;
  media.resolution = 96;
}

void PageContainer::get_language(litehtml::tstring& language, litehtml::tstring& culture) const {
  language = "en";
  culture.clear();
}

}  // namespace vl::layout
