/*
 * Checks the colour models and the per-pixel adjustments, partly through the algo functions on an
 * explicit rectangle and partly through TVexoraProc. The model tests run a Python script that
 * prints one line per colour, then parse each line and compare it with the library's result. The
 * others use small pictures with hand-worked values, or recompute every pixel from a saved copy.
 * Rectangles are given as x1, y1, x2, y2 with both corners included.
 */
#include <sstream>

#include "ProcTestUtil.h"
#include <vexora/proc/ColorAdjust.h>
#include <vexora/proc/VexoraProc.h>

using namespace vx;
using namespace vxt;

TEST(ColourModels, RGBToHSLAndHSVAgreeWithColorsys) {
  // repr prints enough digits to read back the same double, so the tolerance of 1e-12 measures the
  // model and not the printing. The script rounds the channels to 0..99 before the HSV step, the
  // scale on which RGB2HSV is compared.
  std::string out = Python(R"(
import colorsys
for R in range(0, 256, 15):
  for G in range(0, 256, 15):
    for B in range(0, 256, 15):
      h, l, s = colorsys.rgb_to_hls(R / 255, G / 255, B / 255)
      r, g, b = (round(c / 255 * 99) for c in (R, G, B))
      hh, ss, vv = colorsys.rgb_to_hsv(r / 99, g / 99, b / 99)
      print(R, G, B, repr(h), repr(s), repr(l), repr(hh * 360), repr(ss * 99), repr(vv * 99))
)");
  std::istringstream in(out);
  int R, G, B, lines = 0;
  double h, s, l, hh, ss, vv;
  while (in >> R >> G >> B >> h >> s >> l >> hh >> ss >> vv) {
    ++lines;
    TRGB c = CreateRGB(static_cast<uint8_t>(R), static_cast<uint8_t>(G), static_cast<uint8_t>(B));
    double H, S, L;
    algo::RGB2HSL(c, H, S, L);
    EXPECT_NEAR(h, H, 1e-12) << R << " " << G << " " << B;
    EXPECT_NEAR(s, S, 1e-12) << R << " " << G << " " << B;
    EXPECT_NEAR(l, L, 1e-12) << R << " " << G << " " << B;
    int iH, iS, iV;
    algo::RGB2HSV(c, iH, iS, iV);
    double dh = std::fabs(iH - hh);
    // Hue is a circle: 359.6 against 0 differs by 0.4, not by 359.6.
    EXPECT_LT(std::min(dh, 360 - dh), 1.0) << R << " " << G << " " << B;
    EXPECT_LT(std::fabs(iS - ss), 1.0) << R << " " << G << " " << B;
    EXPECT_NEAR(vv, iV, 1e-9) << R << " " << G << " " << B;
  }
  // Steps of 15 from 0 to 255 give 18 values per channel. The count catches a script that stopped
  // early or a line that did not parse.
  EXPECT_EQ(18 * 18 * 18, lines);
}

TEST(ColourModels, HSLAndHSVToRGBAgreeWithColorsys) {
  // The HSL channels are cut off with int and must match exactly, while the HSV channels are
  // rounded and compared within a tolerance.
  std::string out = Python(R"(
import colorsys
for i in range(9):
  for j in range(9):
    for k in range(9):
      h, s, l = i / 8, j / 8, k / 8
      print('L', i, j, k, *(int(c * 255) for c in colorsys.hls_to_rgb(h, l, s)))
for H in range(0, 360, 7):
  for S in range(0, 100, 11):
    for V in range(0, 100, 9):
      print('V', H, S, V, *(round(c * 255) for c in colorsys.hsv_to_rgb(H / 360, S / 99, V / 99)))
)");
  std::istringstream in(out);
  std::string tag;
  int a, b, c, r, g, bl, lines = 0;
  while (in >> tag >> a >> b >> c >> r >> g >> bl) {
    ++lines;
    TRGB px;
    if (tag == "L") {
      algo::HSL2RGB(px, a / 8.0, b / 8.0, c / 8.0);
      EXPECT_EQ(CreateRGB(static_cast<uint8_t>(r), static_cast<uint8_t>(g), static_cast<uint8_t>(bl)), px)
          << a << " " << b << " " << c;
    } else {
      // The integer model works in 0..99 steps (about 2.6 byte levels each).
      algo::HSV2RGB(px, a, b, c);
      EXPECT_LE(std::abs(px.r - r), 3) << a << " " << b << " " << c;
      EXPECT_LE(std::abs(px.g - g), 3) << a << " " << b << " " << c;
      EXPECT_LE(std::abs(px.b - bl), 3) << a << " " << b << " " << c;
    }
  }
  // Without this an empty output would pass, as the loop would never run.
  EXPECT_GT(lines, 700);
}

