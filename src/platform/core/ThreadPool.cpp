/*
 * Splits a range of rows into bands that the calling thread and a shared set of worker threads
 * take from an atomic counter. ParallelRows computes the band edges and hands a job on its own
 * stack to the pool, which waits until no worker can still touch that job. Finished rows are
 * counted on whichever thread ran them, but progress is reported only from the calling thread. A
 * call made inside a band, or while another is running in parallel, does its rows alone.
 */
#include <vexora/platform/core/ThreadPool.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

namespace vx {

namespace {

constexpr int kMaxThreads = 256;

int MachineThreads() {
  const unsigned h = std::thread::hardware_concurrency();
  return h == 0 ? 1 : static_cast<int>(std::min<unsigned>(h, kMaxThreads));
}

std::atomic<int> gThreads{0};  // 0: not yet set, the machine's count

// One parallel call in flight: bands are taken by index from `next`.
struct TJob {
  int bands = 0;
  std::function<void(int)> run;
  std::atomic<int> next{0};
  // Counts skipped and failed bands too; Run waits for it to reach bands, so leaving one out would
  // hang the call.
  std::atomic<int> finished{0};
  std::atomic<bool> failed{false};  // a band threw: the rest are skipped
  std::exception_ptr error;
  std::mutex errorLock;
};

thread_local bool tInBand = false;

class TPool {
 public:
  ~TPool() { Resize(0); }

  // Runs job with `helpers` pool threads beside the calling thread; `poll`
  // runs on the calling thread whenever a band finishes (and between waits).
  void Run(TJob& job, int helpers, const std::function<void()>& poll) {
    {
      std::lock_guard<std::mutex> g(FLock);
      if (static_cast<int>(FWorkers.size()) != helpers) ResizeLocked(helpers);
      FJob = &job;
      ++FGeneration;
    }
    FWake.notify_all();
    Work(job, poll);
    {
      std::unique_lock<std::mutex> g(FLock);
      FJob = nullptr;  // no worker picks the job up any more
      // The job lives on the caller's stack. After the last band finishes a worker may still be
      // inside Work, so FActive must also drop to zero before returning.
      while (job.finished.load() < job.bands || FActive > 0) {
        FDone.wait_for(g, std::chrono::milliseconds(5));
        if (poll) {
          g.unlock();
          poll();
          g.lock();
        }
      }
    }
  }

  void Resize(int n) {
    std::lock_guard<std::mutex> g(FLock);
    ResizeLocked(n);
  }

 private:
  void ResizeLocked(int n) {
    // Shrinking stops and joins all workers, then starts n new ones: going from 7 to 3 joins seven
    // and creates three.
    if (static_cast<int>(FWorkers.size()) > n) {
      FStop = true;
      FWake.notify_all();
      // Workers take the lock to leave; release it while joining.
      std::vector<std::thread> old;
      old.swap(FWorkers);
      FLock.unlock();
      for (auto& t : old) t.join();
      FLock.lock();
      FStop = false;
    }
    while (static_cast<int>(FWorkers.size()) < n) FWorkers.emplace_back([this] { Loop(); });
  }

  static void Work(TJob& job, const std::function<void()>& poll) {
    for (int b; (b = job.next.fetch_add(1)) < job.bands;) {
      tInBand = true;
      try {
        if (!job.failed.load()) job.run(b);
      } catch (...) {
        std::lock_guard<std::mutex> g(job.errorLock);
        if (!job.error) job.error = std::current_exception();
        job.failed.store(true);
      }
      tInBand = false;
      job.finished.fetch_add(1);
      if (poll) poll();
    }
  }

  void Loop() {
    uint64_t seen = 0;
    std::unique_lock<std::mutex> g(FLock);
    for (;;) {
      // The generation lets a worker take a given job once; without it a worker would pick up the
      // same exhausted job again while FJob is still set.
      FWake.wait(g, [&] { return FStop || (FJob && FGeneration != seen); });
      if (FStop) return;
      seen = FGeneration;
      TJob* job = FJob;
      ++FActive;
      g.unlock();
      Work(*job, {});
      g.lock();
      --FActive;
      FDone.notify_all();
    }
  }

  std::mutex FLock;
  std::condition_variable FWake, FDone;
  std::vector<std::thread> FWorkers;
  TJob* FJob = nullptr;
  uint64_t FGeneration = 0;
  int FActive = 0;
  bool FStop = false;
};

TPool& Pool() {
  static TPool p;
  return p;
}

std::mutex gBusy;  // one parallel call at a time; others run alone

}  // namespace

int VXGetThreads() {
  const int n = gThreads.load();
  return n > 0 ? n : MachineThreads();
}

void VXSetThreads(int n) { gThreads.store(n <= 0 ? 0 : std::min(n, kMaxThreads)); }

void ParallelRows(int n, const std::function<void(int lo, int hi, const TRowTick& tick)>& body,
                  const std::function<bool(int done)>& step, int minRows, int align) {
  if (n <= 0) return;
  minRows = std::max(1, minRows);
  align = std::max(1, align);
  const int threads = VXGetThreads();
  const int units = static_cast<int>((static_cast<int64_t>(n) + align - 1) / align);
  // With n 1000, minRows 16, align 8 and 4 threads, units is 125 and bands is min(62, 16, 125) =
  // 16.
  const int bands = std::min({n / minRows, threads * 4, units});
  std::unique_lock<std::mutex> busy(gBusy, std::defer_lock);
  // tInBand is tested before try_lock because a thread that already owns a std::mutex must not try
  // it again.
  if (threads <= 1 || bands < 2 || tInBand || !busy.try_lock()) {
    int done = 0;
    bool stop = false;
    body(0, n, [&] { return stop = stop || (step && step(++done)); });
    return;
  }
  std::atomic<int> rows{0};
  std::atomic<bool> stop{false};
  int reported = 0;
  const std::thread::id caller = std::this_thread::get_id();
  // Reports every finished row not yet reported, in order, from the caller.
  auto poll = [&] {
    if (!step || std::this_thread::get_id() != caller) return;
    for (const int r = rows.load(); reported < r && !stop.load();)
      if (step(++reported)) stop.store(true);
  };
  const TRowTick tick = [&] {
    rows.fetch_add(1);
    if (std::this_thread::get_id() == caller) poll();
    return stop.load();
  };
  TJob job;
  job.bands = bands;
  job.run = [&](int b) {
    if (stop.load()) return;
    auto bound = [&](int k) {
      // Edges are multiples of align, with the last clamped to n: 125 units in 16 bands at align 8
      // give edges 0, 56, 120 and finally 1000.
      return static_cast<int>(std::min<int64_t>(n, static_cast<int64_t>(units) * k / bands * align));
    };
    const int lo = bound(b), hi = bound(b + 1);
    body(lo, hi, tick);
  };
  Pool().Run(job, std::min(threads, bands) - 1, poll);
  // Picks up rows that workers finished after the last poll inside Run.
  poll();
  if (job.error) std::rethrow_exception(job.error);
}

void ParallelBands(int n, const std::function<void(int lo, int hi)>& body, int minRows) {
  ParallelRows(n, [&](int lo, int hi, const TRowTick&) { body(lo, hi); }, {}, minRows);
}

}  // namespace vx
