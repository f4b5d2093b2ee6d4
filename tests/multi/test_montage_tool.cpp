// `vexora montage`: contact sheets of the frames of one file and of several
// files, read back with ImageMagick.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "support/Shell.h"

namespace fs = std::filesystem;
using vxtest::ExitCodeOf;
using vxtest::ShellOutput;
using vxtest::ShellQuote;

namespace {
// A scratch folder owned by the test. The process id in its name keeps parallel runs apart, and
// the destructor removes it even when an ASSERT returns early.
struct Dir {
  fs::path p = fs::temp_directory_path() / ("vx_montage_" + std::to_string(::getpid()));
  Dir() { fs::create_directories(p); }
  ~Dir() { fs::remove_all(p); }
  std::string operator/(const std::string& n) const { return (p / n).string(); }
};
// Runs the tool and returns its exit code, decoded from the shell's status. Standard error is
// merged into the output so that a caller can search for messages.
int Tool(const std::string& args, std::string* out = nullptr) {
  int st = 0;
  std::string o = ShellOutput(std::string("'") + VX_TOOL_PATH + "' " + args + " 2>&1", &st);
  if (out) *out = o;
  return ExitCodeOf(st);
}
// Returns one line holding width and height, then the colours in the order of the points, so a
// single comparison checks size and content.
std::string Pixels(const std::string& file, const std::string& points) {
  return ShellOutput("convert-im6.q16 " + ShellQuote(file) + " -format '%w %h " + points + "' info:");
}
}  // namespace

TEST(MontageTool, FramesOfOneFileAndSeveralFiles) {
  Dir d;
  ShellOutput("convert-im6.q16 -delay 10 -size 50x40 xc:red xc:lime xc:blue xc:yellow xc:cyan " +
              ShellQuote(d / "a.gif"));
  // The sheet is 3 * 50 + 4 * 4 = 166 wide and 2 * 40 + 3 * 4 = 92 high. Five frames leave the
  // sixth cell white.
  ASSERT_EQ(Tool("montage " + ShellQuote(d / "a.gif") + " " + ShellQuote(d / "m.png") + " --grid 3 --size 50x40"), 0);
  // Cells of 50 x 40 with 4-pixel borders: three to a row, two rows.
  EXPECT_EQ(Pixels(d / "m.png", "%[pixel:p{29,24}] %[pixel:p{83,24}] %[pixel:p{137,24}] %[pixel:p{29,68}] "
                                "%[pixel:p{83,68}] %[pixel:p{137,68}] %[pixel:p{2,2}]"),
            "166 92 srgb(255,0,0) srgb(0,255,0) srgb(0,0,255) srgb(255,255,0) srgb(0,255,255) srgb(255,255,255) "
            "srgb(255,255,255)");

  // Several pictures: each fitted into its cell (200 x 100 in 100 x 100 is 100 x 50 at +25).
  ShellOutput("convert-im6.q16 -size 200x100 xc:red " + ShellQuote(d / "w.png") + " && convert-im6.q16 -size 30x30 "
              "xc:blue " + ShellQuote(d / "s.bmp"));
  ASSERT_EQ(Tool("montage " + ShellQuote(d / "w.png") + " " + ShellQuote(d / "s.bmp") + " " + ShellQuote(d / "m2.bmp") +
                " --size 100x100"),
            0);
  // The wide picture starts at row 4 + 25 = 29, so row 30 is red and row 28 still white. The
  // second cell starts at x 108, which puts its centre at 158.
  EXPECT_EQ(Pixels(d / "m2.bmp", "%[pixel:p{54,30}] %[pixel:p{54,28}] %[pixel:p{158,54}]"),
            "212 108 srgb(255,0,0) srgb(255,255,255) srgb(0,0,255)");

  std::string msg;
  EXPECT_EQ(Tool("montage " + ShellQuote(d / "none.png") + " " + ShellQuote(d / "x.png"), &msg), 1);
  EXPECT_NE(msg.find("no such file"), std::string::npos);
  // Arguments that cannot be used give 2, unlike the 1 for a missing input: here a cell size too
  // small, then a single path that cannot be both input and output.
  EXPECT_EQ(Tool("montage " + ShellQuote(d / "w.png") + " " + ShellQuote(d / "x.png") + " --size 2x2"), 2);
  EXPECT_EQ(Tool("montage " + ShellQuote(d / "w.png")), 2);
}
