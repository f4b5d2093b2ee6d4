// TIFF coders against libtiff, in the same process (and tiffcp as a
// subprocess for a whole conversion): LZW, PackBits and uncompressed on a
// 4000 × 3000 photograph and on a synthetic RGB page, Group 3 and Group 4 on
// an A4 page at 300 dpi (2480 × 3508). Both sides decode into fresh memory
// each time, as a caller opening a file does. libtiff and tiffcp use one
// thread; ours use the library's default thread count.
#include <benchmark/benchmark.h>
#include <sys/utsname.h>

#include <chrono>
#include <cstring>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <random>
#include <string>
#include <vector>

#include <vexora/io/LzwCoders.h>
#include <vexora/codecs/tiff/TiffCodec.h>
#include <vexora/codecs/IOParams.h>
#include <vexora/platform/core/Streams.h>
#include <vexora/platform/core/ThreadPool.h>
#include <vexora/foundation/VxRowSwap.h>

#include "support/Photo.h"

#ifdef VX_HAVE_LIBTIFF
#include <tiffio.h>
#endif

namespace {

// Builds its test pictures once, runs them through two TIFF implementations under Google Benchmark
// and prints the peer's time over ours. A table of cases pairs a compression with a picture, and
// main registers benchmarks that hold a pointer to their row, so the table must outlive the run.
// Pictures and encoded files are made on first use and kept in function-local statics; the
// benchmarks fetch them before their timed loops, so making them is not timed. A reporter collects
// the times by benchmark name, and main finds each peer by swapping the name's prefix.
constexpr int kRgbW = 4000, kRgbH = 3000;
constexpr int kFaxW = 2480, kFaxH = 3508;

// A photo-like picture: smooth gradients, soft noise, some flat areas.
vx::TBitmap& RgbPicture() {
  // Built on the first call and kept for the rest of the process. Later callers share this one
  // bitmap, so a benchmark must not write to it. The fixed seed repeats the same noise in each
  // run, which keeps encoded sizes comparable.
  static vx::TBitmap* bm = [] {
    auto* b = new vx::TBitmap(kRgbW, kRgbH, vx::pf24bit);
    std::mt19937 rng(1);
    for (int y = 0; y < kRgbH; ++y) {
      uint8_t* r = b->Scanline(y);
      for (int x = 0; x < kRgbW; ++x) {
        const int n = static_cast<int>(rng() % 5);
        // Tiles of 500 × 500 pixels. At x = 600, y = 1000 the sum is 1 + 2 = 3 and the tile is
        // flat; at x = 600, y = 0 it is 1 and the tile gets the gradient.
        const bool flat = (x / 500 + y / 500) % 3 == 0;
        // Blue comes first in a row. Blue and green sums can pass 255 and wrap in the cast: at x =
        // 3999, y = 2999 blue is 249 + 93 + n = 342 + n, stored as 86 + n.
        r[3 * x] = static_cast<uint8_t>(flat ? 200 : (x / 16 + y / 32 + n));
        r[3 * x + 1] = static_cast<uint8_t>(flat ? 180 : ((x + y) / 24 + n));
        r[3 * x + 2] = static_cast<uint8_t>(flat ? 90 : (y / 12 + n / 2));
      }
    }
    return b;
  }();
  return *bm;
}

// A page of text-like marks: rows of small black blocks, rules and a frame.
// The real photograph (see support/Photo.h); the synthetic page if none can be made.
std::string gPhotoWhat = "synthetic (no photograph could be made)";
// Falls back to a copy of the synthetic page when loading fails, so callers get a bitmap of the
// same size either way. The loader also receives gPhotoWhat, whose initial text describes the
// fallback.
vx::TBitmap& PhotoPicture() {
  static vx::TBitmap* bm = [] {
    auto* b = new vx::TBitmap(kRgbW, kRgbH, vx::pf24bit);
    if (!vxbench::LoadPhoto(*b, kRgbW, kRgbH, &gPhotoWhat)) b->Assign(&RgbPicture());
    return b;
  }();
  return *bm;
}

vx::TBitmap& FaxPage() {
  static vx::TBitmap* bm = [] {
    auto* b = new vx::TBitmap(kFaxW, kFaxH, vx::pf1bit);
    // Set bits are white and black() clears them. Raster passes the same polarity to libtiff as
    // min-is-black, so no row has to be inverted.
    for (int y = 0; y < kFaxH; ++y) std::fill(b->Scanline(y), b->Scanline(y) + b->RowLen(), 0xFF);
    std::mt19937 rng(2);
    auto black = [&](int x0, int y0, int x1, int y1) {
      // Only the right and bottom edges are clipped, so x0 and y0 must not be negative. The
      // leftmost pixel is the top bit of its byte: x = 10 falls in byte 1 with mask 0x80 >> 2 =
      // 0x20, so that byte is ANDed with 0xDF.
      for (int y = y0; y < y1 && y < kFaxH; ++y)
        for (int x = x0; x < x1 && x < kFaxW; ++x) b->Scanline(y)[x >> 3] &= static_cast<uint8_t>(~(0x80 >> (x & 7)));
    };
    for (int line = 300; line < kFaxH - 300; line += 50) {
      int x = 250;
      while (x < kFaxW - 250) {
        // A word is 40 to 239 pixels wide with a mark every 18 pixels. Marks are 4 to 13 pixels
        // wide, which leaves at least 5 white pixels between neighbours, and their uneven tops
        // give the two-dimensional fax coders edges that change from row to row.
        int word = 40 + static_cast<int>(rng() % 200);
        for (int c = x; c < x + word; c += 18)
          black(c, line + static_cast<int>(rng() % 6), c + 4 + static_cast<int>(rng() % 10), line + 30);
        x += word + 25;
      }
    }
    black(200, 200, kFaxW - 200, 206);
    black(200, kFaxH - 206, kFaxW - 200, kFaxH - 200);
    return b;
  }();
  return *bm;
}

// Encodes into memory and returns the bytes. Aborting points at a local flag that must live
// through the call; it stays false, so nothing here cancels the encode.
std::vector<uint8_t> WriteOurs(vx::TBitmap& bm, vx::TIOParamsVals& p) {
  vx::TMemoryStream ms;
  bool ab = false;
  vx::TProgressRec pr;
  pr.Aborting = &ab;
  vx::TIFFWriteStream(&ms, false, &bm, pr, p);
  return ms.Bytes();
}

// The stream is set up on the vector's own storage, so the vector must outlive the call. The
// options record is new for each read and kept apart from the shared ones in Params.
void ReadOurs(const std::vector<uint8_t>& file, vx::TBitmap& out) {
  vx::TReadOnlyMemoryStream s(file.data(), file.size());
  vx::TIOParamsVals p;
  bool ab = false;
  vx::TProgressRec pr;
  pr.Aborting = &ab;
  int pages;
  vx::TIFFReadStream(&out, &s, pages, &p, pr, false);
}

vx::TIOParamsVals& Params(vx::TIOTIFFCompression c, bool bilevel) {
  static std::map<int, vx::TIOParamsVals*> all;
  // The key packs both arguments: a compression value of 5 gives 10 for colour and 11 for bilevel,
  // so no two pairs collide. A null pointer means the record has not been made; once made, it is
  // shared by all later calls with that pair.
  auto*& p = all[c * 2 + bilevel];
  if (!p) {
    p = new vx::TIOParamsVals;
    p->TIFF_Compression = c;
    p->BitsPerSample = bilevel ? 1 : 8;
    // A record with 4 samples turns the predictor off, so both sides code the same RGB bytes.
    p->SamplesPerPixel = bilevel ? 1 : 4;
  }
  return *p;
}

std::string TempPath(const std::string& name) { return "/tmp/vx_bench_tiff_" + name; }

void SaveFile(const std::string& path, const std::vector<uint8_t>& b) {
  FILE* f = std::fopen(path.c_str(), "wb");
  std::fwrite(b.data(), 1, b.size(), f);
  std::fclose(f);
}

// Both Group 3 rows carry the same libtiffComp, 3, so LibtiffWrite tells them apart by comp.
// Picture tests bilevel first, so photo has no effect on a bilevel case.
struct Case {
  const char* name;
  vx::TIOTIFFCompression comp;
  bool bilevel;
  int libtiffComp;
  bool photo = false;
};
// The names serve as keys in OurFile and as parts of temporary file names, so they must be unique
// and free of slashes.
const Case kCases[] = {
    {"LZW_Photo", vx::ioTIFF_LZW, false, 5, true},
    {"PackBits_Photo", vx::ioTIFF_PACKBITS, false, 32773, true},
    {"None_Photo", vx::ioTIFF_UNCOMPRESSED, false, 1, true},
    {"LZW_RGB", vx::ioTIFF_LZW, false, 5},
    {"PackBits_RGB", vx::ioTIFF_PACKBITS, false, 32773},
    {"G3_1D_A4", vx::ioTIFF_G3FAX1D, true, 3},
    {"G3_2D_A4", vx::ioTIFF_G3FAX2D, true, 3},
    {"G4_A4", vx::ioTIFF_G4FAX, true, 4},
};

vx::TBitmap& Picture(const Case& c) { return c.bilevel ? FaxPage() : c.photo ? PhotoPicture() : RgbPicture(); }

// Encodes a case once and keeps the result under its name; an empty entry means it is still to be
// done. BM_Ours_Decode calls this ahead of its loop, which keeps the encode out of the decode
// time.
const std::vector<uint8_t>& OurFile(const Case& c) {
  static std::map<std::string, std::vector<uint8_t>> files;
  auto& f = files[c.name];
  if (f.empty()) f = WriteOurs(Picture(c), Params(c.comp, c.bilevel));
  return f;
}

// The counter holds the size of the last encode, so speed can be weighed against compression.
void BM_Ours_Encode(benchmark::State& st, const Case* c) {
  vx::TBitmap& bm = Picture(*c);
  size_t bytes = 0;
  for (auto _ : st) bytes = WriteOurs(bm, Params(c->comp, c->bilevel)).size();
  st.counters["bytes"] = static_cast<double>(bytes);
}

void BM_Ours_Decode(benchmark::State& st, const Case* c) {
  const auto& f = OurFile(*c);
  for (auto _ : st) {
    // Declared inside the loop so that allocating and freeing the pixels counts in each iteration,
    // as in BM_Libtiff_Decode.
    vx::TBitmap out;
    ReadOurs(f, out);
  }
}

#ifdef VX_HAVE_LIBTIFF
// The same raster as libtiff stores it: RGB bytes, or 1-bit rows with 0 = black (min-is-black).
const std::vector<uint8_t>& Raster(const Case& c) {
  static std::map<int, std::vector<uint8_t>> all;
  const bool bilevel = c.bilevel;
  // Key 0 is the synthetic page, 1 the photograph and 2 the fax page, so cases with the same
  // picture share one raster.
  auto& r = all[bilevel ? 2 : c.photo];
  if (r.empty()) {
    vx::TBitmap& bm = Picture(c);
    // 2480 pixels take 310 bytes. Copying this length instead of RowLen() leaves out any padding,
    // because libtiff expects packed rows.
    const size_t row = static_cast<size_t>((kFaxW + 7) / 8);
    for (int y = 0; y < bm.Height(); ++y) {
      const uint8_t* s = bm.Scanline(y);
      if (bilevel) {
        r.insert(r.end(), s, s + row);
      } else {
        for (int x = 0; x < kRgbW; ++x) r.insert(r.end(), {s[3 * x + 2], s[3 * x + 1], s[3 * x]});
      }
    }
  }
  return r;
}

// Opening, encoding and closing the file all fall inside the timed call. The sizes come from the
// constants, so they must agree with the bitmaps that Raster copied.
void LibtiffWrite(const Case& c, const std::string& path) {
  const bool bl = c.bilevel;
  TIFF* t = TIFFOpen(path.c_str(), "w");
  const int W = bl ? kFaxW : kRgbW, H = bl ? kFaxH : kRgbH;
  TIFFSetField(t, TIFFTAG_IMAGEWIDTH, W);
  TIFFSetField(t, TIFFTAG_IMAGELENGTH, H);
  TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, bl ? 1 : 8);
  TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, bl ? 1 : 3);
  TIFFSetField(t, TIFFTAG_PHOTOMETRIC, bl ? PHOTOMETRIC_MINISBLACK : PHOTOMETRIC_RGB);
  TIFFSetField(t, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
  TIFFSetField(t, TIFFTAG_COMPRESSION, c.libtiffComp);
  // Must follow the compression tag: libtiff accepts the Group 3 options only once that codec has
  // been selected.
  if (c.comp == vx::ioTIFF_G3FAX2D) TIFFSetField(t, TIFFTAG_GROUP3OPTIONS, GROUP3OPT_2DENCODING);
  // All rows go in one strip, so the single write to strip 0 below carries the whole image,
  // 36,000,000 bytes for an RGB page.
  TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, H);
  const auto& r = Raster(c);
  TIFFWriteEncodedStrip(t, 0, const_cast<uint8_t*>(r.data()), static_cast<tmsize_t>(r.size()));
  TIFFClose(t);
}

