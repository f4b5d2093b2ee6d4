// A view with a selection, standing in for the image view in the
// processing component's tests.
#pragma once
#include <gtest/gtest.h>

#include <vector>

#include <vexora/foundation/ViewLink.h>
#include <vexora/platform/graphics/Bitmap.h>
#include <vexora/platform/core/Classes.h>

namespace vxt {

using namespace vx;

// Keeps a view's state in public fields, so a test can write the selection, polygon and background
// directly and then read back what a component did through the two link interfaces. Update and
// ImageChange just count their calls.
class FakeView : public TComponent, public TVXViewLink, public TVXSelectionLink {
 public:
  TBitmap bmp;
  TColor bg = clBlack;
  int updates = 0, changes = 0;
  std::vector<TVXBitmapChangeEvent> listeners;
  bool sel = false;
  int sx1 = 0, sy1 = 0, sx2 = 0, sy2 = 0;
  std::vector<TPoint> poly;
  TVXSelectionBase base = vxsbClientArea;
  // Added to a client coordinate: with dx = 2, client x 2 is bitmap x 4.
  int dx = 0, dy = 0;  // client-to-bitmap offset

  TComponent* ViewComponent() override { return this; }
  TBitmap* GetFBitmap() override { return &bmp; }
  void SetDPI(int, int) override {}
  int GetDPIX() override { return 96; }
  int GetDPIY() override { return 96; }
  TColor GetBackground() override { return bg; }
  void SetBackGround(TColor v) override { bg = v; }
  void Update() override { ++updates; }
  void ImageChange() override { ++changes; }
  void RegisterBitmapChangeEvent(TVXBitmapChangeEvent e) override { listeners.push_back(e); }
  // Drops every entry equal to e, so an empty list shows that the component has detached itself.
  void RemoveBitmapChangeEvent(TVXBitmapChangeEvent e) override { std::erase(listeners, e); }
  bool IsSelection() const override { return sel; }
  int SelX1() const override { return sx1; }
  int SelY1() const override { return sy1; }
  int SelX2() const override { return sx2; }
  int SelY2() const override { return sy2; }
  // Null stands for no polygon. The pointer goes into poly and holds until that vector changes.
  const TPoint* GetPolySelArray() const override { return poly.empty() ? nullptr : poly.data(); }
  int GetPolySelCount() const override { return static_cast<int>(poly.size()); }
  void Select(int a, int b, int c, int d) override {
    // base starts as vxsbClientArea, so a caller has to switch it to vxsbBitmap before selecting.
    EXPECT_EQ(vxsbBitmap, base);
    sel = true;
    sx1 = a; sy1 = b; sx2 = c; sy2 = d;
  }
  // The corners keep their old values, so they mean something only while sel is true.
  void DeSelect() override { sel = false; poly.clear(); }
  TVXSelectionBase SelectionBase() const override { return base; }
  void SetSelectionBase(TVXSelectionBase b) override { base = b; }
  int XScr2Bmp(int x) const override { return x + dx; }
  int YScr2Bmp(int y) const override { return y + dy; }
};

}  // namespace vxt
