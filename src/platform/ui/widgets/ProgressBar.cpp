/*
 * Keeps a position within a range and paints it as a filled bar. SetRange and SetPosition both
 * clamp, so FilledWidth can rely on FMin <= FPosition <= FMax.
 */
#include <vexora/platform/ui/widgets/ProgressBar.h>

#include <algorithm>
#include <cstdint>

namespace vx {

TProgressBar::TProgressBar(TComponent* AOwner) : TStdControl(AOwner) { SetBounds(0, 0, 150, 16); }

void TProgressBar::SetRange(int AMin, int AMax) {
  // A reversed range collapses to the single value AMin.
  if (AMax < AMin) AMax = AMin;
  FMin = AMin;
  FMax = AMax;
  FPosition = std::clamp(FPosition, FMin, FMax);
  Invalidate();
}

void TProgressBar::SetPosition(int v) {
  v = std::clamp(v, FMin, FMax);
  if (v == FPosition) return;
  FPosition = v;
  Invalidate();
}

int TProgressBar::FilledWidth() const {
  int inner = std::max(0, ClientWidth() - 4);
  // 64-bit, so neither the span nor the product below overflows. A client width of 150 leaves 146
  // inside; position 50 of 0 to 100 fills 73.
  int64_t span = static_cast<int64_t>(FMax) - FMin;
  if (span <= 0) return 0;  // an empty range shows nothing done
  return static_cast<int>(inner * (static_cast<int64_t>(FPosition) - FMin) / span);
}

void TProgressBar::Paint() {
  TCanvas& c = Prepared();
  TRect r = ClientRect();
  TRect in = theme::Frame(c, r, fsSunkenOuter);
  theme::Fill(c, in, clBtnFace);
  in = TRect{in.Left + 1, in.Top + 1, in.Right - 1, in.Bottom - 1};
  int w = FilledWidth();
  theme::Fill(c, TRect{in.Left, in.Top, std::min(in.Right, in.Left + w), in.Bottom}, Enabled() ? clHighlight : clBtnShadow);
}

}  // namespace vx
