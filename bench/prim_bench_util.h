// Shared bits of the primitive, quantizer and resampling benchmarks: the
// machine line, wall-clock timing, subprocess peers and raw picture files.
#pragma once
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <vexora/foundation/VxDefs.h>

namespace vxbench {

// Small inline helpers time callables, run shell commands and move pixels between bitmaps and
// external tools. Bitmaps hold blue, green, red while the files and pipes carry red, green, blue,
// so bytes are swapped on the way out and back in. Failures come back as plain values, such as an
// empty string, false or a nonzero status, and the caller has to test them.
inline std::string Machine() {
  std::ifstream in("/proc/cpuinfo");
  std::string line, model = "unknown cpu";
  while (std::getline(in, line))
    if (line.rfind("model name", 0) == 0) {
      model = line.substr(line.find(':') + 2);
      break;
    }
  return model + ", " + std::to_string(std::thread::hardware_concurrency()) + " threads, compiler " + __VERSION__;
}

// The clock's starting point is arbitrary, so only the difference of two calls means anything.
inline double Now() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// Best of n runs, in seconds.
inline double Best(int n, const std::function<void()>& f) {
  // Any real time is smaller than this start value; with n of 0 or less it is returned unchanged.
  double best = 1e30;
  for (int i = 0; i < n; ++i) {
    double t = Now();
    f();
    best = std::min(best, Now() - t);
  }
  return best;
}

// Median of n runs, in seconds: steadier than the best on a shared machine.
inline double Median(int n, const std::function<void()>& f) {
  std::vector<double> t;
  for (int i = 0; i < n; ++i) {
    double a = Now();
    f();
    t.push_back(Now() - a);
  }
  std::sort(t.begin(), t.end());
  // For an even n this is the upper of the two middle times: with 4 runs, index 2, the third
  // smallest.
  return t.empty() ? 0 : t[t.size() / 2];
}

// Returns the wait status from system(), not the exit code: a command that exits with 1 gives 256
// on Linux. Comparing with 0 is the test for success.
inline int Sh(const std::string& cmd) { return std::system(cmd.c_str()); }

// Collects standard output by byte count, so zero bytes in binary data survive. The command's exit
// status is dropped; callers judge success by what arrived.
inline std::string Capture(const std::string& cmd) {
  std::string out;
  FILE* f = ::popen(cmd.c_str(), "r");
  if (!f) return out;
  char buf[4096];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) out.append(buf, n);
  ::pclose(f);
  return out;
}

inline bool Have(const std::string& tool) { return Sh("command -v " + tool + " >/dev/null 2>&1") == 0; }

inline std::filesystem::path Scratch(const std::string& name) {
  // The process id keeps benchmarks running at the same time apart. Within one process the same
  // name gives the same directory, and removing it is left to the caller.
  auto p = std::filesystem::temp_directory_path() / ("vx_bench_" + name + "_" + std::to_string(::getpid()));
  std::filesystem::create_directories(p);
  return p;
}

// Binary PPM (red, green, blue) of a 24-bit bitmap, and back.
inline void SavePPM(vx::TBitmap& b, const std::filesystem::path& p) {
  std::ofstream o(p, std::ios::binary);
  o << "P6\n" << b.Width() << " " << b.Height() << "\n255\n";
  // PPM rows carry no padding, so each is packed here first: a width of 5 gives exactly 15 bytes.
  std::vector<char> row(3 * static_cast<size_t>(b.Width()));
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

// Any picture ImageMagick reads, as a 24-bit bitmap (false when it cannot).
inline bool LoadViaIM(const std::string& file, vx::TBitmap& b) {
  std::string dims = Capture("identify-im6.q16 -format '%w %h' '" + file + "[0]' 2>/dev/null");
  int w = 0, h = 0;
  if (std::sscanf(dims.c_str(), "%d %d", &w, &h) != 2 || w <= 0 || h <= 0) return false;
  std::string rgb = Capture("convert-im6.q16 '" + file + "[0]' -alpha off -depth 8 rgb:- 2>/dev/null");
  // The exact byte count shows that the conversion ran to its end: 4000 × 3000 must give
  // 36,000,000 bytes. The bitmap is not touched until this has passed.
  if (rgb.size() != static_cast<size_t>(w) * h * 3) return false;
  // Emptied first, so the pixel format changes while there are no old pixels to convert.
  b.SetSize(0, 0);
  b.SetPixelFormat(vx::pf24bit);
  b.SetSize(w, h);
  for (int y = 0; y < h; ++y) {
    uint8_t* d = b.Scanline(y);
    const auto* s = reinterpret_cast<const uint8_t*>(rgb.data()) + 3 * static_cast<size_t>(w) * y;
    for (int x = 0; x < w; ++x) {
      d[3 * x] = s[3 * x + 2];
      d[3 * x + 1] = s[3 * x + 1];
      d[3 * x + 2] = s[3 * x];
    }
  }
  return true;
}

// Both bitmaps must be 24-bit. Different sizes give 0, the worst score, and identical pictures
// give 99, as the formula would divide by zero. If every byte differs by 1, the mean square error
// is 1 and the result about 48.13 dB.
inline double Psnr(vx::TBitmap& a, vx::TBitmap& b) {
  if (a.Width() != b.Width() || a.Height() != b.Height()) return 0;
  double se = 0;
  for (int y = 0; y < a.Height(); ++y) {
    const uint8_t* p = a.Scanline(y);
    const uint8_t* q = b.Scanline(y);
    for (int x = 0; x < 3 * a.Width(); ++x) {
      const double d = static_cast<double>(p[x]) - q[x];
      se += d * d;
    }
  }
  const double mse = se / (3.0 * a.Width() * a.Height());
  return mse == 0 ? 99.0 : 10 * std::log10(255.0 * 255.0 / mse);
}

// A smooth photograph-like test picture: gradients, rings and some grain.
inline void FillPicture(vx::TBitmap& b) {
  // The fixed seed makes the grain, and so the whole picture, the same on every run for a given
  // size.
  uint32_t s = 12345;
  for (int y = 0; y < b.Height(); ++y) {
    uint8_t* p = b.Scanline(y);
    for (int x = 0; x < b.Width(); ++x, p += 3) {
      s = s * 1664525u + 1013904223u;
      const double r = std::hypot(x - b.Width() / 2.0, y - b.Height() / 3.0);
      // The max keeps a one-pixel-wide picture from dividing by zero.
      p[0] = static_cast<uint8_t>((x * 255) / std::max(1, b.Width() - 1));
      p[1] = static_cast<uint8_t>(127.5 + 127.5 * std::sin(r / 40.0));
      // The top three bits of the generator add grain of 0 to 7. The sum wraps past 255 instead of
      // clamping: 255 + 3 becomes 2, so the lowest rows hold some dark specks in this channel.
      p[2] = static_cast<uint8_t>(((y * 255) / std::max(1, b.Height() - 1) + (s >> 29)) & 255);
    }
  }
}

}  // namespace vxbench
