/*
 * Draws lines, polygons, ellipses and rectangles onto the rows of a target and manages the clip
 * region. Shapes are broken into horizontal spans: FillSpans applies the brush pattern, and
 * PaintSpan clips a span, combines it with the pen mode and writes 1-bit or 24-bit pixels. Thin
 * solid lines on 24-bit targets without a clip region bypass PaintSpan and write the rows
 * directly. The methods share the pen, the brush, the clip region, the pen position and the dash
 * position, which carries a dash pattern from one segment to the next.
 */
#include <vexora/platform/graphics/Canvas.h>
#include <vexora/platform/graphics/CanvasRaster.h>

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

THalftoneStretch HalftoneStretchHook = nullptr;

using namespace canvas_detail;

// Makes no bounds test; TCanvas::Pixels checks the position before it asks. With 4 and 8 bits an
// index beyond the palette reads as black, unlike TBitmap's own reader, which falls back to greys.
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
      // Two bytes, low one first, read as 5-5-5. Each channel is widened by repeating its top
      // bits, so 31 becomes 255.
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

// Describes the bitmap's own rows without copying them, so the block is stale once the bitmap is
// resized, converted or destroyed. A format other than pf1bit is reported as 24 bits, so the
// bitmap must be in one of these two formats.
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

// Asking for the block can change the bitmap: other formats are converted first, because BlockOf
// can describe only 1 and 24 bits. Even reading a colour through TCanvas::Pixels may therefore
// convert the picture.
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
  // A second, non-owning view of the object FTarget owns. It is null when the target is no bitmap,
  // and Prepare then does nothing. T has been moved from by now, so the pointer is taken from
  // FTarget.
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
    // Lambdas without captures convert to the plain function pointers the hooks are declared as.
    TBitmap::CanvasFactory = [](TBitmap* b) { return new TCanvas(b); };
    TBitmap::CanvasDestroy = [](TCanvas* c) { delete c; };
  });
}

// Gives only the bounding box of the clip region. A pixel inside it may still be clipped away, so
// exact tests go through Visible or PaintSpan. An unset FClip means the whole target, whereas an
// empty region hides everything.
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

