// The vector view's paint path on a 1920 × 1080 view: 10 000 lines on
// screen, the same 10 000 lines scrolled out of sight (culling), a mixed
// set of kinds, a whole repaint (picture and lines) and one rubber-band
// mouse move (what a drag costs).
// Pillow's ImageDraw draws the same lines in the same run as the peer; the
// table at the end prints both figures and the ratio (peer time / our time,
// above 1 means we are faster).
#include <benchmark/benchmark.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include <vexora/platform/ui/App.h>
#include <vexora/platform/ui/Backend.h>
#include <vexora/platform/ui/Forms.h>
#include <vexora/vect/VexoraVect.h>

using namespace vx;

namespace {

// Times a vector view painting into a bitmap on a headless backend, first through Google Benchmark
// and then with a best-of-N timer that feeds the printed table. Line scenes are built once per
// picture size and shared by both passes, so scroll position and mouse mode carry over from one
// measurement to the next. A generated Python script repeats the same pseudo-random lines in
// Pillow, so generator, counts and colours must be changed on both sides together. If the script
// yields no figure, the table shows n/a.
constexpr int kW = 1920, kH = 1080, kLines = 10000;

// The script in Peer repeats this generator, masking with 0xFFFFFFFF where uint32_t wraps by
// itself. The first state is 3554416254, which gives 56342 after the shift and mask, so the first
// line starts at x = 56342 % 1920 = 662.
struct Lcg {
  uint32_t s = 12345;
  uint32_t Next() { s = s * 1103515245u + 12345u; return (s >> 8) & 0xFFFF; }
};

// The target is allocated along with the scene, so painting is timed without creating a bitmap.
struct Scene {
  TForm* form = nullptr;
  TVexoraVect* view = nullptr;
  std::unique_ptr<TBitmap> target;
};

// A view of the given picture size with kLines lines spread over the first
// 1920 × 1080 pixels of it.
Scene& Lines(int bw, int bh) {
  // Entry i of sizes describes entry i of cache, so both must grow together. The scenes sit behind
  // unique_ptr, so references already handed out stay valid when the vector grows; main holds one
  // while asking for the second.
  static std::vector<std::unique_ptr<Scene>> cache;
  static std::vector<std::pair<int, int>> sizes;
  for (size_t i = 0; i < sizes.size(); ++i)
    if (sizes[i] == std::make_pair(bw, bh)) return *cache[i];
  // The backend is chosen before the first form is created.
  SelectBackend("headless");
  auto s = std::make_unique<Scene>();
  s->form = new TForm();
  s->form->SetBounds(0, 0, kW + 40, kH + 40);
  s->view = new TVexoraVect(s->form);
  s->view->SetBorderStyle(bsNone);
  s->view->SetParent(s->form);
  s->view->SetBounds(0, 0, kW, kH);
  s->view->Bitmap()->SetSize(bw, bh);
  s->view->Bitmap()->Fill(clWhite);
  Lcg g;
  TVXVObject o;
  o.Kind = vxkLINE;
  for (int i = 0; i < kLines; ++i) {
    // Separate statements fix the order of the draws as X1, Y1, X2, Y2, the order the script uses.
    o.X1 = static_cast<int>(g.Next() % kW);
    o.Y1 = static_cast<int>(g.Next() % kH);
    o.X2 = static_cast<int>(g.Next() % kW);
    o.Y2 = static_cast<int>(g.Next() % kH);
    // Seven colours in turn: i = 1 gives 0x204060, and the script builds (0x60, 0x40, 0x20) from
    // the same bytes, lowest first.
    o.PenColor = static_cast<TColor>(0x102030 * (i % 7 + 1));
    s->view->AddVObject(kObjRoot, o);
  }
  s->view->Update();
  s->target = std::make_unique<TBitmap>(kW, kH);
  sizes.emplace_back(bw, bh);
  cache.push_back(std::move(s));
  return *cache.back();
}

void PaintObjects(Scene& s) { s.view->VPaintTo(s.target->Canvas()); }

void BM_LinesOnScreen(benchmark::State& st) {
  Scene& s = Lines(kW, kH);
  for (auto _ : st) PaintObjects(s);
}
BENCHMARK(BM_LinesOnScreen)->Unit(benchmark::kMillisecond);

void BM_LinesOffScreen(benchmark::State& st) {
  Scene& s = Lines(3 * kW, 3 * kH);
  // The picture is 5760 × 3240 and the view moves to (3840, 2160), while the line ends all lie
  // within the first 1920 × 1080 pixels, so the paint has only lines to reject.
  s.view->SetViewXY(2 * kW, 2 * kH);
  for (auto _ : st) PaintObjects(s);
}
BENCHMARK(BM_LinesOffScreen)->Unit(benchmark::kMicrosecond);

template <class F>
double BestMs(F f, int reps) {
  // Keeps the fastest run, since other work on the machine can only add time. With reps of 0 the
  // result stays 1e30.
  double best = 1e30;
  for (int i = 0; i < reps; ++i) {
    auto t0 = std::chrono::steady_clock::now();
    f();
    auto t1 = std::chrono::steady_clock::now();
    best = std::min(best, std::chrono::duration<double, std::milli>(t1 - t0).count());
  }
  return best;
}

// A mixed scene: boxes, hatched ellipses, arrows, arcs and texts.
double MixedMs() {
  SelectBackend("headless");
  TForm form;
  form.SetBounds(0, 0, kW, kH);
  auto* v = new TVexoraVect(&form);
  v->SetBorderStyle(bsNone);
  v->SetParent(&form);
  v->SetBounds(0, 0, kW, kH);
  v->Bitmap()->SetSize(kW, kH);
  v->Bitmap()->Fill(clWhite);
  Lcg g;
  for (int i = 0; i < 2000; ++i) {
    TVXVObject o = *v->GetObj(kObjTemplate);
    // k runs from 1 to 6 and the bitmap kind is replaced by text.
    int k = 1 + i % 6;  // lines to texts; bitmaps without pictures are drawn as crosses anyway
    o.Kind = static_cast<TVXVObjectKind>(k == vxkBITMAP ? vxkTEXT : k);
    // The margins keep each object inside the view: X2 is at most 1819 + 20 + 79 = 1918 and Y2 at
    // most 1019 + 10 + 49 = 1078.
    o.X1 = static_cast<int>(g.Next() % (kW - 100));
    o.Y1 = static_cast<int>(g.Next() % (kH - 60));
    o.X2 = o.X1 + 20 + static_cast<int>(g.Next() % 80);
    o.Y2 = o.Y1 + 10 + static_cast<int>(g.Next() % 50);
    // Every third object is hatched. As 6 is a multiple of 3, those are always the ones with k = 1
    // or 4.
    o.BrushStyle = i % 3 ? bsClear : bsCross;
    o.BrushColor = clRed;
    o.EndShape = vxsOUTARROW;
    o.Text = std::string("Text");
    v->AddVObject(kObjRoot, o);
  }
  v->Update();
  TBitmap t(kW, kH);
  return BestMs([&] { v->VPaintTo(t.Canvas()); }, 3);
}

// One mouse move of a box drag: the band and the repaint of the view.
double DragMoveMs() {
  Scene& s = Lines(kW, kH);
  // The scene is shared with the on-screen timing, so the scroll position is set again here. The
  // box mode stays on afterwards, which is why main calls this after the other timings of that
  // scene.
  s.view->SetViewXY(0, 0);
  s.form->Show();
  s.view->SetMouseInteractVt(MIV(miPutBox));
  THeadlessBackend* hl = Headless();
  auto send = [&](TRawEvent::Kind k, int x, int y, TShiftState sh) {
    TRawEvent e;
    e.What = k;
    e.Window = s.form->Handle();
    // Turns a point in the view into one relative to the form's client area, because the event is
    // addressed to the form's window.
    TPoint p = s.view->ClientToScreen(TPoint{x, y}), f = s.form->ClientToScreen(TPoint{});
    e.X = p.X - f.X;
    e.Y = p.Y - f.Y;
    e.Button = mbLeft;
    e.Shift = sh;
    hl->Inject(e);
    // Handles the injected event before send returns, so the timed move includes its processing.
    Application().ProcessMessages();
  };
  send(TRawEvent::reMouseDown, 100, 100, 0);
  int x = 200;
  // x grows with each sample, from 200 to 204, so each move changes the band; the button is then
  // released at 205.
  double ms = BestMs([&] { send(TRawEvent::reMouseMove, x++, 300, ssLeft); }, 5);
  send(TRawEvent::reMouseUp, x, 300, 0);
  return ms;
}

std::vector<std::pair<std::string, double>> Peer() {
  std::string script =
      "import time\n"
      "from PIL import Image, ImageDraw\n"
      "W,H=1920,1080\n"
      "s=12345\n"
      "def nxt():\n"
      "  global s\n"
      "  s=(s*1103515245+12345)&0xFFFFFFFF\n"
      "  return (s>>8)&0xFFFF\n"
      "lines=[]\n"
      "for i in range(10000):\n"
      "  x1=nxt()%W; y1=nxt()%H; x2=nxt()%W; y2=nxt()%H\n"
      "  c=(0x30*(i%7+1))&255,(0x20*(i%7+1))&255,(0x10*(i%7+1))&255\n"
      "  lines.append(((x1,y1,x2,y2),c))\n"
      "im=Image.new('RGB',(W,H),'white'); d=ImageDraw.Draw(im)\n"
      "def L():\n"
      "  for p,c in lines: d.line(p, fill=c)\n"
      "b=1e30\n"
      "for _ in range(5):\n"
      "  t=time.perf_counter(); L(); b=min(b,(time.perf_counter()-t)*1000)\n"
      "print('lines', b)\n";
  // The process id keeps two runs at the same time from sharing a script file.
  std::string path = "/tmp/vx_bench_vect_peer_" + std::to_string(getpid()) + ".py";
  std::vector<std::pair<std::string, double>> out;
  FILE* f = std::fopen(path.c_str(), "w");
  if (!f) return out;
  std::fputs(script.c_str(), f);
  std::fclose(f);
  // Error output is discarded, so a missing Python or Pillow just leaves the result empty.
  FILE* p = popen(("/usr/bin/python3 " + path + " 2>/dev/null").c_str(), "r");
  if (p) {
    // 63 characters plus the terminator, matching the width in the fscanf format.
    char name[64];
    double ms;
    while (std::fscanf(p, "%63s %lf", name, &ms) == 2) out.emplace_back(name, ms);
    pclose(p);
  }
  std::remove(path.c_str());
  return out;
}

}  // namespace

