// The plain geometry of the vector layer: arrowhead triangles, text
// placement, areas and lengths, distances to objects, unit coefficients
// and the measured-value text.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include <vexora/vect/VectObjects.h>

using namespace vx;

namespace {
// The shape sits on (x,y), and (x2,y2) is the other end, which only gives the direction. The
// expected points are the two base corners, then the tip.
struct ShapeCase {
  const char* what;
  int x, y, x2, y2;
  TVXShape shape;
  TPoint want[3];
};
}  // namespace

// The step along the line and the half width across it are truncated separately. On the diagonal,
// 20 along gives 14.14, so 14, and 5 across gives 3.54, so 3; the base corners are (14 + 3, 14 -
// 3) = (17,11) and (11,17).
TEST(VectGeometry, ArrowheadTriangles) {
  // W 10, H 20; the first point pair of each case is the end the shape sits on.
  const ShapeCase cases[] = {
      {"horizontal, begin of (100,50)-(0,50), out", 100, 50, 0, 50, vxsOUTARROW, {{80, 45}, {80, 55}, {100, 50}}},
      {"horizontal, end of (100,50)-(0,50), out", 0, 50, 100, 50, vxsOUTARROW, {{20, 45}, {20, 55}, {0, 50}}},
      {"horizontal, begin of (100,50)-(0,50), in", 100, 50, 0, 50, vxsINARROW, {{100, 45}, {100, 55}, {80, 50}}},
      {"vertical, begin of (50,0)-(50,100), out", 50, 0, 50, 100, vxsOUTARROW, {{55, 20}, {45, 20}, {50, 0}}},
      {"vertical, begin of (50,0)-(50,100), in", 50, 0, 50, 100, vxsINARROW, {{55, 0}, {45, 0}, {50, 20}}},
      {"vertical, end of (50,0)-(50,100), out", 50, 100, 50, 0, vxsOUTARROW, {{45, 80}, {55, 80}, {50, 100}}},
      {"diagonal, begin of (0,0)-(100,100), out", 0, 0, 100, 100, vxsOUTARROW, {{17, 11}, {11, 17}, {0, 0}}},
      {"diagonal, begin of (0,0)-(100,100), in", 0, 0, 100, 100, vxsINARROW, {{3, -3}, {-3, 3}, {14, 14}}},
      {"diagonal, end of (0,0)-(100,100), out", 100, 100, 0, 0, vxsOUTARROW, {{89, 83}, {83, 89}, {100, 100}}},
  };
  for (const auto& c : cases) {
    TPoint p[3];
    ASSERT_TRUE(algo::LineShapeTriangle(c.x, c.y, c.x2, c.y2, c.shape, 10, 20, p)) << c.what;
    for (int i = 0; i < 3; ++i) {
      EXPECT_EQ(p[i].X, c.want[i].X) << c.what << " point " << i;
      EXPECT_EQ(p[i].Y, c.want[i].Y) << c.what << " point " << i;
    }
  }
  TPoint p[3];
  // No shape and a value outside the enumeration both return false, so a caller must check the
  // result before using the points.
  EXPECT_FALSE(algo::LineShapeTriangle(0, 0, 10, 10, vxsNONE, 10, 20, p));
  EXPECT_FALSE(algo::LineShapeTriangle(0, 0, 10, 10, static_cast<TVXShape>(7), 10, 20, p));
}

TEST(VectGeometry, ArrowheadsInEveryDirectionPointAlongTheLine) {
  // All directions around a centre, long and short lines, far coordinates:
  // the tip lies H from the base centre towards the line and the base is W
  // wide (within the truncation of each coordinate), never NaN-driven.
  for (int64_t scale : {int64_t(1), int64_t(1000000)})
    for (int deg = 0; deg < 360; deg += 5) {
      double a = deg * std::numbers::pi / 180;
      int x = 500, y = 500;
      // With the large scale the end lies 300 million away. That still fits an int, but the
      // squared length of about 9e16 needs wider arithmetic.
      int x2 = static_cast<int>(x + std::lround(std::cos(a) * 300 * static_cast<double>(scale)));
      int y2 = static_cast<int>(y + std::lround(std::sin(a) * 300 * static_cast<double>(scale)));
      TPoint p[3];
      ASSERT_TRUE(algo::LineShapeTriangle(x, y, x2, y2, vxsOUTARROW, 40, 80, p));
      double bx = (p[0].X + p[1].X) / 2.0, by = (p[0].Y + p[1].Y) / 2.0;
      EXPECT_NEAR(std::hypot(bx - x, by - y), 80, 2.0) << deg;
      EXPECT_NEAR(std::hypot(p[0].X - p[1].X, p[0].Y - p[1].Y), 40, 2.5) << deg;
      double ux = x2 - x, uy = y2 - y, n = std::hypot(ux, uy);
      // The distance check above would also accept a base on the wrong side of the tip. Projecting
      // onto the line's direction adds the sign: close to +80 is right, -80 would be behind the
      // end.
      EXPECT_GT(((bx - x) * ux + (by - y) * uy) / n, 78) << "base lies towards the line, " << deg;
      EXPECT_EQ(p[2].X, x);
      EXPECT_EQ(p[2].Y, y);
    }
}

