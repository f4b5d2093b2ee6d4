// One real window: `vexora view` on a generated picture under a virtual X
// server, a screenshot of the screen, compared with the picture the window
// must show (the image centred on the viewer's grey background).
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {
// Runs the built viewer as a separate process in a virtual X server and judges it by what can be
// seen from outside: a screenshot, window titles, clipboard data, the window class and the exit
// status. A test generates its pictures in a temporary directory, writes a run.sh that starts the
// viewer in the background and drives it, runs the script under xvfb-run, then checks the files
// the script left there. Script and viewer run side by side, so the sleeps in the script are what
// order their steps. If the X tools are not installed or the server cannot start, the test is
// skipped.
int Sh(const std::string& cmd) { return std::system(cmd.c_str()); }

// Reads raw 8-bit RGB samples of a known size.
bool ReadRGB(const std::string& path, int w, int h, std::vector<unsigned char>& rgb) {
  std::ifstream f(path, std::ios::binary);
  rgb.resize(static_cast<size_t>(w) * h * 3);
  f.read(reinterpret_cast<char*>(rgb.data()), static_cast<std::streamsize>(rgb.size()));
  // A missing or short file gives a lower count and so returns false. Bytes beyond w * h * 3 go
  // unnoticed, as the read stops there.
  return static_cast<size_t>(f.gcount()) == rgb.size();
}
}  // namespace

TEST(RealWindow, ViewerShowsThePictureCentred) {
  if (Sh("command -v xvfb-run >/dev/null 2>&1 && command -v xwd >/dev/null 2>&1") != 0)
    GTEST_SKIP() << "xvfb-run or xwd not installed";
  // The process id in the name keeps test processes that run at the same time out of each other's
  // files.
  fs::path dir = fs::temp_directory_path() / ("vx_x11_" + std::to_string(::getpid()));
  fs::create_directories(dir);
  std::string d = dir.string();
  // A picture with structure on both axes, and a lone pixel at its origin.
  ASSERT_EQ(Sh("convert-im6.q16 -size 120x80 gradient:'#ff0000-#0000ff' -fill '#00ff00' -draw 'rectangle 10,10 29,19' "
               "-fill white -draw 'point 0,0' -type TrueColor BMP3:'" +
               d + "/pic.bmp'"),
            0);
  // The temporary stream is destroyed at the end of this statement, so the script is flushed and
  // closed before the shell reads it. Nothing in the script closes the viewer: wait returns once
  // --exit-after ends it, and the screenshot has to be taken before that.
  std::ofstream(d + "/run.sh") << "#!/bin/sh\n"
                               << "'" << VX_TOOL_PATH << "' view --size 200x150 --exit-after 3000 '" << d
                               << "/pic.bmp' & pid=$!\n"
                               << "sleep 1.5\n"
                               << "xwd -root -silent > '" << d << "/shot.xwd'\n"
                               << "wait $pid\n"
                               << "echo $? > '" << d << "/rc'\n";
  // A trial run of true tells a server that cannot start from a failure of the viewer. The
  // directory exists by now, so this path has to remove it.
  if (Sh("timeout 60 xvfb-run -a -s '-screen 0 400x300x24' true >/dev/null 2>&1") != 0) {
    fs::remove_all(dir);
    GTEST_SKIP() << "the virtual X server cannot start here";
  }
  // The script ends with echo, so status 0 here does not speak for the viewer; its own exit status
  // travels through the rc file.
  ASSERT_EQ(Sh("timeout 90 xvfb-run -a -s '-screen 0 400x300x24' sh '" + d + "/run.sh' >/dev/null 2>&1"), 0);
  std::ifstream rcf(d + "/rc");
  // Stays -1, and fails the check, if the rc file is missing or empty.
  int rc = -1;
  rcf >> rc;
  EXPECT_EQ(rc, 0);
  // The window sits at (40, 40) on a screen without a window manager.
  ASSERT_EQ(Sh("convert-im6.q16 '" + d + "/shot.xwd' -crop 200x150+40+40 +repage -depth 8 rgb:'" + d + "/shot.rgb'"),
            0);
  ASSERT_EQ(Sh("convert-im6.q16 '" + d + "/pic.bmp' -depth 8 rgb:'" + d + "/pic.rgb'"), 0);
  const int sw = 200, sh = 150, pw = 120, ph = 80;
  std::vector<unsigned char> shot, pic;
  ASSERT_TRUE(ReadRGB(d + "/shot.rgb", sw, sh, shot));
  ASSERT_TRUE(ReadRGB(d + "/pic.rgb", pw, ph, pic));
  // The margins are ox = 40 and oy = 35.
  const int ox = (200 - 120) / 2, oy = (150 - 80) / 2;
  int wrong = 0;
  for (int y = 0; y < sh; ++y)
    for (int x = 0; x < sw; ++x) {
      // Starts as background and is overwritten only inside the picture. Window pixel (41, 36),
      // for example, is picture pixel (1, 1), whose samples begin at (1 * 120 + 1) * 3 = 363.
      unsigned char want[3] = {0x40, 0x40, 0x40};
      if (x >= ox && x < ox + pw && y >= oy && y < oy + ph)
        for (int c = 0; c < 3; ++c) want[c] = pic[(static_cast<size_t>(y - oy) * pw + (x - ox)) * 3 + c];
      const unsigned char* got = &shot[(static_cast<size_t>(y) * sw + x) * 3];
      if (got[0] != want[0] || got[1] != want[1] || got[2] != want[2]) ++wrong;
    }
  EXPECT_EQ(wrong, 0);
  // Reached only if no ASSERT failed: a failing ASSERT returns from the test at once and leaves
  // the files in place.
  fs::remove_all(dir);
}