// File to bitmap, as our reader does it: decode the strip, then place the
// rows in a 24-bit (blue, green, red) or 1-bit bitmap.
void LibtiffRead(const std::string& path, std::vector<uint8_t>& buf, vx::TBitmap& bm) {
  TIFF* t = TIFFOpen(path.c_str(), "r");
  uint32_t w = 0, h = 0;
  uint16_t bps = 8;
  TIFFGetField(t, TIFFTAG_IMAGEWIDTH, &w);
  TIFFGetField(t, TIFFTAG_IMAGELENGTH, &h);
  TIFFGetField(t, TIFFTAG_BITSPERSAMPLE, &bps);
  // libtiff may cut one large uncompressed strip into many on reading: the
  // strips go one after another into the whole raster.
  const size_t rowBytes = bps == 1 ? (w + 7) / 8 : 3 * static_cast<size_t>(w);
  buf.resize(rowBytes * h);
  size_t at = 0;
  for (uint32_t s = 0; s < TIFFNumberOfStrips(t) && at < buf.size(); ++s) {
    // The limit is the space left in the buffer, so no strip can write past its end. A result of 0
    // or less stops the loop, and with a new buffer the remaining rows keep the zeros from resize.
    const tmsize_t got = TIFFReadEncodedStrip(t, s, buf.data() + at, static_cast<tmsize_t>(buf.size() - at));
    if (got <= 0) break;
    at += static_cast<size_t>(got);
  }
  TIFFClose(t);
  bm.SetPixelFormat(bps == 1 ? vx::pf1bit : vx::pf24bit);
  bm.SetSize(static_cast<int>(w), static_cast<int>(h));
  for (uint32_t y = 0; y < h; ++y) {
    uint8_t* d = bm.Scanline(static_cast<int>(y));
    if (bps == 1) {
      std::memcpy(d, buf.data() + static_cast<size_t>(y) * ((w + 7) / 8), (w + 7) / 8);
    } else {
      const uint8_t* s = buf.data() + static_cast<size_t>(y) * w * 3;
      for (uint32_t x = 0; x < w; ++x) d[3 * x] = s[3 * x + 2], d[3 * x + 1] = s[3 * x + 1], d[3 * x + 2] = s[3 * x];
    }
  }
}

