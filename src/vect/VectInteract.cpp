// Mouse and keyboard behaviour of the vector view, in-place text editing
// and the measuring tools with their hint.
#include <algorithm>
#include <cmath>

#include <vexora/foundation/VxGeometry.h>
#include <vexora/platform/core/Num.h>
#include <vexora/vect/VectTextEdit.h>
#include <vexora/vect/VexoraVect.h>
#include <vexora/vect/VxvStream.h>

namespace vx {

namespace {
// Modes whose hint stays up and follows the pointer. miDragLen is left out because its hint
// appears only while a drag is under way.
constexpr TVXMouseInteractVt kMeasureModes = MIV(miArea) | MIV(miLineLen);
constexpr TShiftState kButtons = ssLeft | ssRight | ssMiddle;
constexpr int VK_F2 = VK_F1 + 1;

// Narrows a 64-bit coordinate sum by clamping: 2147483647 + 5 stays 2147483647, where a 32-bit
// signed addition would be undefined.
int32_t Sat(int64_t v) { return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); }
}  // namespace

// ------------------------------------------------------------- measuring

void TVexoraVect::ComputeCoefficients() {
  // The coefficients hold the size of one bitmap pixel with FScale already applied, so this must
  // run again after a change of unit, resolution or scale. At 96 DPI, in inches and at scale 2, a
  // pixel counts 1/96 × 2 = 0.0208.
  algo::UnitCoefficients(FMUnit, DPIX(), DPIY(), FCoefX, FCoefY);
  FCoefX *= FScale;
  FCoefY *= FScale;
}

void TVexoraVect::SetMUnit(TVXUnits v) {
  // The hint texts index strunits with this unit, so a value past the table's end is refused here.
  if (static_cast<int>(v) >= kVXUnitCount) return;
  FMUnit = v;
  ComputeCoefficients();
  // Negative coordinates refresh the text of a measuring hint without moving it; in drag-length
  // mode they do nothing, as there is no pointer to measure to.
  UpdateHint(-1, -1);
}

void TVexoraVect::SetFloatDigits(int v) {
  FFloatDigits = v;
  UpdateHint(-1, -1);
}

void TVexoraVect::SetFloatPrecision(int v) {
  FFloatPrecision = v;
  UpdateHint(-1, -1);
}

void TVexoraVect::SetScale(double v) {
  // A zero, negative or non-finite scale would turn every measurement into
  // 0, NaN or infinity and make the scale impossible to derive again.
  if (!std::isfinite(v) || v <= 0) return;
  FScale = v;
  ComputeCoefficients();
  UpdateHint(-1, -1);
}

void TVexoraVect::SetDPIX(int Value) {
  TVexoraView::SetDPIX(Value);
  ComputeCoefficients();
  UpdateHint(-1, -1);
}

void TVexoraVect::SetDPIY(int Value) {
  TVexoraView::SetDPIY(Value);
  ComputeCoefficients();
  UpdateHint(-1, -1);
}

double TVexoraVect::GetSelectionArea() const {
  const std::vector<TPoint>& p = PolySel();
  return algo::PolygonArea(p.data(), static_cast<int>(p.size()), FCoefX, FCoefY);
}

namespace {
// P is in bitmap pixels and Ptr in client pixels, so the pointer is converted before its segment
// is added. Fewer than two points give 0, with or without the pointer.
double SelectionLength(const TVexoraVect& V, const std::vector<TPoint>& P, bool Closed, bool ToPointer, TPoint Ptr,
                       double Cx, double Cy) {
  int n = static_cast<int>(P.size());
  if (n < 2) return 0;
  double s = algo::PolylineLength(P.data(), n, Closed, Cx, Cy);
  if (ToPointer) {
    TPoint b{V.XScr2Bmp(Ptr.X), V.YScr2Bmp(Ptr.Y)};
    TPoint seg[2] = {P.back(), b};
    s += algo::PolylineLength(seg, 2, false, Cx, Cy);
  }
  return s;
}
}  // namespace

