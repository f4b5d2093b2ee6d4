// TIFF reader, writer and page editing.
#pragma once
#include "foundation/Vxdefs.h"
#include "io/IOParams.h"
#include "platform/Streams.h"

namespace vx {

// Reads page TIFF_ImageIndex into a 24-bit or 1-bit bitmap; PageCount
// receives the number of IFDs in the chain. Params may be nullptr.
void TIFFReadStream(TBitmap* Bitmap, TStream* Stream, int& PageCount, TIOParamsVals* Params, TProgressRec& Progress,
                    bool ParamsOnly);
// Writes a new TIFF, or appends a page (Append) to the TIFF in the stream.
// Returns the number of pages of the file after the write.
int TIFFWriteStream(TStream* Stream, bool Append, TBitmap* Bitmap, TProgressRec& Progress, TIOParamsVals& Params);

}  // namespace vx
