/*
 * Keeps a button's down state in step with its siblings and draws its face, glyph and caption.
 * FDown is the lasting state that belongs to the group, while FPressed follows the mouse during a
 * press; Paint shows either one as sunken. Group members are not kept in a list: they are found by
 * scanning the parent's controls for the same FGroupIndex, so a button without a parent has no
 * peers.
 */
#include <vexora/platform/ui/widgets/SpeedButton.h>

namespace vx {

TSpeedButton::TSpeedButton(TComponent* AOwner) : TStdControl(AOwner) {
  FControlStyle &= ~csDoubleClicks;
  SetBounds(0, 0, 23, 22);
}

void TSpeedButton::SetGlyph(const TBitmap* B) {
  if (B)
    FGlyph.Assign(const_cast<TBitmap*>(B));
  else
    FGlyph.SetSize(0, 0);
  Invalidate();
}
void TSpeedButton::SetFlat(bool v) {
  FFlat = v;
  Invalidate();
}
void TSpeedButton::SetGroupIndex(int v) {
  FGroupIndex = v < 0 ? 0 : v;
  // Leaving the group also drops the down state, since SetDown refuses to set it for index 0.
  if (!FGroupIndex) FDown = false;
  Invalidate();
}
void TSpeedButton::SetAllowAllUp(bool v) {
  FAllowAllUp = v;
  // The group shares the setting.
  if (Parent() && FGroupIndex)
    for (int i = 0; i < Parent()->ControlCount(); ++i)
      if (auto* b = dynamic_cast<TSpeedButton*>(Parent()->Controls(i)); b && b->FGroupIndex == FGroupIndex)
        b->FAllowAllUp = v;
}

// Skips this button, so SetDown can set its own FDown first and then clear the rest.
void TSpeedButton::ReleaseOthers() {
  if (!Parent()) return;
  for (int i = 0; i < Parent()->ControlCount(); ++i)
    if (auto* b = dynamic_cast<TSpeedButton*>(Parent()->Controls(i));
        b && b != this && b->FGroupIndex == FGroupIndex && b->FDown) {
      b->FDown = false;
      b->Invalidate();
    }
}

void TSpeedButton::SetDown(bool v) {
  if (!FGroupIndex) v = false;  // a button outside any group never stays down
  if (v == FDown) return;
  if (!v && !FAllowAllUp) {
    // Without AllowAllUp one button of the group stays down.
    bool other = false;
    if (Parent())
      for (int i = 0; i < Parent()->ControlCount(); ++i)
        if (auto* b = dynamic_cast<TSpeedButton*>(Parent()->Controls(i));
            b && b != this && b->FGroupIndex == FGroupIndex && b->FDown)
          other = true;
    if (!other) return;
  }
  FDown = v;
  if (v) ReleaseOthers();
  Invalidate();
}

// The state changes before the inherited Click, so whatever that runs already sees the new Down.
// Clicking the down button without AllowAllUp changes no state but still reaches the inherited
// Click.
void TSpeedButton::Click() {
  if (FGroupIndex) {
    if (!FDown)
      SetDown(true);
    else if (FAllowAllUp)
      SetDown(false);
  }
  TStdControl::Click();
}

void TSpeedButton::MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) {
  TStdControl::MouseDown(Button, Shift, X, Y);
  if (Button != mbLeft) return;
  FTracking = true;
  FPressed = true;
  Invalidate();
}
void TSpeedButton::MouseMove(TShiftState Shift, int X, int Y) {
  TStdControl::MouseMove(Shift, X, Y);
  if (!FTracking) return;
  // Dragging off the control lifts the pressed look and coming back restores it; FTracking stays
  // set until the left button is released.
  bool in = PtInRect(ClientRect(), TPoint{X, Y});
  if (in != FPressed) {
    FPressed = in;
    Invalidate();
  }
}
void TSpeedButton::MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y) {
  if (Button == mbLeft) {
    FTracking = false;
    FPressed = false;
    Invalidate();
  }
  TStdControl::MouseUp(Button, Shift, X, Y);
}

void TSpeedButton::Paint() {
  TCanvas& c = Prepared();
  TRect r = ClientRect();
  bool down = FDown || FPressed;
  if (FFlat)
    theme::FlatButtonFace(c, r, down, MouseInControl() && Enabled());
  else
    theme::ButtonFace(c, r, down, false);
  int off = down ? 1 : 0;
  int gw = FGlyph.Empty() ? 0 : FGlyph.Width(), gh = FGlyph.Empty() ? 0 : FGlyph.Height();
  TSize e = Caption().empty() ? TSize{} : theme::TextSize(c, Caption(), 0);
  int gap = gw && e.cx ? 4 : 0;
  // Glyph, gap and caption are centred as one block. A 16-pixel glyph alone on a 23-pixel face
  // starts at (23 - 16) / 2 = 3, or at 4 when sunken.
  int x = (r.Width() - gw - gap - e.cx) / 2 + off, y = (r.Height() - gh) / 2 + off;
  if (gw) {
    TColor key = FGlyph.GetPixel(0, gh - 1);
    TColor shadow = ColorToRGB(clBtnShadow), hi = ColorToRGB(clBtnHighlight);
    for (int gy = 0; gy < gh; ++gy)
      for (int gx = 0; gx < gw; ++gx) {
        TColor p = FGlyph.GetPixel(gx, gy);
        if (p == key) continue;
        if (Enabled()) {
          c.SetPixels(x + gx, y + gy, p);
        } else {
          // Disabled: the dark parts embossed, the light parts dropped.
          int lum = (GetRValue(p) * 21 + GetGValue(p) * 71 + GetBValue(p) * 7) / 100;
          // The weights add up to 99, so white gives 252 and is dropped.
          if (lum < 192) {
            // The highlight is drawn first: if the pixel to the lower right is dark too, its
            // shadow comes later in the scan and covers it, which leaves highlights along the
            // lower right edges.
            c.SetPixels(x + gx + 1, y + gy + 1, hi);
            c.SetPixels(x + gx, y + gy, shadow);
          }
        }
      }
  }
  if (e.cx) theme::Text(c, TRect{x + gw + gap, off, r.Right, r.Bottom + off}, Caption(), dtVCenter, Enabled());
}

}  // namespace vx
