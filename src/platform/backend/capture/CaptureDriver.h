// The capture layer: drivers that hand out video frames, the list of the
// drivers this machine has, and the session that reads a driver on a thread
// of its own.
//
// A driver delivers frames in one of two layouts, the ones the library's
// bitmaps use: 24-bit blue-green-red or 1-bit (most significant bit first,
// 1 = white), rows padded to 4 bytes and stored bottom row first, as in a
// device-independent bitmap. Whatever the device produces is converted
// inside the driver. The size, depth and rate agreed at connection (the
// negotiated format) are the only ones a frame may have: the session checks
// every frame against them and drops the ones that do not fit.
#pragma once
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace vx::capture {

struct TCaptureFormat {
  int Width = 0;
  int Height = 0;
  int BitCount = 24;  // 24 or 1
  int RateNum = 30;   // frames per second as RateNum / RateDen
  int RateDen = 1;
  // Bytes in one row and in one frame; 0 for a format that is not usable
  // (non-positive or oversized sides, another depth).
  size_t RowBytes() const;
  size_t FrameBytes() const;
  bool Valid() const { return FrameBytes() != 0; }
  bool operator==(const TCaptureFormat&) const = default;
};

// One size a driver offers, with the depths and rates it can give at it.
struct TCaptureMode {
  int Width = 0;
  int Height = 0;
  std::vector<int> BitCounts;
  std::vector<int> Rates;
};

struct TCaptureCaps {
  bool HasOverlay = false;
  bool HasDlgVideoSource = false;
  bool HasDlgVideoFormat = false;
  bool HasDlgVideoDisplay = false;
};

// A frame as the driver hands it over: what it says it is, and its bytes.
struct TRawFrame {
  int Width = 0;
  int Height = 0;
  int BitCount = 0;
  std::vector<uint8_t> Data;
};

class TCaptureDriver {
 public:
  virtual ~TCaptureDriver() = default;
  virtual bool Open() = 0;
  virtual void Close() = 0;
  virtual bool IsOpen() const = 0;
  virtual TCaptureCaps Caps() const { return {}; }
  // The negotiated format while open; the requested one otherwise.
  virtual TCaptureFormat Format() const = 0;
  // Asks for a size, depth and rate (a field of 0 keeps the current one).
  // While open the driver reconnects; false when it cannot, the old format
  // then stays.
  virtual bool SetFormat(const TCaptureFormat& Wanted) = 0;
  virtual std::vector<TCaptureMode> Modes() const { return {}; }
  // Blocks until the next frame; false at the end of the source or on an
  // error (LastError says which).
  virtual bool ReadFrame(TRawFrame& Out) = 0;
  // Cameras give frames at their own pace; synthetic sources as fast as
  // they are read, so the session paces them at the format's rate.
  virtual bool Live() const { return true; }
  // Called from another thread to end a blocked ReadFrame early; reads fail
  // until ClearInterrupt (which every session start calls).
  virtual void Interrupt() {}
  virtual void ClearInterrupt() {}
  virtual std::string LastError() const { return {}; }
};

// One line of the driver list.
struct TDriverInfo {
  std::string Name;
  std::string Version;
  std::function<std::unique_ptr<TCaptureDriver>()> Create;
};

// Cameras (/dev/video0 …) first, then the synthetic sources (testsrc,
// smptebars, color), then drivers registered by the application.
std::vector<TDriverInfo> ListDrivers();
// Adds a driver to the end of the list under a name (replacing one of the
// same name); Unregister removes it. Safe from any thread.
void RegisterDriver(const TDriverInfo& Info);
void UnregisterDriver(const std::string& Name);
// A driver for a device path (/dev/videoN) or a synthetic source written as
// "lavfi:NAME" (testsrc, smptebars, color, optionally "color:c=red");
// nullptr for anything else.
std::unique_ptr<TCaptureDriver> CreateDriverFor(const std::string& Source);

// The device drivers behind ListDrivers and CreateDriverFor come from a
// component of their own (libvxcontrols_capture, over FFmpeg's device
// libraries), installed when it is linked; without it only registered
// drivers are listed.
struct TDriverProvider {
  std::vector<TDriverInfo> (*List)();
  std::unique_ptr<TCaptureDriver> (*Create)(const std::string& Source);
};
void InstallDriverProvider(const TDriverProvider* Provider);

// Whether sessions pace synthetic sources at their rate (default true).
// Batch tools and tests turn it off to take frames as fast as they come.
void SetSyntheticPacing(bool On);
bool SyntheticPacing();

// Reads a connected driver on a thread of its own and hands each frame that
// matches the negotiated format to the sink, on that thread. A frame of
// another size, depth or length is dropped and counted, never handed on.
class TCaptureSession {
 public:
  using TSink = std::function<void(TRawFrame& Frame)>;
  TCaptureSession() = default;
  ~TCaptureSession() { Stop(); }
  TCaptureSession(const TCaptureSession&) = delete;
  TCaptureSession& operator=(const TCaptureSession&) = delete;

  // The driver must stay open and alive until Stop returns.
  void Start(TCaptureDriver* Driver, TSink Sink);
  // Ends the thread and waits for it. The sink is not called afterwards.
  void Stop();
  bool Running() const { return FThread.joinable(); }
  // True once the source ended or failed (the thread has then finished).
  bool Ended() const { return FEnded.load(); }

  uint64_t Delivered() const { return FDelivered.load(); }
  uint64_t Dropped() const { return FDropped.load(); }

 private:
  void Loop();
  TCaptureDriver* FDriver = nullptr;
  TSink FSink;
  TCaptureFormat FFormat;
  std::thread FThread;
  std::mutex FLock;
  std::condition_variable FWake;
  bool FStop = false;
  std::atomic<bool> FEnded{false};
  std::atomic<uint64_t> FDelivered{0};
  std::atomic<uint64_t> FDropped{0};
};

// Whether a frame fits a negotiated format exactly.
bool FrameMatches(const TRawFrame& Frame, const TCaptureFormat& Format);

// The 40-byte bitmap-info header of a format (positive height: bottom-up
// rows), followed for 1 bit by a black and a white palette entry.
std::vector<uint8_t> FormatInfo(const TCaptureFormat& Format);

}  // namespace vx::capture
