// JPEG and PNG through the I/O component and the vexora tool: load by name
// and by content, save, parameter-only reads, and clean failures.
#include <gtest/gtest.h>

#include <algorithm>

#include "Peers.h"
#include <vexora/codecs/FormatRegistry.h>
#include <vexora/codecs/jpeg/JpegCodec.h>
#include <vexora/codecs/png/PngCodec.h>
#include <vexora/io/VexoraIO.h>
#include <vexora/imaging/Primitives.h>
#include <vexora/platform/core/Streams.h>

using namespace vx;
using namespace vxtest;

namespace {

// Fixture whose shared pictures are made once by peer tools: a progressive JPEG, a PNG with alpha
// but no background of its own, and a PNG with both. Tests add their outputs to the same
// directory.
class ThroughIO : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir = new TempDir();
    WriteTestPpm(*dir / "src.ppm", 45, 33);
    const std::string s = *dir / "src.ppm";
    ASSERT_EQ(vxtest::Run("convert-im6.q16 " + s + " -quality 88 -interlace Plane " + *dir / "a.jpg"), 0);
    // The alpha channel is the picture's own grey version, so dark areas let the background
    // through and a wrong background colour shows up in the pixels.
    ASSERT_EQ(vxtest::Run("/usr/bin/python3 -c \"from PIL import Image; im=Image.open('" + s +
                          "'); a=im.convert('L'); im.putalpha(a); im.save('" + *dir / "a.png" + "')\""),
              0);
    // Has to come before the next command, which uses m.pgm as its alpha mask.
    ASSERT_EQ(vxtest::Run("ppmtopgm " + s + " > " + *dir / "m.pgm"), 0);
    ASSERT_EQ(vxtest::Run("pnmtopng -background=rgb:20/40/60 -alpha=" + *dir / "m.pgm" + " " + s + " > " +
                          *dir / "bk.png"),
              0);
  }
  static void TearDownTestSuite() {
    delete dir;
    dir = nullptr;
  }
  // Runs the command-line tool and returns what it printed, with the exit status stored through
  // the pointer. Standard error is redirected after standard output, so both end up in tool.txt,
  // which the next call overwrites.
  static std::string Tool(const std::string& args, int* status) {
    const std::string out = *dir / "tool.txt";
    *status = vxtest::Run(std::string(VX_TOOL_PATH) + " " + args + " > " + out + " 2>&1");
    auto b = ReadBytes(out);
    return std::string(b.begin(), b.end());
  }
  static TempDir* dir;
};
TempDir* ThroughIO::dir = nullptr;

TEST_F(ThroughIO, LoadByNameAndByContentGiveTheCodecsPictures) {
  for (const char* name : {"a.jpg", "a.png", "bk.png"}) {
    SCOPED_TRACE(name);
    const bool jpeg = std::string(name).find(".jpg") != std::string::npos;
    // Decoding with the codec directly gives the expected picture; the component must then
    // reproduce it both ways.
    Decoded direct;
    if (jpeg)
      ReadJpegFile(*dir / name, direct);
    else
      ReadPngFile(*dir / name, direct);
    ASSERT_FALSE(direct.aborting);

    TBitmap b;
    TVexoraIO io;
    io.SetAttachedBitmap(&b);
    io.LoadFromFile(*dir / name);
    EXPECT_FALSE(io.Aborting()) << io.LastError();
    EXPECT_EQ(io.IOParams().FileType, jpeg ? ioJPEG : ioPNG);
    EXPECT_TRUE(algo::BitmapCompareX(&b, &direct.bitmap));

    TMemoryStream ms;
    // A memory stream has no file name, so the type found below can only come from the content.
    ms.LoadFromFile(*dir / name);
    TBitmap c;
    TVexoraIO io2;
    io2.SetAttachedBitmap(&c);
    io2.LoadFromStream(&ms);
    EXPECT_FALSE(io2.Aborting()) << io2.LastError();
    EXPECT_EQ(io2.IOParams().FileType, jpeg ? ioJPEG : ioPNG);
    EXPECT_TRUE(algo::BitmapCompareX(&c, &direct.bitmap));
  }
  // A PNG's own background reaches the component's Background property.
  TBitmap b;
  TVexoraIO io;
  io.SetAttachedBitmap(&b);
  // Starts from a colour the file does not use, so the check below cannot pass on a leftover
  // value.
  io.SetBackground(clWhite);
  io.LoadFromFile(*dir / "bk.png");
  // TColor keeps red in the lowest byte, so the file's 20/40/60 reads as 0x604020.
  EXPECT_EQ(io.Background(), static_cast<TColor>(0x604020));
  // Without one, the component's Background is what transparency shows.
  io.SetBackground(clRed);
  io.LoadFromFile(*dir / "a.png");
  EXPECT_EQ(io.Background(), clRed);
  vxtest::Run("pngtopam -mix -background=red " + *dir / "a.png" + " > " + *dir / "red.pam");
  EXPECT_EQ(MaxDiff(b, ReadPnm(*dir / "red.pam")), 0);
}

