// The orientation tag of an EXIF block (the body of a JPEG APP1 segment).
#pragma once
#include <cstddef>
#include <cstdint>

namespace vx {

// Orientation 1..8 from an APP1 body starting with "Exif\0\0"; 0 when the
// block is not EXIF, is damaged, or has no valid orientation in its first IFD.
int ExifOrientation(const uint8_t* Data, size_t Size);

}  // namespace vx
