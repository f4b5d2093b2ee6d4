// Whole-image geometry: area stretch, canvas resize, rotation by whole
// degrees (three shears for 24 bits, inverse mapping for 1 bit), quarter
// turns and flips.
#pragma once
#include <vexora/foundation/VxDefs.h>

namespace vx {
enum TFlipDir { fdHorizontal, fdVertical };
}

namespace vx::algo {

// Scales the whole bitmap; a negative side keeps the aspect ratio, both
// negative do nothing. rfNone (and any 1-bit source) uses the area stretch,
// the other filters the two-pass resampler.
void ResampleImage(TBitmap* b, int width, int height, TResampleFilter filter, TProgressEvent ev = nullptr,
                   TObject* sender = nullptr);
// Changes the canvas size keeping the pixels at the top-left; new area gets Fill.
void ImageResize(TBitmap* b, int width, int height, TColor Fill);
// Counter-clockwise and clockwise quarter turns of 24-bit pixels.
void Rot90(const TBitmap* Source, TBitmap* Target);
void Rot90o(const TBitmap* Source, TBitmap* Target);
// Rotates a 24-bit bitmap by whole degrees (positive = counter-clockwise).
void Rotate24(TBitmap* b, int angle, bool antialias, TColor Background, TProgressEvent ev = nullptr,
              TObject* sender = nullptr);
bool GetPixelbw(const uint8_t* row, int x);
void SetPixelbw(uint8_t* row, int x, bool bit);
void rotate1bit(TBitmap* b, int angle, TColor Background, TProgressEvent ev = nullptr, TObject* sender = nullptr);
void Flip(TBitmap* b, TFlipDir dir);

}  // namespace vx::algo