TEST(Adjustments, NamedCases) {
  TBitmap b(2, 2);
  b.Fill(clWhite);
  algo::ConvertToGray(&b, 0, 0, 1, 1);
  // The weights 21, 71 and 7 add up to 99, so white becomes 255 * 99 / 100 = 252.
  EXPECT_EQ(CreateRGB(252, 252, 252), Px(b, 0, 0));

  Px(b, 0, 0) = CreateRGB(50, 150, 250);
  algo::Threshold(&b, CreateRGB(100, 100, 100), CreateRGB(200, 200, 200), CreateRGB(0, 0, 0),
                  CreateRGB(255, 255, 255), 0, 0, 1, 1);
  // Each channel is judged alone: 50 is below 100 and becomes 0, 150 lies between the limits and
  // stays, 250 is above 200 and becomes 255.
  EXPECT_EQ(CreateRGB(0, 150, 255), Px(b, 0, 0));
  Px(b, 0, 0) = CreateRGB(50, 150, 250);
  // With limits of 0 and 255 no channel can fall outside, so the replacement colour 9 must not
  // appear.
  algo::Threshold(&b, CreateRGB(0, 0, 0), CreateRGB(255, 255, 255), CreateRGB(9, 9, 9), CreateRGB(9, 9, 9), 0, 0, 1, 1);
  EXPECT_EQ(CreateRGB(50, 150, 250), Px(b, 0, 0));

  // Hue is clamped, not wrapped: 0.8 + 0.5 gives red.
  TRGB c;
  algo::HSL2RGB(c, 0.8, 1, 0.5);
  Px(b, 1, 1) = c;
  // 180 degrees is 0.5 of the circle, so the sum is 1.3 and the clamp makes it 1.0, which is red
  // again.
  algo::HSLvar(&b, 180, 0, 0, 1, 1, 1, 1);
  EXPECT_EQ(CreateRGB(255, 0, 0), Px(b, 1, 1));

  // Starts from red: 255 + 10 and 0 + 300 stop at 255, and 0 - 300 stops at 0.
  algo::IntensityRGBall(&b, 10, -300, 300, 1, 1, 1, 1);
  EXPECT_EQ(CreateRGB(255, 0, 255), Px(b, 1, 1));
  algo::Negative(&b, 1, 1, 1, 1);
  EXPECT_EQ(CreateRGB(0, 255, 0), Px(b, 1, 1));
  // All three channels have to lie in their ranges, limits included: 0 in 0..10, 255 in 200..255
  // and 0 in 0..10.
  algo::CastColorRange(&b, CreateRGB(0, 200, 0), CreateRGB(10, 255, 10), CreateRGB(1, 2, 3), 0, 0, 1, 1);
  EXPECT_EQ(CreateRGB(1, 2, 3), Px(b, 1, 1));
}

TEST(Adjustments, ContrastAroundTheWholePictureMean) {
  TBitmap b, orig;
  RandomPicture(b, 8, 6, 9);
  orig.Assign(&b);
  TVexoraProc p;
  p.SetAttachedBitmap(&b);
  p.Contrast(0);
  EXPECT_TRUE(SamePixels(b, orig));
  int mr, mg, mb;
  // Taken before the change and over the whole picture; at -100 every selected pixel collapses to
  // this mean, though the selection is just 3 × 3.
  algo::GetMediaContrastRGB(&b, mr, mg, mb);
  p.Select(2, 2, 4, 4);
  p.Contrast(-100);
  EXPECT_EQ(CreateRGB(static_cast<uint8_t>(mr), static_cast<uint8_t>(mg), static_cast<uint8_t>(mb)), Px(b, 3, 3));
  EXPECT_EQ(Px(orig, 0, 0), Px(b, 0, 0));
  TBitmap line;
  // A picture one row high is left as it is, even at a contrast of 50.
  RandomPicture(line, 9, 1, 3);
  TBitmap line0;
  line0.Assign(&line);
  p.SetAttachedBitmap(&line);
  p.SelectAll();
  p.Contrast(50);
  EXPECT_TRUE(SamePixels(line, line0));
}