double TVexoraVect::GetSelectionLen() const {
  // The pointer segment counts only while a selection is being made. Once a polygon is finished,
  // PolySelecting() is false and the closing segment is counted instead.
  bool toPtr = MeasureToMouse && (PolySelecting() || RectSelecting() || CircleSelecting());
  return SelectionLength(*this, PolySel(), !PolySelecting(), toPtr, TPoint{FLastX, FLastY}, FCoefX, FCoefY);
}

void TVexoraVect::SetScaleFromPixels(int Pixels, double Value) {
  double bx, by;
  // Asks for the coefficients without FScale, so the new scale replaces the old one instead of
  // compounding it. 96 pixels at 96 DPI declared as 5 inches give 5 / 96 / (1/96) = 5. Only the
  // horizontal resolution enters.
  algo::UnitCoefficients(FMUnit, DPIX(), DPIY(), bx, by);
  // Without pixels or without a resolution there is nothing to derive a
  // scale from; the current one stays.
  if (Pixels <= 0 || bx <= 0 || !std::isfinite(Value)) return;
  SetScale(Value / Pixels / bx);
}

void TVexoraVect::SetScaleFromSelectionLen(double Value) {
  bool toPtr = MeasureToMouse && (PolySelecting() || RectSelecting() || CircleSelecting());
  // Coefficients of 1 give the length in plain pixels, independent of unit and scale. The fraction
  // is then dropped, so 141.4 counts as 141 and a length below 1 leaves the scale unchanged.
  double len = SelectionLength(*this, PolySel(), !PolySelecting(), toPtr, TPoint{FLastX, FLastY}, 1.0, 1.0);
  SetScaleFromPixels(Trunc(len), Value);
}

std::string TVexoraVect::AreaHintText() {
  double v = GetSelectionArea();
  // The two bytes are the UTF-8 form of the superscript two.
  std::string t = algo::FormatMeasure(v, FFloatDigits, FFloatPrecision) + " " + strunits[FMUnit] + "\xC2\xB2";
  if (OnMeasureHint) OnMeasureHint(this, t, v);
  return t;
}

std::string TVexoraVect::LengthHintText() {
  double v = GetSelectionLen();
  std::string t = algo::FormatMeasure(v, FFloatDigits, FFloatPrecision) + " " + strunits[FMUnit];
  if (OnMeasureHint) OnMeasureHint(this, t, v);
  return t;
}

double TVexoraVect::DragLength(int X, int Y) const {
  // Zoom is a percentage: 100 client pixels at zoom 200 are 50 bitmap pixels. Working in double
  // keeps fractions of a bitmap pixel at high zoom, and each axis gets its own coefficient before
  // the root.
  double z = Zoom();
  double dx = (static_cast<double>(X) - FPressX) * 100 / z * FCoefX;
  double dy = (static_cast<double>(Y) - FPressY) * 100 / z * FCoefY;
  return std::sqrt(dx * dx + dy * dy);
}

std::string TVexoraVect::DragLengthHintText(int X, int Y) const {
  return algo::FormatMeasure(DragLength(X, Y), FFloatDigits, FFloatPrecision) + " " + strunits[FMUnit];
}

void TVexoraVect::PlaceHint(int X, int Y) {
  TPoint s = ClientToScreen(TPoint{X, Y});
  FHint->SetBounds(s.X, s.Y, FHint->Width(), FHint->Height());
}

void TVexoraVect::UpdateHint(int X, int Y) {
  if (!FHint) return;
  // Measuring modes come first; the drag length is shown only when neither is on. Building the
  // text also fires OnMeasureHint, so that event runs on each refresh.
  if (FMouseInteractVt & kMeasureModes) {
    FHint->SetText((FMouseInteractVt & MIV(miArea)) ? AreaHintText() : LengthHintText());
    if (X >= 0 && Y >= 0)
      PlaceHint(std::min(X, ClientWidth() - FHint->Width() - 1), std::min(Y, ClientHeight() - FHint->Height() - 1));
    FHint->Invalidate();
  } else if ((FMouseInteractVt & MIV(miDragLen)) && X >= 0 && Y >= 0) {
    FHint->SetText(DragLengthHintText(X, Y));
    // Unlike the measuring hints, this one stays at the corner of the drawn image instead of
    // following the pointer.
    PlaceHint(OffsetX(), OffsetY());
    FHint->Invalidate();
  }
}

