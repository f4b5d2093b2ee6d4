// Selections made with the mouse: rectangles with grips (miSelect, and
// miSelectZoom for zoom-to-rectangle), lassos by clicks or freehand
// (miSelectPolygon), ellipses and circles from the centre (miSelectCircle),
// the rubber band of a lasso and auto-scroll past the drawn area.
#include <vexora/views/VexoraView.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <numbers>

#include <vexora/foundation/VxGeometry.h>
#include <vexora/platform/core/Num.h>
#include <vexora/platform/ui/Screen.h>

namespace vx {

namespace {
// The mouse handlers work in client coordinates whatever SelectionBase says.
class TClientBase {
 public:
  explicit TClientBase(TVexoraView* V) : FView(V), FOld(V->SelectionBase()) { V->SetSelectionBase(vxsbClientArea); }
  ~TClientBase() { FView->SetSelectionBase(FOld); }
  TClientBase(const TClientBase&) = delete;
  TClientBase& operator=(const TClientBase&) = delete;

 private:
  TVexoraView* FView;
  TVXSelectionBase FOld;
};

constexpr TVXMouseInteract kRectModes = static_cast<TVXMouseInteract>(MI(miSelect) | MI(miSelectZoom));
constexpr TVXMouseInteract kSelectModes =
    static_cast<TVXMouseInteract>(kRectModes | MI(miSelectPolygon) | MI(miSelectCircle));

int Overshoot(int P, int Start, int Len) {
  if (P < Start) return P - Start;
  if (P > Start + Len - 1) return P - (Start + Len - 1);
  return 0;
}
}  // namespace

TPoint TVexoraView::ClampToDrawn(int X, int Y) const {
  return TPoint{std::max(FOffsetX, std::min(X, FOffsetX + FDrawWidth - 1)),
                std::max(FOffsetY, std::min(Y, FOffsetY + FDrawHeight - 1))};
}

TPoint TVexoraView::PointerOnScreen() const { return Screen().CursorPos(); }

bool TVexoraView::AutoScroll() {
  // One step for each drag step (and timer tick while the pointer stays
  // outside): the view keeps answering instead of running to the far edge
  // in one go.
  TPoint p = ScreenToClient(PointerOnScreen());
  const int dx = Overshoot(p.X, FOffsetX, FDrawWidth), dy = Overshoot(p.Y, FOffsetY, FDrawHeight);
  if (dx == 0 && dy == 0) return false;
  const int ox = FViewX, oy = FViewY;
  SetViewXY(static_cast<int>(std::clamp<int64_t>(int64_t(ox) + dx, 0, INT32_MAX)),
            static_cast<int>(std::clamp<int64_t>(int64_t(oy) + dy, 0, INT32_MAX)));
  if (FViewX == ox && FViewY == oy) return false;
  // The press point stays on the same image point.
  FPressX -= FViewX - ox;
  FPressY -= FViewY - oy;
  SubMouseMoveScroll(dx, dy);
  return true;
}

void TVexoraView::DrawRubberBand() {
  if (!FPolySelecting || SelPoly().Points.empty() || FLockCount > 0 || !HandleAllocated()) return;
  TCanvas* c = Canvas();
  TCanvasSaver keep(*c);
  c->Pen()->SetStyle(psSolid);
  c->Pen()->SetWidth(1);
  c->Pen()->SetMode(pmNot);
  TPoint v = PolyToClient(SelPoly().Points.back());
  c->MoveTo(FLastX, FLastY);
  c->LineTo(v.X, v.Y);
  FBandDrawn = !FBandDrawn;
}

void TVexoraView::SelectionDown(TMouseButton Button, TShiftState Shift, int X, int Y) {
  if (Button != mbLeft || !(FMouseInteract & kSelectModes)) return;
  TClientBase base(this);
  if (FMouseInteract & kRectModes) {
    FResizingGrip = GetResizingGrip(X, Y);
    FMovingGrip = GetMovingGrip(X, Y);
    if (FResizingGrip < 0 && FMovingGrip < 0) {
      FRectSelecting = true;
      Changing();
    }
  } else if (FMouseInteract & MI(miSelectPolygon)) {
    if (!FPolySelecting) {
      // The second press of a double click that closed the lasso starts nothing.
      if (Shift & ssDouble) return;
      DeSelect();
    } else if (!(Shift & ssDouble) && SelPoly().Count() >= 3) {
      // A click on the first vertex closes the lasso.
      TPoint f = PolyToClient(SelPoly().Points.front());
      if (std::abs(X - f.X) <= 3 && std::abs(Y - f.Y) <= 3) {
        FPolySelecting = false;
        FBandDrawn = false;
        if (FLockCount == 0) Paint();
        DrawAnimPolygons();
        Changing();
        return;
      }
    }
    if ((Shift & ssCtrl) && SelPoly().Count() > 0) {
      TPoint l = PolyToClient(SelPoly().Points.back());
      algo::CastPolySelCC(l.X, l.Y, X, Y);
    }
    FLastX = X;
    FLastY = Y;
    AddSelPoint(X, Y);
    FPolySelecting = true;
    Changing();
  } else if (FMouseInteract & MI(miSelectCircle)) {
    if (!FCircleSelecting) DeSelect();
    FCircleSelecting = true;
    SelPoly().Visible = true;
    Changing();
  }
}

void TVexoraView::SelectionDrag(TShiftState Shift, int X, int Y) {
  TClientBase base(this);
  TPoint c = ClampToDrawn(X, Y);
  X = c.X;
  Y = c.Y;
  if (FMouseInteract & kRectModes) {
    if (FResizingGrip >= 0) {
      AutoScroll();
      FResizingGrip = SelectResizeEx(FResizingGrip, X, Y);
      Changing();
    } else if (FMovingGrip >= 0) {
      AutoScroll();
      FMovingGrip = SelectMoveEx(FMovingGrip, X - FPressX, Y - FPressY);
      Changing();
    } else if (FRectSelecting) {
      AutoScroll();
      if (XScr2Bmp(FPressX) == XScr2Bmp(X) || YScr2Bmp(FPressY) == YScr2Bmp(Y)) {
        // Back on the press row or column: no rectangle, and none left over.
        if (FSelected) DeSelect();
        FRectSelecting = true;
      } else {
        Select(FPressX, FPressY, X, Y);
      }
      Changing();
    }
  } else if ((FMouseInteract & MI(miSelectPolygon)) && FPolySelecting) {
    AutoScroll();
    // Freehand: the vertices follow the pointer, so no rubber band.
    FNoRubberBand = true;
    if (FLockCount == 0) Paint();
    FNoRubberBand = false;
    FLastX = X;
    FLastY = Y;
    AnimPolygonAddPtEx(FSelPolyId, XScr2Bmp(X), YScr2Bmp(Y));
    AnimationTick(this);
    Changing();
  } else if ((FMouseInteract & MI(miSelectCircle)) && FCircleSelecting) {
    AutoScroll();
    LockPaint();  // one repaint for the whole step
    AnimPolygonClear(FSelPolyId);
    int64_t rx = std::llabs(int64_t(FPressX) - X), ry = std::llabs(int64_t(FPressY) - Y);
    if (Shift & ssCtrl) rx = ry = std::max(rx, ry);
    const double twoPi = 2 * std::numbers::pi;
    // n is 0 for a radius of 0 in either direction: no points, no division.
    const int n = Trunc(static_cast<double>(std::min(rx, ry)) * twoPi) / 4;
    for (int i = 0; i < n; ++i) {
      const double a = (twoPi / n) * i;
      AnimPolygonAddPtEx(FSelPolyId, XScr2Bmp(Trunc(std::cos(a) * static_cast<double>(rx) + FPressX)),
                         YScr2Bmp(Trunc(std::sin(a) * static_cast<double>(ry) + FPressY)));
    }
    NPUnLockPaint();
    if (FLockCount == 0) Paint();
    AnimationTick(this);
    Changing();
  }
}

void TVexoraView::PolygonHover(TShiftState Shift, int X, int Y) {
  TClientBase base(this);
  if (FBandDrawn) DrawRubberBand();  // erase: the band is drawn inverted
  TPoint c = ClampToDrawn(X, Y);
  X = c.X;
  Y = c.Y;
  if ((Shift & ssCtrl) && SelPoly().Count() > 0) {
    TPoint l = PolyToClient(SelPoly().Points.back());
    algo::CastPolySelCC(l.X, l.Y, X, Y);
  }
  FLastX = X;
  FLastY = Y;
  if (!FBandDrawn) DrawRubberBand();
  Changing();
}

void TVexoraView::SelectionCursor(int X, int Y) {
  TCursor c;
  switch (GetResizingGrip(X, Y)) {
    case 0:
    case 2:
      c = 1786;
      break;
    case 1:
    case 3:
      c = 1788;
      break;
    case 4:
    case 5:
      c = 1789;
      break;
    case 6:
    case 7:
      c = 1787;
      break;
    default: {
      // GetMovingGrip remembers the start rectangle; a hover must not move it.
      const int sx1 = FStartX1, sy1 = FStartY1, sx2 = FStartX2, sy2 = FStartY2;
      const bool inside = GetMovingGrip(X, Y) == 0;
      FStartX1 = sx1;
      FStartY1 = sy1;
      FStartX2 = sx2;
      FStartY2 = sy2;
      c = inside ? 1790 : FCursorProp;
    }
  }
  TVXView::SetCursor(c);
}

void TVexoraView::SelectionUp(TMouseButton Button, TShiftState, int X, int Y, bool ZoomOrScroll) {
  if (Button != mbLeft) return;
  FSelDragging = false;
  TClientBase base(this);
  if (ZoomOrScroll) {
    // A zoom click or a scroll took the release: the press's drag ends quietly.
    FRectSelecting = FCircleSelecting = false;
    FResizingGrip = FMovingGrip = -1;
    return;
  }
  TPoint c = ClampToDrawn(X, Y);
  // A click without a drag leaves no rectangle.
  const bool zero = FRectSelecting && (XScr2Bmp(FPressX) == XScr2Bmp(c.X) || YScr2Bmp(FPressY) == YScr2Bmp(c.Y));
  if (FMouseInteract & MI(miSelectZoom)) {
    if (zero && FSelected) DeSelect();
    FRectSelecting = false;
    FResizingGrip = FMovingGrip = -1;
    ZoomSelection();
  } else if (FMouseInteract & MI(miSelect)) {
    if (zero && FSelected) DeSelect();
    FRectSelecting = false;
    FResizingGrip = FMovingGrip = -1;
    // The grips come back with the drag's end.
    DrawAnimPolygons();
    if (OnSelectionChange) OnSelectionChange(this);
  } else if (FMouseInteract & MI(miSelectCircle)) {
    FCircleSelecting = false;
    // An ellipse of radius 0 (or one or two points) is no selection.
    if (FSelected && !SelectionExists()) DeSelect();
  }
}

void TVexoraView::DblClick() {
  TVXView::DblClick();
  if (!FPolySelecting || !(FMouseInteract & MI(miSelectPolygon))) return;
  // The double click's second press appended a copy of the last vertex.
  if (FBandDrawn) DrawRubberBand();
  SelPoly().DropLast();
  FPolySelecting = false;
  FBandDrawn = false;
  if (!SelectionExists()) {
    DeSelect();
    return;
  }
  if (FLockCount == 0) Paint();
  DrawAnimPolygons();
}

void TVexoraView::PaintWindow() {
  TVXView::PaintWindow();
  // A repaint by the window system brings the outlines back at once rather
  // than at the next tick.
  if (!Designing()) DrawAnimPolygons();
}

}  // namespace vx
