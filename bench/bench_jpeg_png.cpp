// JPEG and PNG adapters against the bare libraries (a minimal in-process
// harness over the same calls and settings) and against the libraries' own
// command-line tools (djpeg/cjpeg, pngtopam/pnmtopng), on a 4000 × 3000
// photograph. Prints the adapter overhead as a ratio to the bare library.
#include <benchmark/benchmark.h>
#include <jpeglib.h>
#include <png.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include <vexora/codecs/jpeg/JpegCodec.h>
#include <vexora/codecs/png/PngCodec.h>
#include <vexora/platform/core/Streams.h>

using namespace vx;

namespace {

constexpr int kW = 4000, kH = 3000;
// Used by the fixture, the adapter, the bare library and the command-line tool alike, so a change
// here keeps them comparable; the same goes for the PNG level.
constexpr int kQuality = 90;
constexpr int kPngLevel = 5;
const std::string kDir = "/tmp/vx_bench_jpegpng";
const char* kPhoto = "/usr/lib/python3/dist-packages/skimage/data/astronaut.png";

// A file that cannot be opened gives an empty vector, which the fixture uses as its test for a
// missing file.
std::vector<uint8_t> Slurp(const std::string& f) {
  std::ifstream in(f, std::ios::binary);
  return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// True when the shell reports exit status 0.
bool Sh(const std::string& cmd) { return std::system(cmd.c_str()) == 0; }

// Holds the test files, their bytes and the decoded picture for the whole run. ok stays false on
// an early return, and Guard turns that into skipped benchmarks.
struct Fixture {
  std::string ppm = kDir + "/photo.ppm", jpg = kDir + "/photo.jpg", png = kDir + "/photo.png";
  std::vector<uint8_t> jpgBytes, pngBytes;
  TBitmap bitmap;  // the photograph, 24 bits
  bool ok = false;

  Fixture() {
    Sh("mkdir -p " + kDir);
    // The PPM is kept between runs and built when missing or empty. After a change of kW or kH the
    // old file must be deleted, since its size would then fail the check at the end and leave ok
    // false.
    if (Slurp(ppm).empty()) {
      // A real photograph upscaled, with fine grain so the codecs see texture.
      std::string src = access(kPhoto, R_OK) == 0 ? std::string(kPhoto) : std::string("plasma:fractal");
      // A leading slash tells a file from a generated pattern, which needs its size given before
      // it. The exclamation mark after the size forces exactly kW x kH whatever the shape of the
      // source.
      if (!Sh("convert-im6.q16 " + (src[0] == '/' ? src : "-size 512x512 " + src) +
              " -resize " + std::to_string(kW) + "x" + std::to_string(kH) +
              "! -seed 7 -attenuate 0.4 +noise Gaussian " + ppm))
        return;
    }
    // The JPEG and the PNG are made again from the PPM on each run, so they follow changes to the
    // quality and level constants.
    Sh("cjpeg -quality " + std::to_string(kQuality) + " -outfile " + jpg + " " + ppm);
    Sh("pnmtopng -compression=" + std::to_string(kPngLevel) + " -nofilter " + ppm + " > " + png);
    jpgBytes = Slurp(jpg);
    pngBytes = Slurp(png);
    // The bitmap to encode: the photograph itself, read through the PNG path.
    TReadOnlyMemoryStream s(pngBytes.data(), pngBytes.size());
    TIOParamsVals p;
    bool aborting = false;
    TProgressRec pr;
    pr.Aborting = &aborting;
    ReadPNGStream(&s, &bitmap, p, pr, false);
    // An unreadable PNG already shows up as a wrong bitmap size, so the JPEG is the one that needs
    // its own test for empty bytes.
    ok = !aborting && bitmap.Width() == kW && bitmap.Height() == kH && !jpgBytes.empty();
  }
};

// The fixture is built on the first call. In the benchmarks that is the call in Guard, ahead of
// the timed loop.
Fixture& F() {
  static Fixture f;
  return f;
}

// Must come first in each benchmark, since the functions that do the work use the fixture's bytes
// and bitmap without checking them.
bool Guard(benchmark::State& st) {
  if (F().ok) return true;
  st.SkipWithError("fixture could not be built (ImageMagick, cjpeg, pnmtopng needed)");
  return false;
}

// ---------------------------------------------------------------- JPEG decode

void DoJpegDecodeVexora() {
  // Static, so the bitmap stays alive from one call to the next.
  static TBitmap b;
  TReadOnlyMemoryStream s(F().jpgBytes.data(), F().jpgBytes.size());
  TIOParamsVals p;
  bool aborting = false;
  TProgressRec pr;
  pr.Aborting = &aborting;
  ReadJPegStream(&s, &b, p, pr, false);
  benchmark::DoNotOptimize(b.Bits());
}
void JpegDecodeVexora(benchmark::State& st) {
  if (!Guard(st)) return;
  for (auto _ : st) DoJpegDecodeVexora();
}

// Same output as the adapter, with nothing around the library calls: BGR pixels in rows padded to
// four bytes.
void DoJpegDecodeBare() {
  jpeg_decompress_struct c;
  jpeg_error_mgr err;
  c.err = jpeg_std_error(&err);
  jpeg_create_decompress(&c);
  jpeg_mem_src(&c, F().jpgBytes.data(), static_cast<unsigned long>(F().jpgBytes.size()));
  jpeg_read_header(&c, TRUE);
  // Has to be set between reading the header, which fills in the defaults, and starting the
  // decompression. This colour space is an extension of libjpeg-turbo.
  c.out_color_space = JCS_EXT_BGR;
  jpeg_start_decompress(&c);
  // Rounds the row up to a multiple of four bytes: 4000 pixels need 12000 bytes as they are, while
  // 5 pixels take 16 instead of 15.
  const size_t row = ((size_t(c.output_width) * 24 + 31) / 32) * 4;
  std::vector<uint8_t> img(row * c.output_height);
  // The library advances output_scanline itself with each line it delivers, which is what ends the
  // loop.
  while (c.output_scanline < c.output_height) {
    JSAMPROW r = img.data() + row * c.output_scanline;
    jpeg_read_scanlines(&c, &r, 1);
  }
  jpeg_finish_decompress(&c);
  jpeg_destroy_decompress(&c);
  benchmark::DoNotOptimize(img.data());
}
void JpegDecodeBare(benchmark::State& st) {
  if (!Guard(st)) return;
  for (auto _ : st) DoJpegDecodeBare();
}

void JpegDecodeDjpeg(benchmark::State& st) {
  if (!Guard(st)) return;
  // The tool's figure includes starting the process and reading the file, unlike the two
  // in-process figures.
  const std::string cmd = "djpeg -bmp -outfile /dev/null " + F().jpg;
  for (auto _ : st) Sh(cmd);
}

// ---------------------------------------------------------------- JPEG encode

void DoJpegEncodeVexora() {
  TMemoryStream ms;
  TIOParamsVals p;
  // Quality is set to the value the bare encoder and cjpeg use, so the three do the same
  // compression.
  p.JPEG_Quality = kQuality;
  p.DpiX = p.DpiY = 72;
  bool aborting = false;
  TProgressRec pr;
  pr.Aborting = &aborting;
  WriteJPegStream(&ms, &F().bitmap, p, pr);
  benchmark::DoNotOptimize(ms.Memory());
}
void JpegEncodeVexora(benchmark::State& st) {
  if (!Guard(st)) return;
  for (auto _ : st) DoJpegEncodeVexora();
}

void DoJpegEncodeBare() {
  TBitmap& b = F().bitmap;
  jpeg_compress_struct c;
  jpeg_error_mgr err;
  c.err = jpeg_std_error(&err);
  jpeg_create_compress(&c);
  // A null pointer and size 0 make the library allocate the buffer and grow it. The pointer is
  // final after jpeg_finish_compress, and the memory belongs to the caller, hence the free below.
  unsigned char* out = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&c, &out, &size);
  c.image_width = kW;
  c.image_height = kH;
  c.input_components = 3;
  // The colour space must be known before jpeg_set_defaults, which derives its settings from it.
  // The quality comes after, because the defaults would overwrite it.
  c.in_color_space = JCS_EXT_BGR;
  jpeg_set_defaults(&c);
  jpeg_set_quality(&c, kQuality, TRUE);
  jpeg_start_compress(&c, TRUE);
  for (int y = 0; y < kH; ++y) {
    // The bitmap's own rows go to the library without a copy, which works because they are already
    // in BGR order.
    JSAMPROW r = b.Scanline(y);
    jpeg_write_scanlines(&c, &r, 1);
  }
  jpeg_finish_compress(&c);
  jpeg_destroy_compress(&c);
  benchmark::DoNotOptimize(out);
  std::free(out);
}
void JpegEncodeBare(benchmark::State& st) {
  if (!Guard(st)) return;
  for (auto _ : st) DoJpegEncodeBare();
}

void JpegEncodeCjpeg(benchmark::State& st) {
  if (!Guard(st)) return;
  const std::string cmd = "cjpeg -quality " + std::to_string(kQuality) + " -outfile /dev/null " + F().ppm;
  for (auto _ : st) Sh(cmd);
}

// ---------------------------------------------------------------- PNG decode

void DoPngDecodeVexora() {
  static TBitmap b;
  TReadOnlyMemoryStream s(F().pngBytes.data(), F().pngBytes.size());
  TIOParamsVals p;
  bool aborting = false;
  TProgressRec pr;
  pr.Aborting = &aborting;
  ReadPNGStream(&s, &b, p, pr, false);
  benchmark::DoNotOptimize(b.Bits());
}
void PngDecodeVexora(benchmark::State& st) {
  if (!Guard(st)) return;
  for (auto _ : st) DoPngDecodeVexora();
}

// The bytes not yet read; p moves forward as left shrinks, so together they mark the same end
// throughout.
struct MemReader {
  const uint8_t* p;
  size_t left;
};
void MemRead(png_structp png, png_bytep d, size_t n) {
  auto* m = static_cast<MemReader*>(png_get_io_ptr(png));
  // png_error does not return, so the copy below cannot run past the end of the data.
  if (n > m->left) png_error(png, "eof");
  std::copy(m->p, m->p + n, d);
  m->p += n;
  m->left -= n;
}
void MemWrite(png_structp png, png_bytep d, size_t n) {
  auto* v = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
  v->insert(v->end(), d, d + n);
}
// Output to memory has nothing to flush, but a function is still needed: given null, libpng would
// fall back to its own flush, which expects a FILE.
void NoFlush(png_structp) {}

void DoPngDecodeBare() {
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  MemReader m{F().pngBytes.data(), F().pngBytes.size()};
  png_set_read_fn(png, &m, MemRead);
  png_read_info(png, info);
  // Transformations must be requested before png_read_update_info, which brings the row
  // information up to date with them.
  png_set_bgr(png);
  png_read_update_info(png, info);
  const png_uint_32 w = png_get_image_width(png, info), h = png_get_image_height(png, info);
  // Assumes three bytes per pixel, which fits the 24-bit picture the fixture makes, and pads rows
  // as the JPEG counterpart does.
  const size_t row = ((size_t(w) * 24 + 31) / 32) * 4;
  std::vector<uint8_t> img(row * h);
  // One pass over the rows is enough because the fixture's PNG is not interlaced.
  for (png_uint_32 y = 0; y < h; ++y) png_read_row(png, img.data() + row * y, nullptr);
  png_read_end(png, info);
  png_destroy_read_struct(&png, &info, nullptr);
  benchmark::DoNotOptimize(img.data());
}
void PngDecodeBare(benchmark::State& st) {
  if (!Guard(st)) return;
  for (auto _ : st) DoPngDecodeBare();
}

void PngDecodePngtopam(benchmark::State& st) {
  if (!Guard(st)) return;
  const std::string cmd = "pngtopam " + F().png + " > /dev/null";
  for (auto _ : st) Sh(cmd);
}

// ---------------------------------------------------------------- PNG encode

void DoPngEncodeVexora() {
  TMemoryStream ms;
  TIOParamsVals p;
  // Level and filter match the bare encoder and the options given to pnmtopng; a difference in
  // either would change the compression work and not just the overhead.
  p.PNG_Compression = kPngLevel;
  p.PNG_Filter = ioPNG_FILTER_NONE;
  p.DpiX = p.DpiY = 72;
  bool aborting = false;
  TProgressRec pr;
  pr.Aborting = &aborting;
  WritePNGStream(&ms, &F().bitmap, p, pr);
  benchmark::DoNotOptimize(ms.Memory());
}
void PngEncodeVexora(benchmark::State& st) {
  if (!Guard(st)) return;
  for (auto _ : st) DoPngEncodeVexora();
}

void DoPngEncodeBare() {
  TBitmap& b = F().bitmap;
  std::vector<uint8_t> out;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  png_set_write_fn(png, &out, MemWrite, NoFlush);
  png_set_IHDR(png, info, kW, kH, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_BASE,
               PNG_FILTER_TYPE_BASE);
  // The filter and the level have to be set before the first row is written.
  png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_NONE);
  png_set_compression_level(png, kPngLevel);
  png_set_bgr(png);
  png_write_info(png, info);
  for (int y = 0; y < kH; ++y) png_write_row(png, b.Scanline(y));
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  benchmark::DoNotOptimize(out.data());
}
void PngEncodeBare(benchmark::State& st) {
  if (!Guard(st)) return;
  for (auto _ : st) DoPngEncodeBare();
}

