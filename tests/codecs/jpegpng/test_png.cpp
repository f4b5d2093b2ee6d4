// PNG adapter against files of every colour type and depth written by
// Pillow, ImageMagick and netpbm, compared with pngtopam's composites.
#include <gtest/gtest.h>

#include <zlib.h>

#include <algorithm>
#include <array>
#include <sstream>
#include <memory>

#include "Peers.h"
#include <vexora/codecs/png/PngCodec.h>
#include <vexora/platform/core/Exceptions.h>
#include <vexora/platform/core/Streams.h>

using namespace vx;
using namespace vxtest;

namespace {

// The background the caller offers for files without one of their own.
constexpr uint8_t kBgR = 0x30, kBgG = 0x60, kBgB = 0x90;

// Fixture that makes its input pictures once for the whole suite, in a single temporary directory
// reached through the static dir. Tests look the files up by name, and the writing tests put their
// results beside them, so a new output name must not repeat a name the two setup scripts produce,
// or a later test would read the wrong picture.
class PngPeers : public ::testing::Test {
 protected:
  // Two generator scripts run in a fixed order: the Python one leaves src.ppm, a.pgm, pil_rgba.png
  // and pil_la.png, which the shell one then takes as input.
  static void SetUpTestSuite() {
    dir = new TempDir();
    const std::string d = *dir / "";
    // At 23 pixels wide, rows of 1, 2 and 4 bits end inside a byte (23, 46 and 92 bits), so row
    // padding is exercised. The alpha ramp reaches 22*11 + 12*7 = 326 and wraps to 70. The 16-bit
    // grey peaks at 22*2800 + 12*97 = 62764, which still fits its type.
    const std::string py =
        "from PIL import Image\nimport numpy as np\n"
        "d='" + d + "'\n"
        "w,h=23,13\n"
        "x=np.arange(w)[None,:].repeat(h,0); y=np.arange(h)[:,None].repeat(w,1)\n"
        "rgb=np.stack([x*255//(w-1), y*255//(h-1), ((x//3+y//2)%2)*200+20],-1).astype('uint8')\n"
        "a=((x*11+y*7)%256).astype('uint8')\n"
        "Image.fromarray(rgb).save(d+'src.ppm')\n"
        "Image.fromarray(a).save(d+'a.pgm')\n"
        "Image.fromarray(((x+y)%2==0)).save(d+'pil_g1.png')\n"
        "Image.fromarray(rgb[...,0]).save(d+'pil_g8.png')\n"
        "Image.fromarray((x*2800+y*97).astype('uint16')).save(d+'pil_g16.png')\n"
        "Image.fromarray(np.stack([rgb[...,0],a],-1),'LA').save(d+'pil_la.png')\n"
        "Image.fromarray(rgb).save(d+'pil_rgb.png')\n"
        "Image.fromarray(np.dstack([rgb,a])).save(d+'pil_rgba.png')\n"
        "Image.fromarray(rgb).save(d+'pil_dpi.png',dpi=(300,72))\n"
        "def pal(idx,colors,name,bits,**kw):\n"
        "    im=Image.fromarray(idx.astype('uint8'),'P'); im.putpalette(sum(colors,[])); im.save(d+name,bits=bits,**kw)\n"
        "pal((x+y)%2,[[255,255,255],[0,0,0]],'pil_p1_wb.png',1)\n"
        "pal((x+y)%2,[[0,0,0],[255,255,255]],'pil_p1_bw.png',1)\n"
        "pal((x+y)%2,[[255,0,0],[0,0,255]],'pil_p1_rb.png',1)\n"
        "pal((x*y)%4,[[255,0,0],[0,255,0],[0,0,255],[250,250,250]],'pil_p2.png',2)\n"
        "pal((x+y)%16,[[i*16,255-i*16,i*8] for i in range(16)],'pil_p4.png',4)\n"
        "pal((x+3*y)%200,[[i,255-i,(i*7)%256] for i in range(256)],'pil_p8t.png',8,"
        "transparency=bytes([(i*37)%256 for i in range(256)]))\n";
    WriteBytes(*dir / "mk.py", std::vector<uint8_t>(py.begin(), py.end()));
    // The / operator binds tighter than +, so the path is joined first and then appended to the
    // command.
    ASSERT_EQ(vxtest::Run("/usr/bin/python3 " + *dir / "mk.py"), 0);
    // With set -e the script stops at the first failing command, and its exit status reaches the
    // assertion below. g3.pgm is reduced to the levels 0 to 3, so pnmtopng can store it with 2
    // bits; the three flat colours joined by pnmcat likewise need just a 2-bit palette.
    const std::string sh =
        "set -e\ncd " + d + "\n"
        "convert-im6.q16 src.ppm -colorspace Gray -define png:color-type=0 -define png:bit-depth=2 im_g2.png\n"
        "convert-im6.q16 src.ppm -colorspace Gray -define png:color-type=0 -define png:bit-depth=4 im_g4.png\n"
        "convert-im6.q16 src.ppm -depth 16 PNG48:im_rgb16.png\n"
        "convert-im6.q16 pil_rgba.png -depth 16 PNG64:im_rgba16.png\n"
        "convert-im6.q16 pil_rgba.png -interlace PNG PNG32:im_rgba_il.png\n"
        "convert-im6.q16 pil_la.png -depth 16 -define png:color-type=4 -define png:bit-depth=16 im_ga16.png\n"
        "convert-im6.q16 src.ppm -interlace PNG im_rgb_il.png\n"
        "ppmtopgm src.ppm | pamdepth 3 > g3.pgm\n"
        "pnmtopng -background=rgb:55/55/55 g3.pgm > nb_g2.png\n"
        "pnmtopng -interlace g3.pgm > nb_g2_il.png\n"
        "pnmtopng -alpha=a.pgm -background=rgb:20/80/c0 src.ppm > nb_rgba.png\n"
        "pbmmake -g 9 5 > c.pbm\n"
        "pnmtopng c.pbm > nb_g1.png\n"
        "pnmtopng -transparent=black c.pbm > nb_g1t.png\n"
        "pnmtopng -transparent=rgb:ff/00/14 src.ppm > nb_rgbt.png\n"
        "ppmmake red 9 5 > r.ppm; ppmmake blue 9 5 > b.ppm; ppmmake green 9 5 > g.ppm\n"
        "pnmcat -lr r.ppm b.ppm g.ppm | pnmtopng -background=rgb:00/00/ff -interlace > nb_p_il.png\n"
        "pnmtopng -alpha=a.pgm -background=rgb:60/60/60 g3.pgm > nb_gat.png\n";
    WriteBytes(*dir / "mk.sh", std::vector<uint8_t>(sh.begin(), sh.end()));
    ASSERT_EQ(vxtest::Run("sh " + *dir / "mk.sh"), 0);
  }
  static void TearDownTestSuite() {
    delete dir;
    dir = nullptr;
  }
  // pngtopam's composite over the given colour (0xRRGGBB; -1: the caller's
  // default). pngtopam misreads some bKGD chunks, so the file's own colour is
  // always passed explicitly. With imFlatten ImageMagick composites instead
  // (pngtopam keeps 1-bit depth and cannot show a coloured background).
  static Pnm Reference(const std::string& name, long bg = -1, bool imFlatten = false) {
    // The composite is written next to its source as name.pam and read back at once, so asking
    // again for the same name with another background simply replaces it.
    const std::string out = *dir / (name + ".pam");
    // A negative bg selects the caller's colour packed as 0xRRGGBB, here 0x306090; other values
    // are taken as they are.
    const unsigned v = bg < 0 ? (kBgR << 16) | (kBgG << 8) | kBgB : static_cast<unsigned>(bg);
    char colour[32];
    if (imFlatten) {
      std::snprintf(colour, sizeof colour, "#%06x", v);
      // The quotes are needed because a bare # at the start of a word would begin a shell comment
      // and swallow the rest of the command.
      vxtest::Run("convert-im6.q16 " + *dir / name + " -background '" + colour + "' -flatten " + out);
    } else {
      // Splits the packed value into the X11 notation netpbm reads: 0x2080C0 becomes rgb:20/80/c0.
      std::snprintf(colour, sizeof colour, "rgb:%02x/%02x/%02x", v >> 16, (v >> 8) & 0xFF, v & 0xFF);
      vxtest::Run("pngtopam -mix -background=" + std::string(colour) + " " + *dir / name + " > " + out);
    }
    return ReadPnm(out);
  }
  static TempDir* dir;
};
TempDir* PngPeers::dir = nullptr;

// Decodes each file over the caller's background, checks the parameters reported for it and then
// compares the pixels with a peer's composite over the same colour.
TEST_F(PngPeers, EveryColourTypeAndDepthDecodesLikePngtopam) {
  // kNone is handed on to Reference unchanged, where a negative value selects the caller's
  // default.
  constexpr long kWhite = 0xFFFFFF, kNone = -1;
  struct {
    const char* file;
    // Both describe the file, not the bitmap: pil_p4.png must report 4 bits although it arrives as
    // pf24bit.
    int bits, samples;  // samples -1: not checked
    // True for plain 1-bit grey and for a two-entry palette of black and white in either order. A
    // red and blue palette, or 1-bit grey with a transparent level, needs colours that pf1bit is
    // not expected to carry, so those arrive as pf24bit.
    bool oneBit;        // arrives as a pf1bit bitmap
    long background;    // the file's bKGD colour, or kNone
    int colours;        // palette entries in ColorMap (-1: not checked)
    // Largest value of MaxDiff that still passes. It is 1 for the 16-bit colour and grey-alpha
    // files, where reducing the samples to 8 bits may round differently, and 0 for the others.
    int tolerance;
    bool imFlatten;
  } cases[] = {
      {"pil_g1.png", 1, 1, true, kNone, 0, 0, false},       {"nb_g1.png", 1, 1, true, kNone, 0, 0, false},
      {"nb_g1t.png", 1, 1, false, kNone, 0, 0, true},       {"im_g2.png", 2, 1, false, kWhite, 0, 0, false},
      {"nb_g2.png", 2, 1, false, 0x555555, 0, 0, false},    {"nb_g2_il.png", 2, 1, false, kNone, 0, 0, false},
      {"im_g4.png", 4, 1, false, kWhite, 0, 0, false},      {"pil_g8.png", 8, 1, false, kNone, 0, 0, false},
      {"pil_g16.png", 16, 1, false, kNone, 0, 0, false},    {"pil_p1_bw.png", 1, 1, true, kNone, 2, 0, false},
      {"pil_p1_wb.png", 1, 1, true, kNone, 2, 0, false},    {"pil_p1_rb.png", 1, 1, false, kNone, 2, 0, false},
      {"pil_p2.png", 2, 1, false, kNone, 4, 0, false},      {"pil_p4.png", 4, 1, false, kNone, 16, 0, false},
      {"pil_p8t.png", 8, 1, false, kNone, -1, 0, false},    {"nb_p_il.png", 2, 1, false, 0x0000FF, -1, 0, false},
      {"nb_gat.png", 8, -1, false, 0x555555, -1, 0, false}, {"pil_rgb.png", 8, 3, false, kNone, 0, 0, false},
      {"nb_rgbt.png", 8, 3, false, kNone, 0, 0, false},     {"im_rgb_il.png", 8, 3, false, kWhite, 0, 0, false},
      {"im_rgb16.png", 16, 3, false, kWhite, 0, 1, false},  {"pil_la.png", 8, 2, false, kNone, 0, 0, false},
      {"im_ga16.png", 16, 2, false, kWhite, 0, 1, false},   {"pil_rgba.png", 8, 4, false, kNone, 0, 0, false},
      {"nb_rgba.png", 8, 4, false, 0x2080C0, 0, 0, false},  {"im_rgba_il.png", 8, 4, false, kWhite, 0, 0, false},
      {"im_rgba16.png", 16, 4, false, kWhite, 0, 1, false},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.file);
    Decoded d;
    // Set before reading because this field works both ways: it supplies the colour for files
    // without a bKGD chunk, and a file's own colour replaces it.
    d.params.PNG_Background = CreateRGB(kBgR, kBgG, kBgB);
    ReadPngFile(*dir / c.file, d);
    EXPECT_FALSE(d.aborting);
    EXPECT_EQ(d.params.BitsPerSample, c.bits);
    if (c.samples >= 0) {
      EXPECT_EQ(d.params.SamplesPerPixel, c.samples);
    }
    EXPECT_EQ(d.bitmap.PixelFormat(), c.oneBit ? pf1bit : pf24bit);
    if (c.colours >= 0) {
      EXPECT_EQ(d.params.ColorMapCount, c.colours);
    }
    // For grey and true-colour files a zero count is not enough; the palette container itself must
    // be empty too.
    if (c.colours == 0) {
      EXPECT_TRUE(d.params.ColorMap.empty());
    }
    Pnm ref = Reference(c.file, c.background, c.imFlatten);
    int diff = MaxDiff(d.bitmap, ref);
    // Tested separately because a negative result would slip under the upper bound in the next
    // check.
    EXPECT_GE(diff, 0);
    EXPECT_LE(diff, c.tolerance);
  }
}

