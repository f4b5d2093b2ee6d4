// Feeds arbitrary bytes to the JPEG reader, full decode and header only,
// at a scale chosen from the input.
#include <cstddef>
#include <cstdint>

#include <vexora/codecs/jpeg/JpegCodec.h>
#include <vexora/platform/core/Streams.h>
#include <vexora/platform/graphics/PixelLimit.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Pictures of millions of pixels from a few bytes are legal and only slow;
  // a smaller limit keeps the runs fast.
  static const bool limited = (vx::VXSetMaxPixels(uint64_t(1) << 22), true);
  (void)limited;
  using namespace vx;
  for (bool preview : {true, false}) {
    TReadOnlyMemoryStream s(data, size);
    TBitmap b;
    TIOParamsVals p;
    p.JPEG_Scale = static_cast<TIOJPEGScale>(size % 5);
    p.JPEG_DCTMethod = static_cast<TIOJPEGDctMethod>((size / 5) % 3);
    p.Width = 40;
    p.Height = 30;
    bool aborting = false;
    TProgressRec pr;
    pr.Aborting = &aborting;
    ReadJPegStream(&s, &b, p, pr, preview);
  }
  return 0;
}
