// Filter files from outside: the bytes parsed as a filter file, and a filter
// that parses applied to a small picture (any kernel and divisor, including
// the extremes of 32-bit integers, must stay within bounds).
#include <cstddef>
#include <cstdint>

#include <vexora/proc/Convolution.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  vx::TGraphFilter f;
  if (!vx::ParseFilterFile(data, size, f)) return 0;
  vx::TBitmap b(5, 4);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 15; ++x) b.Scanline(y)[x] = static_cast<uint8_t>(x * 17 + y * 40);
  vx::TProgressRec p;
  vx::algo::ApplyFilter(&b, f, 1, 0, 3, 3, p);
  return 0;
}
