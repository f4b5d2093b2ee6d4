// Reading every frame of a 640 × 480, 300-frame video (uncompressed and
// motion-JPEG, written by ffmpeg) into library bitmaps, beside ffmpeg
// decoding the same file to nothing (`ffmpeg -i x.avi -f null -`, a
// subprocess, once with its default threads and once with one thread).
#include <benchmark/benchmark.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include <vexora/codecs/avi/AviFile.h>

namespace {

constexpr int kW = 640, kH = 480, kFrames = 300;

// The directory is made once, on the first call, and later calls reuse it. mkdtemp fills in the
// X's inside t, so t must be a writable array, and the result is copied into a string before t
// goes away. If mkdtemp fails, the files go straight into /tmp.
std::string TempPath(const std::string& name) {
  static const std::string dir = [] {
    char t[] = "/tmp/vx_bench_avi_XXXXXX";
    const char* d = mkdtemp(t);
    return std::string(d ? d : "/tmp");
  }();
  return dir + "/" + name;
}

struct Case {
  const char* name;
  const char* args;
};
// The args land between the frame count and the output path of the command built in Video, so they
// may hold output options but no input options.
const Case kCases[] = {
    {"raw_bgr24", "-c:v rawvideo -pix_fmt bgr24"},
    {"mjpeg", "-c:v mjpeg -q:v 3"},
};

// Maps a video's name to its path. It serves Video as a cache and main as the list of files to
// delete, so a file that is not entered here stays on disk.
std::map<std::string, std::string>& Made() {
  static std::map<std::string, std::string> made;
  return made;
}

// Writes the video on the first request and returns the stored path afterwards, so the benchmarks
// of one case read the same file. The path is stored even when ffmpeg fails: the command is not
// tried again, and the benchmark reports the error when it cannot read the file. The reference
// stays valid because a map does not move its entries.
const std::string& Video(const Case& c) {
  auto& made = Made();
  auto it = made.find(c.name);
  if (it != made.end()) return it->second;
  const std::string f = TempPath(std::string(c.name) + ".avi");
  const std::string cmd = "ffmpeg -v error -y -f lavfi -i testsrc2=size=" + std::to_string(kW) + "x" +
                          std::to_string(kH) + ":rate=25 -frames:v " + std::to_string(kFrames) + " " + c.args + " " +
                          f;
  if (std::system(cmd.c_str()) != 0) std::fprintf(stderr, "ffmpeg could not write %s\n", f.c_str());
  return made[c.name] = f;
}

// Opening the file is inside the timed loop, because the ffmpeg process has to open it on each
// iteration too. One bitmap takes all the frames of an iteration.
void BM_Ours(benchmark::State& st, const Case* c) {
  const std::string& f = Video(*c);
  for (auto _ : st) {
    vx::avi::TAviReader r;
    // A file with another frame count is refused, since the item count below assumes kFrames
    // frames per iteration.
    if (!r.OpenFile(f) || r.FrameCount() != kFrames) {
      st.SkipWithError("cannot open the video");
      break;
    }
    vx::TBitmap b;
    for (int k = 0; k < r.FrameCount(); ++k)
      if (!r.GetFrameBitmap(k, &b)) st.SkipWithError("a frame failed");
    benchmark::DoNotOptimize(b.Bits());
  }
  // Makes the items-per-second figure frames per second: 10 iterations count as 3000 frames.
  st.SetItemsProcessed(st.iterations() * kFrames);
}

void BM_Ffmpeg(benchmark::State& st, const Case* c, bool oneThread) {
  const std::string& f = Video(*c);
  const std::string cmd =
      std::string("ffmpeg -v error ") + (oneThread ? "-threads 1 " : "") + "-i " + f + " -f null - >/dev/null 2>&1";
  for (auto _ : st)
    if (std::system(cmd.c_str()) != 0) st.SkipWithError("ffmpeg failed");
  st.SetItemsProcessed(st.iterations() * kFrames);
}

// ffmpeg's own start-up and teardown, on a one-frame video, so that its
// decoding time can be told apart from the cost of the process.
void BM_FfmpegStartup(benchmark::State& st) {
  // The initialiser runs on the first call, before the timing loop, so writing the video is not
  // measured. The entry in Made gets the file deleted at the end.
  static const std::string f = [] {
    const std::string one = TempPath("one.avi");
    const std::string cmd = "ffmpeg -v error -y -f lavfi -i testsrc2=size=640x480 -frames:v 1 -c:v rawvideo "
                            "-pix_fmt bgr24 " + one;
    if (std::system(cmd.c_str()) != 0) std::fprintf(stderr, "ffmpeg could not write %s\n", one.c_str());
    Made()["one"] = one;
    return one;
  }();
  // One decoding thread, as in the Ffmpeg1 cases, so that this time can be subtracted from theirs.
  const std::string cmd = "ffmpeg -v error -threads 1 -i " + f + " -f null - >/dev/null 2>&1";
  for (auto _ : st)
    if (std::system(cmd.c_str()) != 0) st.SkipWithError("ffmpeg failed");
}

// Prints as usual and also keeps each time under its full benchmark name for the table in main.
// The times are in the unit the benchmark was registered with, milliseconds here.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  std::map<std::string, double> t;
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& r : runs) t[r.benchmark_name()] = r.GetAdjustedRealTime();
    ConsoleReporter::ReportRuns(runs);
  }
};

}  // namespace

