// Placeholder until the JPEG adapter lands: every call reports failure.
#include "io/Jpegfilt.h"

namespace vx {
void ReadJPegStream(TStream*, TBitmap*, TIOParamsVals&, TProgressRec& Progress, bool) { Progress.Fail(); }
void WriteJPegStream(TStream*, TBitmap*, TIOParamsVals&, TProgressRec& Progress) { Progress.Fail(); }
bool JpegTryStream(TStream*) { return false; }
}  // namespace vx
