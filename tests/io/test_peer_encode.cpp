// Our BMP and PCX files read back by ImageMagick and netpbm with the same
// pixels; BMP → PCX → BMP is lossless.
#include "IoTestUtil.h"
#include <vexora/imaging/NeuQuant.h>

using namespace vxt;

namespace {

class PeerEncode : public TempDirTest {
 protected:
  // Saves bmp with the given settings, returns the file name.
  std::string Save(vx::TBitmap& bmp, const std::string& name, void (*set)(vx::TIOParamsVals&)) {
    vx::TVexoraIO io;
    io.SetAttachedBitmap(&bmp);
    io.IOParams().DpiX = io.IOParams().DpiY = 72;
    if (set) set(io.IOParams());
    io.SaveToFile(P(name));
    EXPECT_FALSE(io.Aborting()) << io.LastError();
    return P(name);
  }
};

struct EncCase {
  const char* name;
  const char* file;
  void (*set)(vx::TIOParamsVals&);
  int colours;      // source colours (0 many)
  bool mono;        // black-and-white 1-bit source
  bool exact;       // the file holds the source pixels exactly
  const char* netpbm;  // netpbm reader
  // ImageMagick 6 reads 1-bit PCX with bit 1 as black, unlike netpbm, Pillow
  // and ffmpeg (and this reader); it is not asked about those files.
  bool askImageMagick = true;
  bool askPillow = false;
};

TEST_F(PeerEncode, PeersReadOurFiles) {
  const EncCase cases[] = {
      {"BMP 24-bit V3", "a.bmp", nullptr, 0, false, true, "bmptopnm"},
      {"BMP 24-bit OS/2 1.x", "a.bmp", [](vx::TIOParamsVals& p) { p.BMP_Version = vx::ioBMP_BMOS2V1; }, 0, false,
       true, "bmptopnm"},
      {"BMP 24-bit 64-byte header", "a.bmp", [](vx::TIOParamsVals& p) { p.BMP_Version = vx::ioBMP_BMOS2V2; }, 0,
       false, true, nullptr},
      {"BMP 1-bit", "a.bmp", [](vx::TIOParamsVals& p) { p.BitsPerSample = 1; p.SamplesPerPixel = 1; }, 0, true, true,
       "bmptopnm"},
      {"BMP 8-bit", "a.bmp", [](vx::TIOParamsVals& p) { p.SamplesPerPixel = 1; }, 60, false, true, "bmptopnm"},
      {"BMP 8-bit of many colours", "a.bmp", [](vx::TIOParamsVals& p) { p.SamplesPerPixel = 1; }, 0, false, false,
       "bmptopnm"},
      {"BMP 8-bit RLE", "a.bmp",
       [](vx::TIOParamsVals& p) { p.SamplesPerPixel = 1; p.BMP_Compression = vx::ioBMP_RLE; }, 60, false, true,
       "bmptopnm"},
      {"BMP 4-bit", "a.bmp", [](vx::TIOParamsVals& p) { p.BitsPerSample = 4; p.SamplesPerPixel = 1; }, 12, false,
       true, "bmptopnm"},
      {"BMP 4-bit RLE", "a.bmp",
       [](vx::TIOParamsVals& p) { p.BitsPerSample = 4; p.SamplesPerPixel = 1; p.BMP_Compression = vx::ioBMP_RLE; },
       12, false, true, "bmptopnm"},
      // ImageMagick 6 takes 3-byte palette entries after a 64-byte header and
      // netpbm refuses the header; Pillow reads it as written (4-byte entries).
      {"BMP 8-bit 64-byte header", "a.bmp",
       [](vx::TIOParamsVals& p) { p.SamplesPerPixel = 1; p.BMP_Version = vx::ioBMP_BMOS2V2; }, 60, false, true,
       nullptr, false, true},
      {"BMP 8-bit OS/2 1.x", "a.bmp",
       [](vx::TIOParamsVals& p) { p.SamplesPerPixel = 1; p.BMP_Version = vx::ioBMP_BMOS2V1; }, 60, false, true,
       "bmptopnm"},
      {"PCX 24-bit RLE", "a.pcx", nullptr, 0, false, true, "pcxtoppm"},
      {"PCX 24-bit uncompressed", "a.pcx", [](vx::TIOParamsVals& p) { p.PCX_Compression = vx::ioPCX_UNCOMPRESSED; },
       0, false, true, nullptr},  // pcxtoppm reads RLE only
      {"PCX 1-bit", "a.pcx", [](vx::TIOParamsVals& p) { p.BitsPerSample = 1; p.SamplesPerPixel = 1; }, 0, true, true,
       "pcxtoppm", false},
      {"PCX 8-bit", "a.pcx", [](vx::TIOParamsVals& p) { p.SamplesPerPixel = 1; }, 60, false, true, "pcxtoppm"},
      {"PCX 4-bit", "a.pcx", [](vx::TIOParamsVals& p) { p.BitsPerSample = 4; p.SamplesPerPixel = 1; }, 12, false,
       true, "pcxtoppm"},
      {"BMP 1-bit of a two-colour picture", "a.bmp",
       [](vx::TIOParamsVals& p) { p.BitsPerSample = 1; p.SamplesPerPixel = 1; }, 2, false, true, "bmptopnm"},
      {"PCX 15-bit depth falls back to 24", "a.pcx", [](vx::TIOParamsVals& p) { p.BitsPerSample = 5; }, 0, false,
       true, "pcxtoppm"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    for (int w : {1, 2, 37, 300}) {
      SCOPED_TRACE(w);
      const int h = 5;
      vx::TBitmap src;
      Pattern(src, w < 2 ? 2 : w, h, c.colours);
      if (w == 1) src.SetWidth(1);
      if (c.mono) {
        src.SetPixelFormat(vx::pf1bit);
        for (int y = 0; y < h; ++y)
          for (int x = 0; x < src.Width(); ++x) src.SetPixel(x, y, ((x + y) % 3) ? vx::clWhite : vx::clBlack);
      }
      std::string f = Save(src, c.file, c.set);
      Loaded L;
      Load(f, L);
      ASSERT_FALSE(L.aborting) << L.reason;
      Bytes ours = OurRGB(L.bmp);
      if (c.exact) {
        EXPECT_TRUE(ours == OurRGB(src));
      }
      if (c.askImageMagick) {
        EXPECT_TRUE(PeerRGB(f) == ours) << "ImageMagick";
      }
      if (c.askPillow) {
        EXPECT_TRUE(ShOut("/usr/bin/python3 -c \"import sys; from PIL import Image; "
                          "sys.stdout.buffer.write(Image.open('" + f + "').convert('RGB').tobytes())\"") == ours)
            << "Pillow";
      }
      if (c.netpbm) {
        Pnm n = ParsePnm(ShOut(std::string(c.netpbm) + " " + f + " 2>/dev/null"));
        EXPECT_EQ(n.w, src.Width());
        EXPECT_TRUE(n.rgb == ours) << c.netpbm;
      }
    }
  }
}

TEST_F(PeerEncode, BmpFileSizeFieldAndPaletteZeroFill) {
  vx::TBitmap src;
  Pattern(src, 10, 4, 3);
  std::string f = Save(src, "a.bmp", [](vx::TIOParamsVals& p) { p.SamplesPerPixel = 1; });
  Bytes b = ReadFile(f);
  ASSERT_GT(b.size(), 54u);
  EXPECT_EQ(b[2] | b[3] << 8 | b[4] << 16 | uint32_t(b[5]) << 24, b.size());
  uint32_t off = b[10] | b[11] << 8;
  EXPECT_EQ(off, 14u + 40u + 256u * 4u);
  // Palette entries the quantizer did not fill are written as zeros, in BMP
  // (after the header) and in PCX (after the 0Ch marker at the end).
  vx::TRGB pal[256];
  int used = vx::TVXQuantizer(&src, pal, 0, 256).ColorCount();
  for (int k = used; k < 256; ++k) {
    const uint8_t* e = &b[54 + 4 * static_cast<size_t>(k)];
    EXPECT_EQ(e[0] | e[1] | e[2] | e[3], 0) << k;
  }
  std::string g = Save(src, "a.pcx", [](vx::TIOParamsVals& p) { p.SamplesPerPixel = 1; });
  Bytes c = ReadFile(g);
  ASSERT_GT(c.size(), 769u + 128u);
  EXPECT_EQ(c[c.size() - 769], 0x0C);
  for (int k = used; k < 256; ++k) {
    const uint8_t* e = &c[c.size() - 768 + 3 * static_cast<size_t>(k)];
    EXPECT_EQ(e[0] | e[1] | e[2], 0) << k;
  }
}

TEST_F(PeerEncode, RoundTripBmpPcxBmpIsLossless) {
  vx::TBitmap src;
  Pattern(src, 123, 45);
  std::string a = Save(src, "a.bmp", nullptr);
  vx::TBitmap mid;
  vx::TVexoraIO io;
  io.SetAttachedBitmap(&mid);
  io.LoadFromFile(a);
  io.SaveToFile(P("b.pcx"));
  io.LoadFromFile(P("b.pcx"));
  EXPECT_EQ(io.IOParams().SamplesPerPixel, 3);
  io.SaveToFile(P("c.bmp"));
  ASSERT_FALSE(io.Aborting());
  Loaded L;
  Load(P("c.bmp"), L);
  EXPECT_TRUE(OurRGB(L.bmp) == OurRGB(src));
  EXPECT_TRUE(ReadFile(a) == ReadFile(P("c.bmp")));
}

// The PCX run encoder: 130 equal bytes are runs of 63, 63, 4; a literal of
// C0h or more goes out as a run of one.
TEST_F(PeerEncode, PcxRunEncoding) {
  vx::TBitmap b(130, 1, vx::pf1bit);
  b.Fill(vx::clWhite);
  vx::TMemoryStream ms;
  vx::TIOParamsVals p;
  p.BitsPerSample = 1;
  bool ab = false;
  vx::TProgressRec pr;
  pr.Aborting = &ab;
  // 130 pixels = 17 bytes of FFh: one run of 17, then the pad byte.
  vx::WritePcxStream(&ms, &b, p, pr);
  Bytes d(ms.Memory() + 128, ms.Memory() + ms.Size());
  EXPECT_EQ(d, (Bytes{0xC0 | 17, 0xFF, 0x00}));

  vx::TBitmap c(130, 1, vx::pf24bit);
  c.Fill(vx::RGB2TColor(0xD0, 7, 7));
  vx::TMemoryStream m2;
  vx::TIOParamsVals q;
  vx::WritePcxStream(&m2, &c, q, pr);
  Bytes e(m2.Memory() + 128, m2.Memory() + m2.Size());
  Bytes red = {0xFF, 0xD0, 0xFF, 0xD0, 0xC4, 0xD0};
  ASSERT_GE(e.size(), red.size());
  EXPECT_TRUE(std::equal(red.begin(), red.end(), e.begin()));
  vx::TBitmap one(1, 1, vx::pf24bit);
  one.Fill(vx::RGB2TColor(0xD0, 1, 2));
  vx::TMemoryStream m3;
  vx::WritePcxStream(&m3, &one, q, pr);
  Bytes f(m3.Memory() + 128, m3.Memory() + m3.Size());
  EXPECT_EQ(f, (Bytes{0xC1, 0xD0, 0x00, 0x01, 0x00, 0x02, 0x00}));
}

// RLE rows: a stretch of more than 255 distinct neighbours goes out as
// several literals; a 3-pixel RLE4 literal is 00 03 ab c0 00.
TEST_F(PeerEncode, RleLiteralStretches) {
  vx::TBitmap src(300, 2);
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 300; ++x) src.SetPixel(x, y, vx::RGB2TColor(x % 50 * 5, 255 - x % 50 * 3, y * 100));
  std::string f = Save(src, "a.bmp", [](vx::TIOParamsVals& p) {
    p.SamplesPerPixel = 1;
    p.BMP_Compression = vx::ioBMP_RLE;
  });
  // Reference: the same picture through the same palette, uncompressed.
  std::string u = Save(src, "u.bmp", [](vx::TIOParamsVals& p) { p.SamplesPerPixel = 1; });
  Loaded L, U;
  Load(f, L);
  Load(u, U);
  ASSERT_FALSE(L.aborting || U.aborting);
  const Bytes ref = OurRGB(U.bmp);
  EXPECT_TRUE(OurRGB(L.bmp) == ref);
  EXPECT_TRUE(PeerRGB(f) == ref);
  EXPECT_TRUE(ParsePnm(ShOut("bmptopnm " + f + " 2>/dev/null")).rgb == ref);

  vx::TBitmap three(3, 1);
  three.SetPixel(0, 0, vx::clRed);
  three.SetPixel(1, 0, vx::clLime);
  three.SetPixel(2, 0, vx::clBlue);
  std::string g = Save(three, "b.bmp", [](vx::TIOParamsVals& p) {
    p.BitsPerSample = 4;
    p.SamplesPerPixel = 1;
    p.BMP_Compression = vx::ioBMP_RLE;
  });
  Bytes b = ReadFile(g);
  auto index = [&](uint8_t r, uint8_t gr, uint8_t bl) {
    for (int k = 0; k < 16; ++k) {
      const uint8_t* e = &b[54 + 4 * static_cast<size_t>(k)];
      if (e[0] == bl && e[1] == gr && e[2] == r) return k;
    }
    return -1;
  };
  int a = index(255, 0, 0), bb = index(0, 255, 0), c = index(0, 0, 255);
  ASSERT_TRUE(a >= 0 && bb >= 0 && c >= 0);
  Bytes codes(b.begin() + 54 + 64, b.end());
  // two literal bytes: already even, so no padding byte; then end of row, end of picture
  EXPECT_EQ(codes, (Bytes{0, 3, static_cast<uint8_t>(a << 4 | bb), static_cast<uint8_t>(c << 4), 0, 0, 0, 1}));
  EXPECT_TRUE(PeerRGB(g) == OurRGB(three));
}

// A 1-bit PCX carries the palette black, white in its header.
TEST_F(PeerEncode, PcxOneBitPalette) {
  vx::TBitmap m(9, 2, vx::pf1bit);
  m.SetPixel(0, 0, vx::clWhite);
  std::string f = Save(m, "m.pcx", [](vx::TIOParamsVals& p) { p.BitsPerSample = 1; p.SamplesPerPixel = 1; });
  Bytes b = ReadFile(f);
  EXPECT_EQ(Bytes(b.begin() + 16, b.begin() + 22), (Bytes{0, 0, 0, 255, 255, 255}));
  EXPECT_EQ(b[65], 1);
  EXPECT_EQ(b[66], 2);  // bytes per line, even
  EXPECT_TRUE(ParsePnm(ShOut("pcxtoppm " + f + " 2>/dev/null")).rgb == OurRGB(m));
}

}  // namespace