// An X selection is not stored by the server: the program that owns it hands the data over on
// request. So xclip has to ask while the viewer still runs, before the script sends q.
TEST(RealWindow, CopiedPictureIsOfferedToOtherPrograms) {
  if (Sh("command -v xvfb-run >/dev/null 2>&1 && command -v xdotool >/dev/null 2>&1 && "
         "command -v xclip >/dev/null 2>&1") != 0)
    GTEST_SKIP() << "xvfb-run, xdotool or xclip not installed";
  if (Sh("timeout 60 xvfb-run -a -s '-screen 0 400x300x24' true >/dev/null 2>&1") != 0)
    GTEST_SKIP() << "the virtual X server cannot start here";
  fs::path dir = fs::temp_directory_path() / ("vx_x11_clip_" + std::to_string(::getpid()));
  fs::create_directories(dir);
  std::string d = dir.string();
  // The gradient runs from top to bottom, so a paste with its rows upside down would not match.
  ASSERT_EQ(Sh("convert-im6.q16 -size 60x40 gradient:'#ff0000-#0000ff' -type TrueColor BMP3:'" + d + "/pic.bmp'"), 0);
  // C copies the picture; another program pastes it as a BMP file.
  std::ofstream(d + "/run.sh") << "#!/bin/sh\n"
                               << "'" << VX_TOOL_PATH << "' view --size 200x150 --exit-after 8000 '" << d
                               << "/pic.bmp' & pid=$!\n"
                               << "sleep 1.5\n"
                               << "xdotool mousemove 100 100 key c\n"
                               << "sleep 0.5\n"
                               << "timeout 5 xclip -selection clipboard -t image/bmp -o > '" << d << "/got.bmp'\n"
                               << "xdotool key q\n"
                               << "wait $pid\n";
  // The script's last command is wait, so its status is the viewer's, and no rc file is needed.
  ASSERT_EQ(Sh("timeout 90 xvfb-run -a -s '-screen 0 400x300x24' sh '" + d + "/run.sh' >/dev/null 2>&1"), 0);
  // Decoded pixels are compared, not file bytes, so the pasted BMP may have a different header
  // from pic.bmp. If xclip got nothing, got.bmp is empty and this conversion fails.
  ASSERT_EQ(Sh("convert-im6.q16 '" + d + "/got.bmp' -depth 8 rgb:'" + d + "/got.rgb'"), 0);
  ASSERT_EQ(Sh("convert-im6.q16 '" + d + "/pic.bmp' -depth 8 rgb:'" + d + "/pic.rgb'"), 0);
  std::vector<unsigned char> got, want;
  ASSERT_TRUE(ReadRGB(d + "/got.rgb", 60, 40, got));
  ASSERT_TRUE(ReadRGB(d + "/pic.rgb", 60, 40, want));
  EXPECT_EQ(got, want);
  fs::remove_all(dir);
}