void PngEncodePnmtopng(benchmark::State& st) {
  if (!Guard(st)) return;
  const std::string cmd = "pnmtopng -compression=" + std::to_string(kPngLevel) + " -nofilter " + F().ppm + " > /dev/null";
  for (auto _ : st) Sh(cmd);
}

// Wall time, because the tools run in child processes. These settings add a suffix to the
// benchmark names, which is why main looks them up by their beginning.
#define VX_BENCH(fn) BENCHMARK(fn)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(1.0)
VX_BENCH(JpegDecodeVexora);
VX_BENCH(JpegDecodeBare);
VX_BENCH(JpegDecodeDjpeg);
VX_BENCH(JpegEncodeVexora);
VX_BENCH(JpegEncodeBare);
VX_BENCH(JpegEncodeCjpeg);
VX_BENCH(PngDecodeVexora);
VX_BENCH(PngDecodeBare);
VX_BENCH(PngDecodePngtopam);
VX_BENCH(PngEncodeVexora);
VX_BENCH(PngEncodeBare);
VX_BENCH(PngEncodePnmtopng);

// Keeps each benchmark's mean wall time per iteration for the summary.
class Collect : public benchmark::ConsoleReporter {
 public:
  std::map<std::string, double> ms;
  // Stores the time under the full name, so when a name is reported again the later value replaces
  // the earlier one.
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const auto& r : runs)
      if (r.iterations > 0) ms[r.benchmark_name()] = r.GetAdjustedRealTime();
    ConsoleReporter::ReportRuns(runs);
  }
};

