// Rectangle tests, snapping of polygon-selection points and point-to-line
// distances. Coordinates are integers; rectangles are inclusive on all sides.
#pragma once
#include <vexora/platform/core/Types.h>

namespace vx {

// Floor of v as an integer (saturating outside the int range).
int VXFloor(long double v);

namespace algo {

// x1 <= x <= x2 and y1 <= y <= y2.
bool InRect(int x, int y, int x1, int y1, int x2, int y2);
// Whether rectangle A (corners in any order) meets rectangle B (ordered).
bool RectXRect(int ax1, int ay1, int ax2, int ay2, int bx1, int by1, int bx2, int by2);
// 1 when B's edges cross A's, 2 when B lies inside A, else 0.
int RectPRect(int x1, int y1, int x2, int y2, int bx1, int by1, int bx2, int by2);
// Snaps (x2, y2) to a horizontal, vertical or 45° line from (x1, y1).
void CastPolySelCC(int x1, int y1, int& x2, int& y2);
// Distance from (px, py) to the line through the two points; when the points
// coincide, the distance to that point.
double DistPoint2Line(int px, int py, int x1, int y1, int x2, int y2);
// Distance from (px, py) to the segment between the two points.
double DistPoint2Seg(int px, int py, int x1, int y1, int x2, int y2);
// Orders the inclusive rectangle and clamps all four sides to a W × H
// picture. False when no pixel of it lies on the picture.
bool ClampBox(int W, int H, int& x1, int& y1, int& x2, int& y2);
// Count is 4 and the four edges, the closing one included, alternate between
// vertical and horizontal, each of non-zero length: an axis-aligned
// rectangle travelled in either direction.
bool IsRectangle(const TPoint* Points, int Count);

}  // namespace algo
}  // namespace vx
