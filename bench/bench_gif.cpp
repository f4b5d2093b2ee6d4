// GIF decode and encode side by side with libgif (in process, same bytes in
// memory), giflib's gif2rgb and ImageMagick (subprocesses, whole files), on
// a large 256-colour picture and on a many-frame animation. Prints the
// machine, the sizes, every figure and the ratios.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include <vexora/codecs/gif/GifCodec.h>
#include <vexora/codecs/gif/GifLzw.h>
#include <vexora/io/LzwCoders.h>
#include <vexora/platform/core/Streams.h>

#ifdef VX_HAVE_LIBGIF
#include <gif_lib.h>
#endif

using namespace vx;

namespace {

constexpr int kLargeW = 2048, kLargeH = 1536;
constexpr int kAnimW = 320, kAnimH = 240, kAnimFrames = 120;

// A picture of palette indices, one byte per pixel, row after row without padding, so pixel (x, y)
// is at y * w + x.
struct TIndexed {
  int w = 0, h = 0;
  std::vector<uint8_t> idx;
};
// Filled by Setup through push_back, so Setup may run just once; BuildGif writes the entries out
// as the global colour table.
std::vector<TRGB> gPalette;  // 256 entries
TIndexed gLarge;
std::vector<TIndexed> gAnim;
std::vector<uint8_t> gLargeGif, gAnimGif;  // written by our encoder, read by everybody
std::string gLargePath, gAnimPath, gLargePpm;

// A photo-like index picture: smooth gradients with noise.
TIndexed MakePicture(int w, int h, unsigned seed) {
  TIndexed p;
  p.w = w;
  p.h = h;
  // The factors are widened first, so the product is not computed in int.
  p.idx.resize(size_t(w) * size_t(h));
  unsigned s = seed;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      // Unsigned arithmetic wraps, so the sequence is well defined and the same seed gives the
      // same picture on each run.
      s = s * 1103515245u + 12345u;
      // The two bits taken from s add 0 to 3 of noise to the gradient, and the mask wraps the sum
      // into the palette. At x = 100, y = 50 the terms are 17500 / 97 = 180 and 20, so the index
      // lies between 200 and 203.
      int v = ((x * x + y * y * 3) / 97 + x / 5 + int((s >> 24) & 3)) & 255;
      p.idx[size_t(y) * size_t(w) + size_t(x)] = uint8_t(v);
    }
  return p;
}

// Writes one frame in the order GIF demands: control extension, image descriptor, compressed data.
// The frame covers the whole screen from the top left corner.
void AppendFrame(TMemoryStream& m, const TIndexed& f, TGIFLZWCompFunc enc) {
  // The four payload bytes after the length are the same as in LibgifEncode, so both encoders
  // write equal frame settings.
  const uint8_t gce[8] = {0x21, 0xF9, 4, 0x08, 4, 0, 0, 0};
  m.WriteBuffer(gce, 8);
  m.WriteByte(0x2C);
  m.WriteU16LE(0);
  m.WriteU16LE(0);
  m.WriteU16LE(uint16_t(f.w));
  m.WriteU16LE(uint16_t(f.h));
  // No local colour table, so the frame uses the global one that BuildGif wrote before it.
  m.WriteByte(0);
  // The height comes before the width here. No code size or block terminator is written around
  // this call, so enc has to write the image data complete with both.
  enc(&m, f.h, f.w, false, f.idx.data(), 8);
}

// Puts a whole GIF together in memory with the given compressor. The list must not be empty,
// because the first frame sets the screen size, and sizes have to fit in 16 bits.
std::vector<uint8_t> BuildGif(const std::vector<TIndexed>& frames, TGIFLZWCompFunc enc) {
  TMemoryStream m;
  m.WriteBuffer("GIF89a", 6);
  m.WriteU16LE(uint16_t(frames[0].w));
  m.WriteU16LE(uint16_t(frames[0].h));
  // The low three bits give the size of the colour table as 2^(7+1) = 256 entries, which must
  // agree with the number of colours written below.
  m.WriteByte(0xF7);
  m.WriteByte(0);
  m.WriteByte(0);
  for (const TRGB& c : gPalette) {
    m.WriteByte(c.r);
    m.WriteByte(c.g);
    m.WriteByte(c.b);
  }
  for (const auto& f : frames) AppendFrame(m, f, enc);
  m.WriteByte(0x3B);
  return m.Bytes();
}

