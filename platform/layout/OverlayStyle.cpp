/*
 * Works out an overlay's box from its style text without a layout engine. ParseOverlayStyle cuts
 * the text into declarations and hands them to Apply, which fills the fields of an OverlayStyle, a
 * later declaration overwriting an earlier one. Place then combines those fields with a containing
 * block into a border box in whole pixels. Percentage offsets and sizes are kept as percentages
 * until then, because the block is not known while parsing.
 */
#include "OverlayStyle.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <sstream>
#include <vector>

namespace vl::layout {

namespace {
constexpr double kLimit = 1e7;  // px; keeps every result inside int

std::string Trim(const std::string& s) {
  const auto b = s.find_first_not_of(" \t\r\n");
  if (b == std::string::npos) return {};
  return s.substr(b, s.find_last_not_of(" \t\r\n") - b + 1);
}

std::string Lower(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
  return s;
}

std::optional<OverlayStyle::Length> ParseLength(const std::string& text) {
  const std::string t = Lower(Trim(text));
  if (t.empty() || t == "auto") return std::nullopt;
  const char* begin = t.c_str();
  char* end = nullptr;
  const double v = std::strtod(begin, &end);
  // Text that does not begin with a number, such as calc(), counts as no length, and so do
  // infinite values.
  if (end == begin || !std::isfinite(v)) return std::nullopt;
  const std::string unit = Trim(end);
  // Factors to px at 96 to the inch, so 12pt becomes 16; a bare number counts as px. The
  // font-relative units assume a 16px font, as no font is known here.
  static const std::pair<const char*, double> kUnits[] = {
      {"", 1},           {"px", 1},          {"pt", 96.0 / 72}, {"pc", 16},  {"in", 96},
      {"cm", 96 / 2.54}, {"mm", 9.6 / 2.54}, {"em", 16},        {"rem", 16}, {"ex", 8}};
  OverlayStyle::Length length;
  length.set = true;
  if (unit == "%") {
    length.percent = true;
    length.value = std::clamp(v, -kLimit, kLimit);
    return length;
  }
  for (const auto& [name, factor] : kUnits) {
    if (unit == name) {
      length.value = std::clamp(v * factor, -kLimit, kLimit);
      return length;
    }
  }
  return std::nullopt;
}

double Px(const std::string& text) {
  const std::string t = Lower(Trim(text));
  if (t == "thin") return 1;
  if (t == "medium") return 3;
  if (t == "thick") return 5;
  auto l = ParseLength(t);
  // Percentages and unreadable text count as 0, and negative widths are raised to 0.
  return l && !l->percent ? std::max(0.0, l->value) : 0;
}

std::vector<std::string> Words(const std::string& value) {
  std::vector<std::string> out;
  std::istringstream in(value);
  for (std::string w; in >> w;) out.push_back(w);
  return out;
}

// "1px 2px" style shorthands: top right bottom left.
void Sides(const std::string& value, double (&out)[4], bool allowNegative) {
  const auto w = Words(value);
  // With no words or more than four, the values set before stay.
  if (w.empty() || w.size() > 4) return;
  double v[4];
  for (std::size_t i = 0; i < w.size(); ++i) {
    auto l = ParseLength(w[i]);
    v[i] = l && !l->percent ? (allowNegative ? l->value : std::max(0.0, l->value)) : 0;
  }
  const std::size_t n = w.size();
  out[0] = v[0];
  out[1] = n > 1 ? v[1] : v[0];
  out[2] = n > 2 ? v[2] : v[0];
  // A missing left repeats the right, so out[1] has to be set first: "1px 2px 3px" gives 1, 2, 3,
  // 2.
  out[3] = n > 3 ? v[3] : out[1];
}

// The width inside a border shorthand ("1px solid red"); a style of none or hidden means no border.
double BorderWidth(const std::string& value) {
  double width = 3;  // medium, as when a style is given without a width
  bool styled = false;
  for (const auto& w : Words(Lower(value))) {
    if (w == "none" || w == "hidden") return 0;
    if (w == "solid" || w == "dotted" || w == "dashed" || w == "double" || w == "groove" || w == "ridge" ||
        w == "inset" || w == "outset")
      styled = true;
    else if (std::isdigit(static_cast<unsigned char>(w[0])) || w[0] == '.' || w == "thin" || w == "medium" ||
             w == "thick")
      width = Px(w);
  }
  // The width counts only together with a style: "2px solid" gives 2, "solid" alone gives the
  // medium 3 and "2px red" gives 0.
  return styled ? width : 0;
}

// The per-side property names, built once rather than for every declaration.
struct SideNames {
  std::string margin, padding, borderWidth, border;
};
const std::array<SideNames, 4>& SideNamesTable() {
  static const std::array<SideNames, 4> names = [] {
    std::array<SideNames, 4> n;
    const char* sides[] = {"top", "right", "bottom", "left"};
    for (int i = 0; i < 4; ++i) {
      const std::string side = sides[i];
      n[i] = {"margin-" + side, "padding-" + side, "border-" + side + "-width", "border-" + side};
    }
    return n;
  }();
  return names;
}

void Apply(OverlayStyle& s, const std::string& name, const std::string& value) {
  // For the offsets and sizes, auto puts the field back to unset, so "width: 10px; width: auto"
  // ends without a width.
  const std::string v = Lower(value);
  if (name == "display") s.displayed = v != "none";
  else if (name == "box-sizing") s.borderBox = v == "border-box";
  else if (name == "left") s.left = ParseLength(v).value_or(OverlayStyle::Length{});
  else if (name == "top") s.top = ParseLength(v).value_or(OverlayStyle::Length{});
  else if (name == "right") s.right = ParseLength(v).value_or(OverlayStyle::Length{});
  else if (name == "bottom") s.bottom = ParseLength(v).value_or(OverlayStyle::Length{});
  else if (name == "width") s.width = ParseLength(v).value_or(OverlayStyle::Length{});
  else if (name == "height") s.height = ParseLength(v).value_or(OverlayStyle::Length{});
  else if (name == "margin") Sides(v, s.margin, true);
  else if (name == "padding") Sides(v, s.padding, false);
  else if (name == "border-width") Sides(v, s.border, false);
  else if (name == "border") std::fill(std::begin(s.border), std::end(s.border), BorderWidth(v));
  for (int i = 0; i < 4; ++i) {
    const SideNames& side = SideNamesTable()[i];
    if (name == side.margin) s.margin[i] = ParseLength(v).value_or(OverlayStyle::Length{}).value;
    else if (name == side.padding) s.padding[i] = Px(v);
    else if (name == side.borderWidth) s.border[i] = Px(v);
    else if (name == side.border) s.border[i] = BorderWidth(v);
  }
}
}  // namespace

OverlayStyle ParseOverlayStyle(const std::string& cssText) {
  OverlayStyle style;
  std::istringstream in(cssText);
  for (std::string decl; std::getline(in, decl, ';');) {
    // The first colon splits name from value, so a value may hold further ones. Pieces without a
    // colon, such as blanks after the last semicolon, are skipped.
    const auto colon = decl.find(':');
    if (colon == std::string::npos) continue;
    std::string value = Trim(decl.substr(colon + 1));
    const auto important = Lower(value).find("!important");
    // Cut off because ParseLength would otherwise read the marker as part of the unit and reject
    // the length.
    if (important != std::string::npos) value = Trim(value.substr(0, important));
    Apply(style, Lower(Trim(decl.substr(0, colon))), value);
  }
  return style;
}

std::optional<LayoutRect> OverlayStyle::Place(const LayoutRect& block) const {
  if (!displayed) return std::nullopt;
  const double frameX = padding[1] + padding[3] + border[1] + border[3];
  const double frameY = padding[0] + padding[2] + border[0] + border[2];
  auto outer = [](const Length& l, double base, double frame, bool borderBox) {
    // A content-box size gets the frame added; a border-box size already holds it but cannot go
    // below it. With a frame of 22, a width of 100 gives 122 or 100, and a border-box width of 10
    // gives 22. An unset size leaves just the frame.
    return l.set ? std::max(borderBox ? l.Resolve(base) : l.Resolve(base) + frame, frame) : frame;
  };
  const double w = outer(width, block.width, frameX, borderBox);
  const double h = outer(height, block.height, frameY, borderBox);
  double x = block.x + margin[3];
  // left wins when both are set. right counts back from the block's far edge and so needs w first:
  // a block at 0 with width 800, right 10, w 122 and no margin give x = 668.
  if (left.set) x += left.Resolve(block.width);
  else if (right.set) x = block.x + block.width - right.Resolve(block.width) - w - margin[1];
  double y = block.y + margin[0];
  if (top.set) y += top.Resolve(block.height);
  else if (bottom.set) y = block.y + block.height - bottom.Resolve(block.height) - h - margin[2];
  // Clamped once more before the cast to int, as sums and percentages of a large block can pass
  // the limit that ParseLength applied.
  auto clampInt = [](double v) { return static_cast<int>(std::lround(std::clamp(v, -kLimit, kLimit))); };
  return LayoutRect{clampInt(x), clampInt(y), clampInt(w), clampInt(h)};
}

}  // namespace vl::layout
