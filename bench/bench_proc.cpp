// Processing operations on a 4000 × 3000 photograph, side by side in one run
// with ImageMagick, Pillow (one thread), libvips (one thread), OpenCV (one
// thread and its default threads, against ours with the default) and numpy
// for the transform. Peers in Python
// are timed inside their process around the operation alone; command-line
// peers (ImageMagick, vips) are timed as whole runs minus the same run
// without the operation.
#include <benchmark/benchmark.h>

#include <cstring>
#include <map>
#include <sstream>

#include "prim_bench_util.h"
#include <vexora/proc/VexoraProc.h>
#include "support/BenchMain.h"
#include "support/Photo.h"
#include <vexora/platform/core/ThreadPool.h>

namespace {

using namespace vx;

// One operation as each tool spells it. The name is also the key under which the Python results
// come back, and they are split at white space, so it must be a single word. An empty pil, cv or
// vips string means there is no counterpart and prints a dash; im has no such check and is run for
// each row.
struct TRow {
  const char* name;
  std::function<void(TVexoraProc&)> ours;
  const char* pil;     // Python statement on PIL image `im`
  const char* cv;      // Python statement on numpy BGR array `a`
  const char* im;      // ImageMagick operators
  const char* vips;    // vips operation and arguments with IN/OUT placeholders
};

// Reads lines of kind, name and statement separated by tabs, and prints kind, name and the best of
// three times in seconds. The picture is decoded and the arrays are built before any timing.
// Channels are reversed for a because OpenCV works in BGR order. The thread limit is put into the
// environment before numpy is imported, since OpenMP libraries read it when they load.
const char* kPeerScript = R"(
import sys, time, os
os.environ.setdefault('OMP_NUM_THREADS', '1')
import numpy as np
from PIL import Image, ImageOps, ImageFilter, ImageEnhance
try:
  import cv2
  cv2.setNumThreads(int(os.environ.get('VX_CV_THREADS', '1')))
except Exception:
  cv2 = None
im = Image.open(sys.argv[1]); im.load()
a = np.asarray(im)[:, :, ::-1].copy()
g = np.asarray(im.convert('L')).astype(np.float64)[:1024, :1024] / 255
def best(f, n=3):
  t = 1e30
  for _ in range(n):
    s = time.perf_counter(); f(); t = min(t, time.perf_counter() - s)
  return t
k3 = np.array([[-1, -1, -1], [-1, 9, -1], [-1, -1, -1]], np.float32)
ops = {}
for line in sys.stdin:
  kind, name, stmt = line.rstrip('\n').split('\t')
  if not stmt or (kind == 'cv' and cv2 is None): continue
  if os.environ.get('VX_CV_ONLY') and kind != 'cv': continue
  print(kind, name, best(lambda: exec(stmt, globals())), flush=True)
)";

// Returns seconds keyed by kind and name, such as "cv:Negative" or "np:FFT"; whatever the script
// did not print is simply absent. env is pasted directly in front of the interpreter's path, so a
// non-empty value must end with a space.
std::map<std::string, double> RunPython(const std::filesystem::path& dir, const std::vector<TRow>& rows,
                                        const std::string& env = "") {
  std::ofstream(dir / "peers.py") << kPeerScript;
  {
    // The inner scope closes ops.txt, and so flushes it, before Python is started on it. The
    // script above is written through a temporary stream that closes at the end of its own
    // statement.
    std::ofstream in(dir / "ops.txt");
    for (const TRow& r : rows) {
      in << "pil\t" << r.name << "\t" << r.pil << "\n";
      in << "cv\t" << r.name << "\t" << r.cv << "\n";
    }
    in << "np\tFFT\tnp.fft.ifft2(np.fft.fft2(g))\n";
  }
  std::string out = vxbench::Capture(env + "/usr/bin/python3 " + (dir / "peers.py").string() + " " + (dir / "in.png").string() +
                                     " < " + (dir / "ops.txt").string() + " 2>/dev/null");
  std::map<std::string, double> t;
  std::istringstream s(out);
  std::string kind, name;
  double v;
  while (s >> kind >> name >> v) t[kind + ":" + name] = v;
  return t;
}

