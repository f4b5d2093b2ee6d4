/*
 * Resize keeps the off-screen picture at the client size and has the subclass redraw it, Paint
 * only copies it, and two helpers serve drawing and layout.
 */
#include <vexora/controls/BufferedControl.h>

#include <cstdint>
#include <cstdlib>

namespace vx {

TBufferedControl::TBufferedControl(TComponent* AOwner) : TCustomControl(AOwner) {
  FControlStyle |= csOpaque;
}

void TBufferedControl::Paint() { Canvas()->Draw(0, 0, &FPicture); }

void TBufferedControl::Resize() {
  TCustomControl::Resize();
  if (FPicture.Width() == ClientWidth() && FPicture.Height() == ClientHeight()) return;
  FPicture.SetSize(ClientWidth(), ClientHeight());
  Redraw();
  Invalidate();
}

void InvertFrame(TCanvas& C, int X1, int Y1, int X2, int Y2) {
  TCanvasSaver keep(C);
  C.Pen()->SetMode(pmNot);
  C.Pen()->SetStyle(psSolid);
  C.Pen()->SetWidth(1);
  C.Brush()->SetStyle(bsClear);
  C.Rectangle(X1, Y1, X2, Y2);
}

int FontPixelHeight(const TFont& F) {
  // Widened to 64 bits first, because the absolute value of the lowest int does not fit in an int.
  int64_t h = std::llabs(static_cast<int64_t>(F.Height()));
  return static_cast<int>(h > 4096 ? 4096 : h);
}

}  // namespace vx