void BM_Libtiff_Encode(benchmark::State& st, const Case* c) {
  const std::string path = TempPath(std::string(c->name) + "_lt.tif");
  // Fills the raster cache now, so the first timed write does not pay for the reordering to RGB.
  Raster(*c);
  for (auto _ : st) LibtiffWrite(*c, path);
}

void BM_Libtiff_Decode(benchmark::State& st, const Case* c) {
  const std::string path = TempPath(std::string(c->name) + "_lt.tif");
  // Writes its own input, so this benchmark also works when a filter leaves the encode case out.
  LibtiffWrite(*c, path);
  for (auto _ : st) {
    std::vector<uint8_t> buf;
    vx::TBitmap bm;
    LibtiffRead(path, buf, bm);
  }
}
#endif

// A whole conversion of the photograph, uncompressed to each coder: ours in
// process (read into a fresh bitmap, write to a file), tiffcp as a subprocess.
struct ConvertCase {
  const char* name;
  vx::TIOTIFFCompression comp;
  // Argument for tiffcp's -c option; it must name the same coder as comp.
  const char* tiffcp;
};
const ConvertCase kConverts[] = {
    {"none_to_LZW_Photo", vx::ioTIFF_LZW, "lzw"},
    {"none_to_PackBits_Photo", vx::ioTIFF_PACKBITS, "packbits"},
    {"none_to_none_Photo", vx::ioTIFF_UNCOMPRESSED, "none"},
};

