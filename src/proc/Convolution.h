// 3 × 3 integer convolution of the processing region, its named presets and
// the 43-byte filter file.
#pragma once
#include <cstdint>
#include <string>

#include <vexora/foundation/VxDefs.h>
#include <vexora/platform/core/Exceptions.h>

namespace vx {

// Entry k of Values weighs the neighbour at dx = k mod 3 − 1, dy = k div 3 − 1
// (row 0 is the row above). A divisor of 0 is taken as 1.
struct TGraphFilter {
  int32_t Values[3][3] = {};
  int32_t Divisor = 0;
};
static_assert(sizeof(TGraphFilter) == 40, "TGraphFilter is stored as 40 bytes");

enum TVXFilterPresets { fpNone, fpBlur, fpEdge, fpEmboss, fpHighPass1, fpHighPass2, fpHighPass3, LowPass1, LowPass2 };

extern const TGraphFilter VXFiltPres[9];

class EFilterInvalid : public Exception {
 public:
  using Exception::Exception;
};

// Reads a filter file; false (Filter untouched) when the header is not
// 1, 3, 3 or the record is cut short. A file that cannot be opened raises
// the stream error.
bool LoadFilterFromFile(const std::string& FileName, TGraphFilter& Filter);
void SaveFilterToFile(const std::string& FileName, const TGraphFilter& Filter);
// Parses the 43 bytes of a filter file held in memory (the same rules).
bool ParseFilterFile(const uint8_t* Data, size_t Size, TGraphFilter& Filter);

}  // namespace vx

namespace vx::algo {

// Edges clamp to the image, not to the region: neighbours just outside the
// region are read; only the region changes.
void ApplyFilter(TBitmap* b, const TGraphFilter& Filter, int x1, int y1, int x2, int y2, TProgressRec& Progress);

}  // namespace vx::algo