std::string CpuName() {
  std::ifstream in("/proc/cpuinfo");
  std::string line;
  while (std::getline(in, line))
    if (line.rfind("model name", 0) == 0) return line.substr(line.find(':') + 2);
  return "unknown CPU";
}

// The shared machine makes single figures noisy: each pair runs in
// alternation and the fastest run of each side is compared.
double MinMs(void (*fn)(), int rounds, double& other, void (*peer)()) {
  double best = 1e300, bestPeer = 1e300;
  for (int i = 0; i < rounds; ++i) {
    // The order swaps from round to round: fn goes first in round 0 and peer in round 1, so
    // neither side regularly profits from running second.
    for (int side = 0; side < 2; ++side) {
      auto t0 = std::chrono::steady_clock::now();
      (side == (i & 1) ? fn : peer)();
      const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
      // The same test that chose the function picks the slot, so a time is credited to the side
      // that ran.
      double& slot = side == (i & 1) ? best : bestPeer;
      slot = std::min(slot, ms);
    }
  }
  other = bestPeer;
  return best;
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  Collect rep;
  benchmark::RunSpecifiedBenchmarks(&rep);
  // Returns the first entry whose name starts with n, or 0 if that benchmark did not run.
  auto get = [&](const char* n) {
    for (auto& [k, v] : rep.ms)
      if (k.rfind(n, 0) == 0) return v;
    return 0.0;
  };
  std::printf("\nmachine: %s, %ld cores; picture %d x %d (24-bit), JPEG quality %d, PNG level %d, no filter\n",
              CpuName().c_str(), sysconf(_SC_NPROCESSORS_ONLN), kW, kH, kQuality, kPngLevel);
  // Runs whatever filter was given on the command line, so the overhead table appears even if no
  // benchmark was selected.
  if (F().ok) {
    struct {
      const char* what;
      void (*ours)();
      void (*bare)();
      // Rounds per pair, with fewer for PNG. The limit is printed beside the result as a target
      // and does not affect the exit code.
      int rounds;
      double limit;
    } pairs[] = {
        {"JpegDecode", DoJpegDecodeVexora, DoJpegDecodeBare, 15, 1.05},
        {"JpegEncode", DoJpegEncodeVexora, DoJpegEncodeBare, 15, 1.05},
        {"PngDecode", DoPngDecodeVexora, DoPngDecodeBare, 9, 1.10},
        {"PngEncode", DoPngEncodeVexora, DoPngEncodeBare, 3, 1.10},
    };
    std::printf("\nadapter overhead, fastest of alternating runs:\n");
    std::printf("%-12s %12s %12s %12s %8s\n", "", "vexora ms", "bare lib ms", "vexora/bare", "target");
    for (auto& p : pairs) {
      double bare = 0;
      const double ours = MinMs(p.ours, p.rounds, bare, p.bare);
      std::printf("%-12s %12.1f %12.1f %12.3f %8.2f\n", p.what, ours, bare, ours / bare, p.limit);
    }
  }
  std::printf("\nmean times from the runs above:\n");
  std::printf("%-12s %12s %12s %12s %16s %14s\n", "", "vexora ms", "bare lib ms", "tool ms", "vexora/bare", "vexora/tool");
  for (const char* what : {"JpegDecode", "JpegEncode", "PngDecode", "PngEncode"}) {
    const std::string w = what;
    const double v = get((w + "Vexora").c_str()), b = get((w + "Bare").c_str());
    const char* tool = w == "JpegDecode" ? "Djpeg" : w == "JpegEncode" ? "Cjpeg" : w == "PngDecode" ? "Pngtopam" : "Pnmtopng";
    const double t = get((w + tool).c_str());
    // A row needs both in-process figures. If just the tool's time is missing, the row is still
    // printed, with 0.0 for the time and its ratio.
    if (v > 0 && b > 0)
      std::printf("%-12s %12.1f %12.1f %12.1f %16.3f %14.3f\n", what, v, b, t, v / b, t > 0 ? v / t : 0.0);
  }
  benchmark::Shutdown();
  return 0;
}
