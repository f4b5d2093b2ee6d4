// The I/O component's stream loads on arbitrary bytes: content detection,
// the per-format stream loads with and without the 12-byte stream headers,
// and parameter-only reads. The first byte picks the load.
#include <cstddef>
#include <cstdint>

#include <vexora/io/LzwCoders.h>
#include <vexora/io/VexoraIO.h>
#include <vexora/platform/core/Exceptions.h>
#include <vexora/platform/core/Streams.h>
#include <vexora/platform/graphics/PixelLimit.h>

using namespace vx;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Pictures of millions of pixels from a few bytes are legal and only slow;
  // a smaller limit keeps the runs fast.
  static const bool limited = (vx::VXSetMaxPixels(uint64_t(1) << 22), true);
  (void)limited;
  static bool installed = (VXInstallLzwCoders(), true);
  (void)installed;
  if (size == 0) return 0;
  const uint8_t pick = data[0];
  TReadOnlyMemoryStream s(data + 1, size - 1);
  TBitmap bmp;
  TVexoraIO io;
  io.SetAttachedBitmap(&bmp);
  io.SetStreamHeaders((pick & 0x80) != 0);
  try {
    switch (pick & 0x0F) {
      case 0: io.LoadFromStream(&s); break;
      case 1: io.LoadFromStreamJpeg(&s); break;
      case 2: io.LoadFromStreamPNG(&s); break;
      case 3: io.LoadFromStreamTIFF(&s); break;
      case 4: io.LoadFromStreamPCX(&s); break;
      case 5: io.LoadFromStreamGif(&s); break;
      case 6: io.LoadFromStreamBMP(&s); break;
      case 7: io.LoadFromStreamICO(&s); break;
      case 8: io.LoadFromStreamCUR(&s); break;
      default: io.ParamsFromStream(&s); break;
    }
  } catch (const EStreamError&) {
    // stream errors pass through to the caller by design
  }
  return 0;
}
