// Property values and pointer positions at the ends of their types, fed to
// every control: nothing may overflow, crash or leave a value out of range
// (the sanitizer build runs this too).
#include <vexora/controls/HistogramBox.h>
#include <vexora/controls/HsvBox.h>
#include <vexora/controls/RulerBox.h>
#include <vexora/controls/VxGradientBar.h>
#include <vexora/proc/VexoraProc.h>

#include <cmath>
#include <limits>

#include "ControlFixture.h"

using namespace vx;
using namespace vxtest;

namespace {
// The tables below are run through the setters of one control at a time, with pointer drags or
// repaints in between, and the getters are then checked against their ranges. A control lives
// through its whole loop, so each pass starts from the state the previous value left, and the
// order of the tables matters when a failure is reproduced. Where there is no expectation, the
// test passes by getting through the calls.
const int kInts[] = {std::numeric_limits<int>::min(), -100000, -1, 0, 1, 255, 256, 100000,
                     std::numeric_limits<int>::max()};
// The values near 1e308 overflow when multiplied by 10, 1e-300 underflows to 0 when squared, and
// NaN fails every ordered comparison, so a clamp written as two comparisons can let it through.
const double kDoubles[] = {-std::numeric_limits<double>::infinity(), -1e308, -1e9, -1, -1e-300, 0, 1e-300, 0.5, 1,
                           1e9, 1e308, std::numeric_limits<double>::infinity(), std::nan("")};
const TPoint kPoints[] = {{-100000, 5}, {5, -100000}, {100000, 100000}, {0, 0}, {3, 3}};
}  // namespace

class Extremes : public ControlForm {
 protected:
  // Presses, drags with the left button, lets time pass while it is still down, then releases, so
  // the next point begins a new drag. The drag from (100000, 100000) goes to (50001, 33334), still
  // far outside the control.
  void Pointer(TControl* c) {
    for (const TPoint& p : kPoints) {
      Down(c, p.X, p.Y);
      Move(c, p.X / 2 + 1, p.Y / 3 + 1, ssLeft);
      Tick(50);
      Up(c, p.X, p.Y);
    }
  }
};

TEST_F(Extremes, HsvBox) {
  auto* box = Place<THSVBox>(60, 40);
  for (int v : kInts) {
    box->SetHue(v);
    box->SetSat(v);
    box->SetVal(v);
    box->SetColor(v);
    Pointer(box);
    EXPECT_TRUE(box->Hue() >= 0 && box->Hue() <= 359 && box->Sat() >= 0 && box->Sat() <= 99 && box->Val() >= 0 &&
                box->Val() <= 99)
        << v;
  }
}

TEST_F(Extremes, GradientBar) {
  auto* bar = Place<TVXGradientBar>(30, 70);
  for (int v : kInts) {
    bar->SetColorIndex(v);
    bar->SetBeginColor(v);
    // The complement is defined for every int, while negating the smallest one would overflow:
    // ~min is max, and ~0 is -1.
    bar->SetEndColor(~v);
    Pointer(bar);
    bar->SetDirection(bar->Direction() == gdVertical ? gdHorizontal : gdVertical);
    EXPECT_TRUE(bar->ColorIndex() >= 0 && bar->ColorIndex() <= 255) << v;
  }
}

TEST_F(Extremes, RulerBox) {
  auto* r = Place<TRulerBox>(200, 40);
  r->SetGripsCount(3);
  for (double d : kDoubles) {
    SCOPED_TRACE(d);
    r->SetViewPos(d);
    r->SetDotPerUnit(d);
    r->SetFrequency(d);
    r->SetLabelFreq(d);
    r->SetGripsPos(1, d);
    r->SetGripsMin(2, d);
    // For a positive d the limits are crossed, such as a minimum of 1 with a maximum of -1; the
    // view limits below cross too, at 1 and 0.5.
    r->SetGripsMax(2, -d);
    r->SetViewMin(d);
    r->SetViewMax(d / 2);
    r->SetFitInView(!r->FitInView());
    r->SetHexLabels(!r->HexLabels());
    Pointer(r);
    EXPECT_TRUE(std::isfinite(r->ViewPos()));
    EXPECT_TRUE(r->DotPerUnit() > 0 && std::isfinite(r->DotPerUnit()));
    // The ruler is 200 pixels long, and the tick count must stay near that even when the frequency
    // is 1e-300.
    EXPECT_LE(r->SmallTicks().size(), 202u);
    EXPECT_LE(r->LabelTicks().size(), 202u);
    // The next pass sets ViewPos before the view limits, so these go back to zero rather than
    // carry the last extreme over.
    r->SetViewMin(0);
    r->SetViewMax(0);
  }
  for (int v : kInts) {
    r->SetGripBaseDim(v);
    r->SetRulerDir(r->RulerDir() == rdHorizontal ? rdVertical : rdHorizontal);
    r->SetGripsDir(r->GripsDir() == gdUp ? gdDown : gdUp);
    // The remainder keeps heights between -199 and 199: the smallest int gives -48 and the largest
    // 47.
    r->Font()->SetHeight(v % 200);
    EXPECT_LE(r->GetRulerHeight(), Trunc(4096 * 1.7) + 3);
    // Halving comes before the negation, since the smallest int has no positive counterpart in
    // int.
    EXPECT_GE(r->GetClickedGrip(v, -(v / 2)), -1);
    Pointer(r);
  }
}

TEST_F(Extremes, FontHeightsAtTheEnds) {
  auto* r = Place<TRulerBox>(100, 30);
  auto* box = Place<THistogramBox>(40, 30);
  TBitmap pic(3, 3);
  TVexoraProc proc;
  proc.SetAttachedBitmap(&pic);
  box->SetAttachedVexoraProc(&proc);
  for (int h : {std::numeric_limits<int>::min(), std::numeric_limits<int>::max()}) {
    r->Font()->SetHeight(h);
    box->Font()->SetHeight(h);
    // Both ends must give the same height, 6963 + 3 = 6966, so a huge height is capped whatever
    // its sign.
    EXPECT_EQ(r->GetRulerHeight(), Trunc(4096 * 1.7) + 3);
    Pump();
  }
}

TEST_F(Extremes, HistogramBox) {
  TBitmap pic(5, 5);
  pic.Fill(0x102030);
  TVexoraProc proc;
  proc.SetAttachedBitmap(&pic);
  auto* box = Place<THistogramBox>(50, 30);
  box->SetAttachedVexoraProc(&proc);
  for (int v : kInts) {
    box->Font()->SetHeight(v % 500);
    box->SetHistogramKind(static_cast<THistogramKind>(v));
    box->SetLabels(static_cast<THistogramLabels>(v));
    box->SetCompBar(v & 1);
    box->SetHistogramStyle(v & 2 ? hsLines : hsBars);
    // The masks keep both sides within 0 to 63, also for negative values: 100000 gives 32 by 20, 1
    // gives 1 by 0, and -1 gives 63 by 63.
    box->SetBounds(0, 0, v & 63, (v >> 3) & 63);
    Pump();
  }
}
