// PackBits run-length coding of TIFF rows (compression 32773).
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

#include <vexora/platform/core/Streams.h>

namespace vx {

// Codes one row; rows are coded independently. Runs of four or more equal
// bytes become run codes, everything else literals of at most 128 bytes.
void PackBitsEncodeRow(const uint8_t* Data, int Length, TStream* Stream);
// The same into a byte vector (appended).
void PackBitsEncodeRowTo(const uint8_t* Data, size_t Length, std::vector<uint8_t>& Out);
// The most bytes a row of Length bytes can code to.
constexpr size_t PackBitsMaxEncoded(size_t Length) { return Length + Length / 128 + 2; }
// The same into Out, which has room for PackBitsMaxEncoded(Length) bytes;
// returns the bytes written.
size_t PackBitsEncodeRowRaw(const uint8_t* Data, size_t Length, uint8_t* Out);

// Decodes from Src (SrcLen bytes) until DstLen bytes are produced or the
// source ends; a run or literal that would overshoot Dst is cut at its end,
// a -128 count byte is skipped. Returns the bytes produced; Consumed gets
// the source bytes used.
size_t PackBitsDecode(const uint8_t* Src, size_t SrcLen, uint8_t* Dst, size_t DstLen, size_t& Consumed);

}  // namespace vx
