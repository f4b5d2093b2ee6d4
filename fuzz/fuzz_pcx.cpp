// PCX reader over arbitrary bytes, with the whole input and with a size
// that claims more than there is; then the parameter record's stored form.
#include <cstddef>
#include <cstdint>

#include <vexora/foundation/VxDefs.h>
#include <vexora/codecs/IOParams.h>
#include <vexora/codecs/pcx/PcxCodec.h>
#include <vexora/platform/core/Streams.h>
#include <vexora/platform/graphics/PixelLimit.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Pictures of millions of pixels from a few bytes are legal and only slow;
  // a smaller limit keeps the runs fast.
  static const bool limited = (vx::VXSetMaxPixels(uint64_t(1) << 22), true);
  (void)limited;
  using namespace vx;
  const uint8_t* d = data ? data : reinterpret_cast<const uint8_t*>("");
  for (int64_t claimed : {static_cast<int64_t>(size), static_cast<int64_t>(size) * 2 + 1000}) {
    TReadOnlyMemoryStream s(d, size);
    TBitmap bmp;
    TIOParamsVals p;
    bool aborting = false;
    TProgressRec pr;
    pr.Aborting = &aborting;
    ReadPcxStream(&s, &bmp, p, claimed, pr, false);
  }
  TReadOnlyMemoryStream s(d, size);
  TIOParamsVals p;
  try {
    p.LoadFromStream(&s);
  } catch (...) {
  }
  return 0;
}
