// Placeholder until the TIFF coders land.
#include "formats/Tiflzw.h"

namespace vx {
uint8_t* TIFFLZWDecompress(const uint8_t*, size_t, int, intptr_t& State) {
  State = 0;
  return nullptr;
}
void TIFFLZWCompress(const uint8_t*, int, TStream*, intptr_t& State) { State = 0; }
}  // namespace vx
