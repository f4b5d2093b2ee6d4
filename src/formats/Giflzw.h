// GIF LZW decoder, hashed LZW encoder and the run-length (non-LZW) encoder.
#pragma once
#include "io/LzwHooks.h"

namespace vx {
void GIFLZWDecompress(TStream* Stream, int Height, int Width, bool Interlaced, uint8_t* Data);
void GIFLZWCompress(TStream* Stream, int Height, int Width, bool Interlaced, const uint8_t* Data, int BitsPerPixel);
void GIFNONLZWCompress(TStream* Stream, int Height, int Width, bool Interlaced, const uint8_t* Data, int BitsPerPixel);
}  // namespace vx
