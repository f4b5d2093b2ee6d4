#include <vexora/imaging/Resample.h>
#include <vexora/platform/core/ThreadPool.h>
#include <vexora/proc/Geometry.h>
#include <vexora/proc/ProcCommon.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <vector>

namespace vx::algo {

void ResampleImage(TBitmap* b, int width, int height, TResampleFilter filter, TProgressEvent ev, TObject* sender) {
  if (!b || b->Empty()) return;
  if (width < 0 && height < 0) return;
  if (width < 0) width = static_cast<int>(static_cast<int64_t>(b->Width()) * height / b->Height());
  if (height < 0) height = static_cast<int>(static_cast<int64_t>(width) * b->Height() / b->Width());
  if (width <= 0 || height <= 0) return;
  TBitmap t(width, height, b->PixelFormat() == pf1bit ? pf1bit : pf24bit);
  if (filter != rfNone && b->PixelFormat() == pf24bit) Resample(b, &t, filter, ev, sender);
  else AreaStretch(b, &t);
  b->Assign(&t);
}

void ImageResize(TBitmap* b, int width, int height, TColor Fill) {
  if (!b || width <= 0 || height <= 0) return;
  int ow = b->Width(), oh = b->Height();
  b->SetSize(width, height);
  if (b->PixelFormat() == pf24bit) {
    TRGB c = TColor2TRGB(Fill);
    for (int y = 0; y < height; ++y) {
      TRGB* r = Row24(b, y);
      for (int x = (y < oh ? ow : 0); x < width; ++x) r[x] = c;
    }
  } else if (b->PixelFormat() == pf1bit) {
    TRGB c = TColor2TRGB(Fill);
    bool bit = GreyLevel(c.r, c.g, c.b) >= 128;
    for (int y = 0; y < height; ++y)
      for (int x = (y < oh ? ow : 0); x < width; ++x) SetPixelbw(b->Scanline(y), x, bit);
  }
}

namespace {
// Quarter turns in 64 × 64 tiles so that both sides stay in cache.
template <bool Ccw>
void Turn(const TBitmap* Source, TBitmap* Target) {
  const int w = Source->Width(), h = Source->Height();
  Target->SetPixelFormat(pf24bit);
  Target->SetSize(h, w);
  constexpr int kTile = 64;
  for (int ty0 = 0; ty0 < w; ty0 += kTile)
    for (int y0 = 0; y0 < h; y0 += kTile) {
      const int ty1 = imin(ty0 + kTile, w), y1 = imin(y0 + kTile, h);
      for (int ty = ty0; ty < ty1; ++ty) {
        TRGB* d = Row24(Target, ty);
        if (Ccw) {
          // Target pixel (y, w − 1 − x) = source pixel (x, y).
          const int sx = w - 1 - ty;
          for (int y = y0; y < y1; ++y) d[y] = Row24(Source, y)[sx];
        } else {
          // Target pixel (h − 1 − y, x) = source pixel (x, y).
          for (int y = y0; y < y1; ++y) d[h - 1 - y] = Row24(Source, y)[ty];
        }
      }
    }
}
}  // namespace

void Rot90(const TBitmap* Source, TBitmap* Target) { Turn<true>(Source, Target); }
void Rot90o(const TBitmap* Source, TBitmap* Target) { Turn<false>(Source, Target); }

namespace {
inline uint8_t Blend(int p, int q, int w) {
  // An exact integer weighted mean: p = q gives p for every weight.
  return static_cast<uint8_t>((p * w + q * (4096 - w) + 2048) >> 12);
}

// One row shear: the n pixels of src go to dst at shift + x (clipped to
// 0..len−1), each blended with its true predecessor in the line (the
// background before the first); with w > 0 the last pixel leaves a blend
// with the background at shift + n.
void ShearRow(const uint8_t* src, int n, uint8_t* dst, int len, int shift, int w, bool aa, const uint8_t* bg) {
  const int x0 = imax(0, -shift), x1 = imin(n, len - shift);
  if (!aa) {
    if (x1 > x0) std::memcpy(dst + 3 * static_cast<size_t>(shift + x0), src + 3 * static_cast<size_t>(x0), 3 * static_cast<size_t>(x1 - x0));
    return;
  }
  const int v = 4096 - w;
  int k = 3 * x0;
  uint8_t* d = dst + 3 * static_cast<ptrdiff_t>(shift);
  if (x0 == 0 && x1 > 0) {
    for (int c = 0; c < 3; ++c) d[c] = Blend(bg[c], src[c], w);
    k = 3;
  }
  const int kend = 3 * x1;
  for (; k < kend; ++k) d[k] = static_cast<uint8_t>((src[k - 3] * w + src[k] * v + 2048) >> 12);
  if (w > 0 && shift + n >= 0 && shift + n < len)
    for (int c = 0; c < 3; ++c) d[3 * n + c] = Blend(src[3 * (n - 1) + c], bg[c], w);
}

void FillBg(std::vector<uint8_t>& buf, const uint8_t* bg) {
  if (bg[0] == bg[1] && bg[1] == bg[2]) {
    std::memset(buf.data(), bg[0], buf.size());
    return;
  }
  // One pixel, then doubling copies.
  size_t n = std::min<size_t>(3, buf.size());
  std::memcpy(buf.data(), bg, n);
  while (n < buf.size()) {
    size_t k = std::min(n, buf.size() - n);
    std::memcpy(buf.data() + n, buf.data(), k);
    n += k;
  }
}

// first[r] = the first of the ordered intervals [lo[k], hi[k]] that covers r,
// last[r] the last one (−1 when none). Consecutive intervals of a sheared
// picture overlap, so the covered set grows only at its two ends; when they
// do not, every interval is walked.
void Cover(const std::vector<int>& lo, const std::vector<int>& hi, int n, std::vector<int>& first, std::vector<int>& last) {
  const int K = static_cast<int>(lo.size());
  first.assign(n, -1);
  last.assign(n, -1);
  bool overlap = true;
  for (int k = 0, prev = -1; k < K && overlap; ++k) {
    if (hi[k] < lo[k]) continue;
    if (prev >= 0) overlap = lo[k] <= hi[prev] + 1 && lo[prev] <= hi[k] + 1;
    prev = k;
  }
  auto sweep = [&](std::vector<int>& out, int k0, int k1, int dk) {
    int ulo = 0, uhi = -1;
    for (int k = k0; k != k1; k += dk) {
      int a = imax(lo[k], 0), b = imin(hi[k], n - 1);
      if (a > b) continue;
      if (!overlap || uhi < ulo) {
        for (int r = a; r <= b; ++r)
          if (out[r] < 0) out[r] = k;
      } else {
        for (int r = a; r < ulo; ++r) out[r] = k;
        for (int r = uhi + 1; r <= b; ++r) out[r] = k;
      }
      if (uhi < ulo) { ulo = a; uhi = b; }
      else { ulo = imin(ulo, a); uhi = imax(uhi, b); }
    }
  };
  sweep(first, 0, K, 1);
  sweep(last, K - 1, -1, -1);
}
}  // namespace

void Rotate24(TBitmap* b, int angle, bool antialias, TColor Background, TProgressEvent ev, TObject* sender) {
  if (!Is24(b)) return;
  int n = angle % 360;
  // Quarter turns alternate between two buffers; the picture itself is only
  // written at the end.
  TBitmap t1, t2;
  const TBitmap* cur = b;
  auto turn = [&](bool ccw) {
    TBitmap* dst = cur == &t1 ? &t2 : &t1;
    if (ccw) Rot90(cur, dst);
    else Rot90o(cur, dst);
    cur = dst;
  };
  while (n > 45) {
    turn(true);
    n -= 90;
  }
  while (n < -45) {
    turn(false);
    n += 90;
  }
  // The other quarter-turn buffer is done with.
  (cur == &t1 ? t2 : t1).SetSize(0, 0);
  if (n == 0) {
    if (cur != b) b->Assign(const_cast<TBitmap*>(cur));
    return;
  }
  const TBitmap& work = *cur;
  const double theta = n * M_PI / 180;
  const double t = std::fabs(std::tan(theta / 2)), s = std::fabs(std::sin(theta));
  const int W = work.Width(), H = work.Height();
  const int W1 = Round(H * t + W + 1);
  const int sh1 = Round((W1 - W) * s);
  int H2 = Round(W1 * s + H + 1);
  const int sh2 = Round((H2 - H - sh1) * t);
  H2 -= 2 * sh1;
  const int W3 = Round(H2 * t + W1 + 1 - 2 * sh2);
  const TRGB bgc = TColor2TRGB(Background);
  const uint8_t bg[3] = {bgc.b, bgc.g, bgc.r};
  const bool aa = antialias;
  const double pf = 100.0 / (H + W1 + H2 + 0.5);
  int k = 0;
  auto report = [&] {
    if (ev) ev(sender, Trunc(k * pf));
    ++k;
  };
  // Progress of a pass that runs in bands: `per` events for each finished
  // item, at most `limit` in all, reported on the calling thread.
  auto steps = [&](int per, int limit) {
    std::function<bool(int)> f;
    if (ev)
      f = [&, per, limit, base = k](int done) {
        for (const int upto = base + imin(done * per, limit); k < upto;) report();
        return false;
      };
    return f;
  };

  // Pass 1: rows sheared into W1 × H. Row y's own pixels sit at shift1 + 0..W−1.
  const size_t r1 = 3 * static_cast<size_t>(W1);
  std::vector<uint8_t> p1(r1 * H);
  FillBg(p1, bg);
  std::vector<int> shift1(H);
  ParallelRows(
      H,
      [&](int lo, int hi, const TRowTick& tick) {
        for (int y = lo; y < hi; ++y) {
          double skew = theta > 0 ? y * t : (H - y) * t;
          int sh = static_cast<int>(std::floor(skew));
          shift1[y] = sh;
          ShearRow(work.Scanline(y), W, p1.data() + r1 * y, W1, sh, Trunc((skew - sh) * 4096), aa, bg);
          tick();
        }
      },
      steps(1, H));

  // Pass 2 shifts columns. The shear sizes can fall a row or two short of
  // where corner pixels land; the buffers grow to keep every pixel of the
  // picture, so nothing of it is cut off.
  std::vector<int> colLo, colHi;
  {
    std::vector<int> a(H), e(H);
    for (int y = 0; y < H; ++y) {
      a[y] = shift1[y];
      e[y] = shift1[y] + W - 1;
    }
    Cover(a, e, W1, colLo, colHi);
  }
  std::vector<int> shift2(W1), w2(W1);
  int rlo = 0, rhi = H2 - 1;
  for (int x = 0; x < W1; ++x) {
    double skew = theta > 0 ? (W1 - x) * s : x * s;
    int sh = static_cast<int>(std::floor(skew));
    w2[x] = Round((skew - sh) * 4096);
    shift2[x] = sh - sh1;
    if (colHi[x] >= 0) {
      rlo = imin(rlo, shift2[x] + colLo[x]);
      rhi = imax(rhi, shift2[x] + colHi[x]);
    }
  }
  const int top = -rlo, h2 = rhi - rlo + 1;
  std::vector<uint8_t> p2(r1 * h2);
  FillBg(p2, bg);
  // Walked in strips of columns, source row by source row within a strip,
  // so that the rows a strip writes stay in cache.
  // Strips write disjoint columns, so they run side by side.
  constexpr int kStrip = 32;
  const int strips = (W1 + kStrip - 1) / kStrip;
  ParallelRows(
      strips,
      [&](int s0, int s1, const TRowTick& tick) {
        for (int x0 = s0 * kStrip; x0 < s1 * kStrip && x0 < W1; x0 += kStrip) {
          const int xe = imin(x0 + kStrip, W1);
          for (int i = 0; i <= H; ++i) {
            const uint8_t* cr = i < H ? p1.data() + r1 * i : nullptr;
            const uint8_t* pr = i > 0 ? p1.data() + r1 * (i - 1) : nullptr;
            for (int x = x0; x < xe; ++x) {
              const int r = shift2[x] + top + i;
              if (r < 0 || r >= h2) continue;
              uint8_t* d = p2.data() + r1 * r + 3 * x;
              const int w = w2[x];
              if (i == H) {
                if (aa && w > 0)
                  for (int c = 0; c < 3; ++c) d[c] = Blend(pr[3 * x + c], bg[c], w);
                continue;
              }
              const uint8_t* q = cr + 3 * x;
              if (!aa) {
                d[0] = q[0];
                d[1] = q[1];
                d[2] = q[2];
                continue;
              }
              const uint8_t* p = pr ? pr + 3 * x : bg;
              d[0] = Blend(p[0], q[0], w);
              d[1] = Blend(p[1], q[1], w);
              d[2] = Blend(p[2], q[2], w);
            }
          }
          tick();
        }
      },
      steps(kStrip, W1), 1);

  // Pass 3 reads only the second buffer: the first goes before the picture
  // is reallocated, so three full-size buffers are never held at once.
  std::vector<uint8_t>().swap(p1);

  // Pass 3 shifts rows again into the picture.
  std::vector<int> rowLo, rowHi;
  {
    std::vector<int> a(W1), e(W1);
    for (int x = 0; x < W1; ++x) {
      a[x] = colHi[x] >= 0 ? shift2[x] + top + colLo[x] : 1;
      e[x] = colHi[x] >= 0 ? shift2[x] + top + colHi[x] : 0;
    }
    Cover(a, e, h2, rowLo, rowHi);
  }
  std::vector<int> shift3(h2), w3(h2);
  int clo = 0, chi = W3 - 1;
  for (int r = 0; r < h2; ++r) {
    const int y = r - top;
    double skew = theta > 0 ? y * t : (H2 - y) * t;
    int sh = static_cast<int>(std::floor(skew));
    w3[r] = Round((skew - sh) * 4096);
    shift3[r] = sh - sh2;
    if (rowHi[r] >= 0) {
      clo = imin(clo, shift3[r] + rowLo[r]);
      chi = imax(chi, shift3[r] + rowHi[r]);
    }
  }
  const int left = -clo;
  // The source is no longer needed: the picture itself receives pass 3.
  b->SetSize(0, 0);
  b->SetSize(chi - clo + 1, h2);
  b->Fill(TRGB2TColor(bgc));
  ParallelRows(
      h2,
      [&](int lo, int hi, const TRowTick& tick) {
        for (int r = lo; r < hi; ++r) {
          ShearRow(p2.data() + r1 * r, W1, b->Scanline(r), b->Width(), shift3[r] + left, w3[r], aa, bg);
          tick();
        }
      },
      steps(1, h2));
}

bool GetPixelbw(const uint8_t* row, int x) { return (row[x >> 3] >> (7 - (x & 7))) & 1; }
void SetPixelbw(uint8_t* row, int x, bool bit) {
  uint8_t m = static_cast<uint8_t>(0x80 >> (x & 7));
  if (bit) row[x >> 3] |= m;
  else row[x >> 3] = static_cast<uint8_t>(row[x >> 3] & ~m);
}

void rotate1bit(TBitmap* b, int angle, TColor Background, TProgressEvent ev, TObject* sender) {
  if (!b || b->PixelFormat() != pf1bit || b->Empty()) return;
  const bool bgbit = ColorToRGB(Background) != 0;
  const double a = -angle * M_PI / 180;
  const double c = std::trunc(std::cos(a) * 10000) / 10000, s = std::trunc(std::sin(a) * 10000) / 10000;
  const int W = b->Width(), H = b->Height();
  const int W2 = Trunc(std::fabs(W * c) + std::fabs(H * s)), H2 = Trunc(std::fabs(W * s) + std::fabs(H * c));
  const double cx2 = W2 / 2.0 - 0.5, cy2 = H2 / 2.0 - 0.5, cx = W / 2.0 - 0.5, cy = H / 2.0 - 0.5;
  TBitmap t(W2, H2, pf1bit);
  for (int y = 0; y < H2; ++y) {
    uint8_t* d = t.Scanline(y);
    const double ry = y - cy2;
    for (int x = 0; x < W2; ++x) {
      const double rx = x - cx2;
      int sx = Trunc(rx * c + ry * s + cx), sy = Trunc(-rx * s + ry * c + cy);
      bool bit = (sx >= 0 && sx < W && sy >= 0 && sy < H) ? GetPixelbw(b->Scanline(sy), sx) : bgbit;
      if (bit) SetPixelbw(d, x, true);
    }
    if (ev) ev(sender, Trunc(y * 100.0 / H2));
  }
  b->Assign(&t);
}

void Flip(TBitmap* b, TFlipDir dir) {
  if (!b || b->Empty()) return;
  const int w = b->Width(), h = b->Height();
  TBitmap t(w, h, b->PixelFormat());
  if (dir == fdVertical) {
    size_t n = b->PixelFormat() == pf24bit ? 3 * static_cast<size_t>(w) : b->RowLen();
    for (int y = 0; y < h; ++y) std::memcpy(t.Scanline(y), b->Scanline(h - 1 - y), n);
  } else if (b->PixelFormat() == pf24bit) {
    for (int y = 0; y < h; ++y) {
      const TRGB* s = Row24(b, y);
      TRGB* d = Row24(&t, y);
      for (int x = 0; x < w; ++x) d[x] = s[w - 1 - x];
    }
  } else if (b->PixelFormat() == pf1bit) {
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x)
        if (GetPixelbw(b->Scanline(y), x)) SetPixelbw(t.Scanline(y), w - 1 - x, true);
  } else {
    return;
  }
  b->Assign(&t);
}

}  // namespace vx::algo
