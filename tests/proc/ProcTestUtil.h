// Helpers for the processing tests: random pictures, PPM exchange with the
// peer tools, and a scratch directory.
#pragma once
#include <gtest/gtest.h>
#include "support/TestFiles.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <sys/wait.h>
#include <string>
#include <vector>

#include <vexora/foundation/VxDefs.h>

namespace vxt {

using vx::TBitmap;
using vx::TRGB;

// Reads the row as packed TRGB values, so b must be 24-bit and x and y inside it; neither is
// checked.
inline TRGB& Px(TBitmap& b, int x, int y) { return reinterpret_cast<TRGB*>(b.Scanline(y))[x]; }

// levels: the number of distinct channel values (few levels give many ties).
inline void RandomPicture(TBitmap& b, int w, int h, unsigned seed, int levels = 256) {
  b.SetPixelFormat(vx::pf24bit);
  b.SetSize(w, h);
  std::mt19937 rng(seed);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      // With levels = 7 a channel is k * 255 / 6, that is 0, 42, 85, 127, 170, 212 or 255. levels
      // must be at least 2, as 1 would divide by zero.
      auto v = [&] { return static_cast<uint8_t>(levels >= 256 ? rng() & 255 : (rng() % levels) * 255 / (levels - 1)); };
      Px(b, x, y) = vx::CreateRGB(v(), v(), v());
    }
}

inline bool SamePixels(TBitmap& a, TBitmap& b) {
  if (a.Width() != b.Width() || a.Height() != b.Height() || a.PixelFormat() != b.PixelFormat()) return false;
  // Bytes of a row that hold pixels; padding after them is not compared. A format other than
  // 24-bit is measured as 1-bit: 13 pixels take (13 + 7) / 8 = 2 bytes.
  size_t n = a.PixelFormat() == vx::pf24bit ? 3 * static_cast<size_t>(a.Width()) : (a.Width() + 7) / 8;
  for (int y = 0; y < a.Height(); ++y)
    if (std::memcmp(a.Scanline(y), b.Scanline(y), n) != 0) return false;
  return true;
}

using vxtest::TempDir;

inline void WritePPM(const std::string& file, TBitmap& b) {
  std::ofstream f(file, std::ios::binary);
  f << "P6\n" << b.Width() << " " << b.Height() << "\n255\n";
  for (int y = 0; y < b.Height(); ++y)
    for (int x = 0; x < b.Width(); ++x) {
      TRGB c = Px(b, x, y);
      // P6 wants red, green, blue, whatever order TRGB has in memory.
      char px[3] = {static_cast<char>(c.r), static_cast<char>(c.g), static_cast<char>(c.b)};
      f.write(px, 3);
    }
}

inline bool ReadPPM(const std::string& file, TBitmap& b) {
  std::ifstream f(file, std::ios::binary);
  std::string magic;
  int w = 0, h = 0, mx = 0;
  f >> magic >> w >> h >> mx;
  // Eats the one whitespace byte after the maximum value; without this every sample would be off
  // by one byte.
  f.get();
  // A rejected header leaves b untouched, while a file that ends early returns false with b
  // resized and partly filled.
  if (magic != "P6" || w <= 0 || h <= 0 || mx != 255) return false;
  b.SetPixelFormat(vx::pf24bit);
  b.SetSize(w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      unsigned char px[3];
      if (!f.read(reinterpret_cast<char*>(px), 3)) return false;
      Px(b, x, y) = vx::CreateRGB(px[0], px[1], px[2]);
    }
  return true;
}

inline int Shell(const std::string& cmd) { return std::system(cmd.c_str()); }

// Runs convert-im6.q16 on a picture and returns its output picture.
inline void ImageMagick(TBitmap& in, const std::string& ops, TBitmap& out) {
  TempDir d;
  WritePPM(d / "in.ppm", in);
  std::string cmd = "convert-im6.q16 " + d / "in.ppm" + " " + ops + " -depth 8 " + d / "out.ppm";
  // A failed command is recorded with its text, and the test goes on to the read below.
  EXPECT_EQ(0, Shell(cmd)) << cmd;
  EXPECT_TRUE(ReadPPM(d / "out.ppm", out)) << cmd;
}

// Runs a Python snippet with /usr/bin/python3 and returns its standard output.
inline std::string Python(const std::string& code) {
  TempDir d;
  {
    // The inner scope closes the stream, so the whole script is on disk before Python starts.
    std::ofstream f(d / "s.py");
    f << code;
  }
  // Standard error is not redirected, so a Python traceback does not mix with the returned text.
  std::string cmd = "/usr/bin/python3 " + d / "s.py" + " > " + d / "out.txt";
  EXPECT_EQ(0, Shell(cmd));
  std::ifstream f(d / "out.txt");
  std::stringstream ss;
  ss << f.rdbuf();
  return ss.str();
}

}  // namespace vxt
