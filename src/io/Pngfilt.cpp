// Placeholder until the PNG adapter lands: every call reports failure.
#include "io/Pngfilt.h"

namespace vx {
void ReadPNGStream(TStream*, TBitmap*, TIOParamsVals&, TProgressRec& Progress, bool) { Progress.Fail(); }
void WritePNGStream(TStream*, TBitmap*, TIOParamsVals&, TProgressRec& Progress) { Progress.Fail(); }
bool IsPNGStream(TStream*) { return false; }
}  // namespace vx
