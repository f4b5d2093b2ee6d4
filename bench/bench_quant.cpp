// Quantizing real photographs to 256 colours, side by side with ImageMagick
// (-colors 256 +dither) and pngquant (--nofs, no dithering), reporting PSNR
// beside the time. Our time covers building the palette and mapping every
// pixel; the peers' are whole command runs, shown with their bare
// load-and-save cost so the quantizing share can be read off.
#include <benchmark/benchmark.h>

#include <cstring>

#include <vexora/imaging/NeuQuant.h>
#include "prim_bench_util.h"
#include "support/BenchMain.h"

using namespace vx;

namespace {

const char* kPhotoDir = "/usr/lib/python3/dist-packages/skimage/data";

// Quantizes b into out (the mapped picture).
void Quantize(TBitmap& b, TBitmap& out, int n) {
  // The quantizer gets a bare pointer to this vector, so pal has to be declared before q and keep
  // its size while q lives. The max keeps one entry even when n is 0.
  std::vector<TRGB> pal(static_cast<size_t>(std::max(n, 1)));
  TVXQuantizer q(&b, pal.data(), n - 1, n);
  // The callers reuse out from run to run. Emptying it before the format is set leaves no old
  // pixels to convert, so every timed run starts with the same work.
  out.SetSize(0, 0);
  out.SetPixelFormat(pf24bit);
  out.SetSize(b.Width(), b.Height());
  for (int y = 0; y < b.Height(); ++y) {
    const TRGB* s = reinterpret_cast<const TRGB*>(b.Scanline(y));
    TRGB* d = reinterpret_cast<TRGB*>(out.Scanline(y));
    // GetRGBIndex yields an index into pal, and the palette colour itself is stored rather than
    // the index. That keeps out in 24 bits, so Psnr can compare it with the source directly.
    for (int x = 0; x < b.Width(); ++x) d[x] = pal[static_cast<size_t>(q.GetRGBIndex(s[x]))];
  }
}

void BM_MedianCut256(benchmark::State& st) {
  TBitmap b(1024, 768, pf24bit), out;
  vxbench::FillPicture(b);
  for (auto _ : st) Quantize(b, out, 256);
}
BENCHMARK(BM_MedianCut256)->Unit(benchmark::kMillisecond);

void BM_NeuralNet512(benchmark::State& st) {
  TBitmap b(1024, 768, pf24bit), out;
  vxbench::FillPicture(b);
  // With n at 512 the indices run up to 511, more than a byte holds. Quantize copes because it
  // looks the colour up at once and never stores the index.
  for (auto _ : st) Quantize(b, out, 512);
}
BENCHMARK(BM_NeuralNet512)->Unit(benchmark::kMillisecond);

void Table() {
  std::printf("machine: %s\n", vxbench::Machine().c_str());
  std::printf("256 colours, no dithering; times best of 3 (peers: best of 2 whole runs)\n\n");
  auto dir = vxbench::Scratch("quant");
  // Probed once for the whole table; without the tool the pngquant columns stay at zero.
  const bool pq = vxbench::Have("pngquant");
  std::printf("%-14s %10s | %8s %6s | %8s %8s %6s %6s | %8s %8s %6s %6s\n", "photo", "size", "ours s", "PSNR",
              "IM s", "IM net", "PSNR", "ratio", "pq s", "pq net", "PSNR", "ratio");
  struct Photo {
    std::string name, file;
    int upscale;
  };
  std::vector<Photo> photos = {{"astronaut", "astronaut.png", 1}, {"chelsea", "chelsea.png", 1},
                               {"coffee", "coffee.png", 1},       {"coffee x4", "coffee.png", 4},
                               {"hubble", "hubble_deep_field.jpg", 1}};
  for (const Photo& ph : photos) {
    const std::string src = std::string(kPhotoDir) + "/" + ph.file;
    const std::string ppm = (dir / "in.ppm").string(), png = (dir / "in.png").string();
    // A factor of 4 becomes "-resize 400%"; a factor of 1 adds nothing to the command.
    std::string resize = ph.upscale > 1 ? " -filter Lanczos -resize " + std::to_string(ph.upscale * 100) + "%" : "";
    // The PNG is made from the PPM, not from the photo, so both peers start from the same pixels
    // as our side. A non-zero status from either command skips the row.
    if (vxbench::Sh("convert-im6.q16 '" + src + "' -alpha off" + resize + " -type TrueColor " + ppm + " 2>/dev/null") ||
        vxbench::Sh("convert-im6.q16 " + ppm + " " + png + " 2>/dev/null")) {
      std::printf("%-14s (photo not available)\n", ph.name.c_str());
      continue;
    }
    TBitmap b, out, peer;
    if (!vxbench::LoadViaIM(ppm, b)) continue;
    // After the last repetition out still holds the mapped picture, which the PSNR below is taken
    // from, outside the timing.
    const double ours = vxbench::Best(3, [&] { Quantize(b, out, 256); });
    const double psnr = vxbench::Psnr(b, out);

    const std::string imOut = (dir / "im.ppm").string();
    const double im = vxbench::Best(2, [&] { vxbench::Sh("convert-im6.q16 " + ppm + " +dither -colors 256 " + imOut); });
    const double imBase = vxbench::Best(2, [&] { vxbench::Sh("convert-im6.q16 " + ppm + " " + imOut); });
    // The load-and-save runs just above wrote a plain copy to the same imOut. The quantized
    // picture has to be produced again here, or the PSNR would be that of the unquantized copy.
    vxbench::Sh("convert-im6.q16 " + ppm + " +dither -colors 256 " + imOut);
    const double imPsnr = vxbench::LoadViaIM(imOut, peer) ? vxbench::Psnr(b, peer) : 0;

    double q = 0, qBase = 0, qPsnr = 0;
    if (pq) {
      const std::string pqOut = (dir / "pq.png").string();
      q = vxbench::Best(2, [&] { vxbench::Sh("pngquant --nofs --force --output " + pqOut + " 256 " + png + " 2>/dev/null"); });
      // This writes to copy.png rather than pqOut, so pngquant's result is still there for the
      // PSNR on the next line.
      qBase = vxbench::Best(2, [&] { vxbench::Sh("convert-im6.q16 " + png + " " + (dir / "copy.png").string()); });
      qPsnr = vxbench::LoadViaIM(pqOut, peer) ? vxbench::Psnr(b, peer) : 0;
    }
    char size[32];
    std::snprintf(size, sizeof size, "%dx%d", b.Width(), b.Height());
    // Noise can make the bare load-and-save slower than the whole run, so the net time is clamped
    // at 0. For example, 0.50 s whole, 0.42 s bare and 0.02 s ours give a net of 0.08 s and a
    // ratio of 4.0x.
    std::printf("%-14s %10s | %8.3f %6.2f | %8.3f %8.3f %6.2f %5.1fx | %8.3f %8.3f %6.2f %5.1fx\n", ph.name.c_str(),
                size, ours, psnr, im, std::max(0.0, im - imBase), imPsnr, std::max(0.0, im - imBase) / ours, q,
                std::max(0.0, q - qBase), qPsnr, std::max(0.0, q - qBase) / ours);
  }
  std::printf("\nnet = whole run minus the same tool's plain load-and-save of that picture (for pngquant, an\n"
              "ImageMagick PNG copy stands in for its own decode/encode); ratio = peer net / ours.\n");
  std::filesystem::remove_all(dir);
}

}  // namespace

int main(int argc, char** argv) { return vxbench::TableOrBenchmarkMain(argc, argv, Table); }
