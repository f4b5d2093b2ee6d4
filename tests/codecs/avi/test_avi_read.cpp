// Videos written by ffmpeg read frame by frame to the pixels ffmpeg decodes.
#include <gtest/gtest.h>

#include <cstdlib>

#include "AviTestUtil.h"
#include <vexora/codecs/avi/AviFile.h>

using namespace vx;
using namespace vx::avi;

namespace {

struct PeerCase {
  const char* name;
  const char* args;  // ffmpeg output options
  int w, h;
  int tolerance;
  const char* codec;  // ours
  int bits;
};

// The same moving test picture through every layout ffmpeg writes into AVI.
// 16-bit pixels: the DIB decoder widens 5-bit channels by a shift, the peer
// by repeating the top bits, so the two differ in the low three bits only.
// Motion-JPEG: full-resolution chroma, so only the two libraries' colour
// conversions differ (by up to 3 levels at saturated edges).
const PeerCase kCases[] = {
    {"bgr24", "-c:v rawvideo -pix_fmt bgr24", 64, 48, 0, "uncompressed", 24},
    {"bgr24_odd", "-c:v rawvideo -pix_fmt bgr24", 62, 38, 0, "uncompressed", 24},
    {"bgr24_audio", "-c:v rawvideo -pix_fmt bgr24 -c:a pcm_s16le", 64, 48, 0, "uncompressed", 24},
    {"audio_first", "-map 1:a -map 0:v -c:v rawvideo -pix_fmt bgr24 -c:a pcm_s16le", 64, 48, 0, "uncompressed", 24},
    {"pal8", "-c:v rawvideo -pix_fmt pal8", 64, 48, 0, "uncompressed", 8},
    {"pal8_audio", "-c:v rawvideo -pix_fmt pal8 -c:a pcm_u8", 50, 30, 0, "uncompressed", 8},
    {"rgb555", "-c:v rawvideo -pix_fmt rgb555le", 64, 48, 7, "uncompressed", 16},
    {"bgra", "-c:v rawvideo -pix_fmt bgra", 40, 30, 0, "uncompressed", 32},
    {"topdown", "-c:v rawvideo -pix_fmt bgr24 -flipped_raw_rgb 1", 64, 48, 0, "uncompressed", 24},
    {"mjpeg", "-c:v mjpeg -q:v 3 -pix_fmt yuvj444p", 64, 48, 3, "MJPG", 24},
    {"mjpeg_audio", "-c:v mjpeg -q:v 3 -pix_fmt yuvj444p -c:a pcm_s16le", 80, 64, 3, "MJPG", 24},
};

class PeerRead : public ::testing::TestWithParam<PeerCase> {};

TEST_P(PeerRead, FramesMatchFfmpeg) {
  const PeerCase& c = GetParam();
  const std::string file = avt::TempPath(std::string(c.name) + ".avi");
  const bool audio = std::string(c.args).find("-c:a") != std::string::npos;
  int st = 0;
  avt::Run("ffmpeg -v error -y -f lavfi -i testsrc2=size=" + std::to_string(c.w) + "x" + std::to_string(c.h) +
               ":rate=12 " + (audio ? "-f lavfi -i sine=r=8000 " : "") + "-frames:v 7 " + (audio ? "-t 0.58 " : "") +
               c.args + " " + avt::Quote(file) + " 2>&1",
           &st);
  ASSERT_EQ(st, 0) << c.name;
  const avt::Probe probe = avt::FfProbe(file);
  const auto ref = avt::FfmpegFrames(file, c.w, c.h);
  ASSERT_EQ(static_cast<long>(ref.size()), probe.frames);

  TAviReader r;
  ASSERT_TRUE(r.OpenFile(file)) << r.LastError();
  EXPECT_EQ(r.FrameCount(), probe.frames);
  EXPECT_EQ(std::to_string(r.StreamInfo().Rate / r.StreamInfo().Scale) + "/1", probe.rate);
  EXPECT_EQ(r.StreamInfo().Rate % r.StreamInfo().Scale, 0u);
  EXPECT_EQ(r.FrameDelay(), 1000 / 12);
  EXPECT_EQ(r.Width(), c.w);
  EXPECT_EQ(r.Height(), c.h);
  EXPECT_EQ(r.CodecName(), c.codec);
  EXPECT_EQ(r.BitCount(), c.bits);
  // Frames in order, then a jump backwards: each decodes on its own.
  std::vector<int> order;
  for (int k = 0; k < r.FrameCount(); ++k) order.push_back(k);
  order.push_back(1);
  for (int k : order) {
    TBitmap b;
    ASSERT_TRUE(r.GetFrameBitmap(k, &b)) << r.LastError();
    EXPECT_LE(avt::MaxDiff(b, ref[static_cast<size_t>(k)]), c.tolerance) << c.name << " frame " << k;
  }
  // The packed DIB in a global block carries the stream's depth.
  HGLOBAL h = r.GetFrameDIB(0);
  ASSERT_NE(h, 0u);
  const auto* p = static_cast<const uint8_t*>(GlobalLock(h));
  EXPECT_EQ(p[14] | (p[15] << 8), c.bits);
  GlobalUnlock(h);
  GlobalFree(h);
}

INSTANTIATE_TEST_SUITE_P(Ffmpeg, PeerRead, ::testing::ValuesIn(kCases),
                         [](const auto& i) { return std::string(i.param.name); });

}  // namespace
