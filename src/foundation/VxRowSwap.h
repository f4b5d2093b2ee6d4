// The red–blue swap between a bitmap's 24-bit rows (blue, green, red) and
// files' (red, green, blue): one routine for every codec, with a byte
// shuffle on processors that have one.
#pragma once
#include <cstddef>
#include <cstdint>

namespace vx {

// dst[3i..3i+2] = src[3i+2], src[3i+1], src[3i] for i < pixels. dst may be
// src itself (in place); otherwise the two must not overlap.
void SwapRedBlue24(const uint8_t* src, uint8_t* dst, size_t pixels);

}  // namespace vx