TEST(Adjustments, ChannelMeansDoNotOverflowOnLargePictures) {
  // 4200 × 4200 white pixels: 4.5 × 10^9 per channel, beyond 32 bits.
  TBitmap b(4200, 4200);
  b.Fill(clWhite);
  int mr, mg, mb;
  ASSERT_TRUE(algo::GetMediaContrastRGB(&b, mr, mg, mb));
  EXPECT_EQ(255, mr);
  EXPECT_EQ(255, mg);
  EXPECT_EQ(255, mb);
  EXPECT_EQ(255, algo::GetMediaContrast(&b));
}

TEST(Adjustments, MergeWeights) {
  TBitmap b, other(2, 2), orig;
  RandomPicture(b, 4, 4, 1);
  orig.Assign(&b);
  other.Fill(RGB2TColor(200, 100, 50));
  // The number is the share of b that is kept: 100 leaves it unchanged, and 0 below takes the
  // other picture's colour.
  algo::Merge(&b, &other, 100, 0, 0, 3, 3);
  EXPECT_TRUE(SamePixels(b, orig));
  algo::Merge(&b, &other, 0, 1, 1, 2, 2);
  EXPECT_EQ(CreateRGB(200, 100, 50), Px(b, 1, 1));
  EXPECT_EQ(Px(orig, 0, 0), Px(b, 0, 0));
}

TEST(Channels, RGBAndHSVExtraction) {
  TBitmap b(2, 1);
  Px(b, 0, 0) = CreateRGB(10, 20, 30);
  Px(b, 1, 0) = CreateRGB(255, 0, 0);
  // The functions return new bitmaps that the caller owns. Index 0 is blue for RGB and hue for
  // HSV, and the hue of pure red is 0.
  std::unique_ptr<TBitmap> blue(algo::GetRGBChannel(&b, 0)), hue(algo::GetHSVChannel(&b, 0));
  EXPECT_EQ(CreateRGB(30, 30, 30), Px(*blue, 0, 0));
  EXPECT_EQ(CreateRGB(0, 0, 0), Px(*hue, 1, 0));
  TBitmap r, g, bl;
  algo::GetRGBChannelAll(&b, &r, &g, &bl);
  EXPECT_EQ(CreateRGB(10, 10, 10), Px(r, 0, 0));
  EXPECT_EQ(CreateRGB(20, 20, 20), Px(g, 0, 0));
  TBitmap one(2, 2, pf1bit);
  // A 1-bit picture has no channels to take, so the result is null.
  EXPECT_EQ(nullptr, algo::GetRGBChannel(&one, 0));
}

TEST(Adjustments, GreyOfEveryPixelIsTheWeightedLevel) {
  TBitmap b, orig;
  RandomPicture(b, 37, 5, 12);
  // Column 0 is outside the region below; white would turn into 252 if it were touched.
  Px(b, 0, 0) = CreateRGB(255, 255, 255);
  orig.Assign(&b);
  algo::ConvertToGray(&b, 1, 0, 36, 4);
  for (int y = 0; y < 5; ++y)
    for (int x = 0; x < 37; ++x) {
      TRGB o = Px(orig, x, y);
      uint8_t g = static_cast<uint8_t>((o.r * 21 + o.g * 71 + o.b * 7) / 100);
      ASSERT_EQ(x == 0 ? o : CreateRGB(g, g, g), Px(b, x, y)) << x << "," << y;
    }
}

TEST(Adjustments, HSLShiftOfEveryPixelIsTheModelRoundTrip) {
  TBitmap b, orig;
  RandomPicture(b, 64, 40, 5, 7);  // few levels: many repeated colours
  orig.Assign(&b);
  algo::HSLvar(&b, 25, -10, 5, 0, 0, 63, 39);
  for (int y = 0; y < 40; ++y)
    for (int x = 0; x < 64; ++x) {
      double H, S, L;
      algo::RGB2HSL(Px(orig, x, y), H, S, L);
      TRGB e;
      // Degrees are divided by 360 and percentages by 100. The sums may leave 0..1 and are passed
      // on as they are, so HSL2RGB does the limiting here as it has to in HSLvar.
      algo::HSL2RGB(e, H + 25 / 360.0, S - 0.1, L + 0.05);
      ASSERT_EQ(e, Px(b, x, y)) << x << "," << y;
    }
}
