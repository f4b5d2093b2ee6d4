// The cost of safe saves and of composed GIF frames, each beside its natural
// peer in the same run:
// - a PNG and a BMP saved through the I/O component (temporary file, sync,
//   rename) against the same writer on a plain file stream, and against
//   ImageMagick writing the same picture (a subprocess, start-up included);
// - every frame of an animation composed by TGifComposer against
//   ImageMagick's -coalesce and Pillow's frame-by-frame reading (both
//   subprocesses writing raw RGB to /dev/null).
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>

#include "support/BenchMain.h"
#include <vexora/io/LzwCoders.h>
#include <vexora/codecs/bmp/BmpCodec.h>
#include <vexora/codecs/gif/GifCodec.h>
#include <vexora/codecs/png/PngCodec.h>
#include <vexora/io/VexoraIO.h>
#include <vexora/platform/core/Streams.h>

using namespace vx;

namespace {

constexpr int kW = 1024, kH = 768;
// The count includes the base picture and the one patch frame, so Setup asks for kFrames - 2
// duplicates: 2 + 38 = 40.
constexpr int kFrames = 40;
// Stays empty until Setup has run, which main uses to tell whether there is a directory to remove.
std::string gDir;
TBitmap gPicture;

// The table and every benchmark call this first. The static flag makes the later calls return at
// once, so they all share one directory, one picture and one animation.
void Setup() {
  static bool done = false;
  if (done) return;
  done = true;
  VXInstallLzwCoders();
  // mkdtemp replaces the X characters in place, so this has to be a writable array and not a
  // pointer to a literal.
  char tmpl[] = "/tmp/vx_bench_saves_XXXXXX";
  gDir = ::mkdtemp(tmpl);
  gPicture.SetPixelFormat(pf24bit);
  gPicture.SetSize(kW, kH);
  // Red and green are slow ramps that just fit a byte: 1023 / 4 and 767 / 3 both give 255. The
  // exclusive-or in blue adds fine detail, so the PNG writer does not get a purely smooth picture.
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x)
      reinterpret_cast<TRGB*>(gPicture.Scanline(y))[x] =
          CreateRGB(static_cast<uint8_t>(x / 4), static_cast<uint8_t>(y / 3), static_cast<uint8_t>((x ^ y) & 0xFF));
  TVexoraIO io;
  io.SetAttachedBitmap(&gPicture);
  // This file is the input of the ImageMagick saves, so the peer writes the same pixels.
  io.SaveToFile(gDir + "/in.bmp");
  // An animation with moving, partly transparent frames over a base.
  std::system(("cd " + gDir + " && convert-im6.q16 -size 320x240 plasma:fractal -depth 8 base.png 2>/dev/null && "
               "convert-im6.q16 base.png \\( -size 60x40 xc:red -alpha set -region 20x20+20+10 -alpha transparent "
               "+region \\) -duplicate " + std::to_string(kFrames - 2) +
               " -dispose previous -loop 0 anim.gif 2>/dev/null")
                  .c_str());
}

