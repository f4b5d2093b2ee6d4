// One pixel limit for every reader: a picture one pixel over it is refused
// before anything of its size is allocated, one at the limit decodes, and
// an application can raise the limit for pictures larger than the default.
// Also the memory bombs that once got their claimed size allocated.
#include "IoTestUtil.h"

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <vexora/codecs/avi/AviFile.h>
#include <vexora/codecs/jpeg/JpegCodec.h>
#include <vexora/codecs/png/PngCodec.h>
#include <vexora/imaging/DibDecode.h>
#include <vexora/imaging/Primitives.h>
#include <vexora/platform/graphics/PixelLimit.h>

using namespace vxt;
using namespace vx;

namespace {

class PixelLimit : public TempDirTest {
 protected:
  void TearDown() override {
    VXSetMaxPixels(0);
    TempDirTest::TearDown();
  }
  // Loads by extension; true when the picture came out whole.
  bool Loads(const std::string& file, int w, int h, std::string* why = nullptr) {
    TBitmap b;
    TVexoraIO io;
    io.SetAttachedBitmap(&b);
    io.LoadFromFile(file);
    if (why) *why = io.LastError();
    return !io.Aborting() && b.Width() == w && b.Height() == h;
  }
};

void PutBE32(Bytes& b, uint32_t v) {
  for (int k = 3; k >= 0; --k) b.push_back(static_cast<uint8_t>(v >> (8 * k)));
}
void PngChunk(Bytes& png, const char* type, const Bytes& data) {
  PutBE32(png, static_cast<uint32_t>(data.size()));
  Bytes td(type, type + 4);
  td.insert(td.end(), data.begin(), data.end());
  png.insert(png.end(), td.begin(), td.end());
  PutBE32(png, static_cast<uint32_t>(crc32(0, td.data(), static_cast<uInt>(td.size()))));
}

}  // namespace

TEST_F(PixelLimit, EveryReaderRefusesOnePixelOverTheLimit) {
  const int w = 40, h = 30;
  ASSERT_EQ(Sh(std::string(IM()) + " -size 40x30 gradient:red-blue " + P("s.ppm")), 0);
  const char* exts[] = {"bmp", "pcx", "gif", "png", "jpg", "tif", "ico"};
  for (const char* e : exts) {
    const std::string f = P(std::string("s.") + e);
    ASSERT_EQ(Sh(std::string(IM()) + " " + P("s.ppm") + " " + f + " 2>/dev/null"), 0) << e;
    SCOPED_TRACE(e);
    VXSetMaxPixels(w * h);
    EXPECT_TRUE(Loads(f, w, h));
    VXSetMaxPixels(w * h - 1);
    EXPECT_FALSE(Loads(f, w, h));
    VXSetMaxPixels(0);
    EXPECT_EQ(VXMaxPixels(), kDefaultMaxPixels);
    EXPECT_TRUE(Loads(f, w, h));
  }
  // Frames handed over as DIBs (clipboard, scanner, video).
  TBitmap src(w, h), out;
  HGLOBAL g = algo::CopyBitmaptoDIB(&src, Rect(0, 0, w, h));
  VXSetMaxPixels(w * h - 1);
  EXPECT_EQ(algo::CopyDIB2Bitmap(g, &out), 0);
  EXPECT_TRUE(out.Empty());
  VXSetMaxPixels(w * h);
  EXPECT_EQ(algo::CopyDIB2Bitmap(g, &out), 24);
  GlobalFree(g);
  // Video frames.
  VXSetMaxPixels(0);
  avi::TAviFixedOptions raw({avi::acUncompressed, 75});
  ASSERT_TRUE(avi::SaveBitmapsToAvi(P("v.avi"), {&src}, 40, raw));
  for (uint64_t limit : {uint64_t(w * h), uint64_t(w * h - 1)}) {
    VXSetMaxPixels(limit);
    avi::TAviReader r;
    TBitmap f;
    const bool ok = r.OpenFile(P("v.avi")) && r.GetFrameBitmap(0, &f);
    EXPECT_EQ(ok, limit == uint64_t(w * h)) << limit << " " << r.LastError();
  }
}

