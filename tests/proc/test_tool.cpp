/*
 * Runs the command-line tool as a separate process and judges it by its exit code, its printed
 * text and the picture it writes. ImageMagick turns each PPM input into the BMP that the tool
 * reads, and turns the tool's BMP back into PPM for the pixel checks. Each test keeps its files in
 * a TempDir of its own.
 */
#include "ProcTestUtil.h"

using namespace vx;
using namespace vxt;

namespace {
// The redirection of stderr comes after that of stdout, so both end up in out. A tool killed by a
// signal gives -1, which matches none of the expected codes.
int Tool(const std::string& args, const std::string& out = "/dev/null") {
  int rc = Shell(std::string(VX_TOOL_PATH) + " proc " + args + " > " + out + " 2>&1");
  return WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
}
}  // namespace

TEST(ProcTool, RunsOperationsInOrderWithinTheSelection) {
  TempDir d;
  TBitmap src;
  RandomPicture(src, 12, 9, 3);
  WritePPM(d / "in.ppm", src);
  // Without the truecolor type, ImageMagick may store a picture of few colours with a palette.
  ASSERT_EQ(0, Shell("convert-im6.q16 " + d / "in.ppm" + " -type truecolor BMP3:" + d / "in.bmp"));
  ASSERT_EQ(0, Tool(d / "in.bmp" + " " + d / "out.bmp" + " \"Flip fdVertical\" \"Rotate -90 true\""));
  TBitmap ours, peer;
  ASSERT_EQ(0, Shell("convert-im6.q16 " + d / "out.bmp" + " " + d / "out.ppm"));
  ASSERT_TRUE(ReadPPM(d / "out.ppm", ours));
  // The angles have opposite signs because the two programs count them in opposite directions.
  // Flipping and rotating in the other order gives a different picture, so swapped operations
  // would fail here.
  ImageMagick(src, "-flip -rotate 90", peer);
  EXPECT_TRUE(SamePixels(ours, peer));
  ASSERT_EQ(0, Tool(d / "in.bmp" + " " + d / "sel.bmp" + " Negative --select 2 3 5 4"));
  ASSERT_EQ(0, Shell("convert-im6.q16 " + d / "sel.bmp" + " " + d / "sel.ppm"));
  ASSERT_TRUE(ReadPPM(d / "sel.ppm", ours));
  for (int y = 0; y < 9; ++y)
    for (int x = 0; x < 12; ++x) {
      TRGB a = Px(src, x, y), b = Px(ours, x, y);
      // The selection 2 3 5 4 names two corners, both inclusive: columns 2 to 5 and rows 3 to 4,
      // so 8 pixels are inverted.
      bool in = x >= 2 && x <= 5 && y >= 3 && y <= 4;
      TRGB expect = in ? CreateRGB(255 - a.r, 255 - a.g, 255 - a.b) : a;
      ASSERT_EQ(expect, b) << x << "," << y;
    }
}

TEST(ProcTool, BadCommandLinesExitTwo) {
  TempDir d;
  TBitmap src(4, 4);
  WritePPM(d / "in.ppm", src);
  ASSERT_EQ(0, Shell("convert-im6.q16 " + d / "in.ppm" + " -type truecolor BMP3:" + d / "in.bmp"));
  const std::string io = d / "in.bmp" + " " + d / "o.bmp" + " ";
  EXPECT_EQ(2, Tool(io + "\"Rotat 30 true\"", d / "msg.txt"));
  std::ifstream m(d / "msg.txt");
  std::string first;
  std::getline(m, first);
  EXPECT_NE(std::string::npos, first.find("unknown operation 'Rotat'")) << first;
  EXPECT_EQ(2, Tool(io + "\"Rotate 30 maybe\""));
  EXPECT_EQ(2, Tool(io + "\"Rotate 30\""));
  EXPECT_EQ(2, Tool(io + "\"Resample 10 10 rfCubic\""));
  EXPECT_EQ(2, Tool(io + "\"Threshold 1,2,3 0,0,0 #GG0000 1,1,1\""));
  EXPECT_EQ(2, Tool(io + "Negative --select 1 2"));
  EXPECT_EQ(2, Tool(d / "in.bmp"));
  // Must stay before the last command, which is accepted and names the same output file.
  EXPECT_FALSE(std::filesystem::exists(d / "o.bmp"));
  // The command line itself is well formed here; the input that cannot be read gives 1, not 2.
  EXPECT_EQ(1, Tool(d / "missing.bmp " + d / "o.bmp Negative"));
  EXPECT_EQ(0, Tool(io + "\"Resample -1 8 rfLanczos3\" \"HSLvar 0 20 0\" \"ConvertTo 16\""));
}

TEST(ProcTool, ListNamesEveryOperationWithItsParameters) {
  TempDir d;
  ASSERT_EQ(0, Tool("--list", d / "list.txt"));
  std::ifstream f(d / "list.txt");
  std::stringstream ss;
  ss << f.rdbuf();
  const std::string list = ss.str();
  for (const char* s : {"HSLvar hue:integer", "Rotate angle:integer antialias:true|false", "ApplyFilterPreset preset:TVXFilterPresets",
                        "Resample width:integer height:integer filter:TResampleFilter", "Maximum n:integer", "CropSel",
                        "ConvertTo colours:integer", "Flip dir:TFlipDir"})
    EXPECT_NE(std::string::npos, list.find(s)) << s;
}
