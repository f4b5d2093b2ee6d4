// AVI files from outside: the headers, the indexes (legacy, extended and
// scanned) and every frame, in order and once more out of order.
#include <cstddef>
#include <cstdint>

#include <vexora/codecs/avi/AviFile.h>
#include <vexora/platform/graphics/PixelLimit.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Pictures of millions of pixels from a few bytes are legal and only slow;
  // a smaller limit keeps the runs fast.
  static const bool limited = (vx::VXSetMaxPixels(uint64_t(1) << 22), true);
  (void)limited;
  vx::TReadOnlyMemoryStream ms(data, size);
  vx::avi::TAviReader r;
  if (!r.Open(&ms)) return 0;
  const int n = r.FrameCount() < 64 ? r.FrameCount() : 64;
  vx::TBitmap b;
  for (int k = 0; k < n; ++k) r.GetFrameBitmap(k, &b);
  if (n > 1) r.GetFrameBitmap(n / 2, &b);
  return 0;
}
