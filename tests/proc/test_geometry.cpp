/*
 * Checks rotation, mirroring, resampling and canvas resizing on 24-bit and 1-bit pictures. Quarter
 * turns and flips are compared with ImageMagick; other angles are checked through properties of
 * the result, such as its size, its uniform colour or the survival of each source pixel. Positive
 * angles turn counter-clockwise. A rotation can change the size of the bitmap it is given, so the
 * tests read width and height again afterwards.
 */
#include <cmath>

#include "ProcTestUtil.h"
#include <vexora/proc/Geometry.h>
#include <vexora/proc/VexoraProc.h>

using namespace vx;
using namespace vxt;

TEST(QuarterTurnsAndFlips, EqualImageMagick) {
  TBitmap src;
  RandomPicture(src, 7, 5, 1);
  struct Case { const char* ops; void (*run)(TBitmap&); };
  // Each case pairs ImageMagick's options with the call that must match them. ImageMagick counts
  // angles clockwise, which is why "-rotate -90" stands beside an angle of 90; −270 is the same
  // turn. The lambdas must stay without captures to convert to plain function pointers.
  const Case cases[] = {
      {"-rotate 90", [](TBitmap& b) { TBitmap t; algo::Rot90o(&b, &t); b.Assign(&t); }},
      {"-rotate -90", [](TBitmap& b) { TBitmap t; algo::Rot90(&b, &t); b.Assign(&t); }},
      {"-rotate -90", [](TBitmap& b) { algo::Rotate24(&b, 90, true, 0); }},
      {"-rotate -90", [](TBitmap& b) { algo::Rotate24(&b, -270, false, 0); }},
      {"-rotate 90", [](TBitmap& b) { algo::Rotate24(&b, -90, true, 0); }},
      {"-rotate 180", [](TBitmap& b) { algo::Rotate24(&b, 180, true, 0); }},
      {"-flip", [](TBitmap& b) { algo::Flip(&b, fdVertical); }},
      {"-flop", [](TBitmap& b) { algo::Flip(&b, fdHorizontal); }},
  };
  for (const Case& c : cases) {
    TBitmap ours;
    ours.Assign(&src);
    c.run(ours);
    TBitmap peer;
    ImageMagick(src, c.ops, peer);
    EXPECT_TRUE(SamePixels(ours, peer)) << c.ops;
  }
}

TEST(Rotate, FullTurnsLeaveThePictureAlone) {
  TBitmap src, b;
  RandomPicture(src, 9, 4, 2);
  for (int a : {0, 360, -360, 720}) {
    b.Assign(&src);
    algo::Rotate24(&b, a, true, 0);
    EXPECT_TRUE(SamePixels(b, src)) << a;
  }
}

TEST(Flip, OneBitMirrorsExactly) {
  TBitmap b(10, 3, pf1bit);
  for (int x = 0; x < 10; ++x) algo::SetPixelbw(b.Scanline(1), x, x == 0 || x == 3);
  algo::Flip(&b, fdHorizontal);
  // Pixel x moves to 9 − x, so 0 and 3 land on 9 and 6. Ten pixels fill one byte and two bits of
  // the next, so reversing whole bytes would not be enough.
  for (int x = 0; x < 10; ++x) EXPECT_EQ(x == 9 || x == 6, algo::GetPixelbw(b.Scanline(1), x)) << x;
}

TEST(Rotate, UniformPictureEqualToTheBackgroundStaysUniform) {
  // Odd channel values used to come back one brighter from the blend.
  const TColor bg = RGB2TColor(101, 37, 255);
  // Steps of 4 from −45 go from −1 to 3, so the angle 0, which leaves the picture alone and would
  // test no blending, does not occur.
  for (int angle = -45; angle <= 45; angle += 4) {
    TBitmap b(23, 17);
    b.Fill(bg);
    algo::Rotate24(&b, angle, true, bg);
    for (int y = 0; y < b.Height(); ++y)
      for (int x = 0; x < b.Width(); ++x) ASSERT_EQ(TColor2TRGB(bg), Px(b, x, y)) << angle << " " << x << "," << y;
  }
}

TEST(Rotate, NoSourcePixelIsLostWithoutAntialias) {
  // Without blending every pass moves whole pixels, so each source pixel
  // lands exactly once; a unique colour per pixel makes losses visible.
  for (int angle : {1, 7, 19, 30, 44, 45, -3, -30, -45, 60, 135}) {
    const int W = 31, H = 19;
    TBitmap b(W, H);
    for (int y = 0; y < H; ++y)
      for (int x = 0; x < W; ++x) Px(b, x, y) = CreateRGB(static_cast<uint8_t>(x + 1), static_cast<uint8_t>(y + 1), 7);
    algo::Rotate24(&b, angle, false, 0);
    std::vector<int> seen(W * H, 0);
    for (int y = 0; y < b.Height(); ++y)
      for (int x = 0; x < b.Width(); ++x) {
        TRGB c = Px(b, x, y);
        // Blue 7 marks source pixels, since the background has blue 0, and red and green give back
        // the column and row. A count of 0 means a lost pixel, 2 a doubled one.
        if (c.b == 7) seen[(c.g - 1) * W + c.r - 1]++;
      }
    for (int i = 0; i < W * H; ++i) ASSERT_EQ(1, seen[i]) << "angle " << angle << " pixel " << i % W << "," << i / W;
  }
}

