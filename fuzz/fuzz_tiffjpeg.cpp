// JPEG pages inside TIFF: the input is one JPEG-compressed strip (with the
// first bytes choosing its geometry and whether part of it serves as the
// JPEGTables tag), decoded as the TIFF reader decodes strips.
#include <cstddef>
#include <cstdint>
#include <vector>

#include <vexora/codecs/tiff/TiffJpeg.h>
#include <vexora/platform/graphics/PixelLimit.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Pictures of millions of pixels from a few bytes are legal and only slow;
  // a smaller limit keeps the runs fast.
  static const bool limited = (vx::VXSetMaxPixels(uint64_t(1) << 22), true);
  (void)limited;
  if (size < 4 || !vx::TiffJpegAvailable()) return 0;
  const int width = 1 + data[0] % 64, rows = 1 + data[1] % 32;
  const int samples = (data[2] & 1) ? 3 : 1;
  const bool ycbcr = samples == 3 && (data[2] & 2);
  size_t tablesLen = (data[2] & 4) ? data[3] : 0;
  data += 4;
  size -= 4;
  if (tablesLen > size) tablesLen = size;
  const size_t rowBytes = static_cast<size_t>(width) * samples;
  std::vector<uint8_t> out(rowBytes * rows);
  vx::TiffJpegDecode(data + tablesLen, size - tablesLen, tablesLen ? data : nullptr, tablesLen, width, rows, samples,
                     ycbcr, out.data(), rowBytes);
  return 0;
}
