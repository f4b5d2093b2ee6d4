/*
 * The polygon rasterizer is run on small shapes and its spans are drawn into a character grid that
 * the tests can index. They cover which edges belong to a shape, how the two fill modes differ,
 * and clipping of very large coordinates.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <vexora/platform/graphics/PolyFill.h>

using namespace vx;

namespace {
std::vector<std::string> Raster(const std::vector<TPoint>& pts, TPolyFillMode mode, int w, int h) {
  std::vector<std::string> g(static_cast<size_t>(h), std::string(static_cast<size_t>(w), '.'));
  // Spans are half-open, x2 excluded. The grid is indexed unchecked, so the rasterizer must keep
  // its spans inside the given rectangle.
  auto fill = [&](int y, int x1, int x2) {
    for (int x = x1; x < x2; ++x) g[static_cast<size_t>(y)][static_cast<size_t>(x)] = '#';
  };
  TSpanLambda<decltype(fill)> sink(fill);
  RasterizePolygon(pts.data(), static_cast<int>(pts.size()), mode, Rect(0, 0, w, h), sink);
  return g;
}
}  // namespace

TEST(PolyFill, RectangleExcludesRightAndBottomEdges) {
  auto g = Raster({{0, 0}, {10, 0}, {10, 10}, {0, 10}}, pfmAlternate, 12, 12);
  for (int y = 0; y < 12; ++y)
    for (int x = 0; x < 12; ++x) EXPECT_EQ(g[y][x] == '#', x < 10 && y < 10) << x << "," << y;
}

TEST(PolyFill, PentagramCentreEmptyWithAlternateFilledWithWinding) {
  // The outline winds twice around the centre: even, so alternate leaves it empty, but not zero,
  // so winding fills it. A tip is enclosed once.
  std::vector<TPoint> star = {{50, 0}, {79, 90}, {2, 35}, {98, 35}, {21, 90}};
  auto alt = Raster(star, pfmAlternate, 100, 100);
  auto win = Raster(star, pfmWinding, 100, 100);
  EXPECT_EQ(alt[50][50], '.');
  EXPECT_EQ(win[50][50], '#');
  EXPECT_EQ(alt[10][50], '#');  // a point of the star is filled by both
  EXPECT_EQ(win[10][50], '#');
}

TEST(PolyFill, HugeCoordinatesAreClippedNotWalked) {
  // The sides are 4,000,000,000 long, more than a 32-bit int holds, so edge differences need wider
  // arithmetic.
  auto g = Raster({{-2000000000, -2000000000}, {2000000000, -2000000000}, {2000000000, 2000000000},
                   {-2000000000, 2000000000}},
                  pfmAlternate, 4, 3);
  for (auto& row : g) EXPECT_EQ(row, "####");
}
