// GIFs we write are read by giflib and ImageMagick with the same pixels.
#include <gtest/gtest.h>

#include "GifTestUtil.h"
#include <vexora/codecs/gif/GifCodec.h>
#include <vexora/codecs/gif/GifLzw.h>
#include <vexora/io/LzwCoders.h>

using namespace vx;

namespace {

// Success means that the writer left the abort flag unset.
bool Write(const std::string& path, TBitmap& bmp, TIOParamsVals& p) {
  bool aborting = false;
  TProgressRec pr;
  pr.Aborting = &aborting;
  WriteGif(path, &bmp, p, pr);
  return !aborting;
}

// Installs the coder hooks before each test, so none depends on what an earlier one left behind.
class GifWrite : public testing::Test {
 protected:
  void SetUp() override { VXInstallLzwCoders(); }
};

}  // namespace

TEST_F(GifWrite, PeersReadOurFilesWithTheSamePixels) {
  int n = 0;
  for (auto enc : {GIFLZWCompress, GIFNONLZWCompress})
    for (int bits = 1; bits <= 8; ++bits)
      for (bool interlaced : {false, true}) {
        // The run coder is tried at three depths only: the lowest, one in the middle and the
        // highest.
        if (enc == GIFNONLZWCompress && bits != 1 && bits != 3 && bits != 8) continue;
        SCOPED_TRACE(testing::Message() << (enc == GIFLZWCompress ? "lzw" : "runs") << " bits " << bits
                                        << (interlaced ? " interlaced" : ""));
        gt::Picture src = gt::TestPicture(29, 19, bits == 1 ? 2 : (1 << bits), unsigned(bits));
        // Red above 100 becomes white and the rest black, so the source already equals what a
        // 1-bit picture can hold and the pixels can be compared exactly.
        if (bits == 1) {  // black and white, stored as it is
          for (size_t i = 0; i < src.rgb.size(); i += 3) {
            uint8_t v = src.rgb[i] > 100 ? 255 : 0;
            src.rgb[i] = src.rgb[i + 1] = src.rgb[i + 2] = v;
          }
        }
        TBitmap bmp;
  gt::ToBitmap(src, bmp);
        if (bits == 1) bmp.SetPixelFormat(pf1bit);
        TIOParamsVals p;
        p.BitsPerSample = bits;
        p.GIF_Interlaced = interlaced;
        p.GIF_LZWCompFunc = enc;
        std::string path = gt::TempPath("w" + std::to_string(n++) + ".gif");
        ASSERT_TRUE(Write(path, bmp, p));
        gt::Dump d = gt::GiflibDump(path);
        ASSERT_TRUE(d.ok);
        ASSERT_EQ(d.frames.size(), 1u);
        EXPECT_EQ(d.frames[0].interlaced, interlaced);
        // The table is written at its full size for the depth, such as 8 entries for 3 bits,
        // however many colours the picture uses.
        EXPECT_EQ(d.globalMap.size(), size_t(1) << bits);
        EXPECT_EQ(gt::DumpPicture(d, d.frames[0]).rgb, src.rgb);
        EXPECT_EQ(gt::MagickFrame(path, 0).rgb, src.rgb);
        TBitmap back;
        TIOParamsVals q;
        int count = 0;
        // Our own reader must agree as well, after the two independent ones.
        ASSERT_TRUE(gt::ReadFrame(path, 0, back, q, count));
        EXPECT_EQ(gt::BitmapPicture(back).rgb, src.rgb);
      }
}

TEST_F(GifWrite, HeaderFieldsAndGraphicControl) {
  TBitmap bmp;
  gt::ToBitmap(gt::TestPicture(20, 10, 16, 4), bmp);
  TIOParamsVals p;
  p.BitsPerSample = 4;
  p.GIF_WinWidth = 500;  // the written screen is the bitmap's size
  p.GIF_WinHeight = 400;
  p.GIF_XPos = 3;
  p.GIF_YPos = 7;
  // Only 0x25, or 37, fits the 16-bit field, because the 0x10000 part is dropped.
  p.GIF_DelayTime = 0x10025;  // low 16 bits
  p.GIF_FlagTranspColor = true;
  // Points at column 5 of row 2, three bytes per pixel in blue, green, red order, so the bytes are
  // swapped for CreateRGB. Taking the colour from the picture makes sure that the palette has an
  // entry for it.
  const uint8_t* px = bmp.Scanline(2) + 3 * 5;
  p.GIF_TranspColor = CreateRGB(px[2], px[1], px[0]);
  std::string path = gt::TempPath("fields.gif");
  ASSERT_TRUE(Write(path, bmp, p));
  auto bytes = gt::ReadFileBytes(path);
  // 0xB3 is 1 011 0 011 in binary: a global table is present, the colour resolution is 3 + 1 = 4
  // bits, the table is unsorted, and it has 2^(3 + 1) = 16 entries.
  EXPECT_EQ(bytes[10], 0xB3);
  EXPECT_EQ(bytes[12], 0);
  gt::Dump d = gt::GiflibDump(path);
  EXPECT_EQ(d.screenWidth, 20);
  EXPECT_EQ(d.screenHeight, 10);
  ASSERT_EQ(d.frames.size(), 1u);
  const auto& f = d.frames[0];
  EXPECT_EQ(f.left, 3);
  EXPECT_EQ(f.top, 7);
  EXPECT_EQ(f.delay, 0x25);
  // The parameters set no disposal mode; 2, restore to background, is what the writer puts in by
  // itself.
  EXPECT_EQ(f.disposal, 2);
  ASSERT_GE(f.transparent, 0);
  EXPECT_EQ(d.globalMap[size_t(f.transparent)], p.GIF_TranspColor);
  // The pixel the colour was taken from must carry the transparent index; it is at 2 × 20 + 5 =
  // 45.
  EXPECT_EQ(f.index[2 * 20 + 5], f.transparent);
}

