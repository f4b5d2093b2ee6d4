#include <gtest/gtest.h>

#include <cstring>

#include "PrimTestUtil.h"
#include <vexora/imaging/DibDecode.h>
#include <vexora/imaging/Primitives.h>

using namespace vx;
using namespace vx::algo;

namespace {

TRGB Px(TBitmap& b, int x, int y) { return reinterpret_cast<TRGB*>(b.Scanline(y))[x]; }
bool Bit(TBitmap& b, int x, int y) { return (b.Scanline(y)[x >> 3] >> (7 - (x & 7))) & 1; }

void Put32(std::vector<uint8_t>& v, size_t at, uint32_t x) {
  for (int i = 0; i < 4; ++i) v[at + i] = static_cast<uint8_t>(x >> (8 * i));
}

std::vector<uint8_t> Header(int w, int h, int bits, uint32_t comp, uint32_t clrUsed = 0) {
  std::vector<uint8_t> v(40, 0);
  Put32(v, 0, 40);
  Put32(v, 4, static_cast<uint32_t>(w));
  Put32(v, 8, static_cast<uint32_t>(h));
  v[12] = 1;
  v[14] = static_cast<uint8_t>(bits);
  Put32(v, 16, comp);
  Put32(v, 32, clrUsed);
  return v;
}

int Decode(const std::vector<uint8_t>& dib, TBitmap& b) { return CopyDIB2Bitmap(dib.data(), dib.size(), &b); }

}  // namespace

TEST(CopyDIB2Bitmap, RoundTripsPackedBlocks) {
  for (TPixelFormat pf : {pf24bit, pf1bit}) {
    TBitmap a(21, 9, pf), b;
    vxtest::FillRandom(a, 3);
    // Padding bits of 1-bit rows are not part of the picture.
    if (pf == pf1bit)
      for (int y = 0; y < 9; ++y) a.Scanline(y)[2] &= 0xF8;
    HGLOBAL g = CopyBitmaptoDIB(&a, Rect(0, 0, 21, 9));
    ASSERT_NE(g, 0u);
    EXPECT_EQ(CopyDIB2Bitmap(g, &b), pf == pf1bit ? 1 : 24);
    GlobalFree(g);
    ASSERT_EQ(b.PixelFormat(), pf);
    for (int y = 0; y < 9; ++y)
      ASSERT_EQ(0, std::memcmp(a.Scanline(y), b.Scanline(y), pf == pf1bit ? 3 : 63)) << y;
  }
}

