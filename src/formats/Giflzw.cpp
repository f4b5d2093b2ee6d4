// Placeholder until the GIF coders land: the decoder fails (stream untouched), the encoders write nothing.
#include "formats/Giflzw.h"

namespace vx {
void GIFLZWDecompress(TStream*, int, int, bool, uint8_t*) {}
void GIFLZWCompress(TStream*, int, int, bool, const uint8_t*, int) {}
void GIFNONLZWCompress(TStream*, int, int, bool, const uint8_t*, int) {}
}  // namespace vx
