// A rectangle in page coordinates: client coordinates plus the page's scroll position minus the
// border the browser draws around the page. All four values -1 means unset.
#pragma once

#include <cstdint>

struct PageRect {
  std::int32_t x = -1;
  std::int32_t y = -1;
  std::int32_t width = -1;
  std::int32_t height = -1;

  bool IsUnset() const { return x == -1 && y == -1 && width == -1 && height == -1; }
  // Edges count as inside. Sums are taken in 64 bits so huge boxes cannot wrap.
  bool Contains(std::int64_t px, std::int64_t py) const {
    return x <= px && px <= std::int64_t{x} + width && y <= py && py <= std::int64_t{y} + height;
  }
  bool Contains(const PageRect& b) const {
    return b.x >= x && b.y >= y && std::int64_t{x} + width >= std::int64_t{b.x} + b.width &&
           std::int64_t{y} + height >= std::int64_t{b.y} + b.height;
  }
  bool operator==(const PageRect&) const = default;
};