void WriteFile(const std::string& path, const std::vector<uint8_t>& b) {
  std::ofstream o(path, std::ios::binary | std::ios::trunc);
  o.write(reinterpret_cast<const char*>(b.data()), std::streamsize(b.size()));
}

// Has to run once before the benchmarks and before main prints sizes. The order inside matters
// too: BuildGif and the PPM need the palette, and the files need the finished GIF bytes.
void Setup() {
  VXInstallLzwCoders();
  for (int i = 0; i < 256; ++i) gPalette.push_back(CreateRGB(uint8_t(i), uint8_t((i * 7) & 255), uint8_t(255 - i)));
  gLarge = MakePicture(kLargeW, kLargeH, 1);
  for (int k = 0; k < kAnimFrames; ++k) gAnim.push_back(MakePicture(kAnimW, kAnimH, unsigned(k + 2)));
  gLargeGif = BuildGif({gLarge}, GIFLZWCompress);
  gAnimGif = BuildGif(gAnim, GIFLZWCompress);
  const char* tmp = std::getenv("TMPDIR");
  std::string dir = tmp ? tmp : "/tmp";
  gLargePath = dir + "/vx_bench_large.gif";
  gAnimPath = dir + "/vx_bench_anim.gif";
  gLargePpm = dir + "/vx_bench_large.ppm";
  WriteFile(gLargePath, gLargeGif);
  WriteFile(gAnimPath, gAnimGif);
  // The same pixels as the large GIF, as input for ImageMagick's conversion. The stream closes
  // when Setup returns, so the file is complete before a command reads it.
  std::ofstream ppm(gLargePpm, std::ios::binary | std::ios::trunc);
  ppm << "P6\n" << kLargeW << " " << kLargeH << "\n255\n";
  for (uint8_t i : gLarge.idx) {
    const TRGB& c = gPalette[i];
    char px[3] = {char(c.r), char(c.g), char(c.b)};
    ppm.write(px, 3);
  }
}

// ------------------------------------------------------------------ ours

int DecodeAllFrames(const std::vector<uint8_t>& gif, TBitmap& bmp) {
  TIOParamsVals p;
  bool aborting = false;
  TProgressRec pr;
  pr.Aborting = &aborting;
  // Starts at 1 so that the first pass takes place; ReadGifStream is handed the variable, and the
  // loop then runs to the count it holds.
  int count = 1;
  for (int k = 0; k < count && !aborting; ++k) {
    // A new stream for each frame puts the reader back at the start of the file, and the index
    // selects the frame.
    TReadOnlyMemoryStream s(gif.data(), gif.size());
    p.GIF_ImageIndex = k;
    ReadGifStream(&s, &bmp, count, p, pr, false);
  }
  return count;
}

void BM_Decode_Large_Vexora(benchmark::State& st) {
  // Kept outside the loop, so the iterations share one bitmap, as the libgif runs share one
  // buffer.
  TBitmap bmp;
  for (auto _ : st) benchmark::DoNotOptimize(DecodeAllFrames(gLargeGif, bmp));
  // An item is a pixel, so the report shows pixels per second.
  st.SetItemsProcessed(int64_t(st.iterations()) * kLargeW * kLargeH);
}
void BM_Decode_Anim_Vexora(benchmark::State& st) {
  TBitmap bmp;
  for (auto _ : st) benchmark::DoNotOptimize(DecodeAllFrames(gAnimGif, bmp));
  st.SetItemsProcessed(int64_t(st.iterations()) * kAnimW * kAnimH * kAnimFrames);
}
void BM_Encode_Large_Vexora(benchmark::State& st) {
  // The braces copy the picture into a new list on each iteration. The libgif counterpart does the
  // same, so both sides carry that cost.
  for (auto _ : st) benchmark::DoNotOptimize(BuildGif({gLarge}, GIFLZWCompress).size());
  st.SetItemsProcessed(int64_t(st.iterations()) * kLargeW * kLargeH);
}
void BM_Encode_Anim_Vexora(benchmark::State& st) {
  for (auto _ : st) benchmark::DoNotOptimize(BuildGif(gAnim, GIFLZWCompress).size());
  st.SetItemsProcessed(int64_t(st.iterations()) * kAnimW * kAnimH * kAnimFrames);
}
// The whole writer from a 24-bit bitmap (quantizer included), for the
// comparison with ImageMagick's ppm-to-gif conversion.
void BM_WriteFile_Large_Vexora(benchmark::State& st) {
  TBitmap bmp(kLargeW, kLargeH, pf24bit);
  for (int y = 0; y < kLargeH; ++y) {
    // The start of each row is asked for instead of computed, so the code does not depend on the
    // row order or the padding of the bitmap.
    TRGB* row = reinterpret_cast<TRGB*>(bmp.Scanline(y));
    for (int x = 0; x < kLargeW; ++x) row[x] = gPalette[gLarge.idx[size_t(y) * kLargeW + size_t(x)]];
  }
  for (auto _ : st) {
    // Output stream and parameters are made anew in the loop, so no iteration appends to the file
    // of the one before.
    TMemoryStream m;
    TIOParamsVals p;
    bool aborting = false;
    TProgressRec pr;
    pr.Aborting = &aborting;
    WriteGifStream(&m, &bmp, p, pr);
    benchmark::DoNotOptimize(m.Size());
  }
}

