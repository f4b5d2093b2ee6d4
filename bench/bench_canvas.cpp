// Canvas throughput: filled polygons and text runs on a 4000 × 3000 bitmap,
// and the image view's paint path (the visible part of a 10000 × 10000
// picture stretched into 1920 × 1080). Pillow's ImageDraw and resize do the
// same work in the same run as the peer; the table at the end prints both
// figures and the ratio (peer time / our time, above 1 means we are faster).
#include <benchmark/benchmark.h>
#include <sys/utsname.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include <vexora/platform/graphics/Canvas.h>
#include <vexora/platform/graphics/FontEngine.h>

using namespace vx;

namespace {

constexpr int kW = 4000, kH = 3000;
// The vertex count has to be even, so that long and short radii still alternate where the outline
// closes. The peer script repeats these numbers, the picture size and the run count as literals,
// so a change here must be made there too.
constexpr int kPolys = 200, kVerts = 12;
constexpr int kTextRuns = 400;
const char* kText = "The quick brown fox jumps over the lazy dog";

// Shared deterministic shapes (the peer script regenerates the same ones).
struct Lcg {
  uint32_t s = 12345;
  // The state wraps at 32 bits, which the script imitates with a mask. The low bits of such a
  // generator repeat quickly, so bits 8 to 23 are returned. From the seed 12345 the first state is
  // 3554416254 and the first value 56342, which puts the first star's centre at x = 342.
  uint32_t Next() { s = s * 1103515245u + 12345u; return (s >> 8) & 0xFFFF; }
};

std::vector<std::vector<TPoint>> Polygons() {
  Lcg g;
  std::vector<std::vector<TPoint>> out;
  for (int i = 0; i < kPolys; ++i) {
    // The numbers must be drawn in the order cx, cy, r, as in the script, or the two sides would
    // draw different shapes.
    int cx = static_cast<int>(g.Next() % kW), cy = static_cast<int>(g.Next() % kH);
    int r = 50 + static_cast<int>(g.Next() % 350);
    std::vector<TPoint> p;
    for (int k = 0; k < kVerts; ++k) {
      double a = 2 * 3.14159265358979 * k / kVerts;
      // Odd vertices sit at 45 % of the radius, which makes a six-pointed star: r = 100 gives 100,
      // 45, 100, 45 and so on. The casts below cut towards zero, just as Python's int does.
      double rr = (k & 1) ? r * 0.45 : r;
      p.push_back(Point(cx + static_cast<int>(rr * std::cos(a)), cy + static_cast<int>(rr * std::sin(a))));
    }
    out.push_back(p);
  }
  return out;
}

void DrawPolygons(TCanvas& c, const std::vector<std::vector<TPoint>>& polys) {
  // No outline, because the peer's polygons are filled without one.
  c.Pen()->SetStyle(psClear);
  int i = 0;
  for (const auto& p : polys) {
    c.Brush()->SetColor(static_cast<TColor>(0x102030 * (i++ % 7 + 1)));
    c.Polygon(p.data(), static_cast<int>(p.size()));
  }
}

void DrawText(TCanvas& c) {
  // A clear brush leaves the background behind the text unpainted, so just the glyphs are drawn,
  // as in Pillow.
  c.Brush()->SetStyle(bsClear);
  c.Font()->SetName("DejaVu Sans");
  // By the Windows font convention a negative height gives the character size without the extra
  // leading, which matches the size 16 the peer asks for.
  c.Font()->SetHeight(-16);
  c.Font()->SetColor(clBlack);
  // The runs are spread over the picture, with x wrapping 400 pixels before the right edge: run
  // 100 starts at 3700 % 3600 = 100 and y = 700. The script uses the same formula.
  for (int i = 0; i < kTextRuns; ++i) c.TextOut((i * 37) % (kW - 400), (i * 7) % (kH - 20), kText);
}

// Built on the first call and then kept. It holds about 300 MB of pixels, so callers that measure
// call it once before their timing starts. The loop writes three bytes per pixel and so relies on
// the constructor making a 24-bit bitmap.
TBitmap& BigPicture() {
  static std::unique_ptr<TBitmap> b;
  if (!b) {
    b = std::make_unique<TBitmap>(10000, 10000);
    for (int y = 0; y < 10000; ++y) {
      uint8_t* p = b->Scanline(y);
      for (int x = 0; x < 10000; ++x, p += 3) { p[0] = uint8_t(x); p[1] = uint8_t(y); p[2] = uint8_t(x ^ y); }
    }
  }
  return *b;
}

// Zoom 37 %: the 1920 × 1080 window shows a 5189 × 2918 part of the picture.
const TRect kVisible{2000, 3000, 2000 + 5189, 3000 + 2918};

void Stretch(TCanvas& c) {
  c.StretchBlock(Rect(0, 0, 1920, 1080), BlockOf(BigPicture()), kVisible, cmSrcCopy);
}

void BM_Polygons(benchmark::State& st) {
  TBitmap b(kW, kH);
  TCanvas c(&b);
  auto polys = Polygons();
  for (auto _ : st) DrawPolygons(c, polys);
}
BENCHMARK(BM_Polygons)->Unit(benchmark::kMillisecond);

void BM_TextRuns(benchmark::State& st) {
  TBitmap b(kW, kH);
  TCanvas c(&b);
  for (auto _ : st) DrawText(c);
}
BENCHMARK(BM_TextRuns)->Unit(benchmark::kMillisecond);

void BM_StretchVisible(benchmark::State& st) {
  TBitmap out(1920, 1080);
  TCanvas c(&out);
  // Builds the picture now, outside the timed loop.
  BigPicture();
  for (auto _ : st) Stretch(c);
}
BENCHMARK(BM_StretchVisible)->Unit(benchmark::kMillisecond);

// Returns the shortest run rather than the mean, since interruptions by other work can only add
// time. The script's best function does the same, which keeps the two columns comparable.
template <class F>
double BestMs(F f, int reps) {
  double best = 1e30;
  for (int i = 0; i < reps; ++i) {
    auto t0 = std::chrono::steady_clock::now();
    f();
    auto t1 = std::chrono::steady_clock::now();
    best = std::min(best, std::chrono::duration<double, std::milli>(t1 - t0).count());
  }
  return best;
}

// Runs the peer script and reads "name milliseconds" lines.
std::vector<std::pair<std::string, double>> Peer() {
  // Both sides load the same font file, so they draw the same glyph shapes.
  std::string font = FontFileFor("DejaVu Sans", false, false);
  // Only the font path and kText are inserted from here. Both end up inside single-quoted Python
  // strings, so neither may contain an apostrophe or a backslash.
  std::string script =
      "import time\n"
      "from PIL import Image, ImageDraw, ImageFont\n"
      "import math\n"
      "W,H=4000,3000\n"
      "s=12345\n"
      "def nxt():\n"
      "  global s\n"
      "  s=(s*1103515245+12345)&0xFFFFFFFF\n"
      "  return (s>>8)&0xFFFF\n"
      "polys=[]\n"
      "for i in range(200):\n"
      "  cx=nxt()%W; cy=nxt()%H; r=50+nxt()%350\n"
      "  pts=[]\n"
      "  for k in range(12):\n"
      "    a=2*3.14159265358979*k/12; rr=r*0.45 if k&1 else r\n"
      "    pts.append((cx+int(rr*math.cos(a)), cy+int(rr*math.sin(a))))\n"
      "  polys.append(pts)\n"
      "def best(f,n):\n"
      "  b=1e30\n"
      "  for _ in range(n):\n"
      "    t=time.perf_counter(); f(); b=min(b,(time.perf_counter()-t)*1000)\n"
      "  return b\n"
      "im=Image.new('RGB',(W,H),'white'); d=ImageDraw.Draw(im)\n"
      "def P():\n"
      "  for i,p in enumerate(polys): d.polygon(p, fill=((i%7+1)*0x30%256,(i%7+1)*0x20%256,(i%7+1)*0x10%256))\n"
      "print('polygons', best(P,5))\n"
      "f=ImageFont.truetype('" + font + "', 16)\n"
      "def T():\n"
      "  for i in range(400): d.text(((i*37)%(W-400),(i*7)%(H-20)), '" + kText + "', fill=(0,0,0), font=f)\n"
      "print('text', best(T,3))\n"
      "big=Image.new('RGB',(10000,10000))\n"
      "def S():\n"
      "  big.resize((1920,1080), Image.NEAREST, box=(2000,3000,2000+5189,3000+2918))\n"
      "print('stretch', best(S,5))\n";
  std::string path = "/tmp/vx_bench_canvas_peer.py";
  FILE* f = std::fopen(path.c_str(), "w");
  std::vector<std::pair<std::string, double>> out;
  // An empty result is not an error for the caller: the table prints n/a for each missing peer
  // figure.
  if (!f) return out;
  std::fputs(script.c_str(), f);
  std::fclose(f);
  FILE* p = popen(("/usr/bin/python3 " + path).c_str(), "r");
  if (!p) return out;
  // The scan below reads at most 63 characters, leaving room for the terminating zero, and stops
  // at the first line that is not a name and a number.
  char name[64];
  double ms;
  while (std::fscanf(p, "%63s %lf", name, &ms) == 2) out.emplace_back(name, ms);
  // pclose waits for Python to end, so the script is no longer in use when it is removed.
  pclose(p);
  std::remove(path.c_str());
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();

  utsname u{};
  uname(&u);
  std::printf("\nmachine: %s %s, %ld cores\n", u.machine, u.release, sysconf(_SC_NPROCESSORS_ONLN));
  std::printf("polygons: %d stars of %d vertices on %d x %d; text: %d runs of %zu characters at 16 px; "
              "stretch: %d x %d of a 10000 x 10000 picture into 1920 x 1080\n",
              kPolys, kVerts, kW, kH, kTextRuns, std::string(kText).size(), kVisible.Width(), kVisible.Height());
  TBitmap b(kW, kH);
  TCanvas c(&b);
  auto polys = Polygons();
  double oursPoly = BestMs([&] { DrawPolygons(c, polys); }, 5);
  double oursText = BestMs([&] { DrawText(c); }, 3);
  TBitmap out(1920, 1080);
  TCanvas co(&out);
  BigPicture();
  double oursStretch = BestMs([&] { Stretch(co); }, 5);
  // The peer starts after our measurements are finished, so the two do not compete for the
  // processor.
  auto peer = Peer();
  auto peerOf = [&](const char* n) {
    for (auto& kv : peer)
      if (kv.first == n) return kv.second;
    return -1.0;
  };
  std::printf("%-10s %12s %14s %8s\n", "case", "vexora ms", "Pillow ms", "ratio");
  const std::pair<const char*, double> rows[] = {{"polygons", oursPoly}, {"text", oursText}, {"stretch", oursStretch}};
  for (auto& r : rows) {
    double pm = peerOf(r.first);
    // A peer time of 30 ms against 12 ms of ours prints 2.50.
    if (pm > 0) std::printf("%-10s %12.2f %14.2f %8.2f\n", r.first, r.second, pm, pm / r.second);
    else std::printf("%-10s %12.2f %14s %8s\n", r.first, r.second, "n/a", "-");
  }
  return 0;
}
