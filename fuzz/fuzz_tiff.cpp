// The TIFF reader (plain and through the page index), page counting and
// page deletion on arbitrary bytes.
#include <cstddef>
#include <cstdint>

#include <vexora/io/LzwCoders.h>
#include <vexora/codecs/tiff/TiffCodec.h>
#include <vexora/codecs/IOParams.h>
#include <vexora/platform/core/Streams.h>
#include <vexora/platform/graphics/PixelLimit.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Pictures of millions of pixels from a few bytes are legal and only slow;
  // a smaller limit keeps the runs fast.
  static const bool limited = (vx::VXSetMaxPixels(uint64_t(1) << 22), true);
  (void)limited;
  vx::VXInstallLzwCoders();
  for (int index = 0; index < 2; ++index) {
    vx::TReadOnlyMemoryStream s(data, size);
    vx::TBitmap bm;
    vx::TIOParamsVals p;
    p.TIFF_ImageIndex = index;
    bool aborting = false;
    vx::TProgressRec pr;
    pr.Aborting = &aborting;
    int pages = 0;
    vx::TIFFReadStream(&bm, &s, pages, &p, pr, false);
  }
  // The same pages through the page index.
  {
    vx::TReadOnlyMemoryStream s(data, size);
    vx::TTiffPageIndex ix;
    if (vx::IndexTIFFStream(&s, ix))
      for (int index = 0; index < ix.Count() && index < 3; ++index) {
        vx::TBitmap bm;
        vx::TIOParamsVals p;
        p.TIFF_ImageIndex = index;
        bool aborting = false;
        vx::TProgressRec pr;
        pr.Aborting = &aborting;
        int pages = 0;
        s.SetPosition(0);
        vx::TIFFReadStreamIndexed(&bm, &s, ix, pages, &p, pr);
      }
  }
  vx::TMemoryStream ms;
  if (size) ms.WriteBuffer(data, static_cast<int64_t>(size));
  ms.SetPosition(0);
  vx::algo::DeleteTIFFImStream(&ms, 0);
  ms.SetPosition(0);
  vx::algo::EnumTIFFImStream(&ms);
  return 0;
}