TEST_F(PngPeers, FileBackgroundIsScaledByItsDepth) {
  // A grey bKGD value uses the sample depth of its file and has to be stretched to 8 bits: 1 in a
  // 2-bit file gives 1 * 255 / 3 = 85, or 0x55, and 15 in a 4-bit file gives 15 * 255 / 15 = 255.
  struct {
    const char* file;
    TRGB expect;
  } cases[] = {
      {"nb_g2.png", CreateRGB(0x55, 0x55, 0x55)},   // 2-bit grey 1 of 3
      {"nb_p_il.png", CreateRGB(0, 0, 255)},        // palette index
      {"nb_gat.png", CreateRGB(0x55, 0x55, 0x55)},  // grey + alpha, 8 bits
      {"nb_rgba.png", CreateRGB(0x20, 0x80, 0xC0)},
      {"im_rgba16.png", CreateRGB(255, 255, 255)},  // 16-bit: the high byte
      {"im_g4.png", CreateRGB(255, 255, 255)},
  };
  for (auto& c : cases) {
    Decoded d;
    // The last argument asks for a preview, so the background has to be known from the header
    // chunks, without decoding pixels.
    ReadPngFile(*dir / c.file, d, true);
    EXPECT_FALSE(d.aborting);
    EXPECT_EQ(d.params.PNG_Background, c.expect) << c.file;
  }
  // Without a bKGD chunk the caller's colour stays.
  Decoded d;
  // Three different channel values, so a mix-up of red and blue would show as well as an
  // overwrite.
  d.params.PNG_Background = CreateRGB(1, 2, 3);
  ReadPngFile(*dir / "pil_rgba.png", d, true);
  EXPECT_EQ(d.params.PNG_Background, CreateRGB(1, 2, 3));
}

