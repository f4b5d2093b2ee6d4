// The HSV colour box: picking with the mouse on the headless window system,
// the property writers, the drawn picture and its inverted grips, and sizes
// too small for the layout.
#include <vexora/controls/HsvBox.h>
#include <vexora/proc/ColorAdjust.h>

#include "ControlFixture.h"

using namespace vx;
using namespace vxtest;

class HsvBox : public ControlForm {};

TEST_F(HsvBox, MousePicksInTheSquareAndOnTheBar) {
  struct Case {
    const char* what;
    bool grey;  // SetRGB(128, 128, 128) first
    int x, y;
    int hue, sat, val;
    int r, g, b;
  } cases[] = {
      {"square at hue 0", false, 33, 66, 0, 33, 33, 85, 57, 57},
      {"bar half way", false, 110, 49, 181, 0, 0, 0, 0, 0},
      {"bar top", false, 124, 0, 359, 0, 0, 0, 0, 0},
      {"bar bottom", false, 105, 99, 0, 0, 0, 0, 0, 0},
      {"grey, then square left edge", true, 0, 49, 0, 0, 50, 129, 129, 129},
      {"square top right corner", false, 99, 0, 0, 99, 99, 255, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto* box = Place<THSVBox>(125, 100);
    Counter changes;
    box->OnChange = changes.Event();
    if (c.grey) {
      box->SetRGB(128, 128, 128);
      EXPECT_EQ(box->Red(), 128);
      EXPECT_EQ(changes.n, 0);
    }
    Down(box, c.x, c.y);
    Up(box, c.x, c.y);
    EXPECT_EQ(box->Hue(), c.hue);
    EXPECT_EQ(box->Sat(), c.sat);
    EXPECT_EQ(box->Val(), c.val);
    EXPECT_EQ((TRGB{static_cast<uint8_t>(c.b), static_cast<uint8_t>(c.g), static_cast<uint8_t>(c.r)}),
              (TRGB{box->Blue(), box->Green(), box->Red()}));
    EXPECT_EQ(box->Color(), RGBc(c.r, c.g, c.b));
    EXPECT_EQ(changes.n, 1);
    delete box;
  }
}

TEST_F(HsvBox, DragHoldsItsPartAndEndsOnRelease) {
  auto* box = Place<THSVBox>(125, 100);
  Counter changes;
  box->OnChange = changes.Event();
  box->SetHue(200);
  Down(box, 10, 90);
  Move(box, 50, 20, ssLeft);
  EXPECT_EQ(box->Sat(), 50);
  EXPECT_EQ(box->Val(), 79);
  // Into the gap, the bar and beyond the control: the x stays in the square.
  Move(box, 102, 20, ssLeft);
  Move(box, 115, -30, ssLeft);
  EXPECT_EQ(box->Hue(), 200);
  EXPECT_EQ(box->Sat(), 99);
  EXPECT_EQ(box->Val(), 99);
  EXPECT_EQ(changes.n, 4);
  Up(box, 115, -30);
  Move(box, 10, 10);
  EXPECT_EQ(changes.n, 4);
  // A bar drag changes the hue only, whatever the x.
  Down(box, 120, 0);
  Move(box, 0, 99, ssLeft);
  EXPECT_EQ(box->Hue(), 0);
  EXPECT_EQ(box->Sat(), 99);
  Up(box, 0, 99);
  // The gap starts nothing; neither does the right button.
  int n = changes.n;
  Down(box, 102, 50);
  Up(box, 102, 50);
  Down(box, 30, 30, mbRight);
  Up(box, 30, 30, mbRight);
  EXPECT_EQ(changes.n, n);
}

TEST_F(HsvBox, WritersClampAndSetColorKeepsTheValue) {
  THSVBox box;
  Counter changes;
  box.OnChange = changes.Event();
  box.SetColor(0x0000FF);
  EXPECT_EQ(box.Hue(), 0);
  EXPECT_EQ(box.Sat(), 99);
  EXPECT_EQ(box.Val(), 99);
  EXPECT_EQ(box.Color(), 0x0000FF);
  // A system colour stays as given while the channels are its RGB value.
  box.SetColor(clBtnFace);
  EXPECT_EQ(box.Color(), clBtnFace);
  TRGB face = TColor2TRGB(clBtnFace);
  EXPECT_EQ((TRGB{box.Blue(), box.Green(), box.Red()}), face);
  box.SetHue(400);
  EXPECT_EQ(box.Hue(), 359);
  box.SetSat(-5);
  EXPECT_EQ(box.Sat(), 0);
  box.SetVal(1000);
  EXPECT_EQ(box.Val(), 99);
  TRGB expect;
  algo::HSV2RGB(expect, 359, 0, 99);
  EXPECT_EQ((TRGB{box.Blue(), box.Green(), box.Red()}), expect);
  EXPECT_EQ(box.Color(), TRGB2TColor(expect));
  EXPECT_EQ(changes.n, 0);
}

// Every change removes the inverted grips before drawing them again, so a
// box that went through many changes shows exactly what a fresh box set
// straight to the final colour shows.
TEST_F(HsvBox, PictureAndGripsAfterManyChanges) {
  auto* box = Place<THSVBox>(125, 100);
  box->SetBackground(0x336699);
  Down(box, 40, 40);
  Move(box, 60, 10, ssLeft);
  Up(box, 60, 10);
  Down(box, 110, 30);
  Up(box, 110, 30);
  box->SetSat(20);
  box->SetRGB(10, 200, 30);
  box->SetVal(70);
  box->SetBounds(0, 0, 130, 90);
  box->SetHue(77);
  THSVBox fresh;
  fresh.SetBounds(0, 0, 130, 90);
  fresh.SetBackground(0x336699);
  fresh.SetHue(box->Hue());
  fresh.SetSat(box->Sat());
  fresh.SetVal(box->Val());
  EXPECT_EQ(FirstDifference(box->Picture(), fresh.Picture()), "");

  // The layout of the fresh one: square, gap, bar, and the two grips inverted.
  const TBitmap& p = fresh.Picture();
  int W = 130, H = 90;
  TRGB c;
  algo::HSV2RGB(c, 77, 10 * 100 / (W - 25), (H - 1 - 80) * 100 / H);
  EXPECT_EQ(p.GetPixel(10, 80), TRGB2TColor(c));
  EXPECT_EQ(p.GetPixel(W - 23, 5), 0x336699);
  algo::HSV2RGB(c, (H - 1 - 50) * 360 / H, 99, 99);
  EXPECT_EQ(p.GetPixel(W - 10, 50), TRGB2TColor(c));
  int gy = Round((H - 1) * (359 - 77) / 360.0);
  algo::HSV2RGB(c, (H - 1 - (gy - 2)) * 360 / H, 99, 99);
  EXPECT_EQ(p.GetPixel(W - 10, gy - 2), TRGB2TColor(c) ^ 0xFFFFFF);
  int ax = Round(box->Sat() / 99.0 * (W - 26)), ay = H - 1 - Round((H - 1) * box->Val() / 99.0);
  algo::HSV2RGB(c, 77, (ax - 3) * 100 / (W - 25), (H - 1 - ay) * 100 / H);
  EXPECT_EQ(p.GetPixel(ax - 3, ay), TRGB2TColor(c) ^ 0xFFFFFF);
  // Inside the square grip nothing is inverted.
  algo::HSV2RGB(c, 77, ax * 100 / (W - 25), (H - 1 - ay) * 100 / H);
  EXPECT_EQ(p.GetPixel(ax, ay), TRGB2TColor(c));

  // What the window shows is the picture.
  Pump();
  for (int y = 0; y < 90; y += 7)
    for (int x = 0; x < 130; x += 5) ASSERT_EQ(box->ClientPixel(x, y), box->Picture().GetPixel(x, y)) << x << "," << y;
}

TEST_F(HsvBox, TinySizesPickDefinedColours) {
  const int sizes[][2] = {{0, 0}, {1, 1}, {5, 20}, {20, 1}, {25, 2}, {26, 1}, {27, 3}, {46, 1}};
  const int points[][2] = {{0, 0}, {-5, -5}, {1, 1}, {30, 30}, {25, 0}, {26, 0}};
  for (const auto& s : sizes) {
    SCOPED_TRACE(std::to_string(s[0]) + "x" + std::to_string(s[1]));
    auto* box = Place<THSVBox>(s[0], s[1]);
    for (const auto& pt : points) {
      Down(box, pt[0], pt[1]);
      Move(box, pt[0] + 3, pt[1] + 3, ssLeft);
      Up(box, pt[0] + 3, pt[1] + 3);
      EXPECT_GE(box->Hue(), 0);
      EXPECT_LE(box->Hue(), 359);
      EXPECT_GE(box->Sat(), 0);
      EXPECT_LE(box->Sat(), 99);
      EXPECT_GE(box->Val(), 0);
      EXPECT_LE(box->Val(), 99);
    }
    box->SetRGB(1, 2, 3);
    box->SetHue(120);
    delete box;
  }
}
