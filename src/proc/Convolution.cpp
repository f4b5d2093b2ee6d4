#include <vexora/platform/core/AtomicFile.h>
#include <vexora/platform/core/ByteOrder.h>
#include <vexora/platform/core/Streams.h>
#include <vexora/platform/core/ThreadPool.h>
#include <vexora/proc/Convolution.h>
#include <vexora/proc/ProcCommon.h>

#include <algorithm>
#include <bit>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <vector>

namespace vx {

const TGraphFilter VXFiltPres[9] = {
    {{{0, 0, 0}, {0, 1, 0}, {0, 0, 0}}, 0},        {{{1, 1, 1}, {1, 1, 1}, {1, 1, 1}}, 9},
    {{{1, 1, 1}, {1, -8, 1}, {1, 1, 1}}, 1},       {{{-1, 0, 1}, {-1, 1, 1}, {-1, 0, 1}}, 1},
    {{{0, -1, 0}, {-1, 5, -1}, {0, -1, 0}}, 1},    {{{-1, -1, -1}, {-1, 9, -1}, {-1, -1, -1}}, 1},
    {{{1, -2, 1}, {-2, 5, -2}, {1, -2, 1}}, 1},    {{{1, 1, 1}, {1, 1, 1}, {1, 1, 1}}, 10},
    {{{1, 2, 1}, {2, 4, 2}, {1, 2, 1}}, 16},
};

namespace {
}  // namespace

bool ParseFilterFile(const uint8_t* Data, size_t Size, TGraphFilter& Filter) {
  if (Size < 43 || Data[0] != 1 || Data[1] != 3 || Data[2] != 3) return false;
  TGraphFilter f;
  for (int k = 0; k < 9; ++k) f.Values[k / 3][k % 3] = GetLEi32(Data + 3 + 4 * k);
  f.Divisor = GetLEi32(Data + 39);
  Filter = f;
  return true;
}

bool LoadFilterFromFile(const std::string& FileName, TGraphFilter& Filter) {
  TFileStream fs(FileName, fmOpenRead);
  uint8_t buf[43];
  int64_t got = fs.Read(buf, sizeof buf);
  return ParseFilterFile(buf, got > 0 ? static_cast<size_t>(got) : 0, Filter);
}

void SaveFilterToFile(const std::string& FileName, const TGraphFilter& Filter) {
  uint8_t buf[43] = {1, 3, 3};
  for (int k = 0; k < 9; ++k) PutLE32(buf + 3 + 4 * k, Filter.Values[k / 3][k % 3]);
  PutLE32(buf + 39, Filter.Divisor);
  TAtomicFileStream fs(FileName);
  if (fs.Write(buf, sizeof buf) != static_cast<int64_t>(sizeof buf)) throw EWriteError("Stream write error");
  fs.Commit();
}

}  // namespace vx

