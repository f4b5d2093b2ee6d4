// The AVI video service: what the multi-image I/O and the video view need
// of a video file layer. Open a file, take its first video stream, read its
// stream information and hand out its frames as packed device-independent
// bitmaps; write a stream of frames through a chosen compressor at a given
// rate. The on-disk records of the RIFF layout are declared here once.
#pragma once
#include <cstdint>
#include <string>

#include <vexora/platform/core/Exceptions.h>
#include <vexora/platform/core/Types.h>

namespace vx::avi {

constexpr uint32_t FCC(char a, char b, char c, char d) {
  return static_cast<uint32_t>(static_cast<uint8_t>(a)) | (static_cast<uint32_t>(static_cast<uint8_t>(b)) << 8) |
         (static_cast<uint32_t>(static_cast<uint8_t>(c)) << 16) | (static_cast<uint32_t>(static_cast<uint8_t>(d)) << 24);
}
// A four-character code as text; bytes outside printable ASCII show as '?'.
std::string FccText(uint32_t fcc);

constexpr uint32_t kRIFF = FCC('R', 'I', 'F', 'F');
constexpr uint32_t kLIST = FCC('L', 'I', 'S', 'T');
constexpr uint32_t kAVI = FCC('A', 'V', 'I', ' ');
constexpr uint32_t kAVIX = FCC('A', 'V', 'I', 'X');
constexpr uint32_t kHdrl = FCC('h', 'd', 'r', 'l');
constexpr uint32_t kAvih = FCC('a', 'v', 'i', 'h');
constexpr uint32_t kStrl = FCC('s', 't', 'r', 'l');
constexpr uint32_t kStrh = FCC('s', 't', 'r', 'h');
constexpr uint32_t kStrf = FCC('s', 't', 'r', 'f');
constexpr uint32_t kIndx = FCC('i', 'n', 'd', 'x');
constexpr uint32_t kOdml = FCC('o', 'd', 'm', 'l');
constexpr uint32_t kDmlh = FCC('d', 'm', 'l', 'h');
constexpr uint32_t kMovi = FCC('m', 'o', 'v', 'i');
constexpr uint32_t kRec = FCC('r', 'e', 'c', ' ');
constexpr uint32_t kIdx1 = FCC('i', 'd', 'x', '1');
constexpr uint32_t kJunk = FCC('J', 'U', 'N', 'K');
constexpr uint32_t kVids = FCC('v', 'i', 'd', 's');
constexpr uint32_t kMJPG = FCC('M', 'J', 'P', 'G');

// Raised when a picture file cannot be created ("unable to create AVI file"):
// the platform's invalid-graphic error.
using EInvalidGraphic = vx::EInvalidGraphic;

// Compression values of the bitmap header below 256.
constexpr uint32_t kBI_RGB = 0, kBI_RLE8 = 1, kBI_RLE4 = 2, kBI_BITFIELDS = 3;
// Index flag of a key frame (legacy index).
constexpr uint32_t kIndexKeyFrame = 0x10;
// Main-header flag: the file has a legacy index.
constexpr uint32_t kHasIndex = 0x10;
// Extended index kinds.
constexpr uint8_t kIndexOfIndexes = 0x00, kIndexOfChunks = 0x01;

// Main header ('avih', 56 bytes).
struct TAviMainHeader {
  uint32_t MicroSecPerFrame = 0;
  uint32_t MaxBytesPerSec = 0;
  uint32_t PaddingGranularity = 0;
  uint32_t Flags = 0;
  uint32_t TotalFrames = 0;
  uint32_t InitialFrames = 0;
  uint32_t Streams = 0;
  uint32_t SuggestedBufferSize = 0;
  uint32_t Width = 0;
  uint32_t Height = 0;
};

// Stream information ('strh', 56 bytes; older files stop before the frame
// rectangle). The rate of a video stream is Rate / Scale frames per second.
struct TAviStreamInfo {
  uint32_t fccType = 0;
  uint32_t fccHandler = 0;
  uint32_t Flags = 0;
  uint16_t Priority = 0;
  uint16_t Language = 0;
  uint32_t InitialFrames = 0;
  uint32_t Scale = 0;
  uint32_t Rate = 0;
  uint32_t Start = 0;
  uint32_t Length = 0;
  uint32_t SuggestedBufferSize = 0;
  uint32_t Quality = 0;
  uint32_t SampleSize = 0;
  TRect Frame;  // left, top, right, bottom
};

// Milliseconds per frame of a stream, trunc(1000 × scale / rate); the
// stream's rate must be valid (the reader mends invalid ones).
int AviFrameDelay(uint32_t Rate, uint32_t Scale);
// Rate and scale that store a frame delay in milliseconds: scale 1 at
// trunc(1000 / delay) frames per second up to one second, and the delay
// itself (rate 1000, scale delay) for slower videos, so no rate is 0.
void AviRateOfDelay(int DelayMs, uint32_t& Rate, uint32_t& Scale);

// The compressors of the writer.
enum TAviCompressor { acUncompressed, acRLE8, acMJPG };

// What the compression-options dialog would choose.
struct TAviCompressOptions {
  TAviCompressor Compressor = acUncompressed;
  int Quality = 75;  // motion-JPEG quality, 1..100
};

// Stands in for the compression-options dialog: shown once, before the
// first frame is written. Choose returns false when the user cancels.
class TAviOptionsChooser {
 public:
  virtual ~TAviOptionsChooser() = default;
  virtual bool Choose(const TAviStreamInfo& Info, TAviCompressOptions& Options) = 0;
};

// A chooser that answers without asking: the given options, or a cancel.
class TAviFixedOptions : public TAviOptionsChooser {
 public:
  explicit TAviFixedOptions(TAviCompressOptions O, bool Cancel = false) : FOptions(O), FCancel(Cancel) {}
  bool Choose(const TAviStreamInfo&, TAviCompressOptions& Options) override {
    if (FCancel) return false;
    Options = FOptions;
    return true;
  }

 private:
  TAviCompressOptions FOptions;
  bool FCancel;
};

}  // namespace vx::avi
