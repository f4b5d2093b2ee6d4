// The GIF operations of the I/O component and of the vexora tool.
#include <gtest/gtest.h>

#include "GifTestUtil.h"
#include <vexora/io/LzwCoders.h>
#include <vexora/io/VexoraIO.h>

using namespace vx;

namespace {
// Each test gets a fresh io attached to its own bmp, so saves take their pixels from bmp and loads
// put theirs there: gt::ToBitmap fills it before a save, gt::BitmapPicture reads it after a load.
class GifComponent : public testing::Test {
 protected:
  void SetUp() override {
    VXInstallLzwCoders();
    io.SetAttachedBitmap(&bmp);
  }
  // Declared before io and therefore destroyed after it, because io is given the address of this
  // bitmap.
  TBitmap bmp;
  TVexoraIO io;
};
}  // namespace

TEST_F(GifComponent, FramesAreInsertedCountedLoadedAndDeleted) {
  const std::string path = gt::TempPath("component.gif");
  gt::Picture a = gt::TestPicture(10, 8, 16, 1), b = gt::TestPicture(6, 5, 4, 2);
  gt::ToBitmap(a, bmp);
  io.IOParams().BitsPerSample = 4;
  io.SaveToFileGif(path);
  ASSERT_FALSE(io.Aborting());
  EXPECT_FALSE(io.CheckAniGif(path));

  gt::ToBitmap(b, bmp);
  // Starts again from the defaults, so that nothing set for the first save carries over into the
  // insert.
  io.IOParams().SetDefaultParams();
  io.IOParams().BitsPerSample = 2;
  io.IOParams().GIF_ImageIndex = 1;
  io.IOParams().GIF_XPos = 7;
  EXPECT_EQ(io.InsertToFileGif(path), 2);
  ASSERT_FALSE(io.Aborting());
  EXPECT_EQ(io.EnumGifIm(path), 2);
  EXPECT_TRUE(io.CheckAniGif(path));
  // Offset 7 plus width 6 is 13, wider than the first frame's 10, so the insert had to grow the
  // screen.
  EXPECT_EQ(gt::GiflibDump(path).screenWidth, 13);

  // The index counts from 0 while the calls return the number of frames, so index 1 goes with a
  // result of 2.
  io.IOParams().GIF_ImageIndex = 1;
  EXPECT_EQ(io.LoadFromFileGif(path), 2);
  EXPECT_EQ(gt::BitmapPicture(bmp).rgb, b.rgb);
  EXPECT_EQ(io.IOParams().GIF_XPos, 7);

  // The stream dispatch finds the GIF by its content.
  TMemoryStream m;
  m.LoadFromFile(path);
  io.IOParams().GIF_ImageIndex = 0;
  io.LoadFromStream(&m);
  EXPECT_FALSE(io.Aborting());
  EXPECT_EQ(io.IOParams().FileType, 2);
  EXPECT_EQ(gt::BitmapPicture(bmp).rgb, a.rgb);

  EXPECT_EQ(io.DeleteGifIm(path, 0), 1);
  EXPECT_FALSE(io.Aborting());
  EXPECT_EQ(io.EnumGifIm(path), 1);
  // A missing file counts as 0 frames and is not animated; neither call throws.
  EXPECT_EQ(io.EnumGifIm(gt::TempPath("missing.gif")), 0);
  EXPECT_FALSE(io.CheckAniGif(gt::TempPath("missing.gif")));

  // A cut file: the delete reports failure and keeps the file.
  auto bytes = gt::ReadFileBytes(path);
  // Takes off the trailer and the end of the only frame's data.
  bytes.resize(bytes.size() - 5);
  gt::WriteFileBytes(path, bytes);
  io.DeleteGifIm(path, 0);
  EXPECT_TRUE(io.Aborting());
  EXPECT_EQ(gt::ReadFileBytes(path), bytes);
}

TEST_F(GifComponent, ToolReportsFramesAndPicksOne) {
  int st = 0;
  // The cd makes the relative name tool.gif land in the scratch folder.
  gt::Run("cd " + gt::Quote(gt::TempDir()) +
              " && convert-im6.q16 -delay 5 -size 8x6 xc:red -size 5x4 xc:blue -size 3x2 xc:lime tool.gif",
          &st);
  ASSERT_EQ(st, 0);
  const std::string tool = VX_TOOL_PATH;
  std::string out = gt::Run(tool + " info " + gt::Quote(gt::TempPath("tool.gif")), &st);
  EXPECT_EQ(st, 0);
  EXPECT_NE(out.find("pages 3"), std::string::npos) << out;
  out = gt::Run(tool + " info --json " + gt::Quote(gt::TempPath("tool.gif")), &st);
  EXPECT_NE(out.find("\"pages\": 3"), std::string::npos) << out;
  // Pages count from 0, so this is the lime frame, the third of three; page 3 below is the first
  // that does not exist.
  gt::Run(tool + " convert " + gt::Quote(gt::TempPath("tool.gif")) + " " + gt::Quote(gt::TempPath("frame2.bmp")) +
              " --page 2",
          &st);
  ASSERT_EQ(st, 0);
  // The frame as shown: the screen with the frames before it, as ImageMagick's -coalesce gives it.
  EXPECT_EQ(gt::Run("identify-im6.q16 -format '%w %h' " + gt::Quote(gt::TempPath("frame2.bmp"))), "8 6");
  // Comparing raw pixels keeps the file formats out of it. Deleting 0 and 1 leaves the third
  // coalesced frame, and -alpha off brings it to three bytes a pixel.
  EXPECT_EQ(gt::Run("convert-im6.q16 " + gt::Quote(gt::TempPath("frame2.bmp")) + " -depth 8 rgb:- | md5sum"),
            gt::Run("convert-im6.q16 " + gt::Quote(gt::TempPath("tool.gif")) +
                    " -coalesce -delete 0,1 -alpha off -depth 8 rgb:- | md5sum"));
  gt::Run(tool + " convert " + gt::Quote(gt::TempPath("tool.gif")) + " " + gt::Quote(gt::TempPath("none.bmp")) +
              " --page 3 2>/dev/null",
          &st);
  EXPECT_NE(st, 0);
}
