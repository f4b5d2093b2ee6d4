// The TIFF LZW, PackBits and fax decoders on arbitrary strips. The first
// byte picks the decoder and its fill order, the next two the row width.
#include <cstddef>
#include <cstdint>
#include <vector>

#include <vexora/codecs/tiff/TiffCcitt.h>
#include <vexora/codecs/tiff/TiffPackBits.h>
#include <vexora/codecs/tiff/TiffLzw.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 3) return 0;
  const int which = data[0] % 6;
  const int fill = (data[0] & 0x80) ? 2 : 1;
  const int width = 1 + ((data[1] << 8 | data[2]) % 4000);
  const uint8_t* strip = data + 3;
  const size_t len = size - 3;
  const int rows = 16;
  if (which == 0) {
    intptr_t state = 0;
    for (int r = 0; r < rows; ++r)
      if (!vx::TIFFLZWDecompress(strip, len, width, state)) break;
    if (state) vx::TIFFLZWDecompress(nullptr, 0, 0, state);
  } else if (which == 1) {
    std::vector<uint8_t> out(static_cast<size_t>(width) * rows);
    size_t used;
    vx::PackBitsDecode(strip, len, out.data(), out.size(), used);
  } else {
    vx::TCCITTDecoder d(strip, len, width, fill);
    std::vector<uint8_t> row(static_cast<size_t>((width + 7) / 8));
    for (int r = 0; r < rows; ++r) {
      switch (which) {
        case 2: d.DecodeRowMH(row.data()); break;
        case 3: d.DecodeRow1D(row.data()); break;
        case 4: d.DecodeRowG32D(row.data()); break;
        default: d.DecodeRowG4(row.data()); break;
      }
    }
  }
  return 0;
}
