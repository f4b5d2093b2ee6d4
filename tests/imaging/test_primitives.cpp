/*
 * Checks the pixel primitives against results worked out one pixel or one bit at a time. Pictures
 * are filled with a known pattern or seeded random data, passed to a library call and read back
 * through small helpers that spell out the 1-bit and 24-bit row layouts. Corner conventions differ
 * between calls: the four-number CopyBitmapRect includes its second corner, while the TRect form
 * and CopyBitmapPoly exclude it. Polygon points are given in source coordinates, so the expected
 * positions in a cropped target are shifted by the crop origin. The tests share no state and can
 * run in any order.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <random>

#include "PrimTestUtil.h"
#include <vexora/foundation/VxUtils.h>
#include <vexora/imaging/Primitives.h>

using namespace vx;
using namespace vx::algo;

namespace {

// The leftmost pixel is the top bit of its byte: x = 10 reads byte 1 shifted right by 5. There is
// no range check, so x must lie inside the row.
bool Bit(const uint8_t* row, int x) { return (row[x >> 3] >> (7 - (x & 7))) & 1; }
void SetBit(uint8_t* row, int x, bool v) {
  if (v) row[x >> 3] = static_cast<uint8_t>(row[x >> 3] | (0x80 >> (x & 7)));
  else row[x >> 3] = static_cast<uint8_t>(row[x >> 3] & ~(0x80 >> (x & 7)));
}
// Valid only for a pf24bit bitmap, since the row is reinterpreted as an array of TRGB. Coordinates
// are not checked here.
TRGB Px(TBitmap& b, int x, int y) { return reinterpret_cast<TRGB*>(b.Scanline(y))[x]; }
void SetPx(TBitmap& b, int x, int y, TRGB c) { reinterpret_cast<TRGB*>(b.Scanline(y))[x] = c; }

struct ProgressLog : TObject {
  std::vector<int> per;
  void On(TObject*, int p) { per.push_back(p); }
};

}  // namespace

TEST(CopyBits, MatchesBitByBitForEveryPhaseAndLength) {
  std::mt19937 rng(7);
  for (int tb = 0; tb < 16; ++tb)
    for (int sb = 0; sb < 16; ++sb)
      for (int count = 0; count <= 40; ++count) {
        // The highest bit written is 15 + 40 - 1 = 54, in byte 6, so bytes 7 to 11 act as a guard
        // that must not change.
        uint8_t src[12], dst[12], ref[12];
        // dst and ref start with the same random bytes. Comparing all 12 afterwards therefore also
        // catches bits changed before or after the copied run.
        for (int i = 0; i < 12; ++i) { src[i] = static_cast<uint8_t>(rng()); dst[i] = ref[i] = static_cast<uint8_t>(rng()); }
        for (int i = 0; i < count; ++i) SetBit(ref, tb + i, Bit(src, sb + i));
        CopyBits(dst, src, tb, sb, count);
        ASSERT_EQ(0, std::memcmp(dst, ref, 12)) << tb << " " << sb << " " << count;
      }
}

TEST(CopyBitmap, ExactCopyAndEmptySourceGivesOnePixel) {
  TBitmap a(13, 7, pf24bit), b;
  vxtest::FillRandom(a, 1);
  CopyBitmap(&a, &b);
  EXPECT_TRUE(BitmapCompareX(&a, &b));
  // A row has 39 bytes of pixels and one of padding, so byte 5 belongs to a pixel and the flip has
  // to be noticed.
  b.Bits()[5] ^= 1;
  EXPECT_FALSE(BitmapCompareX(&a, &b));
  // The 5 × 5 24-bit target must give up its old size and format and take the 1-bit format of the
  // empty source.
  TBitmap e(0, 0, pf1bit), t(5, 5, pf24bit);
  CopyBitmap(&e, &t);
  EXPECT_EQ(t.Width(), 1);
  EXPECT_EQ(t.PixelFormat(), pf1bit);
  TBitmap c(13, 8, pf24bit);
  EXPECT_FALSE(BitmapCompareX(&a, &c));
}

TEST(CopyBitmapRect, SentinelExplicitExtentsAndOneBitRows) {
  TBitmap a(20, 9, pf24bit), t;
  vxtest::FillRandom(a, 2);
  // x2 = 0 means the last column.
  CopyBitmapRect(&a, &t, 3, 2, 0, 5);
  // Columns 3 to 19 and rows 2 to 5, both ends included, give 17 × 4.
  ASSERT_EQ(t.Width(), 17);
  ASSERT_EQ(t.Height(), 4);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 17; ++x) ASSERT_EQ(Px(t, x, y), Px(a, x + 3, y + 2));
  // The explicit form reaches a one-column rectangle at x = 0.
  CopyBitmapRect(&a, &t, Rect(0, 0, 1, 9));
  ASSERT_EQ(t.Width(), 1);
  for (int y = 0; y < 9; ++y) EXPECT_EQ(Px(t, 0, y), Px(a, 0, y));
  // Rectangles reaching past the source are clipped.
  CopyBitmapRect(&a, &t, Rect(15, -3, 40, 4));
  // Columns 15 to 39 are cut at 19, leaving 5, and rows -3 to 3 are cut at 0, leaving 4.
  EXPECT_EQ(t.Width(), 5);
  EXPECT_EQ(t.Height(), 4);

  TBitmap m(37, 5, pf1bit), mt;
  vxtest::FillRandom(m, 3);
  // Columns 5 to 30 inclusive make 26. Column 5 is not on a byte boundary, so the rows cannot be
  // copied bytewise.
  CopyBitmapRect(&m, &mt, 5, 1, 30, 3);
  ASSERT_EQ(mt.PixelFormat(), pf1bit);
  ASSERT_EQ(mt.Width(), 26);
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 26; ++x) ASSERT_EQ(Bit(mt.Scanline(y), x), Bit(m.Scanline(y + 1), x + 5));
}

TEST(Conv1to24, ExpandsWholeBytesAndTheTail) {
  // Ten pixels are one whole byte plus a tail of two bits.
  TBitmap m(10, 3, pf1bit), t;
  vxtest::FillRandom(m, 4);
  ProgressLog log;
  TProgressRec pr;
  pr.ProgressEvent = TProgressEvent(&log, &ProgressLog::On);
  Conv1to24(&m, &t, pr);
  ASSERT_EQ(t.PixelFormat(), pf24bit);
  ASSERT_EQ(t.Width(), 10);
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 10; ++x) {
      uint8_t v = Bit(m.Scanline(y), x) ? 255 : 0;
      ASSERT_EQ(Px(t, x, y), CreateRGB(v, v, v)) << x << "," << y;
    }
  // 100 / 3.5 per row, truncated.
  EXPECT_EQ(log.per, (std::vector<int>{28, 57, 85}));
  // The table holds 24 output bytes for a source byte, three per pixel, and the first of each
  // three is checked. For v = 128 only k = 0 gives 255, as the top bit is the leftmost pixel.
  for (int v = 0; v < 256; ++v)
    for (int k = 0; k < 8; ++k) ASSERT_EQ(C1TO24[v][3 * k], ((v >> (7 - k)) & 1) ? 255 : 0);
  // A source that is not 1-bit leaves the target alone.
  TBitmap c(3, 3, pf24bit), u(2, 2, pf24bit);
  TProgressRec none;
  Conv1to24(&c, &u, none);
  EXPECT_EQ(u.Width(), 2);
}

TEST(ConvertTo1bit, TwoColoursDarkerIsBitZero) {
  const TRGB red = CreateRGB(255, 0, 0), white = CreateRGB(255, 255, 255), blue = CreateRGB(0, 0, 255);
  TBitmap b(11, 3, pf24bit);
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 11; ++x) SetPx(b, x, y, (x + y) % 3 ? red : white);
  // The first pixel is white, so the bits come out inverted and then flipped back.
  SetPx(b, 0, 0, white);
  TRGB c0, c1;
  std::unique_ptr<TBitmap> m(ConvertTo1bit(&b, c0, c1));
  ASSERT_TRUE(m);
  // The order follows brightness, not first appearance: white is met first at (0, 0), yet red must
  // come back as c0.
  EXPECT_EQ(c0, red);
  EXPECT_EQ(c1, white);
  for (int y = 0; y < 3; ++y) {
    // A set bit stands for c1. Eleven pixels fill byte 0 and the top three bits of byte 1, which
    // leaves the low five bits, mask 0x1F, as padding.
    for (int x = 0; x < 11; ++x) ASSERT_EQ(Bit(m->Scanline(y), x), Px(b, x, y) == white);
    // Padding bits stay clear after the inversion.
    EXPECT_EQ(m->Scanline(y)[1] & 0x1F, 0);
  }
  TBitmap one(4, 4, pf24bit);
  // A picture of one colour is refused. Adding red and blue pixels to the untouched background
  // then makes three colours, which is refused as well.
  EXPECT_EQ(ConvertTo1bit(&one, c0, c1), nullptr);
  SetPx(one, 1, 1, red);
  SetPx(one, 2, 3, blue);
  EXPECT_EQ(ConvertTo1bit(&one, c0, c1), nullptr);
  TBitmap mono(4, 4, pf1bit);
  EXPECT_EQ(ConvertTo1bit(&mono, c0, c1), nullptr);
}

TEST(ConvertToBWOrdered, ThresholdsAndPureWhiteAndBlack) {
  // The conversion works in place: the bitmap goes in as pf24bit and comes back as pf1bit, so the
  // result has to be read with Bit.
  auto dither = [](TRGB c) {
    auto b = std::make_unique<TBitmap>(16, 16, pf24bit);
    for (int y = 0; y < 16; ++y)
      for (int x = 0; x < 16; ++x) SetPx(*b, x, y, c);
    TProgressRec pr;
    ConvertToBWOrdered(b.get(), pr);
    return b;
  };
  auto count = [](TBitmap& b) {
    int n = 0;
    for (int y = 0; y < b.Height(); ++y)
      for (int x = 0; x < b.Width(); ++x) n += Bit(b.Scanline(y), x);
    return n;
  };
  auto mid = dither(CreateRGB(128, 128, 128));
  ASSERT_EQ(mid->PixelFormat(), pf1bit);
  EXPECT_TRUE(Bit(mid->Scanline(0), 0));   // M = 0
  EXPECT_FALSE(Bit(mid->Scanline(1), 0));  // x 0, y 1: M = 32
  // The 16 × 16 picture holds four cells of 64 pixels, and a pixel turns white when its level
  // exceeds the cell's threshold. Level 31 thus gives 31 white pixels per cell, 124 in all.
  EXPECT_EQ(count(*mid), 4 * 31);          // g = 31 beats thresholds 0…30
  EXPECT_EQ(count(*dither(CreateRGB(255, 255, 255))), 256);
  EXPECT_EQ(count(*dither(CreateRGB(0, 0, 0))), 0);
  // Level 62 (grey 248) keeps its two black dots per cell.
  EXPECT_EQ(count(*dither(CreateRGB(251, 251, 251))), 256 - 4 * 2);
  TBitmap mono(4, 4, pf1bit);
  TProgressRec pr;
  ConvertToBWOrdered(&mono, pr);
  EXPECT_EQ(mono.PixelFormat(), pf1bit);
}

TEST(PolygonCopies, PentagramAndEdgesThroughTheSharedRasterizer) {
  TBitmap src(100, 100, pf24bit);
  for (int y = 0; y < 100; ++y)
    for (int x = 0; x < 100; ++x) SetPx(src, x, y, CreateRGB(200, static_cast<uint8_t>(x), static_cast<uint8_t>(y)));
  // The points join every second tip of the star, so the outline crosses itself and winds twice
  // around the centre.
  const TPoint star[] = {{50, 0}, {79, 90}, {2, 35}, {98, 35}, {21, 90}};
  TBitmap t;
  CopyBitmapPoly(&src, &t, 0, 0, 100, 100, star, 5);
  EXPECT_EQ(Px(t, 50, 50), TRGB{});  // even-odd leaves the centre blank
  EXPECT_EQ(Px(t, 50, 10), Px(src, 50, 10));
  // A rectangle: right column and bottom row are outside.
  const TPoint sq[] = {{12, 12}, {20, 12}, {20, 18}, {12, 18}};
  // The target is 30 - 10 = 20 pixels wide and the square moves by the crop origin: source columns
  // 12 to 19 land on 2 to 9, rows 12 to 17 on 2 to 7.
  CopyBitmapPoly(&src, &t, 10, 10, 30, 30, sq, 4);
  ASSERT_EQ(t.Width(), 20);
  for (int y = 0; y < 20; ++y)
    for (int x = 0; x < 20; ++x) {
      bool in = x >= 2 && x < 10 && y >= 2 && y < 8;
      ASSERT_EQ(Px(t, x, y), in ? Px(src, x + 10, y + 10) : TRGB{}) << x << "," << y;
    }

  TBitmap canvas(30, 30, pf24bit);
  // ClearSel paints the polygon into the bitmap it is given. The same edge rule applies, so (19,
  // 17) is the last pixel painted.
  ClearSel(&canvas, sq, 4, clRed);
  EXPECT_EQ(Px(canvas, 12, 12), CreateRGB(255, 0, 0));
  EXPECT_EQ(Px(canvas, 19, 17), CreateRGB(255, 0, 0));
  EXPECT_EQ(Px(canvas, 20, 17), TRGB{});
  EXPECT_EQ(Px(canvas, 19, 18), TRGB{});

  TBitmap m(30, 30, pf1bit);
  ClearSel(&m, sq, 4, clWhite);
  EXPECT_TRUE(Bit(m.Scanline(12), 19));
  EXPECT_FALSE(Bit(m.Scanline(12), 20));
  EXPECT_FALSE(Bit(m.Scanline(11), 12));
}

TEST(PolygonTransfer, ToPointGrowsAndBackRestores) {
  TBitmap src(40, 40, pf24bit);
  vxtest::FillRandom(src, 9);
  const TPoint tri[] = {{5, 5}, {25, 5}, {5, 20}};
  TBitmap t(4, 4, pf24bit);
  const TPoint two[] = {{1, 1}, {30, 30}};
  CopyPolygonToPoint(&src, two, 2, &t, Point(0, 0));
  EXPECT_EQ(t.Width(), 4);  // fewer than 3 points: nothing
  // The point says where the top left corner of the polygon's bounding box lands. The box spans 20
  // × 15 from (5, 5), so the 4 × 4 target has to grow.
  CopyPolygonToPoint(&src, tri, 3, &t, Point(2, 3));
  EXPECT_EQ(t.Width(), 2 + 20 + 1);
  EXPECT_EQ(t.Height(), 3 + 15 + 1);
  EXPECT_EQ(Px(t, 2, 3), Px(src, 5, 5));
  EXPECT_EQ(Px(t, 2 + 10, 3 + 4), Px(src, 15, 9));
  // Offset (19, 14) is inside the bounding box but beyond the slanted edge, since 19 * 15 + 14 *
  // 20 = 565 exceeds 300.
  EXPECT_EQ(Px(t, 2 + 19, 3 + 14), TRGB{});  // outside the triangle

  TBitmap back(10, 10, pf24bit);
  CopyPointToPolygon(&t, tri, 3, &back, Point(2, 3));
  EXPECT_EQ(back.Width(), 26);
  EXPECT_EQ(back.Height(), 20);
  // The slanted edge is the line where (x - 5) * 15 + (y - 5) * 20 equals 300. Stopping 20 short
  // of it keeps the check independent of how pixels right on the edge are rounded.
  for (int y = 5; y < 20; ++y)
    for (int x = 5; x < 25; ++x)
      if ((x - 5) * 15 + (y - 5) * 20 < 15 * 20 - 20) {  // safely inside
        ASSERT_EQ(Px(back, x, y), Px(src, x, y)) << x << "," << y;
      }
}

TEST(PolygonCopies, OneBitSourceKeepsBits) {
  TBitmap m(33, 10, pf1bit), t;
  vxtest::FillRandom(m, 5);
  const TPoint sq[] = {{3, 1}, {29, 1}, {29, 9}, {3, 9}};
  // The crop starts at column 2, so polygon columns 3 to 28 become 1 to 26, and bits outside them
  // must be 0 whatever the source holds.
  CopyBitmapPoly(&m, &t, 2, 0, 31, 10, sq, 4);
  ASSERT_EQ(t.PixelFormat(), pf1bit);
  for (int y = 0; y < 10; ++y)
    for (int x = 0; x < 29; ++x) {
      bool in = x >= 1 && x < 27 && y >= 1 && y < 9;
      ASSERT_EQ(Bit(t.Scanline(y), x), in && Bit(m.Scanline(y), x + 2)) << x << "," << y;
    }
}
