// The I/O and processing components attached to a real image view: the
// processing region comes from the view's selection.
#include "ViewFixture.h"
#include <vexora/proc/VexoraProc.h>

using namespace vx;
using namespace vxtest;

class ViewComponents : public HeadlessForm {};

TEST_F(ViewComponents, ProcessingIsRestrictedToTheViewsSelection) {
  auto* view = new TVexoraView(form);
  view->SetParent(form);
  view->SetBounds(0, 0, 100, 100);
  TBitmap* b = view->GetFBitmap();
  b->SetSize(20, 20);
  b->Fill(clWhite);
  view->Update();

  TVexoraProc proc(form);
  proc.SetAttachedVexora(view);
  view->SetSelectionBase(vxsbBitmap);
  view->Select(5, 6, 10, 12);
  ASSERT_TRUE(view->IsSelection());
  EXPECT_EQ(view->SelX1(), 5);
  EXPECT_EQ(view->SelY2(), 12);

  proc.Negative();
  for (int y = 0; y < 20; ++y)
    for (int x = 0; x < 20; ++x) {
      bool inside = x >= 5 && x <= 10 && y >= 6 && y <= 12;
      EXPECT_EQ(b->GetPixel(x, y), inside ? clBlack : clWhite) << x << "," << y;
    }
  proc.Undo();
  for (int y = 0; y < 20; ++y)
    for (int x = 0; x < 20; ++x) EXPECT_EQ(b->GetPixel(x, y), clWhite);

  // A processing Select in bitmap coordinates reaches the view, whatever its base.
  view->SetSelectionBase(vxsbClientArea);
  proc.Select(1, 2, 3, 4);
  EXPECT_EQ(view->SelectionBase(), vxsbClientArea);
  EXPECT_EQ(view->SelX1(), 1);
  EXPECT_EQ(view->SelY2(), 4);
  proc.SelectAll();
  EXPECT_FALSE(view->IsSelection());
  proc.SetAttachedVexora(nullptr);
}

TEST_F(ViewComponents, DestroyingTheViewFirstLeavesTheComponentsDetached) {
  auto* view = new TVexoraView(form);
  view->SetParent(form);
  TVexoraProc proc(form);
  proc.SetAttachedVexora(view);
  delete view;
  EXPECT_EQ(proc.AttachedVexora(), nullptr);
}