TEST_F(PngPeers, GammaChunkDoesNotChangeTheComposite) {
  // ImageMagick stores gAMA 0.45455 with every file; the composite must
  // equal ImageMagick's own flatten over the same background.
  const std::string out = *dir / "flat.ppm";
  ASSERT_EQ(vxtest::Run("convert-im6.q16 " + *dir / "im_rgba_il.png" + " -background white -flatten " + out), 0);
  Decoded d;
  // No background is set here. The file carries a white bKGD, as the table of the first test
  // records, which matches the white that ImageMagick flattened over.
  ReadPngFile(*dir / "im_rgba_il.png", d);
  EXPECT_LE(MaxDiff(d.bitmap, ReadPnm(out)), 1);
}

TEST_F(PngPeers, RecordAndPreview) {
  const int savedX = gSystemDPIX;
  // The screen resolution is global state, so it is saved first and put back at the end. The
  // checks in between are EXPECTs, not ASSERTs, so a failing one still reaches the restore.
  gSystemDPIX = 117;
  Decoded d;
  // A marker size: a preview must fill in the parameters and leave the bitmap alone, so the width
  // has to be 3 afterwards and not 23.
  d.bitmap.SetSize(3, 3);
  ReadPngFile(*dir / "pil_dpi.png", d, true);
  EXPECT_EQ(d.bitmap.Width(), 3);
  EXPECT_EQ(d.params.Width, 23);
  EXPECT_EQ(d.params.Height, 13);
  // pHYs holds whole pixels per metre, so the value must be rounded on the way back. 300 dpi is
  // stored as 11811, and 11811 * 0.0254 = 299.9994, which truncation would turn into 299.
  EXPECT_EQ(d.params.DpiX, 300);
  EXPECT_EQ(d.params.DpiY, 72);
  EXPECT_FALSE(d.params.PNG_Interlaced);
  // The same record is reused on purpose: DpiX still holds 300 from the previous file, so 117
  // proves that a missing chunk replaces the stale value.
  ReadPngFile(*dir / "pil_rgb.png", d, true);  // no pHYs: the screen's
  EXPECT_EQ(d.params.DpiX, 117);
  ReadPngFile(*dir / "im_rgb_il.png", d, true);
  EXPECT_TRUE(d.params.PNG_Interlaced);
  gSystemDPIX = savedX;
}

