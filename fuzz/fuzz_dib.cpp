// Device-independent bitmap blocks from outside (clipboard, scanner drivers,
// video frames): the whole input as one block, then its tail as separate
// frame data under the same header.
#include <cstddef>
#include <cstdint>

#include <vexora/imaging/DibDecode.h>
#include <vexora/platform/graphics/PixelLimit.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Pictures of millions of pixels from a few bytes are legal and only slow;
  // a smaller limit keeps the runs fast.
  static const bool limited = (vx::VXSetMaxPixels(uint64_t(1) << 22), true);
  (void)limited;
  vx::TBitmap b;
  vx::algo::CopyDIB2Bitmap(data, size, &b);
  if (size > 40) vx::algo::CopyDIB2Bitmap(data, 40, &b, data + 40, size - 40);
  return 0;
}
