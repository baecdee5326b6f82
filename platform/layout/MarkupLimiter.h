// litehtml's cost grows without bound on some pages: every level of nested tables lays its cells out
// about three times over (time grows geometrically with depth, for all the content inside), nesting
// costs time by the square of its depth, a table's grid is allocated as rows times columns whatever its
// colspans say, and every element costs a few kilobytes. The limiter rewrites the markup litehtml is
// given so each stays under a cap: tables nested deeper than the page's content can afford, and tables
// whose grid would be too large, become plain blocks (their cells keep their content and node ids);
// elements nested past the depth cap lose their own tag (their content joins the deepest ancestor
// kept), and elements past the element cap are left out. Pages under the caps pass unchanged.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace vl::layout {

struct MarkupLimits {
  int tableDepth = 8;  // tables inside this many tables are laid out as blocks, at most
  // Work allowed for nested tables: the sum over elements of 3^(tables around them) stays under
  // max(tableWorkPerElement * elements, tableWork), by flattening from the deepest level up.
  std::size_t tableWork = 200000;
  std::size_t tableWorkPerElement = 30;
  std::size_t depth = 256;          // elements nested deeper lose their tag
  std::size_t tableCells = 200000;  // grid cells (rows times columns) of one table
  std::size_t elements = 150000;    // start tags; the markup ends before the one past this
};

struct LimitedMarkup {
  std::string markup;
  std::size_t flattenedTables = 0;
  int tableDepth = 0;                // the nesting kept
  std::size_t unnestedElements = 0;  // tags left out past the depth cap
  std::size_t droppedElements = 0;   // at least this many start tags were left out
};

LimitedMarkup LimitMarkup(std::string_view markup, const MarkupLimits& limits = {});

}  // namespace vl::layout
