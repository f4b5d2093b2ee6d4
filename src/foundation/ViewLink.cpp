/*
 * Turns a view's selection, or the lack of one, into the region its readers work on; the overload
 * taking a link only gathers the values for the other.
 */
#include <vexora/foundation/ViewLink.h>

#include <vexora/foundation/VxGeometry.h>

namespace vx {

TVXSelRegion SelectionRegion(const TBitmap* Bitmap, bool Selected, int X1, int Y1, int X2, int Y2, const TPoint* Poly,
                             int Count) {
  TVXSelRegion r;
  if (!Bitmap || Bitmap->Width() <= 0 || Bitmap->Height() <= 0) return r;
  r.Selected = Selected;
  if (!Selected) {
    X1 = Y1 = 0;
    X2 = Bitmap->Width() - 1;
    Y2 = Bitmap->Height() - 1;
  } else if (Poly && Count > 0) {
    r.Poly.assign(Poly, Poly + Count);
  }
  // When ClampBox returns false the box keeps its defaults, X2 = -1 below X1 = 0, so Empty() is
  // true while Selected and Poly stay filled.
  if (!algo::ClampBox(Bitmap->Width(), Bitmap->Height(), X1, Y1, X2, Y2)) return r;
  r.X1 = X1;
  r.Y1 = Y1;
  r.X2 = X2;
  r.Y2 = Y2;
  return r;
}

TVXSelRegion SelectionRegion(const TBitmap* Bitmap, const TVXSelectionLink* Link) {
  if (!Link || !Link->IsSelection()) return SelectionRegion(Bitmap, false, 0, 0, 0, 0);
  return SelectionRegion(Bitmap, true, Link->SelX1(), Link->SelY1(), Link->SelX2(), Link->SelY2(),
                         Link->GetPolySelArray(), Link->GetPolySelCount());
}

}  // namespace vx
