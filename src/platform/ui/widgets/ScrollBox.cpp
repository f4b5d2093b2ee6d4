/*
 * Scrolls by moving the child controls themselves, with FPos holding the offset already applied to
 * them. UpdateScrollRange measures the children, shows or hides the bars and ends in ScrollTo,
 * which clamps the offset. Scroll messages and the wheel lead to ScrollTo too.
 */
#include <vexora/platform/ui/widgets/ScrollBox.h>

#include <algorithm>

namespace vx {

TScrollBox::TScrollBox(TComponent* AOwner) : TStdControl(AOwner) {
  FControlStyle |= csAcceptsControls;
  SetBounds(0, 0, 185, 41);
}

void TScrollBox::CreateParams(TCreateParams& P) {
  TStdControl::CreateParams(P);
  P.ExStyle |= wsexClientEdge;
}

TPoint TScrollBox::Extent() const {
  // Children stand at (position - scroll offset); their extent in content coordinates.
  TPoint e{};
  for (int i = 0; i < ControlCount(); ++i) {
    TControl* c = Controls(i);
    if (!c->Visible()) continue;
    // Adding the offset undoes the scroll: a child at -20, 100 wide, with offset 50 reaches to
    // 130.
    e.X = std::max(e.X, c->Left() + c->Width() + FPos.X);
    e.Y = std::max(e.Y, c->Top() + c->Height() + FPos.Y);
  }
  return e;
}

void TScrollBox::UpdateScrollRange() {
  // Showing a bar can change the client size and come back here through Resize; the flag stops
  // that.
  if (FUpdating) return;
  FUpdating = true;
  TPoint e = Extent();
  // Showing one bar takes room and may make the other necessary.
  for (int pass = 0; pass < 2; ++pass) {
    ShowScrollBar(sbHorizontal, e.X > ClientWidth());
    ShowScrollBar(sbVertical, e.Y > ClientHeight());
  }
  // Content 300 wide in a client width of 100 gives 0 to 299 with a page of 100; the last page
  // starts at 200, which is also the limit in ScrollTo.
  SetScrollRange(sbHorizontal, 0, std::max(0, e.X - 1), false);
  SetScrollPage(sbHorizontal, std::max(1, ClientWidth()), false);
  SetScrollRange(sbVertical, 0, std::max(0, e.Y - 1), false);
  SetScrollPage(sbVertical, std::max(1, ClientHeight()), false);
  FUpdating = false;
  // Brings the offset back into range when the content has shrunk or the box has grown.
  ScrollTo(FPos.X, FPos.Y);
}

void TScrollBox::ScrollTo(int X, int Y) {
  // Measured before FPos changes, while the children still stand at the old offset.
  TPoint e = Extent();
  X = std::clamp(X, 0, std::max(0, e.X - ClientWidth()));
  Y = std::clamp(Y, 0, std::max(0, e.Y - ClientHeight()));
  int dx = X - FPos.X, dy = Y - FPos.Y;
  FPos = TPoint{X, Y};
  SetScrollPos(sbHorizontal, X, true);
  SetScrollPos(sbVertical, Y, true);
  if (!dx && !dy) return;
  for (int i = 0; i < ControlCount(); ++i) {
    TControl* c = Controls(i);
    // Aligned children stay put, since their place comes from the alignment and not from the
    // offset.
    if (c->Align() == alNone) c->SetBounds(c->Left() - dx, c->Top() - dy, c->Width(), c->Height());
  }
  Invalidate();
}

void TScrollBox::Resize() {
  TStdControl::Resize();
  UpdateScrollRange();
}

void TScrollBox::Paint() {
  // Picks up children that were moved, resized or hidden since the last pass.
  UpdateScrollRange();
  TCanvas& c = Prepared();
  theme::Fill(c, ClientRect(), BackColor());
}

void TScrollBox::WndProc(TMessage& M) {
  if (M.Msg == wmVScroll || M.Msg == wmHScroll) {
    bool v = M.Msg == wmVScroll;
    int pos = v ? FPos.Y : FPos.X, page = v ? ClientHeight() : ClientWidth();
    switch (static_cast<TScrollCode>(M.WParam)) {
      case scLineUp: pos -= 16; break;
      case scLineDown: pos += 16; break;
      case scPageUp: pos -= page; break;
      case scPageDown: pos += page; break;
      case scTrack:
      case scPosition: pos = static_cast<int>(M.LParam); break;
      case scTop: pos = 0; break;
      // Far past any usual content; ScrollTo cuts it to the end.
      case scBottom: pos = 1 << 30; break;
      default: return;
    }
    if (v)
      ScrollTo(FPos.X, pos);
    else
      ScrollTo(pos, FPos.Y);
    return;
  }
  TStdControl::WndProc(M);
}

bool TScrollBox::DoMouseWheel(TShiftState Shift, int WheelDelta, TPoint MousePos) {
  if (TStdControl::DoMouseWheel(Shift, WheelDelta, MousePos)) return true;
  // One notch of 120 moves 48 pixels, and a positive delta scrolls up.
  ScrollTo(FPos.X, FPos.Y - WheelDelta / 120 * 48);
  return true;
}

}  // namespace vx
