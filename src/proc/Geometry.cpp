#include "proc/Geometry.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "proc/ProcCommon.h"
#include "proc/Resample.h"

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

void Rot90(const TBitmap* Source, TBitmap* Target) {
  const int w = Source->Width(), h = Source->Height();
  Target->SetPixelFormat(pf24bit);
  Target->SetSize(h, w);
  // Target pixel (y, w − 1 − x) = source pixel (x, y); walk target rows so
  // that writes stay sequential.
  for (int ty = 0; ty < w; ++ty) {
    TRGB* d = Row24(Target, ty);
    int sx = w - 1 - ty;
    for (int y = 0; y < h; ++y) d[y] = Row24(Source, y)[sx];
  }
}

void Rot90o(const TBitmap* Source, TBitmap* Target) {
  const int w = Source->Width(), h = Source->Height();
  Target->SetPixelFormat(pf24bit);
  Target->SetSize(h, w);
  for (int ty = 0; ty < w; ++ty) {
    TRGB* d = Row24(Target, ty);
    for (int y = 0; y < h; ++y) d[h - 1 - y] = Row24(Source, y)[ty];
  }
}

namespace {
inline uint8_t Blend(uint8_t p, uint8_t q, int w) {
  // An exact integer weighted mean: p = q gives p for every weight.
  return static_cast<uint8_t>((p * w + q * (4096 - w) + 2048) >> 12);
}
inline TRGB Blend(const TRGB& p, const TRGB& q, int w) {
  TRGB c;
  c.b = Blend(p.b, q.b, w);
  c.g = Blend(p.g, q.g, w);
  c.r = Blend(p.r, q.r, w);
  return c;
}

struct TPlane {
  int w = 0, h = 0;
  std::vector<TRGB> px;
  std::vector<uint8_t> content;  // 1 where a source pixel has its own place
  TPlane(int W, int H, TRGB bg) : w(W), h(H), px(static_cast<size_t>(W) * H, bg), content(px.size(), 0) {}
  size_t at(int x, int y) const { return static_cast<size_t>(y) * w + x; }
};

// One shear line: n source pixels src(i) go to dst(shift + i) where that lies
// in 0..limit−1; the blend always uses the true previous source pixel.
template <class Get, class Put>
void ShearLine(int n, int shift, int w, int limit, bool aa, const TRGB& bg, Get get, Put put) {
  TRGB p = bg;
  for (int i = 0; i < n; ++i) {
    bool qc;
    TRGB q = get(i, qc);
    int t = shift + i;
    if (t >= 0 && t < limit) put(t, aa ? Blend(p, q, w) : q, qc);
    p = q;
  }
  if (aa && w > 0 && shift + n >= 0 && shift + n < limit) put(shift + n, Blend(p, bg, w), false);
}

// Extent of the positions a line's content pixels reach (the trailing blend,
// a fraction of an edge pixel, is not counted: it may fall outside).
template <class Has>
void Reach(int n, int shift, Has has, int& lo, int& hi) {
  for (int i = 0; i < n; ++i)
    if (has(i)) {
      lo = imin(lo, shift + i);
      hi = imax(hi, shift + i);
    }
}
}  // namespace

void Rotate24(TBitmap* b, int angle, bool antialias, TColor Background, TProgressEvent ev, TObject* sender) {
  if (!Is24(b)) return;
  int n = angle % 360;
  TBitmap work;
  work.Assign(b);
  while (n > 45) {
    TBitmap t;
    Rot90(&work, &t);
    work.Assign(&t);
    n -= 90;
  }
  while (n < -45) {
    TBitmap t;
    Rot90o(&work, &t);
    work.Assign(&t);
    n += 90;
  }
  if (n == 0) {
    b->Assign(&work);
    return;
  }
  const double theta = n * M_PI / 180;
  const double t = std::fabs(std::tan(theta / 2)), s = std::fabs(std::sin(theta));
  const int W = work.Width(), H = work.Height();
  const int W1 = Round(H * t + W + 1);
  const int sh1 = Round((W1 - W) * s);
  int H2 = Round(W1 * s + H + 1);
  const int sh2 = Round((H2 - H - sh1) * t);
  H2 -= 2 * sh1;
  const int W3 = Round(H2 * t + W1 + 1 - 2 * sh2);
  const TRGB bg = TColor2TRGB(Background);
  const bool aa = antialias;
  const double pf = 100.0 / (H + W1 + H2 + 0.5);
  int k = 0;
  auto report = [&] {
    if (ev) ev(sender, Trunc(k * pf));
    ++k;
  };

  TPlane p1(W1, H, bg);
  for (int y = 0; y < H; ++y) {
    double skew = theta > 0 ? y * t : (H - y) * t;
    int shift = static_cast<int>(std::floor(skew));
    int w = Trunc((skew - shift) * 4096);
    const TRGB* src = Row24(&work, y);
    ShearLine(W, shift, w, W1, aa, bg, [&](int i, bool& c) { c = true; return src[i]; },
              [&](int x, TRGB c, bool has) { p1.px[p1.at(x, y)] = c; p1.content[p1.at(x, y)] = has; });
    report();
  }

  // The output box from the shear sizes can be a row or column short of
  // where corner pixels land; the buffers grow to keep every pixel that
  // carries source content, so nothing of the picture is cut off.
  std::vector<int> shift2(W1), w2(W1);
  int rlo = 0, rhi = H2 - 1;
  for (int x = 0; x < W1; ++x) {
    double skew = theta > 0 ? (W1 - x) * s : x * s;
    int sh = static_cast<int>(std::floor(skew));
    w2[x] = Round((skew - sh) * 4096);
    shift2[x] = sh - sh1;
    Reach(H, shift2[x], [&](int i) { return p1.content[p1.at(x, i)] != 0; }, rlo, rhi);
  }
  const int top = -rlo;
  TPlane p2(W1, rhi - rlo + 1, bg);
  for (int x = 0; x < W1; ++x) {
    ShearLine(H, shift2[x] + top, w2[x], p2.h, aa, bg,
              [&](int i, bool& c) { c = p1.content[p1.at(x, i)] != 0; return p1.px[p1.at(x, i)]; },
              [&](int y, TRGB c, bool has) { p2.px[p2.at(x, y)] = c; p2.content[p2.at(x, y)] = has; });
    report();
  }

  std::vector<int> shift3(p2.h), w3(p2.h);
  int clo = 0, chi = W3 - 1;
  for (int r = 0; r < p2.h; ++r) {
    const int y = r - top;
    double skew = theta > 0 ? y * t : (H2 - y) * t;
    int sh = static_cast<int>(std::floor(skew));
    w3[r] = Round((skew - sh) * 4096);
    shift3[r] = sh - sh2;
    Reach(W1, shift3[r], [&](int i) { return p2.content[p2.at(i, r)] != 0; }, clo, chi);
  }
  const int left = -clo;
  b->SetSize(chi - clo + 1, p2.h);
  b->Fill(TRGB2TColor(bg));
  for (int r = 0; r < p2.h; ++r) {
    TRGB* dst = Row24(b, r);
    ShearLine(W1, shift3[r] + left, w3[r], b->Width(), aa, bg,
              [&](int i, bool& c) { c = p2.content[p2.at(i, r)] != 0; return p2.px[p2.at(i, r)]; },
              [&](int x, TRGB c, bool) { dst[x] = c; });
    report();
  }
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
