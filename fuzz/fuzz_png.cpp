// Feeds arbitrary bytes to the PNG reader; small pictures that decode are
// written again, so the writer sees every shape the reader can produce.
#include <cstddef>
#include <cstdint>

#include <vexora/codecs/png/PngCodec.h>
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
    p.PNG_Background = CreateRGB(10, 20, 30);
    bool aborting = false;
    TProgressRec pr;
    pr.Aborting = &aborting;
    ReadPNGStream(&s, &b, p, pr, preview);
    if (!preview && !aborting && !b.Empty() && int64_t(b.Width()) * b.Height() <= 4096) {
      TMemoryStream out;
      p.BitsPerSample = p.BitsPerSample == 1 ? 1 : 8;
      p.SamplesPerPixel = p.SamplesPerPixel == 1 ? 1 : 3;
      WritePNGStream(&out, &b, p, pr);
    }
  }
  return 0;
}
