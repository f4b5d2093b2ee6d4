// Region set operations against a per-pixel model.
#include <gtest/gtest.h>

#include <vexora/platform/graphics/Region.h>

using namespace vx;

TEST(Region, CombineMatchesPixelSets) {
  const TRect as[] = {Rect(0, 0, 6, 6), Rect(2, 1, 9, 4), Rect(0, 0, 0, 0)};
  // Against the first rectangle these give a partial overlap, another overlap, a disjoint pair and
  // a crossing; the second entry also equals one of the left operands, so roDiff and roXor must
  // come out empty there.
  const TRect bs[] = {Rect(3, 3, 8, 8), Rect(2, 1, 9, 4), Rect(10, 10, 12, 12), Rect(1, 2, 3, 9)};
  for (const TRect& ra : as)
    for (const TRect& rb : bs)
      for (TRegionOp op : {roAnd, roOr, roDiff, roXor, roCopy}) {
        TRegion a = TRegion::FromRect(ra), b = TRegion::FromRect(rb);
        TRegion c = TRegion::Combine(a, b, op);
        // The largest edge is 12 and edges are exclusive, so -1 to 12 covers every rectangle plus
        // a one-pixel margin.
        for (int y = -1; y < 13; ++y)
          for (int x = -1; x < 13; ++x) {
            bool ia = PtInRect(ra, Point(x, y)), ib = PtInRect(rb, Point(x, y));
            // The final branch is roCopy, which takes b alone and ignores a.
            bool want = op == roAnd ? ia && ib : op == roOr ? ia || ib : op == roDiff ? ia && !ib
                        : op == roXor ? ia != ib : ib;
            ASSERT_EQ(c.Contains(x, y), want) << "op " << op << " at " << x << "," << y;
          }
        // Runs stay sorted and disjoint.
        for (int y = c.Bounds().Top; y < c.Bounds().Bottom; ++y) {
          const auto& row = c.Row(y);
          for (size_t i = 0; i < row.size(); ++i) {
            EXPECT_LT(row[i].X1, row[i].X2);
            if (i) {
              // The strict comparison also forbids touching runs: [0, 3) and [3, 6) have to be
              // merged into [0, 6).
              EXPECT_LT(row[i - 1].X2, row[i].X1);
            }
          }
        }
      }
}

TEST(Region, PolygonRegionIsEvenOddAndBoundedByTheLimit) {
  // Two overlapping squares drawn as one outline: the overlap is outside.
  TPoint pts[8] = {Point(0, 0), Point(6, 0), Point(6, 6), Point(0, 6),
                   Point(3, 3), Point(9, 3), Point(9, 9), Point(3, 9)};
  // Each count closes one outline, so the eight points form two separate squares. Pixel (4, 4)
  // lies in both: two crossings make it outside under pfmAlternate, while the equal drawing
  // direction gives a nonzero winding.
  int counts[2] = {4, 4};
  TRegion r = TRegion::FromPolyPolygon(pts, counts, 2, pfmAlternate, Rect(0, 0, 100, 100));
  EXPECT_TRUE(r.Contains(1, 1));
  EXPECT_FALSE(r.Contains(4, 4));
  EXPECT_TRUE(r.Contains(8, 8));
  EXPECT_EQ(r.Bounds(), Rect(0, 0, 9, 9));
  TRegion w = TRegion::FromPolyPolygon(pts, counts, 2, pfmWinding, Rect(0, 0, 100, 100));
  EXPECT_TRUE(w.Contains(4, 4));
  // Edge differences reach 4000000000, beyond 32 bits, and only the limit rectangle keeps the
  // result small.
  TPoint huge[3] = {Point(-2000000000, -2000000000), Point(2000000000, -2000000000), Point(0, 2000000000)};
  TRegion h = TRegion::FromPolygon(huge, 3, pfmAlternate, Rect(0, 0, 50, 40));
  EXPECT_EQ(h.Bounds(), Rect(0, 0, 50, 40));
  r.Offset(10, 20);
  EXPECT_TRUE(r.Contains(11, 21));
  EXPECT_FALSE(r.Contains(1, 1));
}
