// JPEG adapter against files written by ImageMagick, Pillow and cjpeg, and
// against djpeg's decodes of the same files.
#include <gtest/gtest.h>

#include <memory>

#include "Peers.h"
#include <vexora/codecs/IOFailure.h>
#include <vexora/codecs/jpeg/JpegCodec.h>
#include <vexora/platform/core/Exceptions.h>
#include <vexora/platform/core/Streams.h>

using namespace vx;
using namespace vxtest;

namespace {

constexpr int kW = 61, kH = 37;  // odd on purpose: partial MCUs on both edges

// The peer files are made once and shared by the tests of this suite. Tests also write their own
// output into the same folder, so a new test needs file names that do not replace a shared input.
class JpegPeers : public ::testing::Test {
 protected:
  // A failed ASSERT returns from this function at once, so the files that would follow are not
  // made. The PPM sources have to be written first because the commands below read them.
  static void SetUpTestSuite() {
    dir = new TempDir();
    WriteTestPpm(*dir / "src.ppm", kW, kH);
    WriteTestPpm(*dir / "big.ppm", 640, 480, 2);
    const std::string s = *dir / "src.ppm";
    const std::string im = "convert-im6.q16 " + s + " -quality 85 ";
    // Each command ends in a space because the output path is appended directly to it in the loop.
    struct {
      const char* name;
      std::string cmd;
    } make[] = {
        {"im420.jpg", im + "-sampling-factor 2x2 "},
        {"im422.jpg", im + "-sampling-factor 2x1 "},
        {"im444.jpg", im + "-sampling-factor 1x1 "},
        {"improg.jpg", im + "-interlace Plane "},
        {"imgrey.jpg", im + "-colorspace Gray "},
        {"imcmyk.jpg", im + "-colorspace CMYK "},
        {"imcm.jpg", im + "-units PixelsPerCentimeter -density 100 "},
        {"im1x1.jpg", "convert-im6.q16 -size 1x1 xc:#3080c0 "},
        {"big.jpg", "convert-im6.q16 " + *dir / "big.ppm" + " -quality 90 "},
    };
    // The / operator binds tighter than +, so the path is joined first and then appended to the
    // command.
    for (auto& m : make) ASSERT_EQ(vxtest::Run(m.cmd + *dir / m.name), 0) << m.cmd;
    // Restart intervals differ on purpose: a plain 1 counts MCU rows, while 3B below counts three
    // MCUs and is combined with progressive scans.
    ASSERT_EQ(vxtest::Run("cjpeg -restart 1 -outfile " + *dir / "cjrst1.jpg " + s), 0);
    ASSERT_EQ(vxtest::Run("cjpeg -restart 3B -progressive -outfile " + *dir / "cjrst3.jpg " + s), 0);
    // The script appends file names straight to d, so joining the folder with an empty name has to
    // leave a trailing separator. Subsampling 2, 1 and 0 mean 4:2:0, 4:2:2 and 4:4:4 in Pillow.
    const std::string py =
        "from PIL import Image\n"
        "im = Image.open('" + s + "')\n"
        "d = '" + *dir / "" + "'\n"
        "im.save(d + 'pil420.jpg', quality=80, subsampling=2)\n"
        "im.save(d + 'pil422.jpg', quality=80, subsampling=1)\n"
        "im.save(d + 'pil444.jpg', quality=95, subsampling=0)\n"
        "im.save(d + 'pilprog.jpg', quality=75, progressive=True)\n"
        "im.save(d + 'pilopt.jpg', quality=70, optimize=True)\n"
        "im.convert('L').save(d + 'pilgrey.jpg', quality=90)\n"
        "im.convert('CMYK').save(d + 'pilcmyk.jpg', quality=90)\n"
        "im.save(d + 'pildpi.jpg', dpi=(300, 150))\n";
    // The script goes through a file rather than python3 -c, which keeps its quotes and line
    // breaks away from the shell.
    WriteBytes(*dir / "mk.py", std::vector<uint8_t>(py.begin(), py.end()));
    ASSERT_EQ(vxtest::Run("/usr/bin/python3 " + *dir / "mk.py"), 0);
  }
  static void TearDownTestSuite() {
    delete dir;
    dir = nullptr;
  }
  // Decodes a file of the shared folder with djpeg and loads the result as the reference. The exit
  // status is not checked here, so callers have to notice a missing reference themselves, through
  // ok or a negative MaxDiff.
  static Pnm Djpeg(const std::string& name, const std::string& opts = "") {
    // The hash of the options is part of the output name, so decodes of one file at different
    // scales do not overwrite each other.
    const std::string out = *dir / (name + std::to_string(std::hash<std::string>()(opts)) + ".pnm");
    vxtest::Run("djpeg -pnm " + opts + " -outfile " + out + " " + *dir / name);
    return ReadPnm(out);
  }
  static TempDir* dir;
};
TempDir* JpegPeers::dir = nullptr;

TEST_F(JpegPeers, DecodesLikeDjpeg) {
  // The colour space and the progressive flag are what the reader should report about the file,
  // not settings given to it. The two CMYK files differ here: ImageMagick's is expected as YCbCrK,
  // Pillow's as plain CMYK.
  struct {
    const char* file;
    TIOJPEGColorspace space;
    bool progressive;
    int tolerance;  // CMYK: djpeg rounds the ink product, we truncate
  } cases[] = {
      {"im420.jpg", ioJPEG_YCbCr, false, 0},   {"im422.jpg", ioJPEG_YCbCr, false, 0},
      {"im444.jpg", ioJPEG_YCbCr, false, 0},   {"improg.jpg", ioJPEG_YCbCr, true, 0},
      {"imgrey.jpg", ioJPEG_GRAYLEV, false, 0}, {"imcmyk.jpg", ioJPEG_YCbCrK, false, 1},
      {"im1x1.jpg", ioJPEG_YCbCr, false, 0},   {"cjrst1.jpg", ioJPEG_YCbCr, false, 0},
      {"cjrst3.jpg", ioJPEG_YCbCr, true, 0},   {"pil420.jpg", ioJPEG_YCbCr, false, 0},
      {"pil422.jpg", ioJPEG_YCbCr, false, 0},  {"pil444.jpg", ioJPEG_YCbCr, false, 0},
      {"pilprog.jpg", ioJPEG_YCbCr, true, 0},  {"pilopt.jpg", ioJPEG_YCbCr, false, 0},
      {"pilgrey.jpg", ioJPEG_GRAYLEV, false, 0}, {"pilcmyk.jpg", ioJPEG_CMYK, false, 1},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.file);
    Decoded d;
    // Starts from a value that no case expects, so the check below fails if the reader leaves the
    // field untouched.
    d.params.JPEG_ColorSpace = ioJPEG_RGB;
    ReadJpegFile(*dir / c.file, d);
    EXPECT_FALSE(d.aborting);
    EXPECT_EQ(d.bitmap.PixelFormat(), pf24bit);
    EXPECT_EQ(d.params.JPEG_ColorSpace, c.space);
    EXPECT_EQ(d.params.JPEG_Progressive, c.progressive);
    EXPECT_EQ(d.params.SamplesPerPixel, 3);
    EXPECT_EQ(d.params.BitsPerSample, 8);
    EXPECT_EQ(d.params.Width, d.bitmap.Width());
    int diff = MaxDiff(d.bitmap, Djpeg(c.file));
    // MaxDiff gives -1 when there is nothing to compare with, and that would slip under the upper
    // bound below.
    EXPECT_GE(diff, 0);
    EXPECT_LE(diff, c.tolerance);
    // Grey files still arrive as 24-bit pixels, so the three bytes of each pixel have to be equal.
    if (c.space == ioJPEG_GRAYLEV) {
      for (int y = 0; y < d.bitmap.Height(); ++y)
        for (int x = 0; x < d.bitmap.Width(); ++x) {
          const uint8_t* p = d.bitmap.Scanline(y) + 3 * x;
          ASSERT_TRUE(p[0] == p[1] && p[1] == p[2]) << x << "," << y;
        }
    }
  }
}

