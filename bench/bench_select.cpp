// One tick of the selection animation on a 1920 × 1080 image view over a
// 10000 × 10000 picture: the dashed outline (and grips) redrawn onto the
// window surface at the next phase. Measured beside what the tick spares,
// a repaint of the picture, and beside Pillow drawing the same visible
// outline (ImageDraw.line over the client-space vertices on a 1920 × 1080
// image), run as a subprocess. The table also gives one step of dragging a
// rectangle (a repaint, then the outline at its new place).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include <vexora/platform/ui/App.h>
#include <vexora/platform/ui/Backend.h>
#include <vexora/platform/ui/Forms.h>
#include <vexora/views/VexoraView.h>

using namespace vx;

namespace {

// The Pillow script repeats the view size as the literals 1920 and 1080, so a change here has to
// be made there too.
constexpr int kW = 1920, kH = 1080, kSide = 10000;

struct Case {
  const char* name;
  int zoom;
  bool ellipse;
  int x1, y1, x2, y2;  // rectangle corners, or ellipse centre and radii
};
// The benchmarks pick cases by index through DenseRange(0, 5), and the table matches its results
// to them by position. Adding or removing a case means changing those ranges.
const Case kCases[] = {
    {"rect inside the view, 100%", 100, false, 3400, 3400, 4800, 4200},
    {"rect larger than the view, 100%", 100, false, 5000, 5000, 9000, 9000},
    {"rect, 25%", 25, false, 1000, 1000, 8000, 4000},
    {"rect, 400%", 400, false, 3400, 3400, 3700, 3500},
    {"ellipse r 4000x3000, 25%", 25, true, 5000, 5000, 4000, 3000},
    {"ellipse r 500x300, 100%", 100, true, 3900, 3700, 500, 300},
};

struct Scene {
  TForm* form = nullptr;
  TVexoraView* view = nullptr;
  // The backend is chosen before the first form is created, since the form is built on it. The
  // view gets no border, so its client area is the full 1920 x 1080.
  Scene() {
    SelectBackend("headless");
    form = new TForm();
    form->SetBounds(0, 0, kW, kH);
    form->Show();
    view = new TVexoraView(form);
    view->SetBorderStyle(bsNone);
    view->SetParent(form);
    view->SetBounds(0, 0, kW, kH);
    TBitmap* b = view->Bitmap();
    b->SetSize(kSide, kSide);
    // Fills 300 MB through the scanlines, three bytes per pixel. The bitmap is changed behind the
    // view's back, so the Update after the loop is what makes the view take notice.
    for (int y = 0; y < kSide; ++y) {
      uint8_t* r = b->Scanline(y);
      for (int x = 0; x < kSide * 3; ++x) r[x] = static_cast<uint8_t>((x * 7) ^ (y * 3));
    }
    view->Update();
    Application().ProcessMessages();
  }
  // Puts the view into the state of one case. Zoom is set before the selection and the scroll
  // position last, because the scroll offset is computed from the zoom in force.
  void Set(const Case& c) {
    view->DeSelect();
    view->SetZoom(c.zoom);
    view->SetSelectionBase(vxsbBitmap);
    if (!c.ellipse) {
      view->Select(c.x1, c.y1, c.x2, c.y2);
    } else {
      // The vertices the ellipse drag makes: Trunc(min(rx, ry) × 2π) div 4 of them.
      const int n = static_cast<int>(std::min(c.x2, c.y2) * 2 * M_PI) / 4;
      const TVXAnimPolygonId id = view->SelectionPolygonId();
      // For radii 500 and 300, n is 1884 / 4 = 471; for 4000 and 3000 it is 18849 / 4 = 4712. The
      // last vertex lies one step short of the first, so no point is repeated.
      for (int i = 0; i < n; ++i) {
        double a = 2 * M_PI / n * i;
        view->AnimPolygonAddPtEx(id, static_cast<int>(std::cos(a) * c.x2 + c.x1),
                                 static_cast<int>(std::sin(a) * c.y2 + c.y1));
      }
      view->ShowSelectionEx(false);
    }
    // The selection's centre in the middle of the window.
    double f = view->Zoom() / 100.0;
    // (A rectangle larger than the window: its top-left corner there.)
    const bool large = !c.ellipse && (c.x2 - c.x1) * f > kW;
    // The 25% rectangle is 1750 pixels wide on screen and is centred: 4500 * 0.25 - 960 scrolls to
    // x = 165. The rectangle from 5000 to 9000 at 100% is wider than the window, so its corner is
    // used and the scroll is 4040, which keeps two of its edges in sight.
    int cx = c.ellipse ? c.x1 : large ? c.x1 : (c.x1 + c.x2) / 2, cy = c.ellipse ? c.y1 : large ? c.y1 : (c.y1 + c.y2) / 2;
    view->SetViewXY(static_cast<int>(cx * f) - kW / 2, static_cast<int>(cy * f) - kH / 2);
    // Handles pending messages now, so that repaints caused by the new state do not fall into the
    // first timed call.
    Application().ProcessMessages();
  }
  // Calls the timer handler directly with the view's own timer, so ticks can be run back to back
  // without waiting for the interval.
  void Tick() { view->AnimationTick(view->AnimationTimer()); }
};

// One scene serves all the benchmarks and the table, because filling the picture is expensive.
// Each user must call Set first, as the selection of the previous case is still there.
Scene& TheScene() {
  static Scene s;
  return s;
}

// With an odd number of runs the middle element is the true median: index 100 of 201. At least one
// run is needed, because an empty vector has no element to return.
template <class F>
double MedianMs(F f, int runs) {
  std::vector<double> t;
  for (int i = 0; i < runs; ++i) {
    auto a = std::chrono::steady_clock::now();
    f();
    t.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - a).count());
  }
  std::sort(t.begin(), t.end());
  return t[t.size() / 2];
}

