/*
 * Checks data hidden in pixel bytes, histogram equalization, the lens, wave and bump effects, and
 * the magic wand mask. Hidden data takes one bit per pixel byte, skips the last two bytes of a
 * row, and starts with an 8-byte header whose second half is the length. Automatic equalization is
 * compared with a slow pixel-by-pixel version kept here; the other tests use small pictures whose
 * results can be worked out by hand. Effects and equalizations change the bitmap in place, so
 * comparisons need a copy made beforehand.
 */
#include "ProcTestUtil.h"
#include <vexora/proc/Effects.h>
#include <vexora/proc/HiddenData.h>
#include <vexora/proc/Histogram.h>
#include <vexora/proc/VexoraProc.h>

using namespace vx;
using namespace vxt;

TEST(HiddenData, SpaceIsWhatReallyFits) {
  TBitmap b(100, 100);
  EXPECT_EQ(3717, algo::GetHiddenDataSpace(&b));  // (298 × 100) div 8 − 8
  TBitmap one(100, 100, pf1bit);
  EXPECT_EQ(0, algo::GetHiddenDataSpace(&one));
  // Exactly the space fits; one byte more is cut and the header says so.
  TBitmap c;
  RandomPicture(c, 10, 7, 2);
  // A row has 30 bytes, 28 of them usable, so the space is (28 × 7) div 8 − 8 = 16. Of the 21
  // bytes offered 16 are stored, and back[16] must keep its filler.
  const int space = algo::GetHiddenDataSpace(&c);
  std::vector<uint8_t> data(space + 5);
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(i * 37 + 1);
  EXPECT_EQ(space, algo::WriteHiddenData(&c, data.data(), space + 5));
  std::vector<uint8_t> back(space + 5, 0xEE);
  EXPECT_EQ(space, algo::ReadHiddenData(&c, back.data(), space + 5));
  EXPECT_TRUE(std::equal(data.begin(), data.begin() + space, back.begin()));
  EXPECT_EQ(0xEE, back[space]);
}

TEST(HiddenData, TextRoundTripChangesBytesByOneAtMost) {
  TBitmap b, orig;
  RandomPicture(b, 20, 10, 5);
  // Bytes of 0 and 255 are where a step of one in the wrong direction would wrap round; the check
  // below would then see a difference of 255.
  for (int x = 0; x < 20; ++x) Px(b, x, 0) = CreateRGB(255, 0, 255);
  orig.Assign(&b);
  TVexoraProc p;
  p.SetAttachedBitmap(&b);
  EXPECT_EQ(3, p.WriteHiddenText("abc"));
  EXPECT_EQ("abc", p.ReadHiddenText());
  for (int y = 0; y < 10; ++y)
    for (int i = 0; i < 60; ++i) ASSERT_LE(std::abs(b.Scanline(y)[i] - orig.Scanline(y)[i]), 1);
  // The last two bytes of every row carry nothing.
  for (int y = 0; y < 10; ++y) EXPECT_EQ(0, std::memcmp(b.Scanline(y) + 58, orig.Scanline(y) + 58, 2));
  TBitmap again;
  again.Assign(&b);
  p.WriteHiddenText("abc");
  EXPECT_TRUE(SamePixels(b, again));
  char two[2] = {};
  // The result is the stored length, 3, although the buffer takes only two bytes. A caller can
  // compare it with the buffer size to see whether the data was cut.
  EXPECT_EQ(3, p.ReadHiddenData(two, 2));
  EXPECT_EQ('a', two[0]);
  EXPECT_EQ('b', two[1]);
}

