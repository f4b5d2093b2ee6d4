// Turning a picture upright from its orientation tag (EXIF, TIFF tag 274).
#pragma once
#include <vexora/foundation/VxDefs.h>

namespace vx::algo {

// Rewrites b so that it shows as a viewer honouring Orientation would show
// it: 1 leaves it, 2 mirrors left-right, 3 turns it half round, 4 mirrors
// top-bottom, 5 transposes, 6 turns it a quarter clockwise, 7 transverses,
// 8 turns it a quarter counter-clockwise. Other values, and bitmaps that are
// neither 1-bit nor 24-bit, are left alone. The pixel format is kept.
void AutoOrient(TBitmap* b, int Orientation);

}  // namespace vx::algo