void BM_SelectionTick(benchmark::State& state) {
  Scene& s = TheScene();
  s.Set(kCases[state.range(0)]);
  for (auto _ : state) {
    s.Tick();
    // Tells the compiler that memory may be observed here, so the drawing writes cannot be
    // dropped.
    benchmark::ClobberMemory();
  }
  state.SetLabel(kCases[state.range(0)].name);
}
BENCHMARK(BM_SelectionTick)->DenseRange(0, 5)->Unit(benchmark::kMicrosecond);

void BM_RepaintInstead(benchmark::State& state) {
  Scene& s = TheScene();
  s.Set(kCases[state.range(0)]);
  for (auto _ : state) {
    // Repaints to the view's own canvas, the surface the ticks draw on, so the two times are
    // comparable.
    s.view->PaintTo(s.view->Canvas());
    benchmark::ClobberMemory();
  }
  state.SetLabel(kCases[state.range(0)].name);
}
BENCHMARK(BM_RepaintInstead)->DenseRange(0, 5)->Unit(benchmark::kMillisecond);

std::string Machine() {
  std::ifstream f("/proc/cpuinfo");
  std::string line;
  while (std::getline(f, line))
    if (line.rfind("model name", 0) == 0) return line.substr(line.find(':') + 2);
  return "unknown";
}

}  // namespace

