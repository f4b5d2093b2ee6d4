// BMP and PCX codecs against ImageMagick and netpbm, in the same run, on a
// 4000 × 3000 picture: 24-bit BMP read and write, 8-bit RLE BMP read and
// write, 24-bit PCX read and write. Every case includes the file I/O; the
// peers run as subprocesses (their start-up is part of their figure), read
// cases write their decode to /dev/null, write cases read a PPM first.
#include <benchmark/benchmark.h>
#include <sys/utsname.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include <vexora/foundation/VxDefs.h>
#include <vexora/codecs/bmp/BmpCodec.h>
#include <vexora/codecs/pcx/PcxCodec.h>
#include <vexora/io/VexoraIO.h>
#include <vexora/platform/core/Streams.h>

namespace {

constexpr int kW = 4000, kH = 3000;
// Scratch directory for inputs and outputs. main sets it before anything calls F, which reads it
// anew on each call.
std::string gDir;

std::string F(const char* name) { return gDir + "/" + name; }

// A photo-like picture: smooth ramps with a little texture (for 24 bits), and
// a 200-colour picture with flat areas (for RLE).
void Draw(vx::TBitmap& b, bool flat) {
  // The rows are cast to three-byte TRGB below, so the bitmap has to be 24-bit.
  b.SetPixelFormat(vx::pf24bit);
  b.SetSize(kW, kH);
  uint32_t seed = 12345;
  for (int y = 0; y < kH; ++y) {
    auto* row = reinterpret_cast<vx::TRGB*>(b.Scanline(y));
    for (int x = 0; x < kW; ++x) {
      if (flat) {
        // k is constant over tiles 57 pixels wide and 41 high, which gives RLE long runs, and it
        // stays in 0..199, so the colours fit a 256-entry palette. At x = 60, y = 50 both tile
        // numbers are 1, so k = 20 and the colour is 100, 220, 68.
        int k = ((x / 57) * 7 + (y / 41) * 13) % 200;
        row[x] = vx::CreateRGB(uint8_t(k * 5 % 256), uint8_t(k * 11 % 256), uint8_t(k * 29 % 256));
      } else {
        // The multiplication wraps at 32 bits, and the fixed seed gives the same picture on each
        // run. The top three bits make a noise value n of 0 to 7.
        seed = seed * 1664525u + 1013904223u;
        int n = static_cast<int>(seed >> 29);
        // Adding the noise can pass 255, and the mask then wraps it: at x = 3999 the ramp is 254,
        // and n = 7 gives 261, stored as 5. The third channel needs no mask, because its ramp ends
        // at 254 and the exclusive-or changes just the low three bits.
        row[x] = vx::CreateRGB(uint8_t((x * 255 / kW + n) & 255), uint8_t((y * 255 / kH + n) & 255),
                               uint8_t(((x + y) * 255 / (kW + kH)) ^ n));
      }
    }
  }
}

// Expects a 24-bit bitmap. Its pixels are stored blue first while PPM wants red first, so bytes 0
// and 2 of each pixel change places. Copying through a buffer of exactly three bytes per pixel
// also leaves out any padding at the end of a scanline, which PPM does not allow.
void WritePpm(vx::TBitmap& b, const std::string& f) {
  std::ofstream o(f, std::ios::binary);
  o << "P6\n" << b.Width() << " " << b.Height() << "\n255\n";
  std::vector<char> row(static_cast<size_t>(b.Width()) * 3);
  for (int y = 0; y < b.Height(); ++y) {
    const uint8_t* s = b.Scanline(y);
    for (int x = 0; x < b.Width(); ++x) {
      row[3 * x] = static_cast<char>(s[3 * x + 2]);
      row[3 * x + 1] = static_cast<char>(s[3 * x + 1]);
      row[3 * x + 2] = static_cast<char>(s[3 * x]);
    }
    o.write(row.data(), static_cast<std::streamsize>(row.size()));
  }
}

// std::system returns a wait status, not an exit code, so the code is taken out of it here. A
// command ended by a signal gives -1, and one the shell cannot find gives 127; callers that test
// for 0 see both as failures.
int Sh(const std::string& c) {
  int r = std::system(c.c_str());
  return WIFEXITED(r) ? WEXITSTATUS(r) : -1;
}

// Drawn once in main before the benchmarks run; the write cases hold pointers to them.
vx::TBitmap gPhoto, gFlat;

// The bitmap and the reader are new on each iteration, so their allocation is part of the figure,
// as it is for a peer process. Aborting is checked after the load because the load's outcome is
// not taken from a return value.
void OurRead(benchmark::State& st, const char* file) {
  for (auto _ : st) {
    vx::TBitmap b;
    vx::TVexoraIO io;
    io.SetAttachedBitmap(&b);
    io.LoadFromFile(F(file));
    if (io.Aborting()) st.SkipWithError(io.LastError().c_str());
    benchmark::DoNotOptimize(b.Bits());
  }
}

// The registered cases pass either 3 samples without RLE or 1 sample with it. The source is
// already in memory, and each iteration writes over the same output file.
void OurWrite(benchmark::State& st, vx::TBitmap* src, const char* file, int spp, bool rle) {
  for (auto _ : st) {
    vx::TVexoraIO io;
    io.SetAttachedBitmap(src);
    io.IOParams().SamplesPerPixel = spp;
    io.IOParams().BMP_Compression = rle ? vx::ioBMP_RLE : vx::ioBMP_UNCOMPRESSED;
    io.SaveToFile(F(file));
    if (io.Aborting()) st.SkipWithError(io.LastError().c_str());
  }
}

// Times the command by the wall clock, because the work is done in a child process and does not
// show in this process's own CPU time. The measured time counts only if the benchmark is
// registered with UseManualTime.
void Peer(benchmark::State& st, const std::string& cmd) {
  for (auto _ : st) {
    auto t0 = std::chrono::steady_clock::now();
    if (Sh(cmd) != 0) st.SkipWithError(("peer failed: " + cmd).c_str());
    st.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
  }
}

// Collects the mean real time of every run for the ratio table.
class Collect : public benchmark::ConsoleReporter {
 public:
  std::map<std::string, double> ms;
  // Failed runs are left out of the map, so the table shows a dash for them.
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const auto& r : runs)
      if (!r.error_occurred) {
        std::string n = r.benchmark_name();
        // The library appends the settings to the name, as in
        // bmp24_read/vexora/iterations:3/real_time. Cutting at /iterations leaves
        // bmp24_read/vexora, the key main looks up; a name without that part is kept whole.
        ms[n.substr(0, n.find("/iterations"))] = r.GetAdjustedRealTime();  // in ms, the runs' unit
      }
    ConsoleReporter::ReportRuns(runs);
  }
};

}  // namespace