// Pairs each decoder setting with the djpeg options that ask for the same arithmetic and scale.
// Cases without -dct rely on djpeg's default, the slow integer method. The comparison with exactly
// 0 also fails on a missing reference, which would give -1.
TEST_F(JpegPeers, DctMethodsAndScalesMatchDjpeg) {
  struct {
    const char* file;
    TIOJPEGDctMethod dct;
    TIOJPEGScale scale;
    const char* opts;
  } cases[] = {
      {"im420.jpg", ioJPEG_IFAST, ioJPEG_FULLSIZE, "-dct fast"},
      {"pilprog.jpg", ioJPEG_FLOAT, ioJPEG_FULLSIZE, "-dct float"},
      {"big.jpg", ioJPEG_ISLOW, ioJPEG_HALF, "-scale 1/2"},
      {"big.jpg", ioJPEG_ISLOW, ioJPEG_QUARTER, "-scale 1/4"},
      {"big.jpg", ioJPEG_IFAST, ioJPEG_EIGHTH, "-scale 1/8 -dct fast"},
      {"cjrst3.jpg", ioJPEG_ISLOW, ioJPEG_HALF, "-scale 1/2"},
      {"imgrey.jpg", ioJPEG_ISLOW, ioJPEG_QUARTER, "-scale 1/4"},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(std::string(c.file) + " " + c.opts);
    Decoded d;
    d.params.JPEG_DCTMethod = c.dct;
    d.params.JPEG_Scale = c.scale;
    ReadJpegFile(*dir / c.file, d);
    EXPECT_FALSE(d.aborting);
    EXPECT_EQ(MaxDiff(d.bitmap, Djpeg(c.file, c.opts)), 0);
  }
}

