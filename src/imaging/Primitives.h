// Bitmap primitives shared by codecs, processing and views: copies,
// packed device-independent-bitmap blocks, polygon-clipped copies, 1-bit
// expansion, two-colour packing and ordered dithering.
#pragma once
#include <memory>
#include <cstdint>

#include <vexora/foundation/VxDefs.h>
#include <vexora/platform/core/GlobalMem.h>
#include <vexora/platform/core/Types.h>

namespace vx::algo {

void CopyBitmap(TBitmap* Source, TBitmap* Target);
// Copies the inclusive rectangle (x1, y1)-(x2, y2) of Source into Target
// (resized to it, same pixel format). For outside callers an x2 or y2 of 0,
// or one beyond the bitmap, means the last column or row; that sentinel makes
// a one-column rectangle at x = 0 unreachable, so the library's own callers
// use the TRect form, whose extents are always taken as given.
void CopyBitmapRect(TBitmap* Source, TBitmap* Target, int x1, int y1, int x2, int y2);
// Explicit extents: Left/Top inclusive, Right/Bottom exclusive, clipped to
// the source. An empty intersection leaves Target 0 × 0.
void CopyBitmapRect(TBitmap* Source, TBitmap* Target, const TRect& R);
bool BitmapCompareX(TBitmap* a, TBitmap* b);
// A packed device-independent bitmap (header, palette, bottom-up rows) of the
// inclusive rectangle; the caller owns the block. 0 on failure.
HGLOBAL CopyBitmaptoDIB(TBitmap* Bitmap, int x1, int y1, int x2, int y2);
// The same with explicit extents (Right/Bottom exclusive, clipped to the bitmap).
HGLOBAL CopyBitmaptoDIB(TBitmap* Bitmap, const TRect& R);
// The 256 × 8 × 3-byte table that expands one byte of a 1-bit row into 24 bytes.
extern const uint8_t (&C1TO24)[256][24];
void CopyBits(uint8_t* TargetRow, const uint8_t* SourceRow, int TargetBit, int SourceBit, int Count);
void CopyPolygonBitmap(TBitmap* Target, TBitmap* Source, int x, int y, const TPoint* Polygon, int Count);
void ClearSel(TBitmap* Bitmap, const TPoint* Polygon, int Count, TColor Color);
void CopyBitmapPoly(TBitmap* Source, TBitmap* Target, int x1, int y1, int x2, int y2, const TPoint* Polygon, int Count);
void CopyPolygonToPoint(TBitmap* Source, const TPoint* Polygon, int Count, TBitmap* Target, TPoint Pt);
void CopyPointToPolygon(TBitmap* Source, const TPoint* Polygon, int Count, TBitmap* Target, TPoint Pt);
// 1-bit to 24-bit expansion through the 8-pixel table.
void Conv1to24(TBitmap* Source, TBitmap* Target, TProgressRec& Progress);
// When Bitmap holds exactly two colours: a new 1-bit bitmap (caller owns it)
// and the two colours (c0 for bit 0, c1 for bit 1); otherwise nullptr.
TBitmap* ConvertTo1bit(TBitmap* Bitmap, TRGB& c0, TRGB& c1);
// Ordered black-and-white dither; the bitmap becomes pf1bit.
void ConvertToBWOrdered(TBitmap* Bitmap, TProgressRec& Progress);
// The 1-bit picture a writer stores for Bitmap, with its two colours: the
// picture itself when it is 1-bit (nullptr returned, colours left as given),
// its exact two colours when it has at most two, else an ordered-dither
// black-and-white copy (c0 black, c1 white).
std::unique_ptr<TBitmap> OneBitForWriting(TBitmap* Bitmap, TRGB& c0, TRGB& c1);

}  // namespace vx::algo