TEST_F(GifWrite, OneBitOfTwoColoursKeepsThemDarkerFirst) {
  TBitmap bmp(9, 4, pf24bit);
  const TRGB darkRed = CreateRGB(120, 0, 0), lightBlue = CreateRGB(150, 200, 255);
  // Dark red falls where x + y is a multiple of 3, so the first pixel is dark red and the next one
  // light blue.
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 9; ++x) reinterpret_cast<TRGB*>(bmp.Scanline(y))[x] = (x + y) % 3 ? lightBlue : darkRed;
  TIOParamsVals p;
  p.BitsPerSample = 1;
  std::string path = gt::TempPath("two.gif");
  ASSERT_TRUE(Write(path, bmp, p));
  gt::Dump d = gt::GiflibDump(path);
  ASSERT_EQ(d.globalMap.size(), 2u);
  // The picture's own two colours, not black and white (as BMP and PCX keep them).
  EXPECT_EQ(d.globalMap[0], darkRed);
  EXPECT_EQ(d.globalMap[1], lightBlue);
  EXPECT_EQ(d.frames.at(0).index[0], 0);  // (0,0) is dark red: the darker colour is 0
  EXPECT_EQ(d.frames.at(0).index[1], 1);
  // Many colours with one bit are dithered: still black and white, both used.
  TBitmap many;
  gt::ToBitmap(gt::TestPicture(32, 32, 64, 9), many);
  ASSERT_TRUE(Write(gt::TempPath("dither.gif"), many, p));
  gt::Dump dd = gt::GiflibDump(gt::TempPath("dither.gif"));
  ASSERT_EQ(dd.frames.size(), 1u);
  int ones = 0;
  // The values are 0 or 1, so the sum counts the ones. It must lie strictly between 0 and 1024 for
  // both colours to be in use.
  for (uint8_t v : dd.frames[0].index) ones += v;
  EXPECT_GT(ones, 0);
  EXPECT_LT(ones, 32 * 32);
}

TEST_F(GifWrite, NoEncoderStopsAfterTheImageDescriptor) {
  TBitmap bmp;
  gt::ToBitmap(gt::TestPicture(8, 8, 4, 1), bmp);
  TIOParamsVals p;
  p.BitsPerSample = 2;
  p.GIF_LZWCompFunc = nullptr;
  auto saved = DefGIF_LZWCOMPFUNC;
  // The writer has to find neither a coder in the parameters nor a global one. The hook is put
  // back before the checks, so a failed one cannot leave it null.
  DefGIF_LZWCOMPFUNC = nullptr;
  TMemoryStream m;
  bool aborting = false;
  TProgressRec pr;
  pr.Aborting = &aborting;
  WriteGifStream(&m, &bmp, p, pr);
  DefGIF_LZWCOMPFUNC = saved;
  EXPECT_TRUE(aborting);
  // 13 bytes of signature and screen descriptor, 12 for 4 colours, 8 for the graphic control block
  // and 10 for the image descriptor, 43 in all. No code size byte or pixel data follows.
  EXPECT_EQ(m.Size(), 13 + 12 + 8 + 10);
}

TEST_F(GifWrite, OutOfRangeSettingsAreCorrected) {
  TBitmap bmp;
  gt::ToBitmap(gt::TestPicture(8, 8, 4, 1), bmp);
  TIOParamsVals p;
  p.BitsPerSample = 24;  // as after reading a true-colour picture
  // Too short to be a version, so the writer must fall back to GIF89a.
  p.GIF_Version = "GIF";
  std::string path = gt::TempPath("corrected.gif");
  ASSERT_TRUE(Write(path, bmp, p));
  auto bytes = gt::ReadFileBytes(path);
  EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 6), "GIF89a");
  // The low three bits hold the table size less one, so 7 means 8 bits and 256 colours: the depth
  // of 24 was brought down to the highest that GIF allows.
  EXPECT_EQ(bytes[10] & 7, 7);
  EXPECT_TRUE(gt::GiflibDump(path).ok);
}
