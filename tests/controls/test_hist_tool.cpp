// vexora hist: the histogram of a photograph drawn by the tool, checked bar by
// bar against the channel counts numpy's bincount gives for the same pixels
// (read by Pillow); the command line's errors; and the box in a real window
// under a virtual X server.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "support/Shell.h"

namespace fs = std::filesystem;
using namespace vxtest;

namespace {

class HistTool : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = fs::temp_directory_path() / ("vx_hist_" + std::to_string(::getpid()));
    fs::create_directories(dir);
    photo = (dir / "rose.png").string();
    int st = 0;
    ShellOutput("convert-im6.q16 rose: -resize 300% " + ShellQuote(photo) + " 2>&1", &st);
    ASSERT_EQ(ExitCodeOf(st), 0) << "ImageMagick could not write the photograph";
  }
  void TearDown() override { fs::remove_all(dir); }
  int Tool(const std::string& args) {
    int st = 0;
    ShellOutput(ShellQuote(VX_TOOL_PATH) + " hist " + args + " 2>/dev/null", &st);
    return ExitCodeOf(st);
  }
  fs::path dir;
  std::string photo;
};

// Prints "ok" when every column of the drawn bars matches the counts of the
// photograph's levels: rows H−1 up to H−1−Round(count/max·H) in the kind's
// pen colour, white above.
const char* kCheck = R"PY(
import sys
import numpy as np
from PIL import Image
photo, drawn, kind = sys.argv[1], sys.argv[2], sys.argv[3]
a = np.asarray(Image.open(photo).convert('RGB')).astype(np.int64)
r, g, b = a[..., 0].ravel(), a[..., 1].ravel(), a[..., 2].ravel()
levels = {'red': r, 'green': g, 'blue': b, 'gray': (r * 21 + g * 71 + b * 7) // 100}[kind]
counts = np.bincount(levels, minlength=256)
pen = {'red': (255, 0, 0), 'green': (0, 128, 0), 'blue': (0, 0, 255), 'gray': (0, 0, 0)}[kind]
d = np.asarray(Image.open(drawn).convert('RGB'))
H, W = d.shape[0], d.shape[1]
mx = int(counts.max())
for u in range(W):
    c = int(counts[u * 256 // W])
    top = H - 1 - round(c / mx * H)
    for y in range(H):
        want = pen if y >= top else (255, 255, 255)
        if tuple(int(v) for v in d[y, u]) != want:
            print('column', u, 'row', y, 'has', tuple(d[y, u]), 'wants', want)
            sys.exit(0)
print('ok')
)PY";

}  // namespace

TEST_F(HistTool, BarsMatchBincountOfThePhotograph) {
  std::ofstream(dir / "check.py") << kCheck;
  for (const char* kind : {"red", "green", "blue", "gray"})
    for (const char* size : {"256x100", "300x64", "200x150"}) {
      SCOPED_TRACE(std::string(kind) + " " + size);
      std::string out = (dir / "hist.png").string();
      ASSERT_EQ(Tool(ShellQuote(photo) + " " + ShellQuote(out) + " --plain --kind " + kind + " --size " + size), 0);
      std::string got = ShellOutput("/usr/bin/python3 " + ShellQuote((dir / "check.py").string()) + " " +
                                    ShellQuote(photo) + " " + ShellQuote(out) + " " + kind + " 2>&1");
      EXPECT_EQ(got, "ok\n");
    }
}

TEST_F(HistTool, CommandLine) {
  std::string out = ShellQuote((dir / "o.png").string());
  struct Case {
    std::string args;
    int rc;
  } cases[] = {
      {ShellQuote(photo) + " " + out, 0},
      {ShellQuote(photo) + " " + out + " --kind red,blue --style lines --size 64x32", 0},
      {ShellQuote(photo) + " " + out + " --kind purple", 2},
      {ShellQuote(photo) + " " + out + " --size 0x10", 2},
      {ShellQuote(photo) + " " + out + " --size 100000x100000", 2},
      {ShellQuote(photo) + " " + out + " --size 10x10x", 2},
      {ShellQuote(photo), 2},
      {ShellQuote((dir / "missing.png").string()) + " " + out, 1},
      {ShellQuote(photo) + " " + ShellQuote((dir / "no/such/dir/o.png").string()), 1},
  };
  for (const Case& c : cases) EXPECT_EQ(Tool(c.args), c.rc) << c.args;
  // The default picture: the box's size, white around the plot.
  std::string info = ShellOutput("convert-im6.q16 " + out + " -format '%wx%h %[pixel:p{255,0}]' info:");
  EXPECT_EQ(info.substr(0, 7), "64x32 s");
  ASSERT_EQ(Tool(ShellQuote(photo) + " " + out), 0);
  info = ShellOutput("convert-im6.q16 " + out + " -format '%wx%h %[pixel:p{255,0}]' info:");
  EXPECT_EQ(info, "256x105 srgb(255,255,255)");
}

TEST_F(HistTool, RealWindowShowsTheBox) {
  if (ExitCodeOf([] {
        int st = 0;
        ShellOutput("command -v xvfb-run >/dev/null 2>&1 && command -v xwd >/dev/null 2>&1", &st);
        return st;
      }()) != 0)
    GTEST_SKIP() << "xvfb-run or xwd not installed";
  std::string d = dir.string();
  std::ofstream(dir / "run.sh") << "#!/bin/sh\n"
                                << ShellQuote(VX_TOOL_PATH) << " hist " << ShellQuote(photo) << " '" << d
                                << "/saved.png' --size 256x105 --show 3000 & pid=$!\n"
                                << "sleep 1.5\n"
                                << "xwd -root -silent > '" << d << "/shot.xwd'\n"
                                << "wait $pid\n"
                                << "echo $? > '" << d << "/rc'\n";
  int st = 0;
  ShellOutput("timeout 60 xvfb-run -a -s '-screen 0 400x300x24' true >/dev/null 2>&1", &st);
  if (ExitCodeOf(st) != 0) GTEST_SKIP() << "the virtual X server cannot start here";
  ShellOutput("timeout 90 xvfb-run -a -s '-screen 0 400x300x24' sh '" + d + "/run.sh' >/dev/null 2>&1", &st);
  ASSERT_EQ(ExitCodeOf(st), 0);
  std::ifstream rcf(dir / "rc");
  int rc = -1;
  rcf >> rc;
  EXPECT_EQ(rc, 0);
  // The window sits at (40, 40) on a screen without a window manager and
  // shows exactly the picture the tool saved.
  std::string diff = ShellOutput("convert-im6.q16 '" + d + "/shot.xwd' -crop 256x105+40+40 +repage '" + d +
                                 "/saved.png' -metric AE -compare -format '%[distortion]' info: 2>&1");
  EXPECT_EQ(diff, "0");
}
