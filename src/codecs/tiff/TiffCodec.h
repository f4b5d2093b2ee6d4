// TIFF reader, writer and page editing.
//
// Offsets inside a TIFF count from the TIFF's first byte, which is the
// stream position on entry (0 for a plain file, 12 behind a stream header).
#pragma once
#include <cstdint>
#include <vector>

#include <vexora/foundation/VxDefs.h>
#include <vexora/codecs/tiff/TiffPackBits.h>
#include <vexora/codecs/IOParams.h>
#include <vexora/platform/core/Streams.h>

namespace vx {

// Reads page TIFF_ImageIndex into a 24-bit or 1-bit bitmap; PageCount
// receives the number of IFDs in the chain. Params may be nullptr (then
// only the pages are counted). Input that cannot be decoded sets the
// aborting flag; the bitmap is sized only once the page is known to be
// decodable.
void TIFFReadStream(TBitmap* Bitmap, TStream* Stream, int& PageCount, TIOParamsVals* Params, TProgressRec& Progress,
                    bool ParamsOnly);
// The chain of page directories, found once, so that every page of a long
// TIFF is read without walking the chain again.
struct TTiffPageIndex {
  int64_t Start = -1;            // stream position of the TIFF's first byte
  std::vector<uint64_t> Pages;   // IFD offsets in chain order
  bool Broken = false;           // the chain ended at a directory outside the file
  int Count() const { return static_cast<int>(Pages.size()); }
};
// Indexes the TIFF at the stream position, which is kept; false when it is no TIFF.
bool IndexTIFFStream(TStream* Stream, TTiffPageIndex& Index);
// TIFFReadStream of page TIFF_ImageIndex through the index of this stream,
// positioned at Index.Start (elsewhere the chain is walked as usual).
void TIFFReadStreamIndexed(TBitmap* Bitmap, TStream* Stream, const TTiffPageIndex& Index, int& PageCount,
                           TIOParamsVals* Params, TProgressRec& Progress);
// Writes a new TIFF, or inserts a page (Append) into the little-endian TIFF
// in the stream before page TIFF_ImageIndex (last when the index is past
// the end). Returns the number of pages of the file after the write; 0 when
// appending to a stream that is not a little-endian TIFF.
int TIFFWriteStream(TStream* Stream, bool Append, TBitmap* Bitmap, TProgressRec& Progress, TIOParamsVals& Params);

namespace algo {
// Number of pages (IFDs) of the TIFF in the stream.
int EnumTIFFImStream(TStream* Stream);
// Removes page Index and rebuilds the TIFF in place. Returns the number of
// pages the TIFF had; 0 when the stream is no TIFF or its pages cannot be
// copied safely (the stream is then unchanged). An index past the last
// page changes nothing.
int DeleteTIFFImStream(TStream* Stream, int Index);
}  // namespace algo

}  // namespace vx
