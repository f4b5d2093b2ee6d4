// `vexora view` in a real window under a virtual X server: an animated GIF
// shows different frames at different times, and a folder opens as a grid
// of thumbnails.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>

#include "support/Shell.h"

namespace fs = std::filesystem;
using vxtest::ShellOutput;
using vxtest::ShellQuote;

namespace {
// Returns the raw status of system(), not a decoded exit code; the callers only compare it with 0.
int Sh(const std::string& cmd) { return std::system(cmd.c_str()); }
// Looks for the commands first, then really starts a server, since an installed xvfb-run may still
// fail to run here. The timeout keeps a hanging server from blocking the tests.
bool CanRun() {
  return Sh("command -v xvfb-run >/dev/null 2>&1 && command -v xwd >/dev/null 2>&1") == 0 &&
         Sh("timeout 60 xvfb-run -a -s '-screen 0 400x300x24' true >/dev/null 2>&1") == 0;
}
// The colour of one screen pixel of a screenshot, as ImageMagick reads it.
std::string PixelAt(const std::string& shot, int x, int y) {
  return ShellOutput("convert-im6.q16 " + ShellQuote(shot) + " -format '%[pixel:p{" + std::to_string(x) + "," +
                     std::to_string(y) + "}]' info:");
}
}  // namespace

// The script runs the viewer in the background and takes screenshots on a fixed schedule; the
// colours are checked only after everything has ended.
TEST(MultiRealWindow, AnimationShowsItsFramesInTurn) {
  if (!CanRun()) GTEST_SKIP() << "no virtual X server here";
  fs::path dir = fs::temp_directory_path() / ("vx_mx11_" + std::to_string(::getpid()));
  fs::create_directories(dir);
  const std::string d = dir.string();
  // The delay is in hundredths of a second, so each frame lasts half a second.
  ASSERT_EQ(Sh("convert-im6.q16 -delay 50 -size 120x80 xc:red xc:blue '" + d + "/anim.gif'"), 0);
  // Four screenshots 250 ms apart span more than one frame's half second.
  std::ofstream(d + "/run.sh") << "#!/bin/sh\n'" << VX_TOOL_PATH << "' view --size 200x150 --exit-after 5000 '" << d
                               << "/anim.gif' & pid=$!\nsleep 1.5\n"
                               << "for i in 1 2 3 4; do xwd -root -silent > '" << d
                               << "'/s$i.xwd; sleep 0.25; done\n"
                               // Space pauses: the frame stays; '.' steps to the other one.
                               << "xdotool mousemove 140 115 key space; sleep 0.3; xwd -root -silent > '" << d
                               << "/p1.xwd'; sleep 0.7; xwd -root -silent > '" << d << "/p2.xwd'\n"
                               << "xdotool key period; sleep 0.3; xwd -root -silent > '" << d << "/p3.xwd'\n"
                               << "wait $pid\necho $? > '" << d << "/rc'\n";
  ASSERT_EQ(Sh("timeout 90 xvfb-run -a -s '-screen 0 400x300x24' sh '" + d + "/run.sh' >/dev/null 2>&1"), 0);
  std::ifstream rcf(d + "/rc");
  // The script ends with echo, so its own status says nothing about the viewer; that one is read
  // from the file. A missing file leaves -1 and fails the check.
  int rc = -1;
  rcf >> rc;
  EXPECT_EQ(rc, 0);
  // The window is at (40, 40); the picture is centred in its 200 x 150 client.
  std::set<std::string> seen;
  // (140, 115) is the window's corner plus half its client: 40 + 100 and 40 + 75.
  for (int i = 1; i <= 4; ++i) seen.insert(PixelAt(d + "/s" + std::to_string(i) + ".xwd", 140, 115));
  // Comparing the whole set demands both frames and also rejects a third colour, such as the
  // background.
  EXPECT_EQ(seen, (std::set<std::string>{"srgb(255,0,0)", "srgb(0,0,255)"}));
  const std::string paused = PixelAt(d + "/p1.xwd", 140, 115);
  // The two shots are at least 0.7 s apart, longer than a frame lasts, so an animation still
  // running would have moved on between them.
  EXPECT_EQ(PixelAt(d + "/p2.xwd", 140, 115), paused);
  EXPECT_NE(PixelAt(d + "/p3.xwd", 140, 115), paused);
  // Being different from the paused frame is not enough: the colour must also belong to a frame.
  EXPECT_TRUE(seen.count(PixelAt(d + "/p3.xwd", 140, 115)));
  fs::remove_all(dir);
}

