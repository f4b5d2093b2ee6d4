// The ruler box: scale and grip geometry, label texts, the grips and the
// ruler under the mouse, scrolling while a grip is held past an end (mouse
// moves and the test clock), and ranges and frequencies that would divide
// by zero or never end.
#include <vexora/controls/RulerBox.h>

#include <chrono>
#include <cmath>
#include <functional>
#include <vector>

#include "ControlFixture.h"

using namespace vx;
using namespace vxtest;

namespace {
struct Events : TObject {
  std::vector<int> pos, click, dbl;
  std::vector<double> ruler;
  void Pos(TObject*, int g) { pos.push_back(g); }
  void Click(TObject*, int g) { click.push_back(g); }
  void Dbl(TObject*, int g) { dbl.push_back(g); }
  void Ruler(TObject*, double p) { ruler.push_back(p); }
  void Hook(TRulerBox* r) {
    r->OnRulerPosChange = TRulerPosChangeEvent(this, &Events::Pos);
    r->OnRulerGripClick = TRulerGripClickEvent(this, &Events::Click);
    r->OnRulerGripDblClick = TRulerGripDblClickEvent(this, &Events::Dbl);
    r->OnRulerClick = TRulerClickEvent(this, &Events::Ruler);
  }
};
}  // namespace

class RulerBox : public ControlForm {};

TEST_F(RulerBox, ScaleAndGripNumbers) {
  using Fn = std::function<void(TRulerBox&)>;
  using Get = std::function<double(TRulerBox&)>;
  auto grips = [](double dpu, double vp, double a, double b) {
    return [=](TRulerBox& r) {
      r.SetDotPerUnit(dpu);
      r.SetViewPos(vp);
      r.SetGripsCount(2);
      r.SetGripsPos(0, a);
      r.SetGripsPos(1, b);
    };
  };
  auto at = [](double vp) { return [=](TRulerBox& r) { r.SetViewPos(vp); }; };
  struct Case {
    const char* what;
    Fn setup;
    Get value;
    double expect;
  } cases[] = {
      {"band of font height -11", [](TRulerBox&) {}, [](TRulerBox& r) { return r.GetRulerHeight(); }, 21},
      {"band of font height -20", [](TRulerBox& r) { r.Font()->SetHeight(-20); },
       [](TRulerBox& r) { return r.GetRulerHeight(); }, 37},
      {"no band", [](TRulerBox& r) { r.SetRuler(false); }, [](TRulerBox& r) { return r.GetRulerHeight(); }, 0},
      // (13 − 10) × 2.5 = 7.5 rounds to 8, (11 − 10) × 2.5 = 2.5 to 2.
      {"grip 0 at 2.5 dpu, view 10", grips(2.5, 10, 13, 11), [](TRulerBox& r) { return r.GetXGripPos(0); }, 8},
      {"grip 1 at 2.5 dpu, view 10", grips(2.5, 10, 13, 11), [](TRulerBox& r) { return r.GetXGripPos(1); }, 2},
      {"first tick at view 37", at(37), [](TRulerBox& r) { return r.SmallTicks()[0].Pixel; }, -7},
      {"second tick at view 37", at(37), [](TRulerBox& r) { return r.SmallTicks()[1].Pixel; }, 3},
      {"first tick at view 5", at(5), [](TRulerBox& r) { return r.SmallTicks()[0].Pixel; }, -5},
      {"its value", at(5), [](TRulerBox& r) { return r.SmallTicks()[0].Value; }, 0},
      {"ticks r = 0 … n + 1 with n = 30", at(5), [](TRulerBox& r) { return r.SmallTicks().size(); }, 32},
      {"first label at view 5", at(5), [](TRulerBox& r) { return r.LabelTicks()[0].Value; }, 0},
      {"second label at view 5", at(5), [](TRulerBox& r) { return r.LabelTicks()[1].Pixel; }, 35},
      {"first tick at view -15", at(-15), [](TRulerBox& r) { return r.SmallTicks()[0].Pixel; }, 5},
      {"fit 0 … 100 in 300 pixels",
       [](TRulerBox& r) {
         r.SetViewMin(0);
         r.SetViewMax(100);
         r.SetFitInView(true);
       },
       [](TRulerBox& r) { return r.DotPerUnit(); }, 3},
      {"view below the minimum",
       [](TRulerBox& r) {
         r.SetViewMin(0);
         r.SetViewMax(100);
         r.SetFitInView(true);
         r.SetViewPos(-20);
       },
       [](TRulerBox& r) { return r.ViewPos(); }, 0},
      {"view past maximum − length / dpu",
       [](TRulerBox& r) {
         r.SetViewMin(0);
         r.SetViewMax(100);
         r.SetDotPerUnit(6);
         r.SetViewPos(80);
       },
       [](TRulerBox& r) { return r.ViewPos(); }, 50},
  };
  for (const Case& c : cases) {
    TRulerBox r;
    ASSERT_EQ(r.Width(), 300);
    ASSERT_EQ(r.Height(), 40);
    c.setup(r);
    EXPECT_DOUBLE_EQ(c.value(r), c.expect) << c.what;
  }
  TRulerBox r;
  r.SetViewPos(5);
  EXPECT_EQ(r.LabelText(r.LabelTicks()[0].Value), "0");
}

