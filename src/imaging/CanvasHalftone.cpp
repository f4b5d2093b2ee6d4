// The canvas's halftone stretch mode uses the library's area-averaging
// reduction, installed into the drawing layer's hook so that the drawing
// layer never depends on the imaging layer.
#include <vexora/imaging/CanvasHalftone.h>
#include <vexora/imaging/Resample.h>

namespace vx {

bool AreaAverageStretch(const TBitmap& Src, const TRect& SrcRect, int DstW, int DstH, TBitmap& Dst) {
  if (DstW <= 0 || DstH <= 0 || SrcRect.IsEmpty()) return false;
  TRect r = IntersectRect(SrcRect, TRect{0, 0, Src.Width(), Src.Height()});
  if (r.IsEmpty()) return false;
  TBitmap part(r.Width(), r.Height(), Src.PixelFormat() == pf1bit ? pf1bit : pf24bit);
  if (r == TRect{0, 0, Src.Width(), Src.Height()} && Src.PixelFormat() == part.PixelFormat()) {
    part.Assign(const_cast<TBitmap*>(&Src));
  } else {
    for (int y = 0; y < r.Height(); ++y)
      for (int x = 0; x < r.Width(); ++x) part.SetPixel(x, y, Src.GetPixel(r.Left + x, r.Top + y));
  }
  Dst.SetPixelFormat(part.PixelFormat());
  Dst.SetSize(DstW, DstH);
  algo::AreaStretch(&part, &Dst);
  return true;
}

void VXInstallHalftoneStretch() {
  // A function-local static makes the one write thread-safe.
  static const bool installed = (HalftoneStretchHook = AreaAverageStretch, true);
  (void)installed;
}

}  // namespace vx