TEST_F(ThroughIO, SaveThenPeersAndParamsOnlyReads) {
  TBitmap b;
  TVexoraIO io;
  io.SetAttachedBitmap(&b);
  io.LoadFromFile(*dir / "a.png");
  ASSERT_FALSE(io.Aborting());
  io.IOParams().JPEG_Quality = 77;
  io.IOParams().DpiX = io.IOParams().DpiY = 240;
  io.SaveToFile(*dir / "out.jpg");
  // Set only after the JPEG is saved; both saves share one parameter record.
  io.IOParams().PNG_Interlaced = true;
  io.SaveToFile(*dir / "out.png");
  ASSERT_FALSE(io.Aborting()) << io.LastError();
  EXPECT_NE(Capture("identify-im6.q16 -verbose " + *dir / "out.jpg").find("Quality: 77"), std::string::npos);
  EXPECT_EQ(vxtest::Run("pngcheck -q " + *dir / "out.png"), 0);
  vxtest::Run("pngtopam " + *dir / "out.png" + " > " + *dir / "out.pam");
  // PNG is lossless, so the file must equal the attached bitmap exactly. The JPEG can only be
  // checked by its recorded quality.
  EXPECT_EQ(MaxDiff(b, ReadPnm(*dir / "out.pam")), 0);

  // No bitmap is attached: reading parameters must work without one.
  TVexoraIO probe;
  probe.ParamsFromFile(*dir / "out.png");
  EXPECT_EQ(probe.IOParams().FileType, ioPNG);
  EXPECT_TRUE(probe.IOParams().PNG_Interlaced);
  // 240 dpi is stored as 9449 pixels per metre, and 9449 * 0.0254 = 240.005, which rounds back to
  // 240.
  EXPECT_EQ(probe.IOParams().DpiX, 240);
  probe.ParamsFromFile(*dir / "out.jpg");
  EXPECT_EQ(probe.IOParams().FileType, ioJPEG);
  EXPECT_EQ(probe.IOParams().DpiX, 240);
  EXPECT_EQ(probe.IOParams().Width, 45);

  // A JPEG stream with a 12-byte header reads back and leaves the stream after it.
  TMemoryStream ms;
  io.SetStreamHeaders(true);
  io.SaveToStream(&ms, ioJPEG);
  // A sentinel directly after the picture. It is read back at the end only if loading consumed the
  // header and the JPEG and not one byte more.
  ms.WriteByte(0x5A);
  ms.SetPosition(0);
  TBitmap c;
  TVexoraIO io2;
  // This second component is not told about stream headers, so it has to recognise the one in
  // front of the JPEG itself.
  io2.SetAttachedBitmap(&c);
  io2.LoadFromStream(&ms);
  EXPECT_FALSE(io2.Aborting()) << io2.LastError();
  EXPECT_EQ(c.Width(), 45);
  EXPECT_EQ(ms.ReadByte(), 0x5A);
}

TEST_F(ThroughIO, ToolInfoConvertAndCleanErrors) {
  int st = 0;
  std::string out = Tool("info " + *dir / "a.jpg" + " " + *dir / "a.png", &st);
  EXPECT_EQ(st, 0) << out;
  EXPECT_NE(out.find("Width 45  Height 33  BitsPerSample 8  SamplesPerPixel 3"), std::string::npos) << out;
  EXPECT_NE(out.find("SamplesPerPixel 4"), std::string::npos) << out;
  // The options can sit inside the joined path because the result is only text in a command line.
  out = Tool("convert " + *dir / "a.png" + " " + *dir / "c.jpg --set JPEG_Quality=93 --set JPEG_Progressive=1", &st);
  EXPECT_EQ(st, 0) << out;
  const std::string v = Capture("identify-im6.q16 -verbose " + *dir / "c.jpg");
  EXPECT_NE(v.find("Quality: 93"), std::string::npos);
  // ImageMagick's wording for a progressive JPEG, so this confirms the second option.
  EXPECT_NE(v.find("Interlace: JPEG"), std::string::npos);
  out = Tool("convert " + *dir / "c.jpg" + " " + *dir / "c.png", &st);
  EXPECT_EQ(st, 0) << out;
  EXPECT_EQ(vxtest::Run("pngcheck -q " + *dir / "c.png"), 0);

  // Truncated and damaged files: exit 1 and one line naming the file, nothing written.
  const std::vector<uint8_t> jpg = ReadBytes(*dir / "a.jpg"), png = ReadBytes(*dir / "a.png");
  WriteBytes(*dir / "t1.jpg", std::vector<uint8_t>(jpg.begin(), jpg.begin() + jpg.size() / 2));
  // Forty bytes end within the JPEG headers, so unlike t1.jpg there is no picture data to rescue
  // and the tool must fail.
  WriteBytes(*dir / "t2.jpg", std::vector<uint8_t>(jpg.begin(), jpg.begin() + 40));
  WriteBytes(*dir / "t3.png", std::vector<uint8_t>(png.begin(), png.begin() + png.size() / 2));
  std::vector<uint8_t> dmg = png;
  // Byte 20 is the top byte of the height, so the header now claims 0x40000021 rows instead of 33.
  dmg[20] ^= 0x40;  // IHDR no longer matches its CRC
  WriteBytes(*dir / "t4.png", dmg);
  // A JPEG cut inside its picture data is written, with one warning line.
  out = Tool("convert " + *dir / "t1.jpg" + " " + *dir / "cut.bmp", &st);
  EXPECT_EQ(st, 0) << out;
  // The whole output is compared, so any additional line would fail the test.
  EXPECT_EQ(out, "vexora: " + *dir / "t1.jpg" + ": warning: truncated or damaged picture data\n");
  EXPECT_FALSE(ReadBytes(*dir / "cut.bmp").empty());
  for (const char* f : {"t2.jpg", "t3.png", "t4.png"}) {
    SCOPED_TRACE(f);
    out = Tool("convert " + *dir / f + " " + *dir / "never.bmp", &st);
    EXPECT_EQ(st, 1) << out;
    // Searching backwards from position 0 can match only at the very start, which makes this a
    // prefix test.
    EXPECT_EQ(out.rfind("vexora: " + *dir / f + ": ", 0), 0u) << out;
    EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 1) << out;
    // The three failing files share this output name, so a picture left by one of them would also
    // be noticed in the rounds after it.
    EXPECT_TRUE(ReadBytes(*dir / "never.bmp").empty());
  }
}

}  // namespace
