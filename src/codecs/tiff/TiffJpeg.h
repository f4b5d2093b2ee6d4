// JPEG-compressed TIFF segments (compression 7).
#pragma once
#include <cstddef>
#include <cstdint>

namespace vx {
// Whether a JPEG decoder is built in.
bool TiffJpegAvailable();
// Decodes one strip or tile of Width × Rows pixels of Samples 8-bit
// samples into Out (rows of RowBytes); Tables is the JPEGTables tag (may be
// empty). YCbCr data comes out as RGB. false for data it cannot decode.
bool TiffJpegDecode(const uint8_t* Data, size_t Len, const uint8_t* Tables, size_t TablesLen, int Width, int Rows,
                    int Samples, bool YCbCr, uint8_t* Out, size_t RowBytes);
}  // namespace vx