TEST(MultiRealWindow, FolderOpensAsThumbnailGrid) {
  if (!CanRun()) GTEST_SKIP() << "no virtual X server here";
  fs::path dir = fs::temp_directory_path() / ("vx_mx11g_" + std::to_string(::getpid()));
  // The pictures get a subfolder of their own, so the script and the screenshot do not appear in
  // the grid.
  fs::create_directories(dir / "pics");
  const std::string d = dir.string();
  // The index is used in the file name, so p0 to p2 and then the video p3 fill the cells in name
  // order.
  const char* colours[] = {"#ff0000", "#00ff00", "#0000ff"};
  for (int i = 0; i < 3; ++i)
    ASSERT_EQ(Sh("convert-im6.q16 -size 320x240 xc:'" + std::string(colours[i]) + "' '" + d + "/pics/p" +
                 std::to_string(i) + ".png'"),
              0);
  // A video shows its first frame.
  ASSERT_EQ(Sh("ffmpeg -v error -y -f lavfi -i color=c=yellow:size=320x240,format=bgr24 -frames:v 2 -c:v rawvideo "
               "-pix_fmt bgr24 '" + d + "/pics/p3.avi'"),
            0);
  std::ofstream(d + "/run.sh") << "#!/bin/sh\n'" << VX_TOOL_PATH << "' view --size 360x300 --exit-after 3000 '" << d
                               << "/pics' & pid=$!\nsleep 1.8\nxwd -root -silent > '" << d
                               << "/g.xwd'\nwait $pid\n";
  // The script ends with wait, so its status is the viewer's, and this line also checks that the
  // viewer exited with 0.
  ASSERT_EQ(Sh("timeout 90 xvfb-run -a -s '-screen 0 480x400x24' sh '" + d + "/run.sh' >/dev/null 2>&1"), 0);
  // Cells of 160 x 120 with 8-pixel borders, two to a row; their centres.
  const struct {
    // Client coordinates. The second column's centre is 8 + 160 + 8 + 80 = 256 and the second
    // row's is 8 + 120 + 8 + 60 = 196.
    int x, y;
    const char* colour;
  } cells[] = {{88, 68, "srgb(255,0,0)"}, {256, 68, "srgb(0,255,0)"}, {88, 196, "srgb(0,0,255)"},
               {256, 196, "srgb(255,255,0)"}};
  // The window's corner at (40, 40) is added to get from client to screen coordinates.
  for (const auto& c : cells) EXPECT_EQ(PixelAt(d + "/g.xwd", 40 + c.x, 40 + c.y), c.colour) << c.x << "," << c.y;
  fs::remove_all(dir);
}

