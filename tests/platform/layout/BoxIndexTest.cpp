// The hit-test index against the plain answer: the last box in paint order that contains the point.
#include "BoxIndex.h"

#include <gtest/gtest.h>

#include <random>

namespace {

using vl::LayoutNodeId;
using vl::LayoutRect;
using vl::layout::BoxIndex;

struct Placed {
  LayoutNodeId node;
  LayoutRect box;
};

// Walks from the back, so the first hit is the last box painted. Boxes without area are skipped,
// and 0 stands for no hit.
LayoutNodeId Reference(const std::vector<Placed>& boxes, int x, int y) {
  for (auto it = boxes.rbegin(); it != boxes.rend(); ++it)
    if (it->box.width > 0 && it->box.height > 0 && it->box.Contains(x, y)) return it->node;
  return 0;
}

// The order of the vector is the paint order, and Build comes after the last Add.
BoxIndex Built(const std::vector<Placed>& boxes) {
  BoxIndex index;
  for (const Placed& p : boxes) index.Add(p.node, p.box);
  index.Build();
  return index;
}

TEST(BoxIndex, AnswersTheLastBoxPaintedUnderThePoint) {
  // Right and bottom edges are exclusive: node 3 covers 10 to 29, so (30,30) falls through to node
  // 2, and x 1000 is already outside node 1. Node 6 reaches from -50 to 9 and, painted last, wins
  // at (5,5).
  const std::vector<Placed> boxes{{1, {0, 0, 1000, 2000}},  {2, {0, 0, 500, 100}}, {3, {10, 10, 20, 20}},
                                  {4, {400, 50, 300, 300}}, {5, {0, 0, 0, 50}},    {6, {-50, -50, 60, 60}}};
  const BoxIndex index = Built(boxes);
  struct Case {
    int x, y;
    LayoutNodeId want;
  };
  for (const Case& c :
       {Case{15, 15, 3}, Case{30, 30, 2}, Case{450, 60, 4}, Case{600, 60, 4}, Case{450, 40, 2}, Case{999, 1999, 1},
        Case{1000, 10, 0}, Case{5, 5, 6}, Case{-50, -50, 6}, Case{-51, 0, 0}, Case{0, 2000, 0}}) {
    EXPECT_EQ(index.TopAt(c.x, c.y), c.want) << c.x << "," << c.y;
  }
}

TEST(BoxIndex, AgreesWithAScanOfEveryBoxOnRandomPages) {
  // The fixed seed gives the same pages on each run, so a failing page and point can be
  // reproduced.
  std::mt19937 rng(18);
  for (int page = 0; page < 20; ++page) {
    std::vector<Placed> boxes;
    const int count = 1 + static_cast<int>(rng() % 3000);
    for (int i = 0; i < count; ++i) {
      // a mix of page-wide blocks, small boxes and a few huge ones
      const int kind = static_cast<int>(rng() % 10);
      const int w = kind == 0 ? 100000 : kind < 4 ? 1024 : 1 + static_cast<int>(rng() % 200);
      const int h = kind == 0 ? 100000 : 1 + static_cast<int>(rng() % 300);
      const int x = kind < 4 ? -static_cast<int>(rng() % 20) : static_cast<int>(rng() % 1200) - 50;
      const int y = static_cast<int>(rng() % 20000) - 100;
      boxes.push_back({static_cast<LayoutNodeId>(i + 1), {x, y, w, h}});
    }
    const BoxIndex index = Built(boxes);
    for (int probe = 0; probe < 2000; ++probe) {
      // Probes range over x -100 to 1299 and y -200 to 20799, so some fall left of or above every
      // box.
      const int x = static_cast<int>(rng() % 1400) - 100, y = static_cast<int>(rng() % 21000) - 200;
      ASSERT_EQ(index.TopAt(x, y), Reference(boxes, x, y)) << "page " << page << " at " << x << "," << y;
    }
  }
}

TEST(BoxIndex, DeeplyNestedPageWideBoxesStayBounded) {
  std::vector<Placed> boxes;
  // Box i spans y from i to 200000 - i, with side insets cycling through 0 to 6. At (1023,190000)
  // only boxes with inset 0 and i below 10000 match; the last is i = 9996, node 9997.
  for (int i = 0; i < 20000; ++i)
    boxes.push_back({static_cast<LayoutNodeId>(i + 1), {i % 7, i, 1024 - 2 * (i % 7), 200000 - 2 * i}});
  const BoxIndex index = Built(boxes);
  // The limit is 8388608 entries, about 419 for each of the 20000 boxes.
  EXPECT_LE(index.entries(), std::size_t{1} << 23);
  for (const auto& [x, y] : {std::pair{500, 0}, {500, 19999}, {500, 100000}, {3, 5000}, {1023, 190000}})
    EXPECT_EQ(index.TopAt(x, y), Reference(boxes, x, y)) << x << "," << y;
}

TEST(BoxIndex, OverlaysLieOnTopAndOutliveRebuilds) {
  BoxIndex index;
  index.Add(1, {0, 0, 100, 100});
  index.Build();
  index.SetOverlay(50, LayoutRect{10, 10, 10, 10});
  index.SetOverlay(60, LayoutRect{15, 15, 10, 10});
  EXPECT_EQ(index.TopAt(12, 12), 50u);
  EXPECT_EQ(index.TopAt(16, 16), 60u);  // the later overlay is on top
  EXPECT_EQ(index.TopAt(200, 200), 0u);
  index.SetOverlay(300, LayoutRect{200, 200, 5, 5});  // outside every page box
  EXPECT_EQ(index.TopAt(201, 201), 300u);

  // Clear drops the page boxes but keeps the overlays, so 50 still answers below.
  index.Clear();
  index.Add(2, {0, 0, 50, 50});
  index.Build();
  EXPECT_EQ(index.TopAt(12, 12), 50u);
  EXPECT_EQ(index.TopAt(40, 40), 2u);
  // Setting a known id replaces its box: 60 no longer covers (22,22), which falls to the page box.
  index.SetOverlay(60, LayoutRect{30, 30, 20, 20});  // moved without a rebuild
  EXPECT_EQ(index.TopAt(22, 22), 2u);
  EXPECT_EQ(index.TopAt(40, 40), 60u);
  index.SetOverlay(50, std::nullopt);  // hidden
  index.RemoveOverlay(60);
  EXPECT_EQ(index.TopAt(12, 12), 2u);
  EXPECT_EQ(index.TopAt(40, 40), 2u);
}

TEST(BoxIndex, EmptyIndexAnswersNothing) {
  BoxIndex index;
  // A query before the first Build is allowed and finds nothing.
  EXPECT_EQ(index.TopAt(0, 0), 0u);
  index.Build();
  EXPECT_EQ(index.TopAt(0, 0), 0u);
  index.Add(0, {0, 0, 10, 10});  // no node
  index.Add(3, {0, 0, 0, 10});   // no area
  index.Build();
  EXPECT_EQ(index.TopAt(0, 0), 0u);
}

}  // namespace
