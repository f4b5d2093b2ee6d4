// The gradient bar: its table, picking along a horizontal and a vertical
// bar with the mouse, the inverted grip, and bars too short to divide by.
#include <vexora/controls/VxGradientBar.h>

#include "ControlFixture.h"

using namespace vx;
using namespace vxtest;

class GradientBar : public ControlForm {};

TEST_F(GradientBar, TableRunsFromBeginToEnd) {
  struct Case {
    TColor b, e;
    int k;
    TColor entry;
  } cases[] = {
      {0x000000, 0x000064, 128, 0x000032},  // black to (100, 0, 0): red 50 at 128
      {0xFFFFFF, 0x000000, 1, 0xFEFEFE},
      {0xFFFFFF, 0x000000, 200, 0x373737},
      {0x000000, 0xFFFFFF, 255, 0xFFFFFF},
      {0x102030, 0x302010, 0, 0x102030},
      {0x102030, 0x302010, 255, 0x302010},
      {0x102030, 0x302010, 100, 0x1C2024},  // 0x10 + 100·32/255 = 28, 0x30 − 12 = 36
  };
  for (const Case& c : cases) {
    TVXGradientBar bar;
    bar.SetBeginColor(c.b);
    bar.SetEndColor(c.e);
    EXPECT_EQ(bar.Entry(c.k), c.entry) << std::hex << c.b << " " << c.e << " " << std::dec << c.k;
  }
  // From white to black every channel of entry k is 255 − k; any pair ends exactly on its end colour.
  TVXGradientBar bar;
  bar.SetBeginColor(0xFFFFFF);
  bar.SetEndColor(0);
  for (int k = 0; k < 256; ++k) ASSERT_EQ(bar.Entry(k), RGBc(255 - k, 255 - k, 255 - k)) << k;
  for (int e = 0; e < 256; e += 3) {
    bar.SetBeginColor(RGBc(255 - e, e / 2, 7));
    bar.SetEndColor(RGBc(e, 255 - e, 250));
    ASSERT_EQ(bar.Entry(255), RGBc(e, 255 - e, 250));
    ASSERT_EQ(bar.Entry(0), RGBc(255 - e, e / 2, 7));
  }
}

TEST_F(GradientBar, HorizontalPickAndGrip) {
  auto* bar = Place<TVXGradientBar>(300, 30);
  bar->SetDirection(gdHorizontal);
  bar->SetBeginColor(0);
  bar->SetEndColor(0x0000FF);
  Counter changes;
  bar->OnChange = changes.Event();
  Down(bar, 150, 10);
  EXPECT_EQ(bar->ColorIndex(), 127);
  EXPECT_EQ(changes.n, 1);
  EXPECT_EQ(bar->GetColor(), bar->Entry(127));
  EXPECT_EQ(bar->GetRGB().r, bar->Entry(127) & 0xFF);
  Move(bar, 299, 10, ssLeft);
  EXPECT_EQ(bar->ColorIndex(), 255);
  EXPECT_EQ(bar->GetColor(), bar->EndColor());
  Move(bar, -40, 10, ssLeft);
  EXPECT_EQ(bar->ColorIndex(), 0);
  Move(bar, 100, 10, ssLeft);
  Up(bar, 100, 10);
  Move(bar, 200, 10);
  EXPECT_EQ(changes.n, 4);
  int idx = bar->ColorIndex();
  EXPECT_EQ(idx, 100 * 255 / 299);

  // Painted: every column in the colour of its entry, the grip's two
  // columns inverted, x = index × 299 div 255.
  Pump();
  int g = idx * 299 / 255;
  EXPECT_EQ(bar->GripPos(), g);
  for (int x = 0; x < 300; ++x) {
    TColor want = bar->Entry(x * 255 / 299);
    if (x == g - 3 || x == g + 3) want ^= 0xFFFFFF;
    ASSERT_EQ(bar->ClientPixel(x, 15), want) << x;
  }
  EXPECT_EQ(bar->ClientPixel(g, 0), bar->Entry(g * 255 / 299) ^ 0xFFFFFF);  // top edge of the grip
  EXPECT_EQ(bar->ClientPixel(g, 29), bar->Entry(g * 255 / 299) ^ 0xFFFFFF);
  bar->SetColorIndex(999);
  EXPECT_EQ(bar->ColorIndex(), 255);
}

// A vertical bar paints entry 0 at the bottom; picking and the grip follow
// the painted order, so what is picked is the colour under the pointer.
TEST_F(GradientBar, VerticalPicksThePaintedColour) {
  auto* bar = Place<TVXGradientBar>(40, 256);
  bar->SetBeginColor(0x000000);
  bar->SetEndColor(0xFFFFFF);
  Pump();
  for (int y : {0, 1, 60, 128, 254, 255}) {
    SCOPED_TRACE(y);
    bar->SetMouseInteract(0);
    Pump();
    TColor under = bar->ClientPixel(20, y);
    bar->SetMouseInteract(MIG(migDragGrip));
    Down(bar, 20, y);
    Up(bar, 20, y);
    EXPECT_EQ(bar->GetColor(), under);
    EXPECT_EQ(bar->GripPos(), y);
    if (y >= 3) {
      EXPECT_EQ(bar->ClientPixel(20, y - 3), bar->Entry(255 - (y - 3)) ^ 0xFFFFFF);
    }
    if (y + 4 < 256) {
      EXPECT_EQ(bar->ClientPixel(20, y + 4), bar->Entry(255 - (y + 4)));
    }
  }
  EXPECT_EQ(bar->ColorIndex(), 0);  // bottom row
  Down(bar, 5, 0);
  Up(bar, 5, 0);
  EXPECT_EQ(bar->ColorIndex(), 255);
}

TEST_F(GradientBar, WithoutMouseInteractionNoGripAndNoPick) {
  auto* bar = Place<TVXGradientBar>(40, 300);
  bar->SetMouseInteract(0);
  Counter changes;
  bar->OnChange = changes.Event();
  Down(bar, 10, 10);
  Move(bar, 10, 200, ssLeft);
  Up(bar, 10, 200);
  EXPECT_EQ(changes.n, 0);
  EXPECT_EQ(bar->ColorIndex(), 0);
  Pump();
  for (int y = 0; y < 300; ++y) ASSERT_EQ(bar->ClientPixel(0, y), bar->Entry((299 - y) * 255 / 299)) << y;
}

TEST_F(GradientBar, ShortBarsDoNotDivideByZero) {
  for (auto dir : {gdHorizontal, gdVertical})
    for (int len : {0, 1, 2}) {
      SCOPED_TRACE(std::to_string(dir) + " " + std::to_string(len));
      auto* bar = Place<TVXGradientBar>(dir == gdHorizontal ? len : 10, dir == gdHorizontal ? 10 : len);
      bar->SetDirection(dir);
      Down(bar, 0, 0);
      Move(bar, 1, 1, ssLeft);
      Up(bar, 1, 1);
      Pump();
      // Two pixels long, the move ends on the second pixel: the end of a horizontal bar, the bottom row (entry 0) of a vertical one.
      EXPECT_EQ(bar->ColorIndex(), len == 2 && dir == gdHorizontal ? 255 : 0);
      delete bar;
    }
}