TEST(CopyDIB2Bitmap, ReadsWhatImageMagickWrites) {
  auto dir = vxtest::ScratchDir("dibdec");
  // Channels narrower than 8 bits are shifted up without repeating their
  // high bits (5-bit 31 is 248), where the peer repeats them: compare the
  // stored bits only.
  struct Case {
    const char* name;
    const char* args;
    uint8_t keep[3];  // r, g, b
  } cases[] = {
      {"p4", "-colors 16 -type Palette -compress None BMP3:", {255, 255, 255}},
      {"p8", "-colors 200 -type Palette -compress None BMP3:", {255, 255, 255}},
      {"r8", "-colors 200 -type Palette -compress RLE BMP3:", {255, 255, 255}},
      {"c24", "-type TrueColor BMP3:", {255, 255, 255}},
      {"c565", "-define bmp:subtype=RGB565 BMP:", {0xF8, 0xFC, 0xF8}},
      {"c555", "-define bmp:subtype=RGB555 BMP:", {0xF8, 0xF8, 0xF8}},
      {"c32", "-alpha set -define bmp:subtype=ARGB8888 BMP:", {255, 255, 255}},
      {"m1", "-monochrome -type Bilevel BMP3:", {255, 255, 255}},
  };
  for (const Case& c : cases) {
    const auto path = dir / (std::string(c.name) + ".bmp");
    int rc = 0;
    vxtest::RunCapture(std::string("convert-im6.q16 -size 23x9 plasma:fractal -seed 4 ") + c.args + path.string() +
                           " 2>/dev/null",
                       &rc);
    ASSERT_EQ(rc, 0) << c.name;
    auto file = vxtest::ReadFile(path);
    ASSERT_GT(file.size(), 54u);
    std::vector<uint8_t> dib(file.begin() + 14, file.end());
    auto rgb = vxtest::RunCapture("convert-im6.q16 " + path.string() + " -depth 8 rgb:- 2>/dev/null", &rc);
    ASSERT_EQ(rc, 0);
    ASSERT_EQ(rgb.size(), 23u * 9 * 3) << c.name;
    TBitmap b;
    int bits = Decode(dib, b);
    ASSERT_EQ(b.Width(), 23) << c.name;
    ASSERT_EQ(b.Height(), 9);
    if (bits == 1) {
      ASSERT_EQ(b.PixelFormat(), pf1bit);
      const bool firstWhite = dib[40] == 255;  // the table's colours are not applied
      for (int y = 0; y < 9; ++y)
        for (int x = 0; x < 23; ++x) ASSERT_EQ(Bit(b, x, y), (rgb[3 * (y * 23 + x)] == 255) != firstWhite);
      continue;
    }
    for (int y = 0; y < 9; ++y)
      for (int x = 0; x < 23; ++x) {
        const uint8_t* e = &rgb[3 * (y * 23 + x)];
        ASSERT_EQ(Px(b, x, y), CreateRGB(e[0] & c.keep[0], e[1] & c.keep[1], e[2] & c.keep[2]))
            << c.name << " " << x << "," << y;
      }
  }
  std::filesystem::remove_all(dir);
}

TEST(CopyDIB2Bitmap, SmallCasesOfEachDepth) {
  TBitmap b;
  // 16-bit, compression 0: 0x7FFF is (248, 248, 248).
  auto d = Header(1, 1, 16, 0);
  d.insert(d.end(), {0xFF, 0x7F, 0, 0});
  EXPECT_EQ(Decode(d, b), 16);
  EXPECT_EQ(Px(b, 0, 0), CreateRGB(248, 248, 248));
  // 8-bit with two colours used: pixels right after the two entries; index 7 is past the table.
  d = Header(3, 1, 8, 0, 2);
  d.insert(d.end(), {10, 20, 30, 0, 40, 50, 60, 0, 1, 0, 7, 0});
  Decode(d, b);
  EXPECT_EQ(Px(b, 0, 0), CreateRGB(60, 50, 40));
  EXPECT_EQ(Px(b, 1, 0), CreateRGB(30, 20, 10));
  EXPECT_EQ(Px(b, 2, 0), CreateRGB(0, 0, 0));
  // 4-bit, five pixels: the last byte's low nibble is ignored.
  d = Header(5, 1, 4, 0, 3);
  d.insert(d.end(), {0, 0, 0, 0, 255, 255, 255, 0, 0, 0, 255, 0, 0x12, 0x10, 0x2F, 0});
  Decode(d, b);
  EXPECT_EQ(Px(b, 0, 0), CreateRGB(255, 255, 255));
  EXPECT_EQ(Px(b, 1, 0), CreateRGB(255, 0, 0));
  EXPECT_EQ(Px(b, 2, 0), CreateRGB(255, 255, 255));
  EXPECT_EQ(Px(b, 3, 0), CreateRGB(0, 0, 0));
  EXPECT_EQ(Px(b, 4, 0), CreateRGB(255, 0, 0));
  // 1-bit whose table is white, black keeps its bits.
  d = Header(2, 1, 1, 0);
  d.insert(d.end(), {255, 255, 255, 0, 0, 0, 0, 0, 0x80, 0, 0, 0});
  EXPECT_EQ(Decode(d, b), 1);
  EXPECT_TRUE(Bit(b, 0, 0));
  EXPECT_FALSE(Bit(b, 1, 0));
}