// The reductions of the 640 × 480 file are 640, 320, 160 and 80 pixels wide. A request of 300 ×
// 250 gives 320 × 240, so the result may be lower than the requested height. A request of 0 × 0
// means full size, and 1 × 1 stops at one eighth, 80 × 60.
TEST_F(JpegPeers, AutoScaleChoosesTheNearestReduction) {
  struct {
    int w, h, expectW;
  } cases[] = {{160, 120, 160}, {0, 0, 640}, {300, 250, 320}, {1, 1, 80}, {640, 480, 640}};
  for (auto& c : cases) {
    Decoded d;
    d.params.JPEG_Scale = ioJPEG_AUTOCALC;
    // Width and Height carry the wanted size into the reader and the resulting size back out.
    d.params.Width = c.w;
    d.params.Height = c.h;
    ReadJpegFile(*dir / "big.jpg", d);
    EXPECT_EQ(d.bitmap.Width(), c.expectW) << c.w << "x" << c.h;
    EXPECT_EQ(d.params.Width, c.expectW);
    EXPECT_EQ(d.params.Height, c.expectW * 3 / 4);
  }
}

TEST_F(JpegPeers, ResolutionByDensityUnit) {
  // The screen resolution is global state, so it is saved here and put back at the end. The loop
  // uses EXPECT rather than ASSERT, since an early return would leave the changed values to later
  // tests.
  const int savedX = gSystemDPIX, savedY = gSystemDPIY;
  // Two different values, neither found in the files, show both that the fallback was taken and
  // that X and Y are not swapped.
  gSystemDPIX = 111;
  gSystemDPIY = 99;
  // Expected values are in dots per inch: 100 dots per centimetre × 2.54 = 254.
  struct {
    const char* file;
    int x, y;
  } cases[] = {
      {"imcm.jpg", 254, 254},   // dots per centimetre
      {"pildpi.jpg", 300, 150},  // dots per inch
      {"pil420.jpg", 111, 99},   // aspect ratio only: the screen's
      {"cjrst1.jpg", 111, 99},
  };
  for (auto& c : cases) {
    Decoded d;
    ReadJpegFile(*dir / c.file, d, true);
    EXPECT_EQ(d.params.DpiX, c.x) << c.file;
    EXPECT_EQ(d.params.DpiY, c.y) << c.file;
  }
  gSystemDPIX = savedX;
  gSystemDPIY = savedY;
}

