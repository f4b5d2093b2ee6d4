// GIF reader, writer and in-place frame editing.
//
// The codec never codes pixel data itself: it hands a buffer of one-byte
// palette indices to the GIF coder hooks (io/LzwHooks.h), taking the
// record's hook, else the global default, else failing through the aborting
// flag. It decodes exactly one frame at its own size and records where the
// frame sits on the logical screen; ReadGifComposedStream composes them.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include <vexora/foundation/VxDefs.h>
#include <vexora/codecs/IOParams.h>
#include <vexora/platform/core/Streams.h>
#include <vexora/platform/core/Types.h>
#include <vexora/platform/graphics/Bitmap.h>

namespace vx {

// Reads frame GIF_ImageIndex into a 24-bit or 1-bit bitmap and fills the
// record; ImageCount receives the number of image descriptors. With
// ParamsOnly the pixels are not decoded (the record, palette included, is).
void ReadGifStream(TStream* Stream, TBitmap* Bitmap, int& ImageCount, TIOParamsVals& Params, TProgressRec& Progress,
                   bool ParamsOnly);
// Where the blocks of each frame begin (right after the previous frame's
// data), found by one walk over the GIF, so that every frame of a long
// animation is read in time of its own size rather than of the whole file.
struct TGifFrameIndex {
  int64_t Start = -1;           // stream position of the GIF's first byte
  std::vector<int64_t> Frames;  // stream positions, one per image descriptor
  int Count() const { return static_cast<int>(Frames.size()); }
};
// Indexes the GIF at the stream position, which is kept. False (and an empty
// index) for a stream that is not a GIF.
bool IndexGifStream(TStream* Stream, TGifFrameIndex& Index);
// ReadGifStream of frame GIF_ImageIndex through the index of this stream,
// positioned at Index.Start (elsewhere it falls back to the full walk);
// ImageCount receives the indexed frame count.
void ReadGifStreamIndexed(TStream* Stream, const TGifFrameIndex& Index, TBitmap* Bitmap, int& ImageCount,
                          TIOParamsVals& Params, TProgressRec& Progress);
void ReadGif(const std::string& FileName, TBitmap* Bitmap, int& ImageCount, TIOParamsVals& Params,
             TProgressRec& Progress);
// Frame GIF_ImageIndex as it is shown: the logical screen (transparent at
// first) with every frame up to it drawn in turn at its
// position, transparent pixels leaving what is below, and each earlier
// frame's disposal applied before the next (2: its rectangle cleared, 3: the
// screen as it was before it). A 24-bit bitmap of
// the screen's size (1-bit for a black-and-white animation without
// transparency); the record as ReadGifStream fills it, but for the size (the
// screen's) and the position (0, 0). Pixels no frame painted (or that a
// disposal cleared) are transparent: they hold the key colour
// (GIF_TranspColor: the frame's own transparent colour, else the
// background) and GIF_FlagTranspColor says whether there are any. False, with the aborting flag set,
// when a frame up to the wanted one cannot be read.
bool ReadGifComposedStream(TStream* Stream, TBitmap* Bitmap, int& ImageCount, TIOParamsVals& Params,
                           TProgressRec& Progress);
// The same frame after frame: each Next composes the following frame over
// the screen the earlier ones left (decoding only that frame), for callers
// that want them all. Bitmap may be null to skip a frame. After a failure
// every further Next fails.
class TGifComposer {
 public:
  // The GIF starts at the stream's position; Params supplies the LZW hooks.
  TGifComposer(TStream* Stream, const TIOParamsVals& Params);
  ~TGifComposer();
  TGifComposer(const TGifComposer&) = delete;
  TGifComposer& operator=(const TGifComposer&) = delete;
  bool Next(TBitmap* Bitmap, TIOParamsVals& Params, TProgressRec& Progress, int& ImageCount);

