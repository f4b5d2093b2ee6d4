// One real window: `vexora draw --interactive box` under a virtual X server,
// a box dragged with the real pointer, q to save; the box must be in the
// saved picture where the drag put it.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {
int Sh(const std::string& cmd) { return std::system(cmd.c_str()); }
}  // namespace

TEST(VectRealWindow, ABoxDraggedWithThePointer) {
  if (Sh("command -v xvfb-run >/dev/null 2>&1 && command -v xdotool >/dev/null 2>&1") != 0)
    GTEST_SKIP() << "xvfb-run or xdotool not installed";
  if (Sh("timeout 60 xvfb-run -a -s '-screen 0 400x300x24' true >/dev/null 2>&1") != 0)
    GTEST_SKIP() << "the virtual X server cannot start here";
  fs::path dir = fs::temp_directory_path() / ("vx_vect_x11_" + std::to_string(::getpid()));
  fs::create_directories(dir);
  std::string d = dir.string();
  ASSERT_EQ(Sh("convert-im6.q16 -size 200x150 xc:white -type TrueColor '" + d + "/in.png'"), 0);
  // The window sits at (40, 40) on a screen without a window manager.
  std::ofstream(d + "/run.sh") << "#!/bin/sh\n"
                               << "'" << VX_TOOL_PATH << "' draw '" << d << "/in.png' '" << d
                               << "/out.png' --interactive box --exit-after 10000 & pid=$!\n"
                               << "sleep 1.5\n"
                               << "xdotool mousemove 60 60 mousedown 1 mousemove 90 80 mousemove 140 120 mouseup 1\n"
                               << "sleep 0.5\n"
                               << "xdotool key q\n"
                               << "wait $pid\n"
                               << "echo $? > '" << d << "/rc'\n";
  ASSERT_EQ(Sh("timeout 90 xvfb-run -a -s '-screen 0 400x300x24' sh '" + d + "/run.sh' >/dev/null 2>&1"), 0);
  std::ifstream rcf(d + "/rc");
  int rc = -1;
  rcf >> rc;
  ASSERT_EQ(rc, 0);
  ASSERT_EQ(Sh("convert-im6.q16 '" + d + "/out.png' -depth 8 gray:'" + d + "/out.gray'"), 0);
  std::ifstream f(d + "/out.gray", std::ios::binary);
  std::vector<unsigned char> px(200 * 150);
  f.read(reinterpret_cast<char*>(px.data()), static_cast<std::streamsize>(px.size()));
  ASSERT_EQ(f.gcount(), static_cast<std::streamsize>(px.size()));
  auto at = [&](int x, int y) { return px[static_cast<size_t>(y) * 200 + x]; };
  // The box (20, 20)–(100, 80): its four sides dark, inside and outside white.
  EXPECT_LT(at(20, 50), 64);
  EXPECT_LT(at(100, 50), 64);
  EXPECT_LT(at(60, 20), 64);
  EXPECT_LT(at(60, 80), 64);
  EXPECT_EQ(at(60, 50), 255);
  EXPECT_EQ(at(150, 120), 255);
  EXPECT_EQ(at(19, 50), 255);
  fs::remove_all(dir);
}