TEST_F(PngPeers, InterlacedProgressCountsSevenPasses) {
  // Collects the percentages in the order they arrive. It derives from TObject so that one of its
  // methods can be bound as the progress event.
  struct Sink : TObject {
    std::vector<int> seen;
    void On(TObject*, int per) { seen.push_back(per); }
  } sink;
  TFileStream s(*dir / "im_rgba_il.png", fmOpenRead);
  TBitmap b;
  TIOParamsVals p;
  bool aborting = false;
  TProgressRec pr;
  // The record only points at the flag, so the flag has to outlive the read.
  pr.Aborting = &aborting;
  pr.ProgressEvent = TProgressEvent(&sink, &Sink::On);
  ReadPNGStream(&s, &b, p, pr, false);
  EXPECT_FALSE(aborting);
  // One event per picture row in each pass, 7 * 13 = 91. A pass counts all 13 rows even when it
  // carries pixels for few of them; the first Adam7 pass has data only for rows 0 and 8.
  EXPECT_EQ(sink.seen.size(), 7u * 13u);
  EXPECT_EQ(sink.seen.back(), 100);
  // Reading consumes exactly the PNG: the stream ends at the file's end.
  EXPECT_EQ(s.Position(), s.Size());
}

// ---------------------------------------------------------------- writing

std::unique_ptr<TBitmap> TestBitmap(int w, int h) {
  auto b = std::make_unique<TBitmap>(w, h, pf24bit);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      int r, g, bl;
      TestPixel(w, h, x, y, 3, r, g, bl);
      uint8_t* p = b->Scanline(y) + 3 * x;
      // Rows of a pf24bit bitmap store blue first, so the components go in reversed.
      p[0] = uint8_t(bl), p[1] = uint8_t(g), p[2] = uint8_t(r);
    }
  return b;
}