TEST_F(JpegPeers, PreviewFillsTheRecordOnly) {
  Decoded d;
  // An odd little size that no decode of the test file would produce, so a preview that touched
  // the bitmap would show.
  d.bitmap.SetSize(5, 4);
  d.params.JPEG_Scale = ioJPEG_HALF;
  // A leftover colour map from an earlier picture; the preview has to clear it, as the last check
  // shows.
  d.params.SetColorMap(std::vector<TRGB>(4).data(), 4);
  ReadJpegFile(*dir / "cjrst3.jpg", d, true);
  EXPECT_FALSE(d.aborting);
  EXPECT_EQ(d.bitmap.Width(), 5);
  EXPECT_EQ(d.bitmap.Height(), 4);
  // Scaled sizes round up: 61 × 37 at one half is 31 × 19.
  EXPECT_EQ(d.params.Width, (kW + 1) / 2);
  EXPECT_EQ(d.params.Height, (kH + 1) / 2);
  EXPECT_TRUE(d.params.JPEG_Progressive);
  EXPECT_EQ(d.params.JPEG_ColorSpace, ioJPEG_YCbCr);
  EXPECT_EQ(d.params.ColorMapCount, 0);
}

TEST_F(JpegPeers, ProgressEndsAtHundredAndAbortStops) {
  // Receives the progress calls and can raise the abort flag from inside one, the way a user
  // interface would cancel a running decode.
  struct Sink : TObject {
    std::vector<int> seen;
    bool stopAt50 = false;
    bool* flag = nullptr;
    void On(TObject*, int per) {
      seen.push_back(per);
      if (stopAt50 && per >= 50) *flag = true;
    }
  };
  for (bool stop : {false, true}) {
    Sink sink;
    sink.stopAt50 = stop;
    bool aborting = false;
    // The sink and the progress record point at the same flag, so setting it in the callback is
    // what the reader sees.
    sink.flag = &aborting;
    TFileStream s(*dir / "big.jpg", fmOpenRead);
    TBitmap bmp;
    TIOParamsVals params;
    TProgressRec pr;
    pr.Aborting = &aborting;
    pr.ProgressEvent = TProgressEvent(&sink, &Sink::On);
    ReadJPegStream(&s, &bmp, params, pr, false);
    ASSERT_FALSE(sink.seen.empty());
    if (stop) {
      EXPECT_TRUE(aborting);
      // The bound leaves some room between raising the flag at 50 and the reader acting on it.
      EXPECT_LT(sink.seen.back(), 60);
    } else {
      EXPECT_FALSE(aborting);
      EXPECT_EQ(sink.seen.back(), 100);
      // One call for each of the 480 rows; a change in how often progress is reported breaks this
      // check.
      EXPECT_EQ(static_cast<int>(sink.seen.size()), 480);
    }
  }
}

// ---------------------------------------------------------------- writing

struct Written {
  std::string file;
  std::unique_ptr<TBitmap> source;
};

// The picture of WriteTestPpm built in memory, but with seed 7, so its noise differs from that of
// the PPM files. The caller owns the bitmap.
std::unique_ptr<TBitmap> TestBitmap(int w, int h) {
  auto b = std::make_unique<TBitmap>(w, h, pf24bit);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      int r, g, bl;
      TestPixel(w, h, x, y, 7, r, g, bl);
      uint8_t* p = b->Scanline(y) + 3 * x;
      // Rows of a 24-bit bitmap hold blue, green, red, the reverse of the PPM order.
      p[0] = uint8_t(bl), p[1] = uint8_t(g), p[2] = uint8_t(r);
    }
  return b;
}

// Writes one bitmap to a new file. The stream is destroyed on return, so the outside tools can
// open the file afterwards.
void WriteJpeg(const std::string& file, TBitmap* b, TIOParamsVals& params, bool* aborting = nullptr) {
  TFileStream s(file, fmCreate);
  bool local = false;
  TProgressRec pr;
  // The record gets a valid flag even when the caller passes none; in that case an abort is not
  // reported back.
  pr.Aborting = aborting ? aborting : &local;
  WriteJPegStream(&s, b, params, pr);
}