#ifdef VX_HAVE_LIBGIF
// ------------------------------------------------------------------ libgif in process

struct TMemReader {
  const uint8_t* d;
  size_t n, p;
};
int ReadMem(GifFileType* g, GifByteType* buf, int len) {
  auto* r = static_cast<TMemReader*>(g->UserData);
  // Near the end fewer bytes than asked for are returned: with n = 100, p = 90 and len = 20 it is
  // 10, and after that 0. libgif takes a short read as an error.
  size_t k = std::min<size_t>(size_t(len), r->n - r->p);
  std::memcpy(buf, r->d + r->p, k);
  r->p += k;
  return int(k);
}
// Decodes every frame and expands it to RGB, as our reader does.
size_t LibgifDecode(const std::vector<uint8_t>& gif, std::vector<uint8_t>& rgb) {
  // libgif keeps a pointer to this local through UserData, so the file must be closed before the
  // function returns.
  TMemReader r{gif.data(), gif.size(), 0};
  int err = 0;
  GifFileType* g = DGifOpen(&r, ReadMem, &err);
  if (!g) return 0;
  size_t total = 0;
  // If the file cannot be read the total stays 0, and the handle is still closed below.
  if (DGifSlurp(g) == GIF_OK) {
    for (int k = 0; k < g->ImageCount; ++k) {
      const SavedImage& im = g->SavedImages[k];
      // A frame's own colour table takes precedence over the global one.
      const ColorMapObject* map = im.ImageDesc.ColorMap ? im.ImageDesc.ColorMap : g->SColorMap;
      const size_t n = size_t(im.ImageDesc.Width) * size_t(im.ImageDesc.Height);
      // The buffer belongs to the caller and is reused, so it ends up holding the last frame.
      rgb.resize(n * 3);
      for (size_t i = 0; i < n; ++i) {
        const GifColorType& c = map->Colors[im.RasterBits[i]];
        // Blue goes first and red last in each pixel.
        rgb[i * 3] = c.Blue;
        rgb[i * 3 + 1] = c.Green;
        rgb[i * 3 + 2] = c.Red;
      }
      total += n;
    }
  }
  DGifCloseFile(g, &err);
  return total;
}
int WriteMem(GifFileType* g, const GifByteType* buf, int len) {
  // Appends to the vector behind UserData. Returning len tells libgif that the whole block was
  // taken.
  static_cast<std::vector<uint8_t>*>(g->UserData)->insert(static_cast<std::vector<uint8_t>*>(g->UserData)->end(), buf,
                                                          buf + len);
  return len;
}
// Counterpart of BuildGif: same palette, same frame settings, same indices, with libgif doing the
// compression and the file structure.
size_t LibgifEncode(const std::vector<TIndexed>& frames) {
  std::vector<uint8_t> out;
  int err = 0;
  GifFileType* g = EGifOpen(&out, WriteMem, &err);
  std::vector<GifColorType> cols(256);
  for (int i = 0; i < 256; ++i) cols[size_t(i)] = {gPalette[size_t(i)].r, gPalette[size_t(i)].g, gPalette[size_t(i)].b};
  // libgif copies the colours into the map, which has to be freed separately at the end.
  ColorMapObject* map = GifMakeMapObject(256, cols.data());
  // Must come before the screen descriptor, because that call writes the header, and the control
  // extensions need version 89a.
  EGifSetGifVersion(g, true);
  EGifPutScreenDesc(g, frames[0].w, frames[0].h, 8, 0, map);
  // Payload alone: libgif adds the introducer, the length and the terminator that AppendFrame
  // writes by hand.
  const uint8_t gce[4] = {0x08, 4, 0, 0};
  for (const auto& f : frames) {
    EGifPutExtension(g, GRAPHICS_EXT_FUNC_CODE, 4, gce);
    EGifPutImageDesc(g, 0, 0, f.w, f.h, false, nullptr);
    // Rows are passed one at a time. The cast is needed because EGifPutLine takes a pointer to
    // non-const pixels.
    for (int y = 0; y < f.h; ++y)
      EGifPutLine(g, const_cast<GifPixelType*>(f.idx.data() + size_t(y) * size_t(f.w)), f.w);
  }
  // Closing writes the end of the file, so the size of out is final just after this call.
  EGifCloseFile(g, &err);
  GifFreeMapObject(map);
  return out.size();
}