// Writes b to a new file. The stream is local, so the file is closed on return and a peer tool can
// open it straight away.
void WritePng(const std::string& file, TBitmap* b, TIOParamsVals& p, bool* aborting = nullptr) {
  TFileStream s(file, fmCreate);
  bool local = false;
  TProgressRec pr;
  // The writer needs a flag to look at; when the caller passes none, a local one that starts false
  // stands in for the length of the call.
  pr.Aborting = aborting ? aborting : &local;
  WritePNGStream(&s, b, p, pr);
}

// Each file is judged by pngcheck, ImageMagick and pngtopam before the library's own reader sees
// it, so an error shared by writer and reader cannot cancel itself out.
TEST_F(PngPeers, WrittenRgbFilesPassPeersAndRoundTrip) {
  auto bmp = TestBitmap(37, 21);
  // Filter, compression level and interlacing vary together across the cases. Two of them use
  // different horizontal and vertical resolutions, which would reveal swapped axes.
  struct {
    const char* name;
    bool interlaced;
    TIOPNGFilter filter;
    int level;
    int dpiX, dpiY;
  } cases[] = {
      {"w1.png", false, ioPNG_FILTER_NONE, 0, 300, 150},
      {"w2.png", true, ioPNG_FILTER_SUB, 9, 72, 72},
      {"w3.png", false, ioPNG_FILTER_PAETH, 5, 96, 200},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    TIOParamsVals p;
    p.PNG_Interlaced = c.interlaced;
    p.PNG_Filter = c.filter;
    p.PNG_Compression = c.level;
    p.DpiX = c.dpiX;
    p.DpiY = c.dpiY;
    // This is 0x0AC81E, the value given to Reference below. bKGD keeps 16-bit fields for true
    // colour, so pngcheck lists the same channels as 0x000a, 0x00c8 and 0x001e.
    p.PNG_Background = CreateRGB(10, 200, 30);
    const std::string f = *dir / c.name;
    WritePng(f, bmp.get(), p);
    EXPECT_EQ(vxtest::Run("pngcheck -q " + f), 0);
    const std::string v = Capture("identify-im6.q16 -verbose " + f);
    EXPECT_NE(v.find(c.interlaced ? "Interlace: PNG" : "Interlace: None"), std::string::npos);
    // pHYs is per metre; ImageMagick shows it per centimetre.
    double rx = 0, ry = 0;
    const size_t at = v.find("Resolution: ");
    // Must stop the test here: the next line uses the position as an offset into the text, and
    // npos would point outside it.
    ASSERT_NE(at, std::string::npos);
    ASSERT_EQ(std::sscanf(v.c_str() + at, "Resolution: %lfx%lf", &rx, &ry), 2);
    // One unit per metre is 0.01 per centimetre, so rounding to a whole unit moves the value by at
    // most about 0.005. For example 150 dpi is 5905.5 per metre, and either neighbour stays within
    // the tolerance.
    EXPECT_NEAR(rx, c.dpiX / 2.54, 0.01);
    EXPECT_NEAR(ry, c.dpiY / 2.54, 0.01);
    EXPECT_NE(v.find("Units: PixelsPerCentimeter"), std::string::npos);
    // Pixels as pngtopam sees them, and as we read them back.
    EXPECT_EQ(MaxDiff(*bmp, Reference(c.name, 0x0AC81E)), 0);
    Decoded d;
    ReadPngFile(f, d);
    EXPECT_FALSE(d.aborting);
    EXPECT_EQ(d.params.DpiX, c.dpiX);
    EXPECT_EQ(d.params.DpiY, c.dpiY);
    EXPECT_EQ(d.params.PNG_Background, CreateRGB(10, 200, 30));
    EXPECT_EQ(d.params.PNG_Interlaced, c.interlaced);
    // The source bitmap was already found equal to this same reference, so a zero here also proves
    // that the pixels survive the round trip.
    EXPECT_EQ(MaxDiff(d.bitmap, Reference(c.name, 0x0AC81E)), 0);
    const std::string chunks = Capture("pngcheck -v " + f);
    EXPECT_NE(chunks.find("red = 0x000a, green = 0x00c8, blue = 0x001e"), std::string::npos) << chunks;
  }
}