namespace vx::algo {

void ApplyFilter(TBitmap* b, const TGraphFilter& Filter, int x1, int y1, int x2, int y2, TProgressRec& Progress) {
  if (!Is24(b) || !ClampRegion(b, x1, y1, x2, y2)) return;
  const int w = b->Width(), h = b->Height();
  const int div = Filter.Divisor == 0 ? 1 : Filter.Divisor;
  const int rw = x2 - x1 + 1, rh = y2 - y1 + 1;
  // The bytes of the region plus one clamped pixel on each side, so that every
  // neighbour of a channel byte is 3 bytes away and the loop is branch-free.
  const size_t pw = 3 * static_cast<size_t>(rw + 2);
  std::vector<uint8_t> out(3 * static_cast<size_t>(rw) * rh);
  auto fill = [&](uint8_t* dst, int y) {
    const uint8_t* s = b->Scanline(y);
    std::memcpy(dst, s + 3 * imax(x1 - 1, 0), 3);
    std::memcpy(dst + 3, s + 3 * x1, 3 * static_cast<size_t>(rw));
    std::memcpy(dst + 3 + 3 * rw, s + 3 * imin(x2 + 1, w - 1), 3);
  };
  Progress.PercentFactor = 100.0 / (y2 - y1 + 0.5);
  const int n = 3 * rw;
  // Kernels from files can hold any 32-bit values: sums that could leave 32
  // bits are taken in 64 bits.
  int64_t bound = 0;
  for (int k = 0; k < 9; ++k) bound += 255 * std::llabs(static_cast<int64_t>(Filter.Values[k / 3][k % 3]));
  const bool wide = bound > INT32_MAX;
  // For sums below 2^15 (every preset and the usual kernel files) and a
  // divisor no larger than the bound, with L = ceil(log2 |div|),
  // s = 15 + L and m = floor(2^s / |div|) + 1, (|sum| · m) >> s is
  // |sum| div |div| exactly (the rounding error of m stays below 1/|div|),
  // and every product fits 32 bits.
  const int64_t adiv = std::llabs(static_cast<int64_t>(div));
  const bool small = bound < (int64_t{1} << 15) && adiv <= bound;
  uint32_t magic = 0;
  int shift = 0;
  if (small) {
    shift = 15 + std::bit_width(static_cast<uint64_t>(adiv - 1));
    magic = static_cast<uint32_t>((uint64_t{1} << shift) / static_cast<uint64_t>(adiv) + 1);
  }
  // Bands read the picture and write only `out`, so they need no order.
  auto band = [&](int lo, int hi, const TRowTick& tick) {
    std::vector<uint8_t> pad(3 * pw);
    std::vector<int32_t> sum(static_cast<size_t>(n));
    std::vector<int64_t> sum64(wide ? n : 0);
    for (int y = lo; y < hi; ++y) {
      const int rows[3] = {imax(y - 1, 0), y, imin(y + 1, h - 1)};
      for (int dy = 0; dy < 3; ++dy) fill(pad.data() + dy * pw, rows[dy]);
      uint8_t* o = out.data() + static_cast<size_t>(y - y1) * n;
      if (wide) {
        std::fill(sum64.begin(), sum64.end(), 0);
        for (int dy = 0; dy < 3; ++dy)
          for (int dx = 0; dx < 3; ++dx) {
            const int64_t k = Filter.Values[dy][dx];
            const uint8_t* src = pad.data() + dy * pw + 3 * dx;
            for (int i = 0; i < n; ++i) sum64[i] += k * src[i];
          }
        for (int i = 0; i < n; ++i) {
          int64_t q = sum64[i] / static_cast<int64_t>(div);
          o[i] = static_cast<uint8_t>(q < 0 ? 0 : (q > 255 ? 255 : q));
        }
      } else {
        int32_t* acc = sum.data();
        std::memset(acc, 0, sizeof(int32_t) * n);
        for (int dy = 0; dy < 3; ++dy)
          for (int dx = 0; dx < 3; ++dx) {
            const int32_t k = Filter.Values[dy][dx];
            if (k == 0) continue;
            const uint8_t* src = pad.data() + dy * pw + 3 * dx;
            for (int i = 0; i < n; ++i) acc[i] += k * src[i];
          }
        if (div == 1) {
          for (int i = 0; i < n; ++i) o[i] = static_cast<uint8_t>(acc[i] < 0 ? 0 : (acc[i] > 255 ? 255 : acc[i]));
        } else if (small) {
          // Truncating division as a multiply and a shift (exact for every
          // |sum| < 2^15 and |div| ≤ that bound); a negative quotient clamps
          // to 0, so only its sign matters.
          for (int i = 0; i < n; ++i) {
            const int32_t a = acc[i];
            const uint32_t q = (static_cast<uint32_t>(a < 0 ? -a : a) * magic) >> shift;
            const bool neg = (a < 0) != (div < 0);
            o[i] = static_cast<uint8_t>(neg ? 0 : (q > 255 ? 255 : q));
          }
        } else {
          // Quotients of 32-bit integers are exact in doubles after truncation.
          const double d = div;
          for (int i = 0; i < n; ++i) {
            int q = static_cast<int>(acc[i] / d);
            o[i] = static_cast<uint8_t>(q < 0 ? 0 : (q > 255 ? 255 : q));
          }
        }
      }
      if (tick()) return;
    }
  };
  std::function<bool(int)> step;
  if (Progress.ProgressEvent)
    step = [&](int done) {
      return Progress.ProgressEvent(Progress.Sender, Trunc(done * Progress.PercentFactor)), false;
    };
  ParallelRows(
      rh, [&](int lo, int hi, const TRowTick& tick) { band(y1 + lo, y1 + hi, tick); }, step);
  for (int y = 0; y < rh; ++y) std::memcpy(b->Scanline(y1 + y) + 3 * x1, out.data() + static_cast<size_t>(y) * n, n);
}

}  // namespace vx::algo
