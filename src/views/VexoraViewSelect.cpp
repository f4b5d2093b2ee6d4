// The image view's selection.
#include <vexora/views/VexoraView.h>

#include <algorithm>

namespace vx {

void TVexoraView::Select(int X1, int Y1, int X2, int Y2) {
  if (X1 == X2 || Y1 == Y2) return;
  if (FSelectionBase == vxsbClientArea) {
    X1 = XScr2Bmp(X1);
    Y1 = YScr2Bmp(Y1);
    X2 = XScr2Bmp(X2);
    Y2 = YScr2Bmp(Y2);
  }
  FSelected = true;
  if (X1 > X2) std::swap(X1, X2);
  if (Y1 > Y2) std::swap(Y1, Y2);
  FSelPoly = {TPoint{X1, Y1}, TPoint{X2, Y1}, TPoint{X2, Y2}, TPoint{X1, Y2}};
}

void TVexoraView::AddSelPoint(int X, int Y) {
  if (FSelectionBase == vxsbClientArea) {
    X = XScr2Bmp(X);
    Y = YScr2Bmp(Y);
  }
  FSelected = true;
  FSelPoly.push_back(TPoint{X, Y});
}

void TVexoraView::DeSelect() {
  FSelected = false;
  FSelPoly.clear();
}

void TVexoraView::GetSelectionBox(int& X1, int& Y1, int& X2, int& Y2) const {
  X1 = Y1 = X2 = Y2 = 0;
  if (FSelPoly.empty()) return;
  X1 = X2 = FSelPoly[0].X;
  Y1 = Y2 = FSelPoly[0].Y;
  for (const TPoint& p : FSelPoly) {
    X1 = std::min(X1, p.X);
    X2 = std::max(X2, p.X);
    Y1 = std::min(Y1, p.Y);
    Y2 = std::max(Y2, p.Y);
  }
}

void TVexoraView::AnimationTick(TObject*) {
  if (FDelay > 0) {
    --FDelay;
    if (FDelay == 0) Update();
  }
}

}  // namespace vx