TEST(VectGeometry, TextOffsetsForAlignmentsAndAngles) {
  // A text 60 wide in the box (0,0)-(100,20); 14 and 15 high.
  struct Case {
    int esc;
    TAlignment align;
    int th, xo, yo;
  } cases[] = {
      {0, TAlignment::taLeftJustify, 14, 0, 3},     {0, TAlignment::taRightJustify, 14, 40, 3},
      {0, TAlignment::taCenter, 14, 20, 3},         {300, TAlignment::taLeftJustify, 15, 7, 18},
      {300, TAlignment::taRightJustify, 15, 48, 18}, {300, TAlignment::taCenter, 15, 20, 18},
      {-900, TAlignment::taLeftJustify, 15, 15, -20}, {900, TAlignment::taCenter, 15, 42, 40},
  };
  for (const auto& c : cases) {
    // No case expects -99, so an output that was never written fails the comparison.
    int xo = -99, yo = -99;
    algo::TextOffsets(0, 0, 100, 20, c.esc, c.align, 60, c.th, xo, yo);
    EXPECT_EQ(xo, c.xo) << c.esc << " " << int(c.align);
    EXPECT_EQ(yo, c.yo) << c.esc << " " << int(c.align);
  }
}

TEST(VectGeometry, AreaAndLength) {
  const TPoint lasso[] = {{10, 10}, {50, 10}, {30, 40}};
  // The triangle has base 40 and height 30, hence 600. Its two slanted sides are each the root of
  // 20² + 30² = 1300, and the open length leaves out the closing one.
  EXPECT_DOUBLE_EQ(algo::PolygonArea(lasso, 3, 1, 1), 600);
  EXPECT_NEAR(algo::PolylineLength(lasso, 3, true, 1, 1), 40 + 2 * std::sqrt(1300.0), 1e-9);
  EXPECT_NEAR(algo::PolylineLength(lasso, 3, false, 1, 1), 40 + std::sqrt(1300.0), 1e-9);
  const TPoint square[] = {{0, 0}, {100, 0}, {100, 100}, {0, 100}};
  // The coefficients scale each axis, so the area shrinks by 0.01 twice, from 10000 to 1, but the
  // perimeter only once, from 400 to 4.
  EXPECT_NEAR(algo::PolygonArea(square, 4, 0.01, 0.01), 1.0, 1e-12);
  EXPECT_NEAR(algo::PolylineLength(square, 4, true, 0.01, 0.01), 4.0, 1e-12);
  // Too few points, and coordinates whose products overflow 32 bits.
  EXPECT_EQ(algo::PolygonArea(lasso, 2, 1, 1), 0);
  EXPECT_EQ(algo::PolylineLength(lasso, 1, true, 1, 1), 0);
  const TPoint huge[] = {{-2000000000, -2000000000}, {2000000000, -2000000000}, {2000000000, 2000000000}};
  // Both legs are 4e9 long, so the area is 8e18. Twice that, as a cross product sum yields,
  // exceeds even a signed 64-bit integer.
  EXPECT_DOUBLE_EQ(algo::PolygonArea(huge, 3, 1, 1), 8e18);
}

