/*
 * Draws a check box and turns clicks, Space and the accelerator into state changes. These inputs
 * all reach Click, which runs Toggle and SetState with FInClick set, so the click event is raised
 * once, after the new state is stored. SetState called from elsewhere raises it itself.
 */
#include <vexora/platform/ui/widgets/CheckBox.h>

#include <algorithm>

namespace vx {

TCheckBox::TCheckBox(TComponent* AOwner) : TStdControl(AOwner) {
  FParentColor = true;
  SetTabStop(true);
  FControlStyle &= ~csDoubleClicks;
  SetBounds(0, 0, 97, 17);
}

void TCheckBox::SetState(TCheckState s) {
  // Setting the current state again neither repaints nor raises a click.
  if (s == FState) return;
  FState = s;
  Invalidate();
  // A change made from code raises OnClick too, as the host toolkit's does;
  // the click that made it raises it once.
  if (!FInClick) TStdControl::Click();
}

void TCheckBox::Toggle() {
  switch (FState) {
    case cbUnchecked:
      SetState(cbChecked);
      break;
    case cbChecked:
      SetState(FAllowGrayed ? cbGrayed : cbUnchecked);
      break;
    case cbGrayed:
      SetState(cbUnchecked);
      break;
  }
}

void TCheckBox::Click() {
  FInClick = true;
  Toggle();
  FInClick = false;
  TStdControl::Click();
}

bool TCheckBox::AccelPressed() {
  if (!CanFocus()) return false;
  SetFocus();
  Click();
  return true;
}

void TCheckBox::KeyDown(int& Key, TShiftState Shift) {
  TStdControl::KeyDown(Key, Shift);
  if (Key == VK_SPACE) {
    FSpace = true;
    Key = 0;
  }
}

void TCheckBox::KeyUp(int& Key, TShiftState Shift) {
  TStdControl::KeyUp(Key, Shift);
  // FSpace shows that the press was seen here too; a release alone, its press made elsewhere, does
  // not toggle.
  if (Key == VK_SPACE && FSpace) {
    FSpace = false;
    Key = 0;
    Click();
  }
}

void TCheckBox::Paint() {
  TCanvas& c = Prepared();
  TRect r = ClientRect();
  theme::Fill(c, r, BackColor());
  // Centres a 13-pixel box: height 17 gives y = 2.
  int y = (r.Height() - 13) / 2;
  theme::CheckBox(c, 0, y, FState, Enabled());
  TSize e = theme::TextSize(c, Caption(), 0);
  TRect t{17, (r.Height() - e.cy) / 2, r.Right, (r.Height() - e.cy) / 2 + e.cy};
  theme::Text(c, t, Caption(), 0, Enabled(), clWindowText);
  if (Focused()) theme::FocusRect(c, TRect{t.Left - 1, t.Top - 1, std::min(r.Right, t.Left + e.cx + 1), t.Bottom + 1});
}

}  // namespace vx
