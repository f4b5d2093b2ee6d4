// Hostile and unusual files, generated from recipes: truncated data,
// oversized counts, bad offsets, indices past the palette. Each gives the
// aborting flag (or a sane clamp) and never an out-of-bounds access; vexora
// turns them into exit status 1 with one line naming the file.
#include "IoTestUtil.h"

using namespace vxt;

namespace {

// A BMP with a 40-byte header (or HeaderSize bytes, zero-padded) and the
// given palette and pixel bytes.
Bytes MakeBmp(int32_t w, int32_t h, int bits, uint32_t comp, const std::vector<uint32_t>& pal, const Bytes& pixels,
              uint32_t headerSize = 40, const std::vector<uint32_t>& masks = {}) {
  Bytes b = {'B', 'M'};
  uint32_t off = 14 + headerSize + 4 * static_cast<uint32_t>(pal.size());
  if (headerSize == 40) off += 4 * static_cast<uint32_t>(masks.size());
  Put32(b, off + static_cast<uint32_t>(pixels.size()));
  Put32(b, 0);
  Put32(b, off);
  Put32(b, headerSize);
  Put32(b, static_cast<uint32_t>(w));
  Put32(b, static_cast<uint32_t>(h));
  Put16(b, 1);
  Put16(b, static_cast<uint32_t>(bits));
  Put32(b, comp);
  Put32(b, static_cast<uint32_t>(pixels.size()));
  Put32(b, 2835);
  Put32(b, 2835);
  Put32(b, static_cast<uint32_t>(pal.size()));
  Put32(b, 0);
  if (headerSize > 40) {
    size_t at = b.size();
    b.resize(b.size() + headerSize - 40, 0);
    for (size_t k = 0; k < masks.size(); ++k) Set32(b, at + 4 * k, masks[k]);
  } else {
    for (uint32_t m : masks) Put32(b, m);
  }
  for (uint32_t c : pal) Put32(b, c);
  b.insert(b.end(), pixels.begin(), pixels.end());
  return b;
}

struct Read {
  bool aborting = false;
  std::string reason;
  vx::TBitmap bmp;
};

void ReadBmpBytes(const Bytes& b, Read& r) {
  vx::TReadOnlyMemoryStream s(b.data(), b.size());
  vx::TIOParamsVals p;
  vx::TProgressRec pr;
  pr.Aborting = &r.aborting;
  vx::VXClearFailReason();
  vx::BMPReadStream(&s, &r.bmp, 0, p, pr, false);
  r.reason = vx::VXLastFailReason();
}

void ReadPcxBytes(const Bytes& b, Read& r) {
  vx::TReadOnlyMemoryStream s(b.data(), b.size());
  vx::TIOParamsVals p;
  vx::TProgressRec pr;
  pr.Aborting = &r.aborting;
  vx::VXClearFailReason();
  vx::ReadPcxStream(&s, &r.bmp, p, static_cast<int64_t>(b.size()), pr, false);
  r.reason = vx::VXLastFailReason();
}

void ReadIcoBytes(const Bytes& b, Read& r, int index = 0) {
  vx::TReadOnlyMemoryStream s(b.data(), b.size());
  vx::TIOParamsVals p;
  p.ICO_ImageIndex = index;
  vx::TProgressRec pr;
  pr.Aborting = &r.aborting;
  vx::VXClearFailReason();
  vx::ICOReadStream(&s, &r.bmp, p, false, pr);
  r.reason = vx::VXLastFailReason();
}

class Hostile : public TempDirTest {};

TEST_F(Hostile, BmpHeadersCountsAndOffsets) {
  const Bytes px(8, 0);
  struct C {
    const char* name;
    Bytes file;
  } cases[] = {
      {"colours used huge", MakeBmp(4, 2, 8, 0, {}, px)},
      {"header size huge", MakeBmp(4, 2, 24, 0, {}, Bytes(24, 0))},
      {"header size 13", MakeBmp(4, 2, 24, 0, {}, Bytes(24, 0), 13)},
      {"pixel offset past the end", MakeBmp(4, 2, 24, 0, {}, Bytes(24, 0))},
      {"dimensions huge", MakeBmp(0x7FFFFFFF, 0x7FFFFFFF, 24, 0, {}, Bytes(24, 0))},
      {"size overflows 32 bits", MakeBmp(70000, 70000, 24, 0, {}, Bytes(24, 0))},
      {"width zero", MakeBmp(0, 2, 24, 0, {}, Bytes(24, 0))},
      {"bit count 7", MakeBmp(4, 2, 7, 0, {}, Bytes(24, 0))},
      {"RLE8 with 24 bits", MakeBmp(4, 2, 24, 1, {}, Bytes(24, 0))},
      {"unknown compression", MakeBmp(4, 2, 8, 9, std::vector<uint32_t>(256), px)},
      {"pixel rows missing", MakeBmp(64, 64, 24, 0, {}, Bytes(100, 0))},
      {"palette larger than 256", MakeBmp(4, 2, 8, 0, std::vector<uint32_t>(300), px)},
      {"not a BMP", Bytes{'B', 'N', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
  };
  Set32(cases[0].file, 14 + 32, 0x7FFFFFFF);
  Set32(cases[1].file, 14, 0xFFFFFFF0u);
  Set32(cases[3].file, 10, 0x7FFFFFF0);
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    Read r;
    ReadBmpBytes(c.file, r);
    EXPECT_TRUE(r.aborting);
    EXPECT_FALSE(r.reason.empty());
  }
}

TEST_F(Hostile, TruncatedPeerBmpAtEveryStage) {
  vx::TBitmap src;
  Pattern(src, 37, 9, 40);
  WritePpm(src, P("s.ppm"));
  for (const char* kind : {"BMP3:", "BMP:", "BMP2:"}) {
    for (bool rle : {false, true}) {
      SCOPED_TRACE(std::string(kind) + (rle ? " RLE8" : ""));
      ASSERT_EQ(Sh(std::string(IM()) + " " + P("s.ppm") + " -type Palette " + (rle ? "-compress RLE " : "") + kind +
                   P("a.bmp")),
                0);
      Bytes full = ReadFile(P("a.bmp"));
      for (size_t cut : {size_t(1), size_t(10), size_t(14), size_t(20), size_t(60), size_t(200), full.size() - 8}) {
        SCOPED_TRACE(cut);
        Bytes part(full.begin(), full.begin() + static_cast<std::ptrdiff_t>(std::min(cut, full.size())));
        Read r;
        ReadBmpBytes(part, r);
        EXPECT_TRUE(r.aborting);
      }
    }
  }
}

// A few bytes cannot stand for a huge picture: refused before any bitmap is
// allocated (an uncompressed file must hold its rows, RLE data a sane ratio,
// PCX runs at most 63 bytes per two).
TEST_F(Hostile, TinyFilesClaimingHugePictures) {
  Read a;
  ReadBmpBytes(MakeBmp(16000, 16000, 8, 1, std::vector<uint32_t>(2), Bytes{0, 0, 0, 1}), a);
  EXPECT_TRUE(a.aborting);
  EXPECT_TRUE(a.bmp.Empty());
  Read b;
  ReadBmpBytes(MakeBmp(16000, 16000, 24, 0, {}, Bytes(64, 0)), b);
  EXPECT_EQ(b.reason, "truncated");
  EXPECT_TRUE(b.bmp.Empty());
  Bytes pcx(200, 0xFF);
  std::fill(pcx.begin(), pcx.begin() + 128, 0);
  pcx[0] = 10;
  pcx[2] = 1;
  pcx[3] = 8;
  pcx[65] = 3;
  pcx[8] = pcx[9] = pcx[10] = pcx[11] = 0x3F;  // 16192 x 16192
  pcx[66] = 0x40;
  pcx[67] = 0x3F;
  Read c;
  ReadPcxBytes(pcx, c);
  EXPECT_EQ(c.reason, "truncated");
  EXPECT_TRUE(c.bmp.Empty());
}

// Indices past the palette read as black; runs past the row end are cut at
// the picture's edge; a jump past the last row ends the picture.
TEST_F(Hostile, RleIndicesAndRunsAreClamped) {
  const std::vector<uint32_t> pal = {0x00FF0000, 0x0000FF00};  // red, green
  Bytes rle = {3, 1,    // 3 green
               200, 0,  // a run far past the row: cut at width 4
               0, 0,    // end of row
               2, 77,   // index 77: past the palette
               0, 3, 1, 250, 0, 0,  // literal: green, index 250, 0 + pad
               0, 2, 0, 200,        // jump far above the picture: ends it
               9, 9};
  Read r;
  ReadBmpBytes(MakeBmp(4, 2, 8, 1, pal, rle), r);
  ASSERT_FALSE(r.aborting) << r.reason;
  Bytes px = OurRGB(r.bmp);
  // bottom row (row 1): G G G R
  Bytes bottom(px.begin() + 12, px.end());
  EXPECT_EQ(bottom, (Bytes{0, 255, 0, 0, 255, 0, 0, 255, 0, 255, 0, 0}));
  // top row (row 0): black black green black
  Bytes top(px.begin(), px.begin() + 12);
  EXPECT_EQ(top, (Bytes{0, 0, 0, 0, 0, 0, 0, 255, 0, 0, 0, 0}));

  // RLE4 run of alternating nibbles with the second nibble past the palette.
  Read r4;
  ReadBmpBytes(MakeBmp(3, 1, 4, 2, {0x00FFFFFF}, Bytes{3, 0x0F, 0, 1}), r4);
  ASSERT_FALSE(r4.aborting) << r4.reason;
  EXPECT_EQ(OurRGB(r4.bmp), (Bytes{255, 255, 255, 0, 0, 0, 255, 255, 255}));

  // A literal longer than the data is a truncated file.
  Read rt;
  ReadBmpBytes(MakeBmp(8, 1, 8, 1, pal, Bytes{0, 8, 1, 1}), rt);
  EXPECT_TRUE(rt.aborting);
  EXPECT_EQ(rt.reason, "truncated");
}

// Each channel comes from its own mask, whatever its position, widened to
// the full range.
TEST_F(Hostile, BitFieldMasksAnywhere) {
  // 32 bits, channels in the three high bytes (header-held masks, V4 size).
  Bytes px32 = {0x00, 0x30, 0x20, 0x10};
  Read a;
  ReadBmpBytes(MakeBmp(1, 1, 32, 3, {}, px32, 108, {0xFF000000u, 0x00FF0000u, 0x0000FF00u}), a);
  ASSERT_FALSE(a.aborting) << a.reason;
  EXPECT_EQ(OurRGB(a.bmp), (Bytes{0x10, 0x20, 0x30}));
  // 16 bits, 4-4-4 in the high bits, masks after a 40-byte header.
  Bytes px16 = {0xF0, 0x8F};  // 8F F0: r=8, g=F, b=F
  Read b;
  ReadBmpBytes(MakeBmp(1, 1, 16, 3, {}, Bytes{px16[0], px16[1], 0, 0}, 40, {0xF000u, 0x0F00u, 0x00F0u}), b);
  ASSERT_FALSE(b.aborting) << b.reason;
  EXPECT_EQ(OurRGB(b.bmp), (Bytes{0x88, 0xFF, 0xFF}));
  // 5-5-5 default masks: 31 widens to 255, 16 to 132.
  Read c;
  ReadBmpBytes(MakeBmp(2, 1, 16, 0, {}, Bytes{0xFF, 0x7F, 0x10, 0x42}), c);
  ASSERT_FALSE(c.aborting);
  EXPECT_EQ(OurRGB(c.bmp), (Bytes{255, 255, 255, 132, 16 * 8 + 4, 132}));
  // Empty masks give 0, a 1-bit mask 0 or 255.
  Read d;
  ReadBmpBytes(MakeBmp(1, 1, 16, 3, {}, Bytes{0xFF, 0xFF, 0, 0}, 40, {0u, 0x8000u, 0x0001u}), d);
  ASSERT_FALSE(d.aborting);
  EXPECT_EQ(OurRGB(d.bmp), (Bytes{0, 255, 255}));
}

TEST_F(Hostile, Icons) {
  vx::TBitmap src;
  Pattern(src, 16, 16, 2);
  WritePpm(src, P("s.ppm"));
  ASSERT_EQ(Sh("ppmtowinicon " + P("s.ppm") + " > " + P("a.ico") + " 2>/dev/null"), 0);
  Bytes good = ReadFile(P("a.ico"));
  {
    // A directory colour count of 2 on a deeper image: still 24-bit colour.
    vx::TBitmap four;
    Pattern(four, 16, 16, 3);
    WritePpm(four, P("f.ppm"));
    ASSERT_EQ(Sh("ppmtowinicon " + P("f.ppm") + " > " + P("f.ico") + " 2>/dev/null"), 0);
    Bytes f = ReadFile(P("f.ico"));
    f[6 + 2] = 2;
    Read r;
    ReadIcoBytes(f, r);
    ASSERT_FALSE(r.aborting) << r.reason;
    EXPECT_EQ(r.bmp.PixelFormat(), vx::pf24bit);
    EXPECT_TRUE(OurRGB(r.bmp) == OurRGB(four));
  }
  struct C {
    const char* name;
    size_t at;
    uint32_t value;
    int bytes;
  } cases[] = {
      {"image offset past the end", 6 + 12, 0x7FFFFFF0u, 4},
      {"count larger than the file", 4, 0xFFFF, 2},
      {"info header size huge", 22, 0xFFFFFF00u, 4},
      {"width huge", 26, 0x7FFFFFFFu, 4},
      {"bit count 0 and colour count 0", 6 + 6, 0, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Bytes b = good;
    if (c.bytes == 2) {
      b[c.at] = uint8_t(c.value);
      b[c.at + 1] = uint8_t(c.value >> 8);
    } else {
      Set32(b, c.at, c.value);
    }
    if (std::string(c.name).find("bit count 0") != std::string::npos) {
      b[6 + 2] = 0;
      b[22 + 14] = b[22 + 15] = 0;
    }
    Read r;
    ReadIcoBytes(b, r, std::string(c.name).find("count larger") != std::string::npos ? 500 : 0);
    EXPECT_TRUE(r.aborting);
  }
  for (size_t cut : {size_t(3), size_t(10), size_t(30), good.size() / 2}) {
    Read r;
    ReadIcoBytes(Bytes(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(cut)), r);
    EXPECT_TRUE(r.aborting) << cut;
  }
}

TEST_F(Hostile, PcxHeaders) {
  vx::TBitmap src;
  Pattern(src, 20, 6, 40);
  WritePpm(src, P("s.ppm"));
  ASSERT_EQ(Sh("ppmtopcx -8bit " + P("s.ppm") + " > " + P("a8.pcx") + " 2>/dev/null"), 0);
  ASSERT_EQ(Sh("ppmtopcx -24bit " + P("s.ppm") + " > " + P("a24.pcx") + " 2>/dev/null"), 0);
  const Bytes g8 = ReadFile(P("a8.pcx")), g24 = ReadFile(P("a24.pcx"));
  struct C {
    const char* name;
    const Bytes* base;
    size_t at;
    int value;  // -1: cut the file to `at` bytes
    const char* reason;
  } cases[] = {
      {"manufacturer", &g24, 0, 11, "not a PCX file"},
      {"encoding", &g24, 2, 5, "bad PCX header"},
      {"bits per pixel 16", &g24, 3, 16, "bad PCX header"},
      {"xmax < xmin", &g24, 4, 30, "bad PCX window"},
      {"bytes per line below the width", &g24, 66, 4, "bad PCX bytes per line"},
      {"2-bit planar", &g24, 3, 2, "unsupported: 2-bit 3-plane PCX"},
      {"8 bits x 2 planes", &g24, 65, 2, "unsupported: 8-bit 2-plane PCX"},
      {"8-bit file too short for its palette", &g8, 600, -1, "truncated"},
      {"RLE data ends early", &g24, 200, -1, "truncated"},
      {"header only", &g24, 100, -1, "truncated"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Bytes b = *c.base;
    if (c.value < 0)
      b.resize(c.at);
    else
      b[c.at] = static_cast<uint8_t>(c.value);
    Read r;
    ReadPcxBytes(b, r);
    EXPECT_TRUE(r.aborting);
    EXPECT_EQ(r.reason, c.reason);
  }
}

// The length field of a "PCX2" stream header comes from outside: it is
// checked against the stream before the reader is given it.
TEST_F(Hostile, Pcx2HeaderLength) {
  vx::TBitmap src;
  Pattern(src, 9, 4);
  vx::TVexoraIO io;
  io.SetAttachedBitmap(&src);
  io.SetStreamHeaders(true);
  vx::TMemoryStream ms;
  io.SaveToStream(&ms, vx::ioPCX);
  ASSERT_FALSE(io.Aborting());
  Set32(ms.Bytes(), 8, 0x7FFFFFFF);
  ms.SetPosition(0);
  vx::TBitmap out;
  vx::TVexoraIO rd;
  rd.SetAttachedBitmap(&out);
  rd.SetStreamHeaders(true);
  rd.LoadFromStream(&ms);
  EXPECT_TRUE(rd.Aborting());
  EXPECT_TRUE(out.Empty());
}

TEST_F(Hostile, ToolExitsWithOneLineNamingTheFile) {
  Bytes bad = MakeBmp(64, 64, 24, 0, {}, Bytes(100, 0));
  WriteFile(P("trunc.bmp"), bad);
  Bytes pcx(130, 0);
  pcx[0] = 10;
  pcx[3] = 2;
  pcx[65] = 4;
  pcx[8] = 7;
  pcx[66] = 2;
  WriteFile(P("planar.pcx"), pcx);
  WriteFile(P("empty.bmp"), {});
  struct C {
    const char* file;
    const char* reason;
  } cases[] = {
      {"trunc.bmp", "truncated"},
      {"planar.pcx", "unsupported: 2-bit 4-plane PCX"},
      {"empty.bmp", "not a BMP file"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    std::string f = P(c.file);
    int st = Sh(std::string(VX_TOOL_PATH) + " convert " + f + " " + P("out.bmp") + " 2>" + P("err.txt"));
    EXPECT_EQ(st, 1);
    Bytes err = ReadFile(P("err.txt"));
    std::string e(err.begin(), err.end());
    EXPECT_EQ(e, "vexora: " + f + ": " + c.reason + "\n");
    EXPECT_FALSE(vx::FileExists(P("out.bmp")));
  }
}

}  // namespace
