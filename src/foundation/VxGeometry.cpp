/*
 * Answers integer geometry questions for selections and picture boxes: overlap, containment,
 * snapping, distance and clipping. The functions share no state and return their result directly
 * or through reference arguments. Differences and products of coordinates are widened to 64 bits
 * or double before use. The segment distance builds on the line distance and falls back to the
 * distance between points beyond the ends.
 */
#include <vexora/foundation/VxGeometry.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>

namespace vx {

int VXFloor(long double v) {
  if (std::isnan(v)) return 0;
  long double f = std::floor(v);
  // The limits are tested before the cast, because converting an out-of-range floating value to
  // int is undefined.
  if (f <= static_cast<long double>(std::numeric_limits<int>::min())) return std::numeric_limits<int>::min();
  if (f >= static_cast<long double>(std::numeric_limits<int>::max())) return std::numeric_limits<int>::max();
  return static_cast<int>(f);
}

namespace algo {

namespace {
// Products in 64 bits: screen and image coordinates multiplied together
// overflow 32 bits long before they stop being plausible.
double PointDist(int64_t px, int64_t py, int64_t x, int64_t y) {
  double dx = static_cast<double>(px - x), dy = static_cast<double>(py - y);
  return std::sqrt(dx * dx + dy * dy);
}
}  // namespace

bool InRect(int x, int y, int x1, int y1, int x2, int y2) { return x >= x1 && x <= x2 && y >= y1 && y <= y2; }

bool RectXRect(int ax1, int ay1, int ax2, int ay2, int bx1, int by1, int bx2, int by2) {
  // Only A is put in order here. Touching edges count as meeting, because the comparisons are
  // strict.
  if (std::max(ax1, ax2) < bx1 || std::min(ax1, ax2) > bx2) return false;
  if (std::max(ay1, ay2) < by1 || std::min(ay1, ay2) > by2) return false;
  return true;
}

int RectPRect(int x1, int y1, int x2, int y2, int bx1, int by1, int bx2, int by2) {
  bool a = bx1 >= x1 && bx1 <= x2;
  bool b = bx2 >= x1 && bx2 <= x2;
  bool c = by1 >= y1 && by1 <= y2;
  bool d = by2 >= y1 && by2 <= y2;
  // Each flag tells whether one side of B lies within A's range. For A = 0,0..10,10 and B =
  // 5,5..15,8 only the right side is outside, giving 1. A box B that surrounds A on all sides has
  // four false flags and gives 0.
  if (((a != b) && (c || d)) || ((a || b) && (c != d))) return 1;
  if (a && b && c && d) return 2;
  return 0;
}

void CastPolySelCC(int x1, int y1, int& x2, int& y2) {
  int64_t dx = static_cast<int64_t>(x1) - x2, dy = static_cast<int64_t>(y1) - y2;
  int64_t ax = std::llabs(dx), ay = std::llabs(dy);
  int d = static_cast<int>(std::min<int64_t>(std::llabs(ax - ay), std::numeric_limits<int>::max()));
  // Offsets that differ by more than 30 snap to an axis: from (0, 0), the point (100, 60) becomes
  // (100, 0). Closer ones go to the diagonal: (100, 80) has d = 20 and becomes (100, 100).
  if (ay > ax + 30) {
    x2 = x1;
  } else if (ay < ax - 30) {
    y2 = y1;
  } else if (dx < 0 && dy < 0) {
    if (ay > ax)
      x2 += d;
    else
      y2 += d;
  } else if (dx > 0 && dy > 0) {
    if (ay > ax)
      y2 += d;
    else
      x2 += d;
  } else if (dx > 0) {
    if (ay > ax)
      x2 -= d;
    else
      y2 += d;
  } else if (dy > 0) {
    if (ay > ax)
      x2 += d;
    else
      y2 -= d;
  }
}

double DistPoint2Line(int px, int py, int x1, int y1, int x2, int y2) {
  int64_t a = static_cast<int64_t>(y1) - y2, b = static_cast<int64_t>(x2) - x1;
  if (a == 0 && b == 0) return PointDist(px, py, x1, y1);
  int64_t c = static_cast<int64_t>(x1) * y2 - static_cast<int64_t>(x2) * y1;
  // Puts the point into the line equation a·x + b·y + c. For the line (0, 0)-(10, 0) and the point
  // (5, 3) this is 30, and dividing by the length 10 gives 3.
  double num = std::fabs(static_cast<double>(a) * px + static_cast<double>(b) * py + static_cast<double>(c));
  return num / std::sqrt(static_cast<double>(a) * a + static_cast<double>(b) * b);
}

double DistPoint2Seg(int px, int py, int x1, int y1, int x2, int y2) {
  if (x1 == x2 && y1 == y2) return PointDist(px, py, x1, y1);
  double ex = static_cast<double>(static_cast<int64_t>(x2) - x1),
         ey = static_cast<double>(static_cast<int64_t>(y2) - y1);
  // r is the projection of the point along the segment, 0 at the first end and 1 at the second.
  // The equal-ends test above keeps the divisor from being zero.
  double r = (static_cast<double>(static_cast<int64_t>(px) - x1) * ex +
              static_cast<double>(static_cast<int64_t>(py) - y1) * ey) /
             (ex * ex + ey * ey);
  if (r > 1) return PointDist(px, py, x2, y2);
  if (r < 0) return PointDist(px, py, x1, y1);
  return DistPoint2Line(px, py, x1, y1, x2, y2);
}

bool ClampBox(int W, int H, int& x1, int& y1, int& x2, int& y2) {
  if (W <= 0 || H <= 0) return false;
  if (x1 > x2) std::swap(x1, x2);
  if (y1 > y2) std::swap(y1, y2);
  // Rejecting comes before clamping, which would otherwise leave a box outside the picture with
  // its sides reversed. The corners may already be swapped when false is returned.
  if (x2 < 0 || y2 < 0 || x1 >= W || y1 >= H) return false;
  x1 = std::max(x1, 0);
  y1 = std::max(y1, 0);
  x2 = std::min(x2, W - 1);
  y2 = std::min(y2, H - 1);
  return true;
}

bool IsRectangle(const TPoint* P, int Count) {
  if (!P || Count != 4) return false;
  auto vertical = [&](int i) { const TPoint &a = P[i], &b = P[(i + 1) % 4]; return a.X == b.X && a.Y != b.Y; };
  auto horizontal = [&](int i) { const TPoint &a = P[i], &b = P[(i + 1) % 4]; return a.Y == b.Y && a.X != b.X; };
  return (vertical(0) && horizontal(1) && vertical(2) && horizontal(3)) ||
         (horizontal(0) && vertical(1) && horizontal(2) && vertical(3));
}

}  // namespace algo
}  // namespace vx