TEST(CopyDIB2Bitmap, TopDownRowsAndRunLengths) {
  TBitmap b;
  // 24-bit, 1 × 2, height −2: the first stored row is the top one.
  auto d = Header(1, -2, 24, 0);
  d.insert(d.end(), {1, 2, 3, 0, 4, 5, 6, 0});
  Decode(d, b);
  ASSERT_EQ(b.Height(), 2);
  EXPECT_EQ(Px(b, 0, 0), CreateRGB(3, 2, 1));
  EXPECT_EQ(Px(b, 0, 1), CreateRGB(6, 5, 4));
  // RLE4, 5 × 2: a run, end of line, an absolute run of 3, end of bitmap.
  d = Header(5, 2, 4, 2, 2);
  d.insert(d.end(), {0, 0, 0, 0, 9, 9, 9, 0});
  d.insert(d.end(), {5, 0x10, 0, 0, 0, 3, 0x11, 0x10, 0, 1});
  Decode(d, b);
  const TRGB k = CreateRGB(0, 0, 0), g = CreateRGB(9, 9, 9);
  const TRGB bottom[5] = {g, k, g, k, g}, top[5] = {g, g, g, k, k};
  for (int x = 0; x < 5; ++x) {
    EXPECT_EQ(Px(b, x, 1), bottom[x]) << x;
    EXPECT_EQ(Px(b, x, 0), top[x]) << x;
  }
  // RLE8 runs far past the row and deltas far off the picture are dropped.
  d = Header(4, 2, 8, 1, 1);
  d.insert(d.end(), {7, 7, 7, 0});
  d.insert(d.end(), {255, 0, 0, 2, 200, 200, 3, 0});
  Decode(d, b);
  EXPECT_EQ(Px(b, 3, 1), CreateRGB(7, 7, 7));
}

TEST(CopyDIB2Bitmap, HostileHeadersNeverReadOutside) {
  TBitmap b;
  std::vector<uint8_t> tiny(20, 0);
  EXPECT_EQ(Decode(tiny, b), 0);
  // A gigapixel claim on a 44-byte block is refused without allocating.
  auto d = Header(100000, 100000, 24, 0);
  d.resize(44);
  EXPECT_EQ(Decode(d, b), 0);
  EXPECT_TRUE(b.Empty());
  // A truncated block decodes what it holds; the rest stays black.
  d = Header(2, 2, 24, 0);
  d.insert(d.end(), {1, 2, 3, 4, 5, 6, 0, 0, 9});
  EXPECT_EQ(Decode(d, b), 24);
  EXPECT_EQ(Px(b, 0, 1), CreateRGB(3, 2, 1));
  EXPECT_EQ(Px(b, 0, 0), CreateRGB(0, 0, 9));
  EXPECT_EQ(Px(b, 1, 0), CreateRGB(0, 0, 0));
  // A colour count far beyond the block: the five stored entries are used,
  // the pixels (past the block) read as index 0.
  d = Header(3, 3, 8, 0, 0xFFFFFFFF);
  d.resize(60, 1);
  Decode(d, b);
  EXPECT_EQ(Px(b, 2, 2), CreateRGB(1, 1, 1));
  // Header size beyond the block.
  d = Header(3, 3, 8, 0);
  Put32(d, 0, 4000);
  EXPECT_EQ(Decode(d, b), 0);
  // Height of INT_MIN.
  d = Header(1, 0, 24, 0);
  Put32(d, 8, 0x80000000u);
  Decode(d, b);
}

