#include "proc/Histogram.h"

#include <cstring>
#include <vector>

#include "proc/ProcCommon.h"

namespace vx::algo {

void GetHistogram(const TBitmap* b, THistogramItem* items, int x1, int y1, int x2, int y2) {
  if (!items) return;
  for (int i = 0; i < 256; ++i) items[i] = THistogramItem{};
  if (!Is24(b) || !ClampRegion(b, x1, y1, x2, y2)) return;
  for (int y = y1; y <= y2; ++y) {
    const TRGB* r = Row24(b, y);
    for (int x = x1; x <= x2; ++x) {
      items[r[x].r].R++;
      items[r[x].g].G++;
      items[r[x].b].B++;
      items[RGBToGray(r[x])].Gray++;
    }
  }
}

void HistEqualize(TBitmap* b, TRGB dark, TRGB light, int x1, int y1, int x2, int y2, TProgressEvent ev,
                  TObject* sender) {
  if (!Is24(b)) return;
  light.r = imax(light.r, 1);
  light.g = imax(light.g, 1);
  light.b = imax(light.b, 1);
  if (dark == light || !ClampRegion(b, x1, y1, x2, y2)) return;
  uint8_t tab[3][256];
  const int dk[3] = {dark.b, dark.g, dark.r}, lt[3] = {light.b, light.g, light.r};
  for (int c = 0; c < 3; ++c) {
    int d = 255 - dk[c];
    if (d == 0) d = 1;
    uint8_t first[256];
    for (int o = 0; o < 256; ++o) first[o] = blimit(Round((o - dk[c]) / static_cast<double>(d) * 255));
    for (int o = 0; o < 256; ++o) tab[c][o] = blimit(Round(first[o] / static_cast<double>(lt[c]) * 255));
  }
  TRowProgress pr(ev, sender, y1, y2);
  for (int y = y1; y <= y2; ++y) {
    uint8_t* p = b->Scanline(y) + 3 * x1;
    for (int x = x1; x <= x2; ++x, p += 3) {
      p[0] = tab[0][p[0]];
      p[1] = tab[1][p[1]];
      p[2] = tab[2][p[2]];
    }
    pr.Row(y - y1 + 1);
  }
}

namespace {
// Weighted channel products of the grey level, so a pixel's grey is three
// table reads, an addition and a division by a constant.
struct TGreyTables {
  uint16_t b[256], g[256], r[256];
  TGreyTables() {
    for (int v = 0; v < 256; ++v) {
      b[v] = static_cast<uint16_t>(v * 7);
      g[v] = static_cast<uint16_t>(v * 71);
      r[v] = static_cast<uint16_t>(v * 21);
    }
  }
  int operator()(const uint8_t* p) const { return (b[p[0]] + g[p[1]] + r[p[2]]) / 100; }
};
const TGreyTables& Grey() {
  static const TGreyTables t;
  return t;
}
}  // namespace

void HistAutoEqualize(TBitmap* b, int x1, int y1, int x2, int y2, TProgressEvent ev, TObject* sender) {
  if (!Is24(b) || !ClampRegion(b, x1, y1, x2, y2)) return;
  const int w = b->Width(), h = b->Height();
  const TGreyTables& grey = Grey();
  // Only the grey counts of the whole picture matter here.
  int64_t gray[256] = {};
  for (int y = 0; y < h; ++y) {
    const uint8_t* p = b->Scanline(y);
    for (int x = 0; x < w; ++x, p += 3) gray[grey(p)]++;
  }
  // A quota of 0 would never let the level walk advance.
  int64_t q = static_cast<int64_t>(w) * h / 256;
  if (q < 1) q = 1;
  uint8_t left[256], right[256];
  int64_t s = 0, i = 0;
  for (int k = 0; k < 256; ++k) {
    left[k] = blimit(static_cast<int>(i > 255 ? 255 : i));
    s += gray[k];
    if (q < s) {
      int64_t steps = (s - 1) / q;  // the smallest count with s − steps × q ≤ q
      s -= steps * q;
      i += steps;
    }
    right[k] = blimit(static_cast<int>(i > 255 ? 255 : i));
  }
  const int rw = x2 - x1 + 1;
  const size_t rowBytes = 3 * static_cast<size_t>(rw);
  // Horizontal three-pixel sums of the region's columns (edges clamped to
  // the picture) for the rows above, at and below the current one.
  std::vector<uint16_t> hs[3];
  for (auto& v : hs) v.resize(rowBytes);
  auto hsum = [&](int y, uint16_t* d) {
    const uint8_t* r = b->Scanline(y);
    for (int x = x1; x <= x2; ++x, d += 3) {
      const uint8_t* l = r + 3 * imax(x - 1, 0);
      const uint8_t* c = r + 3 * x;
      const uint8_t* rr = r + 3 * imin(x + 1, w - 1);
      d[0] = static_cast<uint16_t>(l[0] + c[0] + rr[0]);
      d[1] = static_cast<uint16_t>(l[1] + c[1] + rr[1]);
      d[2] = static_cast<uint16_t>(l[2] + c[2] + rr[2]);
    }
  };
  uint16_t* su = hs[0].data();
  uint16_t* sc = hs[1].data();
  uint16_t* sd = hs[2].data();
  hsum(imax(y1 - 1, 0), su);
  hsum(y1, sc);
  TRowProgress pr(ev, sender, y1, y2);
  for (int y = y1; y <= y2; ++y) {
    hsum(imin(y + 1, h - 1), sd);
    // In place: the sums of the neighbour rows were taken before any of
    // them was written, and each pixel is read before it is replaced.
    uint8_t* row = b->Scanline(y) + 3 * x1;
    uint8_t* o = row;
    // Every pixel's mean is computed and the choice made without branches:
    // which case applies depends on the picture and is not predictable.
    for (int k = 0; k < 3 * rw; k += 3) {
      const uint8_t c[3] = {row[k], row[k + 1], row[k + 2]};
      const int g = grey(c);
      const int lg = left[g], rg = right[g];
      const int m0 = (su[k] + sc[k] + sd[k]) / 9, m1 = (su[k + 1] + sc[k + 1] + sd[k + 1]) / 9,
                m2 = (su[k + 2] + sc[k + 2] + sd[k + 2]) / 9;
      const int m = (grey.b[m0] + grey.g[m1] + grey.r[m2]) / 100;
      const bool split = lg != rg;
      const bool useRight = split && rg < m;
      const bool useMean = split && !(rg < m) && !(m < lg);
      const uint8_t* t = useRight ? right : left;
      o[k] = static_cast<uint8_t>(useMean ? m0 : t[c[0]]);
      o[k + 1] = static_cast<uint8_t>(useMean ? m1 : t[c[1]]);
      o[k + 2] = static_cast<uint8_t>(useMean ? m2 : t[c[2]]);
    }
    uint16_t* old = su;
    su = sc;
    sc = sd;
    sd = old;
    pr.Row(y - y1 + 1);
  }
}

}  // namespace vx::algo
