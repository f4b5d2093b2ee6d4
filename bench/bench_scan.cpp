// Scanning, beside its peers in the same run: a whole colour page from
// SANE's test device through the acquisition layer (memory transfer) against
// scanimage writing the same page; and the strip copy of a letter page at
// 300 dpi (red-green-blue rows into the blue-green-red bitmap) against a
// plain memcpy of the same bytes, the floor any copy has.
#include <benchmark/benchmark.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <vexora/io/Twain.h>
#include <vexora/platform/backend/scan/SaneTwain.h>
#include <vexora/platform/backend/scan/ScanManager.h>
#include <vexora/platform/ui/Backend.h>
#include "support/BenchMain.h"

namespace {

constexpr int kW = 2550, kH = 3300, kStrip = 64;  // letter at 300 dpi
std::string gDir;

double Ms(std::chrono::steady_clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// Runs f n times and returns the fastest run in milliseconds, so one-off costs of the first call
// drop out as soon as n is above 1.
template <class F>
double Best(int n, F f) {
  double best = 1e30;
  for (int i = 0; i < n; ++i) {
    const auto t = std::chrono::steady_clock::now();
    f();
    best = std::min(best, Ms(std::chrono::steady_clock::now() - t));
  }
  return best;
}

// Page-sized test data, 25,245,000 bytes, built on the first call and then shared.
std::vector<uint8_t>& Page() {
  static std::vector<uint8_t> p = [] {
    std::vector<uint8_t> v(size_t(kW) * kH * 3);
    // Takes bits 24 to 31 of the product, which scatter well for neighbouring indices: byte 0 is 0
    // and byte 1 is 158 (0x9E). The data is the same on every run.
    for (size_t i = 0; i < v.size(); ++i) v[i] = uint8_t(i * 2654435761u >> 24);
    return v;
  }();
  return p;
}

// Hands the page over in strips, as a memory transfer would deliver it, each placed by its
// starting row. 3300 rows make 51 strips of 64 and a last one of 36, which the min below provides.
void CopyStrips(vx::TBitmap& b) {
  const auto& p = Page();
  for (int y = 0; y < kH; y += kStrip) {
    const int rows = std::min(kStrip, kH - y);
    vx::algo::TwainCopyStrip(&b, 24, 3, p.data() + size_t(y) * kW * 3, size_t(rows) * kW * 3, kW * 3, kW,
                             uint32_t(rows), 0, uint32_t(y));
  }
}

// Copies row by row without swapping channels. dst must already hold as many bytes as Page().
void MemcpyStrips(std::vector<uint8_t>& dst) {
  const auto& p = Page();
  for (int y = 0; y < kH; ++y) std::memcpy(dst.data() + size_t(y) * kW * 3, p.data() + size_t(y) * kW * 3, kW * 3);
}

// Prepares a private SANE set-up and reports whether the library can be used. The configuration
// directory and the environment variable must be in place before SANE is first used, so the
// availability check comes last.
bool SaneReady() {
  gDir = (std::filesystem::temp_directory_path() / ("vx_bench_scan_" + std::to_string(getpid()))).string();
  std::filesystem::create_directories(gDir);
  // Naming only the test backend keeps SANE from probing real scanners, which would take time and
  // vary between machines. The temporary stream closes at once, so the file is complete.
  std::ofstream(gDir + "/dll.conf") << "test\n";
  setenv("SANE_CONFIG_DIR", gDir.c_str(), 1);
  vx::SelectBackend("headless");
  vx::VXSetScanManager(vx::smSane);
  vx::VXSaneSetExtraOptions({{"test-picture", "Color pattern"}});
  return vx::SaneAvailable();
}

// The parameters are static so that the source list is filled only on the first call; Best takes
// the minimum, so that call does not decide the result. The resolution is set every time because
// the table changes it between cases.
bool Acquire(int dpi) {
  static vx::TVXTWainParams p;
  static bool set = false;
  if (!set) {
    p.SetVisibleDialog(false);
    p.FillSourceListData();
    p.GetPixelType().SetCurrentValue(2);
    set = true;
  }
  p.GetXResolution().SetCurrentValue(dpi);
  p.GetYResolution().SetCurrentValue(dpi);
  vx::TBitmap b;
  vx::TIOParamsVals rec;
  bool aborting = false;
  vx::TProgressRec pr;
  pr.Aborting = &aborting;
  return vx::VXTW_Acquire(0, &b, false, nullptr, &p, &rec, pr);
}

// Asks for the same device, resolution and test picture as Acquire. The output is discarded, so no
// disk write is timed.
int Scanimage(int dpi) {
  const std::string cmd = "SANE_CONFIG_DIR='" + gDir + "' scanimage -d test:0 --mode Color --depth 8 --resolution " +
                          std::to_string(dpi) + " --test-picture 'Color pattern' --format=pnm > /dev/null 2>&1";
  return std::system(cmd.c_str());
}

void Table() {
  utsname u{};
  uname(&u);
  std::printf("machine: %s %s, %ld cpus; compiler: gcc %d.%d\n", u.machine, u.release, sysconf(_SC_NPROCESSORS_ONLN),
              __GNUC__, __GNUC_MINOR__);
  vx::TBitmap b(kW, kH, vx::pf24bit);
  // Page() is built here, before the first timing, so generating the data is not charged to the
  // strip copy.
  std::vector<uint8_t> dst(Page().size());
  const double ours = Best(5, [&] { CopyStrips(b); });
  const double floor = Best(5, [&] { MemcpyStrips(dst); });
  std::printf("\n%-34s %10s %10s %8s\n", "case", "vexora ms", "peer ms", "peer/ours");
  std::printf("%-34s %10.2f %10.2f %8.2f  (peer: memcpy)\n", "strip copy 2550x3300 RGB->BGR", ours, floor,
              floor / ours);
  if (!SaneReady()) {
    std::printf("(libsane missing: no device cases)\n");
    return;
  }
  for (int dpi : {75, 300}) {
    const double a = Best(3, [&] { Acquire(dpi); });
    const double s = Best(3, [&] { Scanimage(dpi); });
    char name[64];
    std::snprintf(name, sizeof name, "test device colour page %d dpi", dpi);
    std::printf("%-34s %10.2f %10.2f %8.2f  (peer: scanimage, with its start-up)\n", name, a, s, s / a);
  }
  // Has to wait until the last scan, because scanimage reads dll.conf from this directory at every
  // start.
  std::filesystem::remove_all(gDir);
}

void BM_StripCopy(benchmark::State& st) {
  vx::TBitmap b(kW, kH, vx::pf24bit);
  for (auto _ : st) CopyStrips(b);
}
BENCHMARK(BM_StripCopy)->Unit(benchmark::kMillisecond);

void BM_Memcpy(benchmark::State& st) {
  std::vector<uint8_t> dst(Page().size());
  for (auto _ : st) MemcpyStrips(dst);
}
BENCHMARK(BM_Memcpy)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) { return vxbench::TableOrBenchmarkMain(argc, argv, Table); }
