// Videos past 1 GiB (AVIX continuations found through the extended index):
// opt-in, as they take a few gigabytes of scratch space and a minute.
// Run with VX_AVI_BIG=1.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include "AviTestUtil.h"
#include <vexora/codecs/avi/AviFile.h>

using namespace vx;
using namespace vx::avi;

namespace {

const int W = 640, H = 480, N = 1300;  // 1300 × 921600 bytes ≈ 1.2 GB

// Unset, empty and "0" all mean no.
bool Wanted() {
  const char* v = std::getenv("VX_AVI_BIG");
  return v && *v && std::strcmp(v, "0") != 0;
}

// Has ffmpeg write only frame k, counted from 0, so the reference for one frame doesn't need the
// whole video unpacked. The comma is escaped because a bare one would separate two filters.
avt::Bytes FfmpegFrame(const std::string& file, int k) {
  const std::string raw = file + ".one.rgb";
  avt::Run("ffmpeg -v error -y -i " + avt::Quote(file) + " -vf \"select=eq(n\\," + std::to_string(k) +
           ")\" -vsync passthrough -frames:v 1 -f rawvideo -pix_fmt rgb24 " + avt::Quote(raw));
  avt::Bytes b = avt::ReadFile(raw);
  std::remove(raw.c_str());
  return b;
}

TEST(Big, FfmpegVideoPastOneGigabyte) {
  if (!Wanted()) GTEST_SKIP() << "set VX_AVI_BIG=1 to run";
  const std::string file = avt::TempPath("big_ffmpeg.avi");
  int st = 0;
  avt::Run("ffmpeg -v error -y -f lavfi -i testsrc2=size=640x480:rate=25 -frames:v " + std::to_string(N) +
               " -c:v rawvideo -pix_fmt bgr24 " + avt::Quote(file),
           &st);
  ASSERT_EQ(st, 0);
  TAviReader r;
  ASSERT_TRUE(r.OpenFile(file)) << r.LastError();
  EXPECT_GE(r.RiffCount(), 2);
  EXPECT_STREQ(r.IndexKind(), "extended");
  EXPECT_EQ(r.FrameCount(), N);
  EXPECT_EQ(r.FrameCount(), avt::FfProbe(file).frames);
  // The first, middle and last frames, 0, 650 and 1299. The last starts about 1.2 GB into the
  // pixel data, so it checks offsets beyond the first gigabyte.
  for (int k : {0, N / 2, N - 1}) {
    TBitmap b;
    ASSERT_TRUE(r.GetFrameBitmap(k, &b)) << r.LastError();
    EXPECT_EQ(avt::MaxDiff(b, FfmpegFrame(file, k)), 0) << k;
  }
  std::remove(file.c_str());
}

TEST(Big, OurVideoPastOneGigabyte) {
  if (!Wanted()) GTEST_SKIP() << "set VX_AVI_BIG=1 to run";
  const std::string file = avt::TempPath("big_ours.avi");
  {
    // The inner block destroys the writer and then the stream before the size check and the peer
    // open the file.
    TFileStream fs(file, fmCreate);
    TAviWriter w;
    TAviWriteFormat f;
    f.Width = W;
    f.Height = H;
    ASSERT_TRUE(w.Begin(&fs, f));
    TBitmap b(W, H, pf24bit);
    for (int k = 0; k < N; ++k) {
      // The colour encodes the frame number, so a wrong or repeated frame shows up. Green peaks at
      // 5 * 40 = 200 and stays within a byte.
      b.Fill(RGB2TColor(k % 256, (k / 256) * 40, 77));
      ASSERT_TRUE(w.AddFrame(&b)) << w.LastError();
    }
    ASSERT_TRUE(w.Finish());
  }
  EXPECT_GT(FileSize64(file), int64_t(1) << 30);
  const avt::Probe p = avt::FfProbe(file);
  EXPECT_EQ(p.frames, N);
  // The format above sets only width and height, so this also pins the writer's default rate.
  EXPECT_EQ(p.rate, "25/1");
  const avt::Bytes last = FfmpegFrame(file, N - 1);
  // The size is asserted first because the next checks index into the bytes. For frame 1299 they
  // expect red 19 and green 200.
  ASSERT_EQ(last.size(), static_cast<size_t>(W * H * 3));
  EXPECT_EQ(last[0], (N - 1) % 256);
  EXPECT_EQ(last[1], ((N - 1) / 256) * 40);
  TAviReader r;
  ASSERT_TRUE(r.OpenFile(file));
  EXPECT_EQ(r.FrameCount(), N);
  EXPECT_GE(r.RiffCount(), 2);
  std::remove(file.c_str());
}

}  // namespace