// Best wall time of n whole runs, process start, file reading and writing included; callers
// subtract a matching run without the operation.
double Timed(const std::string& cmd, int n = 2) {
  return vxbench::Best(n, [&] { vxbench::Sh(cmd + " >/dev/null 2>&1"); });
}

void Table() {
  const int W = 4000, H = 3000;
  auto dir = vxbench::Scratch("proc");
  TBitmap pic;
  std::string what;
  if (!vxbench::LoadPhoto(pic, W, H, &what)) {
    std::printf("could not make the test picture\n");
    return;
  }
  std::printf("machine: %s\npicture: %d x %d, 24-bit, %s\n\n", vxbench::Machine().c_str(), W, H, what.c_str());
  vxbench::SavePPM(pic, dir / "in.ppm");
  // PNG is for Pillow; MPC is ImageMagick's own pixel cache format, which it can map instead of
  // decoding, so the baseline subtracted later stays small.
  vxbench::Sh("convert-im6.q16 " + (dir / "in.ppm").string() + " " + (dir / "in.png").string() + " && convert-im6.q16 " +
              (dir / "in.ppm").string() + " " + (dir / "in.mpc").string());
  const bool vips = vxbench::Have("vips");
  if (vips) vxbench::Sh("vips copy " + (dir / "in.ppm").string() + " " + (dir / "in.v").string());

  // Parameters are chosen to give the peers comparable work. Contrast in OpenCV keeps mid-grey
  // nearly fixed: 1.2 * 128 - 25 = 128.6. ImageMagick turns clockwise for positive angles, hence
  // -30 and -90, and d270 in vips equals 90 degrees counterclockwise. The 5000 x 4600 canvas is
  // close to the 4964 x 4598 bounding box of the picture turned by 30 degrees. Maximum takes a
  // half-width, so 7 stands beside the peers' 15 x 15.
  const std::vector<TRow> rows = {
      {"Contrast", [](TVexoraProc& p) { p.Contrast(20); }, "ImageEnhance.Contrast(im).enhance(1.2)",
       "cv2.convertScaleAbs(a, alpha=1.2, beta=-25)", "-brightness-contrast 0x20", "linear IN OUT 1.2 0 --uchar"},
      {"HSLvar", [](TVexoraProc& p) { p.HSLvar(20, 10, 0); }, "im.convert('HSV').convert('RGB')",
       "cv2.cvtColor(cv2.cvtColor(a, cv2.COLOR_BGR2HLS), cv2.COLOR_HLS2BGR)", "-modulate 100,110,111", ""},
      {"Negative", [](TVexoraProc& p) { p.Negative(); }, "ImageOps.invert(im)", "cv2.bitwise_not(a)", "-negate",
       "invert IN OUT"},
      {"ConvertToGray", [](TVexoraProc& p) { p.ConvertToGray(); }, "im.convert('L')", "cv2.cvtColor(a, cv2.COLOR_BGR2GRAY)",
       "-colorspace gray", "colourspace IN OUT b-w"},
      {"Convolution3x3", [](TVexoraProc& p) { p.ApplyFilterPreset(fpHighPass2); },
       "im.filter(ImageFilter.Kernel((3, 3), [-1, -1, -1, -1, 9, -1, -1, -1, -1], 1))", "cv2.filter2D(a, -1, k3)",
       "-morphology Correlate '3x3:-1,-1,-1,-1,9,-1,-1,-1,-1'", ""},
      {"Rotate30", [](TVexoraProc& p) { p.Rotate(30, true); }, "im.rotate(30, Image.BILINEAR, expand=True)",
       "cv2.warpAffine(a, cv2.getRotationMatrix2D((2000, 1500), 30, 1), (5000, 4600))", "-rotate -30",
       "rotate IN OUT 30"},
      {"Rotate90", [](TVexoraProc& p) { p.Rotate(90, false); }, "im.transpose(Image.Transpose.ROTATE_90)",
       "cv2.rotate(a, cv2.ROTATE_90_COUNTERCLOCKWISE)", "-rotate -90", "rot IN OUT d270"},
      {"HistAutoEqualize", [](TVexoraProc& p) { p.HistAutoEqualize(); }, "ImageOps.equalize(im)",
       "cv2.merge([cv2.equalizeHist(c) for c in cv2.split(a)])", "-equalize", "hist_equal IN OUT"},
      {"Maximum3x3", [](TVexoraProc& p) { p.Maximum(1); }, "im.filter(ImageFilter.MaxFilter(3))",
       "cv2.dilate(a, np.ones((3, 3), np.uint8))", "-morphology Dilate Square:1", ""},
      {"Maximum15x15", [](TVexoraProc& p) { p.Maximum(7); }, "im.filter(ImageFilter.MaxFilter(15))",
       "cv2.dilate(a, np.ones((15, 15), np.uint8))", "-morphology Dilate Square:7", ""},
      {"ConvertTo256", [](TVexoraProc& p) { p.ConvertTo(256); }, "im.quantize(256)", "", "+dither -colors 256", ""},
  };

  std::printf("running the peers ...\n");
  auto py = RunPython(dir, rows);
  // OpenCV with its default threads (cv2.setNumThreads(0) restores them).
  auto cvAll = RunPython(dir, rows, "VX_CV_ONLY=1 VX_CV_THREADS=-1 ");
  // If cv2 cannot be imported the output is empty and atoi yields 0.
  const int cvThreads = std::atoi(vxbench::Capture("/usr/bin/python3 -c 'import cv2; print(cv2.getNumThreads())' 2>/dev/null").c_str());
  // Must be read before the rows are timed, because the timing changes the library's thread count.
  const int ourThreads = VXGetThreads();
  const std::string mpc = (dir / "in.mpc").string();
  const std::string imBase = "convert-im6.q16 -limit thread 1 " + mpc;
  // Writing to null: discards the result, so this measures start-up and loading alone, the part to
  // subtract from each ImageMagick run.
  const double imNull = Timed(imBase + " null:");
  const std::string vin = (dir / "in.v").string(), vout = (dir / "out.v").string();
  // The copy reads in.v and writes out.v just as the real operations do, so subtracting it removes
  // their file traffic too.
  const double vipsNull = vips ? Timed("VIPS_CONCURRENCY=1 vips copy " + vin + " " + vout) : 0;

  std::printf("\nthreads: ours %d for 'ours all', OpenCV %d for 'OpenCV all'; every other column one thread\n",
              ourThreads, cvThreads);
  std::printf("\n%-17s | %8s | %8s %6s | %8s %6s | %8s %6s | %8s %6s | %8s | %8s %6s\n", "operation", "ours s", "Pillow",
              "ratio", "OpenCV", "ratio", "IM", "ratio", "vips", "ratio", "ours all", "OCV all", "ratio");
  // A peer time of zero or less means "not measured". Otherwise the ratio is peer over ours: 0.05
  // s against 0.02 s prints 2.50.
  auto cell = [](double peer, double ours) {
    if (peer <= 0) return std::string("       -        -");
    char b[64];
    std::snprintf(b, sizeof b, "%8.4f %6.2f", peer, peer / ours);
    return std::string(b);
  };
  for (const TRow& r : rows) {
    TBitmap work;
    // Declared after work so that it is destroyed first, while the bitmap attached to it still
    // exists.
    TVexoraProc p;
    p.SetAutoUndo(false);
    p.SetAttachedBitmap(&work);
    // Best of three with the given thread count, which stays in force after the return. The
    // operations change the bitmap in place, some even its size or format, so each run starts from
    // a new copy of pic, made before the clock is read.
    auto time = [&](int threads) {
      VXSetThreads(threads);
      double best = 1e30;
      for (int i = 0; i < 3; ++i) {
        work.Assign(&pic);
        double t = vxbench::Now();
        r.ours(p);
        best = std::min(best, vxbench::Now() - t);
      }
      return best;
    };
    const double ours = time(1), oursAll = time(ourThreads);
    // Undoes the setting left by the second measurement. It also holds after the loop, so the
    // transform and the morphology table below run on one thread.
    VXSetThreads(1);
    // The count test avoids operator[] adding an empty entry; a missing result becomes 0 and
    // prints as a dash.
    double pil = py.count(std::string("pil:") + r.name) ? py[std::string("pil:") + r.name] : 0;
    double cv = py.count(std::string("cv:") + r.name) ? py[std::string("cv:") + r.name] : 0;
    // The difference of two noisy timings can fall to zero or below, which cell would show as not
    // measured. Clamping keeps the row: 0.500 - 0.502 becomes 0.0001.
    double im = std::max(1e-4, Timed(imBase + " " + r.im + " null:") - imNull);
    double vp = 0;
    if (vips && *r.vips) {
      std::string op = r.vips;
      // Only the first occurrence is replaced, so an operation's own text must not contain these
      // capitals before the placeholder. Both placeholders have to be present, as replace throws
      // when find returns npos.
      op.replace(op.find("IN"), 2, vin);
      op.replace(op.find("OUT"), 3, vout);
      vp = std::max(1e-4, Timed("VIPS_CONCURRENCY=1 vips " + op) - vipsNull);
    }
    // Compared with oursAll rather than ours, so both sides of this ratio use their default
    // threads.
    const double ca = cvAll.count(std::string("cv:") + r.name) ? cvAll[std::string("cv:") + r.name] : 0;
    std::printf("%-17s | %8.4f | %s | %s | %s | %s | %8.4f | %s\n", r.name, ours, cell(pil, ours).c_str(),
                cell(cv, ours).c_str(), cell(im, ours).c_str(), cell(vp, ours).c_str(), oursAll,
                cell(ca, oursAll).c_str());
    std::fflush(stdout);
  }

  // Frequency domain: 1024 × 1024 grey, forward and inverse.
  TBitmap g;
  g.SetSize(1024, 1024);
  // Copies the top left square, the same crop the Python script takes for g. Three bytes per pixel
  // are assumed, so both bitmaps have to be 24-bit.
  for (int y = 0; y < 1024; ++y) std::memcpy(g.Scanline(y), pic.Scanline(y), 3 * 1024);
  // Covers the whole trip from bitmap to spectrum and back to a bitmap, while numpy starts from a
  // ready array of grey values and ends with an array.
  double ours = vxbench::Best(3, [&] {
    TVXFtImage ft;
    ft.BuildFT(&g, vxitGrayscale);
    TBitmap back;
    ft.BuildBitmap(&back);
  });
  double np = py.count("np:FFT") ? py["np:FFT"] : 0;
  double vf = 0;
  if (vips) {
    std::string gv = (dir / "g.v").string();
    // Cropping and the conversion to grey are done here, ahead of the timed commands.
    vxbench::Sh("vips extract_area " + vin + " " + (dir / "c.v").string() + " 0 0 1024 1024 && vips colourspace " +
                (dir / "c.v").string() + " " + gv + " b-w >/dev/null 2>&1");
    // Forward and inverse are two processes, each with its own start-up, reading and writing, so
    // the baseline is subtracted twice.
    vf = std::max(1e-4, Timed("VIPS_CONCURRENCY=1 vips fwfft " + gv + " " + (dir / "f.v").string() +
                              " && VIPS_CONCURRENCY=1 vips invfft " + (dir / "f.v").string() + " " + vout) -
                            2 * Timed("VIPS_CONCURRENCY=1 vips copy " + gv + " " + vout));
  }
  std::printf("%-17s | %8.4f | %8s %6s | %s (numpy) | %8s %6s | %s\n", "FFT 1024 fwd+inv", ours, "-", "-",
              cell(np, ours).c_str(), "-", "-", cell(vf, ours).c_str());

  // Morphology cost against the window size.
  std::printf("\nmorphology (Maximum) against the window, ours:\n");
  // n is the half-width, giving windows of 2n + 1 pixels from 3 x 3 up to 129 x 129. Each size is
  // timed by a single run, not a best of several.
  for (int n : {1, 3, 7, 15, 31, 64}) {
    TBitmap work;
    TVexoraProc p;
    p.SetAutoUndo(false);
    p.SetAttachedBitmap(&work);
    work.Assign(&pic);
    double t = vxbench::Now();
    p.Maximum(n);
    std::printf("  %3d x %-3d  %.4f s\n", 2 * n + 1, 2 * n + 1, vxbench::Now() - t);
  }
  std::printf("\nratio = peer time / our time (above 1: we are faster). Peers one thread each;\n"
              "IM and vips times are whole runs minus a run without the operation (%.3f s, %.3f s).\n"
              "HSLvar's Pillow column is an HSV round trip; Maximum is a grey-level maximum carrying\n"
              "the whole colour, the peers' a per-channel maximum.\n",
              imNull, vipsNull);
  std::filesystem::remove_all(dir);
}