// A metafile imported at a size that asks for gigabytes is refused before the
// bitmap is made; the same file at a small size still imports.
TEST_F(PixelLimit, MetafileImportAtAHugeSize) {
  const std::string wmf = std::string(VX_SOURCE_DIR) + "/tests/data/metafile/shapes.wmf";
  TBitmap b;
  TVexoraIO io;
  io.SetAttachedBitmap(&b);
  io.ImportMetafile(wmf, 25000, 25000);
  EXPECT_TRUE(io.Aborting());
  EXPECT_EQ(io.LastError(), "image too large");
  EXPECT_LE(b.Width() * int64_t(b.Height()), 1);
  io.ImportMetafile(wmf, 200, -1);
  EXPECT_FALSE(io.Aborting()) << io.LastError();
  EXPECT_EQ(b.Width(), 199);
}

// A 26000 × 26000 picture (about 2.5 times the default) decodes once the
// application raises the limit. Written by zlib row by row, 1 bit per pixel.
TEST_F(PixelLimit, ALargePngDecodesWhenTheLimitAllowsIt) {
  const uint32_t n = 26000, rowBytes = (n + 7) / 8;
  Bytes png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  Bytes ihdr;
  PutBE32(ihdr, n);
  PutBE32(ihdr, n);
  ihdr.insert(ihdr.end(), {1, 0, 0, 0, 0});  // 1-bit grey
  PngChunk(png, "IHDR", ihdr);
  z_stream z{};
  ASSERT_EQ(deflateInit(&z, 6), Z_OK);
  Bytes row(rowBytes + 1), idat(1 << 20);
  Bytes all;
  for (uint32_t y = 0; y <= n; ++y) {
    const bool last = y == n;
    if (!last) {
      std::fill(row.begin(), row.end(), 0xFF);
      row[0] = 0;                                   // filter: none
      row[1 + (y % rowBytes)] = 0x7F;               // one black pixel a row, moving right
    }
    z.next_in = last ? nullptr : row.data();
    z.avail_in = last ? 0 : static_cast<uInt>(row.size());
    do {
      z.next_out = idat.data();
      z.avail_out = static_cast<uInt>(idat.size());
      deflate(&z, last ? Z_FINISH : Z_NO_FLUSH);
      all.insert(all.end(), idat.data(), idat.data() + (idat.size() - z.avail_out));
    } while (z.avail_out == 0);
  }
  deflateEnd(&z);
  PngChunk(png, "IDAT", all);
  PngChunk(png, "IEND", {});
  WriteFile(P("big.png"), png);

  std::string why;
  EXPECT_FALSE(Loads(P("big.png"), n, n, &why));
  EXPECT_EQ(why, "image too large");
  VXSetMaxPixels(uint64_t(n) * n);
  TBitmap b;
  TVexoraIO io;
  io.SetAttachedBitmap(&b);
  io.LoadFromFile(P("big.png"));
  ASSERT_FALSE(io.Aborting()) << io.LastError();
  ASSERT_EQ(b.Width(), static_cast<int>(n));
  ASSERT_EQ(b.Height(), static_cast<int>(n));
  EXPECT_EQ(b.PixelFormat(), pf1bit);
  for (uint32_t y : {0u, 1u, 12345u, n - 1}) {
    const uint32_t x = (y % rowBytes) * 8;  // the 0x7F byte's black first pixel
    EXPECT_EQ(b.Scanline(static_cast<int>(y))[x / 8], 0x7F) << y;
  }
}

