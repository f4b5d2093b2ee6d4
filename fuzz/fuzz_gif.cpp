// Fuzz harness for the GIF reader (every frame, with and without pixels,
// by the full walk and through the frame index)
// and for the frame-editing walk (insert, delete, count, looping extension)
// on in-memory copies of the input.
#include <cstdint>
#include <cstring>
#include <vector>

#include <vexora/codecs/gif/GifCodec.h>
#include <vexora/io/LzwCoders.h>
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
  try {
    bool aborting = false;
    TProgressRec pr;
    pr.Aborting = &aborting;
    int count = 0;
    for (int index = 0; index < 3; ++index) {
      TReadOnlyMemoryStream s(data, size);
      TBitmap bmp;
      TIOParamsVals p;
      p.GIF_ImageIndex = index;
      aborting = false;
      ReadGifStream(&s, &bmp, count, p, pr, index == 2);
      if (index + 1 >= count) break;
    }

    // The frame index, and every indexed frame read through it.
    {
      TReadOnlyMemoryStream s(data, size);
      TGifFrameIndex ix;
      if (IndexGifStream(&s, ix))
        for (int index = 0; index < ix.Count() && index < 8; ++index) {
          TBitmap bmp;
          TIOParamsVals p;
          p.GIF_ImageIndex = index;
          aborting = false;
          s.SetPosition(0);
          ReadGifStreamIndexed(&s, ix, &bmp, count, p, pr);
        }
    }

    // Composed frames, one after the other, and one on its own.
    {
      TReadOnlyMemoryStream s(data, size);
      TIOParamsVals p;
      TGifComposer c(&s, p);
      TBitmap bmp;
      for (int k = 0; k < 8; ++k) {
        aborting = false;
        if (!c.Next(&bmp, p, pr, count)) break;
      }
      TReadOnlyMemoryStream s2(data, size);
      TIOParamsVals q;
      q.GIF_ImageIndex = 2;
      aborting = false;
      ReadGifComposedStream(&s2, &bmp, count, q, pr);
    }

    // A black-and-white frame: the walk is what is fuzzed here, not the quantizer.
    TBitmap frame(5, 3, pf1bit);
    frame.SetPixel(1, 1, clWhite);
    for (int index : {-1, 0, 1}) {
      TMemoryStream m;
      if (size) m.WriteBuffer(data, static_cast<int64_t>(size));
      m.SetPosition(0);
      TIOParamsVals p;
      p.GIF_ImageIndex = index;
      p.BitsPerSample = 1;
      aborting = false;
      algo::InsertGifImStream(&m, &frame, p, pr);
      m.SetPosition(0);
      aborting = false;
      algo::DeleteGifImStream(&m, index, true, pr);
      m.SetPosition(0);
      algo::GifMakeAnimateStream(&m, 0, 8, 8);
      m.SetPosition(0);
      algo::CheckGifAnimateStream(&m);
    }
  } catch (const EStreamError&) {
    // stream errors pass through the codec to its caller by design
  }
  return 0;
}
