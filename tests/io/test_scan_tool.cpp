// vexora scan on SANE's test device: listing, one page against scanimage,
// feeder pages into a multi-page TIFF that libtiff's tiffinfo reads, and a
// Ctrl+C in the middle of a feeder run.
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>

#include <chrono>
#include <thread>

#include "IoTestUtil.h"

using namespace vxt;

namespace {

// Runs the command-line tool's scan command as a separate process and judges it by exit status,
// captured output and the files it leaves. SetUp points SANE at a private configuration in the
// temp directory, so results do not depend on scanners attached to the machine. Run puts that
// environment before a shell command, and TiffPages counts what reached disk. Tests that need the
// tool's own pid, an X server or a TWAIN manager build their command themselves.
class ScanTool : public TempDirTest {
 protected:
  void SetUp() override {
    TempDirTest::SetUp();
    // The temporary stream closes at the end of this statement, so the file is complete before a
    // tool process reads it.
    std::ofstream(P("dll.conf")) << "test\n";
    // Ends in a space because it is pasted straight in front of a command as shell assignments.
    env_ = "SANE_CONFIG_DIR=" + vxtest::ShellQuote(dir_) + " VX_SCAN_MANAGER=sane ";
  }
  // args reaches the shell unquoted, so callers quote values with spaces themselves. Both output
  // files are overwritten by the next call.
  int Run(const std::string& args, std::string* out = nullptr, std::string* err = nullptr) {
    const int st = Sh(env_ + VX_TOOL_PATH + " scan " + args + " >" + P("o.txt") + " 2>" + P("e.txt"));
    Bytes o = ReadFile(P("o.txt")), e = ReadFile(P("e.txt"));
    if (out) *out = std::string(o.begin(), o.end());
    if (err) *err = std::string(e.begin(), e.end());
    return st;
  }
  // A missing or unreadable file counts as 0 pages, since grep still prints its count; the polling
  // loop in the interrupt test relies on that.
  int TiffPages(const std::string& f) {
    const Bytes b = ShOut("tiffinfo " + f + " 2>/dev/null | grep -c 'TIFF Directory'");
    return std::atoi(std::string(b.begin(), b.end()).c_str());
  }
  std::string env_;
};

TEST_F(ScanTool, ListShowsTheDevicesAndTheirCapabilities) {
  std::string out;
  ASSERT_EQ(Run("--list", &out), 0);
  EXPECT_NE(out.find("Noname frontend-tester (test:0)"), std::string::npos) << out;
  EXPECT_NE(out.find("device: test:1"), std::string::npos) << out;
  EXPECT_NE(out.find("resolution: 1..1200"), std::string::npos) << out;
  EXPECT_NE(out.find("modes: lineart,gray,color"), std::string::npos) << out;
}

TEST_F(ScanTool, OnePageIsWhatScanimageGives) {
  ASSERT_EQ(Run(P("g.png") + " --device test:0 --dpi 75 --mode gray --option 'test-picture=Color pattern'"), 0);
  // Grey pages are stored as RGB with equal channels: compare the red one.
  const Bytes rgb = ShOut(std::string(IM()) + " " + P("g.png") + " -depth 8 rgb:-");
  Bytes ours;
  for (size_t i = 0; i < rgb.size(); i += 3) ours.push_back(rgb[i]);
  Bytes ref = ShOut("SANE_CONFIG_DIR=" + vxtest::ShellQuote(dir_) +
                    " scanimage -d test:0 --mode Gray --depth 8 --resolution 75 --test-picture 'Color pattern'"
                    " --format=pnm 2>/dev/null | " + IM() + " pgm:- -depth 8 gray:-");
  // Two failed pipelines would give two empty buffers that compare equal, so the reference must
  // hold data first.
  ASSERT_FALSE(ref.empty());
  EXPECT_TRUE(ours == ref) << ours.size() << " vs " << ref.size();
}

TEST_F(ScanTool, FeederPagesGoIntoOneTiff) {
  std::string err;
  ASSERT_EQ(Run(P("all.tif") + " --source adf --pages all --dpi 40 --mode lineart", nullptr, &err), 0) << err;
  EXPECT_EQ(TiffPages(P("all.tif")), 10);
  ASSERT_EQ(Run(P("three.tif") + " --source adf --pages 3 --dpi 40 --mode color --area 10,10,30,20"), 0);
  EXPECT_EQ(TiffPages(P("three.tif")), 3);
  // The last two --area numbers are width and height: 30 / 25.4 * 40 = 47.2 and 20 / 25.4 * 40 =
  // 31.5, both cut to whole pixels.
  const Bytes info = ShOut("tiffinfo " + P("three.tif") + " 2>/dev/null");
  // 30 × 20 mm at 40 dpi.
  EXPECT_NE(std::string(info.begin(), info.end()).find("Image Width: 47 Image Length: 31"), std::string::npos)
      << std::string(info.begin(), info.end());
}

TEST_F(ScanTool, CommandLineErrors) {
  for (const char* args : {"", "--mode sepia x.png", "--dpi 0 x.png", "--pages 2 x.png", "--area 1,2,3 x.tif",
                           "--frob x.png", "a.png b.png", "--option novalue x.png"}) {
    SCOPED_TRACE(args);
    EXPECT_EQ(Run(args), 2);
  }
  std::string err;
  // A well-formed command that fails at run time exits with 1, apart from the 2 for a bad command
  // line.
  EXPECT_EQ(Run(P("x.png") + " --device nosuchdevice", nullptr, &err), 1);
  EXPECT_NE(err.find("no source named"), std::string::npos) << err;
}

TEST_F(ScanTool, InterruptKeepsThePagesWritten) {
  // Slow sheets (a pause after every buffer) so that the interrupt lands mid-run.
  const std::string out = P("part.tif"), err = P("e.txt");
  // Forked directly rather than through Sh, so that pid is the tool itself and SIGINT does not go
  // to a shell.
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    setenv("SANE_CONFIG_DIR", dir_.c_str(), 1);
    setenv("VX_SCAN_MANAGER", "sane", 1);
    const int fd = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd >= 0) dup2(fd, 2);
    execl(VX_TOOL_PATH, VX_TOOL_PATH, "scan", out.c_str(), "--source", "adf", "--pages", "all", "--dpi", "40",
          "--mode", "lineart", "--option", "read-delay=yes", "--option", "read-delay-duration=150000", "--option",
          "read-limit=yes", "--option", "read-limit-size=64", static_cast<char*>(nullptr));
    // Reached only if execl fails; _exit keeps the child from running the test program's exit
    // handlers, and 127 fails the status check below.
    _exit(127);
  }
  // Wait for the first pages to be on disk, then press Ctrl+C.
  for (int i = 0; i < 400 && TiffPages(P("part.tif")) < 2; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  // Sent even if the wait of about 20 seconds ran out, so waitpid is not left waiting for a full
  // run.
  kill(pid, SIGINT);
  int st = 0;
  waitpid(pid, &st, 0);
  // Death by the signal itself would fail here: the tool has to catch SIGINT and exit on its own.
  ASSERT_TRUE(WIFEXITED(st));
  EXPECT_EQ(WEXITSTATUS(st), 1);
  const int kept = TiffPages(P("part.tif"));
  EXPECT_GE(kept, 2);
  // A full run gives 10 pages, so fewer shows that the interrupt landed before the feeder was
  // empty.
  EXPECT_LT(kept, 10);
  const Bytes e = ReadFile(P("e.txt"));
  EXPECT_NE(std::string(e.begin(), e.end()).find("cancelled after"), std::string::npos);
}

}  // namespace

