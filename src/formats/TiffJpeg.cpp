// Until the JPEG adapter is wired in, JPEG-compressed pages are refused.
#include "formats/TiffJpeg.h"

namespace vx {
bool TiffJpegAvailable() { return false; }
bool TiffJpegDecode(const uint8_t*, size_t, const uint8_t*, size_t, int, int, int, bool, uint8_t*, size_t) {
  return false;
}
}  // namespace vx
