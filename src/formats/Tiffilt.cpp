// Placeholder until the TIFF codec lands: every call reports failure.
#include "formats/Tiffilt.h"

namespace vx {
void TIFFReadStream(TBitmap*, TStream*, int& PageCount, TIOParamsVals*, TProgressRec& Progress, bool) {
  PageCount = 0;
  Progress.Fail();
}
int TIFFWriteStream(TStream*, bool, TBitmap*, TProgressRec& Progress, TIOParamsVals&) {
  Progress.Fail();
  return 0;
}
}  // namespace vx
