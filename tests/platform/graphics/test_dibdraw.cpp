// The DIB drawing service: bottom-up blocks drawn 1:1 and stretched.
#include <gtest/gtest.h>

#include <vector>

#include <vexora/platform/graphics/DibDraw.h>

using namespace vx;

namespace {

// Builds the 40-byte DIB header byte by byte, low byte first, so it does not depend on the layout
// of a struct. D adds four bytes and W two. The black and white palette adds two entries of four
// bytes, 48 bytes in all.
std::vector<uint8_t> Header(int w, int h, int bits, bool bwPalette) {
  std::vector<uint8_t> b;
  auto D = [&](uint32_t v) { for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(v >> (8 * i))); };
  auto W = [&](int v) { b.push_back(static_cast<uint8_t>(v)); b.push_back(static_cast<uint8_t>(v >> 8)); };
  D(40); D(static_cast<uint32_t>(w)); D(static_cast<uint32_t>(h)); W(1); W(bits); D(0); D(0); D(0); D(0);
  D(bwPalette ? 2 : 0); D(0);
  if (bwPalette) { D(0x000000); D(0xFFFFFF); }
  return b;
}

// 3 × 2 block, bottom-up: the first stored row is the bottom one.
std::vector<uint8_t> Bits24() {
  // Rows are padded to a multiple of four bytes: 3 pixels * 3 bytes = 9, rounded up to 12. The
  // second row therefore starts at offset 12.
  std::vector<uint8_t> bits(2 * 12, 0);
  const TColor bottom[3] = {clRed, clLime, clBlue}, top[3] = {clYellow, clAqua, clFuchsia};
  for (int x = 0; x < 3; ++x) {
    // A 24-bit DIB stores blue first, then green, then red.
    bits[3 * x] = GetBValue(bottom[x]); bits[3 * x + 1] = GetGValue(bottom[x]); bits[3 * x + 2] = GetRValue(bottom[x]);
    bits[12 + 3 * x] = GetBValue(top[x]); bits[12 + 3 * x + 1] = GetGValue(top[x]); bits[12 + 3 * x + 2] = GetRValue(top[x]);
  }
  return bits;
}

}  // namespace

TEST(DibDraw, OneToOneCopiesRowsTopFirst) {
  auto info = Header(3, 2, 24, false);
  auto bits = Bits24();
  TBitmap b(5, 4);
  TCanvas c(&b);
  TDrawDibContext* ctx = DrawDibOpen();
  // The row stored last is the top of the picture, so yellow lands at (1,1) and red, the first
  // stored pixel, one row below.
  ASSERT_TRUE(DrawDibDraw(ctx, c, 1, 1, 3, 2, info.data(), info.size(), bits.data(), bits.size(), 0, 0, 3, 2));
  EXPECT_EQ(b.GetPixel(1, 1), clYellow);
  EXPECT_EQ(b.GetPixel(3, 1), clFuchsia);
  EXPECT_EQ(b.GetPixel(1, 2), clRed);
  EXPECT_EQ(b.GetPixel(3, 2), clBlue);
  EXPECT_EQ(b.GetPixel(0, 0), clBlack);
  EXPECT_EQ(DrawDibRealize(ctx, c, true), 0);
  // A source rectangle measured from the top-left, stretched by two.
  TBitmap s(4, 4);
  TCanvas cs(&s);
  // Source x = 1 and y = 0 with size 2 by 2 picks aqua and fuchsia above lime and blue. Each of
  // them fills a block of 2 by 2 in the target.
  ASSERT_TRUE(DrawDibDraw(ctx, cs, 0, 0, 4, 4, info.data(), info.size(), bits.data(), bits.size(), 1, 0, 2, 2));
  EXPECT_EQ(s.GetPixel(0, 0), clAqua);
  EXPECT_EQ(s.GetPixel(1, 1), clAqua);
  EXPECT_EQ(s.GetPixel(3, 0), clFuchsia);
  EXPECT_EQ(s.GetPixel(0, 3), clLime);
  EXPECT_EQ(s.GetPixel(3, 3), clBlue);
  EXPECT_TRUE(DrawDibClose(ctx));
}