namespace {

TEST_F(ScanTool, ScansWithARealWindowSystem) {
  if (Sh("command -v xvfb-run >/dev/null 2>&1") != 0) GTEST_SKIP() << "xvfb-run not installed";
  // A trial run of true separates a machine without a working X server, which skips, from a
  // failing scan.
  if (Sh("timeout 60 xvfb-run -a -s '-screen 0 320x240x24' true >/dev/null 2>&1") != 0)
    GTEST_SKIP() << "the virtual X server cannot start here";
  // The hidden window and the modal loop on the X11 backend.
  ASSERT_EQ(Sh("timeout 90 xvfb-run -a -s '-screen 0 320x240x24' env VX_BACKEND=x11 " + env_ + VX_TOOL_PATH +
               " scan " + P("x.png") + " --dpi 50 --mode color >/dev/null 2>&1"),
            0);
  const Bytes info = ShOut("identify-im6.q16 -format '%w %h' " + P("x.png") + " 2>/dev/null");
  EXPECT_EQ(std::string(info.begin(), info.end()), "157 196");
}

}  // namespace

namespace {

TEST_F(ScanTool, ATwainManagerNamedByTheEnvironmentIsLoaded) {
  const std::string dsm = std::string(VX_BINARY_DIR) + "/libvx_test_twaindsm.so";
  // Does not use env_, whose VX_SCAN_MANAGER=sane would ask for the other manager.
  ASSERT_EQ(Sh("VX_TWAIN_DSM=" + vxtest::ShellQuote(dsm) + " " + VX_TOOL_PATH + " scan --list >" + P("o.txt")), 0);
  const Bytes listed = ReadFile(P("o.txt"));
  const std::string out(listed.begin(), listed.end());
  EXPECT_NE(out.find("Loaded Test Source"), std::string::npos) << out;
  ASSERT_EQ(Sh("VX_TWAIN_DSM=" + vxtest::ShellQuote(dsm) + " " + VX_TOOL_PATH + " scan " + P("two.tif") +
               " --pages all 2>/dev/null"),
            0);
  EXPECT_EQ(TiffPages(P("two.tif")), 2);
  // A path that names no library: no sources, and a plain message.
  EXPECT_EQ(Sh("VX_TWAIN_DSM=/nonexistent.so " + std::string(VX_TOOL_PATH) + " scan " + P("n.png") + " 2>" + P("e.txt")), 1);
  const Bytes e = ReadFile(P("e.txt"));
  EXPECT_NE(std::string(e.begin(), e.end()).find("no scanner sources"), std::string::npos);
}

}  // namespace