void BM_Decode_Large_Libgif(benchmark::State& st) {
  std::vector<uint8_t> rgb;
  for (auto _ : st) benchmark::DoNotOptimize(LibgifDecode(gLargeGif, rgb));
  st.SetItemsProcessed(int64_t(st.iterations()) * kLargeW * kLargeH);
}
void BM_Decode_Anim_Libgif(benchmark::State& st) {
  std::vector<uint8_t> rgb;
  for (auto _ : st) benchmark::DoNotOptimize(LibgifDecode(gAnimGif, rgb));
  st.SetItemsProcessed(int64_t(st.iterations()) * kAnimW * kAnimH * kAnimFrames);
}
void BM_Encode_Large_Libgif(benchmark::State& st) {
  for (auto _ : st) benchmark::DoNotOptimize(LibgifEncode({gLarge}));
  st.SetItemsProcessed(int64_t(st.iterations()) * kLargeW * kLargeH);
}
void BM_Encode_Anim_Libgif(benchmark::State& st) {
  for (auto _ : st) benchmark::DoNotOptimize(LibgifEncode(gAnim));
  st.SetItemsProcessed(int64_t(st.iterations()) * kAnimW * kAnimH * kAnimFrames);
}
// Registered when libgif is compiled in; otherwise the in-process ratios find no peer and main
// leaves those rows out.
BENCHMARK(BM_Decode_Large_Libgif)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Decode_Anim_Libgif)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Encode_Large_Libgif)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Encode_Anim_Libgif)->Unit(benchmark::kMillisecond);
#endif

// ------------------------------------------------------------------ subprocess peers

// A whole-file run of our decoder, the counterpart of the subprocess peers
// (file read included, process start-up not).
void BM_DecodeFile_Large_Vexora(benchmark::State& st) {
  TBitmap bmp;
  for (auto _ : st) {
    TMemoryStream m;
    m.LoadFromFile(gLargePath);
    benchmark::DoNotOptimize(DecodeAllFrames(m.Bytes(), bmp));
  }
}
// Each iteration starts a shell and the program, so process start-up is part of the time. A failed
// command marks the run as an error and ends the loop, and its ratio is then not printed.
void RunCommand(benchmark::State& st, const std::string& cmd) {
  for (auto _ : st) {
    int rc = std::system(cmd.c_str());
    if (rc != 0) {
      st.SkipWithError(("command failed: " + cmd).c_str());
      break;
    }
  }
}
void BM_DecodeFile_Large_Gif2rgb(benchmark::State& st) {
  RunCommand(st, "gif2rgb -1 -o /dev/null " + gLargePath + " >/dev/null 2>&1");
}
void BM_DecodeFile_Large_Magick(benchmark::State& st) {
  RunCommand(st, "convert-im6.q16 " + gLargePath + " rgb:/dev/null 2>/dev/null");
}
void BM_DecodeFile_Anim_Magick(benchmark::State& st) {
  RunCommand(st, "convert-im6.q16 " + gAnimPath + " rgb:/dev/null 2>/dev/null");
}
void BM_DecodeFile_Anim_Vexora(benchmark::State& st) {
  TBitmap bmp;
  for (auto _ : st) {
    TMemoryStream m;
    m.LoadFromFile(gAnimPath);
    benchmark::DoNotOptimize(DecodeAllFrames(m.Bytes(), bmp));
  }
}
void BM_WriteFile_Large_Magick(benchmark::State& st) {
  RunCommand(st, "convert-im6.q16 " + gLargePpm + " gif:/dev/null 2>/dev/null");
}

