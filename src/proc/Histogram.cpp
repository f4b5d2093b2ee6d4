#include <vexora/proc/Histogram.h>

#include <cstring>
#if defined(__x86_64__)
#include <immintrin.h>
#endif
#include <functional>
#include <mutex>
#include <vector>

#include <vexora/proc/ProcCommon.h>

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
  ForRows(y1, y2, pr, [&](int y) {
    uint8_t* p = b->Scanline(y) + 3 * x1;
    for (int x = x1; x <= x2; ++x, p += 3) {
      p[0] = tab[0][p[0]];
      p[1] = tab[1][p[1]];
      p[2] = tab[2][p[2]];
    }
  });
}

namespace {
// Division by 9 of sums up to 765 and by 100 of weighted sums up to 25245,
// as multiply and shift (exact over those ranges), so the row loops below
// need no division.
inline uint32_t Div9(uint32_t v) { return (v * 7282u) >> 16; }
inline uint32_t Div100(uint32_t v) { return (v * 5243u) >> 19; }
inline uint32_t GreyOf(uint32_t b, uint32_t g, uint32_t r) { return Div100(b * 7 + g * 71 + r * 21); }

void GreyRowPlain(const uint8_t* p, int n, uint8_t* out) {
  for (int x = 0; x < n; ++x) out[x] = static_cast<uint8_t>(GreyOf(p[3 * x], p[3 * x + 1], p[3 * x + 2]));
}

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
// Sixteen pixels at a time: the three channels gathered with byte shuffles,
// the weighted sum in 16 bits (at most 25245) and the division by 100 as the
// high half of a product by 5243, shifted by 3 (exact, as Div100).
__attribute__((target("ssse3"))) void GreyRowSsse3(const uint8_t* p, int n, uint8_t* out) {
  const __m128i z = _mm_setzero_si128();
  // Byte k of channel c sits at 3k + c of the 48 bytes; each shuffle picks
  // from one 16-byte block (index −1 gives 0).
  auto pick = [](int c, int block) {
    alignas(16) int8_t idx[16];
    for (int k = 0; k < 16; ++k) {
      int at = 3 * k + c - 16 * block;
      idx[k] = static_cast<int8_t>(at >= 0 && at < 16 ? at : -1);
    }
    return _mm_load_si128(reinterpret_cast<const __m128i*>(idx));
  };
  __m128i sel[3][3];
  for (int c = 0; c < 3; ++c)
    for (int b = 0; b < 3; ++b) sel[c][b] = pick(c, b);
  const __m128i w7 = _mm_set1_epi16(7), w71 = _mm_set1_epi16(71), w21 = _mm_set1_epi16(21), m = _mm_set1_epi16(5243);
  int x = 0;
  for (; x + 16 <= n; x += 16) {
    const __m128i a0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 3 * x));
    const __m128i a1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 3 * x + 16));
    const __m128i a2 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 3 * x + 32));
    __m128i ch[3];
    for (int c = 0; c < 3; ++c)
      ch[c] = _mm_or_si128(_mm_or_si128(_mm_shuffle_epi8(a0, sel[c][0]), _mm_shuffle_epi8(a1, sel[c][1])),
                           _mm_shuffle_epi8(a2, sel[c][2]));
    auto half = [&](bool hi) {
      auto widen = [&](__m128i v) { return hi ? _mm_unpackhi_epi8(v, z) : _mm_unpacklo_epi8(v, z); };
      __m128i s = _mm_add_epi16(_mm_add_epi16(_mm_mullo_epi16(widen(ch[0]), w7), _mm_mullo_epi16(widen(ch[1]), w71)),
                                _mm_mullo_epi16(widen(ch[2]), w21));
      return _mm_srli_epi16(_mm_mulhi_epu16(s, m), 3);
    };
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + x), _mm_packus_epi16(half(false), half(true)));
  }
  GreyRowPlain(p + 3 * x, n - x, out + x);
}

// Grey levels of n pixels.
void GreyRow(const uint8_t* p, int n, uint8_t* out) {
  static const bool ssse3 = __builtin_cpu_supports("ssse3");
  if (ssse3) GreyRowSsse3(p, n, out);
  else GreyRowPlain(p, n, out);
}
#else
void GreyRow(const uint8_t* p, int n, uint8_t* out) { GreyRowPlain(p, n, out); }
#endif
}  // namespace

void GreyLevels(const uint8_t* pixels, int n, uint8_t* out) { GreyRow(pixels, n, out); }

namespace {
}  // namespace