// Checks the written files from three sides: identify reports the settings, our reader recovers
// the colour space, and djpeg agrees on the pixels.
TEST_F(JpegPeers, WrittenFilesReportOurSettings) {
  auto bmp = TestBitmap(48, 40);
  struct {
    const char* name;
    int quality;
    bool progressive;
    TIOJPEGColorspace space;
    int dpiX, dpiY;
    const char* colorspace;  // what identify says
  } cases[] = {
      {"w1.jpg", 90, false, ioJPEG_YCbCr, 300, 200, "sRGB"},
      {"w2.jpg", 35, true, ioJPEG_YCbCr, 72, 72, "sRGB"},
      {"w3.jpg", 75, false, ioJPEG_GRAYLEV, 150, 150, "Gray"},
      {"w4.jpg", 80, false, ioJPEG_CMYK, 96, 96, "CMYK"},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    TIOParamsVals p;
    p.JPEG_Quality = c.quality;
    p.JPEG_Progressive = c.progressive;
    p.JPEG_ColorSpace = c.space;
    p.DpiX = c.dpiX;
    p.DpiY = c.dpiY;
    bool aborting = false;
    WriteJpeg(*dir / c.name, bmp.get(), p, &aborting);
    ASSERT_FALSE(aborting);
    const std::string v = Capture("identify-im6.q16 -verbose " + *dir / c.name);
    // A JPEG file does not store its quality; identify estimates it from the quantization tables,
    // so this checks the tables that were written.
    EXPECT_NE(v.find("Quality: " + std::to_string(c.quality)), std::string::npos) << v.substr(0, 400);
    EXPECT_NE(v.find(c.progressive ? "Interlace: JPEG" : "Interlace: None"), std::string::npos);
    EXPECT_NE(v.find("Colorspace: " + std::string(c.colorspace)), std::string::npos);
    if (c.space != ioJPEG_CMYK) {  // the library writes no JFIF density with an Adobe marker
      EXPECT_NE(v.find("Resolution: " + std::to_string(c.dpiX) + "x" + std::to_string(c.dpiY)), std::string::npos);
      EXPECT_NE(v.find("Units: PixelsPerInch"), std::string::npos);
    }
    // djpeg decodes what we wrote, and so do we, to the same pixels.
    Decoded d;
    ReadJpegFile(*dir / c.name, d);
    EXPECT_FALSE(d.aborting);
    EXPECT_EQ(d.params.JPEG_ColorSpace, c.space);
    // CMYK gets the same tolerance of 1 as in DecodesLikeDjpeg, because of the different rounding
    // of the ink product.
    EXPECT_LE(MaxDiff(d.bitmap, Djpeg(c.name)), c.space == ioJPEG_CMYK ? 1 : 0);
  }
}

TEST_F(JpegPeers, RoundTripsKeepColours) {
  // Flat patches, so that only the colour conversion can differ.
  TBitmap b(32, 16, pf24bit);
  // The low byte is red: 0x2050C0 is red 192, green 80, blue 32.
  const TColor colours[4] = {0x2050C0, 0xF0F0F0, 0x103070, 0x80FF40};
  // Each patch is 8 pixels wide, one block, so x / 8 runs from 0 to 3 across the 32 columns.
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 32; ++x) b.SetPixel(x, y, colours[x / 8]);
  for (TIOJPEGColorspace sp : {ioJPEG_YCbCr, ioJPEG_RGB, ioJPEG_CMYK, ioJPEG_YCbCrK}) {
    SCOPED_TRACE(int(sp));
    TIOParamsVals p;
    p.JPEG_ColorSpace = sp;
    p.JPEG_Quality = 100;
    p.JPEG_OptimalHuffman = true;
    TMemoryStream ms;
    bool aborting = false;
    TProgressRec pr;
    pr.Aborting = &aborting;
    WriteJPegStream(&ms, &b, p, pr);
    ASSERT_FALSE(aborting);
    // Writing leaves the position at the end, and the reader starts at the current position.
    ms.SetPosition(0);
    TBitmap back;
    // A fresh record, so the colour space checked below comes from the file and not from the
    // settings used for writing.
    TIOParamsVals q;
    ReadJPegStream(&ms, &back, q, pr, false);
    ASSERT_FALSE(aborting);
    EXPECT_EQ(q.JPEG_ColorSpace, sp);
    for (int i = 0; i < 4; ++i) {
      // Samples inside the patch, away from its edges: columns 4, 12, 20 and 28.
      TColor got = back.GetPixel(i * 8 + 4, 8);
      // Compares red, green and blue separately; a difference of 3 is allowed for the lossy steps.
      for (int sh : {0, 8, 16})
        EXPECT_NEAR((got >> sh) & 0xFF, (colours[i] >> sh) & 0xFF, 3) << i;
    }
  }
}

