// PCX reader and writer.
#pragma once
#include <cstdint>
#include <string>

#include <vexora/foundation/VxDefs.h>
#include <vexora/codecs/IOParams.h>
#include <vexora/platform/core/Streams.h>

namespace vx {

// Size is the number of bytes of the picture in the stream from its position.
void ReadPcxStream(TStream* Stream, TBitmap* Bitmap, TIOParamsVals& Params, int64_t Size, TProgressRec& Progress,
                   bool Preview);
// Opens the file and reads it with its size.
void ReadPcx(const std::string& FileName, TBitmap* Bitmap, TIOParamsVals& Params, TProgressRec& Progress);
void WritePcxStream(TStream* Stream, TBitmap* Bitmap, TIOParamsVals& Params, TProgressRec& Progress);
// Writes the file (replacing it only when the write succeeded).
void WritePcx(const std::string& FileName, TBitmap* Bitmap, TIOParamsVals& Params, TProgressRec& Progress);

}  // namespace vx
