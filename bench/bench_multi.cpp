// The multi-image view and its I/O component beside their peers, in one run:
//  - a 500-frame GIF loaded into the view (every frame decoded and stored),
//    beside the same frames read by walking the file from its start for each
//    frame (how the loader used to work), ImageMagick's `identify` (reads
//    every frame) and `convert x.gif[499]` (decodes the last one);
//  - thumbnails of 200 photographs shown page by page in a thumbnail grid,
//    beside `vipsthumbnail` and ImageMagick's `mogrify -thumbnail` over the
//    same files (both also encode their thumbnails to files, we do not), and
//    the memory the grid holds against the photographs' decoded size;
//  - the 500 frames saved back, beside the per-frame insertion and
//    ImageMagick's decode and encode of the file;
//  - a repaint of a page of the grid and one playback tick.
// Prints the machine, the sizes, every figure and the ratios; with
// --benchmark_* flags it runs the Google Benchmark cases instead.
#include <benchmark/benchmark.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <vexora/io/LzwCoders.h>
#include <vexora/codecs/gif/GifCodec.h>
#include <vexora/codecs/gif/GifLzw.h>
#include <vexora/io/VexoraIO.h>
#include <vexora/multi/VexoraMIO.h>
#include <vexora/multi/VexoraMView.h>
#include <vexora/platform/core/GlobalMem.h>
#include <vexora/platform/core/Streams.h>
#include <vexora/platform/ui/Backend.h>
#include <vexora/platform/ui/Forms.h>

#include "support/BenchMain.h"

using namespace vx;
namespace fs = std::filesystem;

namespace {

constexpr int kFrames = 500, kFrameW = 160, kFrameH = 120;
constexpr int kPhotos = 200, kPhotoW = 640, kPhotoH = 480;
constexpr int kThumbW = 160, kThumbH = 120;

std::string gDir, gGif;
std::vector<std::string> gPhotos;
std::vector<uint8_t> gGifBytes;
TForm* gForm = nullptr;

double NowMs() {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now().time_since_epoch()).count();
}
template <class F>
double BestOf(int n, F f) {
  double best = 1e300;
  for (int i = 0; i < n; ++i) {
    double t = NowMs();
    f();
    best = std::min(best, NowMs() - t);
  }
  return best;
}
double ShellMs(const std::string& cmd, int n = 3) {
  bool ok = true;
  double t = BestOf(n, [&] { ok = ok && std::system((cmd + " >/dev/null 2>&1").c_str()) == 0; });
  return ok ? t : -1;
}
bool Have(const std::string& tool) { return std::system(("command -v " + tool + " >/dev/null 2>&1").c_str()) == 0; }

// A 500-frame animation: every frame whole, with a local colour table and
// its own delay, as an editor that saves frame by frame writes them.
void MakeGif() {
  TMemoryStream m;
  m.WriteBuffer("GIF89a", 6);
  m.WriteU16LE(kFrameW);
  m.WriteU16LE(kFrameH);
  m.WriteByte(0);
  m.WriteByte(0);
  m.WriteByte(0);
  std::vector<uint8_t> idx(size_t(kFrameW) * kFrameH);
  for (int k = 0; k < kFrames; ++k) {
    const uint8_t gce[8] = {0x21, 0xF9, 4, 0x08, uint8_t(k % 7), 0, 0, 0};
    m.WriteBuffer(gce, 8);
    m.WriteByte(0x2C);
    m.WriteU16LE(0);
    m.WriteU16LE(0);
    m.WriteU16LE(kFrameW);
    m.WriteU16LE(kFrameH);
    m.WriteByte(0x87);  // local table of 256 entries
    for (int i = 0; i < 256; ++i) {
      m.WriteByte(uint8_t(i + k));
      m.WriteByte(uint8_t(i * 3));
      m.WriteByte(uint8_t(255 - i));
    }
    for (int y = 0; y < kFrameH; ++y)
      for (int x = 0; x < kFrameW; ++x) idx[size_t(y) * kFrameW + x] = uint8_t((x * x / 40 + y * 2 + k * 3) & 255);
    GIFLZWCompress(&m, kFrameH, kFrameW, false, idx.data(), 8);
  }
  m.WriteByte(0x3B);
  gGifBytes = m.Bytes();
  std::ofstream(gGif, std::ios::binary).write(reinterpret_cast<const char*>(gGifBytes.data()),
                                              std::streamsize(gGifBytes.size()));
}

