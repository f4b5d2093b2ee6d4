// `vexora capture` and `vexora view --camera` as a user meets them: files
// checked with ffprobe, ffmpeg and Pillow, and one real window under a
// virtual X server.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "support/LavfiFrames.h"
#include "support/Shell.h"

namespace fs = std::filesystem;
using vxtest::ShellOutput;
using vxtest::ShellQuote;

namespace {

// Gives each test an empty working folder and runs the tool inside it, so relative output names
// land there and are removed afterwards. The folder name joins the process ID and the test name,
// which keeps tests running in parallel apart.
class CaptureTool : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("vx_capt_" + std::to_string(::getpid()) + "_" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // A folder left by an earlier process with the same ID would otherwise let an old output file
    // pass for a new one.
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }
  std::string P(const std::string& n) const { return (dir_ / n).string(); }
  // Runs the tool from the test's folder and returns its exit code. Standard output comes back
  // through the pipe, while standard error goes to e.txt so that the two never mix; that file is
  // read only once the command has ended.
  int Run(const std::string& args, std::string* out = nullptr, std::string* err = nullptr) {
    int st = 0;
    std::string o = ShellOutput("cd " + ShellQuote(dir_.string()) + " && '" VX_TOOL_PATH "' " + args + " 2>" +
                                    ShellQuote(P("e.txt")),
                                &st);
    if (out) *out = o;
    if (err) {
      std::ifstream f(P("e.txt"));
      *err = std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
    }
    return vxtest::ExitCodeOf(st);
  }
  fs::path dir_;
};

}  // namespace

TEST_F(CaptureTool, CommandLineErrors) {
  // Status 2 marks arguments refused before any work, and 1 a run that failed on its device or
  // output file.
  struct Row {
    const char* Args;
    int Status;
    const char* Err;
  } rows[] = {
      {"capture", 2, "vexora capture: no OUT file given (try 'vexora capture --help')\n"},
      {"capture --rate 0 a.avi", 2,
       "vexora capture: --rate must be a whole number from 1 to 1000 (try 'vexora capture --help')\n"},
      // Only the start: the dispatcher's vector pass may answer a bad --size first.
      {"capture --size 0x5 a.avi", 2, "vexora capture: --size must be W"},
      {"capture --frames 3 --seconds 1 a.avi", 2,
       "vexora capture: --frames and --seconds exclude each other (try 'vexora capture --help')\n"},
      {"capture --device 'lavfi:testsrc,split' a.avi", 2,
       "vexora capture: --device must be /dev/videoN or lavfi:testsrc|smptebars|color, got 'lavfi:testsrc,split' "
       "(try 'vexora capture --help')\n"},
      {"capture --device /dev/video9 a.avi", 1,
       "vexora capture: /dev/video9: Unable to open video capture driver\n"},
      {"capture --test no/such/dir/a.avi", 1, "vexora capture: lavfi:testsrc: Unable to create AVI file\n"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.Args);
    // On a machine that really has this device the open could succeed, so the row is left out
    // there.
    if (std::string(r.Args).find("/dev/video9") != std::string::npos && fs::exists("/dev/video9")) continue;
    std::string err;
    EXPECT_EQ(Run(r.Args, nullptr, &err), r.Status);
    // A trailing newline in the expected text means it is the complete message. Without one, only
    // the beginning must match: rfind with position 0 can find the text nowhere but at the start.
    if (std::string(r.Err).back() == '\n')
      EXPECT_EQ(err, r.Err);
    else
      EXPECT_EQ(err.rfind(r.Err, 0), 0u) << err;
  }
}

// Compares the recorded file with what ffprobe reports. Counting frames makes it read through the
// stream instead of trusting the number in the header. In the second row, 1.5 seconds at 10 frames
// per second must give 15; the third gives no rate and must come out at 30.
TEST_F(CaptureTool, RecordsFramesAndSecondsAsFfprobeCounts) {
  struct Row {
    const char* Args;
    const char* Probe;
  } rows[] = {
      {"--test --size 96x64 --rate 25 --frames 12", "rawvideo,96,64,25/1,12\n"},
      {"--device lavfi:smptebars --size 64x48 --rate 10 --seconds 1.5", "rawvideo,64,48,10/1,15\n"},
      {"--test --size 64x48 --frames 5 --codec mjpg", "mjpeg,64,48,30/1,5\n"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.Args);
    std::string out;
    // Each row writes the same out.avi, so a later recording has to replace the earlier one
    // completely.
    ASSERT_EQ(Run(std::string("capture ") + r.Args + " out.avi", &out), 0);
    EXPECT_EQ(ShellOutput("ffprobe -v error -count_frames -select_streams v:0 -show_entries "
                          "stream=codec_name,width,height,r_frame_rate,nb_read_frames -of csv=p=0 " +
                          ShellQuote(P("out.avi"))),
              r.Probe);
  }
}

