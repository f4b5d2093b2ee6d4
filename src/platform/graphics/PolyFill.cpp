/*
 * Turns polygon outlines into horizontal pixel runs with a scanline sweep. The edges of all
 * polygons go into one list sorted by top row; each row then takes in the edges that have begun,
 * drops those that have ended, sorts the crossings at its centre line and sends the covered
 * stretches to the sink. Since the polygons share one crossing list, the fill rule decides whether
 * an inner outline cuts a hole.
 */
#include <vexora/platform/graphics/PolyFill.h>

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace vx {

namespace {
struct Edge {
  int64_t x0, y0, x1, y1;  // y0 < y1
  int dir;                 // +1 downward in the original order, −1 upward
  // The division is defined because horizontal edges are skipped and y0 < y1 holds for the rest.
  double CrossX(double yc) const {
    return static_cast<double>(x0) + (yc - static_cast<double>(y0)) * static_cast<double>(x1 - x0) /
                                         static_cast<double>(y1 - y0);
  }
};
struct Crossing {
  double x;
  int dir;
};
}  // namespace

void RasterizePolyPolygon(const TPoint* Pts, const int* Counts, size_t NPolys, TPolyFillMode Mode, const TRect& Clip,
                          TSpanSink& Sink) {
  if (Clip.IsEmpty()) return;
  std::vector<Edge> edges;
  const TPoint* p = Pts;
  int64_t ymin = INT64_MAX, ymax = INT64_MIN;
  for (size_t k = 0; k < NPolys; ++k) {
    int n = Counts[k];
    for (int i = 0; i < n; ++i) {
      const TPoint& a = p[i];
      const TPoint& b = p[(i + 1) % n];
      if (a.Y == b.Y) continue;  // horizontal edges never cross a pixel centre row
      Edge e;
      if (a.Y < b.Y) e = Edge{a.X, a.Y, b.X, b.Y, 1};
      else e = Edge{b.X, b.Y, a.X, a.Y, -1};
      ymin = std::min(ymin, e.y0);
      ymax = std::max(ymax, e.y1);
      edges.push_back(e);
    }
    if (n > 0) p += n;
  }
  if (edges.empty()) return;
  // Rows whose centre y + ½ lies in [ymin, ymax), limited to the clip.
  int64_t rowStart = std::max<int64_t>(ymin, Clip.Top);
  int64_t rowEnd = std::min<int64_t>(ymax, Clip.Bottom);  // exclusive
  if (rowStart >= rowEnd) return;
  std::sort(edges.begin(), edges.end(), [](const Edge& a, const Edge& b) { return a.y0 < b.y0; });
  std::vector<const Edge*> active;
  std::vector<Crossing> xs;
  size_t next = 0;
  for (int64_t y = rowStart; y < rowEnd; ++y) {
    double yc = static_cast<double>(y) + 0.5;
    while (next < edges.size() && static_cast<double>(edges[next].y0) <= yc) active.push_back(&edges[next++]);
    // When the clip starts below the polygon's top, the first row also takes in edges that ended
    // above it; they are removed here before they can cross.
    active.erase(std::remove_if(active.begin(), active.end(),
                                [yc](const Edge* e) { return static_cast<double>(e->y1) <= yc; }),
                 active.end());
    xs.clear();
    for (const Edge* e : active)
      if (static_cast<double>(e->y0) <= yc) xs.push_back(Crossing{e->CrossX(yc), e->dir});
    if (xs.size() < 2) continue;
    std::sort(xs.begin(), xs.end(), [](const Crossing& a, const Crossing& b) { return a.x < b.x; });
    int wind = 0;
    for (size_t i = 0; i + 1 < xs.size(); ++i) {
      wind += xs[i].dir;
      // Alternate fills between crossings 0 and 1, 2 and 3, and so on; winding fills wherever the
      // summed directions are not zero.
      bool inside = Mode == pfmAlternate ? ((i & 1) == 0) : (wind != 0);
      if (!inside) continue;
      // Pixels whose centre lies in [xa, xb): x from ceil(xa − ½) to ceil(xb − ½) − 1.
      double xa = std::ceil(xs[i].x - 0.5), xb = std::ceil(xs[i + 1].x - 0.5);
      // Clamping in double comes before the casts, so far-off crossings never overflow an int.
      // Crossings at 2.5 and 4.6 round to 2 and 5, which covers pixels 2, 3 and 4.
      double lo = std::max(xa, static_cast<double>(Clip.Left));
      double hi = std::min(xb, static_cast<double>(Clip.Right));
      if (lo < hi) Sink.Span(static_cast<int>(y), static_cast<int>(lo), static_cast<int>(hi));
    }
  }
}

}  // namespace vx