TEST_F(JpegPeers, OneBitBitmapsAndOptimalTables) {
  TBitmap one(21, 9, pf1bit);
  // Row 4 alternates white and black from column 0 on; the other rows stay black.
  for (int x = 0; x < 21; x += 2) one.SetPixel(x, 4, clWhite);
  TIOParamsVals p;
  p.JPEG_Quality = 100;
  WriteJpeg(*dir / "one.jpg", &one, p);
  Pnm ref = Djpeg("one.jpg");
  ASSERT_TRUE(ref.ok);
  int r, g, b;
  ref.RGB8(0, 4, r, g, b);
  // The limits of 200 and 40 leave room for JPEG ringing around the one-pixel pattern, yet still
  // tell white from black.
  EXPECT_GT(g, 200);
  ref.RGB8(0, 0, r, g, b);
  EXPECT_LT(g, 40);
  auto bmp = TestBitmap(64, 64);
  TIOParamsVals plain, opt;
  opt.JPEG_OptimalHuffman = true;
  WriteJpeg(*dir / "plain.jpg", bmp.get(), plain);
  WriteJpeg(*dir / "opt.jpg", bmp.get(), opt);
  // Optimal tables have to make the file smaller, while the comparison of samples below shows that
  // the picture did not change.
  EXPECT_LT(ReadBytes(*dir / "opt.jpg").size(), ReadBytes(*dir / "plain.jpg").size());
  // No file x exists, so this confirms the -1 that the lower bound in DecodesLikeDjpeg depends on.
  EXPECT_EQ(MaxDiff(*bmp, ReadPnm(*dir / "x")), -1);  // sanity of the helper
  Pnm a = Djpeg("plain.jpg"), o = Djpeg("opt.jpg");
  EXPECT_EQ(a.samples, o.samples);  // same coefficients, other code tables
}

// ---------------------------------------------------------------- bad input

TEST_F(JpegPeers, TruncatedAndDamagedFilesAbort) {
  // Here good is the progressive file and base the baseline one. The header edits below search for
  // the baseline frame marker, so they need base.
  const std::vector<uint8_t> good = ReadBytes(*dir / "improg.jpg");
  const std::vector<uint8_t> base = ReadBytes(*dir / "im420.jpg");
  ASSERT_GT(good.size(), 600u);
  std::vector<std::vector<uint8_t>> bad;
  // Cut before the picture data starts: nothing to show.
  for (size_t cut : {size_t(2), size_t(3), size_t(20), size_t(200)})
    bad.emplace_back(base.begin(), base.begin() + static_cast<ptrdiff_t>(cut));
  {
    std::vector<uint8_t> v = base;  // a frame header claiming 0 × 0
    // Adding 9 to i instead of subtracting it from the size avoids unsigned wrap-around on a short
    // file.
    for (size_t i = 0; i + 9 < v.size(); ++i)
      if (v[i] == 0xFF && v[i + 1] == 0xC0) {
        // After the two marker bytes come the length (2 bytes) and the precision (1), so the
        // height is at offsets 5 and 6 and the width at 7 and 8.
        v[i + 5] = v[i + 6] = v[i + 7] = v[i + 8] = 0;
        break;
      }
    bad.push_back(v);
  }
  {
    std::vector<uint8_t> v = base;  // garbage over the tables
    // Starts at byte 20, so the start marker and the first header bytes survive and the reader
    // gets as far as the damaged part.
    for (size_t i = 20; i < 160 && i < v.size(); ++i) v[i] = static_cast<uint8_t>(i * 37);
    bad.push_back(v);
  }
  {
    std::vector<uint8_t> v(base.begin(), base.begin() + 2);  // not even a marker after SOI
    v.push_back(0x00);
    bad.push_back(v);
  }
  for (size_t i = 0; i < bad.size(); ++i) {
    SCOPED_TRACE(i);
    TReadOnlyMemoryStream s(bad[i].data(), bad[i].size());
    TBitmap bmp;
    TIOParamsVals p;
    bool aborting = false;
    TProgressRec pr;
    pr.Aborting = &aborting;
    ReadJPegStream(&s, &bmp, p, pr, false);
    EXPECT_TRUE(aborting);
  }
  // Cut inside the picture data (baseline and progressive): decoded to full
  // size without the aborting flag, what the file held is in the bitmap, and
  // the caller learns from the warning that the file was incomplete.
  struct Cut {
    const std::vector<uint8_t>* file;
    // The cuts range from half of the data to the last two bytes, where the end marker belongs.
    // Losing only that marker must raise the warning too.
    size_t size;
  } cuts[] = {{&base, base.size() * 3 / 4}, {&base, base.size() / 2}, {&base, base.size() - 2},
              {&good, good.size() * 2 / 3}};
  Pnm ref = Djpeg("im420.jpg");
  for (const Cut& c : cuts) {
    SCOPED_TRACE(c.size);
    // The warning outlives a single read, so without this a cut could pass on the message left by
    // the one before.
    VXClearFailReason();
    TReadOnlyMemoryStream s(c.file->data(), c.size);
    Decoded d;
    TProgressRec pr;
    pr.Aborting = &d.aborting;
    ReadJPegStream(&s, &d.bitmap, d.params, pr, false);
    EXPECT_FALSE(d.aborting);
    EXPECT_EQ(VXLastWarning(), "truncated or damaged picture data");
    EXPECT_EQ(d.bitmap.Width(), kW);
    EXPECT_EQ(d.bitmap.Height(), kH);
    // Pixel (3, 2) lies in the first MCU, which is complete before each of the cuts, so it has to
    // equal djpeg's decode of the whole file exactly. The progressive file is left out because
    // later scans refine even its first pixels.
    if (c.file == &base) {
      int r, g, b;
      ref.RGB8(3, 2, r, g, b);
      EXPECT_NEAR(d.bitmap.GetPixel(3, 2) & 0xFF, r, 0);
    }
  }
  // A whole file leaves no warning.
  VXClearFailReason();
  TReadOnlyMemoryStream s(base.data(), base.size());
  Decoded d;
  TProgressRec pr;
  pr.Aborting = &d.aborting;
  ReadJPegStream(&s, &d.bitmap, d.params, pr, false);
  EXPECT_FALSE(d.aborting);
  EXPECT_EQ(VXLastWarning(), "");
}

