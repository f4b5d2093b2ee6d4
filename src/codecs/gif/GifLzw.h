// GIF LZW decoder, hashed LZW encoder and the run-length (non-LZW) encoder.
// All three match the GIF hook types of io/LzwHooks.h.
#pragma once
#include <cstdint>

#include <vexora/codecs/LzwHooks.h>

namespace vx {

// Reads the code-size byte (2 to 9) and the data sub-blocks up to and
// including the zero-length terminator, and fills Data (Width × Height
// indices, rows top to bottom whatever the interlacing). Decoding stops
// quietly when the data runs out or the picture is full. An invalid code
// stream leaves the stream position where it was on entry (the only failure
// signal); bytes of Data that were not reached keep their values.
void GIFLZWDecompress(TStream* Stream, int Height, int Width, bool Interlaced, uint8_t* Data);
// Hashed LZW; code size = BitsPerPixel (at least 2), sub-blocks of 254 bytes.
void GIFLZWCompress(TStream* Stream, int Height, int Width, bool Interlaced, const uint8_t* Data, int BitsPerPixel);
// Valid GIF code stream built from runs only (no LZW strings); code size =
// BitsPerPixel (at least 2), sub-blocks of 255 bytes.
void GIFNONLZWCompress(TStream* Stream, int Height, int Width, bool Interlaced, const uint8_t* Data, int BitsPerPixel);

namespace algo {
// Row order of a GIF image: Order[k] is the picture row that the k-th row of
// the code stream fills (rows 0, 8, 16, ...; 4, 12, ...; 2, 6, ...; 1, 3, ...
// when interlaced, else 0, 1, 2, ...). Every row appears exactly once.
void GifRowOrder(int Height, bool Interlaced, int* Order);
}  // namespace algo

}  // namespace vx
