// TIFF LZW row decoder and encoder (the hooks of LzwHooks.h). Codes are
// packed most significant bit first, 9 to 12 bits wide with the early width
// change; clear code 256, end code 257.
#pragma once
#include <vexora/codecs/LzwHooks.h>

namespace vx {
// State 0: starts a strip (Data, DataLen are kept and never read past).
// Data == nullptr with a state: releases it. Returns RowLen decoded bytes
// (a row cut short by the end of the data or an end code is completed with
// zeros) or nullptr for an invalid code stream.
uint8_t* TIFFLZWDecompress(const uint8_t* Data, size_t DataLen, int RowLen, intptr_t& State);
// Codes one row, continuing the strip's code stream; Data == nullptr ends
// the strip (pending prefix, end code, flush) and releases the state.
void TIFFLZWCompress(const uint8_t* Data, int RowLen, TStream* Stream, intptr_t& State);
}  // namespace vx
