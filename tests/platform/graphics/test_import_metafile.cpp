// Metafile import through the I/O component and the command-line tool.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <vexora/io/VexoraIO.h>
#include <vexora/platform/core/Streams.h>

using namespace vx;

namespace {

std::string DataFile(const std::string& name) { return std::string(VX_SOURCE_DIR) + "/tests/data/metafile/" + name; }

// A placeable metafile of W × H pixels at 96 units per inch with one red rectangle.
std::string WriteWmf(const std::string& name, int w, int h) {
  std::vector<uint8_t> b;
  // Words go out low byte first and D sends its low word before its high one, so 0x9AC6CDD7 is
  // stored as D7 CD C6 9A.
  auto W = [&](int v) { b.push_back(static_cast<uint8_t>(v)); b.push_back(static_cast<uint8_t>(v >> 8)); };
  auto D = [&](uint32_t v) { W(static_cast<int>(v & 0xFFFF)); W(static_cast<int>(v >> 16)); };
  // The frame runs from (0, 0) to (w, h), so at 96 units per inch one unit is one pixel. The
  // closing checksum word stays 0, so these tests need a loader that accepts a mismatched
  // checksum.
  D(0x9AC6CDD7u); W(0); W(0); W(0); W(w); W(h); W(96); D(0); W(0);
  W(1); W(9); W(0x300); D(0); W(1); D(0); W(0);
  // A record's size counts 16-bit words, including its own size and function fields: 2 + 1 + 4 = 7
  // here. The brush lands in object slot 0, which the next record selects.
  D(7); W(0x02FC); W(0); D(0x0000FF); W(0);  // red brush
  D(4); W(0x012D); W(0);
  D(7); W(0x041B); W(h); W(w); W(0); W(0);    // rectangle over everything
  D(3); W(0);
  std::string path = std::string(VX_BINARY_DIR) + "/" + name;
  FILE* f = std::fopen(path.c_str(), "wb");
  std::fwrite(b.data(), 1, b.size(), f);
  std::fclose(f);
  return path;
}

}  // namespace

TEST(ImportMetafile, SizesFollowTheRequestAndTheAspect) {
  std::string file = WriteWmf("import_400x100.wmf", 400, 100);
  struct Case { int w, h, bw, bh; };
  // Each row holds the requested size, then the expected bitmap size. A -1 is filled in from the
  // 4:1 aspect, or from the natural size when both are -1, and the bitmap comes out one pixel
  // smaller each way: 200 wide means 200 × 50, hence 199 × 49. The last row fixes both sides and
  // so ignores the aspect.
  const Case cases[] = {{200, -1, 199, 49}, {-1, 50, 199, 49}, {-1, -1, 399, 99}, {30, 60, 29, 59}};
  for (const Case& k : cases) {
    TBitmap b;
    TVexoraIO io;
    io.SetAttachedBitmap(&b);
    io.ImportMetafile(file, k.w, k.h);
    ASSERT_FALSE(io.Aborting()) << k.w << "," << k.h;
    EXPECT_EQ(b.Width(), k.bw);
    EXPECT_EQ(b.Height(), k.bh);
    EXPECT_EQ(b.PixelFormat(), pf24bit);
    EXPECT_EQ(io.IOParams().FileType, ioWMF);
    EXPECT_EQ(io.IOParams().Width, k.bw);
    EXPECT_EQ(io.IOParams().FileName, file);
    EXPECT_EQ(b.GetPixel(k.bw / 2, k.bh / 2), clRed);
  }
  // Width or height 0: nothing at all.
  TBitmap b(3, 3);
  TVexoraIO io;
  io.SetAttachedBitmap(&b);
  io.ImportMetafile(file, 0, 10);
  // A zero size is a quiet no-op, not a failure: no abort is flagged and the attached bitmap keeps
  // its 3 pixels.
  EXPECT_FALSE(io.Aborting());
  EXPECT_EQ(b.Width(), 3);
}

TEST(ImportMetafile, EnhancedByNameAndRefusals) {
  TBitmap b;
  TVexoraIO io;
  io.SetAttachedBitmap(&b);
  io.LoadFromFile(DataFile("shapes.emf"));
  ASSERT_FALSE(io.Aborting());
  EXPECT_EQ(io.IOParams().FileType, ioEMF);
  EXPECT_EQ(b.Width(), 187);
  EXPECT_EQ(b.Height(), 107);
  EXPECT_EQ(b.GetPixel(35, 28), clRed);
  // No natural size: refused instead of dividing by zero.
  std::string empty = WriteWmf("import_empty.wmf", 0, 0);
  // Deriving the height from the width needs the ratio of the natural sides, which is 0 / 0 here.
  io.ImportMetafile(empty, 100, -1);
  EXPECT_TRUE(io.Aborting());
  io.ImportMetafile(empty, -1, -1);
  EXPECT_TRUE(io.Aborting());
  // Not a metafile.
  io.ImportMetafile(DataFile("shapes.svg"), -1, -1);
  EXPECT_TRUE(io.Aborting());
}

TEST(ImportMetafile, ToolConvertsAMetafile) {
  std::string out = std::string(VX_BINARY_DIR) + "/import_shapes.bmp";
  // The command passes through the shell, so the single quotes keep paths with spaces in one
  // piece.
  std::string cmd = std::string(VX_TOOL_PATH) + " convert '" + DataFile("shapes.wmf") + "' '" + out + "'";
  ASSERT_EQ(std::system(cmd.c_str()), 0);
  TBitmap b;
  TVexoraIO io;
  io.SetAttachedBitmap(&b);
  io.LoadFromFile(out);
  ASSERT_FALSE(io.Aborting());
  EXPECT_EQ(b.Width(), 187);
  EXPECT_EQ(b.GetPixel(35, 28), clRed);
  std::remove(out.c_str());
}
