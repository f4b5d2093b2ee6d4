// Raster helpers the canvas's drawing, picture and text paths share: raster
// codes, hatches and dashes, segment clipping and shape spans.
#pragma once
#include <vexora/platform/graphics/Canvas.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

namespace vx::canvas_detail {


constexpr double kPi = 3.14159265358979323846;
// Coordinates handed to the rasterizer stay well inside int range.
constexpr int64_t kCoordLimit = int64_t(1) << 29;

inline int ClampCoord(double v) {
  if (!(v > -static_cast<double>(kCoordLimit))) return static_cast<int>(-kCoordLimit);
  if (!(v < static_cast<double>(kCoordLimit))) return static_cast<int>(kCoordLimit);
  return static_cast<int>(std::lround(v));
}

// a × b / c (c > 0, non-negative operands) with a 128-bit product; the
// quotient of the extents handled here always fits 64 bits.
inline int64_t MulDiv128(int64_t a, int64_t b, int64_t c) {
  return static_cast<int64_t>(static_cast<__int128>(a) * b / c);
}

inline int Sat(int64_t v) {
  return static_cast<int>(std::clamp<int64_t>(v, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

// X, Y, W, H as a rectangle whose far edges saturate instead of overflowing.
inline TRect SatBounds(int X, int Y, int W, int H) {
  return TRect{X, Y, Sat(static_cast<int64_t>(X) + W), Sat(static_cast<int64_t>(Y) + H)};
}

inline uint8_t Grey(TColor c) {
  return static_cast<uint8_t>((GetRValue(c) * 21 + GetGValue(c) * 71 + GetBValue(c) * 7) / 100);
}

inline uint8_t Rop2(uint8_t p, uint8_t d, TPenMode m) {
  switch (m) {
    case pmBlack: return 0;
    case pmWhite: return 0xFF;
    case pmNop: return d;
    case pmNot: return static_cast<uint8_t>(~d);
    case pmCopy: return p;
    case pmNotCopy: return static_cast<uint8_t>(~p);
    case pmMergePenNot: return static_cast<uint8_t>(p | ~d);
    case pmMaskPenNot: return static_cast<uint8_t>(p & ~d);
    case pmMergeNotPen: return static_cast<uint8_t>(~p | d);
    case pmMaskNotPen: return static_cast<uint8_t>(~p & d);
    case pmMerge: return static_cast<uint8_t>(p | d);
    case pmNotMerge: return static_cast<uint8_t>(~(p | d));
    case pmMask: return static_cast<uint8_t>(p & d);
    case pmNotMask: return static_cast<uint8_t>(~(p & d));
    case pmXor: return static_cast<uint8_t>(p ^ d);
    case pmNotXor: return static_cast<uint8_t>(~(p ^ d));
  }
  return d;
}

// Three-operand raster code applied bitwise: bit (P·4 + S·2 + D) of the
// code's middle byte is the result for that combination.
inline uint8_t Rop3(uint8_t p, uint8_t s, uint8_t d, uint8_t code) {
  uint8_t r = 0;
  for (int i = 0; i < 8; ++i) {
    if (!(code & (1 << i))) continue;
    uint8_t m = static_cast<uint8_t>(((i & 4) ? p : ~p) & ((i & 2) ? s : ~s) & ((i & 1) ? d : ~d));
    r |= m;
  }
  return r;
}

inline bool HatchOn(TBrushStyle s, int64_t x, int64_t y, TPoint org) {
  int u = static_cast<int>(((x - org.X) % 8 + 8) % 8), v = static_cast<int>(((y - org.Y) % 8 + 8) % 8);
  switch (s) {
    case bsHorizontal: return v == 0;
    case bsVertical: return u == 0;
    case bsFDiagonal: return u == v;
    case bsBDiagonal: return u + v == 7;
    case bsCross: return u == 0 || v == 0;
    case bsDiagCross: return u == v || u + v == 7;
    default: return true;
  }
}

// On/off run lengths of the cosmetic dash styles.
inline const std::vector<int>& DashPattern(TPenStyle s) {
  static const std::vector<int> dash{18, 6}, dot{3, 3}, dashDot{9, 6, 3, 6}, dashDotDot{9, 3, 3, 3, 3, 3}, none;
  switch (s) {
    case psDash: return dash;
    case psDot: return dot;
    case psDashDot: return dashDot;
    case psDashDotDot: return dashDotDot;
    default: return none;
  }
}

inline bool DashOn(const std::vector<int>& pat, int64_t pos) {
  if (pat.empty()) return true;
  int total = 0;
  for (int v : pat) total += v;
  int64_t p = pos % total;
  for (size_t i = 0; i < pat.size(); ++i) {
    if (p < pat[i]) return (i & 1) == 0;
    p -= pat[i];
  }
  return true;
}

// Liang–Barsky clip of a segment to a rectangle (doubles); false when nothing is left.
inline bool ClipSegment(double& x0, double& y0, double& x1, double& y1, double l, double t, double r, double b) {
  double t0 = 0, t1 = 1, dx = x1 - x0, dy = y1 - y0;
  auto edge = [&](double p, double q) {
    if (p == 0) return q >= 0;
    double u = q / p;
    if (p < 0) { if (u > t1) return false; if (u > t0) t0 = u; }
    else { if (u < t0) return false; if (u < t1) t1 = u; }
    return true;
  };
  if (!edge(-dx, x0 - l) || !edge(dx, r - x0) || !edge(-dy, y0 - t) || !edge(dy, b - y0)) return false;
  double nx0 = x0 + t0 * dx, ny0 = y0 + t0 * dy, nx1 = x0 + t1 * dx, ny1 = y0 + t1 * dy;
  x0 = nx0; y0 = ny0; x1 = nx1; y1 = ny1;
  return true;
}

// Capsule (segment with round ends) as a polygon, counter-clockwise on screen.
inline void AddCapsule(std::vector<TPoint>& pts, std::vector<int>& counts, double x0, double y0, double x1, double y1,
                double r) {
  double ang = std::atan2(y1 - y0, x1 - x0);
  int n = std::clamp(static_cast<int>(r * 2), 4, 24);
  size_t start = pts.size();
  for (int i = 0; i <= n; ++i) {
    double a = ang - kPi / 2 + kPi * i / n;
    pts.push_back(TPoint{ClampCoord(x1 + r * std::cos(a)), ClampCoord(y1 + r * std::sin(a))});
  }
  for (int i = 0; i <= n; ++i) {
    double a = ang + kPi / 2 + kPi * i / n;
    pts.push_back(TPoint{ClampCoord(x0 + r * std::cos(a)), ClampCoord(y0 + r * std::sin(a))});
  }
  counts.push_back(static_cast<int>(pts.size() - start));
}

struct Range {
  int64_t a = 1, b = 0;  // inclusive, empty when a > b
  bool Empty() const { return a > b; }
};

enum ShapeKind { skRect, skRoundRect, skEllipse };
enum ArcKind { akNone, akArc, akPie, akChord };

// Pixels of row y whose centre lies inside the shape grown by d.
inline Range ShapeSpan(int kind, double L, double T, double R, double B, double rx, double ry, int64_t y, double d) {
  Range out;
  double yc = static_cast<double>(y) + 0.5;
  double l = L - d, t = T - d, r = R + d, b = B + d;
  if (r <= l || b <= t) return out;
  if (yc < t || yc >= b) return out;
  double xl = l, xr = r;
  bool strict = false;
  if (kind == skEllipse) {
    double cx = (l + r) / 2, cy = (t + b) / 2, ax = (r - l) / 2, ay = (b - t) / 2;
    double q = (yc - cy) / ay;
    if (q * q >= 1) return out;
    double hw = ax * std::sqrt(1 - q * q);
    xl = cx - hw; xr = cx + hw;
    strict = true;
  } else if (kind == skRoundRect) {
    double ex = std::min(rx + d, (r - l) / 2), ey = std::min(ry + d, (b - t) / 2);
    if (ex > 0 && ey > 0) {
      double dy = 0;
      if (yc < t + ey) dy = t + ey - yc;
      else if (yc > b - ey) dy = yc - (b - ey);
      if (dy > 0) {
        double q = dy / ey;
        double inset = ex - ex * std::sqrt(std::max(0.0, 1 - q * q));
        xl += inset; xr -= inset;
        strict = true;
      }
    }
  }
  // Centre x + ½ inside: left bound inclusive (strictly for curves), right exclusive.
  double lo = xl - 0.5, hi = xr - 0.5;
  out.a = strict ? static_cast<int64_t>(std::floor(lo)) + 1 : static_cast<int64_t>(std::ceil(lo));
  out.b = static_cast<int64_t>(std::ceil(hi)) - 1;
  return out;
}

}  // namespace vx::canvas_detail
