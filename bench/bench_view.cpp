// Painting a 1920 × 1080 image view over a 10000 × 10000 picture at several
// zooms, unfiltered: one stretch of the visible source rectangle onto the
// window surface. Peer: Pillow cropping and resizing the same visible part
// with nearest-pixel sampling (Image.resize with a box), run as a subprocess.
// At small zooms both sides sample the whole 300 MB picture and are bound by
// memory, so single runs swing with the cache and page state: each side
// warms up per zoom, the table is taken in three rounds, and the ratio is
// the median of the rounds' ratios with their spread beside it.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include <vexora/platform/ui/App.h>
#include <vexora/platform/ui/Backend.h>
#include <vexora/platform/ui/Forms.h>
#include <vexora/views/VexoraView.h>

using namespace vx;

namespace {

constexpr int kW = 1920, kH = 1080, kSide = 10000;
const int kZooms[] = {5, 10, 25, 50, 100, 200, 400, 1600};

struct Scene {
  TForm* form = nullptr;
  TVexoraView* view = nullptr;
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
    for (int y = 0; y < kSide; ++y) {
      uint8_t* r = b->Scanline(y);
      for (int x = 0; x < kSide * 3; ++x) r[x] = static_cast<uint8_t>((x * 7) ^ (y * 3));
    }
    view->Update();
    Application().ProcessMessages();
  }
  void At(int zoom) {
    view->SetZoom(zoom);
    int mx, my;
    view->GetMaxViewXY(mx, my);
    view->SetViewXY(mx / 3, my / 3);
  }
};

Scene& TheScene() {
  static Scene s;
  return s;
}

void BM_PaintView(benchmark::State& state) {
  Scene& s = TheScene();
  s.At(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    s.view->PaintTo(s.view->Canvas());
    benchmark::ClobberMemory();
  }
  state.counters["visible_px"] = static_cast<double>(s.view->DrawWidth()) * s.view->DrawHeight();
}
BENCHMARK(BM_PaintView)
    ->Arg(5)
    ->Arg(10)
    ->Arg(25)
    ->Arg(50)
    ->Arg(100)
    ->Arg(200)
    ->Arg(400)
    ->Arg(1600)
    ->Unit(benchmark::kMillisecond);

double OursMs(int zoom) {
  Scene& s = TheScene();
  s.At(zoom);
  s.view->PaintTo(s.view->Canvas());  // warm-up, not counted
  std::vector<double> t;
  for (int i = 0; i < 15; ++i) {
    auto a = std::chrono::steady_clock::now();
    s.view->PaintTo(s.view->Canvas());
    t.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - a).count());
  }
  std::sort(t.begin(), t.end());
  return t[t.size() / 2];
}

std::string Machine() {
  std::ifstream f("/proc/cpuinfo");
  std::string line;
  while (std::getline(f, line))
    if (line.rfind("model name", 0) == 0) return line.substr(line.find(':') + 2);
  return "unknown";
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();

  // Side by side with the peer: same visible source rectangles, same output sizes.
  Scene& s = TheScene();
  std::string script =
      "import sys, time\n"
      "from PIL import Image\n"
      "img = Image.frombytes('RGB', (10000, 10000), bytes(range(256)) * (300000000 // 256) + bytes(300000000 % 256))\n"
      "for line in sys.stdin:\n"
      "    sx, sy, sw, sh, dw, dh = map(int, line.split())\n"
      "    img.resize((dw, dh), Image.NEAREST, box=(sx, sy, sx + sw, sy + sh))\n"
      "    ts = []\n"
      "    for i in range(7):\n"
      "        a = time.perf_counter()\n"
      "        img.resize((dw, dh), Image.NEAREST, box=(sx, sy, sx + sw, sy + sh))\n"
      "        ts.append((time.perf_counter() - a) * 1000)\n"
      "    ts.sort()\n"
      "    print(ts[len(ts) // 2], flush=True)\n";
  std::string py = "/tmp/vx_bench_view_peer.py";
  std::ofstream(py) << script;
  std::string in = "/tmp/vx_bench_view_peer.in";
  constexpr int kRounds = 3;
  const size_t nz = std::size(kZooms);
  std::vector<double> ours;  // round-major: ours[r * nz + i]
  {
    std::ofstream q(in);
    for (int r = 0; r < kRounds; ++r)
      for (int z : kZooms) {
        ours.push_back(OursMs(z));
        int bw = kSide;
        double k = bw / static_cast<double>(s.view->ZoomedWidth());
        int sx = static_cast<int>(s.view->ViewX() * k + 0.5),
            sw = std::max(1, static_cast<int>(s.view->DrawWidth() * k + 0.5));
        int sy = static_cast<int>(s.view->ViewY() * k + 0.5),
            sh = std::max(1, static_cast<int>(s.view->DrawHeight() * k + 0.5));
        sw = std::min(sw, bw - sx);
        sh = std::min(sh, bw - sy);
        q << sx << " " << sy << " " << sw << " " << sh << " " << s.view->DrawWidth() << " " << s.view->DrawHeight()
          << "\n";
      }
  }
  std::string cmd = "/usr/bin/python3 " + py + " < " + in;
  FILE* p = popen(cmd.c_str(), "r");
  std::vector<double> peer;
  if (p) {
    double v;
    while (std::fscanf(p, "%lf", &v) == 1) peer.push_back(v);
    pclose(p);
  }
  std::printf("\nmachine: %s\nview %dx%d over a %dx%d picture, unfiltered\n", Machine().c_str(), kW, kH, kSide, kSide);
  std::printf("%8s %12s %14s %8s %15s\n", "zoom %", "ours ms", "Pillow ms", "ratio", "rounds' range");
  auto median = [](std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
  };
  for (size_t i = 0; i < nz; ++i) {
    std::vector<double> o, q, ratio;
    for (int r = 0; r < kRounds; ++r) {
      const size_t at = static_cast<size_t>(r) * nz + i;
      o.push_back(ours[at]);
      if (at < peer.size()) {
        q.push_back(peer[at]);
        ratio.push_back(peer[at] / ours[at]);
      }
    }
    if (ratio.size() == static_cast<size_t>(kRounds))
      std::printf("%8d %12.2f %14.2f %8.2f %7.2f - %5.2f\n", kZooms[i], median(o), median(q), median(ratio),
                  *std::min_element(ratio.begin(), ratio.end()), *std::max_element(ratio.begin(), ratio.end()));
    else
      std::printf("%8d %12.2f %14s %8s\n", kZooms[i], median(o), "n/a", "");
  }
  std::printf("(ratio = Pillow time / our time; above 1 means we are faster)\n");
  benchmark::Shutdown();
  return 0;
}
