// Placeholder until the PCX codec lands: every call reports failure.
#include "io/Pcxfilter.h"

namespace vx {
void ReadPcxStream(TStream*, TBitmap*, TIOParamsVals&, int64_t, TProgressRec& Progress, bool) { Progress.Fail(); }
void ReadPcx(const std::string&, TBitmap*, TIOParamsVals&, TProgressRec& Progress) { Progress.Fail(); }
void WritePcxStream(TStream*, TBitmap*, TIOParamsVals&, TProgressRec& Progress) { Progress.Fail(); }
}  // namespace vx
