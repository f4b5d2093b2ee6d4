// One limit on the size of the pictures the library decodes: every decoder,
// the video frame reader and the metafile import refuse a picture of more
// pixels (width × height) before allocating it. The default, 2^28 pixels
// (a 16384 × 16384 picture, 768 MiB at 24 bits), keeps a small hostile file
// from taking gigabytes; an application that handles larger pictures raises
// it, one that runs in little memory lowers it. Read and set from any thread.
#pragma once
#include <cstdint>

namespace vx {

constexpr uint64_t kDefaultMaxPixels = uint64_t(1) << 28;

// The limit in pixels (at least 1).
uint64_t VXMaxPixels();
// Sets the limit; 0 restores the default.
void VXSetMaxPixels(uint64_t Pixels);
// Whether a Width × Height picture is allowed: both positive (or zero) and
// their product within the limit, without overflow.
bool VXPixelsAllowed(int64_t Width, int64_t Height);

}  // namespace vx