TEST(YUV, ConversionAndPackedLayouts) {
  TRGB c;
  YUV2RGB(16, 128, 128, c);
  EXPECT_EQ(c, CreateRGB(0, 0, 0));
  YUV2RGB(235, 128, 128, c);
  EXPECT_EQ(c, CreateRGB(255, 255, 255));

  // Eight pixels with distinct Y; U, V per pair or group as each layout shares them.
  const int Y[8] = {30, 60, 90, 120, 150, 180, 210, 235};
  const int U[8] = {90, 100, 110, 120, 140, 150, 160, 170};
  const int V[8] = {200, 190, 180, 170, 60, 50, 40, 30};
  auto expect = [&](TBitmap& b, int row, int x, int y, int u, int v, const char* what) {
    TRGB e;
    YUV2RGB(y, u, v, e);
    EXPECT_EQ(Px(b, x, row), e) << what << " pixel " << x;
  };
  struct Packed {
    uint32_t code;
    const char* name;
    int group;
  };
  for (Packed p : {Packed{FourCC('Y', 'U', 'Y', '2'), "YUY2", 2}, Packed{FourCC('U', 'Y', 'V', 'Y'), "UYVY", 2},
                   Packed{FourCC('Y', 'V', 'Y', 'U'), "YVYU", 2}, Packed{FourCC('I', 'Y', 'U', '2'), "IYU2", 1},
                   Packed{FourCC('I', 'Y', 'U', '1'), "IYU1", 4}, Packed{FourCC('Y', '2', '1', '1'), "Y211", 4},
                   Packed{FourCC('Y', '4', '1', 'P'), "Y41P", 8}, Packed{FourCC('c', 'y', 'u', 'v'), "cyuv", 2}}) {
    std::vector<uint8_t> row;
    const std::string n = p.name;
    for (int g = 0; g < 8 / p.group; ++g) {
      const int* y = Y + g * p.group;
      const int u = U[g * p.group], v = V[g * p.group];
      if (n == "YUY2") row.insert(row.end(), {uint8_t(y[0]), uint8_t(u), uint8_t(y[1]), uint8_t(v)});
      if (n == "UYVY" || n == "cyuv") row.insert(row.end(), {uint8_t(u), uint8_t(y[0]), uint8_t(v), uint8_t(y[1])});
      if (n == "YVYU") row.insert(row.end(), {uint8_t(y[0]), uint8_t(v), uint8_t(y[1]), uint8_t(u)});
      if (n == "IYU2") row.insert(row.end(), {uint8_t(u), uint8_t(y[0]), uint8_t(v)});
      if (n == "IYU1")
        row.insert(row.end(), {uint8_t(u), uint8_t(y[0]), uint8_t(y[1]), uint8_t(v), uint8_t(y[2]), uint8_t(y[3])});
      if (n == "Y211") row.insert(row.end(), {uint8_t(y[0]), uint8_t(u), uint8_t(y[2]), uint8_t(v)});
      if (n == "Y41P")
        row.insert(row.end(), {uint8_t(U[0]), uint8_t(y[0]), uint8_t(V[0]), uint8_t(y[1]), uint8_t(U[4]), uint8_t(y[2]),
                               uint8_t(V[4]), uint8_t(y[3]), uint8_t(y[4]), uint8_t(y[5]), uint8_t(y[6]),
                               uint8_t(y[7])});
    }
    // Two rows: the first as given, the second all black (Y 16).
    std::vector<uint8_t> frame = row;
    for (size_t i = 0; i < row.size(); ++i) frame.push_back(n == "IYU2" && i % 3 != 1 ? 128 : row[i]);
    auto hdr = Header(8, 2, 16, p.code);
    TBitmap b;
    EXPECT_EQ(CopyDIB2Bitmap(hdr.data(), hdr.size(), &b, frame.data(), frame.size()), 16);
    ASSERT_EQ(b.Width(), 8);
    // Positive heights are top-down for these codes, except for cyuv and Y41P.
    const int first = (n == "cyuv" || n == "Y41P") ? 1 : 0;
    for (int x = 0; x < 8; ++x) {
      int y = Y[x], u = U[x - x % p.group], v = V[x - x % p.group];
      if (n == "Y211") y = Y[x - x % 2];
      if (n == "Y41P") u = U[x < 4 ? 0 : 4], v = V[x < 4 ? 0 : 4];
      expect(b, first, x, y, u, v, p.name);
    }
  }
}