void BM_Ours_Convert(benchmark::State& st, const ConvertCase* c) {
  vx::TIOParamsVals& none = Params(vx::ioTIFF_UNCOMPRESSED, false);
  const std::string src = TempPath("conv_src.tif");
  // Both convert benchmarks write this source themselves, so either can run alone.
  SaveFile(src, WriteOurs(PhotoPicture(), none));
  for (auto _ : st) {
    std::vector<uint8_t> file;
    {
      // The inner scope closes the source file before decoding starts.
      vx::TFileStream in(src, vx::fmOpenRead);
      file.resize(static_cast<size_t>(in.Size()));
      in.Read(file.data(), static_cast<int64_t>(file.size()));
    }
    vx::TBitmap bm;
    ReadOurs(file, bm);
    vx::TFileStream out(TempPath("conv_ours.tif"), vx::fmCreate);
    bool ab = false;
    vx::TProgressRec pr;
    pr.Aborting = &ab;
    vx::TIFFWriteStream(&out, false, &bm, pr, Params(c->comp, false));
  }
}

void BM_Tiffcp_Convert(benchmark::State& st, const ConvertCase* c) {
  SaveFile(TempPath("conv_src.tif"), WriteOurs(PhotoPicture(), Params(vx::ioTIFF_UNCOMPRESSED, false)));
  // With -r 3000 a strip holds 3000 rows, the full height, so tiffcp writes one strip. Its time
  // includes starting the shell and the process.
  const std::string cmd = std::string("tiffcp -c ") + c->tiffcp + " -r 3000 " + TempPath("conv_src.tif") + " " +
                          TempPath("conv_tcp.tif");
  for (auto _ : st)
    if (std::system(cmd.c_str()) != 0) st.SkipWithError("tiffcp failed");
}

