// Placeholder until the GIF codec lands: every call reports failure.
#include "formats/Giffilter.h"

namespace vx {
void ReadGifStream(TStream*, TBitmap*, int& ImageCount, TIOParamsVals&, TProgressRec& Progress, bool) {
  ImageCount = 0;
  Progress.Fail();
}
void ReadGif(const std::string&, TBitmap*, int& ImageCount, TIOParamsVals&, TProgressRec& Progress) {
  ImageCount = 0;
  Progress.Fail();
}
void WriteGifStream(TStream*, TBitmap*, TIOParamsVals&, TProgressRec& Progress) { Progress.Fail(); }
}  // namespace vx