TEST(YUV, PlanarLayoutsAndClj) {
  const int w = 8, h = 4;
  for (const char* name : {"I420", "YV12", "YVU9"}) {
    const int f = std::string(name) == "YVU9" ? 4 : 2;
    const int cw = w / f, ch = h / f;
    std::vector<uint8_t> frame(static_cast<size_t>(w * h + 2 * cw * ch));
    for (int i = 0; i < w * h; ++i) frame[static_cast<size_t>(i)] = static_cast<uint8_t>(20 + 7 * i);
    uint8_t* first = frame.data() + w * h;
    uint8_t* second = first + cw * ch;
    for (int i = 0; i < cw * ch; ++i) {
      first[i] = static_cast<uint8_t>(60 + 17 * i);
      second[i] = static_cast<uint8_t>(200 - 13 * i);
    }
    const bool uFirst = std::string(name) == "I420";
    const uint8_t* U = uFirst ? first : second;
    const uint8_t* V = uFirst ? second : first;
    auto hdr = Header(w, h, 12, FourCC(name[0], name[1], name[2], name[3]));
    TBitmap b;
    CopyDIB2Bitmap(hdr.data(), hdr.size(), &b, frame.data(), frame.size());
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        TRGB e;
        const int ci = (y / f) * cw + x / f;
        YUV2RGB(frame[static_cast<size_t>(y * w + x)], U[ci], V[ci], e);
        ASSERT_EQ(Px(b, x, y), e) << name << " " << x << "," << y;
      }
    // Half a frame: no read past it, the missing part decodes as zero bytes.
    CopyDIB2Bitmap(hdr.data(), hdr.size(), &b, frame.data(), frame.size() / 2);
  }
  // CLJR: one word per four pixels, fields scaled to 8 bits.
  const uint32_t word = 40u | (20u << 6) | (5u << 12) | (10u << 17) | (20u << 22) | (31u << 27);
  std::vector<uint8_t> frame(4);
  for (int i = 0; i < 4; ++i) frame[static_cast<size_t>(i)] = static_cast<uint8_t>(word >> (8 * i));
  auto hdr = Header(4, 1, 8, FourCC('C', 'L', 'J', 'R'));
  TBitmap b;
  CopyDIB2Bitmap(hdr.data(), hdr.size(), &b, frame.data(), frame.size());
  const int ys[4] = {5, 10, 20, 31};
  for (int x = 0; x < 4; ++x) {
    TRGB e;
    YUV2RGB(ys[x] << 3, 20 << 2, 40 << 2, e);
    EXPECT_EQ(Px(b, x, 0), e);
  }
}

TEST(YUV, AgreesWithFfmpegOnYuy2AndI420) {
  auto dir = vxtest::ScratchDir("yuv");
  int rc = 0;
  vxtest::RunCapture("convert-im6.q16 -size 16x8 plasma:fractal -seed 2 " + (dir / "s.ppm").string() + " 2>/dev/null", &rc);
  ASSERT_EQ(rc, 0);
  for (auto [pix, code] : {std::pair{"yuyv422", FourCC('Y', 'U', 'Y', '2')}, {"yuv420p", FourCC('I', '4', '2', '0')}}) {
    const auto raw = dir / (std::string(pix) + ".yuv");
    const std::string base = "ffmpeg -loglevel error -y -i " + (dir / "s.ppm").string();
    vxtest::RunCapture(base + " -f rawvideo -pix_fmt " + pix + " " + raw.string(), &rc);
    ASSERT_EQ(rc, 0);
    auto yuv = vxtest::ReadFile(raw);
    // The peer's own decode of the same bytes.
    auto rgb = vxtest::RunCapture("ffmpeg -loglevel error -f rawvideo -pix_fmt " + std::string(pix) +
                                      " -s 16x8 -i " + raw.string() + " -f rawvideo -pix_fmt rgb24 -",
                                  &rc);
    ASSERT_EQ(rc, 0);
    ASSERT_EQ(rgb.size(), 16u * 8 * 3);
    auto hdr = Header(16, 8, 16, code);
    TBitmap b;
    CopyDIB2Bitmap(hdr.data(), hdr.size(), &b, yuv.data(), yuv.size());
    int worst = 0;
    for (int y = 0; y < 8; ++y)
      for (int x = 0; x < 16; ++x) {
        TRGB p = Px(b, x, y);
        const uint8_t* e = &rgb[3 * (y * 16 + x)];
        worst = std::max({worst, std::abs(p.r - e[0]), std::abs(p.g - e[1]), std::abs(p.b - e[2])});
      }
    EXPECT_LE(worst, 3) << pix;
  }
  std::filesystem::remove_all(dir);
}