// Ours alone on the same size, for quick runs (--benchmark_filter=...).
template <class F>
void Ours(benchmark::State& st, F f) {
  TBitmap src(4000, 3000), b;
  vxbench::FillPicture(src);
  for (auto _ : st) {
    // f alters b in place, so the source is copied back each iteration with the clock stopped;
    // otherwise later iterations would work on already processed pixels.
    st.PauseTiming();
    b.Assign(&src);
    st.ResumeTiming();
    f(b);
  }
}
// The corner 3999, 2999 here and in the cases below is the last pixel of the 4000 x 3000 bitmap
// made in Ours; change the two together.
void BM_Negative(benchmark::State& st) { Ours(st, [](TBitmap& b) { algo::Negative(&b, 0, 0, 3999, 2999); }); }
void BM_Contrast(benchmark::State& st) { Ours(st, [](TBitmap& b) { algo::ContrastRGB(&b, 20, 128, 128, 128, 0, 0, 3999, 2999); }); }
void BM_HSLvar(benchmark::State& st) { Ours(st, [](TBitmap& b) { algo::HSLvar(&b, 20, 10, 0, 0, 0, 3999, 2999); }); }
void BM_Rotate30(benchmark::State& st) { Ours(st, [](TBitmap& b) { algo::Rotate24(&b, 30, true, 0); }); }
void BM_Rotate90(benchmark::State& st) { Ours(st, [](TBitmap& b) { algo::Rotate24(&b, 90, false, 0); }); }
void BM_HistAutoEqualize(benchmark::State& st) { Ours(st, [](TBitmap& b) { algo::HistAutoEqualize(&b, 0, 0, 3999, 2999); }); }
void BM_Convolution(benchmark::State& st) {
  Ours(st, [](TBitmap& b) {
    TProgressRec p;
    algo::ApplyFilter(&b, VXFiltPres[fpHighPass2], 0, 0, 3999, 2999, p);
  });
}
BENCHMARK(BM_Negative)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Contrast)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HSLvar)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Rotate30)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Rotate90)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HistAutoEqualize)->Unit(benchmark::kMillisecond);
void BM_Maximum(benchmark::State& st) {
  // The half-width comes from Arg below: 1, 7 and 64 mean windows of 3, 15 and 129 pixels, sizes
  // that also appear in the table.
  const int n = static_cast<int>(st.range(0));
  Ours(st, [n](TBitmap& b) { algo::MorphFilter(&b, n, 0, 0, 0, 3999, 2999); });
}
BENCHMARK(BM_Convolution)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Maximum)->Arg(1)->Arg(7)->Arg(64)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) { return vxbench::TableOrBenchmarkMain(argc, argv, Table); }
