// Helpers for tests against independent tools: a scratch folder, running a
// command, netpbm files written by the peers, and decoding through our
// adapters.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include <vexora/foundation/VxDefs.h>
#include <vexora/codecs/IOParams.h>
#include "support/TestFiles.h"
#include "support/TestPixels.h"

namespace vxtest {

// Runs a shell command; returns its exit status.
int Run(const std::string& cmd);
// Output of a command.
std::string Capture(const std::string& cmd);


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


}  // namespace vxtest