TEST(JpegTry, SignatureAndPositionKept) {
  // A stray byte comes before the signature, so the start position decides the outcome.
  const uint8_t jpg[] = {0x00, 0xFF, 0xD8, 0xFF, 0xE0};
  // From position 1 of five bytes the stream gives FF D8 FF and is accepted. With three bytes only
  // FF D8 remains, which is too short, and from position 0 the leading 00 fails.
  struct {
    size_t size;
    int64_t start;
    bool expect;
  } cases[] = {{5, 1, true}, {5, 0, false}, {3, 1, false}, {2, 0, false}, {0, 0, false}};
  for (auto& c : cases) {
    TReadOnlyMemoryStream s(jpg, c.size);
    s.SetPosition(c.start);
    EXPECT_EQ(JpegTryStream(&s), c.expect);
    // The position has to be restored on success and on refusal, so that a caller can go on to
    // read or try another format.
    EXPECT_EQ(s.Position(), c.start);
  }
  // A stream that is not a JPEG is refused without reading further.
  TReadOnlyMemoryStream s(jpg, sizeof jpg);
  TBitmap b;
  TIOParamsVals p;
  bool aborting = false;
  TProgressRec pr;
  pr.Aborting = &aborting;
  ReadJPegStream(&s, &b, p, pr, false);
  EXPECT_TRUE(aborting);
}

TEST(JpegWrite, EmptyBitmapAndStreamErrors) {
  TBitmap empty;
  TIOParamsVals p;
  TMemoryStream ms;
  bool aborting = false;
  TProgressRec pr;
  pr.Aborting = &aborting;
  // An empty bitmap is reported through the abort flag, whereas the failing stream below is
  // reported by an exception.
  WriteJPegStream(&ms, &empty, p, pr);
  EXPECT_TRUE(aborting);
  // A stream that refuses bytes: its own error reaches the caller.
  TBitmap b(16, 16, pf24bit);
  const uint8_t dummy[1] = {0};
  TReadOnlyMemoryStream ro(dummy, 1);
  // The call above left the flag set; the second write has to start with it clear.
  aborting = false;
  EXPECT_THROW(WriteJPegStream(&ro, &b, p, pr), EWriteError);
}

}  // namespace