// Paints columns X1 up to but not including X2. The ends are 64-bit so that callers can pass x + 1
// or far outside positions without overflow; after clamping to the target width they fit an int.
void TCanvas::PaintSpan(int Y, int64_t X1, int64_t X2, TColor C, TPenMode Mode) {
  if (Y < 0 || Y >= FTarget->Height()) return;
  int64_t w = FTarget->Width();
  if (X1 < 0) X1 = 0;
  if (X2 > w) X2 = w;
  if (X1 >= X2 || Mode == pmNop) return;
  // Prepare may replace the bitmap's pixel store, so the row pointer must be fetched after it.
  Prepare();
  C = ColorToRGB(C);
  uint8_t* row = FTarget->Row(Y);
  auto run = [&](int a, int b) {
    if (FTarget->OneBit()) {
      // Pen and pixel are widened to all ones or all zeros, so the bitwise raster operation gives
      // the same answer in each bit and testing the lowest one is enough.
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
      // For 20 pixels, 60 bytes, the copies are 3, 6, 12, 24 and 12 bytes. The length k is never
      // more than done, so source and destination do not overlap, as memcpy demands.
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

// Brush fills combine with the picture through the pen's mode, which FillRect has to override. For
// hatched styles the columns between the hatch lines are left untouched.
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
  // Runs one step past the last column, where on is false, so that a run reaching the edge is
  // still painted: with columns 3 to 5 on and X2 = 6, step 6 paints 3 up to 6.
  for (int64_t x = X1; x <= X2; ++x) {
    bool on = x < X2 && HatchOn(s, x, Y, FBrushOrigin);
    if (on && runStart < 0) runStart = x;
    if (!on && runStart >= 0) { PaintSpan(Y, runStart, x, FBrush.Color(), mode); runStart = -1; }
  }
}

// Calls neither Prepare nor ColorToRGB, so the picture must already have 1 or 24 bits and C must
// be a plain RGB value.
void TCanvas::BlendPixel(int X, int Y, TColor C, int Coverage) {
  if (Coverage <= 0 || !Visible(X, Y)) return;
  uint8_t* row = FTarget->Row(Y);
  if (FTarget->OneBit()) {
    // One bit cannot hold a mixture, so a pixel is either set fully, from half coverage on, or
    // left alone.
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

// The walk itself, with the per-pixel call inlined where the caller allows.
template <class F>
void WalkLineT(int64_t X0, int64_t Y0, int64_t X1, int64_t Y1, const TRect& Clip, F&& Visit) {
  int64_t dx = X1 - X0, dy = Y1 - Y0;
  int64_t adx = dx < 0 ? -dx : dx, ady = dy < 0 ? -dy : dy;
  // One pixel is visited per step along the longer axis, for steps 0 to n - 1. The end point is
  // left out, so joined segments do not paint their shared corner twice, and a line of length zero
  // paints nothing.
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
    // Division truncates towards zero, but halves must round the same way for falling and rising
    // lines, so a negative inexact quotient is lowered to the floor: -3 / 10 becomes -1.
    if ((num % den != 0) && (num < 0)) --q;
    return minor0 + static_cast<int64_t>(q);
  };
  // Steps whose major coordinate lies inside the clip.
  int64_t lo0 = xMajor ? Clip.Left : Clip.Top, hi0 = static_cast<int64_t>(xMajor ? Clip.Right : Clip.Bottom) - 1;
  int64_t iA, iB;
  // Turns the clip's first and last major coordinates into step numbers. When the walk runs
  // backwards the far edge is met first, so the two bounds change places.
  if (sMajor > 0) { iA = lo0 - major0; iB = hi0 - major0; }
  else { iA = major0 - hi0; iB = major0 - lo0; }
  iA = std::max<int64_t>(iA, 0);
  iB = std::min<int64_t>(iB, n - 1);
  // Narrow further by the minor clip (conservatively, then test each pixel).
  if (dMinor != 0 && iA <= iB) {
    // Rounding moves a pixel by up to half a unit and doubles are inexact, so the bounds are one
    // unit wide of the clip and get two spare steps. Surplus steps are dropped by the test in the
    // loop; a step cut off here would be a missing pixel.
    double mlo = (xMajor ? Clip.Top : Clip.Left) - 1.0, mhi = static_cast<double>(xMajor ? Clip.Bottom : Clip.Right);
    double f = static_cast<double>(aMajor) / static_cast<double>(dMinor);
    double ia = (mlo - static_cast<double>(minor0)) * f, ib = (mhi - static_cast<double>(minor0)) * f;
    if (ia > ib) std::swap(ia, ib);
    if (ia > static_cast<double>(iA)) iA = static_cast<int64_t>(std::max(ia - 2, static_cast<double>(iA)));
    if (ib < static_cast<double>(iB)) iB = static_cast<int64_t>(std::min(ib + 2, static_cast<double>(iB)));
  }
  if (iA > iB) return;
  // minorAt(i) kept incrementally: quotient q and remainder r of
  // (2·i·dMinor + aMajor) / (2·aMajor), floored; each step adds 2·dMinor to
  // the numerator, which moves q by at most one.
  const int64_t den = 2 * aMajor, step = 2 * dMinor;
  int64_t q = minorAt(iA) - minor0;
  int64_t r = static_cast<int64_t>(static_cast<__int128>(2) * iA * dMinor + aMajor - static_cast<__int128>(q) * den);
  for (int64_t i = iA; i <= iB; ++i) {
    int64_t mj = major0 + sMajor * i, mn = minor0 + q;
    int64_t x = xMajor ? mj : mn, y = xMajor ? mn : mj;
    // The advance stands before the clip test, because the continue below would otherwise skip it
    // and bend the rest of the line.
    r += step;
    if (r >= den) { r -= den; ++q; }
    else if (r < 0) { r += den; --q; }
    if (x < Clip.Left || x >= Clip.Right || y < Clip.Top || y >= Clip.Bottom) continue;
    Visit(static_cast<int>(x), static_cast<int>(y), i);
  }
}

void WalkLine(int64_t X0, int64_t Y0, int64_t X1, int64_t Y1, const TRect& Clip,
              const std::function<void(int X, int Y, int64_t Step)>& F) {
  WalkLineT(X0, Y0, X1, Y1, Clip, F);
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
  // The phase is taken at the unclipped start of the segment, and FDashPos later grows by the full
  // length n. Clipping therefore never shifts the dashes, and the pattern runs on around corners.
  int64_t base = FDashPos;
  TPixelBlock blk;
  // The order matters: Prepare may convert the picture, so the block with its row pointer is
  // fetched only after it.
  if (pat.empty() && mode == pmCopy && !FClip && !FTarget->OneBit() && (Prepare(), FTarget->Block(blk)) &&
      blk.Bits == 24) {
    // Solid copy onto 24-bit pixels without a clip region: the same pixels
    // PaintSpan would paint one by one, written straight into the rows (the
    // block of a target is the target's own memory).
    TColor c = ColorToRGB(col);
    uint8_t cb = GetBValue(c), cg = GetGValue(c), cr = GetRValue(c);
    uint8_t* top = const_cast<uint8_t*>(blk.Top);
    ptrdiff_t stride = blk.Stride;
    WalkLineT(X0, Y0, X1, Y1, ClipRect(), [&](int x, int y, int64_t) {
      // The offset is signed so that targets whose rows run upwards in memory, with a negative
      // stride, work too. WalkLineT has already kept x and y inside the target.
      uint8_t* p = top + stride * static_cast<ptrdiff_t>(y) + 3 * static_cast<ptrdiff_t>(x);
      p[0] = cb;
      p[1] = cg;
      p[2] = cr;
    });
    FDashPos += n;
    return;
  }
  WalkLine(X0, Y0, X1, Y1, ClipRect(), [&](int x, int y, int64_t i) {
    if (DashOn(pat, base + i)) PaintSpan(y, x, static_cast<int64_t>(x) + 1, col, mode);
  });
  FDashPos += n;
}

// Draws pens wider than one pixel, without looking at the dash style. The outlines of all segments
// go into one winding fill, so pixels where segments overlap are painted once; with a mode such as
// xor, painting them twice would undo them.
void TCanvas::WideSegments(const TPoint* Pts, int Count, bool Closed) {
  if (Count < 1) return;
  double r = FPen.Width() / 2.0;
  TRect c = ClipRect();
  if (c.IsEmpty()) return;
  // Segments are cut at a border this far outside the clip, so the round end produced at a cut
  // stays out of sight.
  double m = r + 2;
  std::vector<TPoint> pts;
  std::vector<int> counts;
  int segs = Closed ? Count : Count - 1;
  // A closed figure of one point would otherwise yield a segment from the point to itself.
  if (Count == 1) segs = 0;
  for (int i = 0; i < segs; ++i) {
    const TPoint& a = Pts[i];
    const TPoint& b = Pts[(i + 1) % Count];
    // Adding 0.5 moves the ends to the centres of their pixels.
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

// The pen position moves even when the pen is clear. The dash position is not reset here, so a
// chain of calls draws one continuous pattern.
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
    // Each polyline starts its pattern afresh and carries it across its own corners. The pen
    // position is neither used nor moved.
    FDashPos = 0;
    for (int i = 0; i + 1 < Count; ++i) DrawSeg(Pts[i].X, Pts[i].Y, Pts[i + 1].X, Pts[i + 1].Y);
  }
  Changed();
}

void TCanvas::PolyPolyline(const TPoint* Pts, const int* Counts, int NPolys) {
  if (!Pts || !Counts) return;
  const TPoint* p = Pts;
  for (int i = 0; i < NPolys; ++i) {
    // A count of zero or less is skipped without advancing p, so it must not stand for points
    // present in the array.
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
  // The interior is painted first so that the outline lies on top of it.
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
        // The modulo closes the polygon. If the caller repeats the first point at the end, the
        // extra segment has length zero and paints nothing.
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
  // Offsets of the pen's outer and inner edge from the nominal outline. A width of 5 gives 2 and
  // -2, centred on it; psInsideFrame gives 0 and -4, so the pen stays within the given bounds.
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
  // Screen rows grow downwards, so y is subtracted from the centre to make angles run
  // anticlockwise.
  auto angleOf = [&](double px, double py) { return std::atan2(cy - py, px - cx); };
  auto inSweep = [&](double px, double py) {
    if (!Angles || Angles[2] <= 0) return true;
    double a = angleOf(px, py) - Angles[1];
    // The remainder keeps the sign of its argument. With a start of 300 and a sweep of 90 degrees,
    // a point at 10 degrees gives -290, which becomes 70 and lies inside.
    a = std::fmod(a, 2 * kPi);
    if (a < 0) a += 2 * kPi;
    return a <= Angles[2];
  };
  // Chord: inside when on the arc's side of the line between the end points.
  auto chordSide = [&](double px, double py) {
    if (!Angles || Angles[2] <= 0) return true;
    double sx = Angles[3], sy = Angles[4], ex = Angles[5], ey = Angles[6];
    // The point in the middle of the sweep shows which side of the chord the arc is on. A pixel
    // belongs to the chord when its cross product has the same sign as that reference.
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
  // Takes both columns a and b as included, while PaintSpan and FillSpans exclude their end, hence
  // the b + 1.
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
    // The extra column b + 1 counts as off and closes an open run. Each pixel is judged at its
    // centre; a chord's fill is cut by the straight line, its pen by the sweep.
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
      // A column belongs to the interior only if the rows above and below have it too and it is
      // not an end column of its own row. This keeps a thin outline without gaps: with spans 10 to
      // 19 in all three rows the interior is 11 to 18, and the pen gets 10 and 19.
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
    // Fill and pen get separate columns of the row, so no pixel is combined with the pen mode
    // twice.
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
  // W and H are full diameters of the corner ellipse, so they are halved to radii; their sign is
  // ignored.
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
  // The two points only give directions from the centre and need not lie on the ellipse.
  double s = std::atan2(cy - Y3, X3 - cx), e = std::atan2(cy - Y4, X4 - cx);
  // Brings the sweep into the range above 0 up to a full turn: from 170 to -170 degrees is -340,
  // which becomes 20. Equal directions mean the whole ellipse.
  double sweep = std::fmod(e - s, 2 * kPi);
  if (sweep < 0) sweep += 2 * kPi;
  if (sweep == 0) sweep = 2 * kPi;
  auto onEllipse = [&](double a, double& px, double& py) {
    double ca = std::cos(a), sa = std::sin(a);
    // Distance from the centre to the ellipse in direction a. An ellipse without width or height
    // would divide by zero, so its points fall back to the centre.
    double k = (ax > 0 && ay > 0) ? 1 / std::sqrt((ca / ax) * (ca / ax) + (sa / ay) * (sa / ay)) : 0;
    px = cx + k * ca; py = cy - k * sa;
  };
  double sx, sy, ex, ey;
  onEllipse(s, sx, sy);
  onEllipse(e, ex, ey);
  double angles[7] = {static_cast<double>(Kind), s, sweep, sx, sy, ex, ey};
  ShapeRows(skEllipse, L, T, R, B, 0, 0, angles);
  // A full turn has no straight edges to draw. Otherwise the edges are separate segments, since
  // ShapeRows outlines only the curve.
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
  // FillSpans reads its mode from the pen, so the mode is switched for the loop and must be put
  // back afterwards.
  FPen.SetMode(pmCopy);
  for (int y = v.Top; y < v.Bottom; ++y) FillSpans(y, v.Left, v.Right);
  FPen.SetMode(keep);
  Changed();
}

// The frame is one pixel thick, lies inside the rectangle and uses the plain brush colour; a hatch
// pattern has no effect. Rows are limited to the clip here, columns by PaintSpan.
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

// Gives clNone outside the target or when the target offers no block. The clip region does not
// limit reading.
TColor TCanvas::Pixels(int X, int Y) {
  if (X < 0 || Y < 0 || X >= FTarget->Width() || Y >= FTarget->Height()) return clNone;
  TPixelBlock b;
  if (!FTarget->Block(b)) return clNone;
  return b.Pixel(X, Y);
}

// Writes the colour as it is, whatever the pen mode, but respects the clip region.
void TCanvas::SetPixels(int X, int Y, TColor C) {
  if (!Visible(X, Y)) return;
  PaintSpan(Y, X, static_cast<int64_t>(X) + 1, C, pmCopy);
  Changed();
}

// ------------------------------------------------------------------- clip

void TCanvas::SetClipRect(const TRect& R) { FClip = TRegion::FromRect(IntersectRect(R, TargetRect())); }

void TCanvas::IntersectClipRect(const TRect& R) {
  // Without a clip set, the whole target is the starting area; the same holds for the other
  // methods that combine clips.
  TRegion cur = FClip ? *FClip : TRegion::FromRect(TargetRect());
  FClip = TRegion::Combine(cur, TRegion::FromRect(IntersectRect(R, TargetRect())), roAnd);
}

void TCanvas::ExcludeClipRect(const TRect& R) {
  TRegion cur = FClip ? *FClip : TRegion::FromRect(TargetRect());
  FClip = TRegion::Combine(cur, TRegion::FromRect(IntersectRect(R, TargetRect())), roDiff);
}

void TCanvas::SetClipPolygon(const TPoint* Pts, int Count, TPolyFillMode Mode) {
  // Fewer than three points enclose nothing, so the clip becomes an empty region that hides all
  // drawing, not an unset one that would allow it.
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
  // Some operations can add area outside the target, so the result is cut back to the target last.
  FClip = TRegion::Combine(TRegion::Combine(cur, R, Op), TRegion::FromRect(TargetRect()), roAnd);
}

// Pen, brush and font are copied into objects of their own, so later changes to the canvas do not
// reach the saved state. The pen position and the dash position are not part of it.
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

// A state without a pen, brush or font object leaves the current one as it is. The state is only
// read, so it can be restored more than once.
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
