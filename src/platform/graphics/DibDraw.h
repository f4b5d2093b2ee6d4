// Device-independent bitmap blocks as drawing sources: the 40-byte (or
// 12-byte core) information header, an optional palette and the packed rows,
// bottom-up when the height is positive. Every field is checked against the
// bytes given before a pixel is read.
//
// The drawing service the views use: a context is opened once per surface,
// DrawDibDraw stretches a source rectangle (origin at the picture's top-left)
// into a destination rectangle with nearest-pixel sampling and no smoothing;
// at 1:1 the pixels are copied unchanged.
#pragma once
#include <cstddef>
#include <cstdint>

#include <vexora/platform/graphics/Canvas.h>

namespace vx {

struct TBitmapInfoHeader {
  uint32_t biSize = 40;
  int32_t biWidth = 0;
  int32_t biHeight = 0;
  uint16_t biPlanes = 1;
  uint16_t biBitCount = 24;
  uint32_t biCompression = 0;
  uint32_t biSizeImage = 0;
  int32_t biXPelsPerMeter = 0;
  int32_t biYPelsPerMeter = 0;
  uint32_t biClrUsed = 0;
  uint32_t biClrImportant = 0;
};

// Describes Info (header + palette, InfoSize bytes) and Bits (BitsSize bytes)
// as a pixel block; false for anything malformed, compressed or truncated.
// Uncompressed 1, 4, 8, 16 (5-5-5), 24 and 32 bits are understood.
bool DibToBlock(const uint8_t* Info, size_t InfoSize, const uint8_t* Bits, size_t BitsSize, TPixelBlock& Out);
// A packed block: header, palette and rows in one piece.
bool PackedDibToBlock(const uint8_t* Dib, size_t Size, TPixelBlock& Out);

struct TDrawDibContext {
  bool Open = true;
};
TDrawDibContext* DrawDibOpen();
// Dest and Source are (left, top, width, height) rectangles.
bool DrawDibDraw(TDrawDibContext* Ctx, TCanvas& Canvas, int XDst, int YDst, int DxDst, int DyDst, const uint8_t* Info,
                 size_t InfoSize, const uint8_t* Bits, size_t BitsSize, int XSrc, int YSrc, int DxSrc, int DySrc,
                 unsigned Flags = 0);
// Palette realisation; true-colour surfaces never change an entry.
int DrawDibRealize(TDrawDibContext* Ctx, TCanvas& Canvas, bool Background);
bool DrawDibClose(TDrawDibContext* Ctx);

}  // namespace vx