TEST(MultiRealWindow, PagesTurnAndTheGridOpensAPicture) {
  // This test cannot do without simulated keys, so xdotool is required on top of what CanRun
  // checks.
  if (!CanRun() || Sh("command -v xdotool >/dev/null 2>&1") != 0) GTEST_SKIP() << "no virtual X server or xdotool";
  fs::path dir = fs::temp_directory_path() / ("vx_mx11p_" + std::to_string(::getpid()));
  fs::create_directories(dir / "pics");
  const std::string d = dir.string();
  // Two images written to one TIFF become its two pages, red first.
  ASSERT_EQ(Sh("convert-im6.q16 -size 120x80 xc:red xc:blue '" + d + "/pages.tif'"), 0);
  // The colour is also the file name, and lime sorts before yellow, so lime is the picture
  // expected to be selected at the start.
  for (const char* c : {"lime", "yellow"})
    ASSERT_EQ(Sh("convert-im6.q16 -size 100x70 xc:" + std::string(c) + " '" + d + "/pics/" + c + ".bmp'"), 0);
  // PageDown shows page 2, PageUp page 1 again; in the grid, Enter opens the
  // selected picture, Right then Enter after Esc the next one.
  std::ofstream(d + "/run.sh") << "#!/bin/sh\n"
                               << "'" << VX_TOOL_PATH << "' view --size 200x150 --exit-after 6000 '" << d
                               << "/pages.tif' & pid=$!\nsleep 1.5\n"
                               << "xwd -root -silent > '" << d << "/p1.xwd'\n"
                               << "xdotool mousemove 140 115 key Next; sleep 0.5; xwd -root -silent > '" << d
                               << "/p2.xwd'\n"
                               << "xdotool key Prior; sleep 0.5; xwd -root -silent > '" << d << "/p3.xwd'\n"
                               << "xdotool key q; wait $pid\n"
                               << "'" << VX_TOOL_PATH << "' view --size 200x150 --exit-after 6000 --thumbs '" << d
                               << "/pics' & pid=$!\nsleep 1.5\n"
                               << "xdotool mousemove 140 115 key Return; sleep 0.5; xwd -root -silent > '" << d
                               << "/g1.xwd'\n"
                               << "xdotool key Escape Right Return; sleep 0.5; xwd -root -silent > '" << d
                               << "/g2.xwd'\n"
                               << "xdotool key q; wait $pid\n";
  // Both viewers are ended by the q key, well before their 6 s limit. The first is waited for
  // before the second starts, so their windows never overlap. The status checked is that of the
  // second viewer.
  ASSERT_EQ(Sh("timeout 90 xvfb-run -a -s '-screen 0 400x300x24' sh '" + d + "/run.sh' >/dev/null 2>&1"), 0);
  EXPECT_EQ(PixelAt(d + "/p1.xwd", 140, 115), "srgb(255,0,0)");
  EXPECT_EQ(PixelAt(d + "/p2.xwd", 140, 115), "srgb(0,0,255)");
  EXPECT_EQ(PixelAt(d + "/p3.xwd", 140, 115), "srgb(255,0,0)");
  // An opened picture is shown centred at its size on the grey background.
  EXPECT_EQ(PixelAt(d + "/g1.xwd", 140, 115), "srgb(0,255,0)");
  // Five pixels inside the window's corner. The 100 x 70 picture, centred in 200 x 150, only
  // starts 50 pixels across and 40 down, so this point shows background.
  EXPECT_EQ(PixelAt(d + "/g1.xwd", 45, 45), "srgb(64,64,64)");
  // Yellow proves that Escape went back to the grid and that Right moved the selection before
  // Return opened it.
  EXPECT_EQ(PixelAt(d + "/g2.xwd", 140, 115), "srgb(255,255,0)");
  fs::remove_all(dir);
}

// The clip is raw bgr24, so no compression shifts its colours and the pixels can be compared
// exactly.
TEST(MultiRealWindow, VideoPlaysFrameByFrameFromTheFile) {
  if (!CanRun() || Sh("command -v ffmpeg >/dev/null 2>&1") != 0) GTEST_SKIP() << "no virtual X server or ffmpeg";
  fs::path dir = fs::temp_directory_path() / ("vx_mx11v_" + std::to_string(::getpid()));
  fs::create_directories(dir);
  const std::string d = dir.string();
  // One second of red, then one of blue, at two frames a second.
  ASSERT_EQ(Sh("ffmpeg -v error -y -f lavfi -i color=c=red:s=120x80:r=2:d=1,format=bgr24 "
               "-f lavfi -i color=c=blue:s=120x80:r=2:d=1,format=bgr24 "
               "-filter_complex '[0][1]concat=n=2,format=bgr24' -c:v rawvideo -pix_fmt bgr24 '" +
               d + "/v.avi'"),
            0);
  // Six shots 0.3 s apart cover 1.5 s, longer than the one second each colour lasts. The last one
  // is taken about 3 s in, before the viewer exits at 5 s.
  std::ofstream(d + "/run.sh") << "#!/bin/sh\n'" << VX_TOOL_PATH << "' view --size 200x150 --exit-after 5000 '" << d
                               << "/v.avi' & pid=$!\nsleep 1.2\n"
                               << "for i in 1 2 3 4 5 6; do xwd -root -silent > '" << d
                               << "'/s$i.xwd; sleep 0.3; done\nwait $pid\n";
  ASSERT_EQ(Sh("timeout 90 xvfb-run -a -s '-screen 0 400x300x24' sh '" + d + "/run.sh' >/dev/null 2>&1"), 0);
  std::set<std::string> seen;
  for (int i = 1; i <= 6; ++i) seen.insert(PixelAt(d + "/s" + std::to_string(i) + ".xwd", 140, 115));
  // Both halves of the clip must be seen, and nothing else: a shot of an empty window would add a
  // third colour.
  EXPECT_EQ(seen, (std::set<std::string>{"srgb(255,0,0)", "srgb(0,0,255)"}));
  fs::remove_all(dir);
}
