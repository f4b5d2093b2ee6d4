// Turning pictures upright from their orientation tag, in both pixel
// formats, checked against the tag's definition pixel by pixel.
#include <gtest/gtest.h>

#include "ProcTestUtil.h"
#include <vexora/proc/Orientation.h>

using namespace vx;

namespace {

// Where the pixel at (x, y) of the stored w × h picture lands on screen.
void Lands(int o, int x, int y, int w, int h, int& tx, int& ty) {
  switch (o) {
    case 2: tx = w - 1 - x, ty = y; break;
    case 3: tx = w - 1 - x, ty = h - 1 - y; break;
    case 4: tx = x, ty = h - 1 - y; break;
    case 5: tx = y, ty = x; break;
    case 6: tx = h - 1 - y, ty = x; break;  // a quarter turn clockwise
    case 7: tx = h - 1 - y, ty = w - 1 - x; break;
    case 8: tx = y, ty = w - 1 - x; break;  // a quarter turn counter-clockwise
    default: tx = x, ty = y; break;
  }
}

}  // namespace

TEST(AutoOrient, EveryTagInBothPixelFormats) {
  const int w = 11, h = 5;  // odd sizes and a row of 1-bit pixels over one byte
  for (int o = 0; o <= 9; ++o) {
    SCOPED_TRACE(o);
    TBitmap c(w, h, pf24bit), m(w, h, pf1bit);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        reinterpret_cast<TRGB*>(c.Scanline(y))[x] = CreateRGB(uint8_t(x), uint8_t(y), uint8_t(x * 16 + y));
        if ((x * 7 + y * 3) % 5 < 2) m.Scanline(y)[x >> 3] |= uint8_t(0x80 >> (x & 7));
      }
    TBitmap c0, m0;
    c0.Assign(&c);
    m0.Assign(&m);
    algo::AutoOrient(&c, o);
    algo::AutoOrient(&m, o);
    const bool valid = o >= 1 && o <= 8, swap = o >= 5 && o <= 8;
    ASSERT_EQ(c.PixelFormat(), pf24bit);
    ASSERT_EQ(m.PixelFormat(), pf1bit);
    ASSERT_EQ(c.Width(), swap ? h : w);
    ASSERT_EQ(m.Height(), swap ? w : h);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        int tx, ty;
        Lands(valid ? o : 1, x, y, w, h, tx, ty);
        ASSERT_EQ(reinterpret_cast<TRGB*>(c.Scanline(ty))[tx], reinterpret_cast<TRGB*>(c0.Scanline(y))[x]);
        ASSERT_EQ((m.Scanline(ty)[tx >> 3] >> (7 - (tx & 7))) & 1, (m0.Scanline(y)[x >> 3] >> (7 - (x & 7))) & 1);
      }
    // Padding bits past the last pixel of a 1-bit row stay clear.
    for (int y = 0; y < m.Height(); ++y)
      for (int x = m.Width(); x < static_cast<int>(m.RowLen()) * 8; ++x)
        ASSERT_EQ((m.Scanline(y)[x >> 3] >> (7 - (x & 7))) & 1, 0);
  }
  TBitmap empty;
  algo::AutoOrient(&empty, 6);
  EXPECT_TRUE(empty.Empty());
  algo::AutoOrient(nullptr, 6);
}
