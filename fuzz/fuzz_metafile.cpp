// Metafile reader and player: any bytes must load or be refused cleanly and
// play without reading outside their records, into 24-bit and 1-bit targets.
#include <algorithm>
#include <cstddef>
#include <cstdint>

#include <vexora/platform/graphics/Metafile.h>
#include <vexora/platform/graphics/PixelLimit.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Pictures of millions of pixels from a few bytes are legal and only slow;
  // a smaller limit keeps the runs fast.
  static const bool limited = (vx::VXSetMaxPixels(uint64_t(1) << 22), true);
  (void)limited;
  vx::TReadOnlyMemoryStream s(data, size);
  vx::TMetafile mf;
  if (!mf.LoadFromStream(&s)) return 0;
  int w = std::clamp(mf.Width(), 1, 96), h = std::clamp(mf.Height(), 1, 96);
  vx::TBitmap b(w, h);
  b.Canvas()->StretchDraw(vx::Rect(0, 0, w, h), &mf);
  vx::TBitmap m(17, 9, vx::pf1bit);
  m.Canvas()->StretchDraw(vx::Rect(-3, -2, 20, 11), &mf);
  return 0;
}