// Returns the fastest run in milliseconds, which discards runs slowed by other activity. The
// starting value is larger than any real time; with reps at 0 it would be returned as it is.
double Ms(const std::function<void()>& f, int reps = 3) {
  double best = 1e30;
  for (int r = 0; r < reps; ++r) {
    auto t0 = std::chrono::steady_clock::now();
    f();
    best = std::min(best, std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
  }
  return best;
}

// The name is the same on every call, so from the second run on the save replaces an existing
// file.
void SaveSafe(const char* ext) {
  TVexoraIO io;
  io.SetAttachedBitmap(&gPicture);
  io.SaveToFile(gDir + "/safe." + ext);
}

// Calls the format writers directly on a stream at the final name. Only "png" selects the PNG
// writer; any other extension gets BMP data.
void SavePlain(const char* ext) {
  TFileStream fs(gDir + "/plain." + ext, fmCreate);
  TIOParamsVals p;
  TProgressRec pr;
  bool a = false;
  // The record carries a pointer to the flag, so the local must outlive the write. It stays false,
  // so no abort is requested.
  pr.Aborting = &a;
  if (std::string(ext) == "png")
    WritePNGStream(&fs, &gPicture, p, pr);
  else
    BMPWriteStream(&fs, &gPicture, p, pr);
  // Closing explicitly keeps the cost of finishing the file inside the timed call.
  fs.Close();
}

// Opens the file and builds a new composer each time, so every run decodes the animation from its
// first frame. Next gets the same bitmap throughout, and the loop body is empty because advancing
// is the whole work.
void ComposeAll() {
  TFileStream fs(gDir + "/anim.gif", fmOpenRead);
  TIOParamsVals hooks;
  TGifComposer c(&fs, hooks);
  TBitmap b;
  TProgressRec pr;
  bool a = false;
  pr.Aborting = &a;
  int count = 0;
  for (int k = 0; c.Next(&b, hooks, pr, count); ++k) {
  }
}

void Table() {
  Setup();
  std::string cpu = "unknown";
  std::ifstream info("/proc/cpuinfo");
  for (std::string line; std::getline(info, line);)
    if (line.rfind("model name", 0) == 0) {
      // The text after "model name" starts with a colon and a space, hence the offset of 2.
      cpu = line.substr(line.find(':') + 2);
      break;
    }
  std::printf("machine: %s (%ld cores); compiler: %s\n", cpu.c_str(), ::sysconf(_SC_NPROCESSORS_ONLN), __VERSION__);
  std::printf("picture %d x %d, 24-bit; animation %d frames of 320 x 240\n", kW, kH, kFrames);
  for (const char* ext : {"png", "bmp"}) {
    const double safe = Ms([&] { SaveSafe(ext); }), plain = Ms([&] { SavePlain(ext); });
    const double im = Ms([&] {
      std::system(("convert-im6.q16 " + gDir + "/in.bmp " + gDir + "/im." + ext + " 2>/dev/null").c_str());
    });
    std::printf("save %-3s  safe %8.2f ms  plain stream %8.2f ms  safe/plain %.2f  ImageMagick %8.2f ms  IM/safe %.2f\n",
                ext, safe, plain, safe / plain, im, im / safe);
  }
  const double ours = Ms(ComposeAll);
  const double im = Ms([] {
    std::system(("convert-im6.q16 " + gDir + "/anim.gif -coalesce -depth 8 rgb:- >/dev/null 2>&1").c_str());
  });
  const double pil = Ms([] {
    // Seeking alone may leave the decoding undone, so each frame is converted to RGB and turned
    // into bytes, which forces the composed pixels to exist.
    std::system(("/usr/bin/python3 -c \"import sys; from PIL import Image\nim = Image.open(sys.argv[1])\n"
                 "for i in range(im.n_frames):\n    im.seek(i); im.convert('RGB').tobytes()\" " +
                 gDir + "/anim.gif >/dev/null 2>&1")
                    .c_str());
  });
  std::printf("compose %d frames  ours %8.2f ms  ImageMagick %8.2f ms (IM/ours %.2f)  Pillow %8.2f ms (Pillow/ours %.2f)\n",
              kFrames, ours, im, im / ours, pil, pil / ours);
  std::printf("ratios above 1: we are faster; safe/plain is the price of the temporary file, sync and rename\n");
}

void BM_SaveSafePng(benchmark::State& s) {
  // Runs before the timed loop, so creating the picture and the animation is not counted.
  Setup();
  for (auto _ : s) SaveSafe("png");
}
void BM_SavePlainPng(benchmark::State& s) {
  Setup();
  for (auto _ : s) SavePlain("png");
}
void BM_ComposeGif(benchmark::State& s) {
  Setup();
  for (auto _ : s) ComposeAll();
}
BENCHMARK(BM_SaveSafePng)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SavePlainPng)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ComposeGif)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  const int r = vxbench::TableOrBenchmarkMain(argc, argv, Table);
  // Cleans up after the table and after the benchmarks alike. When no case ran, Setup was never
  // called, gDir is empty and nothing is removed.
  if (!gDir.empty()) std::system(("rm -rf " + gDir).c_str());
  return r;
}