TEST(HiddenData, NonsenseLengthsMeanNoData) {
  // Pixel bytes 32 to 63 carry the length, one bit each, and all lie in row 0, which has 88 usable
  // bytes. The space here is (88 × 30) div 8 − 8 = 322, the limit a stored length is held to.
  TBitmap b(30, 30);
  // Length bytes all ones: −1.
  for (int i = 32; i < 64; ++i) b.Scanline(0)[i] = 1;
  EXPECT_EQ(0, algo::ReadHiddenData(&b, nullptr, 0));
  EXPECT_EQ("", algo::ReadHiddenText(&b));
  // A positive length beyond the space.
  for (int i = 32; i < 64; ++i) b.Scanline(0)[i] = (i == 32 + 30) ? 1 : 0;
  EXPECT_EQ(0, algo::ReadHiddenData(&b, nullptr, 0));
  TBitmap tiny(3, 3);
  // 7 usable bytes in each of 3 rows carry 21 bits, less than the header alone needs, so nothing
  // is written.
  EXPECT_EQ(0, algo::WriteHiddenText(&tiny, "x"));
}

TEST(Histogram, CountsAndGreyRange) {
  TBitmap b(4, 4);
  b.Fill(clWhite);
  Px(b, 0, 0) = CreateRGB(10, 20, 30);
  THistogramItem h[256];
  algo::GetHistogram(&b, h, 0, 0, 3, 3);
  EXPECT_EQ(15, h[255].R);
  // The grey weights 21, 71 and 7 add up to 99, so white becomes 255 × 99 div 100 = 252 and the
  // levels above it stay empty.
  EXPECT_EQ(15, h[252].Gray);
  EXPECT_EQ(0, h[253].Gray + h[254].Gray + h[255].Gray);
  EXPECT_EQ(1, h[10].R);
  EXPECT_EQ(1, h[30].B);
}

TEST(Histogram, EqualizeTables) {
  TBitmap b(256, 1), orig;
  for (int x = 0; x < 256; ++x) Px(b, x, 0) = CreateRGB(static_cast<uint8_t>(x), static_cast<uint8_t>(x), static_cast<uint8_t>(x));
  orig.Assign(&b);
  algo::HistEqualize(&b, CreateRGB(0, 0, 0), CreateRGB(255, 255, 255), 0, 0, 255, 0);
  EXPECT_TRUE(SamePixels(b, orig));
  // The range from the low to the high colour is stretched to 0..255, so 50 becomes 0 here. With 0
  // and 128 further down, 64 becomes 127.5 before rounding. The picture is restored in between
  // because each call works on the result of the one before.
  algo::HistEqualize(&b, CreateRGB(50, 50, 50), CreateRGB(255, 255, 255), 0, 0, 255, 0);
  EXPECT_EQ(0, Px(b, 50, 0).r);
  EXPECT_EQ(255, Px(b, 255, 0).r);
  b.Assign(&orig);
  algo::HistEqualize(&b, CreateRGB(0, 0, 0), CreateRGB(128, 128, 128), 0, 0, 255, 0);
  EXPECT_EQ(255, Px(b, 128, 0).g);
  EXPECT_EQ(Round(64 / 128.0 * 255), Px(b, 64, 0).g);
  b.Assign(&orig);
  TBitmap c;
  c.Assign(&orig);
  // A high level of 0 must give the same picture as 1, here with a low level above both.
  algo::HistEqualize(&b, CreateRGB(3, 3, 3), CreateRGB(0, 0, 0), 0, 0, 255, 0);
  algo::HistEqualize(&c, CreateRGB(3, 3, 3), CreateRGB(1, 1, 1), 0, 0, 255, 0);
  EXPECT_TRUE(SamePixels(b, c));
}

TEST(Histogram, AutoEqualizeUniformAndTinyPictures) {
  TBitmap b(16, 16);
  b.Fill(RGB2TColor(90, 90, 90));
  algo::HistAutoEqualize(&b, 0, 0, 15, 15);
  EXPECT_EQ(CreateRGB(90, 90, 90), Px(b, 7, 7));
  // Fewer than 256 pixels: the quota of 0 used to hang the level walk.
  TBitmap tiny;
  RandomPicture(tiny, 5, 3, 1);
  algo::HistAutoEqualize(&tiny, 0, 0, 4, 2);
  TBitmap one(1, 1);
  algo::HistAutoEqualize(&one, 0, 0, 0, 0);
  // Getting here is the check: the two calls above only have to return.
  SUCCEED();
}

