// Files written at test time by independent tools decode to the pixels those
// tools report (or to the picture they were made from, for lossless ones).
#include "IoTestUtil.h"
#include <vexora/codecs/png/PngCodec.h>

using namespace vxt;

namespace {

struct Case {
  const char* name;
  // Shell command; {in} is a PPM of the source picture, {out} the file to make.
  const char* cmd;
  const char* out;
  // Reference pixels: "src" the source PPM, otherwise an ImageMagick read name
  // of the produced file ({out} substituted).
  const char* ref;
  int colours;  // colours in the source picture (0 = many)
  int fileType;
  int bits;  // BitsPerSample the reader reports (0: not checked)
  bool mono = false;
};

std::string Subst(std::string s, const std::string& in, const std::string& out) {
  for (size_t p; (p = s.find("{in}")) != std::string::npos;) s.replace(p, 4, in);
  for (size_t p; (p = s.find("{out}")) != std::string::npos;) s.replace(p, 5, out);
  return s;
}

class PeerDecode : public TempDirTest {
 protected:
  void Check(const Case& c, int w = 37, int h = 23) {
    SCOPED_TRACE(c.name);
    vx::TBitmap src;
    Pattern(src, w, h, c.colours);
    if (c.mono) {
      // black and white only
      for (int y = 0; y < h; ++y) {
        auto* row = reinterpret_cast<vx::TRGB*>(src.Scanline(y));
        for (int x = 0; x < w; ++x) row[x] = ((x / 2 + y) % 3) ? vx::CreateRGB(255, 255, 255) : vx::TRGB{};
      }
    }
    std::string in = P("src.ppm"), out = P(c.out);
    WritePpm(src, in);
    ASSERT_EQ(Sh(Subst(c.cmd, in, out) + " 2>/dev/null"), 0) << Subst(c.cmd, in, out);
    Bytes ref = std::string(c.ref) == "src" ? OurRGB(src) : PeerRGB(Subst(c.ref, in, out));
    ASSERT_EQ(ref.size(), size_t(w) * h * 3);
    Loaded L;
    Load(out, L);
    ASSERT_FALSE(L.aborting) << L.reason;
    EXPECT_EQ(L.fileType, c.fileType);
    if (c.bits) {
      EXPECT_EQ(L.bits, c.bits);
    }
    ASSERT_EQ(L.bmp.Width(), w);
    ASSERT_EQ(L.bmp.Height(), h);
    EXPECT_TRUE(OurRGB(L.bmp) == ref);
    // Detection by content agrees with the extension.
    Loaded D;
    Load(out, D, true);
    EXPECT_FALSE(D.aborting) << D.reason;
    EXPECT_TRUE(OurRGB(D.bmp) == ref);
  }
};

TEST_F(PeerDecode, ImageMagickBmpVariants) {
  const Case cases[] = {
      {"BMP2 core header", "convert-im6.q16 {in} BMP2:{out}", "a.bmp", "src", 0, 5, 8},
      {"BMP3 24-bit", "convert-im6.q16 {in} BMP3:{out}", "a.bmp", "src", 0, 5, 8},
      {"BMP V5 24-bit", "convert-im6.q16 {in} BMP:{out}", "a.bmp", "src", 0, 5, 8},
      {"BMP3 8-bit palette", "convert-im6.q16 {in} -type Palette BMP3:{out}", "a.bmp", "src", 40, 5, 8},
      {"BMP3 RLE8", "convert-im6.q16 {in} -type Palette -compress RLE BMP3:{out}", "a.bmp", "src", 40, 5, 8},
      {"BMP3 4-bit", "convert-im6.q16 {in} -type Palette BMP3:{out}", "a.bmp", "src", 9, 5, 0},
      {"BMP V5 RGB565 (masks inside the header)", "convert-im6.q16 {in} -define bmp:subtype=RGB565 BMP:{out}",
       "a.bmp", "{out}", 0, 5, 5},
      {"BMP V5 RGB555", "convert-im6.q16 {in} -define bmp:subtype=RGB555 BMP:{out}", "a.bmp", "{out}", 0, 5, 5},
      {"BMP V5 32-bit bit fields", "convert-im6.q16 {in} -alpha on BMP:{out}", "a.bmp", "src", 0, 5, 8},
      {"BMP3 32-bit", "convert-im6.q16 {in} -alpha on BMP3:{out}", "a.bmp", "src", 0, 5, 8},
      {"BMP3 bilevel", "convert-im6.q16 {in} -type Bilevel BMP3:{out}", "a.bmp", "src", 0, 5, 1, true},
  };
  for (const auto& c : cases) Check(c);
}

TEST_F(PeerDecode, NetpbmBmp) {
  const Case cases[] = {
      {"ppmtobmp -bpp 24", "ppmtobmp -bpp 24 {in} > {out}", "a.bmp", "src", 0, 5, 8},
      {"ppmtobmp -bpp 8", "ppmtobmp -bpp 8 {in} > {out}", "a.bmp", "src", 200, 5, 8},
      {"ppmtobmp -bpp 4", "ppmtobmp -bpp 4 {in} > {out}", "a.bmp", "src", 16, 5, 4},
      {"ppmtobmp -bpp 1", "ppmtobmp -bpp 1 {in} > {out}", "a.bmp", "src", 0, 5, 1, true},
      // two colours that are not black and white keep their colours
      {"ppmtobmp -bpp 1 two colours", "ppmtobmp -bpp 1 {in} > {out}", "a.bmp", "src", 2, 5, 1},
      {"ppmtobmp -os2 -bpp 24", "ppmtobmp -os2 -bpp 24 {in} > {out}", "a.bmp", "src", 0, 5, 8},
      {"ppmtobmp -os2 -bpp 8", "ppmtobmp -os2 -bpp 8 {in} > {out}", "a.bmp", "src", 100, 5, 8},
      {"ppmtobmp -os2 -bpp 4", "ppmtobmp -os2 -bpp 4 {in} > {out}", "a.bmp", "src", 7, 5, 4},
      {"ppmtobmp -os2 -bpp 1", "ppmtobmp -os2 -bpp 1 {in} > {out}", "a.bmp", "src", 0, 5, 1, true},
  };
  for (const auto& c : cases) Check(c);
}

TEST_F(PeerDecode, PillowAndFfmpegBmp) {
  const Case cases[] = {
      {"Pillow RGB", "/usr/bin/python3 -c \"from PIL import Image; Image.open('{in}').save('{out}')\"", "a.bmp",
       "src", 0, 5, 8},
      {"Pillow palette",
       "/usr/bin/python3 -c \"from PIL import Image; Image.open('{in}').quantize(64).save('{out}')\"", "a.bmp",
       "{out}", 0, 5, 8},
      {"Pillow 1-bit", "/usr/bin/python3 -c \"from PIL import Image; Image.open('{in}').convert('1').save('{out}')\"",
       "a.bmp", "src", 0, 5, 1, true},
      {"ffmpeg bgr24", "ffmpeg -v error -y -i {in} {out}", "a.bmp", "src", 0, 5, 8},
      {"ffmpeg rgb565", "ffmpeg -v error -y -i {in} -pix_fmt rgb565le {out}", "a.bmp", "{out}", 0, 5, 5},
      {"ffmpeg pal8", "ffmpeg -v error -y -i {in} -pix_fmt pal8 {out}", "a.bmp", "{out}", 0, 5, 8},
  };
  for (const auto& c : cases) Check(c);
}

TEST_F(PeerDecode, NetpbmPcx) {
  const Case cases[] = {
      {"ppmtopcx 24-bit planes", "ppmtopcx -24bit {in} > {out}", "a.pcx", "src", 0, 4, 8},
      {"ppmtopcx 8-bit", "ppmtopcx -8bit {in} > {out}", "a.pcx", "src", 100, 4, 8},
      {"ppmtopcx 1 bit x 4 planes", "ppmtopcx {in} > {out}", "a.pcx", "src", 14, 4, 4},
      {"ppmtopcx 1 bit x 3 planes", "ppmtopcx {in} > {out}", "a.pcx", "src", 7, 4, 3},
      {"ppmtopcx 1 bit x 2 planes", "ppmtopcx -planes=2 {in} > {out}", "a.pcx", "src", 4, 4, 2},
      {"ppmtopcx packed 4-bit", "ppmtopcx -packed {in} > {out}", "a.pcx", "src", 12, 4, 4},
      {"ppmtopcx packed 2-bit", "ppmtopcx -packed {in} > {out}", "a.pcx", "src", 3, 4, 2},
      {"ppmtopcx 1-bit", "ppmtopcx {in} > {out}", "a.pcx", "src", 0, 4, 1, true},
  };
  for (const auto& c : cases) Check(c);
}

TEST_F(PeerDecode, PillowFfmpegImageMagickPcx) {
  const Case cases[] = {
      {"Pillow RGB", "/usr/bin/python3 -c \"from PIL import Image; Image.open('{in}').save('{out}')\"", "a.pcx",
       "src", 0, 4, 8},
      {"Pillow palette",
       "/usr/bin/python3 -c \"from PIL import Image; Image.open('{in}').quantize(50).save('{out}')\"", "a.pcx",
       "{out}", 0, 4, 8},
      {"Pillow 1-bit", "/usr/bin/python3 -c \"from PIL import Image; Image.open('{in}').convert('1').save('{out}')\"",
       "a.pcx", "src", 0, 4, 1, true},
      {"ffmpeg rgb24", "ffmpeg -v error -y -i {in} {out}", "a.pcx", "src", 0, 4, 8},
      {"ffmpeg pal8", "ffmpeg -v error -y -i {in} -pix_fmt pal8 {out}", "a.pcx", "{out}", 0, 4, 8},
      {"ImageMagick", "convert-im6.q16 {in} PCX:{out}", "a.pcx", "src", 0, 4, 8},
      {"ImageMagick palette", "convert-im6.q16 {in} -type Palette PCX:{out}", "a.pcx", "src", 30, 4, 8},
  };
  for (const auto& c : cases) Check(c);
}

TEST_F(PeerDecode, Icons) {
  // Icons are square; entries are read by index.
  const Case cases[] = {
      {"ppmtowinicon 4-bit", "ppmtowinicon {in} > {out}", "a.ico", "src", 9, 6, 4},
      {"ppmtowinicon 8-bit", "ppmtowinicon {in} > {out}", "a.ico", "src", 120, 6, 8},
      {"ppmtowinicon 1-bit", "ppmtowinicon {in} > {out}", "a.ico", "src", 0, 6, 1, true},
      {"ImageMagick 32-bit", "convert-im6.q16 {in} ICO:{out}", "a.ico", "src", 0, 6, 8},
      {"Pillow BMP entries",
       "/usr/bin/python3 -c \"from PIL import Image; Image.open('{in}').save('{out}', sizes=[(32,32)], "
       "bitmap_format='bmp')\"",
       "a.ico", "src", 0, 6, 0},
  };
  for (const auto& c : cases) Check(c, 32, 32);
}

// A cursor is an icon directory of type 2 with hot spots in place of planes
// and bit count; made here from a peer icon.
TEST_F(PeerDecode, CursorFromPeerIcon) {
  vx::TBitmap src;
  Pattern(src, 32, 32, 10);
  WritePpm(src, P("s.ppm"));
  ASSERT_EQ(Sh("ppmtowinicon " + P("s.ppm") + " > " + P("a.ico") + " 2>/dev/null"), 0);
  Bytes b = ReadFile(P("a.ico"));
  b[2] = 2;
  b[6 + 4] = 7;  // hot spot x
  b[6 + 6] = 9;  // hot spot y
  WriteFile(P("a.cur"), b);
  vx::TBitmap bmp;
  vx::TVexoraIO io;
  io.SetAttachedBitmap(&bmp);
  io.LoadFromFile(P("a.cur"));
  ASSERT_FALSE(io.Aborting()) << io.LastError();
  EXPECT_EQ(io.IOParams().CUR_XHotSpot, 7);
  EXPECT_EQ(io.IOParams().CUR_YHotSpot, 9);
  EXPECT_TRUE(OurRGB(bmp) == OurRGB(src));
  vx::TMemoryStream ms;
  ms.LoadFromFile(P("a.cur"));
  EXPECT_EQ(vx::FindStreamFormat(&ms), vx::ioCUR);
}

// A 24-bit icon entry, assembled from the rows netpbm writes for a 24-bit BMP:
// the info header with the height doubled, the rows, an empty AND mask.
TEST_F(PeerDecode, TwentyFourBitIconEntry) {
  vx::TBitmap src;
  Pattern(src, 16, 16);
  WritePpm(src, P("s.ppm"));
  ASSERT_EQ(Sh("ppmtobmp -bpp 24 " + P("s.ppm") + " > " + P("s.bmp") + " 2>/dev/null"), 0);
  Bytes bmp = ReadFile(P("s.bmp"));
  uint32_t off = bmp[10] | bmp[11] << 8;
  Bytes dib(bmp.begin() + 14, bmp.begin() + 54);
  Set32(dib, 8, 32);
  dib.insert(dib.end(), bmp.begin() + off, bmp.end());
  dib.insert(dib.end(), 16 * 4, 0);
  Bytes ico = {0, 0, 1, 0, 1, 0, 16, 16, 0, 0, 1, 0, 24, 0};
  Put32(ico, static_cast<uint32_t>(dib.size()));
  Put32(ico, 22);
  ico.insert(ico.end(), dib.begin(), dib.end());
  WriteFile(P("a.ico"), ico);
  Loaded L;
  Load(P("a.ico"), L);
  ASSERT_FALSE(L.aborting) << L.reason;
  EXPECT_EQ(L.pal, 0);
  EXPECT_TRUE(OurRGB(L.bmp) == OurRGB(src));
  EXPECT_TRUE(PeerRGB(P("a.ico")) == OurRGB(src));
}

// Several entries: the index picks one, 0 bytes of size mean 256, and an
// index past the end reads nothing.
TEST_F(PeerDecode, IconEntriesByIndex) {
  vx::TBitmap a, b;
  Pattern(a, 16, 16, 5);
  Pattern(b, 48, 48, 0);
  WritePpm(a, P("a.ppm"));
  WritePpm(b, P("b.ppm"));
  ASSERT_EQ(Sh(std::string(IM()) + " " + P("a.ppm") + " " + P("b.ppm") + " ICO:" + P("m.ico")), 0);
  Loaded L0, L1, L2;
  Load(P("m.ico"), L0, false, 0);
  Load(P("m.ico"), L1, false, 1);
  Load(P("m.ico"), L2, false, 2);
  ASSERT_FALSE(L0.aborting || L1.aborting) << L0.reason << L1.reason;
  EXPECT_TRUE(OurRGB(L0.bmp) == OurRGB(a));
  EXPECT_TRUE(OurRGB(L1.bmp) == OurRGB(b));
  EXPECT_FALSE(L2.aborting);
  EXPECT_TRUE(L2.bmp.Empty());
}

// 256-pixel icon entries are stored as PNG: they decode through the PNG
// adapter, or fail cleanly while it is not there.
TEST_F(PeerDecode, PngIconEntries) {
  vx::TBitmap src;
  Pattern(src, 256, 256);
  WritePpm(src, P("s.ppm"));
  ASSERT_EQ(Sh(std::string(IM()) + " " + P("s.ppm") + " ICO:" + P("big.ico")), 0);
  Loaded L;
  Load(P("big.ico"), L);
  vx::TMemoryStream ms;
  ms.LoadFromFile(P("big.ico"));
  Bytes b = ReadFile(P("big.ico"));
  uint32_t off = b[18] | b[19] << 8 | b[20] << 16 | uint32_t(b[21]) << 24;
  ms.SetPosition(off);
  ASSERT_EQ(b[off + 1], 'P');
  if (!vx::IsPNGStream(&ms)) {
    EXPECT_TRUE(L.aborting);
    return;
  }
  ASSERT_FALSE(L.aborting) << L.reason;
  EXPECT_TRUE(OurRGB(L.bmp) == OurRGB(src));
}

// 4-bit channels: the peers widen by a plain shift (white reads 240); this
// reader replicates the high bits so the full range is kept (white is 255).
TEST_F(PeerDecode, FourBitChannelsWidenToFullRange) {
  vx::TBitmap src;
  Pattern(src, 21, 9);
  WritePpm(src, P("s.ppm"));
  ASSERT_EQ(Sh("ffmpeg -v error -y -i " + P("s.ppm") + " -pix_fmt rgb444le " + P("a.bmp")), 0);
  Bytes peer = PeerRGB(P("a.bmp"));
  for (auto& v : peer) v = static_cast<uint8_t>((v & 0xF0) | (v >> 4));
  Loaded L;
  Load(P("a.bmp"), L);
  ASSERT_FALSE(L.aborting) << L.reason;
  EXPECT_TRUE(OurRGB(L.bmp) == peer);
  // white from the source stays white
  vx::TBitmap w(3, 1);
  w.Fill(vx::clWhite);
  WritePpm(w, P("w.ppm"));
  ASSERT_EQ(Sh("ffmpeg -v error -y -i " + P("w.ppm") + " -pix_fmt rgb444le " + P("w.bmp")), 0);
  Loaded W;
  Load(P("w.bmp"), W);
  EXPECT_EQ(OurRGB(W.bmp), Bytes(9, 255));
}

// Rows stored top row first (negative height) read top-down, as every peer does.
TEST_F(PeerDecode, TopDownBmp) {
  vx::TBitmap src;
  Pattern(src, 19, 11);
  WritePpm(src, P("s.ppm"));
  ASSERT_EQ(Sh("pamflip -tb " + P("s.ppm") + " | ppmtobmp -bpp 24 > " + P("f.bmp") + " 2>/dev/null"), 0);
  Bytes b = ReadFile(P("f.bmp"));
  Set32(b, 22, static_cast<uint32_t>(-11));
  WriteFile(P("t.bmp"), b);
  Loaded L;
  Load(P("t.bmp"), L);
  ASSERT_FALSE(L.aborting) << L.reason;
  EXPECT_EQ(L.bmp.Height(), 11);
  EXPECT_TRUE(OurRGB(L.bmp) == OurRGB(src));
  EXPECT_TRUE(PeerRGB(P("t.bmp")) == OurRGB(src));
}

}  // namespace
