/*
 * Computes and checks frame layouts, keeps the list of capture drivers, and runs the thread that
 * moves frames from a driver to a sink. Listing joins what an installed provider reports with the
 * drivers the application registered; creation by source text goes to the provider alone. A
 * session copies the driver's format at start, then its loop reads, checks and delivers until it
 * is stopped or the source ends. The registry has a mutex of its own, while the provider and the
 * pacing switch are atomics.
 */
#include <atomic>
#include <vexora/platform/backend/capture/CaptureDriver.h>

#include <chrono>
#include <cstring>

#include <vexora/platform/graphics/PixelLimit.h>

namespace vx::capture {

namespace {
std::mutex gRegistryLock;
// A function-local static is built on first use, so registration works even from another file's
// static initialiser. Callers hold gRegistryLock while they use the reference.
std::vector<TDriverInfo>& Registered() {
  static std::vector<TDriverInfo> list;
  return list;
}
std::atomic<bool> gPacing{true};
constexpr int kMaxSide = 16384;
}  // namespace

// Rounds the row up to whole 32-bit words. Width 5 at 24 bits is 120 bits, so 4 words or 16 bytes;
// width 33 at 1 bit takes 2 words or 8 bytes.
size_t TCaptureFormat::RowBytes() const {
  if (Width <= 0 || Width > kMaxSide || (BitCount != 24 && BitCount != 1)) return 0;
  size_t bits = static_cast<size_t>(Width) * static_cast<size_t>(BitCount);
  return ((bits + 31) / 32) * 4;
}

size_t TCaptureFormat::FrameBytes() const {
  if (Height <= 0 || Height > kMaxSide || !VXPixelsAllowed(Width, Height)) return 0;
  return RowBytes() * static_cast<size_t>(Height);
}

// An unusable format gives a size of 0 and matches nothing, not even an empty frame.
bool FrameMatches(const TRawFrame& Frame, const TCaptureFormat& Format) {
  size_t want = Format.FrameBytes();
  return want != 0 && Frame.Width == Format.Width && Frame.Height == Format.Height &&
         Frame.BitCount == Format.BitCount && Frame.Data.size() == want;
}

std::vector<uint8_t> FormatInfo(const TCaptureFormat& F) {
  std::vector<uint8_t> b(40 + (F.BitCount == 1 ? 8 : 0), 0);
  // Writes the low byte first whatever the host's byte order.
  auto put32 = [&](size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
  };
  put32(0, 40);
  put32(4, static_cast<uint32_t>(F.Width));
  put32(8, static_cast<uint32_t>(F.Height));
  b[12] = 1;
  b[14] = static_cast<uint8_t>(F.BitCount);
  put32(20, static_cast<uint32_t>(F.FrameBytes()));
  if (F.BitCount == 1) {
    put32(32, 2);
    put32(36, 2);
    // Entry 0 at bytes 40 to 43 stays zero from the allocation, which is black.
    b[44] = b[45] = b[46] = 0xFF;  // entry 1: white
  }
  return b;
}

namespace {
std::atomic<const TDriverProvider*> gProvider{nullptr};
}  // namespace

void InstallDriverProvider(const TDriverProvider* Provider) { gProvider.store(Provider); }

std::vector<TDriverInfo> ListDrivers() {
  // The provider is asked before the lock is taken, so slow device probing does not hold up
  // registration.
  const TDriverProvider* p = gProvider.load();
  std::vector<TDriverInfo> out = p ? p->List() : std::vector<TDriverInfo>{};
  std::lock_guard<std::mutex> g(gRegistryLock);
  for (const TDriverInfo& d : Registered()) out.push_back(d);
  return out;
}

void RegisterDriver(const TDriverInfo& Info) {
  std::lock_guard<std::mutex> g(gRegistryLock);
  for (TDriverInfo& d : Registered())
    if (d.Name == Info.Name) {
      // Replacing in place keeps the driver's position in the list.
      d = Info;
      return;
    }
  Registered().push_back(Info);
}

void UnregisterDriver(const std::string& Name) {
  std::lock_guard<std::mutex> g(gRegistryLock);
  auto& l = Registered();
  for (auto it = l.begin(); it != l.end(); ++it)
    if (it->Name == Name) {
      l.erase(it);
      return;
    }
}

std::unique_ptr<TCaptureDriver> CreateDriverFor(const std::string& Source) {
  const TDriverProvider* p = gProvider.load();
  return p ? p->Create(Source) : nullptr;
}

void SetSyntheticPacing(bool On) { gPacing.store(On); }
bool SyntheticPacing() { return gPacing.load(); }

void TCaptureSession::Start(TCaptureDriver* Driver, TSink Sink) {
  // Joining the previous thread first lets the fields below be written without the lock. The
  // delivered and dropped counts are not reset, so they run on across restarts.
  Stop();
  FDriver = Driver;
  FSink = std::move(Sink);
  FFormat = Driver->Format();
  FStop = false;
  FEnded = false;
  FDriver->ClearInterrupt();
  FThread = std::thread([this] { Loop(); });
}

// Must not be called from the sink, since the thread would then join itself. A thread that ended
// on its own is still joinable and is collected here.
void TCaptureSession::Stop() {
  if (!FThread.joinable()) return;
  {
    std::lock_guard<std::mutex> g(FLock);
    // Set under the lock so that the loop cannot miss the wake-up between testing the flag and
    // going to sleep.
    FStop = true;
  }
  FWake.notify_all();
  // The wake-up ends only the pacing wait; a read blocked in the driver needs the interrupt, or
  // the join could hang.
  if (FDriver) FDriver->Interrupt();
  FThread.join();
  FSink = nullptr;
}

void TCaptureSession::Loop() {
  using clock = std::chrono::steady_clock;
  const bool paced = !FDriver->Live() && SyntheticPacing() && FFormat.RateNum > 0 && FFormat.RateDen > 0;
  const auto start = clock::now();
  uint64_t n = 0;
  TRawFrame frame;
  for (;;) {
    {
      std::unique_lock<std::mutex> g(FLock);
      if (paced) {
        // Each due time is counted from the start, not from the last frame, so delays do not add
        // up: at 30/1, frame 45 is due after 1.5 seconds.
        auto due = start + std::chrono::microseconds(static_cast<int64_t>(n) * 1000000 * FFormat.RateDen /
                                                     FFormat.RateNum);
        FWake.wait_until(g, due, [this] { return FStop; });
      }
      if (FStop) break;
    }
    if (!FDriver->ReadFrame(frame)) {
      FEnded = true;
      break;
    }
    // Counted before the check, so a dropped frame still uses up its time slot.
    ++n;
    if (!FrameMatches(frame, FFormat)) {
      ++FDropped;
      continue;
    }
    ++FDelivered;
    // Runs without the lock, so Stop can set its flag while the sink is busy.
    FSink(frame);
  }
}

}  // namespace vx::capture
