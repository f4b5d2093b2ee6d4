/*
 * A colour picker: a square with saturation running right and value running up, and a hue bar
 * beside it. Hue, saturation and value are kept in step with the RGB and TColor forms of the same
 * colour. Two inverted frames, the grips, mark the current choice; code that alters the picture or
 * the values first calls RemoveGrips and ends with DrawGrips. Dragging goes through ApplyPoint,
 * the one place that fires OnChange, so setting a colour from code raises no event.
 */
#include <vexora/controls/HsvBox.h>

#include <vexora/platform/core/Num.h>
#include <vexora/proc/ColorAdjust.h>

namespace vx {

// Degenerate sizes (a box narrower than its bar and gap, or one pixel high)
// leave some parts without pixels; the divisors below never reach zero so
// such a box still picks a defined colour.
namespace {
// At the default width of 105 the square takes columns 0 to 79, the gap 80 to 84 and the bar 85 to
// 104.
int AreaWidth(int W) { return W - 25; }     // columns of the square
int AreaLast(int W) { return W - 26; }      // its last column
int BarLeft(int W) { return W - 20; }
}  // namespace

THSVBox::THSVBox(TComponent* AOwner) : TBufferedControl(AOwner) {
  SetBounds(0, 0, 105, 105);
}

// To be called after any change to FHue, FSat or FVal; SetRGB goes the other way.
void THSVBox::ColorFromHSV() {
  algo::HSV2RGB(FRGB, FHue, FSat, FVal);
  FColor = TRGB2TColor(FRGB);
}

void THSVBox::SetHue(int v) {
  RemoveGrips();
  // Held at the ends, not wrapped: 360 becomes 359, not 0. The square is redrawn below because its
  // colours depend on the hue, which saturation and value changes do not affect.
  FHue = ilimit(v, 0, 359);
  ColorFromHSV();
  DrawArea();
  DrawGrips();
  Invalidate();
}

void THSVBox::SetSat(int v) {
  RemoveGrips();
  FSat = ilimit(v, 0, 99);
  ColorFromHSV();
  DrawGrips();
  Invalidate();
}

void THSVBox::SetVal(int v) {
  RemoveGrips();
  FVal = ilimit(v, 0, 99);
  ColorFromHSV();
  DrawGrips();
  Invalidate();
}

void THSVBox::SetBackground(TColor c) {
  FBackground = c;
  Redraw();
  Invalidate();
}

void THSVBox::SetRGB(uint8_t Red, uint8_t Green, uint8_t Blue) {
  RemoveGrips();
  FRGB = CreateRGB(Red, Green, Blue);
  algo::RGB2HSV(FRGB, FHue, FSat, FVal);
  FColor = TRGB2TColor(FRGB);
  DrawArea();
  DrawGrips();
  Invalidate();
}

void THSVBox::SetColor(TColor c) {
  TRGB v = TColor2TRGB(c);
  SetRGB(v.r, v.g, v.b);
  // Puts back the exact value passed in, since the trip through TRGB may not reproduce it.
  FColor = c;
}

// ------------------------------------------------------------------ drawing

void THSVBox::Redraw() {
  // Clears FGrips even if DrawGrips then finds no pixels to draw on. Whatever this inverts in a
  // resized picture is painted over by the next three calls.
  RemoveGrips();
  DrawHueBar();
  DrawArea();
  DrawGap();
  DrawGrips();
}

void THSVBox::DrawHueBar() {
  TBitmap& b = Pic();
  int W = b.Width(), H = b.Height();
  int x0 = imax(BarLeft(W), 0);
  if (H <= 0 || x0 >= W) return;
  for (int y = 0; y < H; ++y) {
    int yb = H - 1 - y;
    TRGB c;
    // Hue 0 is at the bottom; with 105 rows the top one gets 104 * 360 / 105 = 356.
    algo::HSV2RGB(c, yb * 360 / H, 99, 99);
    uint8_t* row = b.Scanline(y) + 3 * x0;
    for (int x = x0; x < W; ++x, row += 3) {
      row[0] = c.b;
      row[1] = c.g;
      row[2] = c.r;
    }
  }
}

void THSVBox::DrawArea() {
  TBitmap& b = Pic();
  int W = b.Width(), H = b.Height(), aw = AreaWidth(W);
  if (H <= 0 || aw <= 0) return;
  for (int y = 0; y < H; ++y) {
    int val = (H - 1 - y) * 100 / H;
    uint8_t* row = b.Scanline(y);
    for (int x = 0; x < aw; ++x, row += 3) {
      TRGB c;
      algo::HSV2RGB(c, FHue, x * 100 / aw, val);
      row[0] = c.b;
      row[1] = c.g;
      row[2] = c.r;
    }
  }
}

void THSVBox::DrawGap() {
  TBitmap& b = Pic();
  int W = b.Width();
  TCanvas& c = PicCanvas();
  c.Brush()->SetStyle(bsSolid);
  c.Brush()->SetColor(FBackground);
  c.FillRect(TRect{imax(AreaWidth(W), 0), 0, imax(BarLeft(W), 0), b.Height()});
}

void THSVBox::RemoveGrips() {
  // Inverting twice restores the pixels, so this must repeat the stored positions exactly, and
  // only while the frames are there; otherwise it would draw them.
  if (!FGrips) return;
  FGrips = false;
  int W = Pic().Width();
  InvertFrame(PicCanvas(), BarLeft(W), FHueGripY - 2, W, FHueGripY + 3);
  InvertFrame(PicCanvas(), FAreaGripX - 3, FAreaGripY - 3, FAreaGripX + 3, FAreaGripY + 3);
}

void THSVBox::DrawGrips() {
  int W = Pic().Width(), H = Pic().Height();
  if (W <= 0 || H <= 0) return;
  // With 105 rows, hue 359 lands on row 0 and hue 0 on row 104, matching the bar's direction.
  FHueGripY = Round((H - 1) * (359 - FHue) / 360.0);
  FAreaGripX = Round(FSat / 99.0 * imax(AreaLast(W), 0));
  FAreaGripY = H - 1 - Round((H - 1) * FVal / 99.0);
  InvertFrame(PicCanvas(), BarLeft(W), FHueGripY - 2, W, FHueGripY + 3);
  InvertFrame(PicCanvas(), FAreaGripX - 3, FAreaGripY - 3, FAreaGripX + 3, FAreaGripY + 3);
  FGrips = true;
}

// -------------------------------------------------------------------- mouse

void THSVBox::MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) {
  TBufferedControl::MouseDown(Button, Shift, X, Y);
  if (Button != mbLeft) return;
  int W = ClientWidth();
  // The part pressed stays the drag target until release, so a pointer that leaves the square is
  // clamped to its edge and does not start changing the hue. A press in the gap does nothing.
  if (X < AreaWidth(W))
    FDrag = dArea;
  else if (X >= BarLeft(W))
    FDrag = dHue;
  else
    FDrag = dNone;
  if (FDrag != dNone) ApplyPoint(X, Y);
}