// The red-blue swap the reader and writer run on every RGB row, beside the
// plain byte loop it replaced (the rows of a 4000 x 3000 picture).
void BM_Swap(benchmark::State& st, bool shuffle) {
  std::vector<uint8_t> a(3 * static_cast<size_t>(kRgbW) * kRgbH, 7), b(a.size());
  const size_t row = 3 * static_cast<size_t>(kRgbW);
  for (auto _ : st)
    for (int y = 0; y < kRgbH; ++y) {
      const uint8_t* s = a.data() + row * y;
      uint8_t* o = b.data() + row * y;
      if (shuffle) {
        vx::SwapRedBlue24(s, o, kRgbW);
      } else {
        for (size_t x = 0; x < static_cast<size_t>(kRgbW); ++x)
          o[3 * x] = s[3 * x + 2], o[3 * x + 1] = s[3 * x + 1], o[3 * x + 2] = s[3 * x];
        // Nothing reads b, so without this the compiler could drop the stores of the plain loop.
        benchmark::ClobberMemory();
      }
    }
}

// Collects the times so that each pair can be printed as a ratio.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  std::map<std::string, double> t;
  // Stores the times, then forwards to the base class, which prints the console lines. Names
  // include suffixes such as _median, and a repeated name keeps its last time. Values are in the
  // registered unit, milliseconds throughout.
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& r : runs) t[r.benchmark_name()] = r.GetAdjustedRealTime();
    ConsoleReporter::ReportRuns(runs);
  }
};

}  // namespace