TEST(DibDraw, OneBitBlocksAndRefusals) {
  auto info = Header(10, 2, 1, true);
  // The highest bit is the leftmost pixel, and a set bit selects palette entry 1, white. 0xAA
  // gives pixels 0 to 7 alternating from white, and 0xC0 sets pixels 8 and 9; two bytes are padded
  // to four.
  std::vector<uint8_t> bits = {0xAA, 0xC0, 0, 0, 0xFF, 0xC0, 0, 0};  // bottom row alternates, top row white
  TBitmap b(10, 2, pf1bit);
  TCanvas c(&b);
  TDrawDibContext* ctx = DrawDibOpen();
  ASSERT_TRUE(DrawDibDraw(ctx, c, 0, 0, 10, 2, info.data(), info.size(), bits.data(), bits.size(), 0, 0, 10, 2));
  for (int x = 0; x < 10; ++x) EXPECT_EQ(b.GetPixel(x, 0), clWhite) << x;
  EXPECT_EQ(b.GetPixel(0, 1), clWhite);
  EXPECT_EQ(b.GetPixel(1, 1), clBlack);
  EXPECT_EQ(b.GetPixel(8, 1), clWhite);
  EXPECT_EQ(b.GetPixel(9, 1), clWhite);
  // The same block onto a 24-bit target.
  TBitmap t(10, 2);
  TCanvas ct(&t);
  ASSERT_TRUE(DrawDibDraw(ctx, ct, 0, 0, 10, 2, info.data(), info.size(), bits.data(), bits.size(), 0, 0, 10, 2));
  EXPECT_EQ(t.GetPixel(1, 1), clBlack);
  EXPECT_EQ(t.GetPixel(2, 1), clWhite);
  // Too few bytes for the rows, a zero width, an unknown depth, a compressed block.
  EXPECT_FALSE(DrawDibDraw(ctx, c, 0, 0, 10, 2, info.data(), info.size(), bits.data(), 7, 0, 0, 10, 2));
  auto zero = Header(0, 2, 1, true);
  EXPECT_FALSE(DrawDibDraw(ctx, c, 0, 0, 10, 2, zero.data(), zero.size(), bits.data(), bits.size(), 0, 0, 10, 2));
  auto odd = Header(10, 2, 7, false);
  EXPECT_FALSE(DrawDibDraw(ctx, c, 0, 0, 10, 2, odd.data(), odd.size(), bits.data(), bits.size(), 0, 0, 10, 2));
  auto rle = Header(10, 2, 8, false);
  // Offset 16 is the low byte of the compression field, after 4 + 4 + 4 + 2 + 2 bytes; 1 stands
  // for run-length coding.
  rle[16] = 1;
  EXPECT_FALSE(DrawDibDraw(ctx, c, 0, 0, 10, 2, rle.data(), rle.size(), bits.data(), bits.size(), 0, 0, 10, 2));
  // Only 20 header bytes are announced, fewer than the 40 the header itself claims.
  EXPECT_FALSE(DrawDibDraw(ctx, c, 0, 0, 10, 2, info.data(), 20, bits.data(), bits.size(), 0, 0, 10, 2));
  DrawDibClose(ctx);
}

TEST(DibDraw, HugeDestinationsOnlyTouchTheTarget) {
  auto info = Header(3, 2, 24, false);
  auto bits = Bits24();
  TBitmap b(8, 8);
  TCanvas c(&b);
  TDrawDibContext* ctx = DrawDibOpen();
  // The target runs from -1000000000 to 1000000000, so pixel 0 lies halfway. Halfway across 3
  // columns is 1.5, column 1, and halfway down 2 rows is row 1, which is lime.
  ASSERT_TRUE(DrawDibDraw(ctx, c, -1000000000, -1000000000, 2000000000, 2000000000, info.data(), info.size(),
                          bits.data(), bits.size(), 0, 0, 3, 2));
  EXPECT_EQ(b.GetPixel(0, 0), clLime);  // the middle of the lower row covers the visible centre
  DrawDibClose(ctx);
}
