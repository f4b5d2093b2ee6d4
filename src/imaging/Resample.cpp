// Separable resampling. Weights are computed once per output column and row
// into flat contributor tables; the horizontal pass walks each source row
// with those lists, and the vertical pass accumulates whole work rows into a
// float row, so every inner loop runs over contiguous memory.
//
// Each contributor list is normalised to a sum of 1. Raw kernel samples do
// not quite sum to 1 (Lanczos ripples by about a per cent with the phase, and
// reductions by factors such as 1.5 give sums that alternate between columns),
// which would print stripes into flat areas and keep a 1 × 1 picture from
// enlarging to a uniform one.
#include <vexora/imaging/Resample.h>
#include <vexora/platform/core/Exceptions.h>
#include <vexora/platform/core/ThreadPool.h>

#include <algorithm>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#include <bit>
#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <vector>

namespace vx::algo {

namespace {

constexpr double kPi = 3.14159265358979323846;

double Sinc(double x) {
  if (x == 0) return 1;
  x *= kPi;
  return std::sin(x) / x;
}

// Contributor tables: for output k, count[k] entries from first[k] on.
struct TContrib {
  std::vector<int> first, count;
  std::vector<int> idx;   // source index (pixels)
  std::vector<float> w;
  int maxCount = 0;
};

int MirrorIndex(int j, int n) {
  if (j < 0) j = -j;
  if (j >= n) j = 2 * n - 1 - j;
  return j < 0 ? 0 : (j >= n ? n - 1 : j);
}

void Finish(TContrib& c, std::vector<std::pair<int, double>>& taps) {
  double sum = 0;
  for (auto& t : taps) sum += t.second;
  c.first.push_back(static_cast<int>(c.idx.size()));
  c.count.push_back(static_cast<int>(taps.size()));
  c.maxCount = std::max(c.maxCount, static_cast<int>(taps.size()));
  for (auto& t : taps) {
    c.idx.push_back(t.first);
    c.w.push_back(static_cast<float>(sum != 0 ? t.second / sum : t.second));
  }
}

// Filtered contributors for src → dst pixels along one axis (src, dst ≥ 1).
TContrib BuildFilter(int src, int dst, TResampleFilter f, int cap) {
  TContrib c;
  const double s = FilterSupport(f);
  const double scale = static_cast<double>(dst) / src;
  std::vector<std::pair<int, double>> taps;
  c.first.reserve(static_cast<size_t>(dst));
  c.count.reserve(static_cast<size_t>(dst));
  for (int i = 0; i < dst; ++i) {
    const double centre = i / scale;
    taps.clear();
    if (scale >= 1) {
      const int left = static_cast<int>(std::floor(centre - s)), right = static_cast<int>(std::ceil(centre + s));
      for (int j = left; j <= right; ++j) {
        double w = FilterKernel(f, centre - j);
        if (w != 0) taps.emplace_back(MirrorIndex(j, src), w);
      }
    } else {
      const double width = s / scale, fs = 1 / scale;
      const int left = static_cast<int>(std::floor(centre - width)), right = static_cast<int>(std::ceil(centre + width));
      for (int j = left; j <= right; ++j) {
        double w = FilterKernel(f, (centre - j) / fs) / fs;
        if (w != 0) taps.emplace_back(MirrorIndex(j, src), w);
      }
    }
    if (cap > 0 && static_cast<int>(taps.size()) > cap) taps.resize(static_cast<size_t>(cap));
    Finish(c, taps);
  }
  return c;
}

// Area coverage: output i covers source [i·src/dst, (i+1)·src/dst).
TContrib BuildArea(int src, int dst) {
  TContrib c;
  std::vector<std::pair<int, double>> taps;
  for (int i = 0; i < dst; ++i) {
    // Exact integer ends, in units of 1/dst source pixels.
    const int64_t a = static_cast<int64_t>(i) * src, b = static_cast<int64_t>(i + 1) * src;
    taps.clear();
    for (int64_t j = a / dst; j * dst < b && j < src; ++j) {
      const int64_t lo = std::max(a, j * dst), hi = std::min(b, (j + 1) * dst);
      if (hi > lo) taps.emplace_back(static_cast<int>(j), static_cast<double>(hi - lo));
    }
    Finish(c, taps);
  }
  return c;
}

// Clamps to 0…255 and rounds to nearest, halves to even: adding 1.5 × 2²³
// leaves the rounded integer in the low mantissa bits (default rounding
// mode), which vectorises where a call to a rounding function would not.
inline uint8_t ToByte(float v) {
  v = v < 0.0f ? 0.0f : (v > 255.0f ? 255.0f : v);
  return static_cast<uint8_t>(std::bit_cast<uint32_t>(v + 12582912.0f) & 0xFF);
}

// The horizontal pass's output, which the vertical pass reads: every byte is
// written before it is read, so unlike a bitmap it is not zero-filled first
// (on an enlargement that fill alone costs tens of ms on one thread before
// any band runs, and the bands then touch the pages in parallel).
class TRows {
 public:
  TRows(int w, int h) : FWidth(w), FStride(3 * static_cast<size_t>(w)) {
    const uint64_t bytes = static_cast<uint64_t>(FStride) * static_cast<uint64_t>(h > 0 ? h : 0);
    // The bound a bitmap's pixel store has (2 GiB).
    if (bytes > (uint64_t{1} << 31)) throw EOutOfResources("Out of system resources: bitmap too large");
    try {
      FData.reset(new uint8_t[static_cast<size_t>(bytes)]);
    } catch (const std::bad_alloc&) {
      throw EOutOfResources("Out of system resources: bitmap too large");
    }
  }
  uint8_t* Scanline(int y) { return FData.get() + static_cast<size_t>(y) * FStride; }
  const uint8_t* Scanline(int y) const { return FData.get() + static_cast<size_t>(y) * FStride; }
  int Width() const { return FWidth; }

