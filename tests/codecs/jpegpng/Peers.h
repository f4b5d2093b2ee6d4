// Helpers for tests against independent tools: a scratch folder, running a
// command, netpbm files written by the peers, and decoding through our
// adapters.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include <vexora/foundation/VxDefs.h>
#include <vexora/codecs/IOParams.h>

namespace vxtest {

// A fresh folder removed at destruction.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  std::string operator/(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

// Runs a shell command; returns its exit status.
int Run(const std::string& cmd);
// Output of a command.
std::string Capture(const std::string& cmd);

// A netpbm picture (P1..P7), samples kept at their stored maxval.
struct Pnm {
  int width = 0, height = 0, depth = 0, maxval = 0;
  std::vector<uint32_t> samples;  // row-major, depth per pixel
  bool ok = false;
  // Red, green, blue of a pixel scaled to 8 bits (grey repeated); 16-bit
  // samples keep their high byte.
  void RGB8(int x, int y, int& r, int& g, int& b) const;
};
Pnm ReadPnm(const std::string& file);

// A test picture with smooth gradients, edges and fine texture, written as PPM.
void WriteTestPpm(const std::string& file, int w, int h, uint32_t seed = 1);
// The same picture's pixel at (x, y).
void TestPixel(int w, int h, int x, int y, uint32_t seed, int& r, int& g, int& b);

struct Decoded {
  vx::TBitmap bitmap;
  vx::TIOParamsVals params;
  bool aborting = false;
};
void ReadJpegFile(const std::string& file, Decoded& d, bool preview = false);
void ReadPngFile(const std::string& file, Decoded& d, bool preview = false);

// Largest per-channel difference between a 24-bit (or 1-bit) bitmap and a
// netpbm picture of the same size; -1 when the sizes differ.
int MaxDiff(const vx::TBitmap& b, const Pnm& p);

std::vector<uint8_t> ReadBytes(const std::string& file);
void WriteBytes(const std::string& file, const std::vector<uint8_t>& bytes);

}  // namespace vxtest
