// Placeholder until the BMP codec lands: every call reports failure.
#include "io/Bmpfilt.h"

namespace vx {
void BMPReadStream(TStream*, TBitmap*, int64_t, TIOParamsVals&, TProgressRec& Progress, bool) { Progress.Fail(); }
void ICOReadStream(TStream*, TBitmap*, TIOParamsVals&, bool, TProgressRec& Progress) { Progress.Fail(); }
void CURReadStream(TStream*, TBitmap*, TIOParamsVals&, bool, TProgressRec& Progress) { Progress.Fail(); }
void BMPWriteStream(TStream*, TBitmap*, TIOParamsVals&, TProgressRec& Progress) { Progress.Fail(); }
}  // namespace vx
namespace vx {
bool ICOTryStream(TStream*) { return false; }
bool CURTryStream(TStream*) { return false; }
}  // namespace vx
