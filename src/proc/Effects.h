// Neighbourhood and geometric effects: lens, wave, bump mapping, grey-level
// morphology over a square window and the magic-wand mask.
#pragma once
#include <vexora/foundation/VxDefs.h>

namespace vx::algo {

void lens(TBitmap* b, int x, int y, int width, int height, double refraction, TProgressEvent ev = nullptr,
          TObject* sender = nullptr);
void wave(TBitmap* b, int amplitude, int wavelength, int phase, bool reflective, TProgressEvent ev = nullptr,
          TObject* sender = nullptr);
void BumpMapping(TBitmap* b, int left, int top, int width, int height, int percent, TRGB color, int x1, int y1,
                 int x2, int y2, TProgressEvent ev = nullptr, TObject* sender = nullptr);
// kind 0 maximum, 1 minimum, 2 opening (min then max), 3 closing (max then
// min) over the (2n + 1)² window, clamped to the region. Each pixel takes the
// colour of the window's extreme grey level; ties go to the first in
// row-major order, and a window that never beats the start value (0 for max,
// 255 for min) keeps the centre. Time per pixel does not depend on n.
void MorphFilter(TBitmap* b, int n, int kind, int x1, int y1, int x2, int y2, TProgressEvent ev = nullptr,
                 TObject* sender = nullptr);
// The plain definition above, window scan by window scan; for tests.
void MorphFilterPlain(TBitmap* b, int n, int kind, int x1, int y1, int x2, int y2);
// Mask becomes a 1-bit bitmap of Source's size with 1 on every pixel
// 4-connected to the seed through pixels within tolerance of the seed colour.
void MakeMagicWandBitmap(TBitmap* Source, TBitmap* Mask, int x, int y, int tolerance);

}  // namespace vx::algo
