// The area-averaging stretch behind the canvas's halftone stretch mode.
#pragma once
#include <vexora/platform/graphics/Canvas.h>

namespace vx {

bool AreaAverageStretch(const TBitmap& Src, const TRect& SrcRect, int DstW, int DstH, TBitmap& Dst);
// Installs AreaAverageStretch as the canvas's HalftoneStretchHook (once; safe
// from several threads).
void VXInstallHalftoneStretch();

}  // namespace vx
