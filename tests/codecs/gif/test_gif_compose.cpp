// Composed frames: each frame as the animation shows it, against what
// ImageMagick's -coalesce and Pillow make of the same file. Where a peer
// leaves a pixel transparent (ImageMagick's background disposal) it is not
// compared; everywhere else the three agree exactly.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "GifTestUtil.h"
#include <vexora/io/LzwCoders.h>
#include <vexora/codecs/gif/GifCodec.h>
#include <vexora/io/VexoraIO.h>
#include <vexora/platform/core/Streams.h>
#include <vexora/platform/graphics/Bitmap.h>

using namespace vx;

namespace {

// Five frames over a 40 × 30 screen: an opaque base, a frame with a
// transparent hole disposed to the background, one restored to the previous
// screen, one half transparent and kept, and a last small one.
std::string MakeAnimation() {
  const std::string f = gt::TempPath("compose.gif");
  const std::string cmd =
      "convert-im6.q16 \\( -dispose none -size 40x30 gradient:blue-cyan \\)"
      " \\( -dispose background -size 10x10 xc:red -alpha set -region 4x4+3+3 -alpha transparent +region"
      " -repage +5+5 \\)"
      " \\( -dispose previous -size 12x8 xc:yellow -repage +20+10 \\)"
      " \\( -dispose none -size 16x16 xc:green -alpha set -region 8x16+0+0 -alpha transparent +region"
      " -repage +2+2 \\)"
      " \\( -dispose none -size 6x6 xc:white -repage +30+20 \\) -loop 0 " +
      gt::Quote(f);
  int st = -1;
  gt::Run(cmd, &st);
  return st == 0 ? f : std::string();
}

}  // namespace

TEST(GifCompose, FramesAsImageMagickAndPillowShowThem) {
  VXInstallLzwCoders();
  const std::string file = MakeAnimation();
  ASSERT_FALSE(file.empty());
  const int W = 40, H = 30, N = 5;
  const std::string im = gt::Run("convert-im6.q16 " + gt::Quote(file) + " -coalesce -depth 8 rgba:-");
  const std::string pil = gt::Run(
      "/usr/bin/python3 -c \"import sys; from PIL import Image\n"
      "im = Image.open(sys.argv[1])\n"
      "for i in range(im.n_frames):\n"
      "    im.seek(i); sys.stdout.buffer.write(im.convert('RGBA').tobytes())\" " +
      gt::Quote(file));
  ASSERT_EQ(im.size(), size_t(W) * H * 4 * N);
  ASSERT_EQ(pil.size(), size_t(W) * H * 4 * N);
  TFileStream fs(file, fmOpenRead);
  for (int k = 0; k < N; ++k) {
    SCOPED_TRACE(k);
    TBitmap b;
    TIOParamsVals p;
    p.GIF_ImageIndex = k;
    bool aborting = false;
    TProgressRec pr;
    pr.Aborting = &aborting;
    int count = 0;
    fs.SetPosition(0);
    ASSERT_TRUE(ReadGifComposedStream(&fs, &b, count, p, pr));
    ASSERT_FALSE(aborting);
    EXPECT_EQ(count, N);
    ASSERT_EQ(b.Width(), W);
    ASSERT_EQ(b.Height(), H);
    EXPECT_EQ(p.Width, W);
    EXPECT_EQ(p.GIF_XPos, 0);
    // Where ImageMagick shows the screen transparent (after a background
    // disposal; Pillow paints black there instead) our frame holds the key
    // colour the record names.
    int compared = 0, bad = 0, clear = 0;
    for (int y = 0; y < H; ++y)
      for (int x = 0; x < W; ++x) {
        const TRGB c = reinterpret_cast<TRGB*>(b.Scanline(y))[x];
        const auto* a = reinterpret_cast<const uint8_t*>(im.data()) + ((size_t(k) * H + y) * W + x) * 4;
        const auto* q = reinterpret_cast<const uint8_t*>(pil.data()) + ((size_t(k) * H + y) * W + x) * 4;
        TRGB want = p.GIF_TranspColor;
        if (a[3] != 255) {
          ++clear;
          EXPECT_TRUE(p.GIF_FlagTranspColor);
        } else {
          ASSERT_EQ(q[3], 255);
          ASSERT_TRUE(a[0] == q[0] && a[1] == q[1] && a[2] == q[2]) << "the peers disagree at " << x << "," << y;
          want = CreateRGB(a[0], a[1], a[2]);
          ++compared;
        }
        if (!(c == want) && bad++ < 3) ADD_FAILURE() << "differs at " << x << "," << y;
      }
    EXPECT_EQ(bad, 0);
    EXPECT_GT(compared, W * H * 9 / 10);  // all but the disposed rectangle are opaque in both
    EXPECT_EQ(p.GIF_FlagTranspColor, clear > 0);
  }
  // The raw frame stays what the plain reader gives: the frame alone.
  TBitmap raw;
  TIOParamsVals p;
  p.GIF_ImageIndex = 2;
  bool aborting = false;
  TProgressRec pr;
  pr.Aborting = &aborting;
  int count = 0;
  fs.SetPosition(0);
  ReadGifStream(&fs, &raw, count, p, pr, false);
  EXPECT_EQ(raw.Width(), 12);
  EXPECT_EQ(p.GIF_XPos, 20);
  // A frame past the last fails.
  TBitmap none;
  p.GIF_ImageIndex = N;
  fs.SetPosition(0);
  EXPECT_FALSE(ReadGifComposedStream(&fs, &none, count, p, pr));
  EXPECT_TRUE(aborting);
}

// An animation made into a video shows the composed frames: ffmpeg's
// decoding of the video against the composed frames read from the GIF.
TEST(GifCompose, VideoOfAnAnimationShowsComposedFrames) {
  VXInstallLzwCoders();
  const std::string file = MakeAnimation();
  ASSERT_FALSE(file.empty());
  const std::string avi = gt::TempPath("compose.avi");
  int st = -1;
  gt::Run(std::string(VX_TOOL_PATH) + " convert " + gt::Quote(file) + " " + gt::Quote(avi), &st);
  ASSERT_EQ(st, 0);
  const std::string rgb = gt::Run("ffmpeg -v error -i " + gt::Quote(avi) + " -f rawvideo -pix_fmt rgb24 -");
  const int W = 40, H = 30, N = 5;
  ASSERT_EQ(rgb.size(), size_t(W) * H * 3 * N);
  TFileStream fs(file, fmOpenRead);
  for (int k = 0; k < N; ++k) {
    TBitmap b;
    TIOParamsVals p;
    p.GIF_ImageIndex = k;
    bool aborting = false;
    TProgressRec pr;
    pr.Aborting = &aborting;
    int count = 0;
    fs.SetPosition(0);
    ASSERT_TRUE(ReadGifComposedStream(&fs, &b, count, p, pr));
    int bad = 0;
    for (int y = 0; y < H; ++y)
      for (int x = 0; x < W; ++x) {
        const TRGB c = reinterpret_cast<TRGB*>(b.Scanline(y))[x];
        const auto* q = reinterpret_cast<const uint8_t*>(rgb.data()) + ((size_t(k) * H + y) * W + x) * 3;
        if (c.r != q[0] || c.g != q[1] || c.b != q[2]) ++bad;
      }
    EXPECT_EQ(bad, 0) << "frame " << k;
  }
}