int main(int argc, char** argv) {
  vx::VXInstallLzwCoders();
  for (const Case& c : kCases) {
    // The loop takes rows by reference, so &c points into kCases; the address of a copy would
    // dangle by the time the benchmarks run.
    benchmark::RegisterBenchmark((std::string("Ours_Encode/") + c.name).c_str(), BM_Ours_Encode, &c)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark((std::string("Ours_Decode/") + c.name).c_str(), BM_Ours_Decode, &c)->Unit(benchmark::kMillisecond);
#ifdef VX_HAVE_LIBTIFF
    benchmark::RegisterBenchmark((std::string("Libtiff_Encode/") + c.name).c_str(), BM_Libtiff_Encode, &c)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark((std::string("Libtiff_Decode/") + c.name).c_str(), BM_Libtiff_Decode, &c)->Unit(benchmark::kMillisecond);
#endif
  }
  for (const ConvertCase& c : kConverts) {
    benchmark::RegisterBenchmark((std::string("Ours_Convert/") + c.name).c_str(), BM_Ours_Convert, &c)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark((std::string("Tiffcp_Convert/") + c.name).c_str(), BM_Tiffcp_Convert, &c)
        ->Unit(benchmark::kMillisecond);
  }
  // Without the Ours_ prefix these two appear on the console but not in the ratio table.
  benchmark::RegisterBenchmark("Swap/plain_loop", BM_Swap, false)->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("Swap/SwapRedBlue24", BM_Swap, true)->Unit(benchmark::kMillisecond);
  // Medians of repeated runs are steadier than means on a shared machine.
  std::vector<char*> args(argv, argv + argc);
  std::string reps = "--benchmark_repetitions=5", only = "--benchmark_report_aggregates_only=true";
  bool given = false;
  // 23 is the length of the flag without its value, so "--benchmark_repetitions=3" matches. A
  // caller who sets it also goes without the aggregates-only flag.
  for (int i = 1; i < argc; ++i) given |= std::strncmp(argv[i], "--benchmark_repetitions", 23) == 0;
  if (!given) {
    args.push_back(reps.data());
    args.push_back(only.data());
  }
  int n = static_cast<int>(args.size());
  benchmark::Initialize(&n, args.data());
  utsname u{};
  uname(&u);
  // Has to come before the printf, since loading the photograph may change gPhotoWhat.
  PhotoPicture();
  std::printf("machine: %s %s, compiler: %s\nRGB pages %d x %d (RGB, no predictor on either side): the photograph is a %s,\n"
              "the RGB page synthetic; fax page %d x %d. Threads: ours %d, libtiff and tiffcp 1. Times are medians.\n",
              u.machine, u.release, __VERSION__, kRgbW, kRgbH, gPhotoWhat.c_str(), kFaxW, kFaxH, vx::VXGetThreads());
  RatioReporter rep;
  benchmark::RunSpecifiedBenchmarks(&rep);
  std::printf("\n%-28s %12s %12s %8s\n", "case", "ours ms", "peer ms", "peer/ours");
  for (const auto& [name, ours] : rep.t) {
    if (name.rfind("Ours_", 0) != 0) continue;
    // Leaves the medians, or the plain times when there are no repetitions.
    if (name.find("_stddev") != std::string::npos || name.find("_cv") != std::string::npos ||
        name.find("_mean") != std::string::npos)
      continue;
    // "Ours_Encode/G4_A4_median" becomes "Encode/G4_A4_median", and its peer is
    // "Libtiff_Encode/G4_A4_median". A pair whose peer did not run, for example in a build without
    // libtiff, gets no row.
    std::string rest = name.substr(5);
    std::string peer = (rest.rfind("Convert", 0) == 0 ? "Tiffcp_" : "Libtiff_") + rest;
    auto it = rep.t.find(peer);
    if (it == rep.t.end()) continue;
    // Above 1 means ours is faster: 10 ms against a peer's 30 ms prints 3.00.
    std::printf("%-28s %12.2f %12.2f %8.2f\n", rest.c_str(), ours, it->second, it->second / ours);
  }
  return 0;
}
