#include <vexora/platform/graphics/Canvas.h>

#include <algorithm>
#include <mutex>
#include <bit>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>

#include <vexora/platform/graphics/FontEngine.h>
#include <vexora/platform/core/Num.h>

namespace vx {

namespace {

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

bool HatchOn(TBrushStyle s, int64_t x, int64_t y, TPoint org) {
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
const std::vector<int>& DashPattern(TPenStyle s) {
  static const std::vector<int> dash{18, 6}, dot{3, 3}, dashDot{9, 6, 3, 6}, dashDotDot{9, 3, 3, 3, 3, 3}, none;
  switch (s) {
    case psDash: return dash;
    case psDot: return dot;
    case psDashDot: return dashDot;
    case psDashDotDot: return dashDotDot;
    default: return none;
  }
}

bool DashOn(const std::vector<int>& pat, int64_t pos) {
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
bool ClipSegment(double& x0, double& y0, double& x1, double& y1, double l, double t, double r, double b) {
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
void AddCapsule(std::vector<TPoint>& pts, std::vector<int>& counts, double x0, double y0, double x1, double y1,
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
Range ShapeSpan(int kind, double L, double T, double R, double B, double rx, double ry, int64_t y, double d) {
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

}  // namespace

TColor TPixelBlock::Pixel(int x, int y) const {
  const uint8_t* row = Row(y);
  switch (Bits) {
    case 1: {
      unsigned i = (row[x >> 3] >> (7 - (x & 7))) & 1;
      return i < Palette.size() ? Palette[i] : (i ? clWhite : clBlack);
    }
    case 4: {
      unsigned i = (x & 1) ? (row[x >> 1] & 15) : (row[x >> 1] >> 4);
      return i < Palette.size() ? Palette[i] : clBlack;
    }
    case 8: {
      unsigned i = row[x];
      return i < Palette.size() ? Palette[i] : clBlack;
    }
    case 16: {
      unsigned v = row[2 * x] | (row[2 * x + 1] << 8);
      unsigned r = (v >> 10) & 31, g = (v >> 5) & 31, b = v & 31;
      return static_cast<TColor>(((r << 3) | (r >> 2)) | (((g << 3) | (g >> 2)) << 8) | (((b << 3) | (b >> 2)) << 16));
    }
    case 32: {
      const uint8_t* p = row + 4 * x;
      return static_cast<TColor>(p[2] | (p[1] << 8) | (p[0] << 16));
    }
    default: {
      const uint8_t* p = row + 3 * x;
      return static_cast<TColor>(p[2] | (p[1] << 8) | (p[0] << 16));
    }
  }
}

TPixelBlock BlockOf(const TBitmap& B) {
  TPixelBlock k;
  k.Width = B.Width();
  k.Height = B.Height();
  k.Bits = B.PixelFormat() == pf1bit ? 1 : 24;
  k.Top = B.Height() > 0 ? B.Scanline(0) : nullptr;
  k.Stride = B.ScanlineStep();
  if (k.Bits == 1) k.Palette = {clBlack, clWhite};
  return k;
}

bool TBitmapTarget::Block(TPixelBlock& Out) {
  if (FBitmap->PixelFormat() != pf1bit && FBitmap->PixelFormat() != pf24bit) FBitmap->SetPixelFormat(pf24bit);
  Out = BlockOf(*FBitmap);
  return true;
}

// ---------------------------------------------------------------------------

TCanvas::TCanvas(TBitmap* B) : FTarget(std::make_unique<TBitmapTarget>(B)) {
  FBitmapTarget = static_cast<TBitmapTarget*>(FTarget.get());
}
TCanvas::TCanvas(std::unique_ptr<TCanvasTarget> T) : FTarget(std::move(T)) {
  FBitmapTarget = dynamic_cast<TBitmapTarget*>(FTarget.get());
}
TCanvas::~TCanvas() = default;

TCanvas* TBitmap::Canvas() {
  if (!FCanvas) {
    InstallBitmapCanvas();
    FCanvas = CanvasFactory(this);
  }
  return FCanvas;
}

// Once only, whichever thread asks first; the others wait for it and then
// see the factory.
void InstallBitmapCanvas() {
  static std::once_flag once;
  std::call_once(once, [] {
    TBitmap::CanvasFactory = [](TBitmap* b) { return new TCanvas(b); };
    TBitmap::CanvasDestroy = [](TCanvas* c) { delete c; };
  });
}

TRect TCanvas::ClipRect() const {
  TRect t = TargetRect();
  return FClip ? IntersectRect(t, FClip->Bounds()) : t;
}

void TCanvas::Prepare() {
  if (!FBitmapTarget) return;
  // The library draws on 1-bit and 24-bit pictures; anything else is made 24-bit first.
  TPixelFormat pf = FBitmapTarget->Bitmap()->PixelFormat();
  if (pf != pf1bit && pf != pf24bit) FBitmapTarget->Bitmap()->SetPixelFormat(pf24bit);
}

bool TCanvas::Visible(int X, int Y) const {
  if (X < 0 || Y < 0 || X >= FTarget->Width() || Y >= FTarget->Height()) return false;
  return !FClip || FClip->Contains(X, Y);
}

void TCanvas::PaintSpan(int Y, int64_t X1, int64_t X2, TColor C, TPenMode Mode) {
  if (Y < 0 || Y >= FTarget->Height()) return;
  int64_t w = FTarget->Width();
  if (X1 < 0) X1 = 0;
  if (X2 > w) X2 = w;
  if (X1 >= X2 || Mode == pmNop) return;
  Prepare();
  C = ColorToRGB(C);
  uint8_t* row = FTarget->Row(Y);
  auto run = [&](int a, int b) {
    if (FTarget->OneBit()) {
      uint8_t p = Grey(C) >= 128 ? 0xFF : 0x00;
      for (int x = a; x < b; ++x) {
        uint8_t mask = static_cast<uint8_t>(0x80 >> (x & 7));
        uint8_t d = (row[x >> 3] & mask) ? 0xFF : 0x00;
        if (Rop2(p, d, Mode) & 1) row[x >> 3] |= mask;
        else row[x >> 3] &= static_cast<uint8_t>(~mask);
      }
      return;
    }
    uint8_t cb = GetBValue(C), cg = GetGValue(C), cr = GetRValue(C);
    uint8_t* p = row + 3 * static_cast<size_t>(a);
    if (Mode == pmCopy) {
      size_t n = static_cast<size_t>(b - a);
      if (n < 16) {
        for (size_t i = 0; i < n; ++i, p += 3) { p[0] = cb; p[1] = cg; p[2] = cr; }
        return;
      }
      // Long runs: one pixel, then the filled part copied onto the rest in doubling steps.
      p[0] = cb; p[1] = cg; p[2] = cr;
      size_t done = 3, total = n * 3;
      while (done < total) {
        size_t k = std::min(done, total - done);
        std::memcpy(p + done, p, k);
        done += k;
      }
      return;
    }
    for (int x = a; x < b; ++x, p += 3) {
      p[0] = Rop2(cb, p[0], Mode); p[1] = Rop2(cg, p[1], Mode); p[2] = Rop2(cr, p[2], Mode);
    }
  };
  if (FClip) ForEachClipped(*FClip, Y, static_cast<int>(X1), static_cast<int>(X2), run);
  else run(static_cast<int>(X1), static_cast<int>(X2));
}

void TCanvas::FillSpans(int Y, int64_t X1, int64_t X2) {
  TBrushStyle s = FBrush.Style();
  if (s == bsClear) return;
  TPenMode mode = FPen.Mode();
  if (s == bsSolid) {
    PaintSpan(Y, X1, X2, FBrush.Color(), mode);
    return;
  }
  X1 = std::max<int64_t>(X1, 0);
  X2 = std::min<int64_t>(X2, FTarget->Width());
  int64_t runStart = -1;
  for (int64_t x = X1; x <= X2; ++x) {
    bool on = x < X2 && HatchOn(s, x, Y, FBrushOrigin);
    if (on && runStart < 0) runStart = x;
    if (!on && runStart >= 0) { PaintSpan(Y, runStart, x, FBrush.Color(), mode); runStart = -1; }
  }
}

void TCanvas::BlendPixel(int X, int Y, TColor C, int Coverage) {
  if (Coverage <= 0 || !Visible(X, Y)) return;
  uint8_t* row = FTarget->Row(Y);
  if (FTarget->OneBit()) {
    if (Coverage < 128) return;
    uint8_t mask = static_cast<uint8_t>(0x80 >> (X & 7));
    if (Grey(C) >= 128) row[X >> 3] |= mask;
    else row[X >> 3] &= static_cast<uint8_t>(~mask);
    return;
  }
  uint8_t* p = row + 3 * static_cast<size_t>(X);
  uint8_t c[3] = {GetBValue(C), GetGValue(C), GetRValue(C)};
  for (int i = 0; i < 3; ++i)
    p[i] = static_cast<uint8_t>(p[i] + ((static_cast<int>(c[i]) - p[i]) * Coverage + 127) / 255);
}

// ------------------------------------------------------------------ lines

void WalkLine(int64_t X0, int64_t Y0, int64_t X1, int64_t Y1, const TRect& Clip,
              const std::function<void(int X, int Y, int64_t Step)>& F) {
  int64_t dx = X1 - X0, dy = Y1 - Y0;
  int64_t adx = dx < 0 ? -dx : dx, ady = dy < 0 ? -dy : dy;
  int64_t n = std::max(adx, ady);
  if (n == 0 || Clip.IsEmpty()) return;
  bool xMajor = adx >= ady;
  int64_t sMajor = xMajor ? (dx < 0 ? -1 : 1) : (dy < 0 ? -1 : 1);
  int64_t major0 = xMajor ? X0 : Y0, minor0 = xMajor ? Y0 : X0;
  int64_t dMinor = xMajor ? dy : dx, aMajor = n;
  // Minor coordinate at step i: minor0 + round(i·dMinor / aMajor), halves
  // rounded up; the product needs more than 64 bits for the longest lines.
  auto minorAt = [&](int64_t i) {
    __int128 num = static_cast<__int128>(2) * i * dMinor + aMajor, den = static_cast<__int128>(2) * aMajor;
    __int128 q = num / den;
    if ((num % den != 0) && (num < 0)) --q;
    return minor0 + static_cast<int64_t>(q);
  };
  // Steps whose major coordinate lies inside the clip.
  int64_t lo0 = xMajor ? Clip.Left : Clip.Top, hi0 = static_cast<int64_t>(xMajor ? Clip.Right : Clip.Bottom) - 1;
  int64_t iA, iB;
  if (sMajor > 0) { iA = lo0 - major0; iB = hi0 - major0; }
  else { iA = major0 - hi0; iB = major0 - lo0; }
  iA = std::max<int64_t>(iA, 0);
  iB = std::min<int64_t>(iB, n - 1);
  // Narrow further by the minor clip (conservatively, then test each pixel).
  if (dMinor != 0 && iA <= iB) {
    double mlo = (xMajor ? Clip.Top : Clip.Left) - 1.0, mhi = static_cast<double>(xMajor ? Clip.Bottom : Clip.Right);
    double f = static_cast<double>(aMajor) / static_cast<double>(dMinor);
    double ia = (mlo - static_cast<double>(minor0)) * f, ib = (mhi - static_cast<double>(minor0)) * f;
    if (ia > ib) std::swap(ia, ib);
    if (ia > static_cast<double>(iA)) iA = static_cast<int64_t>(std::max(ia - 2, static_cast<double>(iA)));
    if (ib < static_cast<double>(iB)) iB = static_cast<int64_t>(std::min(ib + 2, static_cast<double>(iB)));
  }
  for (int64_t i = iA; i <= iB; ++i) {
    int64_t mj = major0 + sMajor * i, mn = minorAt(i);
    int64_t x = xMajor ? mj : mn, y = xMajor ? mn : mj;
    if (x < Clip.Left || x >= Clip.Right || y < Clip.Top || y >= Clip.Bottom) continue;
    F(static_cast<int>(x), static_cast<int>(y), i);
  }
}

void LineDDA(int X1, int Y1, int X2, int Y2, const TRect& Clip, const std::function<void(int X, int Y, int64_t Step)>& F) {
  WalkLine(X1, Y1, X2, Y2, Clip, F);
}

void TCanvas::DrawSeg(int64_t X0, int64_t Y0, int64_t X1, int64_t Y1) {
  int64_t dx = X1 - X0, dy = Y1 - Y0;
  int64_t n = std::max(dx < 0 ? -dx : dx, dy < 0 ? -dy : dy);
  if (n == 0) return;
  const std::vector<int>& pat = DashPattern(FPen.Style());
  TColor col = FPen.Color();
  TPenMode mode = FPen.Mode();
  int64_t base = FDashPos;
  WalkLine(X0, Y0, X1, Y1, ClipRect(), [&](int x, int y, int64_t i) {
    if (DashOn(pat, base + i)) PaintSpan(y, x, static_cast<int64_t>(x) + 1, col, mode);
  });
  FDashPos += n;
}

void TCanvas::WideSegments(const TPoint* Pts, int Count, bool Closed) {
  if (Count < 1) return;
  double r = FPen.Width() / 2.0;
  TRect c = ClipRect();
  if (c.IsEmpty()) return;
  double m = r + 2;
  std::vector<TPoint> pts;
  std::vector<int> counts;
  int segs = Closed ? Count : Count - 1;
  if (Count == 1) segs = 0;
  for (int i = 0; i < segs; ++i) {
    const TPoint& a = Pts[i];
    const TPoint& b = Pts[(i + 1) % Count];
    double x0 = a.X + 0.5, y0 = a.Y + 0.5, x1 = b.X + 0.5, y1 = b.Y + 0.5;
    if (!ClipSegment(x0, y0, x1, y1, c.Left - m, c.Top - m, c.Right + m, c.Bottom + m)) continue;
    AddCapsule(pts, counts, x0, y0, x1, y1, r);
  }
  if (counts.empty()) return;
  TColor col = FPen.Color();
  TPenMode mode = FPen.Mode();
  TSpanLambda sink([&](int y, int x1, int x2) { PaintSpan(y, x1, x2, col, mode); });
  RasterizePolyPolygon(pts.data(), counts.data(), counts.size(), pfmWinding, c, sink);
}

void TCanvas::MoveTo(int X, int Y) { SetPenPos(TPoint{X, Y}); }

void TCanvas::LineTo(int X, int Y) {
  if (FPen.Style() != psClear) {
    if (FPen.Width() > 1) {
      TPoint seg[2] = {FPenPos, TPoint{X, Y}};
      WideSegments(seg, 2, false);
    } else {
      DrawSeg(FPenPos.X, FPenPos.Y, X, Y);
    }
  }
  FPenPos = TPoint{X, Y};
  Changed();
}

void TCanvas::Polyline(const TPoint* Pts, int Count) {
  if (!Pts || Count < 2 || FPen.Style() == psClear) return;
  if (FPen.Width() > 1) {
    WideSegments(Pts, Count, false);
  } else {
    FDashPos = 0;
    for (int i = 0; i + 1 < Count; ++i) DrawSeg(Pts[i].X, Pts[i].Y, Pts[i + 1].X, Pts[i + 1].Y);
  }
  Changed();
}

void TCanvas::PolyPolyline(const TPoint* Pts, const int* Counts, int NPolys) {
  if (!Pts || !Counts) return;
  const TPoint* p = Pts;
  for (int i = 0; i < NPolys; ++i) {
    if (Counts[i] <= 0) continue;
    Polyline(p, Counts[i]);
    p += Counts[i];
  }
}

void TCanvas::Polygon(const TPoint* Pts, int Count) {
  if (!Pts || Count < 2) return;
  PolyPolygon(Pts, &Count, 1);
}

void TCanvas::PolyPolygon(const TPoint* Pts, const int* Counts, int NPolys) {
  if (!Pts || !Counts || NPolys <= 0) return;
  TRect c = ClipRect();
  if (FBrush.Style() != bsClear && !c.IsEmpty()) {
    TSpanLambda sink([&](int y, int x1, int x2) { FillSpans(y, x1, x2); });
    RasterizePolyPolygon(Pts, Counts, static_cast<size_t>(NPolys), FFillMode, c, sink);
  }
  if (FPen.Style() != psClear) {
    const TPoint* p = Pts;
    for (int k = 0; k < NPolys; ++k) {
      int n = Counts[k];
      if (n <= 0) continue;
      if (FPen.Width() > 1) {
        WideSegments(p, n, true);
      } else {
        FDashPos = 0;
        for (int i = 0; i < n; ++i) DrawSeg(p[i].X, p[i].Y, p[(i + 1) % n].X, p[(i + 1) % n].Y);
      }
      p += n;
    }
  }
  Changed();
}

// ----------------------------------------------------------------- shapes

// Draws a rectangle, rounded rectangle or ellipse (Kind), optionally cut to
// an arc, pie or chord (Angles: kind, start, sweep, centre x, y and the two
// end points).
void TCanvas::ShapeRows(int Kind, double L, double T, double R, double B, double Rx, double Ry,
                        const double* Angles) {
  if (R < L) std::swap(L, R);
  if (B < T) std::swap(T, B);
  TRect c = ClipRect();
  if (c.IsEmpty()) return;
  bool pen = FPen.Style() != psClear;
  int w = std::max(1, FPen.Width());
  int arc = Angles ? static_cast<int>(Angles[0]) : akNone;
  double dOut = 0, dIn = 0;
  if (pen) {
    if (FPen.Style() == psInsideFrame) { dOut = 0; dIn = -(w - 1); }
    else { dOut = (w - 1) / 2.0; dIn = -(w - 1) / 2.0; }
  } else if (arc == akNone) {
    // Without a pen the filled area ends one pixel short on the right and bottom.
    R -= 1; B -= 1;
  }
  bool fill = FBrush.Style() != bsClear && arc != akArc;
  double cx = (L + R) / 2, cy = (T + B) / 2;
  auto angleOf = [&](double px, double py) { return std::atan2(cy - py, px - cx); };
  auto inSweep = [&](double px, double py) {
    if (!Angles || Angles[2] <= 0) return true;
    double a = angleOf(px, py) - Angles[1];
    a = std::fmod(a, 2 * kPi);
    if (a < 0) a += 2 * kPi;
    return a <= Angles[2];
  };
  // Chord: inside when on the arc's side of the line between the end points.
  auto chordSide = [&](double px, double py) {
    if (!Angles || Angles[2] <= 0) return true;
    double sx = Angles[3], sy = Angles[4], ex = Angles[5], ey = Angles[6];
    double mid = Angles[1] + Angles[2] / 2;
    double mx = cx + (R - L) / 2 * std::cos(mid), my = cy - (B - T) / 2 * std::sin(mid);
    double ref = (ex - sx) * (my - sy) - (ey - sy) * (mx - sx);
    double v = (ex - sx) * (py - sy) - (ey - sy) * (px - sx);
    return (ref >= 0) == (v >= 0);
  };
  double m = std::max(0.0, dOut) + 1;
  int64_t y0 = std::max<int64_t>(c.Top, static_cast<int64_t>(std::floor(T - m)));
  int64_t y1 = std::min<int64_t>(c.Bottom, static_cast<int64_t>(std::ceil(B + m)) + 1);
  TColor pc = FPen.Color();
  TPenMode mode = FPen.Mode();
  auto paintFiltered = [&](int64_t y, int64_t a, int64_t b, bool isPen) {
    a = std::max<int64_t>(a, c.Left);
    b = std::min<int64_t>(b, c.Right - 1);
    if (a > b) return;
    if (arc == akNone) {
      if (isPen) PaintSpan(static_cast<int>(y), a, b + 1, pc, mode);
      else FillSpans(static_cast<int>(y), a, b + 1);
      return;
    }
    int64_t start = -1;
    for (int64_t x = a; x <= b + 1; ++x) {
      bool on = false;
      if (x <= b) {
        double px = x + 0.5, py = y + 0.5;
        on = (arc == akChord && !isPen) ? chordSide(px, py) : inSweep(px, py);
      }
      if (on && start < 0) start = x;
      if (!on && start >= 0) {
        if (isPen) PaintSpan(static_cast<int>(y), start, x, pc, mode);
        else FillSpans(static_cast<int>(y), start, x);
        start = -1;
      }
    }
  };
  for (int64_t y = y0; y < y1; ++y) {
    Range outer = ShapeSpan(Kind, L, T, R, B, Rx, Ry, y, pen ? dOut : 0);
    if (outer.Empty()) continue;
    Range inner;
    if (pen) {
      Range up = ShapeSpan(Kind, L, T, R, B, Rx, Ry, y - 1, dIn), mid = ShapeSpan(Kind, L, T, R, B, Rx, Ry, y, dIn),
            dn = ShapeSpan(Kind, L, T, R, B, Rx, Ry, y + 1, dIn);
      if (!up.Empty() && !mid.Empty() && !dn.Empty()) {
        inner.a = std::max({up.a, mid.a + 1, dn.a});
        inner.b = std::min({up.b, mid.b - 1, dn.b});
      }
      inner.a = std::max(inner.a, outer.a);
      inner.b = std::min(inner.b, outer.b);
    } else {
      inner = outer;
    }
    if (fill && !inner.Empty()) paintFiltered(y, inner.a, inner.b, false);
    if (pen) {
      if (inner.Empty()) paintFiltered(y, outer.a, outer.b, true);
      else {
        if (outer.a < inner.a) paintFiltered(y, outer.a, inner.a - 1, true);
        if (inner.b < outer.b) paintFiltered(y, inner.b + 1, outer.b, true);
      }
    }
  }
}

void TCanvas::Rectangle(int X1, int Y1, int X2, int Y2) {
  ShapeRows(skRect, X1, Y1, X2, Y2, 0, 0, nullptr);
  Changed();
}

void TCanvas::RoundRect(int X1, int Y1, int X2, int Y2, int W, int H) {
  ShapeRows(skRoundRect, X1, Y1, X2, Y2, std::abs(W) / 2.0, std::abs(H) / 2.0, nullptr);
  Changed();
}

void TCanvas::Ellipse(int X1, int Y1, int X2, int Y2) {
  ShapeRows(skEllipse, X1, Y1, X2, Y2, 0, 0, nullptr);
  Changed();
}

void TCanvas::ArcLike(int Kind, int X1, int Y1, int X2, int Y2, int X3, int Y3, int X4, int Y4) {
  double L = std::min(X1, X2), R = std::max(X1, X2), T = std::min(Y1, Y2), B = std::max(Y1, Y2);
  double cx = (L + R) / 2, cy = (T + B) / 2, ax = (R - L) / 2, ay = (B - T) / 2;
  double s = std::atan2(cy - Y3, X3 - cx), e = std::atan2(cy - Y4, X4 - cx);
  double sweep = std::fmod(e - s, 2 * kPi);
  if (sweep < 0) sweep += 2 * kPi;
  if (sweep == 0) sweep = 2 * kPi;
  auto onEllipse = [&](double a, double& px, double& py) {
    double ca = std::cos(a), sa = std::sin(a);
    double k = (ax > 0 && ay > 0) ? 1 / std::sqrt((ca / ax) * (ca / ax) + (sa / ay) * (sa / ay)) : 0;
    px = cx + k * ca; py = cy - k * sa;
  };
  double sx, sy, ex, ey;
  onEllipse(s, sx, sy);
  onEllipse(e, ex, ey);
  double angles[7] = {static_cast<double>(Kind), s, sweep, sx, sy, ex, ey};
  ShapeRows(skEllipse, L, T, R, B, 0, 0, angles);
  if (FPen.Style() != psClear && sweep < 2 * kPi) {
    auto seg = [&](double ax0, double ay0, double ax1, double ay1) {
      TPoint p[2] = {TPoint{ClampCoord(std::floor(ax0)), ClampCoord(std::floor(ay0))},
                     TPoint{ClampCoord(std::floor(ax1)), ClampCoord(std::floor(ay1))}};
      if (FPen.Width() > 1) WideSegments(p, 2, false);
      else { FDashPos = 0; DrawSeg(p[0].X, p[0].Y, p[1].X, p[1].Y); }
    };
    if (Kind == akPie) { seg(cx, cy, sx, sy); seg(ex, ey, cx, cy); }
    if (Kind == akChord) seg(ex, ey, sx, sy);
  }
  Changed();
}

void TCanvas::Arc(int X1, int Y1, int X2, int Y2, int X3, int Y3, int X4, int Y4) {
  ArcLike(akArc, X1, Y1, X2, Y2, X3, Y3, X4, Y4);
}
void TCanvas::Pie(int X1, int Y1, int X2, int Y2, int X3, int Y3, int X4, int Y4) {
  ArcLike(akPie, X1, Y1, X2, Y2, X3, Y3, X4, Y4);
}
void TCanvas::Chord(int X1, int Y1, int X2, int Y2, int X3, int Y3, int X4, int Y4) {
  ArcLike(akChord, X1, Y1, X2, Y2, X3, Y3, X4, Y4);
}

void TCanvas::FillRect(const TRect& R) {
  TRect r = R;
  if (r.Right < r.Left) std::swap(r.Left, r.Right);
  if (r.Bottom < r.Top) std::swap(r.Top, r.Bottom);
  TRect v = IntersectRect(r, ClipRect());
  if (v.IsEmpty() || FBrush.Style() == bsClear) return;
  // Fills ignore the pen's raster mode.
  TPenMode keep = FPen.Mode();
  FPen.SetMode(pmCopy);
  for (int y = v.Top; y < v.Bottom; ++y) FillSpans(y, v.Left, v.Right);
  FPen.SetMode(keep);
  Changed();
}

void TCanvas::FrameRect(const TRect& R) {
  TRect r = R;
  if (r.Right < r.Left) std::swap(r.Left, r.Right);
  if (r.Bottom < r.Top) std::swap(r.Top, r.Bottom);
  if (r.IsEmpty() || FBrush.Style() == bsClear) return;
  TColor col = FBrush.Color();
  TRect c = ClipRect();
  int64_t y0 = std::max(r.Top, c.Top), y1 = std::min(r.Bottom, c.Bottom);
  for (int64_t y = y0; y < y1; ++y) {
    if (y == r.Top || y == r.Bottom - 1) PaintSpan(static_cast<int>(y), r.Left, r.Right, col, pmCopy);
    else {
      PaintSpan(static_cast<int>(y), r.Left, static_cast<int64_t>(r.Left) + 1, col, pmCopy);
      PaintSpan(static_cast<int>(y), static_cast<int64_t>(r.Right) - 1, r.Right, col, pmCopy);
    }
  }
  Changed();
}

TColor TCanvas::Pixels(int X, int Y) {
  if (X < 0 || Y < 0 || X >= FTarget->Width() || Y >= FTarget->Height()) return clNone;
  TPixelBlock b;
  if (!FTarget->Block(b)) return clNone;
  return b.Pixel(X, Y);
}

void TCanvas::SetPixels(int X, int Y, TColor C) {
  if (!Visible(X, Y)) return;
  PaintSpan(Y, X, static_cast<int64_t>(X) + 1, C, pmCopy);
  Changed();
}

// --------------------------------------------------------------- pictures

void TCanvas::PatBlt(const TRect& Dest, TCopyMode Mode) {
  TRect r = Dest;
  if (r.Right < r.Left) std::swap(r.Left, r.Right);
  if (r.Bottom < r.Top) std::swap(r.Top, r.Bottom);
  TRect v = IntersectRect(r, ClipRect());
  if (v.IsEmpty()) return;
  Prepare();
  uint8_t code = static_cast<uint8_t>(Mode >> 16);
  TColor pc = ColorToRGB(FBrush.Color());
  bool one = FTarget->OneBit();
  for (int y = v.Top; y < v.Bottom; ++y) {
    uint8_t* row = FTarget->Row(y);
    for (int x = v.Left; x < v.Right; ++x) {
      if (FClip && !FClip->Contains(x, y)) continue;
      bool brushOn = FBrush.Style() == bsSolid || (FBrush.Style() != bsClear && HatchOn(FBrush.Style(), x, y, FBrushOrigin));
      TColor p = brushOn ? pc : (FBrush.Style() == bsClear ? clBlack : clWhite);
      if (one) {
        uint8_t mask = static_cast<uint8_t>(0x80 >> (x & 7));
        uint8_t d = (row[x >> 3] & mask) ? 0xFF : 0;
        uint8_t pv = Grey(p) >= 128 ? 0xFF : 0;
        if (Rop3(pv, 0, d, code) & 1) row[x >> 3] |= mask; else row[x >> 3] &= static_cast<uint8_t>(~mask);
      } else {
        uint8_t* q = row + 3 * x;
        uint8_t pv[3] = {GetBValue(p), GetGValue(p), GetRValue(p)};
        for (int i = 0; i < 3; ++i) q[i] = Rop3(pv[i], 0, q[i], code);
      }
    }
  }
  Changed();
}

// ------------------------------------------------- nearest-pixel shortcuts

namespace {

// Nearest source position for Count target positions starting Off steps
// past the target origin: floor((2i + 1)·S / 2D), the centre rule, stepped
// with a running remainder instead of a division per position. Positions
// outside [0, Limit) come out as -1.
void NearestMap(int64_t Off, size_t Count, int64_t S, int64_t D, bool Flip, int64_t Base, int64_t Limit, int* Out) {
  int64_t den = 2 * D, step = 2 * S;
  __int128 n0 = static_cast<__int128>(2 * Off + 1) * S;
  int64_t q = static_cast<int64_t>(n0 / den), r = static_cast<int64_t>(n0 % den);
  int64_t qs = step / den, rs = step % den;
  for (size_t i = 0; i < Count; ++i) {
    int64_t s = Base + (Flip ? S - 1 - q : q);
    Out[i] = (s >= 0 && s < Limit) ? static_cast<int>(s) : -1;
    q += qs;
    r += rs;
    if (r >= den) { r -= den; ++q; }
  }
}

// Pixels travel as 0x00RRGGBB words whose low three bytes are the stored
// blue, green, red; a four-byte store may run one byte into the next
// pixel, which is written afterwards.
inline void Put3(uint8_t* d, uint32_t v) {
  d[0] = static_cast<uint8_t>(v);
  d[1] = static_cast<uint8_t>(v >> 8);
  d[2] = static_cast<uint8_t>(v >> 16);
}
inline void Put4(uint8_t* d, uint32_t v) {
  if constexpr (std::endian::native == std::endian::little) std::memcpy(d, &v, 4);
  else Put3(d, v);
}
inline uint32_t Get3(const uint8_t* s) { return s[0] | (s[1] << 8) | (static_cast<uint32_t>(s[2]) << 16); }

struct Fetch24 {
  const uint8_t* Row;
  uint32_t operator()(int x) const { return Get3(Row + 3 * static_cast<ptrdiff_t>(x)); }
};
struct Fetch1 {
  const uint8_t* Row;
  const uint32_t* Pal;
  uint32_t operator()(int x) const { return Pal[(Row[x >> 3] >> (7 - (x & 7))) & 1]; }
};

// Target pixels D[0 .. N) from source columns Map[0 .. N).
template <class F>
void GatherSpan(uint8_t* D, const int* Map, int N, F Fetch) {
  for (int i = 0; i + 1 < N; ++i, D += 3) Put4(D, Fetch(Map[i]));
  if (N > 0) Put3(D, Fetch(Map[N - 1]));
}

// Count source pixels from Sx on, KK target pixels each, none of them
// holding the span's last pixel.
template <int KK, class F>
void ReplicateWhole(uint8_t*& D, int& Sx, int64_t Count, int64_t K, F Fetch) {
  int64_t k = KK ? KK : K;
  for (int64_t j = 0; j < Count; ++j) {
    uint32_t v = Fetch(Sx++);
    for (int64_t i = 0; i < k; ++i) Put4(D + 3 * i, v);
    D += 3 * k;
  }
}

// N target pixels from source columns Sx, Sx + 1, …, each K wide; the first
// one has only First pixels left in this span.
template <class F>
void ReplicateSpan(uint8_t* D, int Sx, int64_t First, int64_t K, int64_t N, F Fetch) {
  // C pixels of one source pixel; the span's last pixel must not spill into what follows it.
  auto part = [&](int64_t C, bool Last) {
    uint32_t v = Fetch(Sx++);
    for (int64_t i = Last ? 1 : 0; i < C; ++i, D += 3) Put4(D, v);
    if (Last) Put3(D, v);
  };
  int64_t c = std::min(First, N);
  N -= c;
  part(c, N == 0);
  if (N == 0) return;
  int64_t whole = (N - 1) / K;
  switch (K) {
    case 2: ReplicateWhole<2>(D, Sx, whole, K, Fetch); break;
    case 3: ReplicateWhole<3>(D, Sx, whole, K, Fetch); break;
    case 4: ReplicateWhole<4>(D, Sx, whole, K, Fetch); break;
    default: ReplicateWhole<0>(D, Sx, whole, K, Fetch); break;
  }
  part(N - whole * K, true);
}

// What one plain-copy stretch onto a 24-bit target needs for every row.
struct TNearestCopy {
  enum TKind { kGather, kIdentity, kReplicate } Kind = kGather;
  const TPixelBlock* Src = nullptr;
  const int* Map = nullptr;  // source column per visible target column
  int64_t Vx0 = 0;           // first visible target column
  int64_t Dl = 0;            // target column of the source rectangle's left edge
  int64_t K = 1;             // target pixels per source pixel when replicating
  uint32_t Pal[2] = {0, 0};  // 1-bit source colours
  std::vector<uint8_t> Expand;  // 1-bit source byte -> eight target pixels

  void Prepare() {
    if (Src->Bits != 1) return;
    for (unsigned i = 0; i < 2; ++i) {
      TColor c = i < Src->Palette.size() ? Src->Palette[i] : (i ? clWhite : clBlack);
      Pal[i] = GetBValue(c) | (GetGValue(c) << 8) | (static_cast<uint32_t>(GetRValue(c)) << 16);
    }
    if (Kind != kIdentity) return;
    Expand.resize(256 * 24);
    for (int b = 0; b < 256; ++b)
      for (int j = 0; j < 8; ++j) Put3(&Expand[static_cast<size_t>(b) * 24 + 3 * j], Pal[(b >> (7 - j)) & 1]);
  }

  // Target columns [A, B) of row D from source row S; every column in the
  // range has a source pixel.
  void Span(const uint8_t* S, uint8_t* D, int A, int B) const {
    const int* m = Map + (A - Vx0);
    int n = B - A, sx = m[0];
    uint8_t* d = D + 3 * static_cast<ptrdiff_t>(A);
    bool one = Src->Bits == 1;
    switch (Kind) {
      case kIdentity:
        if (!one) {
          std::memcpy(d, S + 3 * static_cast<ptrdiff_t>(sx), static_cast<size_t>(n) * 3);
          return;
        }
        for (; n > 0 && (sx & 7); --n, ++sx, d += 3) Put3(d, Fetch1{S, Pal}(sx));
        for (; n >= 8; n -= 8, sx += 8, d += 24) std::memcpy(d, &Expand[static_cast<size_t>(S[sx >> 3]) * 24], 24);
        for (; n > 0; --n, ++sx, d += 3) Put3(d, Fetch1{S, Pal}(sx));
        return;
      case kReplicate: {
        int64_t first = K - (A - Dl) % K;
        if (one) ReplicateSpan(d, sx, first, K, n, Fetch1{S, Pal});
        else ReplicateSpan(d, sx, first, K, n, Fetch24{S});
        return;
      }
      case kGather:
        if (one) GatherSpan(d, m, n, Fetch1{S, Pal});
        else GatherSpan(d, m, n, Fetch24{S});
        return;
    }
  }
};

// Bytes spanned by a block's rows.
void BlockExtent(const TPixelBlock& B, uintptr_t& Lo, uintptr_t& Hi) {
  uintptr_t top = reinterpret_cast<uintptr_t>(B.Top);
  ptrdiff_t last = B.Stride * static_cast<ptrdiff_t>(B.Height - 1);
  uintptr_t rowBytes = (static_cast<uintptr_t>(B.Width) * static_cast<uintptr_t>(B.Bits) + 7) / 8;
  Lo = last < 0 ? top - static_cast<uintptr_t>(-last) : top;
  Hi = (last < 0 ? top : top + static_cast<uintptr_t>(last)) + rowBytes;
}

}  // namespace

void TCanvas::StretchImpl(const TRect& Dest, const TPixelBlock& Src, const TRect& SrcRect, TCopyMode Mode,
                          bool Shortcuts) {
  int64_t dl = Dest.Left, dt = Dest.Top, dw = static_cast<int64_t>(Dest.Right) - Dest.Left,
          dh = static_cast<int64_t>(Dest.Bottom) - Dest.Top;
  int64_t sl = SrcRect.Left, st = SrcRect.Top, sw = static_cast<int64_t>(SrcRect.Right) - SrcRect.Left,
          sh = static_cast<int64_t>(SrcRect.Bottom) - SrcRect.Top;
  if (dw == 0 || dh == 0 || sw == 0 || sh == 0 || !Src.Top || Src.Width <= 0 || Src.Height <= 0) return;
  // A negative extent on one side only mirrors the picture.
  bool flipX = (dw < 0) != (sw < 0), flipY = (dh < 0) != (sh < 0);
  if (dw < 0) { dl += dw; dw = -dw; }
  if (dh < 0) { dt += dh; dh = -dh; }
  if (sw < 0) { sl += sw; sw = -sw; }
  if (sh < 0) { st += sh; sh = -sh; }
  uint8_t code = static_cast<uint8_t>(Mode >> 16);
  TRect c = ClipRect();
  int64_t vx0 = std::max<int64_t>(dl, c.Left), vx1 = std::min<int64_t>(dl + dw, c.Right);
  int64_t vy0 = std::max<int64_t>(dt, c.Top), vy1 = std::min<int64_t>(dt + dh, c.Bottom);
  if (vx0 >= vx1 || vy0 >= vy1) return;

  // Area averaging when reducing, through the installed resampler.
  if (FStretchMode == smHalftone && HalftoneStretchHook && dw <= sw && dh <= sh && (dw < sw || dh < sh) && !flipX &&
      !flipY) {
    int64_t cl = std::max<int64_t>(sl, 0), ct = std::max<int64_t>(st, 0);
    int64_t cr = std::min<int64_t>(sl + sw, Src.Width), cb = std::min<int64_t>(st + sh, Src.Height);
    if (cl < cr && ct < cb && (cr - cl) * (cb - ct) <= (int64_t(1) << 28)) {
      TBitmap tmp(static_cast<int>(cr - cl), static_cast<int>(cb - ct), Src.Bits == 1 ? pf1bit : pf24bit);
      for (int y = 0; y < tmp.Height(); ++y) {
        if (Src.Bits == 24) {
          std::memcpy(tmp.Scanline(y), Src.Row(static_cast<int>(ct + y)) + 3 * cl, static_cast<size_t>(tmp.Width()) * 3);
          continue;
        }
        for (int x = 0; x < tmp.Width(); ++x)
          tmp.SetPixel(x, y, Src.Pixel(static_cast<int>(cl + x), static_cast<int>(ct + y)));
      }
      // Target size of the part of the source that exists.
      int64_t tw = std::max<int64_t>(1, MulDiv128(cr - cl, dw, sw)), th = std::max<int64_t>(1, MulDiv128(cb - ct, dh, sh));
      TBitmap out;
      if (HalftoneStretchHook(tmp, TRect{0, 0, tmp.Width(), tmp.Height()}, static_cast<int>(tw),
                              static_cast<int>(th), out) &&
          out.Width() > 0 && out.Height() > 0) {
        TStretchMode keep = FStretchMode;
        FStretchMode = smColorOnColor;
        int64_t ox = dl + MulDiv128(cl - sl, dw, sw), oy = dt + MulDiv128(ct - st, dh, sh);
        StretchImpl(TRect{Sat(ox), Sat(oy), Sat(ox + out.Width()), Sat(oy + out.Height())}, BlockOf(out),
                    TRect{0, 0, out.Width(), out.Height()}, Mode, Shortcuts);
        FStretchMode = keep;
        return;
      }
    }
  }

  bool one = FTarget->OneBit();
  if (FBitmapTarget) {
    TPixelFormat pf = FBitmapTarget->Bitmap()->PixelFormat();
    if (pf != pf1bit && pf != pf24bit) { FBitmapTarget->Bitmap()->SetPixelFormat(pf24bit); one = false; }
  }
  if (Shortcuts && !one && code == 0xCC && (Src.Bits == 24 || Src.Bits == 1)) {
    // A picture drawn onto itself reads pixels the copy has already changed;
    // only the pixel-by-pixel order below gives that its meaning.
    TPixelBlock dst;
    bool apart = FTarget->Block(dst) && dst.Top && dst.Height > 0;
    if (apart) {
      uintptr_t sl0, sh0, dl0, dh0;
      BlockExtent(Src, sl0, sh0);
      BlockExtent(dst, dl0, dh0);
      apart = sh0 <= dl0 || dh0 <= sl0;
    }
    if (apart) {
      NearestCopyRows(vx0, vx1, vy0, vy1, dl, dt, dw, dh, sl, st, sw, sh, flipX, flipY, Src);
      Changed();
      return;
    }
  }

  // Nearest source column of each visible target column (-1: outside the source).
  std::vector<int> xmap(static_cast<size_t>(vx1 - vx0));
  for (int64_t x = vx0; x < vx1; ++x) {
    int64_t u = MulDiv128(2 * (x - dl) + 1, sw, 2 * dw);
    if (flipX) u = sw - 1 - u;
    int64_t sx = sl + u;
    xmap[static_cast<size_t>(x - vx0)] = (sx >= 0 && sx < Src.Width) ? static_cast<int>(sx) : -1;
  }
  TColor pc = ColorToRGB(FBrush.Color());
  uint8_t pv[3] = {GetBValue(pc), GetGValue(pc), GetRValue(pc)};
  uint8_t pbit = Grey(pc) >= 128 ? 0xFF : 0;
  bool plainCopy = !one && Src.Bits == 24 && code == 0xCC;
  for (int64_t y = vy0; y < vy1; ++y) {
    int64_t v = MulDiv128(2 * (y - dt) + 1, sh, 2 * dh);
    if (flipY) v = sh - 1 - v;
    int64_t sy = st + v;
    if (sy < 0 || sy >= Src.Height) continue;
    const uint8_t* srow = Src.Row(static_cast<int>(sy));
    uint8_t* drow = FTarget->Row(static_cast<int>(y));
    auto run = [&](int a, int b) {
      if (plainCopy) {
        for (int x = a; x < b; ++x) {
          int sx = xmap[static_cast<size_t>(x - vx0)];
          if (sx < 0) continue;
          const uint8_t* s = srow + 3 * sx;
          uint8_t* d = drow + 3 * x;
          d[0] = s[0]; d[1] = s[1]; d[2] = s[2];
        }
        return;
      }
      for (int x = a; x < b; ++x) {
        int sx = xmap[static_cast<size_t>(x - vx0)];
        if (sx < 0) continue;
        TColor s = Src.Pixel(sx, static_cast<int>(sy));
        if (one) {
          uint8_t mask = static_cast<uint8_t>(0x80 >> (x & 7));
          uint8_t d = (drow[x >> 3] & mask) ? 0xFF : 0;
          uint8_t sv = Grey(s) >= 128 ? 0xFF : 0;
          if (Rop3(pbit, sv, d, code) & 1) drow[x >> 3] |= mask;
          else drow[x >> 3] &= static_cast<uint8_t>(~mask);
        } else {
          uint8_t* d = drow + 3 * x;
          uint8_t sv[3] = {GetBValue(s), GetGValue(s), GetRValue(s)};
          if (code == 0xCC) { d[0] = sv[0]; d[1] = sv[1]; d[2] = sv[2]; }
          else for (int i = 0; i < 3; ++i) d[i] = Rop3(pv[i], sv[i], d[i], code);
        }
      }
    };
    if (FClip) ForEachClipped(*FClip, static_cast<int>(y), static_cast<int>(vx0), static_cast<int>(vx1), run);
    else run(static_cast<int>(vx0), static_cast<int>(vx1));
  }
  Changed();
}

void TCanvas::NearestCopyRows(int64_t Vx0, int64_t Vx1, int64_t Vy0, int64_t Vy1, int64_t Dl, int64_t Dt, int64_t Dw,
                              int64_t Dh, int64_t Sl, int64_t St, int64_t Sw, int64_t Sh, bool FlipX, bool FlipY,
                              const TPixelBlock& Src) {
  std::vector<int> xmap(static_cast<size_t>(Vx1 - Vx0)), ymap(static_cast<size_t>(Vy1 - Vy0));
  NearestMap(Vx0 - Dl, xmap.size(), Sw, Dw, FlipX, Sl, Src.Width, xmap.data());
  NearestMap(Vy0 - Dt, ymap.size(), Sh, Dh, FlipY, St, Src.Height, ymap.data());
  // Columns without a source pixel can only sit at the two ends.
  int64_t xa = Vx0, xb = Vx1;
  while (xa < xb && xmap[static_cast<size_t>(xa - Vx0)] < 0) ++xa;
  while (xb > xa && xmap[static_cast<size_t>(xb - 1 - Vx0)] < 0) --xb;
  if (xa >= xb) return;
  TNearestCopy cp;
  cp.Src = &Src;
  cp.Map = xmap.data();
  cp.Vx0 = Vx0;
  cp.Dl = Dl;
  if (!FlipX && Sw == Dw) cp.Kind = TNearestCopy::kIdentity;
  else if (!FlipX && Dw > Sw && Dw % Sw == 0) { cp.Kind = TNearestCopy::kReplicate; cp.K = Dw / Sw; }
  cp.Prepare();
  int a0 = static_cast<int>(xa), b0 = static_cast<int>(xb);
  size_t rowBytes = static_cast<size_t>(xb - xa) * 3;
  int lastSy = -1;
  const uint8_t* lastRow = nullptr;
  for (int64_t y = Vy0; y < Vy1; ++y) {
    int sy = ymap[static_cast<size_t>(y - Vy0)];
    if (sy < 0) continue;
    const uint8_t* srow = Src.Row(sy);
    uint8_t* drow = FTarget->Row(static_cast<int>(y));
    if (FClip) {
      ForEachClipped(*FClip, static_cast<int>(y), static_cast<int>(Vx0), static_cast<int>(Vx1), [&](int a, int b) {
        a = std::max(a, a0);
        b = std::min(b, b0);
        if (a < b) cp.Span(srow, drow, a, b);
      });
      continue;
    }
    // Magnified rows repeat: copy the row already made.
    if (sy == lastSy) {
      std::memcpy(drow + 3 * static_cast<ptrdiff_t>(a0), lastRow, rowBytes);
      continue;
    }
    cp.Span(srow, drow, a0, b0);
    lastSy = sy;
    lastRow = drow + 3 * static_cast<ptrdiff_t>(a0);
  }
}

void TCanvas::StretchBlock(const TRect& Dest, const TPixelBlock& Src, const TRect& SrcRect, TCopyMode Mode) {
  StretchImpl(Dest, Src, SrcRect, Mode, true);
}

void detail::StretchBlockGeneral(TCanvas& C, const TRect& Dest, const TPixelBlock& Src, const TRect& SrcRect,
                                 TCopyMode Mode) {
  C.StretchImpl(Dest, Src, SrcRect, Mode, false);
}

void TCanvas::Draw(int X, int Y, const TBitmap* B) {
  if (!B || B->Empty()) return;
  StretchBlock(SatBounds(X, Y, B->Width(), B->Height()), BlockOf(*B), TRect{0, 0, B->Width(), B->Height()}, FCopyMode);
}

void TCanvas::Draw(int X, int Y, TGraphic* G) {
  if (!G || G->Empty()) return;
  G->Draw(*this, SatBounds(X, Y, G->Width(), G->Height()));
}

void TCanvas::StretchDraw(const TRect& R, const TBitmap* B) {
  if (!B || B->Empty()) return;
  StretchBlock(R, BlockOf(*B), TRect{0, 0, B->Width(), B->Height()}, FCopyMode);
}

void TCanvas::StretchDraw(const TRect& R, TGraphic* G) {
  if (!G || G->Empty()) return;
  G->Draw(*this, R);
}

void TCanvas::CopyRect(const TRect& Dest, TCanvas* Source, const TRect& SourceRect) {
  if (!Source) return;
  TPixelBlock blk;
  if (!Source->FTarget->Block(blk)) return;
  if (Source == this) {
    // Overlapping copy within one surface: read from a snapshot.
    TBitmap snap(blk.Width, blk.Height, blk.Bits == 1 ? pf1bit : pf24bit);
    for (int y = 0; y < blk.Height; ++y) std::memcpy(snap.Scanline(y), blk.Row(y), snap.RowLen());
    StretchBlock(Dest, BlockOf(snap), SourceRect, FCopyMode);
    return;
  }
  StretchBlock(Dest, blk, SourceRect, FCopyMode);
}

// ------------------------------------------------------------------- text

void TCanvas::TextOutEx(double X, double Y, const std::u32string& Text, const double* Dx, const TRect* Opaque,
                        const TRect* ClipTo) {
  Prepare();
  TFontMetrics m;
  FontMetricsOf(FFont, m);
  std::vector<int> adv;
  GlyphAdvances(FFont, Text, adv);
  std::vector<double> steps(Text.size());
  double width = 0;
  for (size_t i = 0; i < Text.size(); ++i) width += steps[i] = Dx ? Dx[i] : adv[i];
  double ang = FFont.Escapement() / 10.0 * kPi / 180.0;
  double ux = std::cos(ang), uy = -std::sin(ang);  // along the baseline
  double vx = std::sin(ang), vy = std::cos(ang);   // downwards across it
  double h = 0, v = 0;
  unsigned ha = FTextAlign & 6, va = FTextAlign & 24;
  if (ha == taRight) h = -width;
  else if (ha == taCenter) h = -width / 2;
  if (va == taTop) v = m.Ascent;
  else if (va == taBottom) v = -m.Descent;
  double ox = X + ux * h + vx * v, oy = Y + uy * h + vy * v;

  std::optional<TRegion> keep = FClip;
  if (ClipTo) IntersectClipRect(*ClipTo);
  bool opaque = FBkExplicit ? FBkOpaque : FBrush.Style() != bsClear;
  TColor bk = FBkExplicit ? FBkColor : FBrush.Color();
  auto fillQuad = [&](double a0, double a1, double b0, double b1, TColor col) {
    // The box from a0 to a1 along the baseline and b0 to b1 across it.
    TPoint q[4];
    double as[4] = {a0, a1, a1, a0}, bs[4] = {b0, b0, b1, b1};
    for (int i = 0; i < 4; ++i)
      q[i] = TPoint{ClampCoord(ox + ux * as[i] + vx * bs[i]), ClampCoord(oy + uy * as[i] + vy * bs[i])};
    TSpanLambda sink([&](int y, int x1, int x2) { PaintSpan(y, x1, x2, col, pmCopy); });
    RasterizePolygon(q, 4, pfmWinding, ClipRect(), sink);
  };
  if (Opaque) {
    TRect v2 = IntersectRect(*Opaque, ClipRect());
    for (int y = v2.Top; y < v2.Bottom; ++y) PaintSpan(y, v2.Left, v2.Right, bk, pmCopy);
  } else if (opaque && !Text.empty()) {
    fillQuad(0, width, -m.Ascent, m.Descent, bk);
  }
  if (!Text.empty()) {
    TColor fc = ColorToRGB(FFont.Color());
    bool mono = FTarget->OneBit() || !FFont.Antialias();
    TRect clip = ClipRect();
    RenderGlyphs(FFont, Text, ox, oy, ang, steps.data(), mono, clip, [&](int y, int x, const uint8_t* cov, int n) {
      if (y < clip.Top || y >= clip.Bottom) return;
      int a = std::max(x, clip.Left), b = std::min(x + n, clip.Right);
      for (int i = a; i < b; ++i)
        if (cov[i - x]) BlendPixel(i, y, fc, cov[i - x]);
    });
    if (FFont.Style() & fsUnderline)
      fillQuad(0, width, m.UnderlinePos, m.UnderlinePos + std::max(1, m.UnderlineThickness), fc);
    if (FFont.Style() & fsStrikeOut)
      fillQuad(0, width, -m.StrikePos, -m.StrikePos + std::max(1, m.UnderlineThickness), fc);
  }
  FClip = std::move(keep);
  Changed();
}

void TCanvas::TextOut(int X, int Y, const std::string& Text) {
  std::u32string s = Utf8ToU32(Text);
  TextOutEx(X, Y, s, nullptr, nullptr, nullptr);
  FPenPos = TPoint{Sat(static_cast<int64_t>(X) + TextWidth(Text)), Y};
}

void TCanvas::TextRect(const TRect& R, int X, int Y, const std::string& Text) {
  bool explicitBk = FBkExplicit;
  if (FBrush.Style() != bsClear) FillRect(R);
  FBkExplicit = true;
  bool ko = FBkOpaque;
  FBkOpaque = false;
  std::u32string s = Utf8ToU32(Text);
  TextOutEx(X, Y, s, nullptr, nullptr, &R);
  FBkOpaque = ko;
  FBkExplicit = explicitBk;
}

int TCanvas::TextWidth(const std::string& Text) { return TextExtent(Text).cx; }
int TCanvas::TextHeight(const std::string& Text) { return TextExtent(Text).cy; }

TSize TCanvas::TextExtent(const std::string& Text) {
  TFontMetrics m;
  FontMetricsOf(FFont, m);
  std::vector<int> adv;
  std::u32string s = Utf8ToU32(Text);
  GlyphAdvances(FFont, s, adv);
  int64_t w = 0;
  for (int a : adv) w += a;
  return TSize{static_cast<int>(std::min<int64_t>(w, std::numeric_limits<int>::max())), m.Ascent + m.Descent};
}

// ------------------------------------------------------------------- clip

void TCanvas::SetClipRect(const TRect& R) { FClip = TRegion::FromRect(IntersectRect(R, TargetRect())); }

void TCanvas::IntersectClipRect(const TRect& R) {
  TRegion cur = FClip ? *FClip : TRegion::FromRect(TargetRect());
  FClip = TRegion::Combine(cur, TRegion::FromRect(IntersectRect(R, TargetRect())), roAnd);
}

void TCanvas::ExcludeClipRect(const TRect& R) {
  TRegion cur = FClip ? *FClip : TRegion::FromRect(TargetRect());
  FClip = TRegion::Combine(cur, TRegion::FromRect(IntersectRect(R, TargetRect())), roDiff);
}

void TCanvas::SetClipPolygon(const TPoint* Pts, int Count, TPolyFillMode Mode) {
  if (!Pts || Count < 3) { FClip = TRegion(); return; }
  FClip = TRegion::FromPolygon(Pts, Count, Mode, TargetRect());
}

void TCanvas::IntersectClipPolygon(const TPoint* Pts, int Count, TPolyFillMode Mode) {
  TRegion cur = FClip ? *FClip : TRegion::FromRect(TargetRect());
  TRegion p = (Pts && Count >= 3) ? TRegion::FromPolygon(Pts, Count, Mode, TargetRect()) : TRegion();
  FClip = TRegion::Combine(cur, p, roAnd);
}

void TCanvas::SetClipRegion(const TRegion& R, TRegionOp Op) {
  if (Op == roCopy) { FClip = TRegion::Combine(TRegion::FromRect(TargetRect()), R, roAnd); return; }
  TRegion cur = FClip ? *FClip : TRegion::FromRect(TargetRect());
  FClip = TRegion::Combine(TRegion::Combine(cur, R, Op), TRegion::FromRect(TargetRect()), roAnd);
}

TCanvasState TCanvas::SaveState() const {
  TCanvasState s;
  s.Pen = std::make_unique<TPen>();
  s.Brush = std::make_unique<TBrush>();
  s.Font = std::make_unique<TFont>();
  s.Pen->Assign(const_cast<TPen*>(&FPen));
  s.Brush->Assign(const_cast<TBrush*>(&FBrush));
  s.Font->Assign(const_cast<TFont*>(&FFont));
  s.Clip = FClip;
  s.CopyMode = FCopyMode;
  s.PolyFillMode = FFillMode;
  s.StretchMode = FStretchMode;
  s.BrushOrigin = FBrushOrigin;
  s.TextAlign = FTextAlign;
  s.BkColor = FBkColor;
  s.BkOpaque = FBkOpaque;
  return s;
}

void TCanvas::RestoreState(const TCanvasState& S) {
  if (S.Pen) FPen.Assign(S.Pen.get());
  if (S.Brush) FBrush.Assign(S.Brush.get());
  if (S.Font) FFont.Assign(S.Font.get());
  FClip = S.Clip;
  FCopyMode = S.CopyMode;
  FFillMode = S.PolyFillMode;
  FStretchMode = S.StretchMode;
  FBrushOrigin = S.BrushOrigin;
  FTextAlign = S.TextAlign;
  FBkColor = S.BkColor;
  FBkOpaque = S.BkOpaque;
}

}  // namespace vx