int main(int argc, char** argv) {
  for (const Case& c : kCases) {
    // The benchmark keeps the pointer to c until it runs, which is valid because kCases lives as
    // long as the program. The table below looks up the same names, so both places must change
    // together.
    benchmark::RegisterBenchmark((std::string("Ours/") + c.name).c_str(), BM_Ours, &c)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark((std::string("Ffmpeg/") + c.name).c_str(), BM_Ffmpeg, &c, false)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark((std::string("Ffmpeg1/") + c.name).c_str(), BM_Ffmpeg, &c, true)
        ->Unit(benchmark::kMillisecond);
  }
  benchmark::RegisterBenchmark("FfmpegStartup", BM_FfmpegStartup)->Unit(benchmark::kMillisecond);
  benchmark::Initialize(&argc, argv);
  utsname u{};
  uname(&u);
  std::printf("machine: %s %s, %ld cores, compiler: %s\nvideo %d x %d, %d frames (every frame read into a bitmap)\n",
              u.machine, u.release, sysconf(_SC_NPROCESSORS_ONLN), __VERSION__, kW, kH, kFrames);
  RatioReporter rep;
  benchmark::RunSpecifiedBenchmarks(&rep);
  // Indexing a map adds a zero for a missing name, so start is 0 when a filter left this benchmark
  // out.
  const double start = rep.t["FfmpegStartup"];
  std::printf("\nffmpeg start-up (one-frame video): %.1f ms\n", start);
  std::printf("%-12s %9s %10s %12s %11s %13s %17s\n", "case", "ours ms", "ffmpeg ms", "ffmpeg 1t ms", "ffmpeg/ours",
              "ffmpeg1t/ours", "(1t - start)/ours");
  for (const Case& c : kCases) {
    const double o = rep.t[std::string("Ours/") + c.name], f = rep.t[std::string("Ffmpeg/") + c.name],
                 f1 = rep.t[std::string("Ffmpeg1/") + c.name];
    // A case that did not run has o at 0 and gets no row, which also avoids dividing by zero. With
    // ours at 100 ms, one-thread ffmpeg at 400 ms and start-up at 50 ms, the last two columns read
    // 4.00 and 3.50.
    if (o > 0)
      std::printf("%-12s %9.1f %10.1f %12.1f %11.2f %13.2f %17.2f\n", c.name, o, f, f1, f / o, f1 / o,
                  (f1 - start) / o);
  }
  // The videos are large: they go when the run ends.
  for (const auto& [name, file] : Made()) std::remove(file.c_str());
  // rmdir removes a directory only when it is empty, so the files have to go first.
  rmdir(TempPath("").c_str());
  return 0;
}