int main(int argc, char** argv) {
  char tmpl[] = "/tmp/vxbench-XXXXXX";
  gDir = mkdtemp(tmpl);
  Draw(gPhoto, false);
  Draw(gFlat, true);
  // The peers cannot see the bitmaps in memory, so they get the same pixels as PPM files.
  WritePpm(gPhoto, F("photo.ppm"));
  WritePpm(gFlat, F("flat.ppm"));
  const std::string im = "convert-im6.q16";
  // Inputs for the read cases, written by a peer.
  Sh(im + " " + F("photo.ppm") + " BMP3:" + F("photo.bmp"));
  // The BMP3: prefix selects ImageMagick's version 3 BMP writer, and the palette type brings the
  // picture down to indexed colour, which BMP's 8-bit RLE needs.
  Sh(im + " " + F("flat.ppm") + " -type Palette -compress RLE BMP3:" + F("rle8.bmp"));
  // ppmtopcx writes to standard output, so the shell redirects it into the file.
  Sh("ppmtopcx -24bit " + F("photo.ppm") + " > " + F("photo.pcx") + " 2>/dev/null");
  // For commands whose standard output is not needed. The netpbm write cases send that output to a
  // file instead and silence just the error stream.
  const std::string nul = " > /dev/null 2>&1";

  // A fixed count of three keeps the slow subprocess cases short, and it also puts the /iterations
  // suffix into the name that Collect cuts off. The returned pointer lets each caller choose its
  // clock.
  auto reg = [](const std::string& name, auto fn) {
    return benchmark::RegisterBenchmark(name.c_str(), fn)->Unit(benchmark::kMillisecond)->Iterations(3);
  };
  // Real time rather than CPU time, so that waiting for the disk counts here as it does in the
  // peers' wall-clock figures.
  reg("bmp24_read/vexora", [](benchmark::State& s) { OurRead(s, "photo.bmp"); })->UseRealTime();
  reg("bmp24_read/imagemagick", [=](benchmark::State& s) { Peer(s, im + " " + F("photo.bmp") + " ppm:-" + nul); })
      ->UseManualTime();
  reg("bmp24_read/netpbm", [=](benchmark::State& s) { Peer(s, "bmptopnm " + F("photo.bmp") + nul); })->UseManualTime();
  // Ours starts from the bitmap in memory, while the peers' write figures include reading the PPM;
  // keep that in mind when comparing the write rows.
  reg("bmp24_write/vexora", [](benchmark::State& s) { OurWrite(s, &gPhoto, "o24.bmp", 3, false); })->UseRealTime();
  reg("bmp24_write/imagemagick",
      [=](benchmark::State& s) { Peer(s, im + " " + F("photo.ppm") + " BMP3:" + F("i24.bmp") + nul); })
      ->UseManualTime();
  reg("bmp24_write/netpbm",
      [=](benchmark::State& s) { Peer(s, "ppmtobmp -bpp 24 " + F("photo.ppm") + " > " + F("n24.bmp") + " 2>/dev/null"); })
      ->UseManualTime();
  reg("bmp8rle_read/vexora", [](benchmark::State& s) { OurRead(s, "rle8.bmp"); })->UseRealTime();
  reg("bmp8rle_read/imagemagick", [=](benchmark::State& s) { Peer(s, im + " " + F("rle8.bmp") + " ppm:-" + nul); })
      ->UseManualTime();
  reg("bmp8rle_read/netpbm", [=](benchmark::State& s) { Peer(s, "bmptopnm " + F("rle8.bmp") + nul); })->UseManualTime();
  reg("bmp8rle_write/vexora", [](benchmark::State& s) { OurWrite(s, &gFlat, "o8.bmp", 1, true); })->UseRealTime();
  reg("bmp8rle_write/imagemagick",
      [=](benchmark::State& s) {
        Peer(s, im + " " + F("flat.ppm") + " -type Palette -compress RLE BMP3:" + F("i8.bmp") + nul);
      })
      ->UseManualTime();
  reg("pcx24_read/vexora", [](benchmark::State& s) { OurRead(s, "photo.pcx"); })->UseRealTime();
  reg("pcx24_read/imagemagick", [=](benchmark::State& s) { Peer(s, im + " " + F("photo.pcx") + " ppm:-" + nul); })
      ->UseManualTime();
  reg("pcx24_read/netpbm", [=](benchmark::State& s) { Peer(s, "pcxtoppm " + F("photo.pcx") + nul); })->UseManualTime();
  reg("pcx24_write/vexora", [](benchmark::State& s) { OurWrite(s, &gPhoto, "o24.pcx", 3, false); })->UseRealTime();
  reg("pcx24_write/imagemagick",
      [=](benchmark::State& s) { Peer(s, im + " " + F("photo.ppm") + " PCX:" + F("i24.pcx") + nul); })
      ->UseManualTime();
  reg("pcx24_write/netpbm",
      [=](benchmark::State& s) { Peer(s, "ppmtopcx -24bit " + F("photo.ppm") + " > " + F("n24.pcx") + " 2>/dev/null"); })
      ->UseManualTime();

  benchmark::Initialize(&argc, argv);
  utsname u{};
  uname(&u);
  long cpus = sysconf(_SC_NPROCESSORS_ONLN);
  std::printf("machine: %s %s, %ld cpus; compiler: %s; picture %d x %d\n", u.machine, u.release, cpus,
              __VERSION__, kW, kH);
  Collect rep;
  benchmark::RunSpecifiedBenchmarks(&rep);

  std::printf("\n%-14s %12s %14s %12s %10s %10s\n", "case", "vexora ms", "imagemagick ms", "netpbm ms", "IM/ours",
              "netpbm/ours");
  for (const char* c : {"bmp24_read", "bmp24_write", "bmp8rle_read", "bmp8rle_write", "pcx24_read", "pcx24_write"}) {
    // Looks up one cell by case and program. A time cannot be negative, so -1 marks a case that
    // was filtered out or failed.
    auto get = [&](const char* who) {
      auto it = rep.ms.find(std::string(c) + "/" + who);
      return it == rep.ms.end() ? -1.0 : it->second;
    };
    double o = get("vexora"), i = get("imagemagick"), n = get("netpbm");
    // Adding 0.5 before the cast rounds to the nearest millisecond: 12.6 becomes 13.
    auto cell = [](double v) { return v < 0 ? std::string("-") : std::to_string(static_cast<int>(v + 0.5)); };
    // Peer time over our time: 300 ms against 120 ms gives 2.50x. The test on o covers both a
    // missing figure of ours and a division by zero.
    auto ratio = [&](double v) {
      if (v < 0 || o <= 0) return std::string("-");
      char b[32];
      std::snprintf(b, sizeof b, "%.2fx", v / o);
      return std::string(b);
    };
    std::printf("%-14s %12s %14s %12s %10s %10s\n", c, cell(o).c_str(), cell(i).c_str(), cell(n).c_str(),
                ratio(i).c_str(), ratio(n).c_str());
  }
  std::printf("(ratio > 1: vexora is faster; peers include process start-up)\n");
  // Takes the inputs and the outputs of both sides with it, so no case has to clean up after
  // itself.
  std::filesystem::remove_all(gDir);
  return 0;
}
