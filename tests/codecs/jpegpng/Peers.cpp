/*
 * Runs outside tools through the shell, generates a repeatable picture and decodes files through
 * the library's stream readers. TestPixel is the one formula for the picture, so PPM files and
 * bitmaps built in memory can agree. Both file readers go through ReadWith, and settings already
 * in the caller's Decoded reach the decoder.
 */
#include "Peers.h"

#include <sys/wait.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>

#include <vexora/codecs/jpeg/JpegCodec.h>
#include <vexora/codecs/png/PngCodec.h>
#include <vexora/platform/core/Streams.h>
#include "support/Shell.h"

namespace vxtest {

int Run(const std::string& cmd) {
  // The parentheses make the redirection cover a whole compound command.
  int rc = std::system(("( " + cmd + " ) >/dev/null 2>&1").c_str());
  // A shell killed by a signal gives -1, so it cannot pass for success.
  return WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
}

std::string Capture(const std::string& cmd) { return vxtest::ShellOutput(cmd + " 2>/dev/null"); }

void TestPixel(int w, int h, int x, int y, uint32_t seed, int& r, int& g, int& b) {
  uint32_t n = (uint32_t(x) * 73856093u) ^ (uint32_t(y) * 19349663u) ^ (seed * 83492791u);
  n ^= n >> 13;
  n *= 0x5bd1e995u;
  n ^= n >> 15;
  // Noise runs from -8 to 8.
  const int noise = static_cast<int>(n % 17) - 8;
  // A width of 1 divides by 1 instead of 0; with w = 61, x = 60 gives 255.
  r = x * 255 / (w > 1 ? w - 1 : 1);
  g = y * 255 / (h > 1 ? h - 1 : 1);
  b = ((x / 7 + y / 5) % 2) ? 200 : 40;  // hard edges
  r = vx::blimit(r + noise), g = vx::blimit(g - noise), b = vx::blimit(b + noise / 2);
}

void WriteTestPpm(const std::string& file, int w, int h, uint32_t seed) {
  std::ofstream out(file, std::ios::binary);
  out << "P6\n" << w << " " << h << "\n255\n";
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      int r, g, b;
      TestPixel(w, h, x, y, seed, r, g, b);
      out.put(static_cast<char>(r)).put(static_cast<char>(g)).put(static_cast<char>(b));
    }
}

namespace {
template <class F>
void ReadWith(F f, const std::string& file, Decoded& d, bool preview) {
  vx::TFileStream s(file, vx::fmOpenRead);
  vx::TProgressRec pr;
  // Clears a flag left over from an earlier read into the same record.
  d.aborting = false;
  pr.Aborting = &d.aborting;
  f(&s, &d.bitmap, d.params, pr, preview);
}
}  // namespace

void ReadJpegFile(const std::string& file, Decoded& d, bool preview) { ReadWith(vx::ReadJPegStream, file, d, preview); }
void ReadPngFile(const std::string& file, Decoded& d, bool preview) { ReadWith(vx::ReadPNGStream, file, d, preview); }


}  // namespace vxtest