TEST_F(PngPeers, WrittenPaletteAndOneBitFiles) {
  auto bmp = TestBitmap(19, 11);
  {
    TIOParamsVals p;
    // One sample of 8 bits asks the writer for a palette file, even though the bitmap has 24 bits.
    p.SamplesPerPixel = 1;
    p.BitsPerSample = 8;
    const std::string f = *dir / "pal.png";
    WritePng(f, bmp.get(), p);
    EXPECT_EQ(vxtest::Run("pngcheck -q " + f), 0);
    const std::string v = Capture("pngcheck -v " + f);
    EXPECT_NE(v.find("8-bit palette"), std::string::npos) << v;
    EXPECT_NE(v.find("256 palette entries"), std::string::npos) << v;
    Decoded d;
    ReadPngFile(f, d);
    EXPECT_FALSE(d.aborting);
    EXPECT_EQ(d.params.ColorMapCount, 256);
    // Compared with pngtopam's view of the written file, not with bmp, so this checks the reading
    // alone and does not depend on how the palette was chosen.
    EXPECT_EQ(MaxDiff(d.bitmap, Reference("pal.png", 0)), 0);
  }
  // BitsPerSample 1 gives a 1-bit file whatever SamplesPerPixel says.
  TBitmap one(19, 7, pf1bit);
  // Sets one white pixel in each of the seven rows, at columns 0, 3, 6, 9, 12, 15 and 18. The last
  // lies in the third byte of its row, of which only three bits are in use.
  for (int x = 0; x < 19; x += 3) one.SetPixel(x, x % 7, clWhite);
  for (int spp : {1, 3}) {
    TIOParamsVals p;
    p.BitsPerSample = 1;
    p.SamplesPerPixel = spp;
    p.PNG_Interlaced = spp == 3;
    const std::string f = *dir / ("one" + std::to_string(spp) + ".png");
    WritePng(f, &one, p);
    EXPECT_EQ(vxtest::Run("pngcheck -q " + f), 0);
    EXPECT_NE(Capture("pngcheck -v " + f).find("1-bit grayscale"), std::string::npos);
    // Reference expects a name relative to dir, so the directory part is cut off after the last
    // slash.
    EXPECT_EQ(MaxDiff(one, Reference(f.substr(f.rfind('/') + 1), 0)), 0);
    Decoded d;
    ReadPngFile(f, d);
    EXPECT_EQ(d.bitmap.PixelFormat(), pf1bit);
    EXPECT_EQ(MaxDiff(d.bitmap, Reference(f.substr(f.rfind('/') + 1), 0)), 0);
  }
  // A 24-bit picture asked for 1 bit: dithered (or reduced) to a 1-bit file.
  TIOParamsVals p;
  p.BitsPerSample = 1;
  p.SamplesPerPixel = 3;
  WritePng(*dir / "dith.png", bmp.get(), p);
  EXPECT_EQ(vxtest::Run("pngcheck -q " + *dir / "dith.png"), 0);
  // Searching for the depth alone accepts a grey file as well as a two-entry palette.
  EXPECT_NE(Capture("pngcheck -v " + *dir / "dith.png").find("1-bit"), std::string::npos);
}

TEST_F(PngPeers, AbortedWriteEndsWithoutEndChunk) {
  auto bmp = TestBitmap(8, 40);
  TMemoryStream ms;
  TIOParamsVals p;
  bool aborting = true;  // already set: the writer stops after the header
  TProgressRec pr;
  pr.Aborting = &aborting;
  WritePNGStream(&ms, bmp.get(), p, pr);
  ms.SetPosition(0);
  Decoded d;
  TProgressRec rp;
  // The reader gets a flag of its own. The writer's is already true and would satisfy the final
  // check without any reading.
  rp.Aborting = &d.aborting;
  ReadPNGStream(&ms, &d.bitmap, d.params, rp, false);
  EXPECT_TRUE(d.aborting);
}

// ---------------------------------------------------------------- bad input

