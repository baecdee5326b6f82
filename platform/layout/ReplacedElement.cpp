/*
 * Gives form controls, frames, media and inline SVG a size by adding width and height to their
 * style. CreateReplacedElement picks a kind from the tag and, for inputs, the type; the element
 * keeps that kind for life. parse_attributes then turns size attributes into style properties for
 * the kinds that honour them, and parse_styles fills any side still unset from DefaultSize before
 * the base class reads the style. Controls sized by their text are measured through the document's
 * container.
 */
#include "ReplacedElement.h"

#include <strings.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>

namespace vl::layout {

namespace {
// Form controls draw their text at 13.333px; litehtml sizes fonts in whole pixels.
constexpr int kControlFontPx = 13;
// Corrects a width measured at 13px to the real size: 100 measured pixels become 102.56, rounded
// to 103.
constexpr double kControlFontScale = 13.333 / 13.0;

// A length attribute as browsers map it to style: "120" and "120px" are pixels, "50%" a percentage.
std::string LengthAttribute(const char* value) {
  // An empty result means there is no usable length, and the caller then adds no property. Pixels
  // are rounded and percentages cut, so "120.6" gives 121px and "50.7%" gives 50%. strtod also
  // accepts "inf" and "nan", hence the isfinite test, and the cap at 1e6 keeps the conversion to
  // long in range.
  if (!value) return {};
  char* end = nullptr;
  const double n = std::strtod(value, &end);
  if (end == value || !std::isfinite(n) || n < 0) return {};
  if (*end == '%') return std::to_string(static_cast<long>(std::min(n, 1e6))) + "%";
  return std::to_string(static_cast<long>(std::lround(std::min(n, 1e6)))) + "px";
}

// Text without a leading number gives def, which is returned unclamped. A number is forced into
// lo..hi: with lo 1, "0" becomes 1, and a value too large for long saturates in strtol and ends at
// hi.
int NumberAttribute(const char* value, int def, int lo, int hi) {
  if (!value) return def;
  char* end = nullptr;
  const long n = std::strtol(value, &end, 10);
  return end == value ? def : static_cast<int>(std::clamp<long>(n, lo, hi));
}

// Null becomes an empty string, so callers can pass get_attr results straight in. The cast to
// unsigned char matters because tolower is undefined for negative values.
std::string Lower(const char* s) {
  std::string r = s ? s : "";
  for (char& c : r) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return r;
}
}  // namespace

void ReplacedElement::parse_attributes() {
  html_tag::parse_attributes();
  // Form controls leave here: their width and height attributes do not become style.
  if (kind_ != Kind::Frame && kind_ != Kind::Media && kind_ != Kind::Svg) return;
  // Presentational sizes: before any sheet, so the page's style still wins.
  for (const char* side : {"width", "height"}) {
    const std::string length = LengthAttribute(get_attr(side));
    if (!length.empty()) m_style.add_property(side, length.c_str(), nullptr, false, this);
  }
}

void ReplacedElement::parse_styles(bool is_reparse) {
  int width = 0, height = 0;
  DefaultSize(&width, &height);
  const bool inlineWidth = get_attr("style") && strcasestr(get_attr("style"), "width");
  const bool inlineHeight = get_attr("style") && strcasestr(get_attr("style"), "height");
  if (!m_style.get_property("width") && !inlineWidth && width >= 0)
    m_style.add_property("width", (std::to_string(width) + "px").c_str(), nullptr, false, this);
  if (!m_style.get_property("height") && !inlineHeight && height >= 0)
    m_style.add_property("height", (std::to_string(height) + "px").c_str(), nullptr, false, this);
  // Must come last, since the base class reads m_style here; a default added afterwards would miss
  // this pass.
  html_tag::parse_styles(is_reparse);
}

// Measures at the whole-pixel control size and scales the result. Without a document or text the
// width is 0.
int ReplacedElement::TextWidth(const std::string& text, const char* family) {
  auto doc = get_document();
  if (!doc || text.empty()) return 0;
  litehtml::uint_ptr font = doc->get_font(family, kControlFontPx, "normal", "normal", "", nullptr);
  return static_cast<int>(std::lround(doc->container()->text_width(text.c_str(), font) * kControlFontScale));
}

// Both sides start at -1, which parse_styles takes as "no default".
void ReplacedElement::DefaultSize(int* width, int* height) {
  *width = *height = -1;
  switch (kind_) {
    case Kind::Frame:
    case Kind::Media:
    case Kind::Svg:
      *width = 300;
      *height = 150;
      break;
    // The content box alone: padding and border of 8 by 6 bring it to the usual 185 by 21.
    case Kind::TextField:
      *width = 177;
      *height = 15;
      break;
    case Kind::Check:
    case Kind::Radio:
      *width = *height = 13;
      break;
    case Kind::ButtonInput: {
      std::string label = get_attr("value", "");
      // An empty value counts as missing, so a submit input reads "Submit". A plain button without
      // a value has no label and gets width 0.
      if (label.empty()) {
        const std::string type = Lower(get_attr("type"));
        label = type == "reset" ? "Reset" : type == "submit" ? "Submit" : "";
      }
      *width = TextWidth(label, "sans-serif");
      *height = 15;
      break;
    }
    case Kind::Select: {
      int widest = 0;
      for (std::size_t i = 0; i < get_children_count(); ++i) {
        const auto child = get_child(static_cast<int>(i));
        const auto tag = child && child->get_tagName() ? Lower(child->get_tagName()) : std::string();
        // Skips the white-space text nodes between options, along with other stray children.
        if (tag != "option" && tag != "optgroup") continue;
        std::vector<litehtml::element::ptr> options{child};
        if (tag == "optgroup")
          for (std::size_t k = 0; k < child->get_children_count(); ++k)
            options.push_back(child->get_child(static_cast<int>(k)));
        for (const auto& option : options) {
          litehtml::tstring text;
          option->get_text(text);
          widest = std::max(widest, TextWidth(text, "sans-serif"));
        }
      }
      // A list box shows several rows, a drop-down one. With "multiple" and no size, 4 rows give
      // 64px; size 6 gives 96px. A drop-down whose widest text is 60px becomes 80 by 17.
      const bool list = get_attr("multiple") || NumberAttribute(get_attr("size"), 1, 1, 1000) > 1;
      *width = widest + (list ? 4 : 20);
      *height = list ? 16 * NumberAttribute(get_attr("size"), 4, 1, 1000) : 17;
      break;
    }
    // With neither attribute, 20 columns give 160.6 + 15.4 = 176 pixels and 2 rows give 30.
    case Kind::TextArea:
      // columns of the monospace face and a scroll bar's gutter; lines of 15px
      *width = static_cast<int>(std::lround(NumberAttribute(get_attr("cols"), 20, 1, 10000) * 8.03 + 15.4));
      *height = 15 * NumberAttribute(get_attr("rows"), 2, 1, 10000);
      break;
  }
}

std::shared_ptr<litehtml::element> CreateReplacedElement(const char* tag, const litehtml::string_map& attributes,
                                                         const std::shared_ptr<litehtml::document>& doc) {
  using Kind = ReplacedElement::Kind;
  if (!tag) return nullptr;
  const std::string name = Lower(tag);
  if (name == "iframe") return std::make_shared<ReplacedElement>(doc, Kind::Frame);
  if (name == "video" || name == "canvas") return std::make_shared<ReplacedElement>(doc, Kind::Media);
  if (name == "svg") return std::make_shared<ReplacedElement>(doc, Kind::Svg);
  if (name == "select") return std::make_shared<ReplacedElement>(doc, Kind::Select);
  if (name == "textarea") return std::make_shared<ReplacedElement>(doc, Kind::TextArea);
  if (name != "input") return nullptr;
  auto type = attributes.find("type");
  const std::string t = type == attributes.end() ? "" : Lower(type->second.c_str());
  if (t == "hidden" || t == "image") return nullptr;  // the sheet hides one; the other is an image
  if (t == "checkbox") return std::make_shared<ReplacedElement>(doc, Kind::Check);
  if (t == "radio") return std::make_shared<ReplacedElement>(doc, Kind::Radio);
  if (t == "submit" || t == "reset" || t == "button") return std::make_shared<ReplacedElement>(doc, Kind::ButtonInput);
  // Takes in a missing type and each type not named above, such as text, password or email.
  return std::make_shared<ReplacedElement>(doc, Kind::TextField);
}

}  // namespace vl::layout
