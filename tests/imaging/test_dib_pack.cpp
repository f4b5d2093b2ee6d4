// Packed device-independent bitmap blocks, read back by ImageMagick after a
// 14-byte file header is put in front.
#include <gtest/gtest.h>

#include <cstring>

#include "PrimTestUtil.h"
#include <vexora/foundation/VxUtils.h>
#include <vexora/imaging/Primitives.h>

using namespace vx;
using namespace vx::algo;

namespace {

// Reads the bit count from bytes 14 and 15 of the block to find where the pixels start: 14 + 40 =
// 54 for 24-bit, or 62 with the 8-byte table of a 1-bit picture. The vector starts zeroed, so
// bytes 6 to 9 of the file header stay 0. The block is only locked and unlocked here; the caller
// still has to free it.
std::vector<uint8_t> WithFileHeader(HGLOBAL g) {
  const size_t n = GlobalSize(g);
  const auto* p = static_cast<const uint8_t*>(GlobalLock(g));
  const uint16_t bits = static_cast<uint16_t>(p[14] | (p[15] << 8));
  const uint32_t off = 14 + 40 + (bits == 1 ? 8 : 0);
  std::vector<uint8_t> f(14 + n);
  f[0] = 'B';
  f[1] = 'M';
  const uint32_t total = static_cast<uint32_t>(f.size());
  std::memcpy(&f[2], &total, 4);
  std::memcpy(&f[10], &off, 4);
  std::memcpy(&f[14], p, n);
  GlobalUnlock(g);
  return f;
}

}  // namespace

TEST(CopyBitmaptoDIB, BlockLayoutAndSizes) {
  TBitmap m(9, 2, pf1bit);
  HGLOBAL g = CopyBitmaptoDIB(&m, 0, 0, 0, 0);
  ASSERT_NE(g, 0u);
  // Nine 1-bit pixels need 2 bytes, padded to 4 per row. Of the 52, the header takes 40 and the
  // two-entry table 8; the other 4 also appear in the 44 expected below for a block without a
  // table.
  EXPECT_EQ(GlobalSize(g), 52u + 4 * 2);
  const auto* p = static_cast<const uint8_t*>(GlobalLock(g));
  int32_t hdr[3];
  std::memcpy(hdr, p, 12);
  EXPECT_EQ(hdr[0], 40);
  EXPECT_EQ(hdr[1], 9);
  EXPECT_EQ(hdr[2], 2);
  EXPECT_EQ(p[12], 1);
  EXPECT_EQ(p[14], 1);
  const uint8_t table[8] = {0, 0, 0, 0, 255, 255, 255, 255};
  EXPECT_EQ(0, std::memcmp(p + 40, table, 8));
  GlobalUnlock(g);
  GlobalFree(g);

  TBitmap c(5, 3, pf24bit);
  // The corners are inclusive: columns 1 to 3 and rows 0 to 1.
  g = CopyBitmaptoDIB(&c, 1, 0, 3, 1);
  ASSERT_NE(g, 0u);
  EXPECT_EQ(GlobalSize(g), 44u + 12 * 2);  // 3 × 2 pixels, rows of 12 bytes
  GlobalFree(g);
  TBitmap e;
  EXPECT_EQ(CopyBitmaptoDIB(&e, 0, 0, 0, 0), 0u);
}

TEST(CopyBitmaptoDIB, ImageMagickReadsIdenticalPixels) {
  auto dir = vxtest::ScratchDir("dib");
  // 24-bit: a rectangle out of a random picture, odd width for row padding.
  TBitmap c(23, 11, pf24bit);
  vxtest::FillRandom(c, 11);
  // Right and bottom are exclusive here, giving 17 × 9 pixels. A row has 51 bytes of pixels and
  // one of padding.
  const TRect r = Rect(2, 1, 2 + 17, 1 + 9);
  HGLOBAL g = CopyBitmaptoDIB(&c, r);
  ASSERT_NE(g, 0u);
  vxtest::WriteFile(dir / "c.bmp", WithFileHeader(g));
  GlobalFree(g);
  int rc = 0;
  auto rgb = vxtest::RunCapture("convert-im6.q16 " + (dir / "c.bmp").string() + " -depth 8 rgb:- 2>/dev/null", &rc);
  ASSERT_EQ(rc, 0);
  ASSERT_EQ(rgb.size(), 17u * 9 * 3);
  for (int y = 0; y < 9; ++y)
    for (int x = 0; x < 17; ++x) {
      // ImageMagick emits R, G, B while scanlines hold B, G, R, so d[0] is compared with s[2].
      const uint8_t* s = c.Scanline(r.Top + y) + 3 * (r.Left + x);
      const uint8_t* d = &rgb[3 * (y * 17 + x)];
      ASSERT_EQ(d[0], s[2]);
      ASSERT_EQ(d[1], s[1]);
      ASSERT_EQ(d[2], s[0]);
    }
  // 1-bit from an unaligned start column.
  TBitmap m(45, 7, pf1bit);
  vxtest::FillRandom(m, 12);
  // Columns 3 to 40 and rows 1 to 6, both ends included, make 38 × 6 pixels. Starting at column 3
  // forces the copy to shift bits across byte boundaries.
  g = CopyBitmaptoDIB(&m, 3, 1, 40, 6);
  ASSERT_NE(g, 0u);
  vxtest::WriteFile(dir / "m.bmp", WithFileHeader(g));
  GlobalFree(g);
  auto grey = vxtest::RunCapture("convert-im6.q16 " + (dir / "m.bmp").string() + " -depth 8 gray:- 2>/dev/null", &rc);
  ASSERT_EQ(rc, 0);
  ASSERT_EQ(grey.size(), 38u * 6);
  for (int y = 0; y < 6; ++y)
    for (int x = 0; x < 38; ++x) {
      int sx = x + 3;
      bool white = (m.Scanline(y + 1)[sx >> 3] >> (7 - (sx & 7))) & 1;
      ASSERT_EQ(grey[y * 38 + x], white ? 255 : 0) << x << "," << y;
    }
  std::filesystem::remove_all(dir);
}