TEST_F(CaptureTool, GrabsOneFrameIntoAPicture) {
  ASSERT_EQ(Run("capture --test --size 128x96 grab.png"), 0);
  // Pillow reads the picture; it must be one of the source's first frames.
  std::string rgb = ShellOutput(
      "/usr/bin/python3 -c \"import sys; from PIL import Image; im=Image.open(sys.argv[1]).convert('RGB'); "
      "r,g,b=im.split(); sys.stdout.buffer.write(Image.merge('RGB',(b,g,r)).tobytes())\" " +
      ShellQuote(P("grab.png")));
  // Which frame gets grabbed depends on timing, so any of the first 30 is accepted, but it must
  // match byte for byte. The script above swaps red and blue because these frames are stored blue
  // first.
  auto frames = vxtest::LavfiFrames("testsrc", 128, 96, 30, 30);
  ASSERT_EQ(frames.size(), 30u);
  bool found = false;
  for (const auto& f : frames) found = found || std::string(f.begin(), f.end()) == rgb;
  EXPECT_TRUE(found);
}

// The live picture in a real window: a red source fills the window red, and
// G writes the grabbed frame beside the working folder.
TEST_F(CaptureTool, CameraViewShowsLiveVideoInARealWindow) {
  if (std::system("command -v xvfb-run >/dev/null 2>&1 && command -v xwd >/dev/null 2>&1") != 0)
    GTEST_SKIP() << "xvfb-run or xwd not installed";
  // The tool runs in the background while the script photographs the screen after 1.2 seconds and
  // then sends G to the window. The tool closes by itself after 2.5 seconds, which leaves time for
  // both, and its exit code is saved in rc.
  std::ofstream(P("run.sh")) << "#!/bin/sh\ncd '" << dir_.string() << "'\n"
                             << "'" << VX_TOOL_PATH << "' view --camera lavfi:color:c=red --size 160x120 "
                             << "--exit-after 2500 & pid=$!\n"
                             << "sleep 1.2\n"
                             << "xwd -root -silent > shot.xwd\n"
                             << "w=$(xdotool search --class vexora | head -1)\n"
                             << "[ -n \"$w\" ] && xdotool windowfocus --sync \"$w\" key g\n"
                             << "sleep 0.3\n"
                             << "wait $pid\necho $? > rc\n";
  int st = 0;
  ShellOutput("timeout 60 xvfb-run -a -s '-screen 0 400x300x24' sh " + ShellQuote(P("run.sh")) + " >/dev/null 2>&1",
              &st);
  if (!fs::exists(P("shot.xwd"))) GTEST_SKIP() << "the virtual X server cannot start here";
  std::ifstream rcf(P("rc"));
  // Stays at -1 when rc is missing or empty, so a script that broke off can't look like success.
  int rc = -1;
  rcf >> rc;
  EXPECT_EQ(rc, 0);
  // The colour as ffmpeg itself renders the source.
  auto ref = vxtest::LavfiFrames("color", 640, 480, 30, 1, 24, "c=red");
  ASSERT_EQ(ref.size(), 1u);
  const uint8_t b = ref[0][0], g = ref[0][1], r = ref[0][2];
  // The window sits at (40, 40) on a screen without a window manager.
  std::string px = ShellOutput("convert-im6.q16 " + ShellQuote(P("shot.xwd")) +
                               " -crop 160x120+40+40 +repage -depth 8 rgb:-");
  ASSERT_EQ(px.size(), 160u * 120 * 3);
  size_t same = 0;
  // Steps through the crop three bytes at a time, in red, green, blue order. All 19200 pixels must
  // match, so a border, a gap or a misplaced window would fail the test.
  for (size_t i = 0; i < px.size(); i += 3)
    same += uint8_t(px[i]) == r && uint8_t(px[i + 1]) == g && uint8_t(px[i + 2]) == b;
  EXPECT_EQ(same, 160u * 120);
  ASSERT_TRUE(fs::exists(P("vexora-grab-1.png"))) << "G wrote no picture";
  {
    std::string rgb = ShellOutput(
        "/usr/bin/python3 -c \"import sys; from PIL import Image; im=Image.open(sys.argv[1]).convert('RGB'); "
        "r,g,b=im.split(); sys.stdout.buffer.write(Image.merge('RGB',(b,g,r)).tobytes())\" " +
        ShellQuote(P("vexora-grab-1.png")));
    // The reference has the source's 640 by 480 pixels, so the grab must keep that size and not
    // the 160 by 120 of the window.
    EXPECT_TRUE(rgb == std::string(ref[0].begin(), ref[0].end()));
  }
}
