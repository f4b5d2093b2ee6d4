// Device-independent bitmaps as the clipboard, scanner drivers and video
// streams hand them over, turned into library bitmaps: 1-bit data stays
// 1-bit, everything else becomes 24-bit. Uncompressed 1/4/8/16/24/32-bit
// data (with or without colour masks), run-length 4- and 8-bit data, and
// eleven packed or planar YUV layouts named by four-character codes.
//
// Every read is checked against the size of the block (and of the separate
// pixel data): a short block decodes as if zero bytes followed, a colour
// index past the table gives black, and a header whose picture could not
// come from the data given (more than 512 output bytes per input byte beyond
// a 16 MiB allowance) is refused with result 0 and an empty bitmap.
#pragma once
#include <cstddef>
#include <cstdint>

#include <vexora/foundation/VxDefs.h>
#include <vexora/platform/core/GlobalMem.h>

namespace vx::algo {

// Dib points at DibSize bytes: a bitmap information header (40 bytes or a
// longer version), then masks, colour table and, unless Pixels is given, the
// pixel data. Pixels/PixelsSize: frame data lying apart from the header (video
// frames). Returns the header's bit count, 0 when the header is unusable.
// Rows with a negative height are stored top row first.
int CopyDIB2Bitmap(const void* Dib, size_t DibSize, TBitmap* Bitmap, const void* Pixels = nullptr,
                   size_t PixelsSize = 0);
// The same for a global memory block, locked for the call; its size bounds the reads.
int CopyDIB2Bitmap(HGLOBAL Dib, TBitmap* Bitmap, const void* Pixels = nullptr, size_t PixelsSize = 0);

// y, u, v to blue, green, red (video range, BT.601).
void YUV2RGB(int y, int u, int v, TRGB& rgb);

// Decoders of the four-character-code layouts: W × H pixels (the bitmap is
// already sized and 24-bit) from Size bytes of Data. TopDown writes the first
// decoded row to bitmap row 0, otherwise to the last row. Missing bytes read
// as zero.
void CopyI420ToBitmap(const uint8_t* Data, size_t Size, TBitmap* Bitmap, bool TopDown);
void CopyYV12ToBitmap(const uint8_t* Data, size_t Size, TBitmap* Bitmap, bool TopDown);
void CopyYVU9ToBitmap(const uint8_t* Data, size_t Size, TBitmap* Bitmap, bool TopDown);
void CopyYUY2ToBitmap(const uint8_t* Data, size_t Size, TBitmap* Bitmap, bool TopDown);
void CopyUYVYToBitmap(const uint8_t* Data, size_t Size, TBitmap* Bitmap, bool TopDown);
void CopyYVYUToBitmap(const uint8_t* Data, size_t Size, TBitmap* Bitmap, bool TopDown);
void CopyY211ToBitmap(const uint8_t* Data, size_t Size, TBitmap* Bitmap, bool TopDown);
void CopyIYU1ToBitmap(const uint8_t* Data, size_t Size, TBitmap* Bitmap, bool TopDown);
void CopyIYU2ToBitmap(const uint8_t* Data, size_t Size, TBitmap* Bitmap, bool TopDown);
void CopyY41PToBitmap(const uint8_t* Data, size_t Size, TBitmap* Bitmap, bool TopDown);
// 5-bit Y and 6-bit U, V fields, scaled to 8 bits before conversion.
void CopyCLJRToBitmap(const uint8_t* Data, size_t Size, TBitmap* Bitmap, bool TopDown);

// Little-endian four-character code as stored in the compression field.
constexpr uint32_t FourCC(char a, char b, char c, char d) {
  return static_cast<uint32_t>(static_cast<uint8_t>(a)) | (static_cast<uint32_t>(static_cast<uint8_t>(b)) << 8) |
         (static_cast<uint32_t>(static_cast<uint8_t>(c)) << 16) | (static_cast<uint32_t>(static_cast<uint8_t>(d)) << 24);
}

}  // namespace vx::algo
