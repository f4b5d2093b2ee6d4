// PNG reader and writer over libpng.
#pragma once
#include <vexora/foundation/VxDefs.h>
#include <vexora/codecs/IOParams.h>
#include <vexora/platform/core/Exceptions.h>
#include <vexora/platform/core/Streams.h>

namespace vx {

// Raised by the writer, with the text "Error on creating PNG", when libpng
// cannot be set up or reports an error.
class EPNGError : public Exception {
 public:
  using Exception::Exception;
};

// Decodes the PNG at the stream position into a pf1bit or pf24bit bitmap and
// fills the record; with Preview only the record.
void ReadPNGStream(TStream* Stream, TBitmap* Bitmap, TIOParamsVals& Params, TProgressRec& Progress, bool Preview);
void WritePNGStream(TStream* Stream, TBitmap* Bitmap, TIOParamsVals& Params, TProgressRec& Progress);
// True when the next 8 bytes are the PNG signature; the position is restored.
bool IsPNGStream(TStream* Stream);

}  // namespace vx
