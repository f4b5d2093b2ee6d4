// Colour quantizer: chooses a palette of at most N colours for a 24-bit
// bitmap, then maps colours to palette indices. Median cut up to 256
// colours, the neural-network method above.
#pragma once
#include <memory>

#include <vexora/foundation/VxDefs.h>

namespace vx {

class TVXQuantizer : public TObject {
 public:
  // Fills Palette (which must hold at least N entries); HighIndex and Method
  // are accepted for compatibility and ignored. Quality −1 is automatic.
  TVXQuantizer(TBitmap* Bitmap, TRGB* Palette, int HighIndex, int N, int Quality = -1, int Method = 0);
  ~TVXQuantizer() override;
  int GetRGBIndex(const TRGB& Color) const;
  // Number of palette entries produced (median cut may produce fewer than N).
  int ColorCount() const;

 private:
  struct State;
  std::unique_ptr<State> FState;
};

}  // namespace vx
