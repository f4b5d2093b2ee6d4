// Geometry of the image view: scroll limits, centring, conversions, zoom
// steps and mouse zoom/scroll, fit, locks, scroll bars and the bounds on zoom.
#include <vector>

#include "ViewFixture.h"

using namespace vx;
using namespace vxtest;

// The expected numbers below follow from the sizes given to MakeView: first the control's width
// and height, then the bitmap's.
class ViewGeometry : public HeadlessViewForm {};

TEST_F(ViewGeometry, ScrollLimitsClampTheOrigin) {
  TVexoraView* v = MakeView(200, 200, 400, 300);
  int mx, my;
  v->GetMaxViewXY(mx, my);
  // The limit is image size less client size: 400 - 200 = 200 across and 300 - 200 = 100 down.
  EXPECT_EQ(mx, 200);
  EXPECT_EQ(my, 100);
  v->SetViewXY(500, -5);
  EXPECT_EQ(v->ViewX(), 200);
  EXPECT_EQ(v->ViewY(), 0);
  // Growing the control clamps the origin at the next Update.
  v->SetViewXY(150, 80);
  v->SetBounds(0, 0, 300, 250);
  // The larger control lowers the limits to 400 - 300 = 100 and 300 - 250 = 50, below the origin
  // set before.
  EXPECT_EQ(v->ViewX(), 100);
  EXPECT_EQ(v->ViewY(), 50);
}

TEST_F(ViewGeometry, NoScrollingWhenTheImageWouldFitWithoutTheFrame) {
  TVexoraView* v = MakeView(160, 160, 158, 158);
  v->SetBorderStyle(bsSingle);  // sunken edge: client 156 × 156
  v->Update();
  ASSERT_EQ(v->ClientWidth(), 156);
  // Starting at -1 shows that the zeros were written by the call.
  int mx = -1, my = -1;
  v->GetMaxViewXY(mx, my);
  EXPECT_EQ(mx, 0);
  EXPECT_EQ(my, 0);
}

TEST_F(ViewGeometry, CentringAndConversions) {
  TVexoraView* v = MakeView(200, 100, 50, 40);
  v->SetCenter(true);
  // Half of the free space on each axis: (200 - 50) / 2 = 75 and (100 - 40) / 2 = 30.
  EXPECT_EQ(v->OffsetX(), 75);
  EXPECT_EQ(v->OffsetY(), 30);
  EXPECT_EQ(v->XScr2Bmp(75), 0);
  EXPECT_EQ(v->YScr2Bmp(30), 0);
  EXPECT_EQ(v->XBmp2Scr(10), 85);

  TVexoraView* w = MakeView(100, 100, 1000, 1000);
  for (int z : {100, 200}) {
    w->SetZoom(z);
    // The odd origin puts the screen edge in the middle of a bitmap pixel at zoom 200, and x = 0
    // maps to -37, so the rounding is also tested for negative coordinates.
    w->SetViewXY(37, 11);
    for (int x : {0, 1, 7, 99, 500}) EXPECT_EQ(w->XScr2Bmp(w->XBmp2Scr(x)), x) << "zoom " << z;
  }
  w->SetZoom(33);
  // Each screen pixel covers about three bitmap pixels: the round trip lands within half of that.
  for (int x = 0; x < 300; ++x) EXPECT_LE(std::abs(w->XScr2Bmp(w->XBmp2Scr(x)) - x), 2);
}

TEST_F(ViewGeometry, ZoomStepTable) {
  struct Case {
    // A zoom between two steps moves to its neighbours, so 33 goes to 50 or 25. The lowest step is
    // 2, which is why zooming out from 1 gives 2.
    int z, in, out;
  } cases[] = {{33, 50, 25}, {150, 250, 100}, {2, 5, 2}, {1, 2, 2}, {100, 200, 75}, {75, 100, 50}, {200, 300, 100}};
  for (const Case& c : cases) {
    EXPECT_EQ(TVexoraView::NextZoomIn(c.z), c.in) << c.z;
    EXPECT_EQ(TVexoraView::NextZoomOut(c.z), c.out) << c.z;
  }
}

TEST_F(ViewGeometry, ClickZoomsAtThePointAndDragScrolls) {
  TVexoraView* v = MakeView(200, 200, 400, 400);
  v->SetMouseInteract(MI(miZoom) | MI(miScroll));
  EXPECT_EQ(v->MouseInteract(), MI(miZoom) | MI(miScroll));
  // A click zooms in around the bitmap point under the pointer.
  Click(v, 50, 60);
  EXPECT_EQ(v->Zoom(), 200);
  EXPECT_EQ(v->ViewX(), 0);   // 50 × 2 − 100
  EXPECT_EQ(v->ViewY(), 20);  // 60 × 2 − 100
  Click(v, 150, 150, mbRight);
  EXPECT_EQ(v->Zoom(), 100);
  // A drag scrolls by the pointer's travel.
  v->SetViewXY(100, 100);
  Down(v, 100, 100);
  Move(v, 80, 70, ssLeft);
  // The image follows the pointer: 20 pixels to the left and 30 up add 20 and 30 to the origin.
  EXPECT_EQ(v->ViewX(), 120);
  EXPECT_EQ(v->ViewY(), 130);
  Up(v, 60, 90);
  // The release also counts as travel, measured from the last move: 120 + (80 - 60) = 140 and 130
  // + (70 - 90) = 110.
  EXPECT_EQ(v->ViewX(), 140);
  EXPECT_EQ(v->ViewY(), 110);
  // A press that turned into a drag must not zoom as a click would.
  EXPECT_EQ(v->Zoom(), 100);
}