TEST(Effects, NeutralArguments) {
  TBitmap b, orig;
  RandomPicture(b, 21, 13, 4);
  orig.Assign(&b);
  algo::lens(&b, 10, 6, 12, 8, 1.0);
  EXPECT_TRUE(SamePixels(b, orig));
  // A zero in either of the first two numbers is enough to leave the picture as it was.
  algo::wave(&b, 0, 10, 0, false);
  algo::wave(&b, 5, 0, 0, true);
  EXPECT_TRUE(SamePixels(b, orig));
  algo::BumpMapping(&b, 0, 0, 20, 12, 100, CreateRGB(255, 255, 255), 0, 0, 20, 12);
  EXPECT_TRUE(SamePixels(b, orig));
  // A strong lens changes pixels inside its ellipse only.
  algo::lens(&b, 10, 6, 12, 8, 2.5);
  // The ellipse is centred on (10, 6), 12 wide and 8 high, so it spans columns 4 to 16 and rows 2
  // to 10. Only pixels outside that box are compared; the box corners beyond the ellipse are not.
  for (int y = 0; y < 13; ++y)
    for (int x = 0; x < 21; ++x)
      if (x < 4 || x > 16 || y < 2 || y > 10) {
        ASSERT_EQ(Px(orig, x, y), Px(b, x, y)) << x << "," << y;
      }
  EXPECT_FALSE(SamePixels(b, orig));
}

TEST(Effects, BumpOnAFlatPictureIsTheLight) {
  TBitmap b(16, 16);
  b.Fill(clBlack);
  algo::BumpMapping(&b, 0, 0, 16, 16, 0, CreateRGB(255, 0, 0), 0, 0, 15, 15);
  EXPECT_GT(Px(b, 0, 0).r, Px(b, 15, 15).r);
  EXPECT_EQ(0, Px(b, 0, 0).g);
}

TEST(MagicWand, ToleranceAndConnectivity) {
  TBitmap b(6, 4);
  b.Fill(clBlack);
  // A white L-shape plus a white pixel touching it only by a corner.
  for (int x = 0; x < 4; ++x) Px(b, x, 0) = CreateRGB(255, 255, 255);
  Px(b, 0, 1) = Px(b, 0, 2) = CreateRGB(255, 255, 255);
  Px(b, 1, 3) = CreateRGB(255, 255, 255);
  Px(b, 5, 3) = CreateRGB(250, 250, 250);
  TBitmap mask;
  algo::MakeMagicWandBitmap(&b, &mask, 2, 0, 0);
  ASSERT_EQ(pf1bit, mask.PixelFormat());
  int count = 0;
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 6; ++x) count += algo::GetPixelbw(mask.Scanline(y), x);
  // Four pixels in the top row and two below them make 6. The white pixel at (1, 3) meets (0, 2)
  // only diagonally, so the fill spreads through sides, not corners.
  EXPECT_EQ(6, count);
  EXPECT_FALSE(algo::GetPixelbw(mask.Scanline(3), 1));
  algo::MakeMagicWandBitmap(&b, &mask, 2, 0, 255);
  count = 0;
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 6; ++x) count += algo::GetPixelbw(mask.Scanline(y), x);
  EXPECT_EQ(24, count);
  TBitmap untouched(2, 2, pf1bit);
  // Column 6 lies just outside the 6-pixel width, so the mask passed in must keep its own 2 × 2
  // size.
  algo::MakeMagicWandBitmap(&b, &untouched, 6, 0, 0);
  EXPECT_EQ(2, untouched.Width());
}

