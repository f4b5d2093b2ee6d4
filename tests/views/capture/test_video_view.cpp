/*
 * Drives a video view against two kinds of source: a scripted fake camera, whose faults, delay and
 * format each test sets, and the synthetic test source, whose frames are compared with ffmpeg's
 * own. The fixture registers the fake drivers, a helper builds the view on a headless form, and a
 * listener records the events the view raises. Frames reach those events only while the message
 * queue is pumped, so live tests wait by pumping until a condition holds. The script is shared
 * with the driver, which lets a test change the source and read its counters, even after the view
 * is gone.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <thread>

#include <vexora/codecs/avi/AviFile.h>
#include <vexora/views/VexoraVideoView.h>

#include "support/FakeCaptureDriver.h"
#include "support/LavfiFrames.h"
#include "support/Shell.h"
#include "views/ViewFixture.h"

using namespace vx;
using vxtest::FakeCaptureScript;

namespace {

// Receives the view's events and remembers what it saw, on which thread.
struct Listener : TObject {
  std::vector<std::pair<TVXJob, int>> Jobs;
  int Frames = 0;
  int RawFrames = 0;
  bool OffThread = false;
  // Taken when the fixture is built, on the thread that runs the test and pumps the queue, so it
  // is the thread the events must arrive on.
  std::thread::id Ui = std::this_thread::get_id();
  // One byte per bitmap event; the bad-frame test maps each back to the number of the frame it
  // came from.
  std::vector<uint8_t> FirstBytes;
  TPixelFormat LastFormat = pf24bit;
  int LastW = 0, LastH = 0;
  void Job(TObject*, TVXJob j, int per) { Jobs.push_back({j, per}); }
  void Frame(TObject*, TBitmap* b) {
    ++Frames;
    // The OR makes the flag sticky: one event on a wrong thread stays visible however many good
    // ones follow.
    OffThread = OffThread || std::this_thread::get_id() != Ui;
    LastFormat = b->PixelFormat();
    LastW = b->Width();
    LastH = b->Height();
    FirstBytes.push_back(b->Scanline(0)[0]);
  }
  void Raw(TObject*, HGLOBAL h, const void* p) {
    ++RawFrames;
    // A null handle or data pointer sets the same flag, so a failing OffThread check can also mean
    // an empty raw frame.
    OffThread = OffThread || std::this_thread::get_id() != Ui || !h || !p;
  }
};

// Bottom-first padded bitmap rows as top-first unpadded bytes, the layout of
// the peer's raw frames.
std::vector<uint8_t> Rows(TBitmap* b) {
  // Counts only the bytes that hold pixels and leaves out row padding: 35 one-bit pixels take (35
  // + 7) / 8 = 5 bytes, 160 pixels of 24 bits take 480.
  size_t used = b->PixelFormat() == pf1bit ? (size_t(b->Width()) + 7) / 8 : size_t(b->Width()) * 3;
  std::vector<uint8_t> out;
  for (int y = 0; y < b->Height(); ++y) out.insert(out.end(), b->Scanline(y), b->Scanline(y) + used);
  return out;
}

// The process id keeps test processes that run at the same time from writing to each other's
// files.
std::string TempPath(const std::string& name) {
  return std::string(::testing::TempDir()) + "/vxcap_" + std::to_string(::getpid()) + "_" + name;
}

// Owns the drivers, the view and the listener of one test. The listener is a member, so it
// outlives the view whose events point at it.
class VideoView : public vxtest::HeadlessForm {
 protected:
  void SetUp() override {
    HeadlessForm::SetUp();
    // Pacing is not tied to a view, so a test that turns it on would affect the next one without
    // this reset.
    capture::SetSyntheticPacing(false);
    script = std::make_shared<FakeCaptureScript>();
    // Registration order matters: the fake camera comes before the broken one, and the listing
    // test expects it second from the end.
    fakeReg = std::make_unique<vxtest::FakeDriverRegistration>("fake camera", script);
    failing = std::make_shared<FakeCaptureScript>();
    failing->FailOpen = true;
    failReg = std::make_unique<vxtest::FakeDriverRegistration>("broken camera", failing);
  }
  void TearDown() override {
    // The view goes first, while its driver is still registered and its form still exists. Tests
    // that delete it themselves set the pointer to null, which makes this delete harmless.
    delete view;
    view = nullptr;
    fakeReg.reset();
    failReg.reset();
    HeadlessForm::TearDown();
  }
  // A view of w × h client pixels on the driver whose list line starts with Name.
  TVexoraVideoView* Make(const std::string& name, int w = 320, int h = 240) {
    // The previous pointer is overwritten without a delete, so a test that calls this in a loop
    // must delete the view at the end of each pass.
    view = new TVexoraVideoView(form);
    // Without a border the client area is exactly w × h, which the fit and bounds checks count on.
    view->SetBorderStyle(bsNone);
    view->SetParent(form);
    view->SetBounds(0, 0, w, h);
    // The lookup goes through the view's own source list, so the view must already exist here.
    view->SetVideoSource(IndexOf(name));
    // Runs the first paint, which creates the capture window.
    Pump();
    return view;
  }
  int IndexOf(const std::string& name) {
    // The name is matched together with the space after it, so "testsrc" does not pick a driver
    // whose name merely begins with those letters.
    std::vector<std::string> l = view->VideoSourceList();
    for (size_t i = 0; i < l.size(); ++i)
      if (l[i].rfind(name + " ", 0) == 0) return static_cast<int>(i);
    // This marks the test as failed but does not stop it; the caller goes on with -1, an index
    // that no driver has.
    ADD_FAILURE() << "no driver " << name;
    return -1;
  }
  // Pumps the message queue until Done or two seconds pass.
  template <class F>
  bool PumpUntil(F Done) {
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    // The condition is tested before the first pump, so one that already holds returns at once and
    // delivers no further messages.
    while (!Done()) {
      if (std::chrono::steady_clock::now() > until) return false;
      Pump();
      // The short sleep gives the capture thread time to run instead of spinning on an empty
      // queue.
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
  }
  std::shared_ptr<FakeCaptureScript> script, failing;
  std::unique_ptr<vxtest::FakeDriverRegistration> fakeReg, failReg;
  TVexoraVideoView* view = nullptr;
  Listener L;
};

}  // namespace

TEST_F(VideoView, ListsDriversAsNameAndVersion) {
  Make("testsrc");
  const auto& l = view->VideoSourceList();
  // Two of the entries are the fixture's own, so this asks for at least three other sources.
  ASSERT_GE(l.size(), 5u);
  EXPECT_LE(l.size(), 10u);
  EXPECT_EQ(IndexOf("fake camera"), static_cast<int>(l.size()) - 2);
  EXPECT_EQ(l[IndexOf("fake camera")], "fake camera fake 1.0");
  EXPECT_EQ(l[IndexOf("testsrc")].rfind("testsrc lavfi ", 0), 0u);
}

TEST_F(VideoView, ConnectReportsJobsAndFailureRaises) {
  Make("testsrc");
  view->OnJob = TVXJobEvent(&L, &Listener::Job);
  view->DriverConnect();
  EXPECT_TRUE(view->Connected());
  ASSERT_EQ(L.Jobs.size(), 2u);
  EXPECT_EQ(L.Jobs[0], std::make_pair(vxjVIDEOCAP_CONNECTING, 0));
  EXPECT_EQ(L.Jobs[1], std::make_pair(vxjNOTHING, 0));
  view->DriverDisconnect();
  EXPECT_FALSE(view->Connected());

  // Three ways to have no usable driver: one that refuses to open, an index past the list and a
  // negative one. All must fail alike.
  for (int source : {IndexOf("broken camera"), 99, -1}) {
    SCOPED_TRACE(source);
    view->SetVideoSource(source);
    try {
      view->DriverConnect();
      ADD_FAILURE() << "no exception";
    } catch (const TVideoCapException& e) {
      EXPECT_STREQ(e.what(), "Unable to open video capture driver");
    }
    EXPECT_FALSE(view->Connected());
    // This variant reports the failure by its result; an exception here would fail the test.
    EXPECT_FALSE(view->DriverConnectNE());
    EXPECT_FALSE(view->DoConfigureFormat());
    EXPECT_THROW(view->HasOverlay(), TVideoCapException);
    EXPECT_THROW(view->SetShowVideo(true), TVideoCapException);
    // Hiding needs no driver, so it must not throw even though showing just did.
    view->SetShowVideo(false);
  }
}

TEST_F(VideoView, FormatBlockAndCapabilities) {
  Make("fake camera");
  EXPECT_EQ(GlobalSize(view->FormatBlock()), 1068u);
  // The script changes after the view was made. The query still sees it because it connects anew
  // and reads the format then.
  script->Format = capture::TCaptureFormat{100, 50, 1, 25, 1};
  script->Overlay = true;
  TRect r = view->GetVideoSize();
  // The rectangle holds inclusive corners: 100 pixels wide gives 100 - 1 = 99, and 50 high gives
  // 49.
  EXPECT_EQ(r.Right, 99);
  EXPECT_EQ(r.Bottom, 49);
  EXPECT_FALSE(view->Connected());  // connected for the query only
  EXPECT_TRUE(view->HasOverlay());
  EXPECT_FALSE(view->HasDlgVideoSource());
  EXPECT_FALSE(view->Connected());
  // No configuration forms are installed: the dialogs report failure.
  EXPECT_FALSE(view->DoConfigureSource());
  EXPECT_FALSE(view->DoConfigureCompression());
  // The format cannot be read while the driver refuses: the block stays.
  view->SetVideoSource(IndexOf("broken camera"));
  view->DoConfigureDisplay();
  r = view->GetVideoSize();
  EXPECT_EQ(r.Right, 99);
}

// A frozen 640 × 480 frame of the test source equals ffmpeg's own frame,
// in 24 bits and in 1 bit.
TEST_F(VideoView, FrozenFrameEqualsFfmpegs) {
  for (int bits : {24, 1}) {
    SCOPED_TRACE(bits);
    capture::SetSyntheticPacing(true);  // the grab then takes one of the first frames
    Make("testsrc", 640, 480);
    view->SetRequestedFormat(capture::TCaptureFormat{640, 480, bits, 30, 1});
    view->SetFitFreeze(false);
    view->SetShowVideo(true);
    view->Freeze();
    ASSERT_EQ(view->Bitmap()->Width(), 640);
    ASSERT_EQ(view->Bitmap()->Height(), 480);
    ASSERT_EQ(view->Bitmap()->PixelFormat(), bits == 1 ? pf1bit : pf24bit);
    // The grab may land on any early frame, so the reference is the first second of the source, 30
    // frames at 30 per second, and one match is enough.
    auto frames = vxtest::LavfiFrames("testsrc", 640, 480, 30, 30, bits);
    ASSERT_EQ(frames.size(), 30u);
    std::vector<uint8_t> got = Rows(view->Bitmap());
    bool equal = false;
    for (const auto& f : frames) equal = equal || f == got;
    EXPECT_TRUE(equal) << "not one of the source's first 30 frames";
    delete view;
    view = nullptr;
  }
}

TEST_F(VideoView, OneBitFormatGivesOneBitBitmaps) {
  // A width of 35 is deliberately no multiple of 8: each row is four full bytes and three bits of
  // a fifth.
  script->Format = capture::TCaptureFormat{35, 20, 1, 25, 1};
  Make("fake camera");
  view->SetFitFreeze(false);
  view->SetOnVideoFrame(TVideoFrameEvent(&L, &Listener::Frame));
  view->SetShowVideo(true);
  ASSERT_TRUE(PumpUntil([&] { return L.Frames >= 2; }));
  EXPECT_EQ(L.LastFormat, pf1bit);
  EXPECT_EQ(L.LastW, 35);
  view->Freeze();
  EXPECT_EQ(view->Bitmap()->PixelFormat(), pf1bit);
  EXPECT_EQ(view->Bitmap()->Width(), 35);
  EXPECT_EQ(view->Bitmap()->Height(), 20);
  // Every byte of a fake frame is one value: its bit pattern comes through
  // unchanged, to the last three bits of each row.
  TBitmap* b = view->Bitmap();
  uint8_t v = b->Scanline(0)[0];
  for (int y = 0; y < 20; ++y) {
    for (int x = 0; x < 4; ++x) ASSERT_EQ(b->Scanline(y)[x], v) << y;
    // The mask 0xE0 keeps the top three bits, pixels 32 to 34; the five bits below them are
    // padding and may hold anything.
    ASSERT_EQ(b->Scanline(y)[4] & 0xE0, v & 0xE0) << y;
  }
}

TEST_F(VideoView, FitFreezeResamplesToTheClientArea) {
  struct Case {
    int W, H;
  } cases[] = {{160, 120}, {640, 480}};
  // One source is smaller than the 320 × 240 client area and one larger, so the freeze has to
  // enlarge in the first pass and reduce in the second.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.W);
    script->Format = capture::TCaptureFormat{c.W, c.H, 24, 25, 1};
    Make("fake camera");
    view->SetShowVideo(true);
    view->Freeze();
    EXPECT_EQ(view->Bitmap()->Width(), 320);
    EXPECT_EQ(view->Bitmap()->Height(), 240);
    EXPECT_TRUE(view->Frozen());
    // A fake frame is one value throughout, so either filter keeps it.
    uint8_t v = view->Bitmap()->Scanline(100)[100];
    EXPECT_EQ(view->Bitmap()->Scanline(0)[0], v);
    // The last byte of the last row: 320 pixels × 3 bytes - 1 = 959.
    EXPECT_EQ(view->Bitmap()->Scanline(239)[959], v);
    delete view;
    view = nullptr;
  }
}

TEST_F(VideoView, ScrollBarsAreOffWhileVideoIsShown) {
  Make("fake camera");
  view->SetScrollBars(ssBoth);
  view->SetShowVideo(true);
  // The qualified call bypasses any override and reads the value the base view really applies, not
  // the one the video view remembers.
  EXPECT_EQ(static_cast<TVexoraView*>(view)->TVexoraView::ScrollBars(), ssNone);
  view->SetScrollBars(ssVertical);  // remembered, not applied
  EXPECT_EQ(static_cast<TVexoraView*>(view)->TVexoraView::ScrollBars(), ssNone);
  view->SetShowVideo(false);
  EXPECT_EQ(view->ScrollBars(), ssVertical);
}

TEST_F(VideoView, SelectOnlyWhileFrozenOrHidden) {
  Make("fake camera");
  // Gives the view a bitmap as large as its client area, so a refused selection is due to the live
  // video and not to an empty image.
  view->Bitmap()->SetSize(320, 240);
  view->SetShowVideo(true);
  view->Select(10, 10, 50, 50);
  EXPECT_FALSE(view->SelectionExists());
  view->Freeze();
  view->Select(10, 10, 50, 50);
  EXPECT_TRUE(view->SelectionExists());
  view->UnFreeze();  // the display mode deselects
  EXPECT_FALSE(view->SelectionExists());
  view->SetShowVideo(false);
  view->Select(10, 10, 50, 50);
  EXPECT_TRUE(view->SelectionExists());
}

// Frames reach the events on the application's thread, through the queue;
// frames that do not fit the format never do.
TEST_F(VideoView, LiveFramesArriveOnTheUiThreadAndBadFramesAreDropped) {
  // The periods count from one, so frame n is short when n % 2 is 1, long when n % 3 is 2 and of a
  // wrong size when n % 5 is 4. The first good frames are 0, 6, 10, 12 and 16.
  script->ShortEvery = 2;
  script->LongEvery = 3;
  script->WrongSizeEvery = 5;
  Make("fake camera");
  view->SetPreviewRate(0);
  view->SetOnVideoFrame(TVideoFrameEvent(&L, &Listener::Frame));
  view->SetOnVideoFrameRaw(TVideoFrameRawEvent(&L, &Listener::Raw));
  EXPECT_TRUE(view->FrameCallbackOn());
  view->SetShowVideo(true);
  // Both counters must reach five, so the checks below see good frames as well as dropped ones.
  ASSERT_TRUE(PumpUntil([&] { return L.Frames >= 5 && view->FramesDropped() >= 5; }));
  EXPECT_FALSE(L.OffThread);
  EXPECT_EQ(L.Frames, L.RawFrames);
  EXPECT_EQ(L.LastW, 64);
  for (uint8_t b : L.FirstBytes) {
    // Recovers the frame number from the frame's content: the search stops at the first n whose
    // fake value equals the byte received.
    int n = 0;
    while (vxtest::FakeFrameValue(n) != b) ++n;
    EXPECT_TRUE(n % 2 == 0 && n % 3 != 2 && n % 5 != 4) << "frame " << n << " should have been dropped";
  }
  EXPECT_TRUE(view->CaptureWindow()->HasFrame());
  // Disconnecting stops the reads.
  view->DriverDisconnect();
  // With the driver disconnected this count must stand still; a capture thread that was still
  // running would be likely to raise it during the sleep.
  int reads = script->Reads;
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_EQ(script->Reads, reads);
  EXPECT_FALSE(script->Reading);
}

TEST_F(VideoView, FrameCallbackFollowsTheEvents) {
  Make("fake camera");
  EXPECT_FALSE(view->FrameCallbackOn());
  view->SetOnVideoFrame(TVideoFrameEvent(&L, &Listener::Frame));
  view->SetOnVideoFrameRaw(TVideoFrameRawEvent(&L, &Listener::Raw));
  // Either event alone keeps the callback on; it goes off only when the second one is cleared too.
  view->SetOnVideoFrame(nullptr);
  EXPECT_TRUE(view->FrameCallbackOn());
  view->SetOnVideoFrameRaw(nullptr);
  EXPECT_FALSE(view->FrameCallbackOn());
  // A freeze turns it on for the grab only.
  view->SetShowVideo(true);
  view->Freeze();
  EXPECT_FALSE(view->FrameCallbackOn());
}

TEST_F(VideoView, PreviewRateSpacesTheFrames) {
  script->DelayMs = 2;
  Make("fake camera");
  view->SetPreviewRate(100);
  view->SetOnVideoFrame(TVideoFrameEvent(&L, &Listener::Frame));
  view->SetShowVideo(true);
  auto t0 = std::chrono::steady_clock::now();
  ASSERT_TRUE(PumpUntil([&] { return L.Frames >= 3; }));
  auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t0).count();
  // The first frame may come at once, so three frames guarantee only two gaps of 100 ms. The bound
  // of 190 leaves 10 ms for timer tolerance.
  EXPECT_GE(ms, 190);
  // The driver is read far more often than events are raised: the rate thins out the events and
  // does not slow the reads.
  EXPECT_GT(script->Reads, 3 * L.Frames);
}

TEST_F(VideoView, RecordFrameRateGivesTheFramePeriod) {
  script->Format = capture::TCaptureFormat{16, 16, 24, 25, 1};
  Make("fake camera");
  // The period is a million microseconds divided by the rate, rounded to nearest: 15 gives
  // 66666.67 and so 66667, while the tie 7812.5 for 128 goes to 7812. Zero and negative rates fall
  // back to the source's 25 frames per second, hence 40000.
  struct Case {
    int Rate;
    uint32_t Usec;
  } cases[] = {{30, 33333}, {15, 66667}, {1, 1000000}, {128, 7812}, {0, 40000}, {-5, 40000}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Rate);
    view->SetRecordFrameRate(c.Rate);
    view->SetCaptureFile(TempPath("rate.avi"));
    view->StartRecord();
    EXPECT_TRUE(view->Recording());
    EXPECT_EQ(view->SequenceSettings().MicroSecPerFrame, c.Usec);
    view->StopRecord();
    EXPECT_FALSE(view->Recording());
  }
  view->SetRecordAudio(true);
  view->SetRecordYield(false);
  view->StartRecord();
  // The flag is stored with all bits set, not as 1, so compare it with zero or with this value.
  EXPECT_EQ(view->SequenceSettings().CaptureAudio, 0xFFFFFFFFu);
  EXPECT_FALSE(view->SequenceSettings().Yield);
  view->StopRecord();
  std::remove(TempPath("rate.avi").c_str());
}

TEST_F(VideoView, RecordingStartsOnceAndStopsOnlyWhenRunning) {
  Make("fake camera");
  view->StopRecord();  // nothing to stop
  EXPECT_FALSE(view->Recording());
  view->SetCaptureFile(TempPath("twice.avi"));
  view->StartRecord();
  // The second start must neither throw nor disturb the recording in progress.
  view->StartRecord();
  EXPECT_TRUE(view->Recording());
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  view->StopRecord();
  // Read after the stop, when the number is final, so it can be compared with the count in the
  // file.
  int frames = view->RecordedFrames();
  EXPECT_GT(frames, 0);
  avi::TAviReader r;
  ASSERT_TRUE(r.OpenFile(TempPath("twice.avi"))) << r.LastError();
  EXPECT_EQ(r.FrameCount(), frames);
  std::remove(TempPath("twice.avi").c_str());

  // The directory does not exist, so the file cannot be created; the view must then be left in the
  // not-recording state.
  view->SetCaptureFile(TempPath("no/such/dir/x.avi"));
  try {
    view->StartRecord();
    ADD_FAILURE() << "no exception";
  } catch (const TVideoCapException& e) {
    EXPECT_STREQ(e.what(), "Unable to create AVI file");
  }
  EXPECT_FALSE(view->Recording());
}

// 100 frames at 30 fps from the test source: ffprobe agrees on the count and
// the rate, and every frame equals ffmpeg's own rendering of the source.
TEST_F(VideoView, RecordsTheTestSourceAsFfprobeSeesIt) {
  const int W = 160, H = 120, N = 100;
  auto want = vxtest::LavfiFrames("testsrc", W, H, 30, N);
  ASSERT_EQ(want.size(), size_t(N));
  Make("testsrc");
  view->SetRequestedFormat(capture::TCaptureFormat{W, H, 24, 30, 1});
  std::string file = TempPath("rec100.avi");
  view->SetCaptureFile(file);
  view->SetRecordFrameRate(30);
  view->SetRecordFrameLimit(N);
  view->SetRecordYield(false);  // returns when the recording is complete
  view->StartRecord();
  EXPECT_FALSE(view->Recording());
  EXPECT_EQ(view->RecordedFrames(), N);
  EXPECT_EQ(view->RecordError(), "");
  std::string probe = vxtest::ShellOutput(
      "ffprobe -v error -count_frames -select_streams v:0 -show_entries stream=nb_read_frames,r_frame_rate,width,height "
      "-of csv=p=0 " + vxtest::ShellQuote(file));
  // The fields are width, height, rate and the number of frames ffprobe counted by decoding, which
  // does not rely on the count in the header.
  EXPECT_EQ(probe, "160,120,30/1,100\n");
  avi::TAviReader r;
  ASSERT_TRUE(r.OpenFile(file)) << r.LastError();
  ASSERT_EQ(r.FrameCount(), N);
  EXPECT_EQ(r.MainHeader().MicroSecPerFrame, 33333u);
  TBitmap b;
  for (int k = 0; k < N; ++k) {
    ASSERT_TRUE(r.GetFrameBitmap(k, &b));
    // A plain comparison inside ASSERT_TRUE keeps a mismatch from printing two vectors of 160 ×
    // 120 × 3 = 57600 bytes.
    ASSERT_TRUE(Rows(&b) == want[k]) << "frame " << k;
  }
  std::remove(file.c_str());
}

TEST_F(VideoView, RecordingWhileShownKeepsThePreview) {
  Make("fake camera");
  view->SetPreviewRate(0);
  view->SetOnVideoFrame(TVideoFrameEvent(&L, &Listener::Frame));
  view->SetShowVideo(true);
  std::string file = TempPath("shown.avi");
  view->SetCaptureFile(file);
  view->SetRecordFrameLimit(20);
  view->StartRecord();
  // Yielding is left on here, so StartRecord returns early and the end of the 20 frames has to be
  // awaited by pumping.
  ASSERT_TRUE(PumpUntil([&] { return !view->Recording(); }));
  EXPECT_EQ(view->RecordedFrames(), 20);
  // Taken after the recording has ended, so the next frame proves that the preview outlives it.
  int before = L.Frames;
  ASSERT_TRUE(PumpUntil([&] { return L.Frames > before; }));
  view->SetShowVideo(false);
  std::remove(file.c_str());
}

TEST_F(VideoView, DestroyingALiveRecordingViewJoinsAndClosesTheFile) {
  Make("fake camera");
  view->SetShowVideo(true);
  std::string file = TempPath("destroy.avi");
  view->SetCaptureFile(file);
  view->StartRecord();
  std::this_thread::sleep_for(std::chrono::milliseconds(10));
  delete view;
  view = nullptr;
  // The script is held by the fixture as well, so it can still be asked whether a read is in
  // progress after the view is destroyed.
  EXPECT_FALSE(script->Reading);
  avi::TAviReader r;
  EXPECT_TRUE(r.OpenFile(file)) << r.LastError();
  Pump();  // messages left for the destroyed window are gone
  std::remove(file.c_str());
}

// Live video resumes after a freeze and after a format change, on the real
// source whose reads can be interrupted.
TEST_F(VideoView, LiveVideoResumesAfterFreezeAndFormatChange) {
  capture::SetSyntheticPacing(true);
  Make("testsrc");
  view->SetRequestedFormat(capture::TCaptureFormat{96, 64, 24, 60, 1});
  view->SetPreviewRate(0);
  view->SetFitFreeze(false);
  view->SetOnVideoFrame(TVideoFrameEvent(&L, &Listener::Frame));
  view->SetShowVideo(true);
  ASSERT_TRUE(PumpUntil([&] { return L.Frames >= 2; }));
  view->Freeze();
  EXPECT_EQ(view->Bitmap()->Width(), 96);
  view->UnFreeze();
  int before = L.Frames;
  ASSERT_TRUE(PumpUntil([&] { return L.Frames >= before + 2; }));
  view->SetRequestedFormat(capture::TCaptureFormat{48, 32, 24, 60, 1});
  before = L.Frames;
  // The count alone could be met by frames of the old 96 pixel width, so the new width is required
  // as well.
  ASSERT_TRUE(PumpUntil([&] { return L.Frames >= before + 2 && L.LastW == 48; }));
  EXPECT_EQ(L.LastH, 32);
  view->Freeze();
  EXPECT_EQ(view->Bitmap()->Width(), 48);
  // Neither the freeze nor the change of format may leave behind frames that are then counted as
  // misfits.
  EXPECT_EQ(view->FramesDropped(), 0u);
}

// The capture window covers the client area, follows its size, shows only
// live video, and the view paints its own bitmap while frozen or hidden.
TEST_F(VideoView, CaptureWindowFollowsTheViewAndShowsOnlyLiveVideo) {
  Make("fake camera");
  TVideoCapWindow* w = view->CaptureWindow();
  ASSERT_NE(w, nullptr);  // made by the first paint
  EXPECT_FALSE(w->Visible());
  view->SetBounds(0, 0, 200, 100);
  EXPECT_EQ(w->BoundsRect(), (TRect{0, 0, 200, 100}));
  view->SetShowVideo(true);
  EXPECT_TRUE(w->Visible());
  // The window carries its view only while video is shown; hiding it clears the pointer again, as
  // the last check confirms.
  EXPECT_EQ(w->UserData(), view);
  view->Freeze();
  EXPECT_FALSE(w->Visible());
  int painted = view->PaintToCount();
  view->Invalidate();
  Pump();
  EXPECT_GT(view->PaintToCount(), painted);
  view->UnFreeze();
  EXPECT_TRUE(w->Visible());
  view->SetShowVideo(false);
  EXPECT_FALSE(w->Visible());
  EXPECT_EQ(w->UserData(), nullptr);
}
