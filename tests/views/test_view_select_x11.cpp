// Selections in a real window: `vexora view --select` under a virtual X
// server shows the animated outline (two screenshots a tick apart differ on
// the outline and grips only), a drag selects, Ctrl+C hands the selection
// to other programs and X crops to it; the --select option is checked.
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

bool ReadRGB(const std::string& path, int w, int h, std::vector<unsigned char>& rgb) {
  std::ifstream f(path, std::ios::binary);
  rgb.resize(static_cast<size_t>(w) * h * 3);
  f.read(reinterpret_cast<char*>(rgb.data()), static_cast<std::streamsize>(rgb.size()));
  return static_cast<size_t>(f.gcount()) == rgb.size();
}

// On the outline of the client rectangle (x1, y1)-(x2, y2), or in a grip
// square around one of its corners.
bool OnOutline(int x, int y, int x1, int y1, int x2, int y2) {
  bool edge = ((y == y1 || y == y2) && x >= x1 && x <= x2) || ((x == x1 || x == x2) && y >= y1 && y <= y2);
  for (int cx : {x1, x2})
    for (int cy : {y1, y2})
      if (x >= cx - 3 && x < cx + 3 && y >= cy - 3 && y < cy + 3) edge = true;
  return edge;
}
}  // namespace

TEST(RealWindow, SelectionOutlineAnimatesCopiesAndCrops) {
  if (Sh("command -v xvfb-run >/dev/null 2>&1 && command -v xdotool >/dev/null 2>&1 && "
         "command -v xclip >/dev/null 2>&1 && command -v xwd >/dev/null 2>&1") != 0)
    GTEST_SKIP() << "xvfb-run, xdotool, xclip or xwd not installed";
  if (Sh("timeout 60 xvfb-run -a -s '-screen 0 400x300x24' true >/dev/null 2>&1") != 0)
    GTEST_SKIP() << "the virtual X server cannot start here";
  fs::path dir = fs::temp_directory_path() / ("vx_x11_sel_" + std::to_string(::getpid()));
  fs::create_directories(dir);
  std::string d = dir.string();
  ASSERT_EQ(Sh("convert-im6.q16 -size 120x80 gradient:'#ff0000-#0000ff' -fill '#00ff00' -draw 'rectangle 10,10 29,19' "
               "-type TrueColor BMP3:'" +
               d + "/pic.bmp'"),
            0);
  // The window is at (40, 40) on a screen without a window manager; the
  // 120 × 80 picture is centred in its 200 × 150 client area, so bitmap
  // (x, y) is screen (80 + x, 75 + y).
  std::ofstream(d + "/run.sh")
      << "#!/bin/sh\n"
      << "'" << VX_TOOL_PATH << "' view --size 200x150 --exit-after 12000 --select 10 10 50 40 '" << d
      << "/pic.bmp' & pid=$!\n"
      << "sleep 1.5\n"
      << "xwd -root -silent > '" << d << "/a.xwd'\n"
      << "sleep 0.15\n"
      << "xwd -root -silent > '" << d << "/b.xwd'\n"
      << "sleep 0.15\n"
      << "xwd -root -silent > '" << d << "/c.xwd'\n"
      << "w=$(xdotool search --name 'pic.bmp' | head -1)\n"
      << "t() { sleep 0.4; xdotool getwindowname $w >> '" << d << "/titles'; }\n"
      << "t\n"
      << "xdotool mousemove 140 95 mousedown 1 mousemove 160 105 mousemove 180 125 mouseup 1; t\n"
      << "xdotool key ctrl+c\n"
      << "sleep 0.4\n"
      << "timeout 5 xclip -selection clipboard -t image/bmp -o > '" << d << "/got.bmp'\n"
      << "xdotool key x; t\n"
      << "xdotool key q\n"
      << "wait $pid\n"
      << "echo $? > '" << d << "/rc'\n";
  ASSERT_EQ(Sh("timeout 90 xvfb-run -a -s '-screen 0 400x300x24' sh '" + d + "/run.sh' >/dev/null 2>&1"), 0);
  int rc = -1;
  std::ifstream(d + "/rc") >> rc;
  EXPECT_EQ(rc, 0);

  // The outline moved between the screenshots, and nothing else did. (Three
  // shots: two a whole dash period apart would look alike.)
  std::vector<std::vector<unsigned char>> shots;
  for (const char* s : {"a", "b", "c"}) {
    ASSERT_EQ(Sh("convert-im6.q16 '" + d + "/" + s + ".xwd' -crop 200x150+40+40 +repage -depth 8 rgb:'" + d + "/" + s +
                 ".rgb'"),
              0);
    shots.emplace_back();
    ASSERT_TRUE(ReadRGB(d + "/" + s + ".rgb", 200, 150, shots.back()));
  }
  int changed = 0, elsewhere = 0;
  for (size_t k = 0; k + 1 < shots.size(); ++k) {
    const auto &a = shots[k], &b = shots[k + 1];
    for (int y = 0; y < 150; ++y)
      for (int x = 0; x < 200; ++x) {
        size_t i = (static_cast<size_t>(y) * 200 + x) * 3;
        if (a[i] == b[i] && a[i + 1] == b[i + 1] && a[i + 2] == b[i + 2]) continue;
        ++changed;
        if (!OnOutline(x, y, 40 + 10, 35 + 10, 40 + 50, 35 + 40)) ++elsewhere;
      }
  }
  EXPECT_GT(changed, 20);
  EXPECT_EQ(elsewhere, 0);

  std::ifstream f(d + "/titles");
  std::vector<std::string> titles;
  for (std::string line; std::getline(f, line);) titles.push_back(line);
  ASSERT_EQ(titles.size(), 3u);
  EXPECT_EQ(titles[0], "pic.bmp  120x80  100%  (1/1)  sel 40x30+10+10");
  EXPECT_EQ(titles[1], "pic.bmp  120x80  100%  (1/1)  sel 40x30+60+20");  // dragged from (60, 20) to (100, 50)
  EXPECT_EQ(titles[2], "pic.bmp  40x30  100%  (1/1)");                    // cropped

  // Another program pastes the selection: the picture's pixels there.
  ASSERT_EQ(Sh("convert-im6.q16 '" + d + "/got.bmp' -depth 8 rgb:'" + d + "/got.rgb'"), 0);
  ASSERT_EQ(Sh("convert-im6.q16 '" + d + "/pic.bmp' -crop 40x30+60+20 +repage -depth 8 rgb:'" + d + "/want.rgb'"), 0);
  std::vector<unsigned char> got, want;
  ASSERT_TRUE(ReadRGB(d + "/got.rgb", 40, 30, got));
  ASSERT_TRUE(ReadRGB(d + "/want.rgb", 40, 30, want));
  EXPECT_EQ(got, want);
  fs::remove_all(dir);
}

TEST(ViewTool, SelectTakesFourWholeNumbers) {
  // Checked before any window opens: a bad --select is a usage error.
  const char* bad[] = {"--select 1 2 3", "--select 1 2 x 4", "--select 1 2 3 4.5", "--select 1 2 3 99999999999",
                       "--select"};
  for (const char* args : bad)
    EXPECT_EQ(Sh("'" + std::string(VX_TOOL_PATH) + "' view " + args + " /nonexistent.bmp >/dev/null 2>&1") >> 8, 2)
        << args;
}
