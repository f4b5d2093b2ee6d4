// The histogram box over a processing component: bars and lines, the plot
// area with and without labels and ramp, the ramp's colours, levels
// repeated and skipped by the column mapping, and the link to the component.
#include <vexora/controls/HistogramBox.h>
#include <vexora/proc/VexoraProc.h>

#include <memory>

#include "ControlFixture.h"

using namespace vx;
using namespace vxtest;

namespace {
// A picture whose red level v occurs (v % 7 + 1) times per row block, the
// other channels fixed, so every level has a known count.
void LevelsPicture(TBitmap& b) {
  int n = 0;
  for (int v = 0; v < 256; ++v) n += v % 7 + 1;
  b.SetSize(n, 2);
  for (int y = 0; y < 2; ++y) {
    int x = 0;
    for (int v = 0; v < 256; ++v)
      for (int k = 0; k < v % 7 + 1; ++k) b.SetPixel(x++, y, RGBc(v, 10, 200));
  }
}
}  // namespace

class HistogramBox : public ControlForm {
 protected:
  void SetUp() override {
    ControlForm::SetUp();
    proc = new TVexoraProc(form);
  }
  THistogramBox* Plain(int w, int h, THistogramKind kind) {
    auto* box = Place<THistogramBox>(w, h);
    box->SetLabels(0);
    box->SetCompBar(false);
    box->SetHistogramKind(kind);
    box->SetAttachedVexoraProc(proc);
    Pump();
    return box;
  }
  TBitmap pic;
  TVexoraProc* proc = nullptr;
};

TEST_F(HistogramBox, BlackPictureRedBars) {
  pic.SetSize(40, 30);
  pic.Fill(0);
  proc->SetAttachedBitmap(&pic);
  auto* box = Plain(256, 105, HK(hkRed));
  EXPECT_EQ(box->Width(), 256);
  EXPECT_EQ(box->Height(), 105);
  for (int y = 0; y < 105; ++y) ASSERT_EQ(box->ClientPixel(0, y), 0x0000FF) << y;
  for (int x = 1; x < 256; ++x) {
    ASSERT_EQ(box->ClientPixel(x, 104), 0x0000FF) << x;
    for (int y = 0; y < 104; ++y) ASSERT_EQ(box->ClientPixel(x, y), clWhite) << x << "," << y;
  }
  EXPECT_EQ(box->PlotLeft(), box->Left());
}

// Column u shows level u × 256 div q, so a wider box repeats levels and a
// narrower one skips them; the bar of count c is Round(c / max × r) + 1 high.
TEST_F(HistogramBox, ColumnsMapToLevels) {
  LevelsPicture(pic);
  proc->SetAttachedBitmap(&pic);
  for (int w : {512, 256, 100}) {
    SCOPED_TRACE(w);
    auto* box = Plain(w, 60, HK(hkRed));
    for (int u = 0; u < w; ++u) {
      int level = u * 256 / w;
      int bar = Round((level % 7 + 1) * 2 / 14.0 * 60) + 1;
      int red = 0;
      for (int y = 0; y < 60; ++y) red += box->ClientPixel(u, y) == 0x0000FF;
      ASSERT_EQ(red, std::min(bar, 60)) << u;
      ASSERT_EQ(box->ClientPixel(u, 59 - std::min(bar, 60) + 1), 0x0000FF);
    }
    delete box;
  }
}

TEST_F(HistogramBox, KindsInOrderAndLines) {
  LevelsPicture(pic);
  proc->SetAttachedBitmap(&pic);
  // Green is 10 and blue 200 everywhere: their columns are full, every other bar is one pixel, and at
  // the bottom row blue, drawn last, covers red and green.
  auto* box = Plain(256, 80, HK(hkRed) | HK(hkGreen) | HK(hkBlue));
  EXPECT_EQ(box->ClientPixel(10, 0), 0x008000);
  EXPECT_EQ(box->ClientPixel(200, 0), 0xFF0000);
  EXPECT_EQ(box->ClientPixel(50, 0), clWhite);
  EXPECT_EQ(box->ClientPixel(50, 79), 0xFF0000);  // blue is drawn after red
  // Lines: one pixel per column at r − Round(c / max × r) − 1, joined.
  box->SetHistogramKind(HK(hkRed));
  box->SetHistogramStyle(hsLines);
  Pump();
  int mx = 14;
  for (int u = 1; u < 255; ++u) {
    int y = 80 - Round((u % 7 + 1) * 2.0 / mx * 80) - 1;  // −1 (off the top) for the largest count
    ASSERT_EQ(box->ClientPixel(u, y < 0 ? 0 : y), 0x0000FF) << u;
  }
  EXPECT_EQ(box->ClientPixel(255, 0), clWhite);
}