// ------------------------------------------------------------ modes

void TVexoraVect::SetMouseInteractVt(TVXMouseInteractVt New) {
  // Comes before the comparison with the current modes, so assigning the same set again still ends
  // a text edit or a running drag.
  CancelInteracts();
  New &= static_cast<TVXMouseInteractVt>((1u << (miDragLen + 1)) - 1);
  if (New == FMouseInteractVt) return;
  // Of the newly added modes only the lowest bit survives, and it replaces the old ones: going
  // from 0001 to 0110 gives 0010. If nothing was added, modes were only removed and the remainder
  // is kept.
  TVXMouseInteractVt added = New & static_cast<TVXMouseInteractVt>(~FMouseInteractVt);
  if (added) {
    int i = 0;
    while (!(added & (1u << i))) ++i;
    FMouseInteractVt = static_cast<TVXMouseInteractVt>(1u << i);
    if (i == miArea || i == miLineLen) {
      FHint->SetText(i == miArea ? AreaHintText() : LengthHintText());
      PlaceHint(Width() / 2, Height() / 2);
      FHint->SetVisible(true);
    } else {
      // The call names the base class on purpose: the override below would mask FMouseInteractVt
      // and drop the object mode just set. Measuring modes skip it, since they measure selections
      // made with the base class's own interactions.
      TVexoraView::SetMouseInteract(0);
    }
  } else {
    FMouseInteractVt = New;
  }
  if (!(FMouseInteractVt & kMeasureModes)) FHint->SetVisible(false);
}

void TVexoraVect::SetMouseInteract(TVXMouseInteract Value) {
  TVexoraView::SetMouseInteract(Value);
  // Selecting objects and inserting them give way to the base class's modes; measuring can run
  // beside them.
  FMouseInteractVt &= kMeasureModes | MIV(miDragLen);
  CancelInteracts();
}

void TVexoraVect::CancelInteracts() {
  FInsertKind = -1;
  FGrip = 0;
  FBand = 0;
  // FEditIndex is cleared only after RemoveTextEdit, which needs it to find the object that
  // receives the typed text.
  bool editing = FEditIndex >= 0;
  RemoveTextEdit();
  if (editing) {
    FEditIndex = -1;
    Update();
  }
}

// ---------------------------------------------------------- text editing

void TVexoraVect::ActiveTextEdit() {
  const TVXVObject* o = Rec(FEditIndex);
  // A record alone is not enough: −1 means "no edit" here but is also kObjTemplate, an index with
  // its own meaning.
  if (FEditIndex < 0 || !o || o->Kind != vxkTEXT) return;
  // Runs both to open the editor and to realign it after a view change. The text is loaded only on
  // creation, so realigning does not discard what was typed.
  if (!FEdit) {
    delete FDeadEdit;
    FDeadEdit = nullptr;
    FEdit = new TVXVTextEdit(nullptr, this);
    FEdit->SetParent(this);
    FEdit->SetText(o->Text ? *o->Text : std::string());
  }
  TRect r = ObjClientRect(*o);
  // The corners may be in either order, and they are inclusive, hence the +1: 10 to 19 is 10
  // pixels wide.
  int l = std::min(r.Left, r.Right), t = std::min(r.Top, r.Bottom);
  int w = std::abs(r.Right - r.Left) + 1, h = std::abs(r.Bottom - r.Top) + 1;
  FEdit->SetBounds(l, t, w, h);
  TFont* f = FEdit->Font();
  if (o->Font) f->FromLogFont(*o->Font);
  int stored = o->Font ? o->Font->lfHeight : 0;
  // A stored height of 0 makes the font fill the box; other heights scale with the zoom, so −20 at
  // 150 % becomes −30.
  f->SetHeight(stored == 0 ? h - 1 : Trunc(stored * Zoom() / 100.0));
  f->SetEscapement(0);
  f->SetColor(o->PenColor);
  FEdit->SetEditColor(o->BrushStyle == bsSolid ? o->BrushColor : Background());
  if (FEdit->CanFocus()) FEdit->SetFocus();
}

