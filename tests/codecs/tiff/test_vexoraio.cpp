// Multi-page TIFF files through the I/O component and the vexora tool.
#include <vexora/io/VexoraIO.h>
#include "codecs/tiff/TiffTestUtil.h"

using namespace tifftest;

TEST(TiffVexoraIO, InsertEnumerateDeleteAndLoadPages) {
  TempDir dir;
  const std::string path = dir / "multi.tif";
  ASSERT_TRUE(Sh("convert-im6.q16 -size 30x10 xc:red -size 40x10 xc:green -compress lzw " + Quote(path)));
  // The pages made by ImageMagick are LZW coded, so the coders are installed before the component
  // works on the file.
  vx::VXInstallLzwCoders();
  vx::TBitmap bm(25, 7, vx::pf24bit);
  bm.Fill(0x00FF0000);  // blue
  vx::TVexoraIO io;
  io.SetAttachedBitmap(&bm);
  io.IOParams().SetDefaultParams();
  io.IOParams().TIFF_Compression = vx::ioTIFF_PACKBITS;
  io.IOParams().TIFF_ImageIndex = 1;
  // Index 1 puts the blue page between red and green. The result is the page count after the
  // insertion, 2 + 1 = 3.
  EXPECT_EQ(io.InsertToFileTIFF(path), 3);
  EXPECT_FALSE(io.Aborting());
  EXPECT_EQ(io.EnumTIFFIm(path), 3);
  vx::TBitmap loaded;
  io.SetAttachedBitmap(&loaded);
  io.IOParams().TIFF_ImageIndex = 1;
  // A load returns the number of pages in the file, not the index it loaded.
  EXPECT_EQ(io.LoadFromFileTIFF(path), 3);
  ASSERT_FALSE(io.Aborting());
  EXPECT_EQ(loaded.Width(), 25);
  // Rows are stored as B, G, R, so byte 0 is the blue of the first pixel.
  EXPECT_EQ(loaded.Scanline(3)[0], 255);  // blue byte
  // Deleting returns the count from before the removal, which is why 3 is followed by 2 from the
  // enumeration.
  EXPECT_EQ(io.DeleteTIFFIm(path, 0), 3);
  EXPECT_EQ(io.EnumTIFFIm(path), 2);
  // The tool reports the pages and picks one.
  const std::string info = Capture(std::string(VX_TOOL_PATH) + " info " + Quote(path));
  EXPECT_NE(info.find("pages 2"), std::string::npos) << info;
  ASSERT_TRUE(Sh(std::string(VX_TOOL_PATH) + " convert " + Quote(path) + " " + Quote(dir / "p1.bmp") + " --page 1"));
  // With red gone, page 1 is the green one; the tool counts pages from 0 as the library does.
  EXPECT_EQ(MaxDiff(PeerRGB(dir / "p1.bmp"), PeerRGB(path, 1)), 0);
}

TEST(TiffVexoraIO, StreamHeadersFrameATiffWhoseOffsetsStartAtTwelve) {
  vx::VXInstallLzwCoders();
  vx::TBitmap bm(31, 17, vx::pf24bit);
  // The largest values are 30 x 8 = 240 and 16 x 15 = 240, so red and green each stay within their
  // byte.
  for (int y = 0; y < 17; ++y)
    for (int x = 0; x < 31; ++x) bm.SetPixel(x, y, (x * 8) | ((y * 15) << 8));
  vx::TVexoraIO io;
  io.SetAttachedBitmap(&bm);
  io.SetStreamHeaders(true);
  io.IOParams().TIFF_Compression = vx::ioTIFF_LZW;
  vx::TMemoryStream ms;
  io.SaveToStream(&ms, 1);
  ASSERT_FALSE(io.Aborting());
  ASSERT_GT(ms.Size(), 12);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(ms.Memory()), 4), "TIFF");
  // Behind the header a plain TIFF: its first IFD offset counts from its own start.
  const uint8_t* t = ms.Memory() + 12;
  EXPECT_EQ(t[0], 'I');
  const uint32_t ifd = t[4] | (t[5] << 8) | (t[6] << 16) | (uint32_t(t[7]) << 24);
  EXPECT_LT(ifd, static_cast<uint32_t>(ms.Size() - 12));
  vx::TBitmap back;
  io.SetAttachedBitmap(&back);
  // Loading starts at the stream header, not at the TIFF behind it, because stream headers are
  // still switched on.
  ms.SetPosition(0);
  io.LoadFromStream(&ms);
  ASSERT_FALSE(io.Aborting());
  EXPECT_EQ(RGBOf(back), RGBOf(bm));
}