TEST_F(HistogramBox, LabelsRampAndPlotLeft) {
  LevelsPicture(pic);
  proc->SetAttachedBitmap(&pic);
  auto* box = Place<THistogramBox>(300, 150, 20, 10);
  box->SetAttachedVexoraProc(proc);
  box->SetHistogramKind(HK(hkRed));
  Pump();
  // Vertical labels move the plot right by the width of "14" plus 2.
  TBitmap probe(10, 10);
  probe.Canvas()->SetFont(box->Font());
  int w = probe.Canvas()->TextWidth("14"), h = probe.Canvas()->TextHeight("14");
  int s = w + 2, q = 300 - s;
  EXPECT_EQ(box->PlotLeft(), 20 + s);
  // The axes: column s − 1 from the top down to r, and row r from there.
  int lh = Trunc(11 * 1.2);
  int r = 150 - (lh + 2) - (h + 2);
  TColor ink = ColorToRGB(box->Font()->Color());
  EXPECT_EQ(box->ClientPixel(s - 1, 0), ink);
  EXPECT_EQ(box->ClientPixel(s - 1, r - 1), ink);
  EXPECT_EQ(box->ClientPixel(s + q / 2, r), ink);
  // The ramp: the bottom lh rows from column s, red only for red counts.
  for (int u = 0; u < q; u += 17) {
    TColor want = std::min(Round(static_cast<double>(u) / q * 256), 255);
    ASSERT_EQ(box->ClientPixel(s + u, 149), want) << u;
    ASSERT_EQ(box->ClientPixel(s + u, 150 - lh), want) << u;
  }
  box->SetHistogramKind(HK(hkGray));
  Pump();
  EXPECT_EQ(box->ClientPixel(s + q - 1, 149), 0xFFFFFF);
  // Without the ramp the plot gets lh + 2 more rows: the tallest bar reaches the same top row from further down.
  box->SetHistogramKind(HK(hkRed));
  box->SetCompBar(false);
  Pump();
  int tallest = s + 6 * q / 256 + 1;  // level 6, count 14
  EXPECT_EQ(box->ClientPixel(s - 1, r + lh + 2), ink);
  EXPECT_EQ(box->ClientPixel(s + q / 2, r + lh + 2), ink);
  EXPECT_EQ(box->ClientPixel(tallest, 0), 0x0000FF);
  EXPECT_EQ(box->ClientPixel(tallest, r + lh + 1), 0x0000FF);
  EXPECT_EQ(box->ClientPixel(s + q - 1, 149), clWhite);
}

TEST_F(HistogramBox, LinkBackgroundAndDesignTime) {
  auto* box = Place<THistogramBox>(64, 40);
  box->SetBackground(0x204060);
  Pump();
  // Nothing attached: the background only.
  for (int y = 0; y < 40; y += 3)
    for (int x = 0; x < 64; x += 3) ASSERT_EQ(box->ClientPixel(x, y), 0x204060);
  // A component without a picture: the same.
  box->SetAttachedVexoraProc(proc);
  EXPECT_EQ(box->Picture().GetPixel(0, 39), 0x204060);
  // The component goes away: the link is cleared.
  delete proc;
  proc = nullptr;
  EXPECT_EQ(box->AttachedVexoraProc(), nullptr);
  box->Update();
  // At design time the box shows made-up counts.
  box->SetDesigning(true);
  box->Update();
  int drawn = 0;
  for (int y = 0; y < 40; ++y)
    for (int x = 0; x < 64; ++x) drawn += box->Picture().GetPixel(x, y) != 0x204060;
  EXPECT_GT(drawn, 100);
  // Boxes too small for their labels draw what fits.
  for (int s : {0, 1, 5, 20}) {
    box->SetDesigning(false);
    box->SetBounds(0, 0, s, s);
    box->SetDesigning(true);
    box->Update();
  }
}