TEST(VectGeometry, DistanceToObjects) {
  TVXVObject o;
  o.Kind = vxkLINE;
  o.X1 = 0, o.Y1 = 0, o.X2 = 100, o.Y2 = 0;
  EXPECT_DOUBLE_EQ(algo::DistPointObject(o, 50, 7), 7);
  // The point is past the end of the line, so the distance runs to the end point (100,0): 3 across
  // and 4 down give 5.
  EXPECT_DOUBLE_EQ(algo::DistPointObject(o, 103, 4), 5);
  // Boxes: the outline, or 0 inside a filled one; frames, texts and bitmaps count as filled.
  o.Kind = vxkBOX;
  o.X1 = 10, o.Y1 = 10, o.X2 = 50, o.Y2 = 30;
  EXPECT_DOUBLE_EQ(algo::DistPointObject(o, 20, 20), 10);
  o.BrushStyle = bsSolid;
  EXPECT_DOUBLE_EQ(algo::DistPointObject(o, 20, 20), 0);
  // Back to a clear brush, so that the zeros below come from the kind and not from a fill.
  o.BrushStyle = bsClear;
  for (TVXVObjectKind k : {vxkFRAME, vxkTEXT, vxkBITMAP}) {
    o.Kind = k;
    EXPECT_DOUBLE_EQ(algo::DistPointObject(o, 20, 20), 0) << int(k);
    EXPECT_DOUBLE_EQ(algo::DistPointObject(o, 60, 20), 10) << int(k);
  }
  // Ellipses: the outline polygon, closed back to its first point.
  o.Kind = vxkELLIPSE;
  o.X1 = 0, o.Y1 = 0, o.X2 = 100, o.Y2 = 100;
  EXPECT_NEAR(algo::DistPointObject(o, 50, 50), 50, 1.5);
  EXPECT_NEAR(algo::DistPointObject(o, 50, 0), 0, 1.5);
  EXPECT_LT(algo::DistPointObject(o, 101, 46), 2.0);  // beside the closing segment
  // Too small to walk, and so large that the walk is bounded.
  o.X2 = o.Y2 = 5;
  // An ellipse this small yields a large fixed distance instead of a measured one, even for a
  // point inside it.
  EXPECT_EQ(algo::DistPointObject(o, 2, 2), 10000000);
  o.X1 = o.Y1 = -2000000000;
  o.X2 = o.Y2 = 2000000000;
  // The width of 4e9 does not fit an int. The tolerance is 0.1 percent of the radius, since a
  // bounded number of segments follows so large an outline only roughly.
  EXPECT_NEAR(algo::DistPointObject(o, 2000000000, 0), 0, 2e6);
}

TEST(VectGeometry, UnitCoefficients) {
  // The coefficient is the size of one pixel in the unit. At 254 dpi a pixel is 0.1 mm, and the
  // other metric values follow from that. Pixels need no resolution and give 1 even at 0 dpi; for
  // real units a zero or negative dpi gives 0, not infinity.
  struct Case {
    TVXUnits u;
    int dpi;
    double want;
  } cases[] = {{vxuPIXELS, 0, 1},         {vxuINCHES, 100, 0.01},        {vxuCENTIMETERS, 254, 0.01},
               {vxuMILLIMETERS, 254, 0.1}, {vxuMETERS, 254, 0.0001},      {vxuKM, 254, 1e-7},
               {vxuINCHES, 0, 0},          {vxuMILLIMETERS, -5, 0}};
  for (const auto& c : cases) {
    double cx = -1, cy = -1;
    algo::UnitCoefficients(c.u, c.dpi, c.dpi, cx, cy);
    // The tolerance is relative to the expected value, so for an expected 0 it is 0 as well and
    // demands an exact match.
    EXPECT_NEAR(cx, c.want, c.want * 1e-12) << int(c.u) << " at " << c.dpi;
    EXPECT_NEAR(cy, c.want, c.want * 1e-12);
  }
}

TEST(VectGeometry, MeasuredValueText) {
  const double inf = std::numeric_limits<double>::infinity();
  // digits is the number of decimals and precision the significant digits kept first: 1.23456 with
  // precision 2 becomes 1.2 and prints as "1.20". When the whole part needs more digits than
  // precision allows, as with 123456 and 3, the text turns to exponent form. NaN and infinities
  // print as zero, and a tiny negative loses its sign.
  struct Case {
    double v;
    int digits, precision;
    const char* want;
  } cases[] = {
      {112.11102, 2, 15, "112.11"}, {1.121110, 3, 15, "1.121"}, {0.06, 3, 15, "0.060"}, {6, 3, 15, "6.000"},
      {0, 2, 15, "0.00"},          {-0.001, 2, 15, "0.00"},    {1234.5, 0, 15, "1234"}, {std::nan(""), 2, 15, "0.00"},
      {inf, 2, 15, "0.00"},        {-inf, 2, 15, "0.00"},      {1.23456, 2, 2, "1.20"}, {123456, 2, 3, "1.23e+05"},
  };
  for (const auto& c : cases) EXPECT_EQ(algo::FormatMeasure(c.v, c.digits, c.precision), c.want) << c.v;
}