void TVexoraVect::RemoveTextEdit() {
  if (!FEdit) return;
  // Must precede clearing FEdit, as the typed text lives only in the control until now.
  if (TVXVObject* o = Rec(FEditIndex); o && FEditIndex >= 0) o->Text = FEdit->Text();
  // The control may be the one whose key handler got us here: it leaves
  // the window tree now and is freed once that handler has returned.
  TVXVTextEdit* e = FEdit;
  FEdit = nullptr;
  e->SetVisible(false);
  e->SetParent(nullptr);
  // Frees the control retired by an earlier call, then parks the current one, so at most one waits
  // here.
  delete FDeadEdit;
  FDeadEdit = e;
  if (CanFocus()) SetFocus();
}

void TVexoraVect::TextEditKeyDown(int& Key, TShiftState) {
  if (Key == VK_RETURN) {
    Key = 0;
    CancelInteracts();
    if (OnVectorialChanged) OnVectorialChanged(this);
  } else if (Key == VK_ESCAPE) {
    Key = 0;
    // CancelInteracts copies whatever the control holds into the object, so the undo has to come
    // first.
    if (FEdit) FEdit->Undo();
    CancelInteracts();
  }
}

void TVexoraVect::KeyDown(int& Key, TShiftState Shift) {
  if (Key == VK_ESCAPE) {
    bool editing = FEditIndex >= 0;
    RemoveTextEdit();
    FEditIndex = -1;
    if (editing) Update();
  } else if (Key == VK_F2 && !FSel.empty()) {
    int s = FSel.front();
    if (const TVXVObject* o = Rec(s); o && o->Kind == vxkTEXT) {
      FEditIndex = s;
      ActiveTextEdit();
      Update();
    }
  }
  TVexoraView::KeyDown(Key, Shift);
}

// ------------------------------------------------------ finding objects

double TVexoraVect::CalcDistPtObj(const TVXVObject& Object, int X, int Y) const {
  return algo::DistPointObject(Object, X, Y);
}

// Searches the children of Parent, and recursively those of frames, for the object nearest to a
// bitmap point, among selectable ones that meet the visible area. When nothing qualifies it
// returns Parent itself with Dist at 1000000000, so for kObjRoot callers must test for a result of
// 0 or more.
int TVexoraVect::FindNearObj(int Parent, int X, int Y, double& Dist) const {
  struct Finder {
    const TVexoraVect* V;
    int X, Y;
    int vx1, vy1, vx2, vy2;
    int Find(int Parent, double& Dist, int Depth) const {
      Dist = 1000000000;
      int result = Parent;
      const TVXVObject* p = V->Rec(Parent);
      if (!p || Depth > kVXVMaxNesting) return result;
      // Later children are drawn on top. Walking backwards with a strict comparison lets the
      // topmost object win when distances are equal.
      for (auto it = p->Children.rbegin(); it != p->Children.rend(); ++it) {
        const TVXVObject* o = V->Rec(*it);
        if (!o || !(o->Style & VS(vxvsSelectable))) continue;
        if (!algo::RectXRect(o->X1, o->Y1, o->X2, o->Y2, vx1, vy1, vx2, vy2)) continue;
        double d;
        int cand;
        if (o->Kind == vxkFRAME) {
          // A frame competes with the distance of its nearest descendant, and that descendant
          // becomes the result, not the frame.
          cand = Find(*it, d, Depth + 1);
        } else {
          cand = *it;
          d = V->CalcDistPtObj(*o, X, Y);
        }
        if (d < Dist) {
          Dist = d;
          result = cand;
        }
      }
      return result;
    }
  };
  double z = Zoom();
  auto bmp = [&](int64_t c) { return Trunc(static_cast<double>(c) * 100 / z); };
  Finder f{this, X, Y, bmp(ViewX()), bmp(ViewY()), bmp(int64_t(ViewX()) + DrawWidth()),
           bmp(int64_t(ViewY()) + DrawHeight())};
  return f.Find(Parent, Dist, 0);
}