void HistAutoEqualize(TBitmap* b, int x1, int y1, int x2, int y2, TProgressEvent ev, TObject* sender) {
  if (!Is24(b) || !ClampRegion(b, x1, y1, x2, y2)) return;
  const int w = b->Width(), h = b->Height();
  // Only the grey counts of the whole picture matter here.
  int64_t gray[256] = {};
  {
    // Counts per band, added up: integer sums in any order are the same.
    std::mutex lock;
    ParallelBands(h, [&](int lo, int hi) {
      int64_t part[256] = {};
      std::vector<uint8_t> g(static_cast<size_t>(w));
      for (int y = lo; y < hi; ++y) {
        GreyRow(b->Scanline(y), w, g.data());
        for (int x = 0; x < w; ++x) part[g[x]]++;
      }
      std::lock_guard<std::mutex> hold(lock);
      for (int k = 0; k < 256; ++k) gray[k] += part[k];
    });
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
  // The rule as a table over (pixel grey, mean grey): 0 the left level
  // table, 1 the right one, 2 the mean colour.
  std::vector<uint8_t> choice(256 * 256);
  for (int g = 0; g < 256; ++g)
    for (int m = 0; m < 256; ++m) {
      uint8_t d = 0;
      if (left[g] != right[g]) d = right[g] < m ? 1 : (m < left[g] ? 0 : 2);
      choice[g * 256 + m] = d;
    }
  uint8_t tab[512];
  std::memcpy(tab, left, 256);
  std::memcpy(tab + 256, right, 256);
  const int rw = x2 - x1 + 1;
  const size_t rowBytes = 3 * static_cast<size_t>(rw);
  // Horizontal three-pixel sums of the region's columns (edges clamped to
  // the picture) of one full row.
  auto hsum = [&](const uint8_t* row, uint16_t* d) {
    const uint8_t* r = row + 3 * x1;
    // Interior columns without clamping, then the two ends.
    for (size_t k = 3; k + 3 < rowBytes; ++k) d[k] = static_cast<uint16_t>(r[k - 3] + r[k] + r[k + 3]);
    for (int e : {x1, x2}) {
      const uint8_t* l = row + 3 * imax(e - 1, 0);
      const uint8_t* c = row + 3 * e;
      const uint8_t* rr = row + 3 * imin(e + 1, w - 1);
      uint16_t* o = d + 3 * (e - x1);
      for (int ch = 0; ch < 3; ++ch) o[ch] = static_cast<uint16_t>(l[ch] + c[ch] + rr[ch]);
    }
  };
  // Bands start on multiples of kAlign rows. A band reads the row above its
  // first and below its last, which the neighbour bands replace, so those
  // rows are copied before any band runs.
  constexpr int kAlign = 32;
  const size_t rowLen = b->RowLen();
  std::vector<uint8_t> edges;
  const int bounds = (y2 - y1) / kAlign;  // bounds y1 + kAlign·k, k = 1..bounds
  edges.resize(2 * rowLen * static_cast<size_t>(bounds));
  for (int k = 1; k <= bounds; ++k) {
    const int B = y1 + kAlign * k;
    std::memcpy(edges.data() + (2 * static_cast<size_t>(k) - 2) * rowLen, b->Scanline(B - 1), rowLen);
    std::memcpy(edges.data() + (2 * static_cast<size_t>(k) - 1) * rowLen, b->Scanline(B), rowLen);
  }
  auto source = [&](int y, int lo, int hi) -> const uint8_t* {
    if ((y >= lo && y < hi) || y < y1 || y > y2) return b->Scanline(y);
    if ((y - y1) % kAlign == 0) return edges.data() + (2 * static_cast<size_t>((y - y1) / kAlign) - 1) * rowLen;
    return edges.data() + (2 * static_cast<size_t>((y - y1 + 1) / kAlign) - 2) * rowLen;
  };
  TRowProgress pr(ev, sender, y1, y2);
  auto band = [&](int lo, int hi, const TRowTick& tick) {
    std::vector<uint16_t> hs[3];
    for (auto& v : hs) v.resize(rowBytes);
    std::vector<uint8_t> mean(rowBytes), mg(rw), pg(rw);
    uint16_t* su = hs[0].data();
    uint16_t* sc = hs[1].data();
    uint16_t* sd = hs[2].data();
    hsum(source(imax(lo - 1, 0), lo, hi), su);
    hsum(source(lo, lo, hi), sc);
    for (int y = lo; y < hi; ++y) {
      hsum(source(imin(y + 1, h - 1), lo, hi), sd);
      // In place: the sums of the neighbour rows were taken before any of
      // them was written, and each pixel is read before it is replaced.
      uint8_t* row = b->Scanline(y) + 3 * x1;
      for (size_t k = 0; k < rowBytes; ++k) mean[k] = static_cast<uint8_t>(Div9(su[k] + sc[k] + sd[k]));
      GreyRow(mean.data(), rw, mg.data());
      GreyRow(row, rw, pg.data());
      // The choice per pixel is made without branches: which case applies
      // depends on the picture and is not predictable.
      for (int x = 0; x < rw; ++x) {
        uint8_t* c = row + 3 * x;
        const uint8_t d = choice[pg[x] * 256 + mg[x]];
        const uint8_t* t = tab + 256 * (d & 1);
        const uint8_t* mc = mean.data() + 3 * x;
        const bool useMean = d == 2;
        const uint8_t o0 = useMean ? mc[0] : t[c[0]], o1 = useMean ? mc[1] : t[c[1]], o2 = useMean ? mc[2] : t[c[2]];
        c[0] = o0;
        c[1] = o1;
        c[2] = o2;
      }
      uint16_t* old = su;
      su = sc;
      sc = sd;
      sd = old;
      if (tick()) return;
    }
  };
  ParallelRows(
      y2 - y1 + 1, [&](int lo, int hi, const TRowTick& tick) { band(y1 + lo, y1 + hi, tick); },
      pr.Active() ? std::function<bool(int)>([&](int k) { return pr.Row(k), false; }) : std::function<bool(int)>(), 16,
      kAlign);
}

}  // namespace vx::algo