// The script looks the window up by name once and keeps its id in $w, because the title later
// changes to small.bmp. Its function t waits 0.4 s for the viewer to react, then appends the
// current title, so the file holds one line per step in order.
TEST(RealWindow, KeysAndWheelChangeZoomAndFileInTheTitle) {
  if (Sh("command -v xvfb-run >/dev/null 2>&1 && command -v xdotool >/dev/null 2>&1") != 0)
    GTEST_SKIP() << "xvfb-run or xdotool not installed";
  if (Sh("timeout 60 xvfb-run -a -s '-screen 0 400x300x24' true >/dev/null 2>&1") != 0)
    GTEST_SKIP() << "the virtual X server cannot start here";
  fs::path dir = fs::temp_directory_path() / ("vx_x11_keys_" + std::to_string(::getpid()));
  fs::create_directories(dir);
  std::string d = dir.string();
  ASSERT_EQ(Sh("convert-im6.q16 -size 400x300 xc:'#336699' -type TrueColor BMP3:'" + d +
               "/big.bmp' && "
               "convert-im6.q16 -size 50x20 xc:'#996633' -type TrueColor BMP3:'" +
               d + "/small.bmp'"),
            0);
  // The title is read after each step.
  std::ofstream(d + "/run.sh") << "#!/bin/sh\n"
                               << "'" << VX_TOOL_PATH << "' view --size 200x150 --exit-after 15000 '" << d
                               << "/big.bmp' '" << d << "/small.bmp' & pid=$!\n"
                               << "sleep 1.5\n"
                               << "w=$(xdotool search --name 'big.bmp' | head -1)\n"
                               << "t() { sleep 0.4; xdotool getwindowname $w >> '" << d << "/titles'; }\n"
                               << "t\n"
                               << "xdotool mousemove 100 75 key 1; t\n"
                               << "xdotool click 4; t\n"
                               << "xdotool key f; t\n"
                               << "xdotool key n; t\n"
                               << "xdotool key q\n"
                               << "wait $pid\n";
  ASSERT_EQ(Sh("timeout 90 xvfb-run -a -s '-screen 0 400x300x24' sh '" + d + "/run.sh' >/dev/null 2>&1"), 0);
  std::ifstream f(d + "/titles");
  std::vector<std::string> titles;
  for (std::string line; std::getline(f, line);) titles.push_back(line);
  // One title from the start and one after each of 1, the wheel, f and n. This must be an ASSERT,
  // since the lines below index the vector.
  ASSERT_EQ(titles.size(), 5u);
  EXPECT_EQ(titles[0], "big.bmp  400x300  50%  (1/2)");  // fitted into 200 × 150
  EXPECT_EQ(titles[1], "big.bmp  400x300  100%  (1/2)");
  EXPECT_EQ(titles[2], "big.bmp  400x300  200%  (1/2)");  // wheel away from the user zooms in
  EXPECT_EQ(titles[3], "big.bmp  400x300  50%  (1/2)");
  // There would be room for 400% (200 / 50 = 4), but a picture that already fits is shown at its
  // own size.
  EXPECT_EQ(titles[4], "small.bmp  50x20  100%  (2/2)");
  fs::remove_all(dir);
}