TEST_F(ViewGeometry, MouseInteractExclusionRules) {
  TVexoraView* v = MakeView(100, 100, 10, 10);
  // The outcome depends on the modes already set, so this call prepares the next: the mode newly
  // added pushes out those it cannot be combined with.
  v->SetMouseInteract(MI(miZoom) | MI(miSelect));
  v->SetMouseInteract(MI(miZoom) | MI(miSelect) | MI(miSelectPolygon));
  EXPECT_EQ(v->MouseInteract(), MI(miSelectPolygon));
  v->SetMouseInteract(MI(miSelectPolygon) | MI(miZoom));
  EXPECT_EQ(v->MouseInteract(), MI(miZoom));
  v->SetMouseInteract(MI(miZoom) | MI(miScroll) | MI(miSelectZoom));
  EXPECT_EQ(v->MouseInteract(), MI(miZoom) | MI(miScroll));  // miScroll's rule comes first
}

TEST_F(ViewGeometry, FitAutoFitAndTheLowerBound) {
  TVexoraView* v = MakeView(200, 200, 400, 300);
  v->Fit();
  // The tighter axis decides: 200 / 400 is 50 percent, while the height alone would allow 66.
  EXPECT_EQ(v->Zoom(), 50);
  // Zero and negative zooms are ignored, not clamped to 1, so the fitted 50 remains.
  v->SetZoom(0);
  v->SetZoom(-5);
  EXPECT_EQ(v->Zoom(), 50);
  // A control far smaller than a hundredth of the bitmap keeps zoom 1.
  TVexoraView* tiny = MakeView(20, 20, 5000, 5000);
  tiny->SetAutoFit(true);
  tiny->Update();
  // An exact fit would need 20 / 5000 = 0.4 percent, which would truncate to zero and leave the
  // conversions nothing to divide by.
  EXPECT_EQ(tiny->Zoom(), 1);
  EXPECT_EQ(tiny->XScr2Bmp(3), 300);
}

TEST_F(ViewGeometry, ZoomIsBoundedSoSizesStayIn32Bits) {
  TVexoraView* v = MakeView(100, 100, 3, 3);
  v->Select(1, 1, 2, 2);
  v->SetSelectionBase(vxsbBitmap);
  v->Select(1, 1, 1, 2);  // no-op: zero width
  v->Select(1, 1, 2, 2);
  v->ZoomSelection();
  EXPECT_LE(v->ZoomedWidth(), kMaxZoomedSide);
  EXPECT_GE(v->Zoom(), 1);
  int mx, my;
  v->GetMaxViewXY(mx, my);
  EXPECT_GE(mx, 0);
  // Each pass asks for far more than the limit, starting from the value the previous pass was cut
  // to.
  for (int i = 0; i < 50; ++i) v->SetZoom(TVexoraView::NextZoomIn(v->Zoom()) * 1000);
  EXPECT_LE(v->Zoom(), kMaxZoom);
  EXPECT_LE(v->ZoomedWidth(), kMaxZoomedSide);
  // A bigger bitmap under a zoom that no longer fits brings the zoom down.
  v->Bitmap()->SetSize(100000, 3);
  v->Update();
  EXPECT_LE(v->ZoomedWidth(), kMaxZoomedSide);
  // A product that overflowed 32 bits would typically show up here as a negative coordinate.
  EXPECT_GE(v->XBmp2Scr(99999), 0);
}

TEST_F(ViewGeometry, LockPaintAndViewChangeEvents) {
  TVexoraView* v = MakeView(100, 100, 400, 400);
  std::vector<int> changes;
  struct Rec {
    std::vector<int>* out;
    void On(TObject*, int c) { out->push_back(c); }
  } rec{&changes};
  v->OnViewChange = TViewChangeEvent(&rec, &Rec::On);
  v->SetZoom(200);
  v->SetViewXY(10, 10);
  // The codes tell the changes apart: 1 for the zoom, 0 for the origin.
  EXPECT_EQ(changes, (std::vector<int>{1, 0}));
  Pump();
  ASSERT_FALSE(v->NeedsPaint());
  EXPECT_EQ(v->UnLockPaint(), 0);  // with nothing locked it still updates
  EXPECT_TRUE(v->NeedsPaint());
  Pump();
  v->LockPaint();
  v->LockPaint();
  // Locks nest, and the result is the number still held: two locks less one release leaves 1.
  EXPECT_EQ(v->NPUnLockPaint(), 1);
  int paints = v->PaintToCount();
  v->Paint();
  EXPECT_EQ(v->PaintToCount(), paints);  // locked: nothing drawn
  EXPECT_EQ(v->UnLockPaint(), 0);
  EXPECT_TRUE(v->NeedsPaint());
}