int main(int argc, char** argv) {
  // Takes the benchmark flags out of argv. Unlike the other programs here, this one runs the
  // benchmarks first and then prints the table as well.
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();

  Scene& s = TheScene();
  // Each case adds exactly one value to all three, so index i here always belongs to kCases[i].
  std::vector<double> tick, repaint, drag;
  std::string in = "/tmp/vx_bench_select_peer.in";
  {
    // The enclosing block closes this stream, so the file is fully written before the peer process
    // reads it.
    std::ofstream q(in);
    for (const Case& c : kCases) {
      s.Set(c);
      // A tick is cheap enough for 201 runs, while a repaint gets 9; both counts are odd for the
      // median.
      tick.push_back(MedianMs([&] { s.Tick(); }, 201));
      repaint.push_back(MedianMs([&] { s.view->PaintTo(s.view->Canvas()); }, 9));
      double d = 0;
      if (!c.ellipse) {
        const int mx = s.view->XBmp2Scr((s.view->SelX1() + s.view->SelX2()) / 2);
        const int my = s.view->YBmp2Scr((s.view->SelY1() + s.view->SelY2()) / 2);
        // The centre of a large selection can lie outside the window: the 5000 to 9000 rectangle
        // has its centre at (2960, 2540), clamped to (1919, 1079), which is still inside the
        // rectangle. If the result is not 0, d stays 0 and the table prints a dash.
        if (s.view->GetMovingGrip(std::clamp(mx, 0, kW - 1), std::clamp(my, 0, kH - 1)) == 0) {
          int step = 0;
          // The offset cycles through 1, 2, 0, so two consecutive steps never ask for the same
          // place and each one has a real move to do.
          d = MedianMs([&] { s.view->SelectMoveEx(0, ++step % 3, 0); }, 9);
          // Ends the drag at offset 0 before the vertices are written out for Pillow.
          s.view->SelectMoveEx(0, 0, 0);
        }
      }
      drag.push_back(d);
      // The same outline in client space for the peer.
      for (const TPoint& p : s.view->PolySel()) q << s.view->XBmp2Scr(p.X) << " " << s.view->YBmp2Scr(p.Y) << " ";
      // One line per case, so the peer's answers come back in the order of kCases.
      q << "\n";
    }
  }
  std::string py = "/tmp/vx_bench_select_peer.py";
  // Reads one outline per line and appends the first point to close it. The median of 51 drawings
  // is printed in milliseconds, the unit of our own figures, so no conversion is needed.
  std::ofstream(py) << "import sys, time\n"
                       "from PIL import Image, ImageDraw\n"
                       "img = Image.new('RGB', (1920, 1080))\n"
                       "d = ImageDraw.Draw(img)\n"
                       "for line in sys.stdin:\n"
                       "    v = list(map(int, line.split()))\n"
                       "    pts = [(v[i], v[i + 1]) for i in range(0, len(v), 2)]\n"
                       "    pts.append(pts[0])\n"
                       "    ts = []\n"
                       "    for i in range(51):\n"
                       "        a = time.perf_counter()\n"
                       "        d.line(pts, fill=(255, 255, 255))\n"
                       "        ts.append((time.perf_counter() - a) * 1000)\n"
                       "    ts.sort()\n"
                       "    print(ts[len(ts) // 2], flush=True)\n";
  std::string cmd = "/usr/bin/python3 " + py + " < " + in;
  std::vector<double> peer;
  // If the process cannot be started or prints nothing, peer stays empty. Reading stops at the
  // first text that is not a number.
  if (FILE* p = popen(cmd.c_str(), "r")) {
    double v;
    while (std::fscanf(p, "%lf", &v) == 1) peer.push_back(v);
    pclose(p);
  }
  std::printf("\nmachine: %s\nselection tick: view %dx%d over a %dx%d picture\n", Machine().c_str(), kW, kH, kSide,
              kSide);
  std::printf("%-34s %10s %12s %10s %12s %10s %12s\n", "selection", "tick ms", "repaint ms", "ratio", "Pillow ms",
              "ratio", "drag step ms");
  for (size_t i = 0; i < tick.size(); ++i) {
    // The ratio is repaint over tick: 5 ms against 0.05 ms would print as 100.
    std::printf("%-34s %10.4f %12.2f %10.0f", kCases[i].name, tick[i], repaint[i], repaint[i] / tick[i]);
    // The peer may have returned fewer results than there are cases; those left over are shown as
    // n/a instead of being read past the end.
    if (i < peer.size())
      std::printf(" %12.4f %10.2f", peer[i], peer[i] / tick[i]);
    else
      std::printf(" %12s %10s", "n/a", "");
    if (drag[i] > 0)
      std::printf(" %12.2f\n", drag[i]);
    else
      std::printf(" %12s\n", "-");
  }
  std::printf("(ratio = the other's time / the tick's; repaint: what a tick avoids; Pillow: a solid line along the\n"
              " same vertices, no dashes, no grips)\n");
  benchmark::Shutdown();
  return 0;
}
