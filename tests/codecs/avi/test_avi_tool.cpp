// The tool on videos: info, one frame out, and multi-frame pictures in.
#include <gtest/gtest.h>

#include "AviTestUtil.h"

namespace {

// The tool's error text is folded into the returned string, because the tests look for messages
// there. The args go to the shell as they are, so callers quote their paths and may add a pipe;
// the redirection then falls on the last command of the pipe.
std::string Tool(const std::string& args, int* st) {
  return avt::Run(std::string(VX_TOOL_PATH) + " " + args + " 2>&1", st);
}

TEST(Tool, InfoAndFrameExtraction) {
  const std::string avi = avt::TempPath("tool.avi");
  int st = 0;
  avt::Run("ffmpeg -v error -y -f lavfi -i testsrc2=size=32x24:rate=8 -frames:v 4 -c:v rawvideo -pix_fmt bgr24 " +
               avt::Quote(avi),
           &st);
  ASSERT_EQ(st, 0);
  const std::string info = Tool("info " + avt::Quote(avi), &st);
  EXPECT_EQ(st, 0) << info;
  EXPECT_NE(info.find("frames 4  Width 32  Height 24"), std::string::npos) << info;
  EXPECT_NE(info.find("rate 8/1"), std::string::npos) << info;
  EXPECT_NE(info.find("codec uncompressed"), std::string::npos) << info;
  const std::string json = Tool("info --json " + avt::Quote(avi), &st);
  EXPECT_NE(json.find("\"pages\": 4, \"width\": 32, \"height\": 24"), std::string::npos) << json;
  // For several files: one JSON object per line, each valid on its own.
  const std::string parsed =
      Tool("info --json " + avt::Quote(avi) + " " + avt::Quote(avi) +
               " | /usr/bin/python3 -c \"import json,sys; d=[json.loads(l) for l in sys.stdin]; print(d[1]['codec'], d[1]['rate'])\"",
           &st);
  // Indexing d[1] needs a second line that parses by itself, so one array or one object for both
  // files would fail here. The line break comes from Python's print.
  EXPECT_EQ(parsed, "uncompressed 8/1\n");

  const std::string png = avt::TempPath("frame2.png"), rgb = avt::TempPath("frame2.rgb");
  // Pages count from 0: page 2 is the third of the four frames, hence the comparison with ff[2]
  // below.
  Tool("convert " + avt::Quote(avi) + " " + avt::Quote(png) + " --page 2", &st);
  ASSERT_EQ(st, 0);
  avt::Run("convert-im6.q16 " + avt::Quote(png) + " -depth 8 rgb:" + avt::Quote(rgb), &st);
  const auto ff = avt::FfmpegFrames(avi, 32, 24);
  ASSERT_EQ(ff.size(), 4u);
  EXPECT_EQ(avt::ReadFile(rgb), ff[2]);

  // Four frames have pages 0 to 3, so 4 is the first one out of range. The tool must fail and name
  // it.
  const std::string out = Tool("convert " + avt::Quote(avi) + " " + avt::Quote(png) + " --page 4", &st);
  EXPECT_NE(st, 0);
  EXPECT_NE(out.find("no frame 4"), std::string::npos) << out;
}

TEST(Tool, MultiFramePicturesBecomeVideos) {
  int st = 0;
  const std::string gif = avt::TempPath("anim.gif"), tif = avt::TempPath("pages.tif");
  avt::Run("convert-im6.q16 -delay 25 -size 20x10 xc:red xc:lime xc:blue xc:white -loop 0 " + avt::Quote(gif), &st);
  ASSERT_EQ(st, 0);
  avt::Run("convert-im6.q16 -size 20x10 xc:red xc:lime xc:blue " + avt::Quote(tif), &st);
  ASSERT_EQ(st, 0);
  // GIF delays are in hundredths of a second, so 25 gives 100 / 25 = 4 frames per second. The TIFF
  // pages carry no delay and are expected at 10 per second.
  struct {
    std::string in, set, codec, rate;
    long frames;
  } cases[] = {{gif, "", "rawvideo", "4/1", 4},
               {gif, "--set AVI_Compressor=rle8", "msrle", "4/1", 4},
               {tif, "--set AVI_Compressor=mjpg --set JPEG_Quality=90", "mjpeg", "10/1", 3}};
  for (const auto& c : cases) {
    const std::string avi = avt::TempPath("made.avi");
    const std::string out = Tool("convert " + avt::Quote(c.in) + " " + avt::Quote(avi) + " " + c.set, &st);
    ASSERT_EQ(st, 0) << out;
    const avt::Probe p = avt::FfProbe(avi);
    EXPECT_EQ(p.codec, c.codec);
    EXPECT_EQ(p.frames, c.frames);
    EXPECT_EQ(p.rate, c.rate);
    EXPECT_EQ(p.width, 20);
    const auto ff = avt::FfmpegFrames(avi, 20, 10);
    ASSERT_EQ(static_cast<long>(ff.size()), c.frames);
    // Frame 1 is lime green throughout.
    const uint8_t* px = ff[1].data() + 3 * 55;
    // Pixel 55 of a 20-pixel row width is column 15 of row 2. The slack of 3 is for the lossy JPEG
    // case; the other cases share the bounds.
    EXPECT_LE(px[0], 3);
    EXPECT_GE(px[1], 252);
    EXPECT_LE(px[2], 3);
  }
  const std::string bad = Tool("convert " + avt::Quote(gif) + " " + avt::Quote(avt::TempPath("b.avi")) +
                                   " --set AVI_Compressor=xvid",
                               &st);
  // WEXITSTATUS takes the exit code out of the wait status, so a compressor name the tool does not
  // accept must end it with code 2 exactly.
  EXPECT_EQ(WEXITSTATUS(st), 2) << bad;
}

}  // namespace
