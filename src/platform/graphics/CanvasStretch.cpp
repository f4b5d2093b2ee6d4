// The canvas's picture paths: pattern blits, copies and stretches (with the
// nearest-pixel row shortcuts and the halftone hook).
#include <vexora/platform/graphics/Canvas.h>
#include <vexora/platform/graphics/CanvasRaster.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>

#include <vexora/platform/graphics/FontEngine.h>
#include <vexora/platform/core/Num.h>

namespace vx {

using namespace canvas_detail;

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

}  // namespace vx
