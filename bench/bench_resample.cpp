// Resampling a 4000 × 3000 photograph to 50 % and 200 % with every filter,
// side by side in this process with OpenCV's cv::resize and libvips'
// vips_resize (each with one thread and with its default threads) and with
// Pillow's Image.resize timed inside its own process around the call alone.
// Every side writes into fresh memory, as a caller would; figures are medians.
// Without arguments it prints the comparison table; with --benchmark_* flags
// it runs the Google Benchmark cases for our side only.
#include <benchmark/benchmark.h>

#include <cstring>
#include <map>
#include <sstream>

#include "prim_bench_util.h"
#include <vexora/imaging/Resample.h>
#include "support/BenchMain.h"
#include "support/Photo.h"
#include <vexora/platform/core/ThreadPool.h>

#ifdef VX_HAVE_OPENCV
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#endif
#ifdef VX_HAVE_VIPS
#include <vips/vips.h>
#endif

using namespace vx;

namespace {

constexpr int kW = 4000, kH = 3000;

// One row pairs a filter of ours with the closest choice in each peer. The Pillow string is looked
// up by name in the script, so it must be an attribute of PIL's Image module. The two numbers are
// cast straight to the libraries' own enumerations.
struct TFilterInfo {
  TResampleFilter f;
  const char* name;
  const char* pillow;  // nearest Pillow filter by support
  const char* vips;    // nearest libvips kernel
  int cv;              // nearest OpenCV interpolation
  int vk;              // the libvips kernel's enumeration value
};
// When a library is absent its macro expands to 0, so the rows compile without its headers. The
// placeholder is never used, because the matching timing code is compiled out under the same
// condition.
const TFilterInfo kFilters[] = {
#ifndef VX_HAVE_OPENCV
#define CV_INTER(x) 0
#else
#define CV_INTER(x) cv::x
#endif
#ifndef VX_HAVE_VIPS
#define VK(x) 0
#else
#define VK(x) VIPS_KERNEL_##x
#endif
    {rfTriangle, "Triangle", "BILINEAR", "linear", CV_INTER(INTER_LINEAR), VK(LINEAR)},
    {rfHermite, "Hermite", "BILINEAR", "linear", CV_INTER(INTER_LINEAR), VK(LINEAR)},
    {rfBell, "Bell", "BICUBIC", "cubic", CV_INTER(INTER_CUBIC), VK(CUBIC)},
    {rfBSpline, "BSpline", "BICUBIC", "cubic", CV_INTER(INTER_CUBIC), VK(CUBIC)},
    {rfLanczos3, "Lanczos3", "LANCZOS", "lanczos3", CV_INTER(INTER_LANCZOS4), VK(LANCZOS3)},
    {rfMitchell, "Mitchell", "BICUBIC", "mitchell", CV_INTER(INTER_CUBIC), VK(MITCHELL)},
};

// Built on the first call and kept until the process ends, so every benchmark case resamples the
// same picture without filling it again.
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
  // The percentage sets the target size: 50 gives 2000 x 1500 and 200 gives 8000 x 6000. Unlike in
  // the table, the target is allocated once, outside the timed loop.
  TBitmap t(static_cast<int>(kW * scale), static_cast<int>(kH * scale), pf24bit);
  for (auto _ : st) algo::Resample(&Source(), &t, f, {}, nullptr);
  st.SetLabel(std::to_string(kW) + "x" + std::to_string(kH) + " -> " + std::to_string(t.Width()) + "x" +
              std::to_string(t.Height()));
}
// Wall-clock time is used because the library by default counts the CPU time of the calling
// thread, which would miss work done by pool threads.
BENCHMARK(BM_Resample)
    ->ArgsProduct({{rfTriangle, rfHermite, rfBell, rfBSpline, rfLanczos3, rfMitchell}, {50, 200}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// Takes the raw file, width, height, repetition count and then any number of filter names. It
// prints one line per filter and scale: name, scale and median seconds, which Table parses in that
// order. Only the resize call sits between the two clock readings, so interpreter start-up and
// file reading are not counted.
const char* kPillowScript = R"(
import sys, time
from PIL import Image
path, w, h, reps = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), int(sys.argv[4])
im = Image.frombytes('RGB', (w, h), open(path, 'rb').read())
for name in sys.argv[5:]:
    f = getattr(Image, name)
    for scale in (0.5, 2.0):
        size = (int(w * scale), int(h * scale))
        t = []
        for _ in range(reps):
            s = time.perf_counter(); im.resize(size, f); t.append(time.perf_counter() - s)
        t.sort()
        print(name, scale, t[len(t) // 2])
)";

// An odd count makes the median a run that really happened, the fourth of seven after sorting.
constexpr int kReps = 7;

// Both times are in seconds. A peer at 0.012 against ours at 0.004 prints as 12.0 and 3.00x. A
// peer time of 0 means there was no measurement and gives dashes of the same width, which keeps
// the columns aligned.
std::string Cell(double peer, double ours) {
  if (peer <= 0) return "       -       -";
  char b[48];
  std::snprintf(b, sizeof b, "%8.1f %6.2fx", peer * 1e3, peer / ours);
  return b;
}

void Table() {
  std::printf("machine: %s\n", vxbench::Machine().c_str());
  TBitmap photo;
  std::string what = "synthetic gradients (no photograph available)";
  if (!vxbench::LoadPhoto(photo, kW, kH, &what)) photo.Assign(&Source());
  // Read before ourTime changes the setting, since this value is both the "all" case below and
  // what gets restored at the end.
  const int threads = VXGetThreads();
  std::printf("picture: %d x %d, 24-bit, %s; medians of %d runs, times in ms\n", kW, kH, what.c_str(), kReps);
  // The raw picture is 36,000,000 bytes, so a memory-backed directory is preferred where there is
  // one. The process id keeps simultaneous runs apart.
  const bool shm = std::filesystem::is_directory("/dev/shm");
  auto dir = shm ? std::filesystem::path("/dev/shm") / ("vx_bench_resample_" + std::to_string(::getpid()))
                 : vxbench::Scratch("resample");
  std::filesystem::create_directories(dir);
  // The peers' picture: red, green, blue, rows packed.
  std::vector<uint8_t> rgb(3 * static_cast<size_t>(kW) * kH);
  for (int y = 0; y < kH; ++y) {
    const uint8_t* s = photo.Scanline(y);
    uint8_t* d = rgb.data() + 3 * static_cast<size_t>(kW) * y;
    // The bitmap stores blue first, so bytes 0 and 2 of each pixel change places. Reading through
    // Scanline also drops any row padding, which the raw readers do not expect.
    for (int x = 0; x < kW; ++x) d[3 * x] = s[3 * x + 2], d[3 * x + 1] = s[3 * x + 1], d[3 * x + 2] = s[3 * x];
  }
  // The stream is a temporary that closes at the end of this statement, so the file is complete
  // before Python opens it.
  std::ofstream(dir / "in.rgb", std::ios::binary)
      .write(reinterpret_cast<const char*>(rgb.data()), static_cast<std::streamsize>(rgb.size()));

  // Pillow (one thread, it has no other), in one process for all filters.
  std::map<std::string, double> pillow;
  {
    std::ofstream(dir / "pil.py") << kPillowScript;
    std::string names;
    // Several of our filters share a Pillow one, and each is timed once. The list becomes "
    // BILINEAR BICUBIC LANCZOS". The substring test is enough because none of these names is
    // contained in another.
    for (const auto& fi : kFilters)
      if (names.find(fi.pillow) == std::string::npos) names += std::string(" ") + fi.pillow;
    // If Python or Pillow is missing, nothing parses, the map stays empty and the Pillow cells
    // show dashes.
    std::istringstream out(vxbench::Capture("/usr/bin/python3 " + (dir / "pil.py").string() + " " +
                                            (dir / "in.rgb").string() + " " + std::to_string(kW) + " " +
                                            std::to_string(kH) + " " + std::to_string(kReps) + names +
                                            " 2>/dev/null"));
    // The loop stops at the first line that does not fit. A line for LANCZOS at scale 2.0 is
    // stored under "LANCZOS200", the key the table rebuilds later.
    std::string n;
    double sc, t;
    while (out >> n >> sc >> t) pillow[n + (sc < 1 ? "50" : "200")] = t;
  }
  std::filesystem::remove_all(dir);

  int cvAll = 0, vipsAll = 0;
#ifdef VX_HAVE_OPENCV
  // The matrix only wraps the bitmap's memory, so photo must stay alive and keep its buffer while
  // cvSrc is used. The step is passed because rows may be padded.
  const cv::Mat cvSrc(kH, kW, CV_8UC3, photo.Bits(), static_cast<size_t>(photo.ScanlineStep()));
  cvAll = cv::getNumThreads();
#endif
#ifdef VX_HAVE_VIPS
  // libvips does not copy this buffer: rgb must neither be resized nor destroyed before vin is
  // released.
  VipsImage* vin = vips_image_new_from_memory(rgb.data(), rgb.size(), kW, kH, 3, VIPS_FORMAT_UCHAR);
  vipsAll = vips_concurrency_get();
#endif
  auto ourTime = [&](const TFilterInfo& fi, double scale, int n) {
    VXSetThreads(n);
    return vxbench::Median(kReps, [&] {
      // The target is created inside the timed call on purpose, so allocation and first touch of
      // fresh memory count for us as they do for the peers.
      TBitmap t(static_cast<int>(kW * scale), static_cast<int>(kH * scale), pf24bit);
      algo::Resample(&photo, &t, fi.f, {}, nullptr);
    });
  };
  auto cvTime = [&](const TFilterInfo& fi, double scale, int n) {
    // Stays 0 when the library is not built in, which Cell turns into dashes.
    double r = 0;
#ifdef VX_HAVE_OPENCV
    cv::setNumThreads(n);
    r = vxbench::Median(kReps, [&] {
      cv::Mat d;
      cv::resize(cvSrc, d, cv::Size(static_cast<int>(kW * scale), static_cast<int>(kH * scale)), 0, 0, fi.cv);
    });
#else
    (void)fi, (void)scale, (void)n;
#endif
    return r;
  };
  auto vipsTime = [&](const TFilterInfo& fi, double scale, int n) {
    double r = 0;
#ifdef VX_HAVE_VIPS
    vips_concurrency_set(n);
    // The operation cache is switched off. Otherwise the repeated, identical resize could be
    // answered from the first result and the median would measure a lookup.
    vips_cache_set_max(0);
    r = vxbench::Median(kReps, [&] {
      VipsImage* out = nullptr;
      // vips_resize only sets up a pipeline; the pixels are computed when the result is written to
      // memory. Both calls therefore belong in the timing.
      if (vips_resize(vin, &out, scale, "kernel", static_cast<VipsKernel>(fi.vk), nullptr) == 0) {
        size_t len = 0;
        // The written buffer belongs to the caller and has to be freed with g_free, separately
        // from the image reference dropped next.
        g_free(vips_image_write_to_memory(out, &len));
        g_object_unref(out);
      }
    });
#else
    (void)fi, (void)scale, (void)n;
#endif
    return r;
  };

  std::printf("threads: ours %d by default, OpenCV %d, libvips %d; Pillow 1\n\n", threads, cvAll, vipsAll);
  std::printf("%-9s %5s | %8s %8s | %15s | %15s %15s | %15s %15s\n", "filter", "scale", "ours 1", "ours all",
              "Pillow 1 thr", "OpenCV 1 thr", "OpenCV all", "vips 1 thr", "vips all");
  for (double scale : {0.5, 2.0}) {
    for (const auto& fi : kFilters) {
      const double o1 = ourTime(fi, scale, 1), oa = ourTime(fi, scale, threads);
      const std::string key = std::string(fi.pillow) + (scale < 1 ? "50" : "200");
      // The count test keeps operator[] from inserting an empty entry for a filter that Pillow did
      // not report.
      const double p = pillow.count(key) ? pillow[key] : 0;
      const double c1 = cvTime(fi, scale, 1), ca = cvTime(fi, scale, cvAll);
      const double v1 = vipsTime(fi, scale, 1), va = vipsTime(fi, scale, vipsAll);
      std::printf("%-9s %4.0f%% | %8.1f %8.1f | %s | %s %s | %s %s\n", fi.name, scale * 100, o1 * 1e3, oa * 1e3,
                  Cell(p, o1).c_str(), Cell(c1, o1).c_str(), Cell(ca, oa).c_str(), Cell(v1, o1).c_str(),
                  Cell(va, oa).c_str());
      std::fflush(stdout);
    }
  }
  VXSetThreads(threads);
#ifdef VX_HAVE_VIPS
  // Released after the last vipsTime call and before rgb, whose memory it refers to, goes out of
  // scope.
  g_object_unref(vin);
#endif
  std::printf("\nratio = peer time / our time (above 1: we are faster); single-threaded peers against our\n"
              "single thread, peers with their default threads against ours with the default.\n"
              "OpenCV's resize keeps its kernel at the source scale when reducing (it samples, it does\n"
              "not widen the filter), so at 50 %% it does less work than the filtered reductions beside it.\n");
}

}  // namespace

int main(int argc, char** argv) {
#ifdef VX_HAVE_VIPS
  // libvips must be initialised before any other call to it, so this comes ahead of Table; a
  // non-zero result ends the program.
  if (VIPS_INIT(argv[0])) return 1;
#endif
  return vxbench::TableOrBenchmarkMain(argc, argv, Table);
}
