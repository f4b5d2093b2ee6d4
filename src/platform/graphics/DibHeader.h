// The bitmap information header at the front of every DIB: BMP files,
// clipboard blocks, video formats and icons all start their pictures with
// one. One reader of its fields; each user applies its own acceptance rules.
#pragma once
#include <cstddef>
#include <cstdint>

namespace vx {

struct TDibHeader {
  uint32_t HeaderSize = 0;  // 12 (core), 16–64 (second-generation), 40, 52, 56, 108, 124
  bool Core = false;        // 12-byte header: 16-bit sides, 3-byte palette entries, no compression
  int32_t Width = 0;
  int32_t Height = 0;  // negative: rows stored top row first (core headers: the unsigned 16-bit value)
  int Planes = 0;
  int Bits = 0;
  uint32_t Compression = 0;
  uint32_t SizeImage = 0;
  int32_t XPelsPerMeter = 0;
  int32_t YPelsPerMeter = 0;
  uint32_t ClrUsed = 0;
  uint32_t ClrImportant = 0;
  // The red, green and blue bit-field masks: inside headers of 52 bytes and
  // more, right after shorter ones. MasksRead says the bytes were there.
  uint32_t Masks[3] = {0, 0, 0};
  bool MasksRead = false;

  size_t PaletteEntrySize() const { return Core ? 3 : 4; }
  bool BitFields() const { return Compression == 3 || Compression == 6; }
  // Offset of the colour table from the header's start: after the header, and
  // after the masks when a short header is followed by them.
  size_t TableOffset() const { return HeaderSize + (BitFields() && !Core && HeaderSize < 52 ? 12 : 0); }
};

// Reads the fields of the header at P, of which Size bytes are available;
// fields past the header's own size or past Size read as zero. False when the
// bytes cannot hold a header (fewer than 12, a size field below 12 or
// between 13 and 15).
bool ParseDibHeader(const uint8_t* P, size_t Size, TDibHeader& H);

}  // namespace vx
