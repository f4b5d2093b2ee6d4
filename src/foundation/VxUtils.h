// Bit, row and pixel-format helpers and the length-prefixed strings of
// stored records. Names that the library spells with a leading underscore
// live in vx::algo without it.
#pragma once
#include <array>
#include <cstdint>
#include <string>

#include <vexora/platform/graphics/Bitmap.h>
#include <vexora/platform/core/Streams.h>

namespace vx {

void ReverseBits(uint32_t& v);
void ReverseBitsB(uint8_t& b);
extern const std::array<uint8_t, 256> kReversedBits;

// Writes a 4-byte little-endian length, then the bytes of s.
void SaveStringToStream(TStream* Stream, const std::string& s);
// Reads a 4-byte length and that many bytes. A negative length, or one
// larger than what remains of the stream, reads as much as the stream holds
// (never allocating beyond it) and returns false. A stream that ends inside
// the length itself raises EReadError.
bool LoadStringFromStream(TStream* Stream, std::string& s);

namespace algo {

// ((width × bits + 31) div 32) × 4, in 64 bits so huge widths cannot wrap.
inline int64_t BitmapRowLen64(int64_t width, int64_t bits) { return ((width * bits + 31) / 32) * 4; }
inline int BitmapRowLen(int width, int bits) { return static_cast<int>(BitmapRowLen64(width, bits)); }
// Width of a colour mask's lowest run of one bits.
int GetBitCount(uint32_t mask);
// Smallest b with 2^b ≥ n; −1 for n ≤ 0.
int NColToBitsPixel(int64_t n);
// (2^bits)^samples in 64 bits, saturating at INT64_MAX.
int64_t GetNumCol(int bits, int samples);
int Pixelformat2BitCount(TPixelFormat pf);
TPixelFormat Bitcount2Pixelformat(int bits);

// Size of the named file in bytes (64-bit); -1 when it cannot be opened.
int64_t getfilesize(const std::string& FileName);
// Lower-cased extension of a file name with its dot ("" when the name has none).
std::string LowerFileExt(const std::string& Name);

}  // namespace algo
}  // namespace vx

// The rest of the helper unit: lists, hash set, byte buffer, null stream, geometry.
#include <vexora/foundation/VxBuffers.h>
#include <vexora/foundation/VxGeometry.h>
#include <vexora/foundation/VxHash.h>
#include <vexora/foundation/VxLists.h>
