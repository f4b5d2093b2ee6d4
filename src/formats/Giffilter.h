// GIF reader, writer and in-place frame editing.
#pragma once
#include <string>

#include "foundation/Vxdefs.h"
#include "io/IOParams.h"
#include "platform/Streams.h"

namespace vx {

// Reads frame GIF_ImageIndex into a 24-bit or 1-bit bitmap and fills the
// record; ImageCount receives the number of image descriptors. With
// ParamsOnly the pixels are not decoded.
void ReadGifStream(TStream* Stream, TBitmap* Bitmap, int& ImageCount, TIOParamsVals& Params, TProgressRec& Progress,
                   bool ParamsOnly);
void ReadGif(const std::string& FileName, TBitmap* Bitmap, int& ImageCount, TIOParamsVals& Params,
             TProgressRec& Progress);
// A complete single-image GIF at the stream position.
void WriteGifStream(TStream* Stream, TBitmap* Bitmap, TIOParamsVals& Params, TProgressRec& Progress);

}  // namespace vx
