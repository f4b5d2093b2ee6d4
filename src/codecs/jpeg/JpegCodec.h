// JPEG reader and writer over libjpeg.
#pragma once
#include <vexora/foundation/VxDefs.h>
#include <vexora/codecs/IOParams.h>
#include <vexora/platform/core/Streams.h>

namespace vx {

// Decodes the JPEG at the stream position into a pf24bit bitmap and fills
// the record; with Preview only the record.
void ReadJPegStream(TStream* Stream, TBitmap* Bitmap, TIOParamsVals& Params, TProgressRec& Progress, bool Preview);
void WriteJPegStream(TStream* Stream, TBitmap* Bitmap, TIOParamsVals& Params, TProgressRec& Progress);
// True when the next three bytes are FF D8 FF; the position is restored.
bool JpegTryStream(TStream* Stream);

}  // namespace vx