// Returns a position in FSel, not an object index, and sets Grip: 1 and 2 are the stored corners,
// 3 the centre, 4 and 5 the other two corners, which a line lacks.
int TVexoraVect::FindSelGrip(int X, int Y, int& Grip) const {
  // Each grip is an 8 × 8 square, half open: around 100 it takes 96 to 103. The 64-bit parameters
  // keep px + 4 from overflowing.
  auto hit = [&](int64_t px, int64_t py) { return px - 4 <= X && X < px + 4 && py - 4 <= Y && Y < py + 4; };
  for (size_t i = 0; i < FSel.size(); ++i) {
    const TVXVObject* o = Rec(FSel[i]);
    if (!o) continue;
    TRect r = ObjClientRect(*o);
    int x1 = r.Left, y1 = r.Top, x2 = r.Right, y2 = r.Bottom;
    if (!algo::RectXRect(x1, y1, x2, y2, OffsetX(), OffsetY(), OffsetX() + DrawWidth(), OffsetY() + DrawHeight()))
      continue;
    int g = 0;
    if (hit(x1, y1))
      g = 1;
    else if (hit(x2, y2))
      g = 2;
    else if (hit(x1 + (int64_t(x2) - x1 + 1) / 2, y1 + (int64_t(y2) - y1 + 1) / 2))
      g = 3;
    // Tested separately from the chain above, so on an object small enough for grips to overlap, 4
    // or 5 overrides an earlier match.
    if (o->Kind != vxkLINE) {
      if (hit(x2, y1))
        g = 4;
      else if (hit(x1, y2))
        g = 5;
    }
    if (g) {
      Grip = g;
      return static_cast<int>(i);
    }
  }
  Grip = 0;
  return kObjNone;
}

void TVexoraVect::TraslateObject(int Index, int DX, int DY) { ChangeObjectCoor(Index, DX, DY, DX, DY); }

void TVexoraVect::ChangeObjectCoor(int Index, int dx1, int dy1, int dx2, int dy2) {
  TVXVObject* o = Rec(Index);
  if (!o) return;
  o->X1 = Sat(int64_t(o->X1) + dx1);
  o->Y1 = Sat(int64_t(o->Y1) + dy1);
  o->X2 = Sat(int64_t(o->X2) + dx2);
  o->Y2 = Sat(int64_t(o->Y2) + dy2);
}

// ------------------------------------------------------------------ mouse

void TVexoraVect::SubMouseMoveScroll(int DX, int DY) {
  TVexoraView::SubMouseMoveScroll(DX, DY);
  // Keeps the remembered client position on the same bitmap point after a scroll, so the next drag
  // step includes the distance scrolled.
  FVLastX -= DX;
  FVLastY -= DY;
}

void TVexoraVect::ViewChange(int Change) {
  TVexoraView::ViewChange(Change);
  // The edit control follows zoom and scrolling (the typed text stays).
  if (FEdit && FEditIndex >= 0) ActiveTextEdit();
}

