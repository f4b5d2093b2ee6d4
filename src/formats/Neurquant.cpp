// Placeholder until the quantizers land: a fixed 3-3-2 palette.
#include "formats/Neurquant.h"

namespace vx {
struct TVXQuantizer::State {
  int n = 0;
};
TVXQuantizer::TVXQuantizer(TBitmap*, TRGB* Palette, int, int N, int, int) : FState(std::make_unique<State>()) {
  // Keeping n at 1 or more means GetRGBIndex never multiplies by a negative n - 1.
  FState->n = N < 1 ? 1 : (N > 256 ? 256 : N);
  // A single entry divides by 1 instead of 0; four entries get reds 0, 85, 170 and 255.
  for (int i = 0; i < FState->n; ++i) Palette[i] = CreateRGB(uint8_t(i * 255 / (FState->n > 1 ? FState->n - 1 : 1)), 0, 0);
}
TVXQuantizer::~TVXQuantizer() = default;
int TVXQuantizer::GetRGBIndex(const TRGB& c) const { return c.r * (FState->n - 1) / 255; }
int TVXQuantizer::ColorCount() const { return FState->n; }
}  // namespace vx