TEST(Rotate, SizeFollowsTheThreeShearsGrownOnlyToKeepCornerPixels) {
  // The shear sizes can fall a row or two short of where a corner pixel
  // lands; the output then grows by exactly what keeps it.
  const int W = 40, H = 25;
  int exact = 0;
  for (int angle = -45; angle <= 45; angle += 5) {
    // At 0 the picture keeps its 40 × 25, while the formulas below would give 42 × 26.
    if (angle == 0) continue;
    TBitmap b(W, H);
    b.Fill(clWhite);
    algo::Rotate24(&b, angle, true, clBlack);
    const double th = angle * M_PI / 180, t = std::fabs(std::tan(th / 2)), s = std::fabs(std::sin(th));
    // For 45 degrees t ≈ 0.414 and s ≈ 0.707, which gives W1 = 51, sh1 = 8, H2 = 62 and sh2 = 12.
    // Taking off the shifted rows leaves H2 = 46, and W3 = 47.
    int W1 = Round(H * t + W + 1), sh1 = Round((W1 - W) * s), H2 = Round(W1 * s + H + 1);
    int sh2 = Round((H2 - H - sh1) * t);
    H2 -= 2 * sh1;
    int W3 = Round(H2 * t + W1 + 1 - 2 * sh2);
    EXPECT_GE(b.Width(), W3) << angle;
    EXPECT_LE(b.Width(), W3 + 2) << angle;
    EXPECT_GE(b.Height(), H2) << angle;
    EXPECT_LE(b.Height(), H2 + 2) << angle;
    // Counts the angles that need no growth. Without it, a size that came out too large at each
    // angle could hide within the allowance of 2.
    exact += b.Width() == W3 && b.Height() == H2;
    EXPECT_EQ(CreateRGB(0, 0, 0), Px(b, 0, 0)) << angle;
    EXPECT_EQ(CreateRGB(0, 0, 0), Px(b, b.Width() - 1, b.Height() - 1)) << angle;
    EXPECT_EQ(CreateRGB(255, 255, 255), Px(b, b.Width() / 2, b.Height() / 2)) << angle;
  }
  EXPECT_GT(exact, 0);
}

TEST(Rotate, OneBitByInverseMapping) {
  TBitmap b(8, 4, pf1bit);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 8; ++x) algo::SetPixelbw(b.Scanline(y), x, x < 2);
  algo::rotate1bit(&b, 90, clWhite);
  ASSERT_EQ(4, b.Width());
  ASSERT_EQ(8, b.Height());
  // Counter-clockwise: the left columns end at the bottom.
  for (int x = 0; x < 4; ++x) {
    // Source pixel (x, y) lands at (y, 7 − x), so the set columns 0 and 1 become rows 7 and 6.
    EXPECT_TRUE(algo::GetPixelbw(b.Scanline(7), x));
    EXPECT_FALSE(algo::GetPixelbw(b.Scanline(0), x));
  }
}

TEST(Resample, NegativeSideKeepsAspectAndBothNegativeStillSavesUndo) {
  TBitmap b;
  RandomPicture(b, 200, 100, 3);
  TVexoraProc p;
  p.SetAttachedBitmap(&b);
  p.Resample(-1, 50, rfTriangle);
  EXPECT_EQ(100, b.Width());
  EXPECT_EQ(50, b.Height());
  p.ClearUndo();
  p.Resample(-1, -1, rfNone);
  EXPECT_EQ(100, b.Width());
  EXPECT_TRUE(p.CanUndo());
}

TEST(Resample, AreaStretchAveragesBlocks) {
  TBitmap b(4, 2);
  for (int x = 0; x < 4; ++x)
    for (int y = 0; y < 2; ++y) Px(b, x, y) = CreateRGB(x < 2 ? 10 : 200, 50, static_cast<uint8_t>(x * 60));
  algo::ResampleImage(&b, 2, 1, rfNone);
  // Each target pixel averages a 2 × 2 block: blue is (0 + 60) / 2 = 30 on the left and (120 +
  // 180) / 2 = 150 on the right.
  EXPECT_EQ(CreateRGB(10, 50, 30), Px(b, 0, 0));
  EXPECT_EQ(CreateRGB(200, 50, 150), Px(b, 1, 0));
}

TEST(ImageResize, KeepsTopLeftAndFillsNewArea) {
  TBitmap b, orig;
  RandomPicture(b, 3, 3, 4);
  orig.Assign(&b);
  TVexoraProc p;
  p.SetAttachedBitmap(&b);
  p.SetBackground(RGB2TColor(1, 2, 3));
  p.ImageResize(0, 10);
  // A side of 0 leaves the picture as it was, even though the other side is usable.
  EXPECT_EQ(3, b.Height());
  p.ImageResize(5, 4);
  ASSERT_EQ(5, b.Width());
  EXPECT_EQ(Px(orig, 2, 2), Px(b, 2, 2));
  EXPECT_EQ(CreateRGB(1, 2, 3), Px(b, 4, 0));
  EXPECT_EQ(CreateRGB(1, 2, 3), Px(b, 0, 3));
}
