/*
 * Turns mouse, Space and accelerator input into a pressed look and clicks. FTracking and
 * FSpaceDown remember a press in progress, FPressed is the drawn state, and losing focus or a
 * cancel-mode message resets all three.
 */
#include <vexora/platform/ui/widgets/Button.h>

namespace vx {

TButton::TButton(TComponent* AOwner) : TStdControl(AOwner) {
  SetBounds(0, 0, 75, 25);
  SetTabStop(true);
}

void TButton::SetDefault(bool v) {
  FDefault = v;
  Invalidate();
}

void TButton::Click() {
  // The result is set before the base click runs, so code called from there can still change it. A
  // top level that is not a TForm is left alone.
  if (FModalResult != mrNone)
    if (auto* f = dynamic_cast<TForm*>(TopLevel())) f->SetModalResult(FModalResult);
  TStdControl::Click();
}

bool TButton::AccelPressed() {
  if (!CanFocus()) return false;
  SetFocus();
  Click();
  return true;
}

void TButton::SetPressed(bool v) {
  if (v == FPressed) return;
  FPressed = v;
  Invalidate();
}

void TButton::MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) {
  TStdControl::MouseDown(Button, Shift, X, Y);
  if (Button != mbLeft) return;
  FTracking = true;
  SetPressed(true);
}

void TButton::MouseMove(TShiftState Shift, int X, int Y) {
  TStdControl::MouseMove(Shift, X, Y);
  // Dragging off the button raises it and dragging back lowers it again, while the press is
  // tracked.
  if (FTracking) SetPressed(PtInRect(ClientRect(), TPoint{X, Y}));
}

void TButton::MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y) {
  if (Button == mbLeft) {
    FTracking = false;
    SetPressed(false);
  }
  TStdControl::MouseUp(Button, Shift, X, Y);
}

void TButton::KeyDown(int& Key, TShiftState Shift) {
  TStdControl::KeyDown(Key, Shift);
  if (Key == VK_SPACE) {
    FSpaceDown = true;
    SetPressed(true);
    Key = 0;
  }
}

void TButton::KeyUp(int& Key, TShiftState Shift) {
  TStdControl::KeyUp(Key, Shift);
  // Needs a Space press seen here first, so a release after focus was lost does not click. The
  // state is reset before Click, whose handlers then see the button up.
  if (Key == VK_SPACE && FSpaceDown) {
    FSpaceDown = false;
    SetPressed(false);
    Key = 0;
    Click();
  }
}

void TButton::WndProc(TMessage& M) {
  if (M.Msg == wmKillFocus || M.Msg == wmCancelMode) {
    FSpaceDown = false;
    FTracking = false;
    SetPressed(false);
  }
  TStdControl::WndProc(M);
}

void TButton::Paint() {
  TCanvas& c = Prepared();
  TRect r = ClientRect();
  theme::ButtonFace(c, r, FPressed, FDefault || Focused());
  TRect t = r;
  if (FPressed) {
    t.Left += 1;
    t.Top += 1;
    t.Right += 1;
    t.Bottom += 1;
  }
  theme::Text(c, t, Caption(), dtCenter | dtVCenter, Enabled());
  if (Focused()) theme::FocusRect(c, TRect{r.Left + 4, r.Top + 4, r.Right - 4, r.Bottom - 4});
}

}  // namespace vx
