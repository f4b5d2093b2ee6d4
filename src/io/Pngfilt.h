// PNG reader and writer over libpng.
#pragma once
#include "foundation/Vxdefs.h"
#include "io/IOParams.h"
#include "platform/Streams.h"

namespace vx {

// Decodes the PNG at the stream position into a pf1bit or pf24bit bitmap and
// fills the record; with Preview only the record.
void ReadPNGStream(TStream* Stream, TBitmap* Bitmap, TIOParamsVals& Params, TProgressRec& Progress, bool Preview);
void WritePNGStream(TStream* Stream, TBitmap* Bitmap, TIOParamsVals& Params, TProgressRec& Progress);
// True when the next 8 bytes are the PNG signature; the position is restored.
bool IsPNGStream(TStream* Stream);

}  // namespace vx
