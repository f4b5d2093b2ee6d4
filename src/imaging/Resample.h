// Scaling a 24-bit bitmap with reconstruction filters, as two separable
// passes (rows into a work bitmap of target width × source height, then
// columns into the target), the display-zoom variant, and the area-averaging
// stretch that serves unfiltered and 1-bit scaling.
//
// Pixel-centre convention of the filtered passes: output pixel i samples the
// source at i / scale, source pixel j sitting at j (the first pixels of source
// and target are aligned, not their centres). Indices past an edge are
// mirrored once (−j on the left, 2n − 1 − j on the right) and then clamped,
// so no index ever leaves the source, whatever the kernel's support.
#pragma once
#include <vexora/foundation/VxDefs.h>

namespace vx::algo {

// Kernel value and support radius of a filter (rfNone: 0 and 0).
double FilterKernel(TResampleFilter Filter, double x);
double FilterSupport(TResampleFilter Filter);

// Scales the whole 24-bit Source into Target, which is already sized; Target
// becomes 24-bit. Other source formats, or rfNone, change nothing. Progress
// goes to OnProgress (when assigned) with Sender.
void Resample(TBitmap* Source, TBitmap* Target, TResampleFilter Filter, TProgressEvent OnProgress,
              TObject* Sender);
// The display zoom: filtered enlargement passes (at most 13 taps each),
// area-averaging for reducing passes.
void QuickResample(TBitmap* Source, TBitmap* Target, TResampleFilter Filter, TProgressEvent OnProgress,
                   TObject* Sender);

// Area-averaging stretch of Source into the already sized Target: every
// target pixel is the mean of the source area it covers (fractional overlaps
// weighted by their length). 24-bit (and other) sources give a 24-bit target.
// A 1-bit source gives a 1-bit target: the covered area is averaged as grey
// and the pixel is white when the average is at least half white (≥ 127.5).
void AreaStretch(TBitmap* Source, TBitmap* Target);

}  // namespace vx::algo