BENCHMARK(BM_Decode_Large_Vexora)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Decode_Anim_Vexora)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Encode_Large_Vexora)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Encode_Anim_Vexora)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecodeFile_Large_Vexora)->Unit(benchmark::kMillisecond);
// The work happens in a child process, so wall time is measured, not this process's CPU time. The
// fixed count and the real-time setting become part of the benchmark's name, and the names looked
// up in main must be changed along with them.
BENCHMARK(BM_DecodeFile_Large_Gif2rgb)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();
BENCHMARK(BM_DecodeFile_Large_Magick)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();
BENCHMARK(BM_DecodeFile_Anim_Vexora)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecodeFile_Anim_Magick)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_WriteFile_Large_Vexora)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WriteFile_Large_Magick)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

// Keeps every run's real time so that the ratios can be printed at the end.
class TRatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    // With repetitions the median stands for the benchmark.
    for (const auto& r : runs) {
      if (r.error_occurred) continue;
      // With three repetitions of 10, 12 and 11 ms, emplace stores the first value, 10, and
      // ignores the next two; the median, 11, then overwrites it.
      if (r.run_type == Run::RT_Aggregate) {
        if (r.aggregate_name == "median") times[r.run_name.str()] = r.GetAdjustedRealTime();
      } else {
        times.emplace(r.run_name.str(), r.GetAdjustedRealTime());
      }
    }
  }
  // Keyed by the run name without an aggregate suffix; the values are in milliseconds, the unit
  // set for the benchmarks above.
  std::map<std::string, double> times;
};

std::string CpuModel() {
  std::ifstream in("/proc/cpuinfo");
  std::string line;
  // The offset of 2 skips the colon and the space after it. Where no line starts with this label
  // the function falls through to the fallback text.
  while (std::getline(in, line))
    if (line.rfind("model name", 0) == 0) return line.substr(line.find(':') + 2);
  return "unknown";
}

}  // namespace

// The library takes its own flags out of the arguments first, then Setup makes the data, and the
// ratios follow once the reporter has collected the times.
int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  Setup();
  std::printf("machine: %s; compiler: %s\n", CpuModel().c_str(), __VERSION__);
  std::printf("large picture: %d x %d, 256 colours, %zu bytes of GIF\n", kLargeW, kLargeH, gLargeGif.size());
  std::printf("animation: %d frames of %d x %d, 256 colours, %zu bytes of GIF\n", kAnimFrames, kAnimW, kAnimH,
              gAnimGif.size());
  TRatioReporter rep;
  benchmark::RunSpecifiedBenchmarks(&rep);
  // Prints nothing if either side is missing, for example through a filter, a failed command or a
  // build without libgif. Times of 10 ms and 25 ms give 2.50.
  auto ratio = [&](const char* what, const std::string& ours, const std::string& peer) {
    auto a = rep.times.find(ours), b = rep.times.find(peer);
    if (a == rep.times.end() || b == rep.times.end()) return;
    std::printf("%-44s ours %9.2f ms  peer %9.2f ms  peer/ours %.2f\n", what, a->second, b->second,
                b->second / a->second);
  };
  std::printf("\nratios (above 1: we are faster)\n");
  ratio("decode large, libgif in process", "BM_Decode_Large_Vexora", "BM_Decode_Large_Libgif");
  ratio("decode animation, libgif in process", "BM_Decode_Anim_Vexora", "BM_Decode_Anim_Libgif");
  ratio("encode large, libgif in process", "BM_Encode_Large_Vexora", "BM_Encode_Large_Libgif");
  ratio("encode animation, libgif in process", "BM_Encode_Anim_Vexora", "BM_Encode_Anim_Libgif");
  ratio("decode large file, gif2rgb process", "BM_DecodeFile_Large_Vexora", "BM_DecodeFile_Large_Gif2rgb/iterations:5/real_time");
  ratio("decode large file, ImageMagick process", "BM_DecodeFile_Large_Vexora", "BM_DecodeFile_Large_Magick/iterations:5/real_time");
  ratio("decode animation file, ImageMagick process", "BM_DecodeFile_Anim_Vexora", "BM_DecodeFile_Anim_Magick/iterations:3/real_time");
  ratio("write large from 24 bits, ImageMagick process", "BM_WriteFile_Large_Vexora", "BM_WriteFile_Large_Magick/iterations:3/real_time");
  benchmark::Shutdown();
  // The commands read these files during the runs, so they are removed after the last benchmark.
  std::remove(gLargePath.c_str());
  std::remove(gAnimPath.c_str());
  std::remove(gLargePpm.c_str());
  return 0;
}