namespace {

// At 24 bits a 65000 × 65000 picture would need about 12.7 GB, so the reader has to refuse it from
// the header alone and leave the bitmap empty.
TEST_F(JpegPeers, HugeClaimedSizeIsRefusedBeforeAllocating) {
  std::vector<uint8_t> v = ReadBytes(*dir / "im420.jpg");
  for (size_t i = 0; i + 9 < v.size(); ++i)
    if (v[i] == 0xFF && v[i + 1] == 0xC0) {
      // 0xFDE8 is 65000, high byte first as JPEG stores it, in the height and then the width.
      v[i + 5] = 0xFD, v[i + 6] = 0xE8, v[i + 7] = 0xFD, v[i + 8] = 0xE8;  // 65000 × 65000
      break;
    }
  TReadOnlyMemoryStream s(v.data(), v.size());
  Decoded d;
  TProgressRec pr;
  pr.Aborting = &d.aborting;
  ReadJPegStream(&s, &d.bitmap, d.params, pr, false);
  EXPECT_TRUE(d.aborting);
  EXPECT_TRUE(d.bitmap.Empty());
  // The same file at one eighth is small enough to be worth trying.
  TReadOnlyMemoryStream s2(v.data(), v.size());
  Decoded e;
  e.params.JPEG_Scale = ioJPEG_EIGHTH;
  TProgressRec pr2;
  pr2.Aborting = &e.aborting;
  // Preview mode, so only the record is filled: 65000 / 8 = 8125.
  ReadJPegStream(&s2, &e.bitmap, e.params, pr2, true);
  EXPECT_FALSE(e.aborting);
  EXPECT_EQ(e.params.Width, 8125);
}

}  // namespace

namespace {

TEST_F(JpegPeers, EndlessProgressiveScansAreCutShort) {
  // A progressive file whose first scan (the DC scan) is repeated far beyond
  // what any encoder writes: each repetition costs a pass over the picture.
  const std::vector<uint8_t> v = ReadBytes(*dir / "improg.jpg");
  // Zero can stand for not found, because a JPEG file begins with its start marker and a scan
  // cannot begin there.
  size_t sos = 0;
  for (size_t i = 0; i + 1 < v.size(); ++i)
    if (v[i] == 0xFF && v[i + 1] == 0xDA) {
      sos = i;
      break;
    }
  ASSERT_GT(sos, 0u);
  // The scan header's length counts its own two bytes, so this lands on the first byte of
  // compressed data. The loop then moves on to the next real marker. FF 00 is a stuffed data byte
  // and FF D0 to FF D7 are restart markers; both belong to the scan and are stepped over.
  size_t end = sos + 2 + ((v[sos + 2] << 8) | v[sos + 3]);
  while (end + 1 < v.size() && !(v[end] == 0xFF && v[end + 1] != 0 && (v[end + 1] < 0xD0 || v[end + 1] > 0xD7))) ++end;
  // Keeps the file up to the end of its first scan, adds the given number of extra copies of that
  // scan, then appends the rest. With 3 the scan appears four times in a row.
  auto repeated = [&](int times) {
    std::vector<uint8_t> r(v.begin(), v.begin() + static_cast<ptrdiff_t>(end));
    for (int k = 0; k < times; ++k)
      r.insert(r.end(), v.begin() + static_cast<ptrdiff_t>(sos), v.begin() + static_cast<ptrdiff_t>(end));
    r.insert(r.end(), v.begin() + static_cast<ptrdiff_t>(end), v.end());
    return r;
  };
  // A few repeats must still decode and 1500 must abort; the exact limit between them is not fixed
  // by this test.
  struct {
    int times;
    bool aborts;
  } cases[] = {{3, false}, {1500, true}};
  for (auto& c : cases) {
    const std::vector<uint8_t> f = repeated(c.times);
    TReadOnlyMemoryStream s(f.data(), f.size());
    Decoded d;
    TProgressRec pr;
    pr.Aborting = &d.aborting;
    ReadJPegStream(&s, &d.bitmap, d.params, pr, false);
    EXPECT_EQ(d.aborting, c.aborts) << c.times;
    if (!c.aborts) {
      // Repeating the first scan sets the same coefficients again, so the result must equal the
      // decode of the untouched file.
      EXPECT_EQ(MaxDiff(d.bitmap, Djpeg("improg.jpg")), 0);
    }
  }
}

}  // namespace