TEST_F(RulerBox, LabelTexts) {
  TRulerBox r;
  struct Case {
    double v;
    const char* dec;
    const char* hex;
  } cases[] = {
      {0, "0", "0"},           {255, "255", "FF"},     {-16, "-16", "-10"},         {40, "40", "28"},
      {2.5, "2.5", "2"},       {-7.25, "-7.25", "-7"}, {0.1 + 0.2, "0.3", "0"},     {0.00001, "0.00001", "0"},
      {1e-6, "1E-006", "0"},   {1e15, "1E+015", "38D7EA4C68000"}, {123456789012345.0, "123456789012345", "7048860DDF79"},
      {-0.5, "-0.5", "0"},     {1.5e300, "1.5E+300", "FFFFFFFFFFFFFFFF"}, {std::nan(""), "NAN", "FFFFFFFFFFFFFFFF"},
  };
  for (const Case& c : cases) {
    r.SetHexLabels(false);
    EXPECT_EQ(r.LabelText(c.v), c.dec) << c.v;
    r.SetHexLabels(true);
    EXPECT_EQ(r.LabelText(c.v), c.hex) << c.v;
  }
  // Ticks that land on values like 39.99999999999999 still read as whole numbers.
  r.SetHexLabels(false);
  r.SetLabelFreq(0.1);
  r.SetDotPerUnit(100);
  r.SetViewPos(0.7);
  std::vector<std::string> got;
  for (const auto& t : r.LabelTicks())
    if (t.Pixel >= 0) got.push_back(r.LabelText(t.Value));
  ASSERT_GE(got.size(), 3u);
  EXPECT_EQ(got[0], "0.7");
  EXPECT_EQ(got[1], "0.8");
  EXPECT_EQ(got[2], "0.9");
}

TEST_F(RulerBox, GripShapesAndHitTesting) {
  TRulerBox r;
  r.SetGripsCount(2);
  r.SetGripsPos(0, 50);
  r.SetGripsPos(1, 54);
  const int T = 40, RH = 21;
  struct Case {
    TGripKind kind;
    TGripsDir dir;
    std::vector<TPoint> poly;
  } cases[] = {
      {gkTriangle, gdUp, {{44, T}, {56, T}, {50, RH}}},
      {gkLeftTriangle, gdUp, {{44, T}, {50, T}, {50, RH}}},
      {gkRightTriangle, gdDown, {{50, 0}, {56, 0}, {50, T - RH}}},
      {gkArrow, gdUp, {{47, T}, {53, T}, {53, 27}, {56, 27}, {50, RH}, {44, 27}, {47, 27}}},
      {gkArrow2, gdDown, {{44, 0}, {56, 0}, {56, 10}, {50, T - RH}, {44, 10}}},
  };
  for (const Case& c : cases) {
    r.SetGripsKind(0, c.kind);
    r.SetGripsDir(c.dir);
    EXPECT_EQ(r.GripPolygon(0), c.poly) << c.kind;
  }
  r.SetGripsDir(gdUp);
  r.SetGripsKind(0, gkTriangle);
  EXPECT_EQ(r.GetGripRect(0), (TRect{44, RH, 57, T + 1}));
  // Grip 1 (48 … 60) lies over grip 0: the higher number wins where they overlap.
  EXPECT_EQ(r.GetClickedGrip(46, 30), 0);
  EXPECT_EQ(r.GetClickedGrip(50, 30), 1);
  EXPECT_EQ(r.GetClickedGrip(100, 30), -1);
  // Vertical: along and across exchange.
  r.SetRulerDir(rdVertical);
  r.SetBounds(0, 0, 40, 300);
  EXPECT_EQ(r.GripPolygon(0), (std::vector<TPoint>{{T, 44}, {T, 56}, {RH, 50}}));
  // Out-of-range indexes are ignored.
  r.SetGripsPos(7, 3);
  r.SetGripsPos(-1, 3);
  EXPECT_EQ(r.GetGripsPos(7), 0);
  EXPECT_EQ(r.GetGripsCol(-1), 0);
  EXPECT_TRUE(r.GripPolygon(2).empty());
  // New grips: position 0, the background colour, triangles, the view limits.
  r.SetViewMin(-5);
  r.SetViewMax(500);
  r.SetBackground(0x123456);
  r.SetGripsCount(4);
  EXPECT_EQ(r.GetGripsPos(3), 0);
  EXPECT_EQ(r.GetGripsCol(3), 0x123456);
  EXPECT_EQ(r.GetGripsKind(3), gkTriangle);
  EXPECT_EQ(r.GetGripsMin(3), -5);
  EXPECT_EQ(r.GetGripsMax(3), 500);
}

