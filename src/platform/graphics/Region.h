// Clip regions: a set of pixels held as sorted, disjoint runs per row inside
// a bounding rectangle. Built from rectangles and polygons (through the one
// polygon rasterizer) and combined with the four set operations. A region is
// always bounded by a limit the caller gives, so huge coordinates cost
// nothing.
#pragma once
#include <cstddef>
#include <vector>

#include <vexora/platform/graphics/PolyFill.h>
#include <vexora/platform/core/Types.h>

namespace vx {

struct TSpan {
  int X1, X2;  // [X1, X2)
};

enum TRegionOp { roAnd, roOr, roDiff, roXor, roCopy };

class TRegion {
 public:
  TRegion() = default;
  static TRegion FromRect(const TRect& r);
  // Even-odd by default, as polygon clip regions are made; Limit bounds the work.
  static TRegion FromPolygon(const TPoint* Pts, int Count, TPolyFillMode Mode, const TRect& Limit);
  static TRegion FromPolyPolygon(const TPoint* Pts, const int* Counts, size_t NPolys, TPolyFillMode Mode,
                                 const TRect& Limit);
  static TRegion Combine(const TRegion& A, const TRegion& B, TRegionOp Op);

  bool IsEmpty() const { return FBounds.IsEmpty(); }
  const TRect& Bounds() const { return FBounds; }
  // Runs of row y (empty outside the bounds).
  const std::vector<TSpan>& Row(int y) const;
  bool Contains(int x, int y) const;
  void Offset(int dx, int dy);

 private:
  void Tighten();
  TRect FBounds{};
  std::vector<std::vector<TSpan>> FRows;  // one per row of FBounds
};

// Calls F(x1, x2) for every part of [X1, X2) on row Y that lies inside R.
template <class F>
void ForEachClipped(const TRegion& R, int Y, int X1, int X2, F f) {
  for (const TSpan& s : R.Row(Y)) {
    if (s.X2 <= X1) continue;
    if (s.X1 >= X2) break;
    int a = s.X1 > X1 ? s.X1 : X1, b = s.X2 < X2 ? s.X2 : X2;
    if (a < b) f(a, b);
  }
}

}  // namespace vx
