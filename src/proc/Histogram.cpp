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

void HistAutoEqualize(TBitmap* b, int x1, int y1, int x2, int y2, TProgressEvent ev, TObject* sender) {
  if (!Is24(b) || !ClampRegion(b, x1, y1, x2, y2)) return;
  const int w = b->Width(), h = b->Height();
  THistogramItem hist[256];
  GetHistogram(b, hist, 0, 0, w - 1, h - 1);
  // A quota of 0 would never let the level walk advance.
  int64_t q = static_cast<int64_t>(w) * h / 256;
  if (q < 1) q = 1;
  uint8_t left[256], right[256];
  int64_t s = 0, i = 0;
  for (int k = 0; k < 256; ++k) {
    left[k] = blimit(static_cast<int>(i > 255 ? 255 : i));
    s += hist[k].Gray;
    if (q < s) {
      int64_t steps = (s - 1) / q;  // the smallest count with s − steps × q ≤ q
      s -= steps * q;
      i += steps;
    }
    right[k] = blimit(static_cast<int>(i > 255 ? 255 : i));
  }
  const int rw = x2 - x1 + 1;
  std::vector<TRGB> out(static_cast<size_t>(rw) * (y2 - y1 + 1));
  TRowProgress pr(ev, sender, y1, y2);
  for (int y = y1; y <= y2; ++y) {
    const TRGB* rows[3] = {Row24(b, imax(y - 1, 0)), Row24(b, y), Row24(b, imin(y + 1, h - 1))};
    TRGB* o = out.data() + static_cast<size_t>(y - y1) * rw;
    for (int x = x1; x <= x2; ++x) {
      const TRGB& c = rows[1][x];
      const int g = RGBToGray(c);
      TRGB& d = o[x - x1];
      if (left[g] == right[g]) {
        d = CreateRGB(left[c.r], left[c.g], left[c.b]);
        continue;
      }
      const int xs[3] = {imax(x - 1, 0), x, imin(x + 1, w - 1)};
      int sr = 0, sg = 0, sb = 0;
      for (const TRGB* r : rows)
        for (int xx : xs) {
          sr += r[xx].r;
          sg += r[xx].g;
          sb += r[xx].b;
        }
      TRGB mean = CreateRGB(blimit(sr / 9), blimit(sg / 9), blimit(sb / 9));
      const int m = RGBToGray(mean);
      if (right[g] < m) d = CreateRGB(right[c.r], right[c.g], right[c.b]);
      else if (m < left[g]) d = CreateRGB(left[c.r], left[c.g], left[c.b]);
      else d = mean;
    }
    pr.Row(y - y1 + 1);
  }
  for (int y = y1; y <= y2; ++y)
    std::memcpy(Row24(b, y) + x1, out.data() + static_cast<size_t>(y - y1) * rw, sizeof(TRGB) * rw);
}

}  // namespace vx::algo
