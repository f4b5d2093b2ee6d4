/*
 * Finds a palette match in a linear scan that keeps the best distance so far.
 */
#include <vexora/imaging/SimilColor.h>

#include <cstdlib>

namespace vx::algo {

int GetSimilColor(const TRGB* Palette, int Count, const TRGB& Color) {
  int best = 0;
  int bestDist = 1000;  // above the largest possible distance (3 × 255)
  for (int i = 0; i < Count; ++i) {
    const TRGB& p = Palette[i];
    int d = std::abs(p.r - Color.r) + std::abs(p.g - Color.g) + std::abs(p.b - Color.b);
    if (d < bestDist) {
      bestDist = d;
      best = i;
      // Nothing beats distance 0, so the remaining entries need no look.
      if (d == 0) break;
    }
  }
  return best;
}

}  // namespace vx::algo
