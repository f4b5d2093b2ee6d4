// Histogram counting and the two level-table equalizations.
#pragma once
#include <cstdint>

#include <vexora/foundation/VxDefs.h>

namespace vx {
struct THistogramItem {
  int32_t R = 0, G = 0, B = 0, Gray = 0;
};
static_assert(sizeof(THistogramItem) == 16, "THistogramItem is four 32-bit counters");
}  // namespace vx

namespace vx::algo {

void GetHistogram(const TBitmap* b, THistogramItem* items, int x1, int y1, int x2, int y2);
void HistEqualize(TBitmap* b, TRGB dark, TRGB light, int x1, int y1, int x2, int y2, TProgressEvent ev = nullptr,
                  TObject* sender = nullptr);
// Levels come from the histogram of the whole image; only the region changes.
// Pictures of fewer than 256 pixels use a quota of 1 pixel per level.
void HistAutoEqualize(TBitmap* b, int x1, int y1, int x2, int y2, TProgressEvent ev = nullptr,
                      TObject* sender = nullptr);

}  // namespace vx::algo
