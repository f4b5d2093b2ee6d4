// Variance-driven box splitting over a 5-bit-per-channel histogram ("median
// cut"), for palettes of up to 256 colours. The whole work is done when the
// state is created; afterwards a colour's index is one table look-up.
#pragma once
#include <cstdint>
#include <memory>

#include <vexora/foundation/VxDefs.h>

namespace vx {

struct TMedianCutState;

// Builds the boxes for at most N colours (clamped to 1..256) and writes one
// palette entry per box produced; entries past those are left untouched.
// HighIndex is accepted for compatibility and ignored. A bitmap that is not
// 24-bit is read through a 24-bit copy.
TMedianCutState* CreateMedianCutQuantizer(TBitmap* Bitmap, TRGB* Palette, int HighIndex, int N);
// Index of the box whose cell holds the colour (0 for cells in no box).
int MedianCutFindIndex(const TMedianCutState* State, const TRGB& Color);
// Number of palette entries produced.
int MedianCutColorCount(const TMedianCutState* State);
void FreeMedianCutQuantizer(TMedianCutState* State);

}  // namespace vx