namespace {
// The equalization written out pixel by pixel, as a reference.
void PlainAutoEqualize(TBitmap& b, int x1, int y1, int x2, int y2) {
  // Gives each grey a span of output levels, from left to right, by handing out pixels in quotas
  // of q per level. The histogram covers the whole picture even when only a region is rewritten.
  // With q = 2 and five pixels of grey 0, s runs 5, 3, 1 and i reaches 2, so that grey spans 0 to
  // 2.
  const int w = b.Width(), h = b.Height();
  THistogramItem hist[256];
  algo::GetHistogram(&b, hist, 0, 0, w - 1, h - 1);
  int q = std::max(1, w * h / 256);
  int left[256], right[256], s = 0, i = 0;
  for (int k = 0; k < 256; ++k) {
    // Rounding q down can push i past the last level: 667 pixels with q = 2 would reach about 333.
    // The cap keeps both ends within a byte.
    left[k] = std::min(i, 255);
    s += hist[k].Gray;
    while (q < s) {
      s -= q;
      ++i;
    }
    right[k] = std::min(i, 255);
  }
  // Neighbourhood means must come from unchanged pixels, while b is overwritten as the loop goes.
  TBitmap src;
  src.Assign(&b);
  auto grey = [](TRGB c) { return (c.r * 21 + c.g * 71 + c.b * 7) / 100; };
  for (int y = y1; y <= y2; ++y)
    for (int x = x1; x <= x2; ++x) {
      int sr = 0, sg = 0, sb = 0;
      // At an edge a row or column is repeated, not skipped, so nine samples are summed and the
      // division by 9 holds.
      for (int yy : {std::max(y - 1, 0), y, std::min(y + 1, h - 1)})
        for (int xx : {std::max(x - 1, 0), x, std::min(x + 1, w - 1)}) {
          TRGB c = Px(src, xx, yy);
          sr += c.r;
          sg += c.g;
          sb += c.b;
        }
      TRGB mean = CreateRGB(static_cast<uint8_t>(sr / 9), static_cast<uint8_t>(sg / 9), static_cast<uint8_t>(sb / 9));
      TRGB c = Px(src, x, y);
      int g = grey(c), m = grey(mean);
      auto look = [&](const int* t) {
        return CreateRGB(static_cast<uint8_t>(t[c.r]), static_cast<uint8_t>(t[c.g]), static_cast<uint8_t>(t[c.b]));
      };
      TRGB o;
      // The neighbourhood's grey picks the result within the pixel's span: above it the right
      // table applies, below it the left one, and inside it the mean colour itself is used. The
      // tables are built from greys but looked up per channel.
      if (left[g] == right[g]) o = look(left);
      else if (right[g] < m) o = look(right);
      else if (m < left[g]) o = look(left);
      else o = mean;
      Px(b, x, y) = o;
    }
}
}  // namespace

TEST(Histogram, AutoEqualizeEqualsThePlainDefinition) {
  for (unsigned seed : {1u, 2u, 3u})
    for (int levels : {3, 40, 256}) {
      TBitmap a, b;
      RandomPicture(a, 29, 23, seed, levels);
      // Smooth areas too, so that every branch of the rule occurs.
      for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 29; ++x) Px(a, x, y) = CreateRGB(static_cast<uint8_t>(x * 8), static_cast<uint8_t>(y * 20), 90);
      b.Assign(&a);
      // Seeds 2 and 3 move the region's start inward, and its last column, 27, leaves out column
      // 28. As whole pictures are compared, pixels outside the region must come through unchanged.
      const int x1 = seed == 2 ? 4 : 0, y1 = seed == 3 ? 5 : 0;
      algo::HistAutoEqualize(&a, x1, y1, 27, 22);
      PlainAutoEqualize(b, x1, y1, 27, 22);
      ASSERT_TRUE(SamePixels(a, b)) << seed << " " << levels;
    }
}