TEST_F(RulerBox, PressClickDoubleClickAndDrag) {
  auto* r = Place<TRulerBox>(300, 40);
  Events ev;
  ev.Hook(r);
  r->SetDotPerUnit(2);
  r->SetViewPos(100);
  r->SetGripsPos(0, 150);  // pixel 100
  ev.pos.clear();
  // The ruler outside the grips: units under the pointer.
  Click(r, 31, 5);
  ASSERT_EQ(ev.ruler.size(), 1u);
  EXPECT_DOUBLE_EQ(ev.ruler[0], 115.5);
  // A grip pressed and released in place is a click; pressed twice quickly a double-click.
  Click(r, 100, 35);
  EXPECT_EQ(ev.click, std::vector<int>{0});
  hl->AdvanceClock(100);
  Down(r, 100, 35);
  EXPECT_EQ(ev.dbl, std::vector<int>{0});
  Up(r, 100, 35);
  EXPECT_EQ(ev.click, (std::vector<int>{0, 0}));
  hl->AdvanceClock(1000);
  EXPECT_TRUE(ev.pos.empty());
  // Dragging: pointer − press point + grip pixel.
  Down(r, 103, 35);
  Move(r, 163, 30, ssLeft);
  EXPECT_DOUBLE_EQ(r->GetGripsPos(0), 100 + 160 / 2.0);
  EXPECT_EQ(ev.pos, std::vector<int>{0});
  // A grip whose maximum is 150 stays there however far it is dragged.
  r->SetGripsMax(0, 150);
  EXPECT_DOUBLE_EQ(r->GetGripsPos(0), 150);
  Move(r, 250, 30, ssLeft);
  EXPECT_DOUBLE_EQ(r->GetGripsPos(0), 150);
  Up(r, 250, 30);
  EXPECT_EQ(ev.click, (std::vector<int>{0, 0}));
  // A vertical ruler reports clicks along its length.
  r->SetRulerDir(rdVertical);
  r->SetBounds(0, 0, 40, 250);
  Click(r, 5, 40);
  ASSERT_EQ(ev.ruler.size(), 2u);
  EXPECT_DOUBLE_EQ(ev.ruler[1], 120);
}

// Held past an end, the grip stays one pixel beyond the view while the view
// scrolls one pixel's worth each mouse move and each timer tick; moving back
// in or releasing stops it.
TEST_F(RulerBox, ScrollsWhileHeldPastAnEnd) {
  auto* r = Place<TRulerBox>(300, 40);
  Events ev;
  ev.Hook(r);
  r->SetDotPerUnit(2);
  r->SetGripsPos(0, 100);  // pixel 200
  Down(r, 200, 35);
  ev.pos.clear();
  Move(r, 320, 35, ssLeft);
  EXPECT_DOUBLE_EQ(r->ViewPos(), 0.5);
  EXPECT_DOUBLE_EQ(r->GetGripsPos(0), 150.5);
  EXPECT_EQ(ev.pos.size(), 1u);
  Tick(TRulerBox::kScrollIntervalMs - 1);
  EXPECT_EQ(ev.pos.size(), 1u);
  Tick(1);
  EXPECT_DOUBLE_EQ(r->ViewPos(), 1.0);
  for (int i = 0; i < 8; ++i) Tick(TRulerBox::kScrollIntervalMs);
  EXPECT_DOUBLE_EQ(r->ViewPos(), 5.0);
  EXPECT_DOUBLE_EQ(r->GetGripsPos(0), 155.0);
  EXPECT_EQ(r->GetXGripPos(0), 300);
  EXPECT_EQ(ev.pos.size(), 10u);
  // Back inside: no more scrolling.
  Move(r, 250, 35, ssLeft);
  size_t n = ev.pos.size();
  double vp = r->ViewPos();
  Tick(10 * TRulerBox::kScrollIntervalMs);
  EXPECT_EQ(ev.pos.size(), n);
  EXPECT_EQ(r->ViewPos(), vp);
  // Past the start, then released: the scrolling stops with the button.
  Move(r, -10, 35, ssLeft);
  EXPECT_DOUBLE_EQ(r->ViewPos(), vp - 0.5);
  EXPECT_DOUBLE_EQ(r->GetGripsPos(0), vp - 0.5);
  Tick(TRulerBox::kScrollIntervalMs);
  EXPECT_DOUBLE_EQ(r->ViewPos(), vp - 1);
  Up(r, -10, 35);
  n = ev.pos.size();
  Tick(10 * TRulerBox::kScrollIntervalMs);
  EXPECT_EQ(ev.pos.size(), n);
  // With view limits the scrolling stops at the limit.
  r->SetViewMin(0);
  r->SetViewMax(200);
  r->SetGripsPos(0, 10);
  r->SetViewPos(2);
  Down(r, r->GetXGripPos(0), 35);
  Move(r, -50, 35, ssLeft);
  for (int i = 0; i < 20; ++i) Tick(TRulerBox::kScrollIntervalMs);
  EXPECT_EQ(r->ViewPos(), 0);
  EXPECT_EQ(r->GetGripsPos(0), 0);
  Up(r, -50, 35);
}

