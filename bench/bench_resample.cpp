// Resampling a 4000 × 3000 picture to 50 % and 200 % with every filter, side
// by side with Pillow's Image.resize (one thread) and libvips' resize
// (command line, one thread and default threading). Without arguments it
// prints the comparison table; with --benchmark_* flags it runs the Google
// Benchmark cases for our side only.
#include <benchmark/benchmark.h>

#include <cstring>
#include <map>
#include <sstream>

#include "prim_bench_util.h"
#include <vexora/imaging/Resample.h>
#include "support/BenchMain.h"

using namespace vx;

namespace {

constexpr int kW = 4000, kH = 3000;

struct TFilterInfo {
  TResampleFilter f;
  const char* name;
  const char* pillow;  // nearest Pillow filter by support
  const char* vips;    // nearest libvips kernel
};
const TFilterInfo kFilters[] = {
    {rfTriangle, "Triangle", "BILINEAR", "linear"}, {rfHermite, "Hermite", "BILINEAR", "linear"},
    {rfBell, "Bell", "BICUBIC", "cubic"},           {rfBSpline, "BSpline", "BICUBIC", "cubic"},
    {rfLanczos3, "Lanczos3", "LANCZOS", "lanczos3"}, {rfMitchell, "Mitchell", "BICUBIC", "mitchell"},
};

TBitmap& Source() {
  static TBitmap* b = [] {
    auto* p = new TBitmap(kW, kH, pf24bit);
    vxbench::FillPicture(*p);
    return p;
  }();
  return *b;
}

void BM_Resample(benchmark::State& st) {
  const TResampleFilter f = static_cast<TResampleFilter>(st.range(0));
  const double scale = st.range(1) / 100.0;
  TBitmap t(static_cast<int>(kW * scale), static_cast<int>(kH * scale), pf24bit);
  for (auto _ : st) algo::Resample(&Source(), &t, f, {}, nullptr);
  st.SetLabel(std::to_string(kW) + "x" + std::to_string(kH) + " -> " + std::to_string(t.Width()) + "x" +
              std::to_string(t.Height()));
}
BENCHMARK(BM_Resample)
    ->ArgsProduct({{rfTriangle, rfHermite, rfBell, rfBSpline, rfLanczos3, rfMitchell}, {50, 200}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

const char* kPillowScript = R"(
import sys, time
from PIL import Image
path, w, h, reps = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), int(sys.argv[4])
im = Image.frombytes('RGB', (w, h), open(path, 'rb').read())
for name in sys.argv[5:]:
    f = getattr(Image, name)
    for scale in (0.5, 2.0):
        size = (int(w * scale), int(h * scale))
        best = 1e9
        for _ in range(reps):
            t = time.perf_counter(); im.resize(size, f); best = min(best, time.perf_counter() - t)
        print(name, scale, best)
)";

void Table() {
  std::printf("machine: %s\n", vxbench::Machine().c_str());
  std::printf("picture: %d x %d, 24-bit; best of 3 runs; our side single-threaded\n\n", kW, kH);
  const bool shm = std::filesystem::is_directory("/dev/shm");
  auto dir = shm ? std::filesystem::path("/dev/shm") / ("vx_bench_resample_" + std::to_string(::getpid()))
                 : vxbench::Scratch("resample");
  std::filesystem::create_directories(dir);
  TBitmap& src = Source();
  {
    std::ofstream o(dir / "in.rgb", std::ios::binary);
    std::vector<char> row(3 * kW);
    for (int y = 0; y < kH; ++y) {
      const uint8_t* s = src.Scanline(y);
      for (int x = 0; x < kW; ++x) {
        row[3 * x] = static_cast<char>(s[3 * x + 2]);
        row[3 * x + 1] = static_cast<char>(s[3 * x + 1]);
        row[3 * x + 2] = static_cast<char>(s[3 * x]);
      }
      o.write(row.data(), static_cast<std::streamsize>(row.size()));
    }
  }
  vxbench::SavePPM(src, dir / "in.ppm");

  // Pillow, in one process for all filters.
  std::map<std::string, double> pillow;
  {
    std::ofstream(dir / "pil.py") << kPillowScript;
    std::string names;
    for (const auto& fi : kFilters)
      if (names.find(fi.pillow) == std::string::npos) names += std::string(" ") + fi.pillow;
    std::istringstream out(vxbench::Capture("/usr/bin/python3 " + (dir / "pil.py").string() + " " +
                                            (dir / "in.rgb").string() + " " + std::to_string(kW) + " " +
                                            std::to_string(kH) + " 3" + names + " 2>/dev/null"));
    std::string n;
    double sc, t;
    while (out >> n >> sc >> t) pillow[n + (sc < 1 ? "50" : "200")] = t;
  }
  const bool vips = vxbench::Have("vips");
  if (vips) vxbench::Sh("vips copy " + (dir / "in.ppm").string() + " " + (dir / "in.v").string());
  auto vipsTime = [&](const char* kernel, double scale, bool single) {
    std::string cmd = std::string(single ? "VIPS_CONCURRENCY=1 " : "") + "vips resize " + (dir / "in.v").string() +
                      " " + (dir / "out.v").string() + " " + std::to_string(scale) + " --kernel " + kernel;
    return vxbench::Best(2, [&] { vxbench::Sh(cmd); });
  };
  auto vipsCopy = [&](double scale) {
    // The command line's own load and save cost, for reading its figures.
    std::string cmd = "vips resize " + (dir / "in.v").string() + " " + (dir / "out.v").string() + " " +
                      std::to_string(scale) + " --kernel nearest";
    return vxbench::Best(2, [&] { vxbench::Sh(cmd); });
  };

  std::printf("%-9s %5s | %8s | %8s %6s | %9s %6s | %9s %6s\n", "filter", "scale", "ours s", "Pillow", "ratio",
              "vips 1thr", "ratio", "vips all", "ratio");
  for (double scale : {0.5, 2.0}) {
    TBitmap t(static_cast<int>(kW * scale), static_cast<int>(kH * scale), pf24bit);
    for (const auto& fi : kFilters) {
      const double ours = vxbench::Best(3, [&] { algo::Resample(&src, &t, fi.f, {}, nullptr); });
      const std::string key = std::string(fi.pillow) + (scale < 1 ? "50" : "200");
      const double p = pillow.count(key) ? pillow[key] : 0;
      double v1 = 0, va = 0;
      if (vips) {
        v1 = vipsTime(fi.vips, scale, true);
        va = vipsTime(fi.vips, scale, false);
      }
      std::printf("%-9s %4.0f%% | %8.3f | %8.3f %5.2fx | %9.3f %5.2fx | %9.3f %5.2fx   (%s, %s)\n", fi.name,
                  scale * 100, ours, p, p > 0 ? p / ours : 0, v1, v1 > 0 ? v1 / ours : 0, va, va > 0 ? va / ours : 0,
                  fi.pillow, fi.vips);
    }
  }
  if (vips)
    std::printf("\nvips figures are whole command-line runs (load + resize + save of .v files in %s);\n"
                "a nearest-neighbour run of the same command takes %.3f s (50%%) and %.3f s (200%%).\n",
                dir.parent_path().c_str(), vipsCopy(0.5), vipsCopy(2.0));
  std::printf("ratio = peer time / our time (above 1: we are faster)\n");
  std::filesystem::remove_all(dir);
}

}  // namespace

int main(int argc, char** argv) { return vxbench::TableOrBenchmarkMain(argc, argv, Table); }
