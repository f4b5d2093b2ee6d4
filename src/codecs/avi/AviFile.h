// AVI files over the library's streams: a reader that finds the first video
// stream of a RIFF AVI (with its legacy or extended indexes, across AVIX
// continuations) and hands out its frames as packed device-independent
// bitmaps, and a writer of one video stream.
//
// Nothing read from a file is trusted: chunk sizes are clipped to their
// parent, index entries and frame lengths are checked against the file, and
// a frame that cannot be read fails alone with a message naming it.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <vexora/foundation/VxDefs.h>
#include <vexora/codecs/avi/AviCodecs.h>
#include <vexora/codecs/avi/VxVfw.h>
#include <vexora/platform/core/GlobalMem.h>
#include <vexora/platform/core/Streams.h>

namespace vx::avi {

class TAviReader {
 public:
  TAviReader();
  ~TAviReader();
  TAviReader(const TAviReader&) = delete;
  TAviReader& operator=(const TAviReader&) = delete;

  // The stream stays the caller's and must outlive the reader.
  bool Open(TStream* Stream);
  // Opens the file itself; platform errors (no such file) pass through.
  bool OpenFile(const std::string& FileName);
  // Why Open or the last GetFrame failed.
  const std::string& LastError() const { return FError; }

  // The first video stream's information; Rate and Scale are always usable
  // (a rate or scale of 0 becomes the main header's frame period, else one
  // frame per second: RateMended() tells).
  const TAviStreamInfo& StreamInfo() const { return FInfo; }
  bool RateMended() const { return FRateMended; }
  const TAviMainHeader& MainHeader() const { return FMain; }
  // Milliseconds per frame.
  int FrameDelay() const { return AviFrameDelay(FInfo.Rate, FInfo.Scale); }
  // Frames found in the indexes (or in the data when there is no index).
  int FrameCount() const { return static_cast<int>(FFrames.size()); }
  int Width() const { return FDecoder.Info().Width; }
  int Height() const { return FDecoder.Info().Height < 0 ? -FDecoder.Info().Height : FDecoder.Info().Height; }
  int BitCount() const { return FDecoder.Info().Bits; }
  uint32_t Compression() const { return FDecoder.Info().Compression; }
  std::string CodecName() const { return FDecoder.CodecName(); }
  bool CodecSupported() const { return FDecoder.Supported(); }
  // The stream format as stored (bitmap header and colour table).
  const TBytes& Format() const { return FFormat; }
  bool KeyFrame(int k) const;
  // Where the frames were found: "extended", "legacy" or "scan".
  const char* IndexKind() const { return FIndexKind; }
  int RiffCount() const { return FRiffCount; }

  // Frame k as a packed DIB: 40-byte header, masks or colour table, pixels.
  bool GetFrame(int k, TBytes& Dib);
  // The same in a new global memory block (the caller frees it); 0 on failure.
  HGLOBAL GetFrameDIB(int k);
  // Frame k decoded into a library bitmap (1-bit stays 1-bit, else 24-bit).
  bool GetFrameBitmap(int k, TBitmap* Bitmap);

 private:
  struct TFrame {
    int64_t Pos;      // first byte of the frame's data
    uint32_t Size;
    bool Key;
    bool Checked;     // the chunk header in front was verified by the index walk
    int32_t Palettes; // colour-table changes that precede the frame
  };
  bool Fail(const std::string& why);
  bool ParseHeaders();
  bool ParseStrl(int64_t Pos, int64_t End, int StreamNo);
  bool ReadExtendedIndex();
  bool ReadStandardIndex(int64_t Pos, uint32_t Size);
  bool ReadLegacyIndex();
  void ScanMovi();
  void AddChunk(uint32_t Id, int64_t DataPos, uint32_t Size, bool Key, bool Checked);
  bool IsFrameId(uint32_t Id) const;
  bool ReadAt(int64_t Pos, void* Buf, size_t N);
  bool DecodeOne(int k, TBytes& Dib, std::string& Error);
  void ApplyPalettes(int32_t UpTo);