// Photograph-like JPEG files written by our JPEG writer.
void MakePhotos() {
  TBitmap b(kPhotoW, kPhotoH, pf24bit);
  TVexoraIO io;
  io.SetAttachedBitmap(&b);
  for (int k = 0; k < kPhotos; ++k) {
    for (int y = 0; y < kPhotoH; ++y) {
      TRGB* row = reinterpret_cast<TRGB*>(b.Scanline(y));
      for (int x = 0; x < kPhotoW; ++x)
        row[x] = CreateRGB(uint8_t((x + k * 5) & 255), uint8_t((y * 2 + x / 3) & 255), uint8_t((x * y / 97 + k) & 255));
    }
    char name[32];
    std::snprintf(name, sizeof name, "/p%03d.jpg", k);
    gPhotos.push_back(gDir + "/photos" + name);
    io.SaveToFile(gPhotos.back());
  }
}

void Setup() {
  VXInstallLzwCoders();
  const char* tmp = std::getenv("TMPDIR");
  gDir = std::string(tmp ? tmp : "/tmp") + "/vx_bench_multi_" + std::to_string(::getpid());
  fs::create_directories(gDir + "/photos");
  fs::create_directories(gDir + "/vips");
  fs::create_directories(gDir + "/magick");
  gGif = gDir + "/anim500.gif";
  MakeGif();
  MakePhotos();
  SelectBackend("headless");
  gForm = new TForm();
  gForm->SetBounds(0, 0, 900, 700);
}

TVexoraMView* NewView(int W, int H) {
  auto* v = new TVexoraMView(gForm);
  v->SetBorderStyle(bsNone);
  v->SetParent(gForm);
  v->SetBounds(0, 0, W, H);
  return v;
}

// ------------------------------------------------------------------ ours

int LoadGifIntoView() {
  TVexoraMView* v = NewView(400, 300);
  TVexoraMIO mio;
  mio.SetAttachedMView(v);
  mio.LoadFromFile(gGif);
  int n = v->GetImageCount();
  delete v;
  return n;
}

// Every frame read by its own walk over the file from the start.
int ReadFramesByFullWalk() {
  TBitmap bmp;
  TIOParamsVals p;
  bool aborting = false;
  TProgressRec pr;
  pr.Aborting = &aborting;
  int count = 1;
  for (int k = 0; k < count && !aborting; ++k) {
    TReadOnlyMemoryStream s(gGifBytes.data(), gGifBytes.size());
    p.GIF_ImageIndex = k;
    ReadGifStream(&s, &bmp, count, p, pr, false);
  }
  return count;
}
int ReadFramesIndexed() {
  TBitmap bmp;
  TIOParamsVals p;
  bool aborting = false;
  TProgressRec pr;
  pr.Aborting = &aborting;
  TReadOnlyMemoryStream s(gGifBytes.data(), gGifBytes.size());
  TGifFrameIndex ix;
  IndexGifStream(&s, ix);
  int count = 0;
  for (int k = 0; k < ix.Count() && !aborting; ++k) {
    s.SetPosition(0);
    p.GIF_ImageIndex = k;
    ReadGifStreamIndexed(&s, ix, &bmp, count, p, pr);
  }
  return count;
}

// The 500 frames saved back as a GIF: through the view's I/O component
// (each frame written over the last trailer), and by inserting each frame
// as the last of the file (a walk and a rewrite of the file per frame).
struct TSaveRun {
  double ViaComponent = 0, ByInsertion = 0;
};
TSaveRun SaveGif500() {
  TSaveRun r;
  TVexoraMView* v = NewView(400, 300);
  TVexoraMIO mio;
  mio.SetAttachedMView(v);
  mio.LoadFromFile(gGif);
  v->Deselect();
  r.ViaComponent = BestOf(3, [&] { mio.SaveToFile(gDir + "/saved.gif"); });
  r.ByInsertion = BestOf(1, [&] {
    TMemoryStream m;
    for (int k = 0; k < v->GetImageCount(); ++k) {
      TBitmap* b = v->GetBitmap(k);
      bool failed = false;
      TProgressRec pr;
      pr.Aborting = &failed;
      TIOParamsVals& p = *mio.Params(k);
      m.SetPosition(0);
      if (k == 0) WriteGifStream(&m, b, p, pr);
      else algo::InsertGifImStream(&m, b, p, pr);
      v->ReleaseBitmap(k);
    }
  });
  delete v;
  return r;
}