 private:
  TStream* FStream;
  int64_t FStart;
  TIOParamsVals FParams;
  TGifFrameIndex FIndex;
  bool FIndexed = false;
  TBitmap FScreen;
  std::vector<TRGB> FSaved;  // the screen before a frame that restores it
  std::vector<uint8_t> FOpaque, FSavedOpaque;  // pixels some frame painted
  TRGB FBackground{};
  TRect FRect{};             // the last frame's rectangle
  int FWidth = 0, FHeight = 0, FNext = 0, FDisposal = 0;
  bool FFailed = false;
};
// A complete single-image GIF at the stream position: header, global table,
// graphic control extension, image descriptor, image data, trailer.
void WriteGifStream(TStream* Stream, TBitmap* Bitmap, TIOParamsVals& Params, TProgressRec& Progress);
void WriteGif(const std::string& FileName, TBitmap* Bitmap, TIOParamsVals& Params, TProgressRec& Progress);

namespace algo {

// Inserts Bitmap as a new frame (with a local colour table) at position
// Params.GIF_ImageIndex of the GIF that starts at the stream position, and
// rewrites the stream from there. Returns the number of frames counted,
// the new one included, or 0. Any failure (no encoder, a position beyond the
// frame count, data that ends inside a sub-block, an abort from the progress
// event) returns 0 and leaves the stream as it was; all but a stream that
// is not a GIF also set the aborting flag.
int InsertGifImStream(TStream* Stream, TBitmap* Bitmap, TIOParamsVals& Params, TProgressRec& Progress);
int InsertGifIm(const std::string& FileName, TBitmap* Bitmap, TIOParamsVals& Params, TProgressRec& Progress);
// The same insertion as the last frame, written over the trailer of a GIF
// the caller has just written: the stream stands at that trailer byte. The
// frame (graphic control extension, descriptor, local table, data) and a new
// trailer are written there, so a file of n frames is made in time linear
// in n. False, with the aborting flag set, when the frame cannot be written.
bool AppendGifImStream(TStream* Stream, TBitmap* Bitmap, TIOParamsVals& Params, TProgressRec& Progress);

// Deletes frame Index (with its graphic control extension) and returns the
// number of frames kept; Index −1 (or past the end) deletes nothing, which
// counts the frames. With Save the edited copy replaces the GIF that starts
// at the stream position. Data that ends inside a sub-block sets the
// aborting flag and leaves the stream as it was. 0 for a stream that is not
// a GIF.
int DeleteGifImStream(TStream* Stream, int Index, bool Save, TProgressRec& Progress);
int DeleteGifIm(const std::string& FileName, int Index, bool Save, TProgressRec& Progress);
// Without a progress record a failure is only seen in the result.
int DeleteGifIm(const std::string& FileName, int Index, bool Save);

// True when the looping application extension is the first block after the
// header and global colour table.
bool CheckGifAnimateStream(TStream* Stream);
bool CheckGifAnimate(const std::string& FileName);

// Rewrites the GIF with version 89a, the given logical screen size and a
// looping extension with LoopCount (0 = for ever) right after the global
// table, replacing a looping extension already there. Returns false, and
// changes nothing, for a stream that is not a GIF or whose first looping
// extension is cut short.
bool GifMakeAnimateStream(TStream* Stream, int LoopCount, int ScreenWidth, int ScreenHeight);
bool GifMakeAnimate(const std::string& FileName, int LoopCount, int ScreenWidth, int ScreenHeight);

// The whole "insert a frame into an animation" step as the I/O component
// does it: a bitmap that is neither 24-bit nor 1-bit becomes 24-bit, the
// record's logical screen grows to hold the frame at its position (and never
// below the screen the file already has), the frame is inserted, and when
// that did not fail the file is marked as looping for ever with that screen.
// Returns the result of the insertion.
int InsertToFileGif(const std::string& FileName, TBitmap* Bitmap, TIOParamsVals& Params, TProgressRec& Progress);

}  // namespace algo
}  // namespace vx