void THSVBox::MouseMove(TShiftState Shift, int X, int Y) {
  TBufferedControl::MouseMove(Shift, X, Y);
  if (FDrag != dNone && (Shift & ssLeft)) ApplyPoint(X, Y);
}

void THSVBox::MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y) {
  TBufferedControl::MouseUp(Button, Shift, X, Y);
  if (Button == mbLeft) FDrag = dNone;
}

void THSVBox::ApplyPoint(int X, int Y) {
  int W = Pic().Width(), H = Pic().Height();
  if (W <= 0 || H <= 0) return;
  int lastRow = H - 1;
  Y = ilimit(Y, 0, lastRow);
  double fy = lastRow > 0 ? static_cast<double>(Y) / lastRow : 0.0;
  RemoveGrips();
  if (FDrag == dArea) {
    int last = imax(AreaLast(W), 0);
    X = ilimit(X, 0, last);
    // In a box of the default size, X = 40 gives 40 / 79 * 99, rounded to 50.
    FSat = ilimit(last > 0 ? Round(static_cast<double>(X) / last * 99) : 0, 0, 99);
    FVal = ilimit(99 - Round(fy * 99), 0, 99);
  } else {
    FHue = ilimit(359 - Round(fy * 359), 0, 359);
    DrawArea();
  }
  ColorFromHSV();
  DrawGrips();
  // Fired once the colour and the off-screen picture are up to date, so a handler reads the new
  // values. It also fires when the point yields the same colour as before.
  if (OnChange) OnChange(this);
  Invalidate();
}

}  // namespace vx
