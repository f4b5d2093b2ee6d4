/*
 * Builds and combines pixel sets kept as one run list per row. Polygon runs arrive from the
 * rasterizer through a sink, and boolean operations sweep the two run lists of each row; both
 * paths finish with Tighten, which shrinks the bounds to the pixels actually covered. AddSpan
 * joins runs that meet, so rows built through it stay sorted with a gap between neighbours.
 */
#include <vexora/platform/graphics/Region.h>

#include <algorithm>

namespace vx {

namespace {
// Lets Row return a reference for rows outside the bounds, where FRows has no entry.
const std::vector<TSpan> kNoSpans;

// Runs must arrive in ascending order, since only the last one is compared: [2,5) followed by
// [5,8) becomes [2,8).
void AddSpan(std::vector<TSpan>& row, int a, int b) {
  if (a >= b) return;
  if (!row.empty() && row.back().X2 >= a) {
    row.back().X2 = std::max(row.back().X2, b);
    return;
  }
  row.push_back(TSpan{a, b});
}

// Boolean combination of two sorted run lists by sweeping their boundaries.
void CombineRow(const std::vector<TSpan>& a, const std::vector<TSpan>& b, TRegionOp op, std::vector<TSpan>& out) {
  std::vector<std::pair<int, int>> ev;  // x, which list toggles (1 = a, 2 = b)
  ev.reserve(2 * (a.size() + b.size()));
  for (const TSpan& s : a) { ev.push_back({s.X1, 1}); ev.push_back({s.X2, 1}); }
  for (const TSpan& s : b) { ev.push_back({s.X1, 2}); ev.push_back({s.X2, 2}); }
  std::sort(ev.begin(), ev.end());
  bool inA = false, inB = false;
  int start = 0;
  bool inside = false;
  for (size_t i = 0; i < ev.size();) {
    int x = ev[i].first;
    // All boundaries at one x are applied before the state is judged, so runs that merely touch
    // cause no false break. For [0,10) minus [4,6), the state changes at 0, 4, 6 and 10 and gives
    // [0,4) and [6,10).
    while (i < ev.size() && ev[i].first == x) {
      if (ev[i].second == 1) inA = !inA; else inB = !inB;
      ++i;
    }
    bool now = false;
    switch (op) {
      case roAnd: now = inA && inB; break;
      case roOr: now = inA || inB; break;
      case roDiff: now = inA && !inB; break;
      case roXor: now = inA != inB; break;
      case roCopy: now = inB; break;
    }
    if (now && !inside) start = x;
    if (!now && inside) AddSpan(out, start, x);
    inside = now;
  }
}
}  // namespace

TRegion TRegion::FromRect(const TRect& r) {
  TRegion g;
  if (r.IsEmpty()) return g;
  g.FBounds = r;
  g.FRows.assign(static_cast<size_t>(r.Height()), std::vector<TSpan>{TSpan{r.Left, r.Right}});
  return g;
}

TRegion TRegion::FromPolygon(const TPoint* Pts, int Count, TPolyFillMode Mode, const TRect& Limit) {
  return FromPolyPolygon(Pts, &Count, 1, Mode, Limit);
}

TRegion TRegion::FromPolyPolygon(const TPoint* Pts, const int* Counts, size_t NPolys, TPolyFillMode Mode,
                                 const TRect& Limit) {
  TRegion g;
  if (Limit.IsEmpty()) return g;
  g.FBounds = Limit;
  g.FRows.resize(static_cast<size_t>(Limit.Height()));
  TSpanLambda sink([&](int y, int x1, int x2) { AddSpan(g.FRows[static_cast<size_t>(y - Limit.Top)], x1, x2); });
  RasterizePolyPolygon(Pts, Counts, NPolys, Mode, Limit, sink);
  g.Tighten();
  return g;
}

TRegion TRegion::Combine(const TRegion& A, const TRegion& B, TRegionOp Op) {
  if (Op == roCopy) return B;
  // The result cannot reach beyond the overlap for roAnd, or beyond A for roDiff, so only those
  // rows are swept. The other operations need the box around both operands.
  TRect lim;
  if (Op == roAnd) lim = IntersectRect(A.FBounds, B.FBounds);
  else if (Op == roDiff) lim = A.FBounds;
  else {
    if (A.IsEmpty()) return B;
    if (B.IsEmpty()) return A;
    lim = TRect{std::min(A.FBounds.Left, B.FBounds.Left), std::min(A.FBounds.Top, B.FBounds.Top),
                std::max(A.FBounds.Right, B.FBounds.Right), std::max(A.FBounds.Bottom, B.FBounds.Bottom)};
  }
  TRegion g;
  if (lim.IsEmpty()) return g;
  g.FBounds = lim;
  g.FRows.resize(static_cast<size_t>(lim.Height()));
  for (int y = lim.Top; y < lim.Bottom; ++y) CombineRow(A.Row(y), B.Row(y), Op, g.FRows[static_cast<size_t>(y - lim.Top)]);
  g.Tighten();
  return g;
}

const std::vector<TSpan>& TRegion::Row(int y) const {
  if (y < FBounds.Top || y >= FBounds.Bottom) return kNoSpans;
  return FRows[static_cast<size_t>(y - FBounds.Top)];
}

bool TRegion::Contains(int x, int y) const {
  for (const TSpan& s : Row(y))
    if (x >= s.X1 && x < s.X2) return true;
  return false;
}

void TRegion::Offset(int dx, int dy) {
  if (IsEmpty()) return;
  FBounds.Left += dx; FBounds.Right += dx; FBounds.Top += dy; FBounds.Bottom += dy;
  for (auto& row : FRows)
    for (TSpan& s : row) { s.X1 += dx; s.X2 += dx; }
}

// With Top = 10 and runs only in rows 1 and 3, the vertical bounds become 11 to 14. If no row has
// a run, the region becomes the empty one.
void TRegion::Tighten() {
  int top = FBounds.Top, first = -1, last = -1;
  int l = 0, r = 0;
  for (size_t i = 0; i < FRows.size(); ++i) {
    if (FRows[i].empty()) continue;
    if (first < 0) { first = static_cast<int>(i); l = FRows[i].front().X1; r = FRows[i].back().X2; }
    last = static_cast<int>(i);
    l = std::min(l, FRows[i].front().X1);
    r = std::max(r, FRows[i].back().X2);
  }
  if (first < 0) { FBounds = TRect{}; FRows.clear(); return; }
  // The tail goes first, because erasing the front would shift the row that last refers to.
  FRows.erase(FRows.begin() + last + 1, FRows.end());
  FRows.erase(FRows.begin(), FRows.begin() + first);
  FBounds = TRect{l, top + first, r, top + last + 1};
}

}  // namespace vx
