// Nearest palette entry by the sum of absolute channel differences.
#pragma once
#include <vexora/foundation/VxDefs.h>

namespace vx::algo {

// Index of the entry of Palette[0..Count) closest to Color (smallest
// |Δr| + |Δg| + |Δb|); the first of equally close entries wins. 0 when the
// palette is empty.
int GetSimilColor(const TRGB* Palette, int Count, const TRGB& Color);

}  // namespace vx::algo
