// Pages read through the page index are the pages the plain reader gives,
// on a TIFF of mixed pages from ImageMagick, behind a stream header offset
// and with a chain that leaves the file.
#include "TiffTestUtil.h"

using namespace vx;
using namespace tifftest;

TEST(TiffPageIndex, IndexedPagesEqualThePlainReader) {
  TempDir dir;
  const std::string file = dir / "mixed.tif";
  ASSERT_TRUE(Sh("convert-im6.q16 -size 9x7 gradient:red-blue -compress lzw -size 5x3 xc:white -monochrome "
                 "-compress group4 -size 6x6 plasma:fractal -compress none " +
                 Quote(file)));
  TMemoryStream s;
  // Twelve bytes in front: offsets count from the TIFF's first byte.
  s.WriteBuffer("123456789012", 12);
  std::vector<uint8_t> bytes = ReadAll(file);
  s.WriteBuffer(bytes.data(), static_cast<int64_t>(bytes.size()));
  s.SetPosition(12);
  TTiffPageIndex ix;
  ASSERT_TRUE(IndexTIFFStream(&s, ix));
  EXPECT_EQ(s.Position(), 12);
  ASSERT_EQ(ix.Count(), 3);
  for (int i = 0; i < 3; ++i) {
    Decoded plain, fast;
    s.SetPosition(12);
    DecodeStream(s, i, plain);
    s.SetPosition(12);
    fast.params->TIFF_ImageIndex = i;
    TProgressRec pr;
    pr.Aborting = &fast.aborting;
    TIFFReadStreamIndexed(fast.bm.get(), &s, ix, fast.pages, fast.params.get(), pr);
    ASSERT_FALSE(plain.aborting) << i;
    EXPECT_FALSE(fast.aborting) << i;
    EXPECT_EQ(fast.pages, plain.pages);
    EXPECT_EQ(fast.params->TIFF_Compression, plain.params->TIFF_Compression) << i;
    EXPECT_EQ(RGBOf(*fast.bm), RGBOf(*plain.bm)) << i;
  }
}

TEST(TiffPageIndex, NoTiffAndALostPage) {
  TMemoryStream junk;
  junk.WriteBuffer("II+\0", 4);
  junk.SetPosition(0);
  TTiffPageIndex ix;
  EXPECT_FALSE(IndexTIFFStream(&junk, ix));
  EXPECT_EQ(ix.Count(), 0);
  // One page whose next-directory link points past the end of the file.
  TempDir dir;
  ASSERT_TRUE(Sh("convert-im6.q16 -size 4x4 xc:red -compress none " + Quote(dir / "one.tif")));
  std::vector<uint8_t> b = ReadAll(dir / "one.tif");
  ASSERT_GT(b.size(), 8u);
  ASSERT_EQ(b[0], 'I');
  const uint32_t ifd = b[4] | b[5] << 8 | b[6] << 16 | uint32_t(b[7]) << 24;
  ASSERT_LT(ifd + 2u, b.size());
  const uint32_t n = b[ifd] | b[ifd + 1] << 8;
  const size_t link = ifd + 2 + 12 * n;
  ASSERT_LE(link + 4, b.size());
  b[link] = b[link + 1] = b[link + 2] = 0xF0;
  b[link + 3] = 0x0F;
  TMemoryStream s;
  s.WriteBuffer(b.data(), static_cast<int64_t>(b.size()));
  s.SetPosition(0);
  ASSERT_TRUE(IndexTIFFStream(&s, ix));
  EXPECT_EQ(ix.Count(), 1);
  EXPECT_TRUE(ix.Broken);
  // The page there reads; the one the link promised is reported lost.
  for (int page : {0, 1}) {
    Decoded d;
    d.params->TIFF_ImageIndex = page;
    TProgressRec pr;
    pr.Aborting = &d.aborting;
    s.SetPosition(0);
    TIFFReadStreamIndexed(d.bm.get(), &s, ix, d.pages, d.params.get(), pr);
    EXPECT_EQ(d.aborting, page == 1) << page;
    EXPECT_EQ(d.pages, 1);
  }
}
