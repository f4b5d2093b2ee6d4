// A capture driver under the test's control: a fixed format, frames whose
// pixels carry their number, and faults on request (a refused connection,
// frames of the wrong size or length every N frames).
#pragma once
#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include <vexora/platform/backend/capture/CaptureDriver.h>

namespace vxtest {

struct FakeCaptureScript {
  vx::capture::TCaptureFormat Format{64, 48, 24, 25, 1};
  bool FailOpen = false;
  int ShortEvery = 0;     // every Nth frame is one byte short
  int LongEvery = 0;      // every Nth frame is 4 KiB too long
  int WrongSizeEvery = 0; // every Nth frame claims another width
  int DelayMs = 1;        // between frames
  bool Overlay = false;
  // Counters the driver keeps (read from the test's thread).
  std::atomic<int> Reads{0};
  std::atomic<int> Opens{0};
  std::atomic<bool> Reading{false};
};

// The value every byte of frame N carries.
inline uint8_t FakeFrameValue(int N) { return static_cast<uint8_t>(N * 7 + 1); }

class FakeCaptureDriver : public vx::capture::TCaptureDriver {
 public:
  explicit FakeCaptureDriver(std::shared_ptr<FakeCaptureScript> S) : FS(std::move(S)) {}
  bool Open() override {
    ++FS->Opens;
    if (FS->FailOpen) return false;
    FOpen = true;
    FNext = 0;
    return true;
  }
  void Close() override { FOpen = false; }
  bool IsOpen() const override { return FOpen; }
  vx::capture::TCaptureCaps Caps() const override {
    vx::capture::TCaptureCaps c;
    c.HasOverlay = FS->Overlay;
    return c;
  }
  vx::capture::TCaptureFormat Format() const override { return FS->Format; }
  bool SetFormat(const vx::capture::TCaptureFormat& W) override {
    if (W.Width > 0) FS->Format.Width = W.Width;
    if (W.Height > 0) FS->Format.Height = W.Height;
    if (W.BitCount) FS->Format.BitCount = W.BitCount;
    return true;
  }
  bool ReadFrame(vx::capture::TRawFrame& Out) override {
    FS->Reading = true;
    if (FS->DelayMs) std::this_thread::sleep_for(std::chrono::milliseconds(FS->DelayMs));
    int n = FNext++;
    ++FS->Reads;
    const auto& f = FS->Format;
    Out.Width = f.Width;
    Out.Height = f.Height;
    Out.BitCount = f.BitCount;
    size_t bytes = f.FrameBytes();
    auto every = [&](int k) { return k > 0 && n % k == k - 1; };
    if (every(FS->ShortEvery)) bytes -= 1;
    if (every(FS->LongEvery)) bytes += 4096;
    if (every(FS->WrongSizeEvery)) Out.Width = f.Width + 1;
    Out.Data.assign(bytes, FakeFrameValue(n));
    FS->Reading = false;
    return true;
  }

 private:
  std::shared_ptr<FakeCaptureScript> FS;
  bool FOpen = false;
  int FNext = 0;
};

// Adds a fake driver named Name to the driver list for the test's lifetime.
class FakeDriverRegistration {
 public:
  FakeDriverRegistration(const std::string& Name, std::shared_ptr<FakeCaptureScript> S) : FName(Name) {
    vx::capture::RegisterDriver(
        vx::capture::TDriverInfo{Name, "fake 1.0", [S] { return std::make_unique<FakeCaptureDriver>(S); }});
  }
  ~FakeDriverRegistration() { vx::capture::UnregisterDriver(FName); }

 private:
  std::string FName;
};

}  // namespace vxtest