// The table is timed separately from the registered benchmarks, so a benchmark filter does not
// change its rows.
int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();

  utsname u{};
  uname(&u);
  std::printf("\nmachine: %s %s, %ld cores\n", u.machine, u.release, sysconf(_SC_NPROCESSORS_ONLN));
  std::printf("%d one-pixel lines on a %d x %d view; off screen: the same lines scrolled out of sight\n", kLines, kW,
              kH);
  Scene& on = Lines(kW, kH);
  double oursOn = BestMs([&] { PaintObjects(on); }, 5);
  Scene& off = Lines(3 * kW, 3 * kH);
  // Scrolls again, because a filter may have skipped the benchmark that does it.
  off.view->SetViewXY(2 * kW, 2 * kH);
  double oursOff = BestMs([&] { PaintObjects(off); }, 5);
  double repaint = BestMs([&] { on.view->PaintTo(on.target->Canvas()); }, 5);
  double mixed = MixedMs();
  double drag = DragMoveMs();
  auto peer = Peer();
  // A negative value marks a missing peer figure and selects the n/a row.
  double pm = -1;
  for (auto& kv : peer)
    if (kv.first == "lines") pm = kv.second;
  std::printf("%-22s %12s %14s %8s\n", "case", "vexora ms", "Pillow ms", "ratio");
  if (pm > 0) std::printf("%-22s %12.2f %14.2f %8.2f\n", "lines on screen", oursOn, pm, pm / oursOn);
  else std::printf("%-22s %12.2f %14s %8s\n", "lines on screen", oursOn, "n/a", "-");
  std::printf("%-22s %12.3f %14s %8s\n", "lines off screen", oursOff, "-", "-");
  std::printf("%-22s %12.2f %14s %8s\n", "repaint: picture+lines", repaint, "-", "-");
  std::printf("%-22s %12.2f %14s %8s\n", "2000 mixed objects", mixed, "-", "-");
  std::printf("%-22s %12.2f %14s %8s\n", "drag: one mouse move", drag, "-", "-");
  return 0;
}