// Decides what the drag will do: FInsertKind for a new object, FGrip for resizing or moving,
// neither for a selection band. MouseMove and MouseUp branch on these in that order. An open text
// edit is stored and closed first.
void TVexoraVect::MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) {
  TVexoraView::MouseDown(Button, Shift, X, Y);
  if (FEditIndex >= 0) {
    RemoveTextEdit();
    FEditIndex = -1;
    Update();
  }
  FVPressed = true;
  TVXMouseInteractVt m = FMouseInteractVt;
  if (m & MIV(miPutLine)) FInsertKind = vxkLINE;
  else if (m & MIV(miPutBox)) FInsertKind = vxkBOX;
  else if (m & MIV(miPutEllipse)) FInsertKind = vxkELLIPSE;
  else if (m & MIV(miPutBitmap)) FInsertKind = vxkBITMAP;
  else if (m & MIV(miPutText)) FInsertKind = vxkTEXT;
  else if (m & MIV(miDragLen)) FInsertKind = vxkLINE;
  if (m & MIV(miObjectSelect)) {
    if (Shift & ssDouble) {
      double d;
      int g = FindNearObj(kObjRoot, XScr2Bmp(X), YScr2Bmp(Y), d);
      const TVXVObject* o = g >= 0 ? Rec(g) : nullptr;
      // Distance 0 means the point lies inside the text's box or on its edge; a merely nearest
      // text does not open.
      if (o && o->Kind == vxkTEXT && d == 0) {
        FSel.assign(1, g);
        if (OnSelectObject) OnSelectObject(this);
        FEditIndex = g;
        ActiveTextEdit();
        Update();
      }
    } else {
      FindSelGrip(X, Y, FGrip);
    }
  }
  FVLastX = X;
  FVLastY = Y;
}

void TVexoraVect::MouseMove(TShiftState Shift, int X, int Y) {
  TVexoraView::MouseMove(Shift, X, Y);
  // Confines the pointer to the drawn image, so a drag beyond its edge ends at the last visible
  // pixel.
  X = std::max(OffsetX(), std::min(X, OffsetX() + DrawWidth() - 1));
  Y = std::max(OffsetY(), std::min(Y, OffsetY() + DrawHeight() - 1));
  UpdateHint(X, Y);
  if (!(Shift & kButtons) || !FVPressed) return;
  if (FInsertKind >= 0) {
    // The band is drawn at its old end point before FBand and FVLastX/Y change, and at the new one
    // afterwards. Drawing it again erases it, as with the grips below.
    DrawBand(WindowCanvas());
    AutoScroll();
    if (FInsertKind == vxkLINE) {
      if (Shift & ssCtrl) algo::CastPolySelCC(FPressX, FPressY, X, Y);
      FBand = 1;
      if (FMouseInteractVt & MIV(miDragLen)) {
        FHint->SetVisible(true);
        UpdateHint(X, Y);
      }
    } else if (FInsertKind == vxkELLIPSE) {
      if (Shift & ssCtrl) {
        // Ctrl gives both axes the larger travel, sign included: pressed at (100, 100) with the
        // pointer at (130, 110), d is 30 and the corner goes to (130, 130).
        int d = std::abs(Y - FPressY) < std::abs(X - FPressX) ? X - FPressX : Y - FPressY;
        X = FPressX + d;
        Y = FPressY + d;
      }
      FBand = 3;
    } else {
      FBand = 2;
    }
    FVLastX = X;
    FVLastY = Y;
    DrawBand(WindowCanvas());
  } else if (FGrip) {
    AutoScroll();
    double z = Zoom();
    int dx = Round((X - FVLastX) * 100 / z), dy = Round((Y - FVLastY) * 100 / z);
    FVLastX = X;
    FVLastY = Y;
    // The same step goes to each selected object, but only where its style permits: corner grips
    // need vxvsSizeable, the centre grip vxvsMoveable.
    for (int s : FSel) {
      TVXVObject* o = Rec(s);
      if (!o) continue;
      bool sizeable = o->Style & VS(vxvsSizeable), moveable = o->Style & VS(vxvsMoveable);
      switch (FGrip) {
        case 1: if (sizeable) ChangeObjectCoor(s, dx, dy, 0, 0); break;
        case 2: if (sizeable) ChangeObjectCoor(s, 0, 0, dx, dy); break;
        case 4: if (sizeable) ChangeObjectCoor(s, 0, dy, dx, 0); break;
        case 5: if (sizeable) ChangeObjectCoor(s, dx, 0, 0, dy); break;
        case 3: if (moveable) ChangeObjectCoor(s, dx, dy, dx, dy); break;
        default: break;
      }
    }
    Update();
  } else if (FMouseInteractVt & MIV(miObjectSelect)) {
    TCanvas* c = WindowCanvas();
    DrawBand(c);
    AutoScroll();
    FVLastX = X;
    FVLastY = Y;
    FBand = 2;
    // Needs the old selection, so it precedes the clear. The selection is rebuilt on each move,
    // and OnSelectObject fires each time.
    if (c) DrawSelGrips(c);  // erases them
    FSel.clear();
    int bx1 = XScr2Bmp(FPressX), by1 = YScr2Bmp(FPressY), bx2 = XScr2Bmp(X), by2 = YScr2Bmp(Y);
    SelInRect(kObjRoot, std::min(bx1, bx2), std::min(by1, by2), std::max(bx1, bx2), std::max(by1, by2));
    if (OnSelectObject) OnSelectObject(this);
    if (c) DrawSelGrips(c);
    DrawBand(c);
  }
}

