#include <gtest/gtest.h>

#include <random>
#include <set>
#include <string>

#include "PrimTestUtil.h"
#include <vexora/imaging/NeuQuant.h>
#include <vexora/imaging/StdQuant.h>

using namespace vx;

namespace {

TRGB Px(TBitmap& b, int x, int y) { return reinterpret_cast<TRGB*>(b.Scanline(y))[x]; }
void SetPx(TBitmap& b, int x, int y, TRGB c) { reinterpret_cast<TRGB*>(b.Scanline(y))[x] = c; }
int CellOf(const TRGB& c) { return ((c.r >> 3) << 10) | ((c.g >> 3) << 5) | (c.b >> 3); }

// k colours in distinct 5-bit cells, spread over a w × h picture with
// unequal counts.
std::vector<TRGB> DistinctCellPicture(TBitmap& b, int k, uint32_t seed) {
  std::mt19937 rng(seed);
  std::vector<TRGB> colours;
  std::set<int> cells;
  if (k >= 1) { colours.push_back(CreateRGB(255, 255, 255)); cells.insert(CellOf(colours.back())); }
  if (k >= 2) { colours.push_back(CreateRGB(0, 0, 0)); cells.insert(CellOf(colours.back())); }
  while (static_cast<int>(colours.size()) < k) {
    TRGB c = CreateRGB(static_cast<uint8_t>(rng()), static_cast<uint8_t>(rng()), static_cast<uint8_t>(rng()));
    if (cells.insert(CellOf(c)).second) colours.push_back(c);
  }
  for (int y = 0; y < b.Height(); ++y)
    for (int x = 0; x < b.Width(); ++x) {
      size_t i = (x + y * b.Width()) < k ? static_cast<size_t>(x + y * b.Width()) : rng() % (rng() % k + 1);
      SetPx(b, x, y, colours[i]);
    }
  return colours;
}

}  // namespace

TEST(MedianCut, DistinctCellColoursMapToThemselvesExactly) {
  for (int n : {2, 3, 16, 100, 256}) {
    for (int k : {1, 2, n / 2 + 1, n}) {
      if (k > n || k < 1) continue;
      TBitmap b(64, 48, pf24bit);
      auto colours = DistinctCellPicture(b, k, static_cast<uint32_t>(n * 1000 + k));
      std::vector<TRGB> pal(256);
      TVXQuantizer q(&b, pal.data(), 255, n);
      ASSERT_EQ(q.ColorCount(), k) << n << " " << k;
      for (const TRGB& c : colours) {
        int i = q.GetRGBIndex(c);
        ASSERT_LT(i, q.ColorCount());
        ASSERT_EQ(pal[static_cast<size_t>(i)], c) << "n " << n << " k " << k;
      }
    }
  }
}

TEST(MedianCut, OneColourWhiteStays255AndEverythingMapsToZero) {
  TBitmap b(7, 5, pf24bit);
  for (int y = 0; y < 5; ++y)
    for (int x = 0; x < 7; ++x) SetPx(b, x, y, CreateRGB(255, 255, 255));
  std::vector<TRGB> pal(256, CreateRGB(1, 2, 3));
  TVXQuantizer q(&b, pal.data(), 255, 256);
  EXPECT_EQ(q.ColorCount(), 1);
  EXPECT_EQ(pal[0], CreateRGB(255, 255, 255));
  EXPECT_EQ(pal[1], CreateRGB(1, 2, 3));  // entries past those produced are untouched
  EXPECT_EQ(q.GetRGBIndex(CreateRGB(10, 200, 30)), 0);
}

TEST(MedianCut, NeverMoreThanNAndDeterministicOnRichPictures) {
  TBitmap b(97, 61, pf24bit);
  vxtest::FillSmooth(b, 21);
  TBitmap noise(50, 40, pf24bit);
  vxtest::FillRandom(noise, 22);
  for (TBitmap* pic : {&b, &noise})
    for (int n : {1, 2, 3, 7, 16, 64, 255, 256}) {
      std::vector<TRGB> p1(256), p2(256);
      TVXQuantizer q1(pic, p1.data(), 255, n), q2(pic, p2.data(), 255, n);
      ASSERT_GE(q1.ColorCount(), 1);
      ASSERT_LE(q1.ColorCount(), n);
      ASSERT_EQ(q1.ColorCount(), q2.ColorCount());
      ASSERT_EQ(p1, p2);
      for (int y = 0; y < pic->Height(); y += 3)
        for (int x = 0; x < pic->Width(); x += 3) {
          int i = q1.GetRGBIndex(Px(*pic, x, y));
          ASSERT_GE(i, 0);
          ASSERT_LT(i, q1.ColorCount());
          ASSERT_EQ(i, q2.GetRGBIndex(Px(*pic, x, y)));
        }
    }
}

