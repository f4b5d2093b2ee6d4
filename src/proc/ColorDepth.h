// Colour-depth conversion: quantizing to n colours, black and white by
// threshold, palette computation and distinct-colour counting.
#pragma once
#include <vexora/foundation/VxDefs.h>
#include <vexora/platform/graphics/Palette.h>

namespace vx::algo {

// The bitmap stays 24-bit with at most n colours; Palette (n entries) receives
// them when given. n must be at least 1.
void ConvertTo(TBitmap* b, int n, TRGB* Palette, TProgressEvent ev = nullptr, TObject* sender = nullptr);
// Bit 0 (black) below the threshold grey level; −1 takes the grey of the mean colour.
void ConvertToBWThreshold(TBitmap* b, int t, TProgressRec& Progress);
void CalcImagePalette(TBitmap* b, TRGB* Palette, int n);
// Distinct colours in the rectangle of a 24-bit bitmap; 2 for a 1-bit one.
int GetImageNumColors(TBitmap* b, int x1, int y1, int x2, int y2);
// A platform palette of the Count colours (at most 256; fewer taken when
// more are given, none for a negative count), flags 0. The caller releases it
// with DeletePalette.
HPALETTE CreateWinPalette(const TRGB* Palette, int Count);

}  // namespace vx::algo