void TVexoraVect::MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y) {
  TVexoraView::MouseUp(Button, Shift, X, Y);
  if (!FVPressed) return;
  FVPressed = false;
  if (FEditIndex >= 0) {
    // The press started the editing (a double click): nothing more.
    FInsertKind = -1;
    FGrip = 0;
    FBand = 0;
    return;
  }
  // Tells a click from a drag by whether the remembered position still equals the press.
  bool still = FPressX == FVLastX && FPressY == FVLastY;
  if (FInsertKind >= 0) {
    TVXVObject& t = FTemplate;
    int bx = XScr2Bmp(FPressX), by = YScr2Bmp(FPressY);
    if (still) {
      // A click places the object at the template's current size: X1 = 0 and X2 = 50 clicked at
      // 200 give 200 to 250. The template keeps these coordinates, so later clicks repeat the last
      // size.
      int64_t w = int64_t(t.X2) - t.X1, h = int64_t(t.Y2) - t.Y1;
      t.X1 = bx;
      t.Y1 = by;
      t.X2 = Sat(bx + w);
      t.Y2 = Sat(by + h);
    } else {
      t.X1 = bx;
      t.Y1 = by;
      t.X2 = XScr2Bmp(FVLastX);
      t.Y2 = YScr2Bmp(FVLastY);
    }
    t.Kind = static_cast<TVXVObjectKind>(FInsertKind);
    if (FMouseInteractVt & MIV(miDragLen)) {
      FHint->SetVisible(false);
    } else {
      int idx = AddVObject(kObjRoot, t);
      FSel.assign(1, idx);
      if (OnSelectObject) OnSelectObject(this);
      if (t.Kind == vxkTEXT) {
        FEditIndex = idx;
        ActiveTextEdit();
      }
      if (OnNewObject) OnNewObject(this);
      if (OnVectorialChanged) OnVectorialChanged(this);
    }
  } else if (!FGrip && (FMouseInteractVt & MIV(miObjectSelect)) && still) {
    double d;
    int g = FindNearObj(kObjRoot, XScr2Bmp(X), YScr2Bmp(Y), d);
    if (g >= 0) {
      // A plain click leaves just the object hit selected; Shift adds an unselected one and
      // removes a selected one.
      bool selected = std::find(FSel.begin(), FSel.end(), g) != FSel.end();
      if (!selected) {
        if (!(Shift & ssShift)) FSel.clear();
        FSel.push_back(g);
      } else if (Shift & ssShift) {
        FSel.erase(std::find(FSel.begin(), FSel.end(), g));
      } else {
        FSel.assign(1, g);
      }
      if (OnSelectObject) OnSelectObject(this);
    }
  } else if (FGrip) {
    for (int s : FSel) {
      TVXVObject* o = Rec(s);
      // Resizing can drag one corner past the other, so the bounds are put back in order. A line
      // is exempt because swapping X and Y separately could change its slope.
      if (!o || o->Kind == vxkLINE) continue;
      if (o->X1 > o->X2) std::swap(o->X1, o->X2);
      if (o->Y1 > o->Y2) std::swap(o->Y1, o->Y2);
    }
    if (OnVectorialChanged) OnVectorialChanged(this);
  }
  FInsertKind = -1;
  FGrip = 0;
  FBand = 0;
  Update();
}

}  // namespace vx