// A header's bit count says nothing about what a four-character-code decoder
// writes: a 1-bit (or 4-bit) count with a YUV layout must still give a 24-bit
// picture, the same one as the usual 16-bit count, and never a 1-bit bitmap
// the decoder writes three bytes per pixel into.
TEST(CopyDIB2Bitmap, FourCCFramesAre24BitWhateverTheBitCount) {
  const uint32_t codes[] = {FourCC('U', 'Y', 'V', 'Y'), FourCC('c', 'y', 'u', 'v'), FourCC('Y', '4', '1', 'P'),
                            FourCC('C', 'L', 'J', 'R'), FourCC('Y', 'U', 'Y', '2'), FourCC('I', '4', '2', '0'),
                            FourCC('Y', 'V', 'U', '9'), FourCC('I', 'Y', 'U', '2')};
  const int w = 64, h = 6;
  std::vector<uint8_t> frame(static_cast<size_t>(w) * h * 3);
  for (size_t i = 0; i < frame.size(); ++i) frame[i] = static_cast<uint8_t>(i * 37 + 11);
  for (uint32_t code : codes) {
    TBitmap want;
    ASSERT_EQ(CopyDIB2Bitmap(Header(w, h, 16, code).data(), 40, &want, frame.data(), frame.size()), 16);
    ASSERT_EQ(want.PixelFormat(), pf24bit);
    for (int bits : {1, 4, 0}) {
      TBitmap b;
      const auto hdr = Header(w, h, bits, code);
      CopyDIB2Bitmap(hdr.data(), hdr.size(), &b, frame.data(), frame.size());
      ASSERT_EQ(b.PixelFormat(), pf24bit) << std::hex << code << " bits " << bits;
      ASSERT_EQ(b.Width(), w);
      ASSERT_EQ(b.Height(), h);
      for (int y = 0; y < h; ++y) ASSERT_EQ(0, std::memcmp(b.Scanline(y), want.Scanline(y), w * 3)) << y;
      // The header alone, the data after it (the clipboard's layout).
      std::vector<uint8_t> packed = hdr;
      packed.insert(packed.end(), frame.begin(), frame.begin() + 2);
      TBitmap c;
      CopyDIB2Bitmap(packed.data(), packed.size(), &c);
      EXPECT_EQ(c.PixelFormat(), pf24bit);
    }
    // A decoder handed a bitmap that is not 24-bit writes nothing.
    TBitmap mono(w, h, pf1bit);
    std::memset(mono.Scanline(0), 0x5A, mono.RowLen());
    CopyUYVYToBitmap(frame.data(), frame.size(), &mono, true);
    CopyCLJRToBitmap(frame.data(), frame.size(), &mono, true);
    CopyI420ToBitmap(frame.data(), frame.size(), &mono, true);
    EXPECT_EQ(mono.Scanline(0)[0], 0x5A);
  }
}
