// BMP, ICO and CUR readers over arbitrary bytes: full decode, preview, and
// the icon/cursor content tests, each from the same input.
#include <cstddef>
#include <cstdint>

#include <vexora/foundation/VxDefs.h>
#include <vexora/codecs/bmp/BmpCodec.h>
#include <vexora/codecs/IOParams.h>
#include <vexora/platform/core/Streams.h>
#include <vexora/platform/graphics/PixelLimit.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Pictures of millions of pixels from a few bytes are legal and only slow;
  // a smaller limit keeps the runs fast.
  static const bool limited = (vx::VXSetMaxPixels(uint64_t(1) << 22), true);
  (void)limited;
  using namespace vx;
  for (int pass = 0; pass < 4; ++pass) {
    TReadOnlyMemoryStream s(data ? data : reinterpret_cast<const uint8_t*>(""), size);
    TBitmap bmp;
    TIOParamsVals p;
    bool aborting = false;
    TProgressRec pr;
    pr.Aborting = &aborting;
    switch (pass) {
      case 0: BMPReadStream(&s, &bmp, 0, p, pr, false); break;
      case 1: BMPReadStream(&s, &bmp, static_cast<int64_t>(size), p, pr, true); break;
      case 2:
        ICOTryStream(&s);
        p.ICO_ImageIndex = size > 0 ? data[0] % 4 : 0;
        ICOReadStream(&s, &bmp, p, false, pr);
        break;
      case 3:
        CURTryStream(&s);
        CURReadStream(&s, &bmp, p, false, pr);
        break;
    }
  }
  return 0;
}