struct TThumbRun {
  double Ms = 0;
  size_t PeakHeld = 0;  // bytes of packed pictures held at once
  int Loaded = 0;
};
// A grid of 800 x 600 shown page by page from top to bottom.
TThumbRun ThumbnailPages() {
  TThumbRun r;
  double t = NowMs();
  TVexoraMView* v = NewView(800, 600);
  v->SetStoreType(vxtThumb);
  v->SetThumbWidth(kThumbW);
  v->SetThumbHeight(kThumbH);
  v->SetGridWidth(-1);
  v->LockPaint();
  for (const std::string& f : gPhotos) v->SetImageFileName(v->AppendImage(), f);
  v->Deselect();
  v->NPUnLockPaint();
  TBitmap page(800, 600, pf24bit);
  std::vector<bool> seen(gPhotos.size());
  int mx, my;
  v->GetMaxViewXY(mx, my);
  for (int y = 0;; y += 600) {
    v->SetViewY(std::min(y, my));
    v->PaintTo(page.Canvas());
    size_t held = 0;
    for (int i = 0; i < v->GetImageCount(); ++i)
      if (HGLOBAL d = v->GetBitmapInfo(i)) {
        held += GlobalSize(d);
        if (!seen[size_t(i)]) ++r.Loaded;
        seen[size_t(i)] = true;
      }
    r.PeakHeld = std::max(r.PeakHeld, held);
    if (y >= my) break;
  }
  r.Ms = NowMs() - t;
  delete v;
  return r;
}

// ------------------------------------------------------------------ the table