TEST(MedianCut, UncoveredCellsMapToZeroAndTwoColoursGiveTwoEntries) {
  TBitmap b(8, 8, pf24bit);
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x) SetPx(b, x, y, x < 3 ? CreateRGB(10, 20, 30) : CreateRGB(200, 100, 50));
  std::vector<TRGB> pal(16);
  TVXQuantizer q(&b, pal.data(), 15, 16);
  EXPECT_EQ(q.ColorCount(), 2);
  EXPECT_NE(q.GetRGBIndex(CreateRGB(10, 20, 30)), q.GetRGBIndex(CreateRGB(200, 100, 50)));
  // The palette is the colour list; a colour the picture lacks gets the nearest entry.
  EXPECT_EQ(pal[static_cast<size_t>(q.GetRGBIndex(CreateRGB(100, 250, 250)))], CreateRGB(200, 100, 50));
  // More colours than entries: boxes, and a cell no box covers maps to 0.
  SetPx(b, 7, 7, CreateRGB(12, 22, 34));
  TVXQuantizer q2(&b, pal.data(), 1, 2);
  EXPECT_EQ(q2.ColorCount(), 2);
  EXPECT_EQ(q2.GetRGBIndex(CreateRGB(100, 250, 250)), 0);
  TBitmap e;
  TVXQuantizer qe(&e, pal.data(), 15, 16);
  EXPECT_EQ(qe.ColorCount(), 1);
}

TEST(NeuralNet, FillsNEntriesOnTinyAndLargerPicturesDeterministically) {
  // Pictures smaller than the sampling step used to walk out of the bitmap.
  for (auto [w, h] : {std::pair{1, 1}, {3, 3}, {7, 11}, {120, 90}}) {
    TBitmap b(w, h, pf24bit);
    vxtest::FillSmooth(b, static_cast<uint32_t>(w * h));
    std::vector<TRGB> p1(300), p2(300);
    TVXQuantizer q1(&b, p1.data(), 299, 300), q2(&b, p2.data(), 299, 300);
    EXPECT_EQ(q1.ColorCount(), 300);
    EXPECT_EQ(p1, p2);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        TRGB c = Px(b, x, y);
        int i = q1.GetRGBIndex(c);
        ASSERT_GE(i, 0);
        ASSERT_LT(i, 300);
        ASSERT_EQ(i, q2.GetRGBIndex(c));
      }
  }
}

TEST(NeuralNet, ErrorComparableToMedianCut) {
  // The picture spans most of the colour cube; 512 neurons should do about as
  // well as 256 median-cut boxes (a broken learning loop is far worse).
  TBitmap b(160, 120, pf24bit);
  vxtest::FillSmooth(b, 5);
  auto meanError = [&](int n) {
    std::vector<TRGB> pal(static_cast<size_t>(n));
    TVXQuantizer q(&b, pal.data(), n - 1, n);
    double err = 0;
    for (int y = 0; y < 120; ++y)
      for (int x = 0; x < 160; ++x) {
        TRGB c = Px(b, x, y), p = pal[static_cast<size_t>(q.GetRGBIndex(c))];
        err += std::abs(c.r - p.r) + std::abs(c.g - p.g) + std::abs(c.b - p.b);
      }
    return err / (160 * 120);
  };
  const double mc = meanError(256), nn = meanError(512);
  EXPECT_LT(nn, mc * 1.15) << "median cut " << mc;
}

// Pictures with no more colours than the palette holds get exactly their
// colours back, even when the colours share 5-bit cells (where merged cells
// would move them): greys, near colours, and a full 256.
TEST(MedianCut, FewColoursSharingCellsComeBackExactly) {
  struct Case {
    const char* what;
    int colours, n;
  };
  for (const Case& c : {Case{"2 near colours", 2, 2}, Case{"16 near colours", 16, 16}, Case{"200 colours", 200, 256},
                        Case{"256 greys", 256, 256}, Case{"15 of 16", 15, 16}}) {
    SCOPED_TRACE(c.what);
    std::vector<TRGB> colours;
    for (int i = 0; i < c.colours; ++i) {
      const bool grey = std::string(c.what).find("grey") != std::string::npos;
      uint8_t v = static_cast<uint8_t>(grey ? i : i * 7 % 256);
      colours.push_back(grey ? CreateRGB(v, v, v)
                             : CreateRGB(static_cast<uint8_t>(100 + i % 4), static_cast<uint8_t>(i / 4 % 64 + 40),
                                         static_cast<uint8_t>(i / 16 * 3)));
    }
    TBitmap b(37, 29, pf24bit);
    for (int y = 0; y < b.Height(); ++y)
      for (int x = 0; x < b.Width(); ++x) SetPx(b, x, y, colours[static_cast<size_t>((x + y * b.Width()) % c.colours)]);
    std::vector<TRGB> pal(256);
    TVXQuantizer q(&b, pal.data(), 255, c.n);
    ASSERT_EQ(q.ColorCount(), c.colours);
    for (const TRGB& col : colours) {
      int i = q.GetRGBIndex(col);
      ASSERT_GE(i, 0);
      ASSERT_LT(i, q.ColorCount());
      ASSERT_EQ(pal[static_cast<size_t>(i)], col);
    }
    if (c.colours == 256) {
      // Greys in ascending order: a grey palette stays a grey ramp.
      for (int i = 0; i < 256; ++i) ASSERT_EQ(pal[static_cast<size_t>(i)].g, i);
    }
  }
  // One colour more than the entries: boxes again, never more than N.
  TBitmap b(17, 1, pf24bit);
  for (int x = 0; x < 17; ++x) SetPx(b, x, 0, CreateRGB(static_cast<uint8_t>(x), 0, 0));
  std::vector<TRGB> pal(16);
  TVXQuantizer q(&b, pal.data(), 15, 16);
  EXPECT_LE(q.ColorCount(), 16);
}