TEST_F(RulerBox, DegenerateRangesAndFrequencies) {
  TRulerBox r;
  // Defaults: ViewMin = ViewMax = 0, so FitInView has no range to fit.
  r.SetFitInView(true);
  EXPECT_EQ(r.DotPerUnit(), 1);
  r.SetDotPerUnit(0);
  r.SetDotPerUnit(-3);
  EXPECT_EQ(r.DotPerUnit(), 1);
  // Frequencies near 0 would put billions of ticks on 300 pixels.
  auto t0 = std::chrono::steady_clock::now();
  for (double f : {1e-9, 1e-300, 0.0, -10.0, 0.5}) {
    r.SetFrequency(f);
    r.SetLabelFreq(f);
    EXPECT_LE(r.SmallTicks().size(), 302u) << f;
  }
  EXPECT_TRUE(r.SmallTicks().empty());  // two ticks a pixel are left out
  r.SetFrequency(1);
  EXPECT_EQ(r.SmallTicks().size(), 302u);
  EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(5));
  // Huge view positions and sizes of nothing.
  r.SetViewPos(1e300);
  r.SetViewPos(std::nan(""));
  EXPECT_EQ(r.ViewPos(), 1e300);
  r.SetBounds(0, 0, 0, 0);
  EXPECT_TRUE(r.SmallTicks().empty());
  r.SetBounds(0, 0, 1, 1);
  r.SetRulerDir(rdVertical);
  r.SetGripsCount(-4);
  EXPECT_EQ(r.GripsCount(), 0);
  EXPECT_EQ(r.GetClickedGrip(0, 0), -1);
}

TEST_F(RulerBox, PaintedBandTicksLabelsAndGrips) {
  for (auto dir : {rdHorizontal, rdVertical})
    for (auto gd : {gdUp, gdDown}) {
      SCOPED_TRACE(std::to_string(dir) + " " + std::to_string(gd));
      auto* r = Place<TRulerBox>(dir == rdHorizontal ? 300 : 40, dir == rdHorizontal ? 40 : 300);
      r->SetRulerDir(dir);
      r->SetGripsDir(gd);
      r->SetRulerColor(0xC0FFC0);
      r->SetBackground(0x808080);
      r->SetGripsCol(0, 0x0000FF);
      r->SetGripsPos(0, 155);
      r->SetViewPos(3);
      Pump();
      const int T = 40, RH = 21;
      auto px = [&](int along, int across) {
        return dir == rdHorizontal ? r->ClientPixel(along, across) : r->ClientPixel(across, along);
      };
      int bandMid = gd == gdUp ? RH - 2 : T - RH + 2;  // beside the inner edge
      int gripMid = gd == gdUp ? 34 : 6;
      // A band pixel between ticks, the small tick at value 10 (pixel 7), the grip area, the grip.
      EXPECT_EQ(px(12, bandMid), 0xC0FFC0);
      EXPECT_EQ(px(7, bandMid), ColorToRGB(r->Font()->Color()));
      EXPECT_EQ(px(100, gripMid), 0x808080);
      EXPECT_EQ(px(152, gripMid), 0x0000FF);
      // The label "40" (pixel 37) is drawn in the outer half of the band.
      int ink = 0;
      for (int a = 27; a < 48; ++a)
        for (int c = 0; c < RH; ++c) {
          int across = gd == gdUp ? c : T - 1 - c;
          if (px(a, across) != 0xC0FFC0 && a != 37) ++ink;
        }
      EXPECT_GT(ink, 10);
      delete r;
    }
}
