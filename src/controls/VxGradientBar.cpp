/*
 * Draws a gradient from a table of 256 colours and lets the mouse pick one of them. The colour
 * setters rebuild the table, IndexAt turns a pixel into an entry for both painting and picking,
 * and GripPos goes from the picked entry back to a pixel. FColorIndex links these paths; it is
 * clamped wherever it is set, so the table can be indexed with it directly.
 */
#include <vexora/controls/VxGradientBar.h>

#include <vexora/controls/BufferedControl.h>

namespace vx {

TVXGradientBar::TVXGradientBar(TComponent* AOwner) : TCustomControl(AOwner) {
  FControlStyle |= csOpaque;
  BuildTable();
  SetBounds(0, 0, 40, 300);
}

// Entry k carries b + trunc(k × (e − b) / 255) on every channel, computed in
// integers so that entry 255 is exactly the end colour.
void TVXGradientBar::BuildTable() {
  TRGB b = TColor2TRGB(FBeginColor), e = TColor2TRGB(FEndColor);
  for (int k = 0; k < 256; ++k) {
    // The product is taken before the division to keep its precision, and falling channels
    // truncate towards zero too: from 200 to 100, entry 128 is 200 − 50 = 150.
    int r = b.r + k * (e.r - b.r) / 255;
    int g = b.g + k * (e.g - b.g) / 255;
    int bl = b.b + k * (e.b - b.b) / 255;
    FTable[static_cast<size_t>(k)] = RGB2TColor(r, g, bl);
  }
}

void TVXGradientBar::SetBeginColor(TColor c) {
  FBeginColor = c;
  BuildTable();
  Invalidate();
}

void TVXGradientBar::SetEndColor(TColor c) {
  FEndColor = c;
  BuildTable();
  Invalidate();
}

void TVXGradientBar::SetDirection(TVXGradientDir d) {
  FDirection = d;
  Invalidate();
}

void TVXGradientBar::SetMouseInteract(TVXMouseInteractGr m) {
  FMouseInteract = m;
  Invalidate();
}

void TVXGradientBar::SetColorIndex(int Index) {
  FColorIndex = ilimit(Index, 0, 255);
  Invalidate();
}

// A bar one pixel long shows entry 0 and holds its grip there.
int TVXGradientBar::IndexAt(int Pos) const {
  int last = Length() - 1;
  if (last <= 0) return 0;
  Pos = ilimit(Pos, 0, last);
  int along = FDirection == gdHorizontal ? Pos : last - Pos;
  // Both ends are hit exactly: in a bar 300 pixels long, last is 299 and along 299 gives 255.
  return static_cast<int>(static_cast<int64_t>(along) * 255 / last);
}

int TVXGradientBar::GripPos() const {
  int last = imax(Length() - 1, 0);
  auto along = static_cast<int>(static_cast<int64_t>(FColorIndex) * last / 255);
  return FDirection == gdHorizontal ? along : last - along;
}

bool TVXGradientBar::GripShown() const {
  return !HasState(csDesigning) && (FMouseInteract & MIG(migDragGrip));
}

void TVXGradientBar::Paint() {
  TCanvas* c = Canvas();
  int W = ClientWidth(), H = ClientHeight();
  int n = Length();
  if (FDirection == gdVertical) {
    for (int p = 0; p < n; ++p) c->PaintSpan(p, 0, W, FTable[static_cast<size_t>(IndexAt(p))], pmCopy);
  } else {
    // Columns that show the same entry (a bar wider than 256) make one span.
    for (int p = 0; p < n;) {
      int k = IndexAt(p), q = p + 1;
      while (q < n && IndexAt(q) == k) ++q;
      for (int y = 0; y < H; ++y) c->PaintSpan(y, p, q, FTable[static_cast<size_t>(k)], pmCopy);
      p = q;
    }
  }
  if (!GripShown() || n <= 0) return;
  int g = GripPos();
  if (FDirection == gdHorizontal)
    InvertFrame(*c, g - 3, 0, g + 4, H);
  else
    InvertFrame(*c, 0, g - 3, W, g + 4);
}

void TVXGradientBar::Pick(int X, int Y) {
  FColorIndex = IndexAt(FDirection == gdHorizontal ? X : Y);
  // The index is set before the handler runs, so GetColor already gives the new colour there; a
  // change the handler makes is covered by the repaint that follows.
  if (OnChange) OnChange(this);
  Invalidate();
}

void TVXGradientBar::MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) {
  TCustomControl::MouseDown(Button, Shift, X, Y);
  if (Button != mbLeft || !(FMouseInteract & MIG(migDragGrip))) return;
  FDragging = true;
  Pick(X, Y);
}

void TVXGradientBar::MouseMove(TShiftState Shift, int X, int Y) {
  TCustomControl::MouseMove(Shift, X, Y);
  // The option is tested again because it may be switched off during a drag.
  if (FDragging && (Shift & ssLeft) && (FMouseInteract & MIG(migDragGrip))) Pick(X, Y);
}

void TVXGradientBar::MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y) {
  TCustomControl::MouseUp(Button, Shift, X, Y);
  if (Button == mbLeft) FDragging = false;
}

}  // namespace vx
