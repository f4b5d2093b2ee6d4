// Packing bitmaps into device-independent-bitmap blocks, decoding them back,
// and expanding 1-bit pictures to 24 bits, each against a plain memcpy of the
// same bytes into an already touched buffer (the physical limit).
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>

#include "prim_bench_util.h"
#include <vexora/imaging/DibDecode.h>
#include <vexora/imaging/Primitives.h>
#include "support/BenchMain.h"

using namespace vx;
using namespace vx::algo;

namespace {

constexpr int kW = 4000, kH = 3000;

// The caller owns the handle CopyBitmaptoDIB returns, so allocating and freeing the block both
// count towards each iteration.
void BM_PackDIB24(benchmark::State& st) {
  TBitmap b(kW, kH, pf24bit);
  vxbench::FillPicture(b);
  for (auto _ : st) GlobalFree(CopyBitmaptoDIB(&b, Rect(0, 0, kW, kH)));
}
BENCHMARK(BM_PackDIB24)->Unit(benchmark::kMillisecond);

void BM_Conv1to24(benchmark::State& st) {
  TBitmap m(kW, kH, pf1bit), t;
  // 37 is odd, so the bytes pass through all 256 values before repeating (0, 37, ... 222, then 259
  // wrapped to 3), a varied mix of set and clear bits.
  for (size_t i = 0; i < m.ByteSize(); ++i) m.Bits()[i] = static_cast<uint8_t>(i * 37);
  TProgressRec pr;
  for (auto _ : st) Conv1to24(&m, &t, pr);
}
BENCHMARK(BM_Conv1to24)->Unit(benchmark::kMillisecond);

double MemcpyTime(size_t bytes) {
  // Filling both buffers here touches their pages before the clock starts, which keeps page faults
  // out of the timed copy.
  std::vector<uint8_t> a(bytes, 1), b(bytes, 2);
  return vxbench::Best(5, [&] {
    std::memcpy(b.data(), a.data(), bytes);
    benchmark::DoNotOptimize(b.data());
  });
}

// memcpy into memory freshly obtained from the system (page faults and the
// kernel's zeroing included), the limit for anything that returns a new block.
double FreshMemcpyTime(size_t bytes) {
  std::vector<uint8_t> a(bytes, 1);
  return vxbench::Best(5, [&] {
    // Without an initialiser the bytes stay unwritten, so memcpy is the first to touch them; a
    // vector would write them once beforehand.
    std::unique_ptr<uint8_t[]> b(new uint8_t[bytes]);
    std::memcpy(b.get(), a.data(), bytes);
    benchmark::DoNotOptimize(b.get());
  });
}

void Row(const char* what, size_t bytes, double ours) {
  const double mc = MemcpyTime(bytes), fresh = FreshMemcpyTime(bytes);
  std::printf("%-34s %9.1f MB | %8.2f ms | %8.2f ms %6.2fx | %8.2f ms %6.2fx\n", what, bytes / 1e6, ours * 1e3,
              mc * 1e3, ours / mc, fresh * 1e3, ours / fresh);
}

void Table() {
  std::printf("machine: %s\n", vxbench::Machine().c_str());
  std::printf("picture: %d x %d; best of 5; memcpy into a touched buffer, and into a fresh allocation\n\n", kW, kH);
  std::printf("%-34s %12s | %11s | %19s | %19s\n", "operation", "bytes out", "ours", "memcpy (ratio)",
              "fresh memcpy (ratio)");
  TBitmap c(kW, kH, pf24bit), m(kW, kH, pf1bit), t;
  vxbench::FillPicture(c);
  for (size_t i = 0; i < m.ByteSize(); ++i) m.Bits()[i] = static_cast<uint8_t>(i * 37);
  TProgressRec pr;

  // Each run frees the block of the run before, and the last block survives the loop as the input
  // of the decode row.
  HGLOBAL g = 0;
  Row("pack 24-bit (alloc + zero + copy)", c.ByteSize() + 44, vxbench::Best(5, [&] {
        GlobalFree(g);
        g = CopyBitmaptoDIB(&c, Rect(0, 0, kW, kH));
      }));
  const double dec24 = vxbench::Best(5, [&] { CopyDIB2Bitmap(g, &t); });
  Row("decode 24-bit block", c.ByteSize(), dec24);
  GlobalFree(g);
  // Cleared because the next row's first run starts by freeing g, which would otherwise free the
  // same block twice.
  g = 0;
  Row("pack 1-bit", m.ByteSize() + 52, vxbench::Best(5, [&] {
        GlobalFree(g);
        g = CopyBitmaptoDIB(&m, Rect(0, 0, kW, kH));
      }));
  Row("pack 1-bit from column 3 (shifts)", m.ByteSize() + 52, vxbench::Best(5, [&] {
        GlobalFree(g);
        // Starting at bit 3 puts source and output bytes out of step. The row still needs 500
        // bytes (3997 bits rounded up), as for 4000 bits, so the byte count matches the row above.
        g = CopyBitmaptoDIB(&m, Rect(3, 0, kW, kH));
      }));
  GlobalFree(g);
  TBitmap e(kW, kH, pf24bit);
  Row("expand 1 -> 24 bits", e.ByteSize(), vxbench::Best(5, [&] { Conv1to24(&m, &e, pr); }));
  TBitmap d(kW, kH, pf24bit);
  Row("ordered dither 24 -> 1 bit", d.ByteSize(), vxbench::Best(5, [&] {
        // The dither turns d into a 1-bit picture in place, so each run ends by rebuilding a
        // 24-bit store for the next run's memcpy. d is emptied before the format change so that no
        // pixels are left to convert.
        std::memcpy(d.Bits(), c.Bits(), c.ByteSize());
        ConvertToBWOrdered(&d, pr);
        d.SetSize(0, 0);
        d.SetPixelFormat(pf24bit);
        d.SetSize(kW, kH);
      }));
  std::printf("\nratio = our time / memcpy time of the output bytes (1 is the physical limit). Every operation\n"
              "here writes a new block or pixel store, so the fresh-allocation column is its real floor; the\n"
              "dither row includes restoring the 24-bit input each run (one more memcpy of the input)\n");
}

}  // namespace

int main(int argc, char** argv) { return vxbench::TableOrBenchmarkMain(argc, argv, Table); }
