// TIFF LZW row decoder and encoder (hooks).
#pragma once
#include "io/LzwHooks.h"

namespace vx {
uint8_t* TIFFLZWDecompress(const uint8_t* Data, size_t DataLen, int RowLen, intptr_t& State);
void TIFFLZWCompress(const uint8_t* Data, int RowLen, TStream* Stream, intptr_t& State);
}  // namespace vx
