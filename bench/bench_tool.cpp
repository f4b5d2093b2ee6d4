// What the tool added to the library's paths, each beside its peer in one
// run: a few-colour picture given its exact palette (against the median-cut
// path it used to take, and ImageMagick's -colors), and turning a picture
// upright from its orientation tag (against the plain quarter turn and
// ImageMagick's -auto-orient). The peers' figures are whole command runs net
// of the same tool's plain load and save.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <vector>

#include <vexora/imaging/NeuQuant.h>
#include <vexora/proc/Geometry.h>
#include <vexora/proc/Orientation.h>
#include "prim_bench_util.h"
#include "support/BenchMain.h"

using namespace vx;

namespace {

// n colours close together (many share the quantizer's 5-bit cells).
void FewColours(TBitmap& b, int n) {
  for (int y = 0; y < b.Height(); ++y) {
    TRGB* r = reinterpret_cast<TRGB*>(b.Scanline(y));
    for (int x = 0; x < b.Width(); ++x) {
      const int k = (x / 3 + y / 5 * 7) % n;
      r[x] = CreateRGB(uint8_t(60 + k % 7), uint8_t(90 + k / 7 % 6 * 3), uint8_t(20 + k / 42 * 40));
    }
  }
}

// Palette and every pixel's index, as a palette writer does.
int MapAll(TBitmap& b, int n) {
  std::vector<TRGB> pal(256);
  TVXQuantizer q(&b, pal.data(), n - 1, n);
  int sum = 0;
  for (int y = 0; y < b.Height(); ++y) {
    const TRGB* r = reinterpret_cast<const TRGB*>(b.Scanline(y));
    TRGB last = r[0];
    int idx = q.GetRGBIndex(last);
    for (int x = 0; x < b.Width(); ++x) {
      if (!(r[x] == last)) last = r[x], idx = q.GetRGBIndex(last);
      sum += idx;
    }
  }
  return sum;
}

void BM_ExactPalette200(benchmark::State& st) {
  TBitmap b(1024, 768, pf24bit);
  FewColours(b, 200);
  for (auto _ : st) benchmark::DoNotOptimize(MapAll(b, 256));
}
BENCHMARK(BM_ExactPalette200)->Unit(benchmark::kMillisecond);

void BM_AutoOrient6(benchmark::State& st) {
  TBitmap b(2000, 1500, pf24bit);
  vxbench::FillPicture(b);
  for (auto _ : st) algo::AutoOrient(&b, 6);
}
BENCHMARK(BM_AutoOrient6)->Unit(benchmark::kMillisecond);

void Table() {
  std::printf("machine: %s\n", vxbench::Machine().c_str());
  auto dir = vxbench::Scratch("tool");
  const std::string ppm = (dir / "in.ppm").string(), out = (dir / "out.ppm").string();

  std::printf("\nexact palette, 1024x768: mapping every pixel to a 256-entry palette (best of 5)\n");
  std::printf("%-12s %10s %12s %8s %12s %8s %s\n", "colours", "ours ms", "boxes ms", "ratio", "IM net ms", "ratio",
              "max diff ours/IM");
  for (int n : {16, 200, 256}) {
    TBitmap b(1024, 768, pf24bit);
    FewColours(b, n);
    const double exact = vxbench::Best(5, [&] { MapAll(b, 256); });
    // The box path on the same picture: one colour more than the palette holds.
    TBitmap more;
    more.Assign(&b);
    reinterpret_cast<TRGB*>(more.Scanline(0))[0] = CreateRGB(250, 1, 1);
    const double boxes = n == 256 ? vxbench::Best(5, [&] { MapAll(more, 256); }) : 0;
    vxbench::SavePPM(b, ppm);
    const double im = vxbench::Best(3, [&] { vxbench::Sh("convert-im6.q16 " + ppm + " +dither -colors 256 " + out); });
    const double imBase = vxbench::Best(3, [&] { vxbench::Sh("convert-im6.q16 " + ppm + " " + out); });
    vxbench::Sh("convert-im6.q16 " + ppm + " +dither -colors 256 " + out);
    TBitmap peer;
    int imDiff = -1;
    if (vxbench::LoadViaIM(out, peer) && peer.Width() == b.Width()) {
      imDiff = 0;
      for (int y = 0; y < b.Height(); ++y)
        for (int x = 0; x < 3 * b.Width(); ++x)
          imDiff = std::max(imDiff, std::abs(int(b.Scanline(y)[x]) - int(peer.Scanline(y)[x])));
    }
    const double imNet = std::max(0.0, im - imBase);
    char boxesText[32] = "-", boxRatio[32] = "-";
    if (n == 256) {
      std::snprintf(boxesText, sizeof boxesText, "%.2f", boxes * 1e3);
      std::snprintf(boxRatio, sizeof boxRatio, "%.1fx", boxes / exact);
    }
    std::printf("%-12d %10.2f %12s %8s %12.1f %7.1fx 0/%d\n", n, exact * 1e3, boxesText, boxRatio, imNet * 1e3,
                imNet / exact, imDiff);
  }
  std::printf("boxes = the median-cut path on the same picture with one colour more (257); ratio = other / ours\n");

  std::printf("\nupright from orientation 6 (a quarter turn clockwise), 2000x1500 24-bit (best of 5)\n");
  TBitmap b(2000, 1500, pf24bit), t;
  vxbench::FillPicture(b);
  const double ours = vxbench::Best(5, [&] { algo::AutoOrient(&b, 6); });
  const double turn = vxbench::Best(5, [&] { algo::Rot90o(&b, &t); });
  vxbench::SavePPM(b, ppm);
  // ImageMagick reads the orientation from a TIFF it tags itself.
  const std::string tif = (dir / "in.tif").string();
  vxbench::Sh("convert-im6.q16 " + ppm + " -orient RightTop " + tif);
  const double im = vxbench::Best(3, [&] { vxbench::Sh("convert-im6.q16 " + tif + " -auto-orient " + out); });
  const double imBase = vxbench::Best(3, [&] { vxbench::Sh("convert-im6.q16 " + tif + " " + out); });
  const double imNet = std::max(0.0, im - imBase);
  std::printf("%-28s %8.2f ms\n%-28s %8.2f ms  (%.2fx ours)\n%-28s %8.1f ms  (%.1fx ours)\n", "AutoOrient 6", ours * 1e3,
              "Rot90o (quarter turn)", turn * 1e3, turn / ours, "ImageMagick -auto-orient net", imNet * 1e3,
              imNet / ours);
  std::filesystem::remove_all(dir);
}

}  // namespace

int main(int argc, char** argv) { return vxbench::TableOrBenchmarkMain(argc, argv, Table); }
