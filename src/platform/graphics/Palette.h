// Logical palettes, as palette displays use them: a version, a count and
// up to 256 entries of red, green, blue and flags. A palette handle is
// owned by whoever created it and released with DeletePalette.
#pragma once
#include <cstdint>

namespace vx {

struct TPaletteEntry {
  uint8_t peRed = 0;
  uint8_t peGreen = 0;
  uint8_t peBlue = 0;
  uint8_t peFlags = 0;
};

struct TLogPalette {
  uint16_t palVersion = 0x300;
  uint16_t palNumEntries = 0;
  TPaletteEntry palPalEntry[256];
};

using HPALETTE = TLogPalette*;

inline HPALETTE CreatePalette(const TLogPalette& P) { return new TLogPalette(P); }
inline void DeletePalette(HPALETTE P) { delete P; }

}  // namespace vx
