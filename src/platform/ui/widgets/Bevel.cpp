/*
 * Paints the bevel from its shape and style: the background first, then a frame whose look the
 * style picks. The setters just store the value and invalidate, so a change shows at the next
 * paint.
 */
#include <vexora/platform/ui/widgets/Bevel.h>

namespace vx {

TBevel::TBevel(TComponent* AOwner) : TStdControl(AOwner) {
  FParentColor = true;
  SetBounds(0, 0, 50, 50);
}

void TBevel::SetShape(TBevelShape s) {
  FShape = s;
  Invalidate();
}
void TBevel::SetStyle(TBevelStyle s) {
  FStyle = s;
  Invalidate();
}

void TBevel::Paint() {
  TCanvas& c = Prepared();
  TRect r = ClientRect();
  theme::Fill(c, r, BackColor());
  bool low = FStyle == bsLowered;
  int w = r.Width(), h = r.Height();
  // Lines are grooves (lowered) or ridges (raised) two pixels thick.
  TFrameStyle line = low ? fsEtched : fsBump;
  switch (FShape) {
    case bsBox:
      theme::Frame(c, r, low ? fsSunkenOuter : fsRaisedOuter);
      break;
    case bsFrame:
      theme::Frame(c, r, line);
      break;
    case bsTopLine:
      // The frame runs 2 past the right edge so that its closing end falls outside the control: at
      // w = 50 it spans 0 to 52.
      theme::Frame(c, TRect{0, 0, w + 2, 2}, line);
      break;
    case bsBottomLine:
      theme::Frame(c, TRect{0, h - 2, w + 2, h}, line);
      break;
    case bsLeftLine:
      theme::Frame(c, TRect{0, 0, 2, h + 2}, line);
      break;
    case bsRightLine:
      theme::Frame(c, TRect{w - 2, 0, w, h + 2}, line);
      break;
    case bsSpacer:
      break;
  }
}

}  // namespace vx
