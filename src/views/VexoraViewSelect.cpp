// The image view's selection: the selection polygon and the other animated
// polygons, their dashed outlines and grips, the grip hit tests and drag
// steps, and the copy of the selected pixels.
#include <vexora/views/VexoraView.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>

#include <vexora/foundation/VxGeometry.h>
#include <vexora/imaging/Primitives.h>
#include <vexora/platform/core/Num.h>

namespace vx {

// Keeps the view's outlined polygons in bitmap coordinates and draws them over the window as
// moving dashes. One of them, found through FSelPolyId, is the selection; the rectangle, lasso and
// ellipse tools all end up adding points to it. AnimationTick shifts the dash phase and redraws,
// while Paint restores the picture beneath when an outline has to vanish. Resizing and moving
// start with a grip test, whose result is passed to SelectResizeEx or SelectMoveEx, and both
// rebuild the rectangle through SetSelRect. A raised FLockCount holds back the painting but not
// the changes to the polygons.
extern int gWindowSerial;

namespace {
// Shared by all views and atomic, so views on different threads get different ids. It starts at 1
// because AnimPolygon treats 0 and below as no polygon.
std::atomic<TVXAnimPolygonId> gNextPolygonId{1};

// Vertices and client positions stay within ±2^29, so that box sizes, grip
// rectangles and drag offsets never overflow an int.
constexpr int64_t kCoordLimit = int64_t(1) << 29;
// Takes 64 bits so that callers can add offsets before the value is narrowed: 2,000,000,000 comes
// back as 536,870,912.
int SatCoord(int64_t v) { return static_cast<int>(std::clamp(v, -kCoordLimit, kCoordLimit)); }

// Dash position p (0 … 5): the first three pixels take Color1.
constexpr int kDashPeriod = 6;

// The dash counter runs on by the number of pixels the line walk takes
// from a to b (its end left out), visible or not.
void Advance(int64_t& Counter, TPoint a, TPoint b) {
  // The longer axis sets the number of steps: (0, 0) to (10, 4) adds 10, so with phase 0 the next
  // edge starts at dash position 10 % 6 = 4. Widening before the subtraction avoids overflow.
  Counter += std::max(std::llabs(static_cast<int64_t>(b.X) - a.X), std::llabs(static_cast<int64_t>(b.Y) - a.Y));
}
}  // namespace

// ------------------------------------------------------------ the polygon

void TVXAnimPolygon::Append(int X, int Y) {
  X = SatCoord(X);
  Y = SatCoord(Y);
  // Room grows by 64 points at a time, since a freehand lasso adds one for each drag step. Growth
  // may move the array, so a pointer from GetPolySelArray does not outlive an added point.
  if (Points.size() % 64 == 0) Points.reserve(Points.size() + 64);
  Points.push_back(TPoint{X, Y});
  if (Points.size() == 1) {
    // The box follows the points from the first one on, never stale.
    X1 = X2 = X;
    Y1 = Y2 = Y;
    return;
  }
  X1 = std::min(X1, X);
  X2 = std::max(X2, X);
  Y1 = std::min(Y1, Y);
  Y2 = std::max(Y2, Y);
}

void TVXAnimPolygon::Clear() {
  // Swapping with an empty vector gives the memory back, which clear() would not do.
  std::vector<TPoint>().swap(Points);
  X1 = Y1 = X2 = Y2 = 0;
}

// The removed point may have been the one that held an edge of the box, so the box is worked out
// anew from the points that remain. With none left it is all zeros.
void TVXAnimPolygon::DropLast() {
  if (Points.empty()) return;
  Points.pop_back();
  X1 = Y1 = X2 = Y2 = 0;
  if (Points.empty()) return;
  X1 = X2 = Points[0].X;
  Y1 = Y2 = Points[0].Y;
  for (const TPoint& p : Points) {
    X1 = std::min(X1, p.X);
    X2 = std::max(X2, p.X);
    Y1 = std::min(Y1, p.Y);
    Y2 = std::max(Y2, p.Y);
  }
}

bool TVXAnimPolygon::IsRectangle() const { return algo::IsRectangle(Points.data(), Count()); }

// ------------------------------------------------------- animated polygons

TVXAnimPolygon* TVexoraView::AnimPolygon(TVXAnimPolygonId Id) {
  if (Id <= 0) return nullptr;
  for (auto& p : FPolygons)
    if (p->Id == Id) return p.get();
  return nullptr;
}

const TVXAnimPolygon* TVexoraView::AnimPolygon(TVXAnimPolygonId Id) const {
  return const_cast<TVexoraView*>(this)->AnimPolygon(Id);
}

TVXAnimPolygonId TVexoraView::AnimPolygonNew(TColor Color1, TColor Color2, bool Animated, bool Sizeable) {
  auto p = std::make_unique<TVXAnimPolygon>();
  p->Id = gNextPolygonId.fetch_add(1);
  p->Color1 = Color1;
  p->Color2 = Color2;
  p->Animated = Animated;
  p->Sizeable = Sizeable;
  // Read before the move below, which leaves p empty.
  const TVXAnimPolygonId id = p->Id;
  FPolygons.push_back(std::move(p));
  // The first polygon starts the timer and later ones find it running; AnimPolygonDel stops it
  // with the last.
  if (FPolygons.size() == 1 && !Designing() && FTimer) FTimer->SetEnabled(true);
  return id;
}

void TVexoraView::AnimPolygonAddPt(TVXAnimPolygonId Id, int X, int Y) {
  if (!AnimPolygon(Id)) return;
  AnimPolygonAddPtEx(Id, X, Y);
  if (FLockCount == 0) Paint();
}

// Adds without painting, so that SetSelRect and the ellipse drag can add a whole run of points and
// paint once afterwards.
void TVexoraView::AnimPolygonAddPtEx(TVXAnimPolygonId Id, int X, int Y) {
  TVXAnimPolygon* p = AnimPolygon(Id);
  if (!p) return;
  p->Append(X, Y);
  FSelected = true;
}

void TVexoraView::AnimPolygonClear(TVXAnimPolygonId Id) {
  TVXAnimPolygon* p = AnimPolygon(Id);
  if (!p) return;
  p->Clear();
  if (FLockCount == 0) Paint();
}

void TVexoraView::AnimPolygonDel(TVXAnimPolygonId Id) {
  // The selection polygon lives as long as the view: everything that reads
  // the selection holds on to it.
  if (Id == FSelPolyId) return;
  auto it = std::find_if(FPolygons.begin(), FPolygons.end(), [&](const auto& p) { return p->Id == Id; });
  if (it == FPolygons.end()) return;
  FPolygons.erase(it);
  if (FPolygons.empty() && FTimer) FTimer->SetEnabled(false);
  if (FLockCount == 0) Paint();
}

// ----------------------------------------------------------- the outline

void TVexoraView::DrawAnimPolygon(TVXAnimPolygon& P, TCanvas* C) {
  const int n = P.Count();
  if (n == 0 || !C) return;
  const TColor c1 = ColorToRGB(P.Color1), c2 = ColorToRGB(P.Color2);
  const TRect clip{0, 0, ClientWidth(), ClientHeight()};
  // The phase offsets the whole pattern: with Phase 2 the first pixel is at position 2 and takes
  // Color1, the next at 3 takes Color2. One more phase step moves the dashes by one pixel.
  int64_t counter = P.Phase;
  // Straight into the window's rows when it is a plain 24-bit surface
  // without a clip (every tick comes here: it must stay cheap); through the
  // canvas otherwise.
  TPixelBlock block;
  const bool direct = !C->HasClip() && C->Target().Block(block) && block.Bits == 24;
  uint8_t* const top = direct ? const_cast<uint8_t*>(block.Top) : nullptr;
  // The rows hold blue, green, red, so the channels are stored in that order.
  const uint8_t rgb[2][3] = {{GetBValue(c1), GetGValue(c1), GetRValue(c1)}, {GetBValue(c2), GetGValue(c2), GetRValue(c2)}};
  auto walk = [&](TPoint a, TPoint b) {
    const int64_t base = counter;
    if (direct) {
      // Direct writes bypass the canvas, so nothing else would stop them at the edge: the bounds
      // are the smaller of the client area and the surface.
      const TRect inner{0, 0, std::min(clip.Right, block.Width), std::min(clip.Bottom, block.Height)};
      auto put = [&](int64_t x, int64_t y, int64_t step) {
        // Steps count from the edge's start, including hidden ones, so the dashes do not jump
        // where an edge enters the view.
        const uint8_t* c = rgb[(base + step) % kDashPeriod < 3 ? 0 : 1];
        uint8_t* px = top + block.Stride * y + 3 * x;
        px[0] = c[0];
        px[1] = c[1];
        px[2] = c[2];
      };
      if (a.X == b.X || a.Y == b.Y) {
        // Rectangle edges: the walk is a run of one row or column; only its
        // visible part is visited.
        const bool horizontal = a.Y == b.Y;
        const int64_t fixed = horizontal ? a.Y : a.X, lim = horizontal ? inner.Bottom : inner.Right;
        const int64_t from = horizontal ? a.X : a.Y, to = horizontal ? b.X : b.Y;
        const int64_t len = horizontal ? inner.Right : inner.Bottom;
        // An edge with nothing to show still advances the counter, or the dashes of the next edges
        // would shift as the view scrolls.
        if (fixed < 0 || fixed >= lim || from == to) return Advance(counter, a, b);
        const int64_t dir = to > from ? 1 : -1;
        // Steps k = 0 … |to − from| − 1 at position from + dir·k, kept inside [0, len).
        int64_t k0 = 0, k1 = (to - from) * dir;
        if (dir > 0) {
          // From -10 to 20 with len 15, k runs from 10 up to 25, which gives positions 0 … 14.
          k0 = std::max<int64_t>(k0, -from);
          k1 = std::min<int64_t>(k1, len - from);
        } else {
          // Backwards from 20 to -5 with len 15, k runs from 6 up to 21, which gives positions 14
          // down to 0.
          k0 = std::max<int64_t>(k0, from - (len - 1));
          k1 = std::min<int64_t>(k1, from + 1);
        }
        for (int64_t k = k0; k < k1; ++k) {
          const int64_t p = from + dir * k;
          if (horizontal)
            put(p, fixed, k);
          else
            put(fixed, p, k);
        }
        return Advance(counter, a, b);
      }
      LineDDA(a.X, a.Y, b.X, b.Y, inner, [&](int x, int y, int64_t step) {
        put(x, y, step);
      });
    } else {
      LineDDA(a.X, a.Y, b.X, b.Y, clip, [&](int x, int y, int64_t step) {
        C->PaintSpan(y, x, static_cast<int64_t>(x) + 1, (base + step) % kDashPeriod < 3 ? c1 : c2, pmCopy);
      });
    }
    Advance(counter, a, b);
  };
  // Vertices are converted at each drawing, so the outline follows scrolling and zooming without
  // any change to the stored points.
  const TPoint first = PolyToClient(P.Points[0]);
  TPoint prev = first;
  for (int i = 1; i < n; ++i) {
    TPoint cur = PolyToClient(P.Points[static_cast<size_t>(i)]);
    walk(prev, cur);
    prev = cur;
  }
  // A lasso still being drawn stays open; the closing edge appears once it is finished.
  if (!FPolySelecting) walk(prev, first);
  P.DashCounter = static_cast<int>(counter % kDashPeriod);
  // Grips wait until a new rectangle has been dragged out. Their reach of 3 pixels must match the
  // hit test in GetResizingGrip.
  if (P.Sizeable && !FRectSelecting && P.IsRectangle()) {
    TCanvasSaver keep(*C);
    C->Pen()->SetStyle(psSolid);
    C->Pen()->SetWidth(1);
    C->Pen()->SetMode(pmCopy);
    C->Pen()->SetColor(c1);
    C->Brush()->SetStyle(bsSolid);
    C->Brush()->SetColor(c2);
    for (const TPoint& v : P.Points) {
      TPoint s = PolyToClient(v);
      C->Rectangle(s.X - 3, s.Y - 3, s.X + 3, s.Y + 3);
    }
  }
}

TPoint TVexoraView::PolyToClient(const TPoint& P) const { return TPoint{SatCoord(XBmp2Scr(P.X)), SatCoord(YBmp2Scr(P.Y))}; }

bool TVexoraView::DrawAnimPolygons() {
  if (FLockCount > 0 || Designing() || !HandleAllocated()) return false;
  TCanvas* c = Canvas();
  bool drew = false;
  for (auto& p : FPolygons) {
    if (!p->Visible || p->Points.empty()) continue;
    // A canvas held by another thread is left alone this time.
    if (!c->TryLock()) continue;
    DrawAnimPolygon(*p, c);
    c->Unlock();
    drew = true;
  }
  // Counts once for a pass that drew something, however many polygons it drew.
  if (drew) ++gWindowSerial;
  return drew;
}

void TVexoraView::AnimationTick(TObject* Sender) {
  // Calls that pass the view itself redraw at once but neither scroll nor move the dashes; only
  // the timer does that.
  const bool timer = Sender != nullptr && Sender == FTimer;
  // Holding the pointer past the edge keeps a selection drag scrolling.
  if (timer && FSelDragging && FPressed) {
    TPoint p = ScreenToClient(PointerOnScreen());
    // SelectionDrag clamps the point to the picture and scrolls one step, so each tick brings more
    // of the picture into view.
    if (p.X < FOffsetX || p.Y < FOffsetY || p.X >= FOffsetX + FDrawWidth || p.Y >= FOffsetY + FDrawHeight)
      SelectionDrag(FDragShift, p.X, p.Y);
  }
  const bool mouseBusy = FRectSelecting || FPolySelecting || FCircleSelecting;
  // The dashes stand still while a selection is being drawn with the mouse, though the outline is
  // still redrawn.
  if (timer && !mouseBusy)
    for (auto& p : FPolygons)
      if (p->Visible && p->Animated) p->Phase = (p->Phase + 1) % kDashPeriod;
  DrawAnimPolygons();
  // PaintTo leaves out the zoom filter as long as this is 1 or more, so reaching 0 asks for a new
  // painting.
  if (FDelay > 0) {
    --FDelay;
    if (FDelay == 0) Update();
  }
}

// ---------------------------------------------------------- the selection

bool TVexoraView::SelectionExists() const {
  const TVXAnimPolygon& p = SelPoly();
  // Three points on one row or column still enclose nothing, hence the test of the box as well as
  // the count.
  return FSelected && p.Count() >= 3 && p.X2 > p.X1 && p.Y2 > p.Y1;
}

void TVexoraView::GetSelectionBox(int& X1, int& Y1, int& X2, int& Y2) const {
  const TVXAnimPolygon& p = SelPoly();
  X1 = p.X1;
  Y1 = p.Y1;
  X2 = p.X2;
  Y2 = p.Y2;
}

// The pointer goes straight into the polygon's storage and is good only until its points change.
const TPoint* TVexoraView::GetPolySelArray() const { return SelPoly().Points.empty() ? nullptr : SelPoly().Points.data(); }

TPoint TVexoraView::GetPolySel(int I) const {
  const TVXAnimPolygon& p = SelPoly();
  if (I < 0 || I >= p.Count()) return TPoint{};
  return p.Points[static_cast<size_t>(I)];
}

// Animated and sizeable are copied to the polygon for the drawing code; moveable stays in
// FSelectionOptions, where GetMovingGrip reads it.
void TVexoraView::SetSelectionOptions(TVXSelectionOptions O) {
  FSelectionOptions = O;
  SelPoly().Animated = (O & SO(vxsoAnimated)) != 0;
  SelPoly().Sizeable = (O & SO(vxsoSizeable)) != 0;
}

void TVexoraView::SetVisibleSelection(bool V) {
  if (V)
    ShowSelectionEx(true);
  else
    HideSelectionEx(true);
}

void TVexoraView::SetSelColor1(TColor C) { SelPoly().Color1 = C; }
void TVexoraView::SetSelColor2(TColor C) { SelPoly().Color2 = C; }

void TVexoraView::ShowSelectionEx(bool Draw) {
  SelPoly().Visible = true;
  if (Draw) AnimationTick(this);
}

void TVexoraView::HideSelectionEx(bool Repaint) {
  SelPoly().Visible = false;
  // The dashes overwrite the window's pixels, so only painting the picture again removes them.
  if (Repaint && FLockCount == 0) Paint();
}

void TVexoraView::SetSelRect(int X1, int Y1, int X2, int Y2) {
  AnimPolygonClear(FSelPolyId);
  // With the corners ordered, the points run top left, top right, bottom right, bottom left. Grips
  // 0 … 3 are indexes into this order, so changing it would swap the resize grips.
  OrdCor(X1, Y1, X2, Y2);
  AnimPolygonAddPtEx(FSelPolyId, X1, Y1);
  AnimPolygonAddPtEx(FSelPolyId, X2, Y1);
  AnimPolygonAddPtEx(FSelPolyId, X2, Y2);
  AnimPolygonAddPtEx(FSelPolyId, X1, Y2);
  ShowSelectionEx(true);
}

void TVexoraView::Select(int X1, int Y1, int X2, int Y2) {
  if (X1 == X2 || Y1 == Y2) return;
  // The polygon holds bitmap coordinates, so client positions are converted here, before they are
  // stored.
  if (FSelectionBase == vxsbClientArea) {
    X1 = XScr2Bmp(X1);
    Y1 = YScr2Bmp(Y1);
    X2 = XScr2Bmp(X2);
    Y2 = YScr2Bmp(Y2);
    // Below 100 % two client points can name one bitmap column.
    if (X1 == X2 || Y1 == Y2) return;
  }
  FSelected = true;
  SetSelRect(X1, Y1, X2, Y2);
}

void TVexoraView::AddSelPoint(int X, int Y) {
  if (FSelectionBase == vxsbClientArea) {
    X = XScr2Bmp(X);
    Y = YScr2Bmp(Y);
  }
  AnimPolygonAddPt(FSelPolyId, X, Y);
  ShowSelectionEx(true);
}

void TVexoraView::DeSelect() {
  if (FSelected) {
    // Cleared before HideSelectionEx paints, so anything run by that painting already finds no
    // selection.
    FSelected = false;
    HideSelectionEx(true);
  }
  AnimPolygonClear(FSelPolyId);
  // Also ends any selection under way with the mouse; -1 stands for no grip held.
  FSelected = FPolySelecting = FRectSelecting = FCircleSelecting = false;
  FBandDrawn = false;
  FResizingGrip = FMovingGrip = -1;
}

void TVexoraView::AssignSelTo(TPersistent* Dest) {
  if (!Dest || Dest == this) return;
  auto* view = dynamic_cast<TVexoraView*>(Dest);
  auto* bitmap = view ? nullptr : dynamic_cast<TBitmap*>(Dest);
  if (!view && !bitmap) return;
  const TVXSelRegion r = SelectionRegion(FBitmap.get(), static_cast<const TVXSelectionLink*>(this));
  // Without a selection the destination is left as it was.
  if (!r.Selected || r.Empty()) return;
  TBitmap* target = view ? view->Bitmap() : bitmap;
  algo::CopyBitmapPoly(FBitmap.get(), target, r.X1, r.Y1, r.X2, r.Y2, r.Poly.data(), static_cast<int>(r.Poly.size()));
  if (view) {
    view->TVXView::SetBackGround(Background());
    view->SetDPI(DPIX(), DPIY());
    view->Update();
    view->ImageChange();
  } else {
    bitmap->Changed();
  }
}

// ------------------------------------------------------- grips and drags

int TVexoraView::GetResizingGrip(int X, int Y) {
  const TVXAnimPolygon& p = SelPoly();
  if (!p.Visible || !p.Sizeable || FRectSelecting || !p.IsRectangle()) return -1;
  for (int i = 0; i < 4; ++i) {
    TPoint v = PolyToClient(p.Points[static_cast<size_t>(i)]);
    if (algo::InRect(X, Y, v.X - 3, v.Y - 3, v.X + 3, v.Y + 3)) return i;
  }
  const TPoint a = PolyToClient(TPoint{p.X1, p.Y1}), b = PolyToClient(TPoint{p.X2, p.Y2});
  if (algo::DistPoint2Seg(X, Y, a.X, a.Y, a.X, b.Y) < 3) return 4;
  if (algo::DistPoint2Seg(X, Y, b.X, a.Y, b.X, b.Y) < 3) return 5;
  if (algo::DistPoint2Seg(X, Y, a.X, a.Y, b.X, a.Y) < 3) return 6;
  if (algo::DistPoint2Seg(X, Y, a.X, b.Y, b.X, b.Y) < 3) return 7;
  return -1;
}

int TVexoraView::GetMovingGrip(int X, int Y) {
  const TVXAnimPolygon& p = SelPoly();
  if (!p.Visible || FRectSelecting || !(FSelectionOptions & SO(vxsoMoveable)) || !p.IsRectangle()) return -1;
  const TPoint a = PolyToClient(TPoint{p.X1, p.Y1}), b = PolyToClient(TPoint{p.X2, p.Y2});
  if (!algo::InRect(X, Y, a.X, a.Y, b.X, b.Y)) return -1;
  // The box at the time of the press is remembered for SelectMoveEx, so a mere query changes
  // state; SelectionCursor saves and restores these fields for that reason.
  FStartX1 = p.X1;
  FStartY1 = p.Y1;
  FStartX2 = p.X2;
  FStartY2 = p.Y2;
  return 0;
}

int TVexoraView::SelectResizeEx(int Grip, int X, int Y) {
  const TVXAnimPolygon& p = SelPoly();
  if (!p.IsRectangle()) return Grip;
  const int bx = SatCoord(XScr2Bmp(X)), by = SatCoord(YScr2Bmp(Y));
  int x1 = p.X1, y1 = p.Y1, x2 = p.X2, y2 = p.Y2;
  // The dragged side never lands on the opposite one.
  if (Grip == 0 || Grip == 3 || Grip == 4) x1 = bx == x2 ? bx - 1 : bx;
  // A side that would meet its opposite is set one pixel beyond it, so the rectangle keeps a width
  // and can still be grabbed.
  if (Grip == 1 || Grip == 2 || Grip == 5) x2 = x1 == bx ? bx + 1 : bx;
  if (Grip == 0 || Grip == 1 || Grip == 6) y1 = by == y2 ? by - 1 : by;
  if (Grip == 2 || Grip == 3 || Grip == 7) y2 = y1 == by ? by + 1 : by;
  // Dragged across: the grip becomes its mirror and the drag goes on with it.
  if (x2 < x1) {
    // Swaps left and right: corners 0 and 1, 3 and 2, sides 4 and 5. Top and bottom keep their
    // numbers.
    static const int kH[8] = {1, 0, 3, 2, 5, 4, 6, 7};
    if (Grip >= 0 && Grip < 8) Grip = kH[Grip];
  }
  if (y2 < y1) {
    // Swaps top and bottom in the same way; after a drag across both axes, grip 0 becomes 1 and
    // then 2.
    static const int kV[8] = {3, 2, 1, 0, 4, 5, 7, 6};
    if (Grip >= 0 && Grip < 8) Grip = kV[Grip];
  }
  // SetSelRect puts crossed corners in order. With a box from 10 to 50 and grip 4 dragged to 60,
  // x1 is 60, the grip turns into 5 and the new box runs from 50 to 60.
  SetSelRect(x1, y1, x2, y2);
  return Grip;
}

int TVexoraView::SelectMoveEx(int Grip, int DX, int DY) {
  if (!SelPoly().IsRectangle()) return Grip;
  // DX and DY are the whole distance from the press, added to the remembered box, so rounding does
  // not build up over a drag. At 300 % a distance of 10 gives 3.33, which moves the box by 3
  // pixels. FZoom must not be 0.
  const int bdx = Round(100.0 / FZoom * DX), bdy = Round(100.0 / FZoom * DY);
  // The moved box may leave the picture; readers clamp it (SelectionRegion).
  SetSelRect(SatCoord(int64_t(FStartX1) + bdx), SatCoord(int64_t(FStartY1) + bdy), SatCoord(int64_t(FStartX2) + bdx),
             SatCoord(int64_t(FStartY2) + bdy));
  return Grip;
}

}  // namespace vx
