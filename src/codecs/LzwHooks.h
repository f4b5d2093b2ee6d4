// LZW coder hooks. The GIF and TIFF codecs never code LZW data themselves;
// they call these hooks. The globals start empty; VXInstallLzwCoders()
// (in the formats library) assigns the built-in coders to all four.
#pragma once
#include <cstddef>
#include <cstdint>

#include <vexora/platform/core/Streams.h>

namespace vx {

// GIF decoder: on entry the stream stands at the LZW minimum-code-size byte;
// fills data (width × height indices, rows top to bottom whatever the
// interlacing). Failure leaves the stream where it was on entry.
using TGIFLZWDecompFunc = void (*)(TStream* Stream, int Height, int Width, bool Interlaced, uint8_t* Data);
// GIF encoder: writes the code-size byte, the sub-blocks and the terminator.
using TGIFLZWCompFunc = void (*)(TStream* Stream, int Height, int Width, bool Interlaced, const uint8_t* Data,
                                 int BitsPerPixel);
// TIFF row decoder. State is 0 before the first row of a strip; a call with
// Data == nullptr releases it. DataLen is the strip's byte count, which the
// decoder never reads past. Returns the decoded row (RowLen bytes) or nullptr
// for an invalid code stream.
using TTIFFLZWDecompFunc = uint8_t* (*)(const uint8_t* Data, size_t DataLen, int RowLen, intptr_t& State);
// TIFF row encoder; Data == nullptr ends the strip (pending prefix, end code, flush, release).
using TTIFFLZWCompFunc = void (*)(const uint8_t* Data, int RowLen, TStream* Stream, intptr_t& State);

extern TGIFLZWDecompFunc DefGIF_LZWDECOMPFUNC;
extern TGIFLZWCompFunc DefGIF_LZWCOMPFUNC;
extern TTIFFLZWDecompFunc DefTIFF_LZWDECOMPFUNC;
extern TTIFFLZWCompFunc DefTIFF_LZWCOMPFUNC;

}  // namespace vx
