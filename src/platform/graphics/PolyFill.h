// The one scanline polygon rasterizer of the library: polygon fills of the
// canvas, polygon clip regions and the polygon-clipped bitmap copies all use it.
//
// Pixel rule: pixel (x, y) is inside when its centre (x + ½, y + ½) is inside
// the polygon, so right and bottom edges are excluded: the rectangle
// (0,0)-(10,0)-(10,10)-(0,10) covers pixels 0…9 on both axes. The even-odd
// (alternate) rule leaves the centre of a pentagram empty; the winding rule
// fills it. Work is bounded by the clip rectangle, never by the coordinates,
// so huge or far-away vertices cost nothing extra.
#pragma once
#include <cstddef>
#include <vector>

#include <vexora/platform/core/Types.h>

namespace vx {

enum TPolyFillMode { pfmAlternate, pfmWinding };

// Receives one covered run [X1, X2) on row Y; X1 < X2, all inside the clip.
class TSpanSink {
 public:
  virtual ~TSpanSink() = default;
  virtual void Span(int Y, int X1, int X2) = 0;
};

// Fills one or several closed polygons (a poly-polygon: Counts[i] points for
// polygon i, taken in order from Pts) with the given rule, clipped to Clip.
void RasterizePolyPolygon(const TPoint* Pts, const int* Counts, size_t NPolys, TPolyFillMode Mode, const TRect& Clip,
                          TSpanSink& Sink);
inline void RasterizePolygon(const TPoint* Pts, int Count, TPolyFillMode Mode, const TRect& Clip, TSpanSink& Sink) {
  RasterizePolyPolygon(Pts, &Count, 1, Mode, Clip, Sink);
}

// Convenience sink that calls a callable F(y, x1, x2).
template <class F>
class TSpanLambda : public TSpanSink {
 public:
  explicit TSpanLambda(F f) : f_(f) {}
  void Span(int Y, int X1, int X2) override { f_(Y, X1, X2); }

 private:
  F f_;
};

}  // namespace vx
