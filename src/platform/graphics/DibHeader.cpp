/*
 * Reads a bitmap header from raw bytes into TDibHeader, taking the 12-byte core form or a longer
 * one; fields beyond the header or the buffer read as zero, and judging the values is left to
 * callers.
 */
#include <vexora/platform/graphics/DibHeader.h>

#include <algorithm>

#include <vexora/platform/core/ByteOrder.h>

namespace vx {

bool ParseDibHeader(const uint8_t* P, size_t Size, TDibHeader& H) {
  H = TDibHeader{};
  if (!P || Size < 12) return false;
  H.HeaderSize = GetLE32(P);
  if (H.HeaderSize < 12 || (H.HeaderSize > 12 && H.HeaderSize < 16)) return false;
  if (H.HeaderSize == 12) {
    H.Core = true;
    H.Width = GetLE16(P + 4);
    H.Height = GetLE16(P + 6);
    H.Planes = GetLE16(P + 8);
    H.Bits = GetLE16(P + 10);
    return true;
  }
  // Only the bytes both the header and the buffer hold are read.
  const size_t have = std::min<size_t>(Size, H.HeaderSize);
  auto u32 = [&](size_t at) { return at + 4 <= have ? GetLE32(P + at) : 0u; };
  auto u16 = [&](size_t at) { return at + 2 <= have ? GetLE16(P + at) : uint16_t{0}; };
  H.Width = static_cast<int32_t>(u32(4));
  H.Height = static_cast<int32_t>(u32(8));
  H.Planes = u16(12);
  H.Bits = u16(14);
  H.Compression = u32(16);
  H.SizeImage = u32(20);
  H.XPelsPerMeter = static_cast<int32_t>(u32(24));
  H.YPelsPerMeter = static_cast<int32_t>(u32(28));
  H.ClrUsed = u32(32);
  H.ClrImportant = u32(36);
  // The masks may lie inside a longer header or just after a 40-byte one, so the buffer alone is
  // the bound. Compression isn't consulted: MasksRead only tells that the bytes were there.
  if (H.HeaderSize >= 40 && Size >= 52) {
    for (int k = 0; k < 3; ++k) H.Masks[k] = GetLE32(P + 40 + 4 * k);
    H.MasksRead = true;
  }
  return true;
}

}  // namespace vx