// Claims that once got allocated in full: a text chunk of 2 GB in a 42-byte
// PNG, and a progressive JPEG read at 1/8 size whose coefficient buffers
// are those of the full 30000 × 30000 picture.
TEST_F(PixelLimit, MemoryBombsAreRefusedBeforeAllocating) {
  {
    Bytes png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    Bytes ihdr;
    PutBE32(ihdr, 16);
    PutBE32(ihdr, 16);
    ihdr.insert(ihdr.end(), {8, 2, 0, 0, 0});
    PngChunk(png, "IHDR", ihdr);
    PutBE32(png, 0x7D000000);
    png.insert(png.end(), {'t', 'E', 'X', 't', 'a'});
    ASSERT_EQ(png.size(), 42u);
    WriteFile(P("text.png"), png);
    // The tool fails on the missing data, and its peak memory stays that of
    // a small program (the claim once took 2 GB).
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      const std::string in = P("text.png"), out = P("o.bmp");
      std::freopen("/dev/null", "w", stderr);
      ::execl(VX_TOOL_PATH, VX_TOOL_PATH, "convert", in.c_str(), out.c_str(), static_cast<char*>(nullptr));
      ::_exit(127);
    }
    int st = 0;
    struct rusage ru {};
    ASSERT_EQ(::wait4(pid, &st, 0, &ru), pid);
    EXPECT_TRUE(WIFEXITED(st) && WEXITSTATUS(st) == 1);
    EXPECT_LT(ru.ru_maxrss, 400 * 1024) << "peak KiB";
    EXPECT_FALSE(FileExists(P("o.bmp")));
    Loaded L;
    Load(P("text.png"), L);
    EXPECT_TRUE(L.aborting);
  }
  {
    ASSERT_EQ(Sh(std::string(IM()) + " -size 16x16 plasma:fractal -interlace JPEG -quality 50 " + P("p.jpg") +
                 " 2>/dev/null"),
              0);
    Bytes j = ReadFile(P("p.jpg"));
    bool patched = false;
    for (size_t i = 0; i + 9 < j.size(); ++i)
      if (j[i] == 0xFF && j[i + 1] == 0xC2) {  // progressive frame header: height, width
        j[i + 5] = 30000 >> 8, j[i + 6] = 30000 & 0xFF, j[i + 7] = 30000 >> 8, j[i + 8] = 30000 & 0xFF;
        patched = true;
        break;
      }
    ASSERT_TRUE(patched);
    VXSetMaxPixels(uint64_t(1) << 31);  // the size alone would be allowed
    TReadOnlyMemoryStream s(j.data(), j.size());
    TBitmap b;
    TIOParamsVals p;
    p.JPEG_Scale = ioJPEG_EIGHTH;
    bool aborting = false;
    TProgressRec pr;
    pr.Aborting = &aborting;
    VXClearFailReason();
    ReadJPegStream(&s, &b, p, pr, false);
    EXPECT_TRUE(aborting);
    EXPECT_EQ(VXLastFailReason(), "picture size out of proportion to the file");
    EXPECT_TRUE(b.Empty());
  }
}

// The tool sets the same limit, and writes a truncated JPEG with a warning.
TEST_F(PixelLimit, ToolMaxPixelsAndTruncatedJpegWarning) {
  ASSERT_EQ(Sh(std::string(IM()) + " -size 64x48 plasma:fractal -quality 90 " + P("a.jpg") + " 2>/dev/null"), 0);
  const std::string tool = VX_TOOL_PATH;
  auto err = [&] {
    Bytes e = ReadFile(P("err.txt"));
    return std::string(e.begin(), e.end());
  };
  EXPECT_EQ(Sh(tool + " --max-pixels 3071 convert " + P("a.jpg") + " " + P("o.png") + " 2>" + P("err.txt")), 1);
  EXPECT_EQ(err(), "vexora: " + P("a.jpg") + ": image too large\n");
  EXPECT_EQ(Sh(tool + " convert " + P("a.jpg") + " " + P("o.png") + " --max-pixels=3072 2>" + P("err.txt")), 0);
  EXPECT_EQ(Sh(tool + " --max-pixels x convert " + P("a.jpg") + " " + P("o.png") + " 2>/dev/null"), 2);
  Bytes j = ReadFile(P("a.jpg"));
  j.resize(j.size() * 2 / 3);
  WriteFile(P("cut.jpg"), j);
  EXPECT_EQ(Sh(tool + " convert " + P("cut.jpg") + " " + P("cut.png") + " 2>" + P("err.txt")), 0);
  EXPECT_EQ(err(), "vexora: " + P("cut.jpg") + ": warning: truncated or damaged picture data\n");
  EXPECT_TRUE(Loads(P("cut.png"), 64, 48));
}
