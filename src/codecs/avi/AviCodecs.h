// Frame decoders and compressors of the AVI service. A decoder turns the
// bytes of one frame chunk into a packed device-independent bitmap (40-byte
// header, masks or colour table, rows bottom-up unless the stream stores
// them top-down); compressors do the reverse for library bitmaps.
#pragma once
#include <cstddef>
#include <vexora/platform/graphics/DibHeader.h>
#include <cstdint>
#include <string>
#include <vector>

#include <vexora/foundation/VxDefs.h>
#include <vexora/codecs/avi/VxVfw.h>

namespace vx::avi {

using TBytes = std::vector<uint8_t>;

// Largest frame the service agrees to handle.
constexpr int kMaxSide = 32768;

// A video format is a bitmap information header of at least 40 bytes, all
// of it inside the format block.
bool ParseDibInfo(const uint8_t* p, size_t n, TDibHeader& I);
// ((Width × Bits + 31) div 32) × 4 in 64 bits.
uint64_t DibRowLen(int64_t Width, int Bits);

class TFrameDecoder {
 public:
  // Format: the stream format (header, then masks or colour table). False
  // with Error when the header is unusable; an unknown compression is not
  // an error here (Supported() tells), so the stream can still be described.
  bool Init(const uint8_t* Format, size_t Size, std::string& Error);
  bool Supported() const { return FKind != kNone; }
  // Whether frames build on the previous one (run-length frames may skip pixels).
  bool Delta() const { return FKind == kRle; }
  const TDibHeader& Info() const { return FInfo; }
  // Text for the compression: "uncompressed", "RLE8", "MJPG", the code...
  std::string CodecName() const;

  // Decodes one frame into a packed DIB. Empty frames are the caller's
  // business. False with Error for data that cannot be the frame.
  bool Decode(const uint8_t* Data, size_t Size, TBytes& Dib, std::string& Error);
  // Forgets the picture that delta frames build on.
  void ResetDelta();
  // Colour-table change (first entry, entries as red, green, blue, flags).
  void ChangePalette(const uint8_t* Data, size_t Size);

  // Bytes an uncompressed (or packed video) frame must hold.
  uint64_t FrameBytes() const { return FFrameBytes; }
  // Where uncompressed pixels start in the packed DIB Decode makes, so a
  // caller may read a chunk straight into place (PrepareRaw + data).
  bool Raw() const { return FKind == kRaw || FKind == kYuv; }
  void PrepareRaw(TBytes& Dib) const;

 private:
  enum Kind { kNone, kRaw, kYuv, kRle, kJpeg };
  void PutHeader(TBytes& Dib, int Bits, uint32_t Compression, int32_t Height, uint64_t ImageSize,
                 const uint8_t* Extra, size_t ExtraSize, uint32_t ClrUsed) const;
  Kind FKind = kNone;
  TDibHeader FInfo;
  TBytes FMasks;       // 12 bytes for bit fields
  TBytes FTable;       // colour table, 4 bytes an entry (blue, green, red, 0)
  uint64_t FFrameBytes = 0;
  TBytes FCanvas;      // palette indices, one a pixel, bottom row first
  TBitmap FPicture;    // the last decoded JPEG frame, kept for its storage
};

// A packed DIB into a library bitmap (1-bit stays 1-bit, else 24-bit). A
// two-colour table that puts the light colour first has its bits turned,
// so the picture shows as the table says. False for an unusable block.
bool DibToBitmap(const uint8_t* Dib, size_t Size, TBitmap* Bitmap);

// --------------------------------------------------------------- compressors

// 8-bit indices of a W × H picture (rows bottom-up, RowLen bytes apart) as
// run-length data: whole rows, each closed by an end of line, then an end of
// picture. Every frame so coded is complete (a key frame).
void EncodeRle8(const uint8_t* Indices, int W, int H, size_t RowLen, TBytes& Out);

// Packs a library bitmap as uncompressed DIB rows (bottom row first).
void PackRows(TBitmap* B, TBytes& Out);

// Maps 24-bit pixels onto a palette of at most 256 colours that grows with
// the colours it meets; once full, colours take the nearest entry.
class TPaletteMapper {
 public:
  // The first picture sets the palette: all its colours when there are at
  // most 256, else a quantized palette.
  void Start(TBitmap* First);
  // Indices of B's pixels, rows bottom-up, each row padded to 4 bytes.
  void Map(TBitmap* B, TBytes& Indices);
  const std::vector<TRGB>& Palette() const { return FPal; }

 private:
  int Find(const TRGB& c);
  std::vector<TRGB> FPal;
  std::vector<int32_t> FSlots;  // open hash of 24-bit colours → index + 1
  std::vector<uint32_t> FKeys;
};

}  // namespace vx::avi