  TStream* FStream = nullptr;
  std::unique_ptr<TStream> FOwned;
  int64_t FFileSize = 0;
  std::string FError;
  TAviMainHeader FMain;
  TAviStreamInfo FInfo;
  bool FRateMended = false;
  TBytes FFormat;
  TFrameDecoder FDecoder;
  int FVideo = -1;           // number of the video stream
  int64_t FIndxPos = -1;     // its extended index chunk (data)
  uint32_t FIndxSize = 0;
  struct TSpan {
    int64_t Fourcc;  // position of the list type ('movi')
    int64_t End;
  };
  std::vector<TSpan> FMovi;
  int64_t FIdx1Pos = -1;
  uint32_t FIdx1Size = 0;
  int FRiffCount = 0;
  std::vector<TFrame> FFrames;
  std::vector<std::pair<int64_t, uint32_t>> FPalettes;  // colour-table change chunks
  int32_t FPalApplied = 0;
  const char* FIndexKind = "none";
  // Delta decoding state.
  int FLast = -1;
  TBytes FLastDib;
  TBytes FChunk;
  TBytes FFrameDib;
};

// What the writer stores: frame size, rate, compressor. The frame format
// (24 or 1 bit uncompressed, 8-bit run-length, motion-JPEG) follows the
// compressor and the first frame.
struct TAviWriteFormat {
  int Width = 0;
  int Height = 0;
  uint32_t Rate = 25;
  uint32_t Scale = 1;
  TAviCompressOptions Options;
  // A RIFF segment is closed and an AVIX continuation begun past this size.
  int64_t SegmentLimit = int64_t(1) << 30;
};

class TAviWriter {
 public:
  TAviWriter() = default;
  ~TAviWriter() = default;
  // Starts a file at the stream's position 0 (the stream stays the caller's).
  bool Begin(TStream* Stream, const TAviWriteFormat& Format);
  // Adds a frame of the stream's size, stored as a key frame. Stream write
  // errors pass through as exceptions.
  bool AddFrame(TBitmap* Bitmap);
  // A packed DIB (header, masks or table, pixels) as a frame, in memory or
  // in a global block (locked for the call).
  bool AddDIB(const void* Dib, size_t Size);
  bool AddDIB(HGLOBAL Dib);
  // Writes the indexes and fixes the headers up.
  bool Finish();
  const std::string& LastError() const { return FError; }
  int FramesWritten() const { return static_cast<int>(FAll); }

 private:
  struct TEntry {
    int64_t Pos;  // chunk header position
    uint32_t Size;
  };
  void WriteHeaders();
  void CloseSegment();
  void OpenSegment();
  void WriteChunk(uint32_t Id, const uint8_t* Data, size_t Size);
  bool Fail(const std::string& why);

  TStream* FS = nullptr;
  TAviWriteFormat FF;
  std::string FError;
  bool FStarted = false, FHeaders = false, FDone = false;
  int FBits = 24;
  uint32_t FComp = 0;
  TPaletteMapper FMapper;
  std::vector<TRGB> FTable;
  int64_t FRiffPos = 0, FMoviPos = 0;  // the open segment's RIFF and movi list headers
  uint32_t FMaxChunk = 0;
  uint64_t FAll = 0;
  uint32_t FFirstRiffFrames = 0;
  std::vector<TEntry> FSegment;  // frames of the open segment
  std::vector<TEntry> FLegacy;   // frames of the first segment, for idx1
  struct TSuper {
    int64_t Pos;
    uint32_t Size, Duration;
  };
  std::vector<TSuper> FSuper;
  int FSegments = 0;
  TBytes FBuf, FIdx;
};

// Pictures handed to the video writer one at a time, so that a long list
// never has to be held as bitmaps all at once.
class TAviFrameSource {
 public:
  virtual ~TAviFrameSource() = default;
  virtual int FrameCount() = 0;
  // Size of picture i; false when it has none.
  virtual bool FrameSize(int i, int& W, int& H) = 0;
  // Adds picture i to the writer (AddFrame or AddDIB); false when it fails.
  virtual bool WriteFrame(int i, TAviWriter& Writer) = 0;
  // After frame i was written: false stops the writing (the file is closed
  // with the frames written so far).
  virtual bool Continue(int) { return true; }
};

// SaveBitmapsToAvi over a source.
bool SaveFramesToAvi(const std::string& FileName, TAviFrameSource& Source, int DelayMs, TAviOptionsChooser& Chooser,
                     std::string* Error = nullptr, int64_t SegmentLimit = int64_t(1) << 30);

// Saves pictures as a video the way the multi-image I/O does: the rate from
// the delay of picture 0, the frame size of picture 0 (a picture of another
// size repeats the last earlier picture of that size), every frame a key
// frame, the compressor picked by Chooser before the first frame. A cancel
// leaves the empty file and returns true; a file that cannot be created
// raises "unable to create AVI file". False when a frame cannot be written.
bool SaveBitmapsToAvi(const std::string& FileName, const std::vector<TBitmap*>& Bitmaps, int DelayMs,
                      TAviOptionsChooser& Chooser, std::string* Error = nullptr,
                      int64_t SegmentLimit = int64_t(1) << 30);

}  // namespace vx::avi
