// BMP, ICO and CUR reader and the BMP writer.
#pragma once
#include <cstdint>

#include <vexora/foundation/VxDefs.h>
#include <vexora/codecs/IOParams.h>
#include <vexora/platform/core/Streams.h>

namespace vx {

// Reads a BMP at the stream position; BlockSize is the number of bytes the
// picture may occupy from there (the file size for a file). With Preview
// only the record is filled.
void BMPReadStream(TStream* Stream, TBitmap* Bitmap, int64_t BlockSize, TIOParamsVals& Params, TProgressRec& Progress,
                   bool Preview);
// Reads image ICO_ImageIndex / CUR_ImageIndex of an icon or cursor file.
void ICOReadStream(TStream* Stream, TBitmap* Bitmap, TIOParamsVals& Params, bool Preview, TProgressRec& Progress);
void CURReadStream(TStream* Stream, TBitmap* Bitmap, TIOParamsVals& Params, bool Preview, TProgressRec& Progress);
// True when the stream holds an icon (type 1) or cursor (type 2) directory
// whose entries look sound; the position is restored.
bool ICOTryStream(TStream* Stream);
bool CURTryStream(TStream* Stream);
// Writes at the current position; the record's ColorMap receives the palette written.
void BMPWriteStream(TStream* Stream, TBitmap* Bitmap, TIOParamsVals& Params, TProgressRec& Progress);

}  // namespace vx