void Table() {
  Setup();
  utsname u{};
  uname(&u);
  std::printf("machine: %s %s, %ld cores; compiler: GCC %d.%d\n", u.sysname, u.machine, sysconf(_SC_NPROCESSORS_ONLN),
              __GNUC__, __GNUC_MINOR__);
  std::printf("GIF: %d frames of %dx%d, %zu bytes; photos: %d JPEG files of %dx%d; thumbnails %dx%d\n\n", kFrames,
              kFrameW, kFrameH, gGifBytes.size(), kPhotos, kPhotoW, kPhotoH, kThumbW, kThumbH);

  double load = BestOf(3, [] { LoadGifIntoView(); });
  double indexed = BestOf(3, [] { ReadFramesIndexed(); });
  double walk = BestOf(1, [] { ReadFramesByFullWalk(); });
  double identify = ShellMs("identify " + gGif);
  double last = ShellMs("convert-im6.q16 '" + gGif + "[499]' " + gDir + "/last.png");
  std::printf("%-58s %10s %8s\n", "500-frame GIF", "ms", "ratio");
  std::printf("%-58s %10.1f %8s\n", "vexora: load into the view (decode, store, 500 pictures)", load, "1.00");
  std::printf("%-58s %10.1f %8.2f\n", "vexora: decode every frame through the frame index", indexed, indexed / load);
  std::printf("%-58s %10.1f %8.2f\n", "vexora: decode every frame, each walking from the start", walk, walk / load);
  if (identify >= 0) std::printf("%-58s %10.1f %8.2f\n", "ImageMagick identify (walks every frame)", identify, identify / load);
  if (last >= 0) std::printf("%-58s %10.1f %8.2f\n", "ImageMagick convert x.gif[499] (decodes to frame 499)", last, last / load);

  TSaveRun save = SaveGif500();
  double magickSave = ShellMs("convert-im6.q16 '" + gGif + "' " + gDir + "/magick.gif", 1);
  std::printf("%-58s %10.1f %8s\n", "vexora: save the 500 pictures as GIF", save.ViaComponent, "1.00");
  std::printf("%-58s %10.1f %8.2f\n", "vexora: same, inserting each frame at the end of the file", save.ByInsertion,
              save.ByInsertion / save.ViaComponent);
  if (magickSave >= 0)
    std::printf("%-58s %10.1f %8.2f\n", "ImageMagick convert x.gif y.gif (decode and encode)", magickSave,
                magickSave / save.ViaComponent);

  TThumbRun a = ThumbnailPages(), b = ThumbnailPages();
  TThumbRun ours = b.Ms < a.Ms ? b : a;
  std::string list;
  for (const std::string& f : gPhotos) list += " '" + f + "'";
  double vips = Have("vipsthumbnail")
                    ? ShellMs("vipsthumbnail -s " + std::to_string(kThumbW) + "x" + std::to_string(kThumbH) + " -o '" +
                                  gDir + "/vips/%s.jpg'" + list,
                              2)
                    : -1;
  double magick = ShellMs("mogrify-im6.q16 -path '" + gDir + "/magick' -thumbnail " + std::to_string(kThumbW) + "x" +
                              std::to_string(kThumbH) + list,
                          2);
  std::printf("\n%-58s %10s %8s\n", "thumbnails of 200 photographs", "ms", "ratio");
  std::printf("%-58s %10.1f %8s\n", "vexora: grid 800x600 shown page by page (all 200 loaded)", ours.Ms, "1.00");
  if (vips >= 0) std::printf("%-58s %10.1f %8.2f\n", "vipsthumbnail (one process, writes JPEG files)", vips, vips / ours.Ms);
  else std::printf("%-58s %10s\n", "vipsthumbnail", "not installed");
  if (magick >= 0)
    std::printf("%-58s %10.1f %8.2f\n", "ImageMagick mogrify -thumbnail (one process, writes files)", magick,
                magick / ours.Ms);
  const double full = double(kPhotos) * kPhotoW * kPhotoH * 3;
  std::printf("pictures loaded: %d; most held at once: %.0f KiB of packed thumbnails (decoded photos: %.0f KiB)\n",
              ours.Loaded, ours.PeakHeld / 1024.0, full / 1024.0);

  // A repaint of a page whose thumbnails are all held, and a playback tick.
  TVexoraMView* v = NewView(800, 600);
  v->SetThumbWidth(kThumbW);
  v->SetThumbHeight(kThumbH);
  v->SetGridWidth(-1);
  TBitmap pic(kPhotoW, kPhotoH, pf24bit);
  pic.Fill(clTeal);
  v->SetStoreType(vxtThumb);
  for (int i = 0; i < 20; ++i) v->SetImage(v->AppendImage(), &pic);
  TBitmap page(800, 600, pf24bit);
  double repaint = BestOf(20, [&] { v->PaintTo(page.Canvas()); });
  v->SetPlaying(true);
  double tick = BestOf(20, [&] { v->PlayFrame(); });
  v->SetPlaying(false);
  delete v;
  std::printf("\nUI: repaint of a 800x600 grid page of 20 thumbnails %.3f ms; one playback tick %.3f ms\n", repaint,
              tick);
  fs::remove_all(gDir);
}

// ------------------------------------------------------------------ Google Benchmark cases

void BM_LoadGif500_View(benchmark::State& st) {
  for (auto _ : st) benchmark::DoNotOptimize(LoadGifIntoView());
}
void BM_ReadGif500_Indexed(benchmark::State& st) {
  for (auto _ : st) benchmark::DoNotOptimize(ReadFramesIndexed());
}
void BM_Thumbnails200(benchmark::State& st) {
  for (auto _ : st) benchmark::DoNotOptimize(ThumbnailPages().Loaded);
}

}  // namespace

BENCHMARK(BM_LoadGif500_View)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadGif500_Indexed)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Thumbnails200)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
  bool gb = false;
  for (int i = 1; i < argc; ++i)
    if (std::string(argv[i]).rfind("--benchmark", 0) == 0) gb = true;
  if (gb) Setup();
  return vxbench::TableOrBenchmarkMain(argc, argv, Table);
}
