// The small controls: one repaint of each (its picture drawn again and
// copied to the window surface, headless), and the histogram counting the
// histogram box reads, side by side in one run with numpy's bincount over
// the same pixels (red, green, blue and the grey level, timed inside Python
// around the counting alone).
#include <benchmark/benchmark.h>

#include <array>
#include <cstdio>
#include <sstream>

#include "prim_bench_util.h"
#include "support/BenchMain.h"
#include <vexora/controls/HistogramBox.h>
#include <vexora/controls/HsvBox.h>
#include <vexora/controls/RulerBox.h>
#include <vexora/controls/VxGradientBar.h>
#include <vexora/platform/ui/App.h>
#include <vexora/platform/ui/Backend.h>
#include <vexora/platform/ui/Forms.h>
#include <vexora/proc/VexoraProc.h>

namespace {

using namespace vx;

constexpr int kW = 4000, kH = 3000;

// Built on the first call and kept until the program ends. In Table, saving the picture as PPM
// comes before the timing and so takes the cost of filling it.
TBitmap& Photo() {
  static TBitmap* b = [] {
    auto* p = new TBitmap(kW, kH, pf24bit);
    vxbench::FillPicture(*p);
    return p;
  }();
  return *b;
}

// Counts the whole picture: the last two arguments are the last column and row, not the width and
// height. Passing the array to DoNotOptimize keeps the compiler from dropping the counters as
// unused.
void Count() {
  std::array<THistogramItem, 256> h;
  algo::GetHistogram(&Photo(), h.data(), 0, 0, kW - 1, kH - 1);
  benchmark::DoNotOptimize(h.data());
}

// The four controls sit on one headless form. Hsv, Ruler and Bar advance the same counter, hue, so
// the value one of them sets depends on which ran before it.
struct Scene {
  TForm* form;
  THSVBox* hsv;
  TRulerBox* ruler;
  TVXGradientBar* bar;
  THistogramBox* hist;
  TVexoraProc proc;
  TBitmap small{640, 480, pf24bit};
  int hue = 0;
  Scene() {
    // Must come before the form, so that the form's window is made by the headless backend.
    SelectBackend("headless");
    form = new TForm();
    form->SetBounds(0, 0, 800, 600);
    form->Show();
    hsv = new THSVBox(form);
    hsv->SetParent(form);
    hsv->SetBounds(0, 0, 256, 256);
    ruler = new TRulerBox(form);
    ruler->SetParent(form);
    ruler->SetBounds(0, 300, 600, 40);
    ruler->SetGripsCount(4);
    bar = new TVXGradientBar(form);
    bar->SetParent(form);
    bar->SetBounds(700, 0, 40, 300);
    vxbench::FillPicture(small);
    // The histogram box gets its pixels through proc, so proc has its bitmap before it is attached
    // to the box.
    proc.SetAttachedBitmap(&small);
    hist = new THistogramBox(form);
    hist->SetParent(form);
    hist->SetBounds(300, 0, 256, 105);
    hist->SetHistogramKind(HK(hkRed) | HK(hkGreen) | HK(hkBlue) | HK(hkGray));
    hist->SetAttachedVexoraProc(&proc);
    // Handles the messages left over from building the controls, so they do not fall into the
    // first measured repaint.
    Application().ProcessMessages();
  }
  // Each draws its picture again and paints it to the surface now.
  void Hsv() {
    // A changed hue gives the box a new picture to draw. The step of 7 shares no factor with 360,
    // so repeated calls pass through all the hues: after 357 comes 364 % 360 = 4.
    hsv->SetHue(hue = (hue + 7) % 360);
    hsv->Update();
  }
  void Ruler() {
    // Dividing by 3.0 gives fractional positions from 0 to about 119.7, so the scale is also drawn
    // between whole units.
    ruler->SetViewPos((hue = (hue + 7) % 360) / 3.0);
  }
  void Bar() {
    // The counter may come from the hue range, up to 359; the modulo brings it into the 256
    // indexes from 0 to 255.
    bar->SetColorIndex((hue = (hue + 7) % 256));
    bar->Update();
  }
  void Hist() { hist->Update(); }
};

// The scene is never deleted, so its controls are not torn down while the program's other static
// objects are being destroyed.
Scene& TheScene() {
  static Scene* s = new Scene();
  return *s;
}

void BM_GetHistogram(benchmark::State& st) {
  for (auto _ : st) Count();
  // The library multiplies the 12,000,000 pixels of one iteration by the number of iterations and
  // divides by the elapsed time.
  st.counters["Mpx/s"] = benchmark::Counter(static_cast<double>(kW) * kH, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_GetHistogram)->Unit(benchmark::kMillisecond);

void BM_RepaintHsvBox(benchmark::State& st) {
  for (auto _ : st) TheScene().Hsv();
}
BENCHMARK(BM_RepaintHsvBox)->Unit(benchmark::kMicrosecond);
void BM_RepaintRulerBox(benchmark::State& st) {
  for (auto _ : st) TheScene().Ruler();
}
BENCHMARK(BM_RepaintRulerBox)->Unit(benchmark::kMicrosecond);
void BM_RepaintGradientBar(benchmark::State& st) {
  for (auto _ : st) TheScene().Bar();
}
BENCHMARK(BM_RepaintGradientBar)->Unit(benchmark::kMicrosecond);
void BM_RepaintHistogramBox(benchmark::State& st) {
  for (auto _ : st) TheScene().Hist();
}
BENCHMARK(BM_RepaintHistogramBox)->Unit(benchmark::kMicrosecond);

// Takes the picture's path, width and height, and prints two times in seconds on one line. The
// three readline calls skip the PPM header, which therefore has to fill exactly three lines. The
// grey sum is widened to 32 bits because a byte would overflow; its weights add up to 99, so white
// gives 255 * 99 // 100 = 252.
const char* kPeer = R"(
import sys, time
import numpy as np
w, h = int(sys.argv[2]), int(sys.argv[3])
with open(sys.argv[1], 'rb') as f:
  f.readline(); f.readline(); f.readline()
  a = np.frombuffer(f.read(), np.uint8).reshape(h, w, 3)
def count():
  r, g, b = a[..., 0].ravel(), a[..., 1].ravel(), a[..., 2].ravel()
  gray = (r.astype(np.int32) * 21 + g.astype(np.int32) * 71 + b.astype(np.int32) * 7) // 100
  return [np.bincount(c, minlength=256) for c in (r, g, b, gray)]
def rgb_only():
  return [np.bincount(a[..., i].ravel(), minlength=256) for i in range(3)]
def best(f, n=3):
  t = 1e30
  for _ in range(n):
    s = time.perf_counter(); f(); t = min(t, time.perf_counter() - s)
  return t
print(best(count), best(rgb_only))
)";

void Table() {
  std::printf("machine: %s\n", vxbench::Machine().c_str());
  auto dir = vxbench::Scratch("controls");
  vxbench::SavePPM(Photo(), dir / "in.ppm");
  // The temporary stream closes at the end of this statement, so the script is completely written
  // before Python starts.
  std::ofstream(dir / "peer.py") << kPeer;
  double ours = vxbench::Best(5, Count);
  std::string out = vxbench::Capture("/usr/bin/python3 " + (dir / "peer.py").string() + " " + (dir / "in.ppm").string() +
                                     " " + std::to_string(kW) + " " + std::to_string(kH) + " 2>/dev/null");
  // If Python or numpy is missing, nothing can be read and both stay 0, which leads to the line
  // saying numpy is not available.
  double all = 0, rgb = 0;
  std::istringstream(out) >> all >> rgb;
  std::printf("\nhistogram of a %d x %d picture (red, green, blue, grey counters)\n", kW, kH);
  std::printf("%-34s %10s\n", "", "seconds");
  std::printf("%-34s %10.4f\n", "ours (_GetHistogram)", ours);
  if (all > 0) {
    std::printf("%-34s %10.4f   ratio %.2f\n", "numpy bincount, 4 counters", all, all / ours);
    std::printf("%-34s %10.4f   ratio %.2f\n", "numpy bincount, red/green/blue", rgb, rgb / ours);
  } else {
    std::printf("numpy: not available\n");
  }

  // Building the scene here keeps its cost out of the repaint times below.
  Scene& s = TheScene();
  struct Row {
    const char* name;
    // A pointer to a member function lets one loop run all four repaints on the same scene.
    void (Scene::*run)();
  } rows[] = {{"HSV box 256x256, new hue", &Scene::Hsv},
              {"ruler box 600x40, 4 grips, scroll", &Scene::Ruler},
              {"gradient bar 40x300, new index", &Scene::Bar},
              {"histogram box 256x105 of 640x480", &Scene::Hist}};
  std::printf("\none repaint (picture drawn again and painted), headless\n%-36s %10s %14s\n", "", "ms",
              "per 60 Hz frame");
  for (const Row& r : rows) {
    // t is in seconds. A repaint of 0.0005 s prints as 0.500 ms and 33.3 repaints per frame, since
    // 1/60 s is about 16.7 ms.
    double t = vxbench::Best(20, [&] { (s.*r.run)(); });
    std::printf("%-36s %10.3f %14.1f\n", r.name, t * 1e3, (1.0 / 60) / t);
  }
  std::printf("\nratio = peer time / our time (above 1: we are faster); 'per 60 Hz frame' = repaints that fit in 16.7 ms\n");
  // Python has finished by now, so the picture and the script can go.
  std::filesystem::remove_all(dir);
}

}  // namespace

int main(int argc, char** argv) { return vxbench::TableOrBenchmarkMain(argc, argv, Table); }
