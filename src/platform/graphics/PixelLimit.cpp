/*
 * Holds one process-wide limit in an atomic and tests picture dimensions against it.
 */
#include <vexora/platform/graphics/PixelLimit.h>

#include <atomic>

namespace vx {

namespace {
std::atomic<uint64_t> gMaxPixels{kDefaultMaxPixels};
}

uint64_t VXMaxPixels() { return gMaxPixels.load(std::memory_order_relaxed); }

void VXSetMaxPixels(uint64_t Pixels) { gMaxPixels.store(Pixels ? Pixels : kDefaultMaxPixels, std::memory_order_relaxed); }

bool VXPixelsAllowed(int64_t Width, int64_t Height) {
  if (Width < 0 || Height < 0) return false;
  // The 128-bit product cannot wrap: two non-negative 64-bit factors need at most 126 bits.
  unsigned __int128 n = static_cast<unsigned __int128>(Width) * static_cast<unsigned __int128>(Height);
  return n <= VXMaxPixels();
}

}  // namespace vx
