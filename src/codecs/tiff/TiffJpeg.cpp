// JPEG-compressed TIFF segments through the JPEG adapter: the JPEGTables
// stream (less its end marker) and the segment (less its start marker)
// together make one complete JPEG stream.
#include <vexora/codecs/tiff/TiffJpeg.h>

#include <cstring>
#include <vector>

#include <vexora/codecs/IOParams.h>
#include <vexora/codecs/jpeg/JpegCodec.h>
#include <vexora/platform/core/Streams.h>

namespace vx {

bool TiffJpegAvailable() { return true; }

bool TiffJpegDecode(const uint8_t* Data, size_t Len, const uint8_t* Tables, size_t TablesLen, int Width, int Rows,
                    int Samples, bool /*YCbCr*/, uint8_t* Out, size_t RowBytes) {
  if (Len < 4 || Data[0] != 0xFF || Data[1] != 0xD8 || Width <= 0 || Rows <= 0) return false;
  std::vector<uint8_t> jpeg;
  if (TablesLen >= 4 && Tables[0] == 0xFF && Tables[1] == 0xD8 && Tables[TablesLen - 2] == 0xFF &&
      Tables[TablesLen - 1] == 0xD9) {
    jpeg.reserve(TablesLen + Len);
    jpeg.insert(jpeg.end(), Tables, Tables + TablesLen - 2);
    jpeg.insert(jpeg.end(), Data + 2, Data + Len);
  } else {
    jpeg.assign(Data, Data + Len);
  }
  TReadOnlyMemoryStream s(jpeg.data(), jpeg.size());
  TBitmap bm;
  TIOParamsVals p;
  bool aborting = false;
  TProgressRec pr;
  pr.Aborting = &aborting;
  ReadJPegStream(&s, &bm, p, pr, false);
  if (aborting || bm.PixelFormat() != pf24bit || bm.Width() < Width) return false;
  // The adapter gives blue, green, red; the TIFF sample order is red, green, blue.
  const int h = bm.Height() < Rows ? bm.Height() : Rows;
  for (int y = 0; y < Rows; ++y) {
    uint8_t* o = Out + static_cast<size_t>(y) * RowBytes;
    if (y >= h) {
      std::memset(o, 0, RowBytes);
      continue;
    }
    const uint8_t* r = bm.Scanline(y);
    for (int x = 0; x < Width; ++x, o += Samples) {
      if (Samples >= 3) o[0] = r[3 * x + 2], o[1] = r[3 * x + 1], o[2] = r[3 * x];
      else o[0] = r[3 * x + 1];
    }
  }
  return true;
}

}  // namespace vx
