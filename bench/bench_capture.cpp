// Capture paths beside FFmpeg's scaler doing the same work in the same run:
//  - decode: one 640 × 480 24-bit frame (bottom row first) into a library
//    bitmap through the view's DecompRawFrame, beside sws_scale copying the
//    same frame into the bitmap's rows;
//  - preview tick: one frame handed to the capture window and painted into
//    its 320 × 240 client area (headless surface), beside sws_scale shrinking
//    the frame to 320 × 240 with nearest-pixel sampling;
//  - source read: one frame of the synthetic test source read and converted
//    by our driver, beside FFmpeg's own read of the same graph with no
//    conversion (av_read_frame on the lavfi input).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <vector>

extern "C" {
#include <libavdevice/avdevice.h>
#include <libavformat/avformat.h>
#include <libswscale/swscale.h>
}

#include <vexora/platform/backend/capture/CaptureDriver.h>
#include <vexora/platform/ui/App.h>
#include <vexora/platform/ui/Backend.h>
#include <vexora/platform/ui/Forms.h>
#include <vexora/views/VexoraVideoView.h>

#include "support/BenchMain.h"

using namespace vx;

namespace {

constexpr int kW = 640, kH = 480;

// One headless window with a video view inside, plus a made-up frame and its format block, shared
// by the decode and preview cases through F().
struct Fixture {
  TForm* Form = nullptr;
  TVexoraVideoView* View = nullptr;
  capture::TCaptureFormat Fmt{kW, kH, 24, 30, 1};
  std::vector<uint8_t> Frame, Info;
  Fixture() {
    // The backend is chosen before the form is created, so that the form gets a headless window.
    SelectBackend("headless");
    // A read that waited for the frame rate would time the wait, about 33 ms at 30 frames a
    // second, and not the work.
    capture::SetSyntheticPacing(false);
    Form = new TForm();
    Form->SetBounds(0, 0, 320, 240);
    Form->Show();
    View = new TVexoraVideoView(Form);
    View->SetBorderStyle(bsNone);
    View->SetParent(Form);
    View->SetBounds(0, 0, 320, 240);
    // rfind with position 0 tests whether the name starts with the prefix. If several match, the
    // last one stays selected; if none does, the selection is left alone.
    for (size_t k = 0; k < View->VideoSourceList().size(); ++k)
      if (View->VideoSourceList()[k].rfind("testsrc ", 0) == 0) View->SetVideoSource(static_cast<int>(k));
    View->SetRequestedFormat(Fmt);
    View->GetVideoSize();  // reads the format into the view's block
    Frame.resize(Fmt.FrameBytes());
    // The second term shifts the pattern by one after each 512 bytes, so it does not simply repeat
    // every 256: byte 0 is 0, and byte 512 is 1.
    for (size_t i = 0; i < Frame.size(); ++i) Frame[i] = static_cast<uint8_t>(i * 31 + (i >> 9));
    Info = capture::FormatInfo(Fmt);
    Application().ProcessMessages();
  }
  // The view was created with the form as its owner and goes with it.
  ~Fixture() { delete Form; }
};

Fixture& F() {
  static Fixture f;
  return f;
}

void OursDecode(TBitmap& B) { F().View->DecompRawFrame(&B, F().Frame.data()); }

void PeerDecode(SwsContext* S, TBitmap& B) {
  // The frame is stored bottom row first. Starting at its last row with a negative step makes
  // sws_scale read it top row first, so output row 0 comes from stored row 479.
  const uint8_t* src[4] = {F().Frame.data() + F().Fmt.RowBytes() * (kH - 1), nullptr, nullptr, nullptr};
  int ss[4] = {-static_cast<int>(F().Fmt.RowBytes()), 0, 0, 0};
  uint8_t* dst[4] = {B.Scanline(0), nullptr, nullptr, nullptr};
  // The step is taken from the bitmap and not computed as width times three, so it stays right if
  // the rows are padded.
  int ds[4] = {static_cast<int>(B.ScanlineStep()), 0, 0, 0};
  sws_scale(S, src, ss, 0, kH, dst, ds);
}

// Handing over the frame is half the work: the window paints when its messages are processed, so
// without the second call the painting would go unmeasured.
void OursTick() {
  F().View->CaptureWindow()->ShowFrame(F().Info, F().Frame);
  Application().ProcessMessages();
}

// Out has to hold 320 * 240 * 3 = 230400 bytes. The rows are taken in stored order, without the
// flip of PeerDecode, which does not change the number of pixels sampled.
void PeerTick(SwsContext* S, std::vector<uint8_t>& Out) {
  const uint8_t* src[4] = {F().Frame.data(), nullptr, nullptr, nullptr};
  int ss[4] = {static_cast<int>(F().Fmt.RowBytes()), 0, 0, 0};
  uint8_t* dst[4] = {Out.data(), nullptr, nullptr, nullptr};
  int ds[4] = {320 * 3, 0, 0, 0};
  sws_scale(S, src, ss, 0, kH, dst, ds);
}

struct PeerSource {
  AVFormatContext* Ctx = nullptr;
  AVPacket* Pkt = av_packet_alloc();
  PeerSource() {
    // lavfi is an input device, and av_find_input_format can find it only after the devices are
    // registered.
    avdevice_register_all();
    avformat_open_input(&Ctx, "testsrc=size=640x480:rate=30", av_find_input_format("lavfi"), nullptr);
  }
  ~PeerSource() {
    av_packet_free(&Pkt);
    avformat_close_input(&Ctx);
  }
  void Read() {
    // The packet is reused, so the data of each read has to be released before the next one.
    if (av_read_frame(Ctx, Pkt) >= 0) av_packet_unref(Pkt);
  }
};

// Returns the mean time in milliseconds over N calls, so N must be above zero. One extra call runs
// first, untimed, to keep first-use work such as building the fixture out of the figure.
double MsPer(int N, const std::function<void()>& Fn) {
  Fn();
  auto t0 = std::chrono::steady_clock::now();
  for (int i = 0; i < N; ++i) Fn();
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count() / N;
}

void Table() {
  Fixture& f = F();
  // Preview ticks are meant to include painting, so the capture window is made visible first.
  f.View->CaptureWindow()->Show();
  TBitmap b(kW, kH, pf24bit);
  // Size and pixel format are the same on both sides, so this context has no scaling or colour
  // conversion to do and serves as a plain row copy.
  SwsContext* copy = sws_getContext(kW, kH, AV_PIX_FMT_BGR24, kW, kH, AV_PIX_FMT_BGR24, SWS_POINT, nullptr, nullptr,
                                    nullptr);
  SwsContext* shrink = sws_getContext(kW, kH, AV_PIX_FMT_BGR24, 320, 240, AV_PIX_FMT_BGR24, SWS_POINT, nullptr,
                                      nullptr, nullptr);
  std::vector<uint8_t> small(320 * 240 * 3);
  auto driver = capture::CreateDriverFor("lavfi:testsrc");
  driver->SetFormat(f.Fmt);
  // The driver and the peer source are both opened before the measurements, so that the rows time
  // reading alone.
  driver->Open();
  capture::TRawFrame raw;
  PeerSource peer;
  // Filling this array runs the measurements. Values in braces are evaluated from left to right,
  // so ours and the peer's take turns and do not overlap.
  struct Row {
    const char* Name;
    double Ours, Peer;
  } rows[] = {
      {"decode 640x480", MsPer(300, [&] { OursDecode(b); }), MsPer(300, [&] { PeerDecode(copy, b); })},
      {"preview tick", MsPer(300, OursTick), MsPer(300, [&] { PeerTick(shrink, small); })},
      {"source read", MsPer(100, [&] { driver->ReadFrame(raw); }), MsPer(100, [&] { peer.Read(); })},
  };
  std::printf("%-16s %10s %10s %12s\n", "case", "ours ms", "peer ms", "peer/ours");
  // The last column is the peer's time over ours: 1.0 ms against 0.5 ms prints 2.00, and a value
  // above 1 means ours is faster.
  for (const Row& r : rows) std::printf("%-16s %10.3f %10.3f %12.2f\n", r.Name, r.Ours, r.Peer, r.Peer / r.Ours);
  std::printf("peers: sws_scale copy (point) | sws_scale 640x480 -> 320x240 (point) | lavfi av_read_frame\n");
  sws_freeContext(copy);
  sws_freeContext(shrink);
}

void BM_OursDecode(benchmark::State& s) {
  TBitmap b(kW, kH, pf24bit);
  for (auto _ : s) OursDecode(b);
}
void BM_PeerDecode(benchmark::State& s) {
  TBitmap b(kW, kH, pf24bit);
  SwsContext* c = sws_getContext(kW, kH, AV_PIX_FMT_BGR24, kW, kH, AV_PIX_FMT_BGR24, SWS_POINT, nullptr, nullptr,
                                 nullptr);
  for (auto _ : s) PeerDecode(c, b);
  sws_freeContext(c);
}
void BM_OursPreviewTick(benchmark::State& s) {
  // This benchmark can run without Table, so it has to show the capture window itself.
  F().View->CaptureWindow()->Show();
  for (auto _ : s) OursTick();
}
void BM_PeerPreviewTick(benchmark::State& s) {
  std::vector<uint8_t> small(320 * 240 * 3);
  SwsContext* c = sws_getContext(kW, kH, AV_PIX_FMT_BGR24, 320, 240, AV_PIX_FMT_BGR24, SWS_POINT, nullptr, nullptr,
                                 nullptr);
  for (auto _ : s) PeerTick(c, small);
  sws_freeContext(c);
}
BENCHMARK(BM_OursDecode);
BENCHMARK(BM_PeerDecode);
BENCHMARK(BM_OursPreviewTick);
BENCHMARK(BM_PeerPreviewTick);

}  // namespace

int main(int argc, char** argv) { return vxbench::TableOrBenchmarkMain(argc, argv, Table); }
