/*
 * These tests drive frame capture through driver objects: synthetic lavfi graphs, V4L-style device
 * paths and a scripted fake driver. A driver is created from a spec string, given a format, opened
 * and then read frame by frame, either directly or by a TCaptureSession that hands frames to a
 * sink on another thread. Pacing of synthetic sources is a setting outside any one driver, so a
 * test that depends on it sets it first. Cases that need a device to be present or absent skip
 * themselves when the machine does not fit.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <cstring>
#include <mutex>
#include <thread>

#include <vexora/platform/backend/capture/CaptureDriver.h>
#include <vexora/platform/backend/capture/FfmpegDriver.h>

#include "support/FakeCaptureDriver.h"
#include "support/LavfiFrames.h"

using namespace vx;
using namespace vx::capture;

namespace {

// The driver's frame (bottom row first, rows padded) as top-first unpadded rows.
std::vector<uint8_t> TopFirst(const TRawFrame& F, const TCaptureFormat& Fmt) {
  // Only the bytes that hold pixels are kept. At 161 pixels and 1 bit, (161 + 7) / 8 = 21 bytes
  // are used out of a 24-byte row, and the 3 padding bytes are left out because the reference
  // frames have none.
  size_t row = Fmt.RowBytes(), used = Fmt.BitCount == 1 ? (size_t(Fmt.Width) + 7) / 8 : size_t(Fmt.Width) * 3;
  std::vector<uint8_t> out;
  for (int y = Fmt.Height - 1; y >= 0; --y)
    out.insert(out.end(), F.Data.begin() + static_cast<ptrdiff_t>(row * y),
               F.Data.begin() + static_cast<ptrdiff_t>(row * y + used));
  return out;
}

bool Listed(const std::string& Name) {
  for (const TDriverInfo& d : ListDrivers())
    if (d.Name == Name) return true;
  return false;
}

}  // namespace

TEST(CaptureLayer, ListsTheSyntheticSources) {
  for (const char* s : {"testsrc", "smptebars", "color"}) EXPECT_TRUE(Listed(s)) << s;
}

TEST(CaptureLayer, FormatSizesAreChecked) {
  struct Case {
    TCaptureFormat F;
    // Rows round up to a multiple of 4 bytes: 3 pixels of 24 bits take 9 bytes, so 12, and three
    // rows make 36. A width or depth that is refused gives 0 for both sizes, while a bad height
    // spoils only the frame size. 16384 is the largest width accepted here.
    size_t Row, Frame;
  } cases[] = {
      {{640, 480, 24, 30, 1}, 1920, 1920 * 480},
      {{33, 2, 1, 30, 1}, 8, 16},  // 33 bits round up to two 32-bit words
      {{3, 3, 24, 30, 1}, 12, 36},
      {{0, 480, 24, 30, 1}, 0, 0},
      {{640, -1, 24, 30, 1}, 1920, 0},
      {{640, 480, 8, 30, 1}, 0, 0},
      {{16385, 16, 24, 30, 1}, 0, 0},
      {{16384, 16384, 24, 30, 1}, 49152, size_t(49152) * 16384},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.F.RowBytes(), c.Row) << c.F.Width << "x" << c.F.Height << "x" << c.F.BitCount;
    EXPECT_EQ(c.F.FrameBytes(), c.Frame) << c.F.Width << "x" << c.F.Height << "x" << c.F.BitCount;
  }
}

// The first frames of each source equal what the ffmpeg program makes of
// the same graph with the same conversion.
TEST(CaptureLayer, SyntheticFramesEqualFfmpegs) {
  // Without pacing the reads need not wait for each frame's due time.
  SetSyntheticPacing(false);
  struct Case {
    const char* Driver;
    const char* Source;
    const char* Options;
    int W, H, Bits;
  } cases[] = {
      {"lavfi:testsrc", "testsrc", "", 640, 480, 24},
      {"lavfi:smptebars", "smptebars", "", 320, 240, 24},
      {"lavfi:color:c=red", "color", "c=red", 160, 120, 24},
      {"lavfi:testsrc", "testsrc", "", 161, 33, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.Driver) + " bits " + std::to_string(c.Bits));
    auto want = vxtest::LavfiFrames(c.Source, c.W, c.H, 30, 3, c.Bits, c.Options);
    // The loop below indexes want[0] to want[2], so a missing ffmpeg program has to end the test
    // here.
    ASSERT_EQ(want.size(), 3u) << "ffmpeg did not produce the reference frames";
    auto d = CreateDriverFor(c.Driver);
    ASSERT_TRUE(d);
    // The format is requested before Open and read back after it, since the comparison must use
    // what the driver really delivers.
    ASSERT_TRUE(d->SetFormat(TCaptureFormat{c.W, c.H, c.Bits, 30, 1}));
    ASSERT_TRUE(d->Open()) << d->LastError();
    TCaptureFormat f = d->Format();
    EXPECT_EQ(f.Width, c.W);
    EXPECT_EQ(f.Height, c.H);
    EXPECT_EQ(f.BitCount, c.Bits);
    EXPECT_EQ(f.RateNum / f.RateDen, 30);
    EXPECT_FALSE(d->Live());
    for (int k = 0; k < 3; ++k) {
      TRawFrame fr;
      ASSERT_TRUE(d->ReadFrame(fr)) << d->LastError();
      // This has to be an ASSERT: TopFirst slices the data by the format's row size and height,
      // and a short frame would be read past its end.
      ASSERT_TRUE(FrameMatches(fr, f));
      EXPECT_TRUE(TopFirst(fr, f) == want[k]) << "frame " << k;
    }
  }
}

TEST(CaptureLayer, RefusesSpecsThatAreNotASourceOrDevice) {
  // The list mixes empty specs, filter chains, extra options, output labels and paths that merely
  // begin like a device. A bare "testsrc" is refused too, although ListDrivers reports that name:
  // the lavfi: prefix is required.
  for (const char* s : {"", "lavfi:", "lavfi:movie", "lavfi:testsrc,drawtext=text=x", "lavfi:testsrc;nullsrc",
                        "lavfi:color:c=red[out]", "lavfi:testsrc:size=1x1 -y", "/dev/video", "/dev/videoX",
                        "/dev/video0/../sda", "/etc/passwd", "testsrc"})
    EXPECT_FALSE(CreateDriverFor(s)) << s;
  EXPECT_TRUE(CreateDriverFor("lavfi:smptebars"));
  // Creating a driver checks only the spec. Whether the device exists shows up at Open, as the
  // next test relies on.
  EXPECT_TRUE(CreateDriverFor("/dev/video3"));
}

TEST(CaptureLayer, OpeningAMissingDeviceFailsCleanly) {
  auto d = CreateDriverFor("/dev/video9");
  struct stat st;
  if (::stat("/dev/video9", &st) == 0) GTEST_SKIP() << "/dev/video9 exists here";
  ASSERT_TRUE(d);
  EXPECT_FALSE(d->Open());
  EXPECT_FALSE(d->IsOpen());
  EXPECT_FALSE(d->LastError().empty());
  TRawFrame f;
  EXPECT_FALSE(d->ReadFrame(f));
}

TEST(CaptureLayer, CameraIsListedAndOpened) {
  struct stat st;
  if (::stat("/dev/video0", &st) != 0) GTEST_SKIP() << "no /dev/video0 on this machine: the camera case is not run";
  bool found = false;
  // A camera is recognised by its device path in parentheses inside Version, not by its Name.
  for (const TDriverInfo& d : ListDrivers()) found = found || d.Version.find("(/dev/video0)") != std::string::npos;
  ASSERT_TRUE(found);
  auto d = CreateDriverFor("/dev/video0");
  ASSERT_TRUE(d && d->Open()) << (d ? d->LastError() : "");
  TRawFrame f;
  ASSERT_TRUE(d->ReadFrame(f)) << d->LastError();
  // An empty frame is accepted as well as one that fits the format; any other length fails.
  EXPECT_TRUE(FrameMatches(f, d->Format()) || f.Data.empty());
}

// Frames of another size, depth or length never reach the sink; the others
// all do, in order.
TEST(CaptureSession, DropsFramesThatDoNotFitAndCountsThem) {
  auto s = std::make_shared<vxtest::FakeCaptureScript>();
  // Each setting spoils every Nth frame, counted so that with 3 the frames 2, 5, 8 and so on are
  // hit. The periods share no factor, so the pattern repeats after 3 * 5 * 7 = 105 frames.
  s->ShortEvery = 3;
  s->LongEvery = 5;
  s->WrongSizeEvery = 7;
  s->DelayMs = 0;
  vxtest::FakeCaptureDriver d(s);
  ASSERT_TRUE(d.Open());
  std::mutex m;
  std::vector<uint8_t> seen;
  bool bad = false;
  TCaptureSession ses;
  // The sink runs on the session's thread, so seen and bad are guarded by m. Only the first byte
  // of a frame is kept, as its identity, and the list stops growing at 200.
  ses.Start(&d, [&](TRawFrame& f) {
    std::lock_guard<std::mutex> g(m);
    bad = bad || f.Data.size() != s->Format.FrameBytes();
    if (seen.size() < 200) seen.push_back(f.Data.empty() ? 0 : f.Data[0]);
  });
  while (ses.Delivered() + ses.Dropped() < 210) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  // Stop joins the thread, which is why bad can be read next without taking the lock.
  ses.Stop();
  EXPECT_FALSE(bad);
  // Of frames 0 … 104 (one full cycle of 3, 5 and 7), 48 are good.
  std::vector<uint8_t> want;
  // The kept frames begin 0, 1, 3, 7, 10. In all 105 * 2/3 * 4/5 * 6/7 = 48 remain.
  for (int n = 0; n < 105; ++n)
    if (n % 3 != 2 && n % 5 != 4 && n % 7 != 6) want.push_back(vxtest::FakeFrameValue(n));
  ASSERT_EQ(want.size(), 48u);
  std::lock_guard<std::mutex> g(m);
  // The wait above covers 210 frames, two full cycles, so more than one cycle's worth is
  // delivered; only the first 48 are compared.
  ASSERT_GE(seen.size(), want.size());
  EXPECT_TRUE(std::equal(want.begin(), want.end(), seen.begin()));
  EXPECT_GT(ses.Dropped(), 0u);
}

TEST(CaptureSession, StopJoinsAndTheSinkIsNotCalledAfterwards) {
  auto s = std::make_shared<vxtest::FakeCaptureScript>();
  vxtest::FakeCaptureDriver d(s);
  ASSERT_TRUE(d.Open());
  std::atomic<int> calls{0};
  TCaptureSession ses;
  ses.Start(&d, [&](TRawFrame&) { ++calls; });
  while (calls < 3) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  ses.Stop();
  EXPECT_FALSE(ses.Running());
  // Both counters are sampled after Stop and again 20 ms later. Checking Reads as well shows that
  // the driver is no longer being read, not merely that the sink is quiet.
  int after = calls;
  int reads = s->Reads;
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_EQ(calls, after);
  EXPECT_EQ(s->Reads, reads);
}

TEST(CaptureSession, PacesSyntheticSourcesAtTheirRate) {
  SetSyntheticPacing(true);
  auto d = CreateDriverFor("lavfi:color");
  // 100 frames a second puts 10 ms between frames.
  ASSERT_TRUE(d->SetFormat(TCaptureFormat{32, 32, 24, 100, 1}));
  ASSERT_TRUE(d->Open());
  std::atomic<int> calls{0};
  TCaptureSession ses;
  auto t0 = std::chrono::steady_clock::now();
  ses.Start(d.get(), [&](TRawFrame&) { ++calls; });
  while (calls < 11) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  // The clock started before Start, and the eleventh call is frame 10. Only a lower bound is
  // tested, with 5 ms of slack, so a slow machine cannot fail it.
  auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t0).count();
  ses.Stop();
  // Pacing outlives this driver, so it is switched off again for whatever test runs next.
  SetSyntheticPacing(false);
  // Frame 10 is due 100 ms after frame 0.
  EXPECT_GE(ms, 95);
}
