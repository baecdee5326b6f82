// The few declarations that place an absolutely positioned overlay box, read from its own style text,
// so moving an overlay never lays out the page.
#pragma once

#include <optional>
#include <string>

#include "vl/layout.h"

namespace vl::layout {

struct OverlayStyle {
  struct Length {
    double value = 0;
    bool percent = false;
    bool set = false;
    double Resolve(double base) const { return percent ? value * base / 100.0 : value; }
  };
  bool displayed = true;
  bool borderBox = false;  // box-sizing: border-box
  Length left, top, right, bottom, width, height;
  double margin[4] = {0, 0, 0, 0};  // top right bottom left, px
  double padding[4] = {0, 0, 0, 0};
  double border[4] = {0, 0, 0, 0};

  // The border box inside a containing block (its padding box, page coordinates); none when not displayed.
  std::optional<LayoutRect> Place(const LayoutRect& block) const;
};

OverlayStyle ParseOverlayStyle(const std::string& cssText);

}  // namespace vl::layout