TEST_F(PngPeers, TruncatedAndDamagedFilesAbort) {
  // Each damaged copy starts from one of these two intact files. The order of the pushes matters,
  // because the loop below recognises cases by their index.
  const std::vector<uint8_t> good = ReadBytes(*dir / "pil_rgba.png");
  const std::vector<uint8_t> il = ReadBytes(*dir / "im_rgba_il.png");
  std::vector<std::vector<uint8_t>> bad;
  // The cuts fall inside the signature, right after it, inside IHDR, inside the header of the next
  // chunk (IHDR ends at byte 33), in the middle of the file, and just before the CRC of IEND. The
  // last one keeps all the picture data and must still abort.
  for (size_t cut : {size_t(4), size_t(8), size_t(20), size_t(40), good.size() / 2, good.size() - 4})
    bad.emplace_back(good.begin(), good.begin() + static_cast<ptrdiff_t>(cut));
  bad.emplace_back(il.begin(), il.begin() + static_cast<ptrdiff_t>(il.size() * 2 / 3));
  {
    // After the 8-byte signature come the length and type of IHDR, then width at 16, height at 20,
    // bit depth at 24 and the CRC at 29.
    std::vector<uint8_t> v = good;  // IHDR CRC broken
    v[29] ^= 0xFF;
    bad.push_back(v);
  }
  {
    std::vector<uint8_t> v = good;  // width 0
    v[16] = v[17] = v[18] = v[19] = 0;
    bad.push_back(v);
  }
  {
    std::vector<uint8_t> v = good;  // bit depth 3 does not exist
    v[24] = 3;
    bad.push_back(v);
  }
  {
    std::vector<uint8_t> v = good;  // picture data scrambled
    // No byte survives unchanged, since v * 31 + 7 = v would need 30 * v to be odd modulo 256.
    // Starting at 60 keeps the signature and IHDR, and the last 20 bytes keep the whole IEND
    // chunk.
    for (size_t i = 60; i < v.size() - 20; ++i) v[i] = static_cast<uint8_t>(v[i] * 31 + 7);
    bad.push_back(v);
  }
  {
    std::vector<uint8_t> v = good;  // not a signature
    v[1] = 'Q';
    bad.push_back(v);
  }
  for (size_t i = 0; i < bad.size(); ++i) {
    SCOPED_TRACE(i);
    for (bool preview : {false, true}) {
      // Indices 4 to 6 are the cuts at half the file, before the final CRC and in the interlaced
      // file; 10 is the scrambled data. Update these numbers when a case is inserted.
      const bool headerIntact = (i >= 4 && i <= 6) || i == 10;
      if (preview && headerIntact) continue;  // a preview reads only the header
      TReadOnlyMemoryStream s(bad[i].data(), bad[i].size());
      TBitmap b;
      TIOParamsVals p;
      bool aborting = false;
      TProgressRec pr;
      pr.Aborting = &aborting;
      ReadPNGStream(&s, &b, p, pr, preview);
      EXPECT_TRUE(aborting) << preview;
    }
  }
}

TEST(PngDetect, SignatureAndPositionKept) {
  // The leading zero puts the signature at offset 1, so detection must work from the current
  // position and not from the start of the stream.
  const uint8_t sig[] = {0, 0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A, 0};
  struct {
    size_t size;
    int64_t start;
    bool expect;
  } cases[] = {{10, 1, true}, {9, 1, true}, {10, 0, false}, {8, 1, false}, {3, 1, false}, {0, 0, false}};
  for (auto& c : cases) {
    TReadOnlyMemoryStream s(sig, c.size);
    s.SetPosition(c.start);
    EXPECT_EQ(IsPNGStream(&s), c.expect) << c.size << " " << c.start;
    EXPECT_EQ(s.Position(), c.start);
  }
}

TEST(PngWrite, LibraryErrorsRaiseAndStreamErrorsPassThrough) {
  TBitmap empty;  // 0 × 0 is refused by the library
  TIOParamsVals p;
  TMemoryStream ms;
  bool aborting = false;
  TProgressRec pr;
  pr.Aborting = &aborting;
  // A try block instead of EXPECT_THROW, because the message is checked as well as the type.
  try {
    WritePNGStream(&ms, &empty, p, pr);
    ADD_FAILURE() << "no exception";
  } catch (const EPNGError& e) {
    EXPECT_STREQ(e.what(), "Error on creating PNG");
  }
  TBitmap b(4, 4, pf24bit);
  const uint8_t dummy[1] = {0};
  TReadOnlyMemoryStream ro(dummy, 1);
  // The read-only stream refuses the write with its own exception, which must come through as it
  // is and not be turned into EPNGError.
  EXPECT_THROW(WritePNGStream(&ro, &b, p, pr), EWriteError);
}

}  // namespace

namespace {

TEST_F(PngPeers, HugeClaimedSizeIsRefusedBeforeAllocating) {
  std::vector<uint8_t> v = ReadBytes(*dir / "pil_rgb.png");
  const uint8_t dims[8] = {0, 0, 0xEA, 0x60, 0, 0, 0xEA, 0x60};  // 60000 × 60000
  // Replaces width and height in one go: 0xEA60 is 60000, and the two big-endian fields sit side
  // by side from offset 16. At 3 bytes per pixel that claims 10.8 billion bytes.
  std::copy(dims, dims + 8, v.begin() + 16);
  // The CRC covers the chunk type and the 13 data bytes, offsets 12 to 28. It has to match again,
  // or the file would be refused for its checksum before its size mattered.
  const uLong crc = crc32(0, v.data() + 12, 17);
  for (int i = 0; i < 4; ++i) v[29 + i] = static_cast<uint8_t>(crc >> (24 - 8 * i));
  TReadOnlyMemoryStream s(v.data(), v.size());
  Decoded d;
  TProgressRec pr;
  pr.Aborting = &d.aborting;
  ReadPNGStream(&s, &d.bitmap, d.params, pr, false);
  EXPECT_TRUE(d.aborting);
  EXPECT_TRUE(d.bitmap.Empty());
  EXPECT_EQ(d.params.Width, 60000);  // the header itself was read
}

}  // namespace

