// The image view's geometry: Update, scroll limits, coordinate conversions,
// zoom and the view origin.
#include <vexora/views/VexoraView.h>

#include <algorithm>

#include <vexora/platform/core/Num.h>

namespace vx {

void TVexoraView::Update() { UpdateGeometry(0); }

void TVexoraView::UpdateGeometry(int Depth) {
  TComponentState st = ComponentState();
  // Any state besides csDesigning, such as loading, leaves the old geometry in place, so another
  // Update must follow once it ends.
  if ((st & ~csDesigning) != 0) return;
  if (!Parent()) return;
  int bw = FBitmap->Width(), bh = FBitmap->Height();
  if (FAutoFit && bw > 0 && bh > 0) {
    // A control smaller than a hundredth of the bitmap would give 0: keep 1.
    FZoom = ClampZoom(std::min(Trunc(Width() / (bw / 100.0)), Trunc(Height() / (bh / 100.0))));
    // Raised on each such pass even if the zoom stayed the same, so an OnViewChange handler must
    // not call Update while AutoFit is on.
    ViewChange(1);
  }
  if (FZoom > MaxZoom()) {
    // The bitmap grew under a zoom that no longer fits.
    FZoom = MaxZoom();
    ViewChange(1);
  }
  if (bw != FLastBmpW || bh != FLastBmpH) {
    // The selection is in bitmap coordinates and doesn't carry over to another size. The new size
    // is stored first, so an Update started by DeSelect won't come back here.
    FLastBmpW = bw;
    FLastBmpH = bh;
    if (FSelected) DeSelect();
  }
  if (!Designing()) {
    // Kept to notice a client area changed by the bars. One bar can make the other necessary or
    // needless, so the pass is repeated, with Depth ending a series that doesn't settle.
    int cw = ClientWidth(), ch = ClientHeight();
    int mx, my;
    GetMaxViewXY(mx, my);
    bool changed = false;
    if (FViewX > mx) {
      FViewX = mx;
      changed = true;
    }
    if (FViewY > my) {
      FViewY = my;
      changed = true;
    }
    if (changed) ViewChange(0);
    // A failing scroll bar call must not stop the sizes below from being computed.
    try {
      if (BarOn(sbHorizontal)) {
        if (mx < 1) {
          ShowScrollBar(sbHorizontal, false);
        } else {
          // The range covers the whole zoomed width, and the page takes off the visible part. With
          // 1000 zoomed pixels and a client width of 400, mx is 600, the range 0 to 999 and the
          // last position 999 - 400 + 1 = 600. Range and page come before the position, which
          // would otherwise be limited by the old ones.
          SetScrollRange(sbHorizontal, 0, cw + mx - 1, false);
          SetSBPageSize(this, sbHorizontal, cw, true);
          SetScrollPos(sbHorizontal, FViewX, false);
          ShowScrollBar(sbHorizontal, true);
        }
      }
      if (BarOn(sbVertical)) {
        if (my < 1) {
          ShowScrollBar(sbVertical, false);
        } else {
          SetScrollRange(sbVertical, 0, ch + my - 1, false);
          SetSBPageSize(this, sbVertical, ch, true);
          SetScrollPos(sbVertical, FViewY, false);
          ShowScrollBar(sbVertical, true);
        }
      }
    } catch (...) {
    }
    // A bar that appeared or vanished changed the client area.
    if ((ClientWidth() != cw || ClientHeight() != ch) && Depth < 4) UpdateGeometry(Depth + 1);
    if (FSelected) SelPoly().Visible = true;
  }
  FZoomedWidth = Round64(bw / 100.0 * FZoom);
  FZoomedHeight = Round64(bh / 100.0 * FZoom);
  FOffsetX = FOffsetY = 0;
  if (!Designing()) {
    // Read again, since the bars may have changed the client area above.
    int cw = ClientWidth(), ch = ClientHeight();
    FDrawWidth = static_cast<int>(std::min<int64_t>(FZoomedWidth, cw));
    FDrawHeight = static_cast<int>(std::min<int64_t>(FZoomedHeight, ch));
    if (FCenter) {
      // A client width of 500 and a drawn width of 300 give an offset of 100. An image that fills
      // the client keeps 0.
      if (cw > FDrawWidth) FOffsetX = (cw - FDrawWidth) / 2;
      if (ch > FDrawHeight) FOffsetY = (ch - FDrawHeight) / 2;
    }
  } else {
    FDrawWidth = static_cast<int>(std::min<int64_t>(FZoomedWidth, Width()));
    FDrawHeight = static_cast<int>(std::min<int64_t>(FZoomedHeight, Height()));
  }
  FNeedRepaint = true;
  if (FConstructed) Invalidate();
}

void TVexoraView::GetMaxViewXY(int& MaxX, int& MaxY) {
  double f = FZoom / 100.0;
  int64_t zw = Round64(FBitmap->Width() * f), zh = Round64(FBitmap->Height() * f);
  MaxX = MaxY = 0;
  if (zw <= 0 || zh <= 0) return;
  MaxX = static_cast<int>(std::max<int64_t>(0, zw - ClientWidth()));
  MaxY = static_cast<int>(std::max<int64_t>(0, zh - ClientHeight()));
  // Compares with the full control, bars included. Otherwise two visible bars could keep each
  // other alive: a 395 x 295 image in a 400 x 300 control fits, yet 17-pixel bars would leave too
  // little room both ways.
  if (Width() >= zw && Height() >= zh) MaxX = MaxY = 0;
}

// At 200 per cent with origin 100 and no offset, screen 50 is bitmap 75, and XBmp2Scr turns 75
// back into 50. Results aren't clamped, and rounding can reach the bitmap's width, so check them
// before using them as pixel indexes.
int TVexoraView::XScr2Bmp(int X) const { return Round((100.0 / FZoom) * (static_cast<double>(X) + FViewX - FOffsetX)); }
int TVexoraView::YScr2Bmp(int Y) const { return Round((100.0 / FZoom) * (static_cast<double>(Y) + FViewY - FOffsetY)); }
int TVexoraView::XBmp2Scr(int X) const { return Round(X * (FZoom / 100.0) + (static_cast<double>(FOffsetX) - FViewX)); }
int TVexoraView::YBmp2Scr(int Y) const { return Round(Y * (FZoom / 100.0) + (static_cast<double>(FOffsetY) - FViewY)); }

void TVexoraView::SetZoom(int Z) {
  if (Z <= 0 || Z == FZoom) return;
  Z = ClampZoom(Z);
  // Tested again because clamping may lead back to the current zoom.
  if (Z == FZoom) return;
  if (FDelayZoomFilter) FDelay = 2;
  LockPaint();
  FZoom = Z;
  Update();
  // UnLockPaint would run Update a second time; here one Paint follows directly.
  NPUnLockPaint();
  Paint();
  ViewChange(1);
}

void TVexoraView::Fit() {
  int bw = FBitmap->Width(), bh = FBitmap->Height();
  if (bw == 0 || bh == 0) return;
  // The smaller ratio makes both sides fit: a 1000 x 500 bitmap in a 400 x 300 control gives
  // min(40, 60) = 40.
  SetZoom(std::max(1, std::min(Trunc(Width() / (bw / 100.0)), Trunc(Height() / (bh / 100.0)))));
}

void TVexoraView::ZoomAt(int X, int Y, int Z) {
  LockPaint();
  // Converted before SetZoom, while the old zoom and origin still apply. The point then moves to
  // the client's centre: bitmap 300 at 200 per cent in a 400-pixel client gives origin 600 - 200 =
  // 400, clamped by SetViewXY.
  int bx = XScr2Bmp(X), by = YScr2Bmp(Y);
  SetZoom(Z);
  double f = FZoom / 100.0;
  SetViewXY(Trunc(bx * f - ClientWidth() / 2), Trunc(by * f - ClientHeight() / 2));
  UnLockPaint();
}

void TVexoraView::ZoomSelection() {
  if (!SelectionExists()) return;
  int x1, y1, x2, y2;
  GetSelectionBox(x1, y1, x2, y2);
  LockPaint();
  DeSelect();
  // Both box edges belong to the selection, hence the + 1. The box was copied out before DeSelect.
  int w = x2 - x1 + 1, h = y2 - y1 + 1;
  SetZoom(std::max(1, std::min(Trunc(Width() / (w / 100.0)), Trunc(Height() / (h / 100.0)))));
  double f = FZoom / 100.0;
  // Centres the box: x1 = 50 and w = 100 at 300 per cent in a 400-pixel client give 150 - (400 -
  // 300) / 2 = 100.
  SetViewXY(Trunc(x1 * f) - (ClientWidth() - Trunc(w * f)) / 2, Trunc(y1 * f) - (ClientHeight() - Trunc(h * f)) / 2);
  UnLockPaint();
}

int TVexoraView::IdealComponentWidth() const {
  int64_t w = static_cast<int64_t>(FBitmap->Width() / 100.0 * FZoom) + 1;
  if (BarOn(sbHorizontal)) w += Width() - ClientWidth();
  return static_cast<int>(std::min<int64_t>(w, INT32_MAX));
}
int TVexoraView::IdealComponentHeight() const {
  int64_t h = static_cast<int64_t>(FBitmap->Height() / 100.0 * FZoom) + 1;
  if (BarOn(sbVertical)) h += Height() - ClientHeight();
  return static_cast<int>(std::min<int64_t>(h, INT32_MAX));
}

void TVexoraView::SetViewXY(int X, int Y) {
  if (X == FViewX && Y == FViewY) return;
  if (FDelayZoomFilter) FDelay = 2;
  int mx, my;
  GetMaxViewXY(mx, my);
  // With mx at 600, a request for 700 gives 600 and -5 gives 0.
  FViewX = X > mx ? mx : X < 0 ? 0 : X;
  FViewY = Y > my ? my : Y < 0 ? 0 : Y;
  FNeedRepaint = true;
  Paint();
  ViewChange(0);
  // Follows Paint so that the outline lies on top of the new picture.
  if (FSelected) ShowSelectionEx(true);
  if (BarOn(sbHorizontal)) SetScrollPos(sbHorizontal, FViewX, true);
  if (BarOn(sbVertical)) SetScrollPos(sbVertical, FViewY, true);
}

void TVexoraView::SetViewX(int X) {
  if (X == FViewX) return;
  if (FDelayZoomFilter) FDelay = 2;
  int mx, my;
  GetMaxViewXY(mx, my);
  FViewX = X > mx ? mx : X < 0 ? 0 : X;
  FNeedRepaint = true;
  Paint();
  ViewChange(0);
  if (FSelected) ShowSelectionEx(true);
  if (BarOn(sbHorizontal)) SetScrollPos(sbHorizontal, FViewX, true);
}

void TVexoraView::SetViewY(int Y) {
  if (Y == FViewY) return;
  if (FDelayZoomFilter) FDelay = 2;
  int mx, my;
  GetMaxViewXY(mx, my);
  FViewY = Y > my ? my : Y < 0 ? 0 : Y;
  FNeedRepaint = true;
  Paint();
  ViewChange(0);
  if (FSelected) ShowSelectionEx(true);
  if (BarOn(sbVertical)) SetScrollPos(sbVertical, FViewY, true);
}

int TVexoraView::UnLockPaint() {
  // The count stops at 0, so a surplus call does no harm to later locks, though it still runs
  // Update.
  if (FLockCount > 0) --FLockCount;
  if (FLockCount == 0) Update();
  return FLockCount;
}

// Releases a lock without updating, for callers that repaint themselves, as SetZoom does.
int TVexoraView::NPUnLockPaint() {
  if (FLockCount > 0) --FLockCount;
  return FLockCount;
}

}  // namespace vx
