/*
 * Draws a bevelled box with a caption and keeps aligned children inside its edges. Setters that
 * change the edge realign the children and repaint; Edge adds up the thickness that AlignRect
 * takes off each side, and Paint goes inward through the same layers.
 */
#include <vexora/platform/ui/widgets/Panel.h>

#include <algorithm>

namespace vx {

TPanel::TPanel(TComponent* AOwner) : TStdControl(AOwner) {
  FControlStyle |= csAcceptsControls;
  SetBounds(0, 0, 185, 41);
}

void TPanel::SetBevelOuter(TBevelCut v) {
  FBevelOuter = v;
  Realign();
  Invalidate();
}
void TPanel::SetBevelInner(TBevelCut v) {
  FBevelInner = v;
  Realign();
  Invalidate();
}
void TPanel::SetBevelWidth(int v) {
  FBevelWidth = std::clamp(v, 1, 64);
  Realign();
  Invalidate();
}
void TPanel::SetBorderWidthPx(int v) {
  FBorderWidth = std::clamp(v, 0, 256);
  Realign();
  Invalidate();
}
void TPanel::SetShowCaption(bool v) {
  FShowCaption = v;
  Invalidate();
}

// Both bevels share one width: a border of 3 with two bevels of width 2 gives 7. A bvSpace bevel
// counts like a drawn one.
int TPanel::Edge() const {
  int e = FBorderWidth;
  if (FBevelOuter != bvNone) e += FBevelWidth;
  if (FBevelInner != bvNone) e += FBevelWidth;
  return e;
}

TRect TPanel::AlignRect() const {
  TRect r = ClientRect();
  int e = Edge();
  return TRect{r.Left + e, r.Top + e, std::max(r.Left + e, r.Right - e), std::max(r.Top + e, r.Bottom - e)};
}

void TPanel::Paint() {
  TCanvas& c = Prepared();
  TRect r = ClientRect();
  theme::Fill(c, r, BackColor());
  // Each stroke shrinks the shared r, so the next one nests inside it, and the caption is centred
  // in what remains.
  auto bevel = [&](TBevelCut b) {
    for (int i = 0; i < FBevelWidth; ++i) {
      if (b == bvRaised)
        r = theme::Frame(c, r, fsRaisedOuter);
      else if (b == bvLowered)
        r = theme::Frame(c, r, fsSunkenOuter);
      else if (b == bvSpace)
        r = TRect{r.Left + 1, r.Top + 1, r.Right - 1, r.Bottom - 1};
    }
  };
  bevel(FBevelOuter);
  r = TRect{r.Left + FBorderWidth, r.Top + FBorderWidth, r.Right - FBorderWidth, r.Bottom - FBorderWidth};
  bevel(FBevelInner);
  if (FShowCaption && !Caption().empty()) theme::Text(c, r, Caption(), dtCenter | dtVCenter, Enabled());
}

}  // namespace vx