 private:
  int FWidth;
  size_t FStride;
  std::unique_ptr<uint8_t[]> FData;
};

// Progress of a pass: called on the calling thread with the count of rows done.
using TStep = std::function<bool(int)>;

// Rows of S into rows of D with the column contributors. Integer weights
// with 14 fraction bits (each list's sum is exactly 1 << 14): a byte times
// a weight and a dozen taps stay far inside 32 bits.
constexpr int kFracBits = 14;

std::vector<int32_t> FixedWeights(const TContrib& c) {
  std::vector<int32_t> iw(c.w.size());
  for (size_t k = 0; k < c.first.size(); ++k) {
    const size_t f = static_cast<size_t>(c.first[k]), n = static_cast<size_t>(c.count[k]);
    if (!n) continue;
    int32_t sum = 0;
    size_t big = f;
    for (size_t t = f; t < f + n; ++t) {
      iw[t] = static_cast<int32_t>(std::lround(c.w[t] * (1 << kFracBits)));
      sum += iw[t];
      if (std::abs(iw[t]) > std::abs(iw[big])) big = t;
    }
    iw[big] += (1 << kFracBits) - sum;  // the rounding remainder goes to the largest tap
  }
  return iw;
}

// A row of float sums to bytes, clamped and rounded half to even.
void StoreBytes(const float* a, uint8_t* d, size_t m) {
  size_t x = 0;
#if defined(__SSE2__)
  // Packed conversion rounds with the current (nearest-even) mode, as ToByte does.
  const __m128 lo = _mm_setzero_ps(), hi = _mm_set1_ps(255.0f);
  for (; x + 16 <= m; x += 16) {
    __m128i i0 = _mm_cvtps_epi32(_mm_min_ps(_mm_max_ps(_mm_loadu_ps(a + x), lo), hi));
    __m128i i1 = _mm_cvtps_epi32(_mm_min_ps(_mm_max_ps(_mm_loadu_ps(a + x + 4), lo), hi));
    __m128i i2 = _mm_cvtps_epi32(_mm_min_ps(_mm_max_ps(_mm_loadu_ps(a + x + 8), lo), hi));
    __m128i i3 = _mm_cvtps_epi32(_mm_min_ps(_mm_max_ps(_mm_loadu_ps(a + x + 12), lo), hi));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(d + x),
                     _mm_packus_epi16(_mm_packs_epi32(i0, i1), _mm_packs_epi32(i2, i3)));
  }
#endif
  for (; x < m; ++x) d[x] = ToByte(a[x]);
}

inline uint8_t FixedToByte(int32_t v) {
  v = (v + (1 << (kFracBits - 1))) >> kFracBits;
  return static_cast<uint8_t>(v < 0 ? 0 : (v > 255 ? 255 : v));
}

// Every list padded to N taps (zero weights on a valid index), so the tap
// loop has a constant trip count and unrolls.
template <int N>
void PassHFixed(TBitmap* S, TRows* D, const int32_t* off, const int32_t* iw, int rows, const TStep& step) {
  const int dw = D->Width();
  ParallelRows(
      rows,
      [&](int lo, int hi, const TRowTick& tick) {
        for (int y = lo; y < hi; ++y) {
          const uint8_t* s = S->Scanline(y);
          uint8_t* d = D->Scanline(y);
          const int32_t* ix = off;
          const int32_t* w = iw;
          for (int i = 0; i < dw; ++i, d += 3, ix += N, w += N) {
            int32_t b = 0, g = 0, r = 0;
            for (int k = 0; k < N; ++k) {
              const uint8_t* p = s + ix[k];
              b += w[k] * p[0];
              g += w[k] * p[1];
              r += w[k] * p[2];
            }
            d[0] = FixedToByte(b);
            d[1] = FixedToByte(g);
            d[2] = FixedToByte(r);
          }
          if (tick()) return;
        }
      },
      step);
}

template <int N>
void PassHPadded(TBitmap* S, TRows* D, const TContrib& c, const std::vector<int32_t>& iw, int rows,
                 const TStep& step) {
  const size_t dw = c.first.size();
  std::vector<int32_t> off(dw * N), w(dw * N, 0);
  for (size_t i = 0; i < dw; ++i) {
    const size_t f = static_cast<size_t>(c.first[i]), n = static_cast<size_t>(c.count[i]);
    for (size_t k = 0; k < static_cast<size_t>(N); ++k) {
      off[i * N + k] = 3 * (n ? c.idx[f + std::min(k, n - 1)] : 0);
      if (k < n) w[i * N + k] = iw[f + k];
    }
  }
  PassHFixed<N>(S, D, off.data(), w.data(), rows, step);
}

void PassH(TBitmap* S, TRows* D, const TContrib& c, int rows, const TStep& step) {
  const std::vector<int32_t> iw = FixedWeights(c);
  switch (c.maxCount) {
    case 0:
    case 1: return PassHPadded<1>(S, D, c, iw, rows, step);
    case 2: return PassHPadded<2>(S, D, c, iw, rows, step);
    case 3: return PassHPadded<3>(S, D, c, iw, rows, step);
    case 4: return PassHPadded<4>(S, D, c, iw, rows, step);
    case 5: return PassHPadded<5>(S, D, c, iw, rows, step);
    case 6: return PassHPadded<6>(S, D, c, iw, rows, step);
    case 7: return PassHPadded<7>(S, D, c, iw, rows, step);
    case 8: return PassHPadded<8>(S, D, c, iw, rows, step);
    case 9:
    case 10: return PassHPadded<10>(S, D, c, iw, rows, step);
    case 11:
    case 12: return PassHPadded<12>(S, D, c, iw, rows, step);
    case 13:
    case 14: return PassHPadded<14>(S, D, c, iw, rows, step);
    default: break;
  }
  const int dw = D->Width();
  std::vector<int32_t> off(c.idx.size());
  for (size_t k = 0; k < off.size(); ++k) off[k] = 3 * c.idx[k];
  const int* first = c.first.data();
  const int* count = c.count.data();
  ParallelRows(
      rows,
      [&](int lo, int hi, const TRowTick& tick) {
        for (int y = lo; y < hi; ++y) {
          const uint8_t* s = S->Scanline(y);
          uint8_t* d = D->Scanline(y);
          for (int i = 0; i < dw; ++i, d += 3) {
            const int32_t* ix = off.data() + first[i];
            const int32_t* w = iw.data() + first[i];
            int32_t b = 0, g = 0, r = 0;
            for (int k = 0, n = count[i]; k < n; ++k) {
              const uint8_t* p = s + ix[k];
              b += w[k] * p[0];
              g += w[k] * p[1];
              r += w[k] * p[2];
            }
            d[0] = FixedToByte(b);
            d[1] = FixedToByte(g);
            d[2] = FixedToByte(r);
          }
          if (tick()) return;
        }
      },
      step);
}

// Columns of S into D with the row contributors, one output row at a time
// in chunks that keep the float accumulator in the first-level cache.
__attribute__((optimize("tree-vectorize"))) void PassVRows(const TRows* S, TBitmap* D, const TContrib& c, int lo, int hi,
                                                           const TRowTick& tick) {
  constexpr size_t kChunk = 2048;
  const size_t n = 3 * static_cast<size_t>(D->Width());
  alignas(64) float acc[kChunk];
  std::vector<const uint8_t*> rows;
  for (int j = lo; j < hi; ++j) {
    const size_t f = static_cast<size_t>(c.first[static_cast<size_t>(j)]);
    const int cnt = c.count[static_cast<size_t>(j)];
    const float* w = c.w.data() + f;
    rows.resize(static_cast<size_t>(cnt));
    for (int k = 0; k < cnt; ++k) rows[static_cast<size_t>(k)] = S->Scanline(c.idx[f + static_cast<size_t>(k)]);
    uint8_t* __restrict d = D->Scanline(j);
    for (size_t x0 = 0; x0 < n; x0 += kChunk) {
      const size_t m = std::min(kChunk, n - x0);
      float* __restrict a = acc;
      int k = 0;
      if (cnt >= 2) {
        const uint8_t* __restrict s0 = rows[0] + x0;
        const uint8_t* __restrict s1 = rows[1] + x0;
        const float w0 = w[0], w1 = w[1];
        for (size_t x = 0; x < m; ++x) a[x] = w0 * s0[x] + w1 * s1[x];
        k = 2;
      } else {
        for (size_t x = 0; x < m; ++x) a[x] = 0;
      }
      for (; k + 1 < cnt; k += 2) {
        const uint8_t* __restrict s0 = rows[static_cast<size_t>(k)] + x0;
        const uint8_t* __restrict s1 = rows[static_cast<size_t>(k + 1)] + x0;
        const float w0 = w[k], w1 = w[k + 1];
        for (size_t x = 0; x < m; ++x) a[x] += w0 * s0[x] + w1 * s1[x];
      }
      if (k < cnt) {
        const uint8_t* __restrict s0 = rows[static_cast<size_t>(k)] + x0;
        const float w0 = w[k];
        for (size_t x = 0; x < m; ++x) a[x] += w0 * s0[x];
      }
      StoreBytes(a, d + x0, m);
    }
    if (tick()) return;
  }
}

void PassV(const TRows* S, TBitmap* D, const TContrib& c, const TStep& step) {
  ParallelRows(
      D->Height(), [&](int lo, int hi, const TRowTick& tick) { PassVRows(S, D, c, lo, hi, tick); }, step);
}

void Report(const TProgressEvent& ev, TObject* sender, double f, double units) {
  if (ev) ev(sender, Trunc(units * f));
}

void Run(TBitmap* Source, TBitmap* Target, TResampleFilter Filter, const TProgressEvent& ev, TObject* sender,
         bool quick) {
  if (!Source || !Target || Source == Target) return;
  if (Source->PixelFormat() != pf24bit) return;
  if (Filter == rfNone && !quick) return;
  if (Target->PixelFormat() != pf24bit) Target->SetPixelFormat(pf24bit);
  const int sw = Source->Width(), sh = Source->Height(), tw = Target->Width(), th = Target->Height();
  if (tw <= 0 || th <= 0) return;
  if (sw <= 0 || sh <= 0) {
    std::memset(Target->Bits(), 0, Target->ByteSize());
    return;
  }
  const bool filtH = Filter != rfNone && (!quick || tw >= sw);
  const bool filtV = Filter != rfNone && (!quick || th >= sh);
  const int cap = quick ? 13 : 0;
  TContrib ch = filtH ? BuildFilter(sw, tw, Filter, cap) : BuildArea(sw, tw);
  TContrib cv = filtV ? BuildFilter(sh, th, Filter, cap) : BuildArea(sh, th);
  TRows work(tw, sh);
  const double f = quick ? 100.0 / (sh + tw + 0.5) : 100.0 / (tw + sh + 0.5);
  TStep stepH, stepV;
  if (ev && filtH) stepH = [&](int done) { return Report(ev, sender, f, done), false; };
  // Columns are finished together, so the vertical pass reports the share of
  // columns its finished rows stand for.
  if (ev && filtV)
    stepV = [&](int done) { return Report(ev, sender, f, sh + static_cast<double>(done) * tw / th), false; };
  PassH(Source, &work, ch, sh, stepH);
  PassV(&work, Target, cv, stepV);
}

}  // namespace