// A file that cannot be read is skipped with a note in the title (the window
// stays), the window carries a class for window managers, and a JPEG whose
// EXIF says "turn a quarter clockwise" is shown turned.
TEST(RealWindow, UnreadableFilesSkippedUprightPicturesAndWindowClass) {
  // The unreadable files are second and third of four, so going forward and going back both have
  // to pass over them.
  if (Sh("command -v xvfb-run >/dev/null 2>&1 && command -v xdotool >/dev/null 2>&1 && "
         "command -v xprop >/dev/null 2>&1") != 0)
    GTEST_SKIP() << "xvfb-run, xdotool or xprop not installed";
  if (Sh("timeout 60 xvfb-run -a -s '-screen 0 400x300x24' true >/dev/null 2>&1") != 0)
    GTEST_SKIP() << "the virtual X server cannot start here";
  fs::path dir = fs::temp_directory_path() / ("vx_x11_skip_" + std::to_string(::getpid()));
  fs::create_directories(dir);
  std::string d = dir.string();
  ASSERT_EQ(Sh("convert-im6.q16 -size 40x20 xc:'#336699' -type TrueColor BMP3:'" + d + "/a.bmp'"), 0);
  std::ofstream(d + "/bad.bmp") << "BM not really a bitmap";
  // Pillow writes the orientation tag: 40 x 20 stored, 20 x 40 shown.
  ASSERT_EQ(Sh("/usr/bin/python3 -c \"from PIL import Image; e = Image.Exif(); e[0x0112] = 6; "
               "Image.new('RGB', (40, 20), (200, 30, 30)).save('" + d + "/turned.jpg', exif=e.tobytes())\""),
            0);
  std::ofstream(d + "/run.sh") << "#!/bin/sh\n"
                               << "'" << VX_TOOL_PATH << "' view --size 200x150 --exit-after 15000 '" << d
                               << "/a.bmp' '" << d << "/bad.bmp' '" << d << "/missing.bmp' '" << d
                               << "/turned.jpg' 2>'" << d << "/err' & pid=$!\n"
                               << "sleep 1.5\n"
                               << "w=$(xdotool search --name 'a.bmp' | head -1)\n"
                               << "xprop -id $w WM_CLASS > '" << d << "/class'\n"
                               << "t() { sleep 0.4; xdotool getwindowname $w >> '" << d << "/titles'; }\n"
                               << "t\n"
                               << "xdotool mousemove 100 75 key n; t\n"
                               << "xdotool key p; t\n"
                               << "xdotool key q\n"
                               << "wait $pid; echo $? > '" << d << "/rc'\n";
  ASSERT_EQ(Sh("timeout 90 xvfb-run -a -s '-screen 0 400x300x24' sh '" + d + "/run.sh' >/dev/null 2>&1"), 0);
  std::ifstream f(d + "/titles");
  std::vector<std::string> titles;
  for (std::string line; std::getline(f, line);) titles.push_back(line);
  ASSERT_EQ(titles.size(), 3u);
  EXPECT_EQ(titles[0], "a.bmp  40x20  100%  (1/4)");
  // From file 1, n fails on files 2 and 3 and lands on 4. Comparing rfind(..., 0) with 0 tests for
  // a prefix, which leaves the wording of the reason open. The size 20x40 proves the turn, as the
  // file stores 40 × 20.
  EXPECT_EQ(titles[1].rfind("turned.jpg  20x40  100%  (4/4) - skipped bad.bmp (", 0), 0u) << titles[1];
  EXPECT_NE(titles[1].find(", missing.bmp ("), std::string::npos) << titles[1];
  // Going back from file 4, only the names passed this time are listed, and missing.bmp is met
  // first.
  EXPECT_EQ(titles[2].rfind("a.bmp  40x20  100%  (1/4) - skipped missing.bmp (", 0), 0u) << titles[2];
  std::ifstream c(d + "/class");
  std::string cls;
  std::getline(c, cls);
  EXPECT_EQ(cls, "WM_CLASS(STRING) = \"vexora\", \"Vexora\"");
  std::ifstream rc(d + "/rc");
  int status = -1;
  rc >> status;
  EXPECT_EQ(status, 0);  // some files could be shown
  fs::remove_all(dir);
}