namespace {

// Palette entries of a PNG as pngcheck lists them ("  n: (r, g, b) = ...").
std::vector<std::array<int, 3>> PaletteOf(const std::string& file) {
  std::vector<std::array<int, 3>> pal;
  std::istringstream in(Capture("pngcheck -p " + file));
  std::string line;
  while (std::getline(in, line)) {
    int i, r, g, b;
    // Only lines with an index and three components give all four conversions; the rest of the
    // listing is skipped. Entries are appended in listing order.
    if (std::sscanf(line.c_str(), " %d: (%d,%d,%d)", &i, &r, &g, &b) == 4) pal.push_back({r, g, b});
  }
  return pal;
}

TEST_F(PngPeers, FewColoursGiveAnExactPaletteWithZeroedRest) {
  TBitmap b(20, 10, pf24bit);
  // None of the five is pure black, so each counts as a used entry below. The last differs from
  // black by one step in a single channel, which a merging quantiser would lose.
  const TColor colours[5] = {0x2050C0, 0xF0F0F0, 0x103070, 0x80FF40, 0x000001};
  // Blocks of four pixels, shifted by one colour per row, so each row of 20 contains all five
  // colours.
  for (int y = 0; y < 10; ++y)
    for (int x = 0; x < 20; ++x) b.SetPixel(x, y, colours[(x / 4 + y) % 5]);
  TIOParamsVals p;
  p.SamplesPerPixel = 1;
  // One of the five picture colours, because in a palette file bKGD can only hold an index.
  p.PNG_Background = CreateRGB(0xF0, 0xF0, 0xF0);
  const std::string f = *dir / "five.png";
  WritePng(f, &b, p);
  EXPECT_EQ(vxtest::Run("pngcheck -q " + f), 0);
  auto pal = PaletteOf(f);
  ASSERT_EQ(pal.size(), 256u);
  int used = 0;
  for (auto& e : pal) used += (e[0] | e[1] | e[2]) != 0;
  EXPECT_EQ(used, 5);  // five colours, every other entry zero
  for (int i = 5; i < 256; ++i) EXPECT_EQ(pal[i], (std::array<int, 3>{0, 0, 0})) << i;
  EXPECT_EQ(MaxDiff(b, Reference("five.png", 0xF0F0F0)), 0);
  // The background chunk names the palette entry of PNG_Background.
  Decoded d;
  ReadPngFile(f, d, true);
  EXPECT_EQ(d.params.PNG_Background, CreateRGB(0xF0, 0xF0, 0xF0));
}

TEST_F(PngPeers, TwoColoursAskedForOneBitKeepTheirColours) {
  TBitmap b(13, 6, pf24bit);
  for (int y = 0; y < 6; ++y)
    for (int x = 0; x < 13; ++x) b.SetPixel(x, y, (x + y) % 3 ? clRed : clBlue);
  TIOParamsVals p;
  p.BitsPerSample = 1;
  const std::string f = *dir / "two.png";
  WritePng(f, &b, p);
  EXPECT_EQ(vxtest::Run("pngcheck -q " + f), 0);
  EXPECT_NE(Capture("pngcheck -v " + f).find("1-bit palette"), std::string::npos);
  EXPECT_EQ(MaxDiff(b, Reference("two.png", 0)), 0);
  Decoded d;
  ReadPngFile(f, d);
  // The bitmap format follows the colours and not the depth, as in the red and blue case of the
  // decoding table.
  EXPECT_EQ(d.bitmap.PixelFormat(), pf24bit);  // not black and white: mapped through the palette
  EXPECT_EQ(MaxDiff(d.bitmap, Reference("two.png", 0)), 0);
  // Black and white stay a grey file, read back as pf1bit.
  for (int y = 0; y < 6; ++y)
    for (int x = 0; x < 13; ++x) b.SetPixel(x, y, (x + y) % 3 ? clWhite : clBlack);
  // Same bitmap and parameters as before; only the pixels changed, so the switch from palette to
  // grey comes from the colours alone.
  WritePng(*dir / "bw.png", &b, p);
  EXPECT_NE(Capture("pngcheck -v " + *dir / "bw.png").find("1-bit grayscale"), std::string::npos);
  Decoded e;
  ReadPngFile(*dir / "bw.png", e);
  EXPECT_EQ(e.bitmap.PixelFormat(), pf1bit);
  EXPECT_EQ(MaxDiff(b, Reference("bw.png", 0)), 0);
}

}  // namespace