double FilterSupport(TResampleFilter Filter) {
  switch (Filter) {
    case rfTriangle:
    case rfHermite: return 1.0;
    case rfBell: return 1.5;
    case rfBSpline:
    case rfMitchell: return 2.0;
    case rfLanczos3: return 3.0;
    default: return 0;
  }
}

double FilterKernel(TResampleFilter Filter, double x) {
  const double a = std::fabs(x);
  switch (Filter) {
    case rfTriangle: return a < 1 ? 1 - a : 0;
    case rfHermite: return a < 1 ? (2 * a - 3) * a * a + 1 : 0;
    case rfBell:
      if (a < 0.5) return 0.75 - a * a;
      if (a < 1.5) return 0.5 * (a - 1.5) * (a - 1.5);
      return 0;
    case rfBSpline:
      if (a < 1) return 0.5 * a * a * a - a * a + 2.0 / 3.0;
      if (a < 2) return (2 - a) * (2 - a) * (2 - a) / 6;
      return 0;
    case rfLanczos3: return a < 3 ? Sinc(a) * Sinc(a / 3) : 0;
    case rfMitchell:
      if (a < 1) return (7 * a * a * a - 12 * a * a + 16.0 / 3.0) / 6;
      if (a < 2) return (-(7.0 / 3.0) * a * a * a + 12 * a * a - 20 * a + 32.0 / 3.0) / 6;
      return 0;
    default: return 0;
  }
}

