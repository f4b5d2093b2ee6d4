// Page insertion into an existing TIFF (the input), before the page the first
// byte names, then counting and reading the pages back; and page deletion.
#include <cstddef>
#include <cstdint>

#include <vexora/codecs/IOParams.h>
#include <vexora/io/LzwCoders.h>
#include <vexora/codecs/tiff/TiffCodec.h>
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
  TMemoryStream m;
  m.WriteBuffer(data + 1, static_cast<int64_t>(size - 1));
  m.SetPosition(0);
  TBitmap page(6, 4, (pick & 0x40) ? pf1bit : pf24bit);
  TIOParamsVals p;
  p.TIFF_ImageIndex = pick & 0x07;
  static const TIOTIFFCompression kComp[] = {ioTIFF_UNCOMPRESSED, ioTIFF_LZW, ioTIFF_PACKBITS, ioTIFF_G4FAX};
  p.TIFF_Compression = kComp[(pick >> 3) & 3];
  if (pick & 0x40) p.BitsPerSample = 1, p.SamplesPerPixel = 1;
  bool aborting = false;
  TProgressRec pr;
  pr.Aborting = &aborting;
  try {
    TIFFWriteStream(&m, true, &page, pr, p);
    m.SetPosition(0);
    const int pages = algo::EnumTIFFImStream(&m);
    for (int k = 0; k < pages && k < 3; ++k) {
      m.SetPosition(0);
      TBitmap back;
      TIOParamsVals q;
      q.TIFF_ImageIndex = k;
      aborting = false;
      int n = 0;
      TIFFReadStream(&back, &m, n, &q, pr, false);
    }
    m.SetPosition(0);
    algo::DeleteTIFFImStream(&m, pick & 0x03);
  } catch (const EStreamError&) {
  }
  return 0;
}