TEST_F(ViewGeometry, BitmapSizeChangeDropsTheSelection) {
  TVexoraView* v = MakeView(100, 100, 50, 50);
  v->Select(5, 5, 20, 20);
  ASSERT_TRUE(v->SelectionExists());
  // An update with an unchanged bitmap size must keep the selection; only the new width below
  // drops it.
  v->Update();
  EXPECT_TRUE(v->SelectionExists());
  v->Bitmap()->SetSize(60, 50);
  v->Update();
  EXPECT_FALSE(v->SelectionExists());
}

TEST_F(ViewGeometry, ScrollBarsTakeClientSpaceAndFollowScrollCodes) {
  TVexoraView* v = MakeView(200, 200, 400, 300);
  v->SetScrollBars(ssBoth);
  EXPECT_TRUE(v->ScrollBar(sbHorizontal).Visible);
  EXPECT_TRUE(v->ScrollBar(sbVertical).Visible);
  // Each bar takes 16 pixels: 200 - 16 = 184.
  EXPECT_EQ(v->ClientWidth(), 184);
  EXPECT_EQ(v->ClientHeight(), 184);
  int mx, my;
  v->GetMaxViewXY(mx, my);
  // The limits grow by the space the bars take: 400 - 184 = 216 and 300 - 184 = 116.
  EXPECT_EQ(mx, 216);
  EXPECT_EQ(my, 116);
  // The maximum is the last image column, 399, so that with a page of 184 the thumb reaches the
  // end exactly at origin 216.
  EXPECT_EQ(v->ScrollBar(sbHorizontal).Max, 184 + 216 - 1);
  EXPECT_EQ(v->ScrollBar(sbHorizontal).Page, 184);

  Scroll(v, sbHorizontal, scLineDown);
  EXPECT_EQ(v->ViewX(), 1);
  Scroll(v, sbHorizontal, scPageDown);
  // A page is the client width: 1 + 184 = 185. The next page would reach 369 and is cut to the
  // limit of 216.
  EXPECT_EQ(v->ViewX(), 185);
  Scroll(v, sbHorizontal, scPageDown);
  EXPECT_EQ(v->ViewX(), 216);
  Scroll(v, sbHorizontal, scTrack, 40);
  EXPECT_EQ(v->ViewX(), 40);
  Scroll(v, sbHorizontal, scPosition, 90);  // thumb position: unchanged
  EXPECT_EQ(v->ViewX(), 40);
  Scroll(v, sbVertical, scBottom);
  EXPECT_EQ(v->ViewY(), 116);
  Scroll(v, sbVertical, scTop);
  EXPECT_EQ(v->ViewY(), 0);
  Scroll(v, sbVertical, scLineUp);
  EXPECT_EQ(v->ViewY(), 0);
  EXPECT_EQ(v->ScrollBar(sbHorizontal).Pos, 40);

  // A press on the bar's lower arrow scrolls by a line.
  TRawEvent e;
  e.What = TRawEvent::reMouseDown;
  e.Window = form->Handle();
  // The vertical bar covers the columns from 184 on and ends at row 183, above the corner, so this
  // point is on its lower arrow.
  e.X = 190;
  e.Y = 180;
  hl->Inject(e);
  e.What = TRawEvent::reMouseUp;
  hl->Inject(e);
  Pump();
  EXPECT_EQ(v->ViewY(), 1);

  // The bars vanish when the image fits.
  v->SetZoom(25);
  EXPECT_FALSE(v->ScrollBar(sbVertical).Visible);
  EXPECT_EQ(v->ClientWidth(), 200);
}

TEST_F(ViewGeometry, IdealComponentSize) {
  TVexoraView* v = MakeView(100, 100, 400, 300);
  v->SetZoom(50);
  // The zoomed size plus one: 400 at 50 percent is 200, giving 201, and 300 gives 151.
  EXPECT_EQ(v->IdealComponentWidth(), 201);
  EXPECT_EQ(v->IdealComponentHeight(), 151);
  v->SetScrollBars(ssBoth);
  // With bars enabled, the 16 pixels of the vertical bar are added to the width.
  EXPECT_EQ(v->IdealComponentWidth(), 201 + 16);
}

TEST_F(ViewGeometry, UpdateNeedsAParent) {
  TVexoraView v(nullptr);
  v.Bitmap()->SetSize(50, 50);
  v.Update();
  EXPECT_EQ(v.ZoomedWidth(), 0);  // nothing computed without a parent
  v.SetParent(form);
  v.Update();
  EXPECT_EQ(v.ZoomedWidth(), 50);
  // The view lives on the stack and is destroyed before the form, so it is taken off the form
  // first.
  v.SetParent(nullptr);
}
