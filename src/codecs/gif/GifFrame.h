// Internal to the GIF codec: turning a bitmap into palette indices, and the
// block layouts the writer and the frame editor share.
#pragma once
#include <cstdint>
#include <vector>

#include <vexora/foundation/VxDefs.h>
#include <vexora/codecs/IOParams.h>
#include <vexora/platform/core/Streams.h>

namespace vx::gif {

constexpr uint8_t kExtension = 0x21;
constexpr uint8_t kImage = 0x2C;
constexpr uint8_t kTrailer = 0x3B;
constexpr uint8_t kGraphicControl = 0xF9;
constexpr uint8_t kApplication = 0xFF;
constexpr char kLoopAppId[] = "NETSCAPE2.0";  // 11 bytes, the identifier of the looping extension

// A bitmap ready to be stored: its palette in file order and one index per pixel.
struct TGifFrame {
  int Bits = 8;      // palette bits, 1 to 8
  int Width = 0;
  int Height = 0;
  std::vector<uint8_t> FilePalette;  // (1 << Bits) × red, green, blue
  std::vector<uint8_t> Index;        // Width × Height, rows top to bottom
  uint8_t Background = 0;
  uint8_t Transparent = 0;
};

// How a 24-bit picture asked to be stored with 1 bit is handled when it does
// not hold exactly two colours: dithered (the writer) or kept as an 8-bit
// frame (the frame inserter).
enum class TOneBitFallback { Dither, EightBit };

// Builds the frame from the bitmap and the record's BitsPerSample (outside
// 1 to 8 counts as 8), GIF_Background and GIF_TranspColor. Returns false
// when the picture cannot be stored (larger than 65535 pixels a side).
bool PrepareFrame(TBitmap* Bitmap, const TIOParamsVals& Params, TOneBitFallback Fallback, TGifFrame& Frame);

// The coder hooks to use: the record's, else the global default, else none.
TGIFLZWDecompFunc DecoderOf(const TIOParamsVals& Params);
TGIFLZWCompFunc EncoderOf(const TIOParamsVals& Params);

// 0x21 0xF9 0x04, packed (transparency bit, disposal 2), delay, transparent index, 0x00.
void WriteGraphicControl(TStream* Stream, const TIOParamsVals& Params, const TGifFrame& Frame);
// 0x2C, position, size and packed byte.
void WriteImageDescriptor(TStream* Stream, const TIOParamsVals& Params, const TGifFrame& Frame, uint8_t Packed);

}  // namespace vx::gif
