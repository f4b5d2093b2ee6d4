// One picture saved by every lossless writer decodes to the same pixels:
// the decoded pictures' checksums equal the source's, and ImageMagick reads
// the same pixels from each file.
#include "io/IoTestUtil.h"

namespace {

using namespace vxt;

uint64_t Fnv1a(const Bytes& b) {
  uint64_t h = 1469598103934665603ull;
  for (uint8_t c : b) h = (h ^ c) * 1099511628211ull;
  return h;
}

// 64 colours on a 4×4×4 lattice, in runs and single pixels, so that every
// palette writer has to keep each one exactly.
void LatticePicture(vx::TBitmap& b) {
  b.SetPixelFormat(vx::pf24bit);
  b.SetSize(67, 41);
  for (int y = 0; y < b.Height(); ++y) {
    auto* row = reinterpret_cast<vx::TRGB*>(b.Scanline(y));
    for (int x = 0; x < b.Width(); ++x) {
      int k = (x * 7 + y * 3 + (x * y) % 5) % 64;
      row[x] = vx::CreateRGB(static_cast<uint8_t>((k & 3) * 85), static_cast<uint8_t>(((k >> 2) & 3) * 85),
                             static_cast<uint8_t>((k >> 4) * 85));
    }
  }
}

class Golden : public TempDirTest {};

TEST_F(Golden, EveryLosslessWriterGivesBackTheSamePixels) {
  vx::TBitmap src;
  LatticePicture(src);
  const Bytes want = OurRGB(src);
  const uint64_t sum = Fnv1a(want);
  for (const char* name : {"g.bmp", "g.pcx", "g.png", "g.tif", "g.gif"}) {
    SCOPED_TRACE(name);
    vx::TBitmap copy;
    copy.Assign(&src);
    vx::TVexoraIO io;
    io.SetAttachedBitmap(&copy);
    io.SaveToFile(P(name));
    ASSERT_FALSE(io.Aborting()) << io.LastError();
    Loaded back;
    Load(P(name), back);
    ASSERT_FALSE(back.aborting) << back.reason;
    EXPECT_EQ(Fnv1a(OurRGB(back.bmp)), sum);
    EXPECT_EQ(PeerRGB(P(name)), want);
  }
}

}  // namespace
