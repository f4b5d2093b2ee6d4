// Line pixels: the walk's incremental stepping against the closed formula
// of each step, and the direct solid-copy path of LineTo against the
// general one-span-per-pixel path (forced by a clip region covering all).
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include <vexora/platform/graphics/Canvas.h>
#include <vexora/platform/graphics/Region.h>

using namespace vx;

namespace {
struct Lcg {
  uint32_t s = 99;
  int Next(int m) { s = s * 1103515245u + 12345u; return static_cast<int>((s >> 8) % static_cast<uint32_t>(m)); }
};

// Step i of a line: the major coordinate moves by one, the minor one is
// minor0 + floor((2·i·dMinor + aMajor) / (2·aMajor)).
TPoint Expected(int64_t x0, int64_t y0, int64_t x1, int64_t y1, int64_t i) {
  int64_t dx = x1 - x0, dy = y1 - y0, adx = dx < 0 ? -dx : dx, ady = dy < 0 ? -dy : dy;
  bool xm = adx >= ady;
  int64_t n = xm ? adx : ady, dMinor = xm ? dy : dx;
  __int128 num = static_cast<__int128>(2) * i * dMinor + n, den = static_cast<__int128>(2) * n;
  __int128 q = num / den;
  if (num % den != 0 && num < 0) --q;
  int64_t s = xm ? (dx < 0 ? -1 : 1) : (dy < 0 ? -1 : 1);
  if (xm) return TPoint{static_cast<int>(x0 + s * i), static_cast<int>(y0 + static_cast<int64_t>(q))};
  return TPoint{static_cast<int>(x0 + static_cast<int64_t>(q)), static_cast<int>(y0 + s * i)};
}
}  // namespace

TEST(LineWalk, StepsMatchTheClosedFormula) {
  Lcg g;
  const TRect clip{-5000, -5000, 5000, 5000};
  for (int k = 0; k < 400; ++k) {
    int x0 = g.Next(4000) - 2000, y0 = g.Next(4000) - 2000, x1 = g.Next(4000) - 2000, y1 = g.Next(4000) - 2000;
    if (k % 5 == 0) y1 = y0 + (x1 - x0);  // exact diagonals
    if (k % 7 == 0) y1 = y0 + (x1 - x0) / 2;  // halves on every other step
    int64_t want = 0;
    LineDDA(x0, y0, x1, y1, clip, [&](int x, int y, int64_t i) {
      ASSERT_EQ(i, want);
      TPoint e = Expected(x0, y0, x1, y1, i);
      ASSERT_EQ(x, e.X) << k << " step " << i;
      ASSERT_EQ(y, e.Y) << k << " step " << i;
      ++want;
    });
  }
  // Clipped walks start mid-line at the right step.
  std::vector<int64_t> steps;
  LineDDA(-1000000, -7, 1000000, 13, TRect{0, 0, 10, 10}, [&](int x, int y, int64_t i) {
    TPoint e = Expected(-1000000, -7, 1000000, 13, i);
    EXPECT_EQ(x, e.X);
    EXPECT_EQ(y, e.Y);
    steps.push_back(i);
  });
  EXPECT_FALSE(steps.empty());
}

TEST(LineWalk, DirectSolidLinesEqualTheGeneralPath) {
  Lcg g;
  for (TPenMode mode : {pmCopy, pmNot}) {
    TBitmap fast(300, 200), general(300, 200);
    fast.Fill(clWhite);
    general.Fill(clWhite);
    TCanvas* a = fast.Canvas();
    TCanvas* b = general.Canvas();
    b->SetClipRegion(TRegion::FromRect(TRect{0, 0, 300, 200}));
    for (TCanvas* c : {a, b}) c->Pen()->SetMode(mode);
    for (int k = 0; k < 300; ++k) {
      int x0 = g.Next(500) - 100, y0 = g.Next(400) - 100, x1 = g.Next(500) - 100, y1 = g.Next(400) - 100;
      TColor col = static_cast<TColor>(g.Next(0x1000000));
      for (TCanvas* c : {a, b}) {
        c->Pen()->SetColor(col);
        c->MoveTo(x0, y0);
        c->LineTo(x1, y1);
      }
    }
    for (int y = 0; y < 200; ++y)
      for (int x = 0; x < 300; ++x) ASSERT_EQ(fast.GetPixel(x, y), general.GetPixel(x, y)) << x << "," << y;
  }
}