void Resample(TBitmap* Source, TBitmap* Target, TResampleFilter Filter, TProgressEvent OnProgress, TObject* Sender) {
  Run(Source, Target, Filter, OnProgress, Sender, false);
}

void QuickResample(TBitmap* Source, TBitmap* Target, TResampleFilter Filter, TProgressEvent OnProgress,
                   TObject* Sender) {
  Run(Source, Target, Filter, OnProgress, Sender, true);
}

void AreaStretch(TBitmap* Source, TBitmap* Target) {
  if (!Source || !Target || Source == Target) return;
  const bool mono = Source->PixelFormat() == pf1bit;
  std::unique_ptr<TBitmap> conv;
  TBitmap* src = Source;
  if (src->PixelFormat() != pf24bit) {
    conv = std::make_unique<TBitmap>();
    conv->Assign(Source);
    conv->SetPixelFormat(pf24bit);
    src = conv.get();
  }
  const int tw = Target->Width(), th = Target->Height();
  TBitmap out24(tw, th, pf24bit);
  if (tw > 0 && th > 0 && !src->Empty()) {
    TContrib ch = BuildArea(src->Width(), tw), cv = BuildArea(src->Height(), th);
    TRows work(tw, src->Height());
    PassH(src, &work, ch, src->Height(), {});
    PassV(&work, &out24, cv, {});
  }
  if (!mono) {
    if (Target->PixelFormat() != pf24bit) {
      Target->SetSize(0, 0);
      Target->SetPixelFormat(pf24bit);
      Target->SetSize(tw, th);
    }
    std::memcpy(Target->Bits(), out24.Bits(), out24.ByteSize());
    return;
  }
  Target->SetSize(0, 0);
  Target->SetPixelFormat(pf1bit);
  Target->SetSize(tw, th);
  // Every channel carries the same grey (0 or 255 averaged); 128 and above
  // is at least half white once rounded.
  for (int y = 0; y < th; ++y) {
    const uint8_t* s = out24.Scanline(y);
    uint8_t* d = Target->Scanline(y);
    for (int x = 0; x < tw; ++x)
      if (s[3 * x] >= 128) d[x >> 3] = static_cast<uint8_t>(d[x >> 3] | (0x80 >> (x & 7)));
  }
}

}  // namespace vx::algo
