#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

#include <vexora/platform/core/ThreadPool.h>

namespace {

using namespace vx;

// Restores the application's thread count after each test.
class ThreadPool : public ::testing::Test {
 protected:
  void TearDown() override { VXSetThreads(0); }
};

TEST_F(ThreadPool, CountDefaultsToTheMachineAndIsCapped) {
  VXSetThreads(0);
  const unsigned hw = std::thread::hardware_concurrency();
  EXPECT_EQ(VXGetThreads(), hw == 0 ? 1 : static_cast<int>(std::min(hw, 256u)));
  VXSetThreads(3);
  EXPECT_EQ(VXGetThreads(), 3);
  VXSetThreads(100000);
  EXPECT_EQ(VXGetThreads(), 256);
  VXSetThreads(-5);
  EXPECT_EQ(VXGetThreads(), hw == 0 ? 1 : static_cast<int>(std::min(hw, 256u)));
}

// Every row runs exactly once, for any thread count and any size (including
// sizes below one band and not a multiple of the band count).
TEST_F(ThreadPool, EveryRowOnceAndProgressInOrderOnTheCaller) {
  for (int threads : {1, 2, 4, 7})
    for (int n : {0, 1, 15, 33, 1000}) {
      VXSetThreads(threads);
      std::vector<std::atomic<int>> seen(static_cast<size_t>(n));
      std::vector<int> steps;
      const auto caller = std::this_thread::get_id();
      bool foreign = false;
      ParallelRows(
          n,
          [&](int lo, int hi, const TRowTick& tick) {
            for (int y = lo; y < hi; ++y) {
              seen[static_cast<size_t>(y)]++;
              tick();
            }
          },
          [&](int done) {
            foreign |= std::this_thread::get_id() != caller;
            steps.push_back(done);
            return false;
          });
      for (int y = 0; y < n; ++y) EXPECT_EQ(seen[static_cast<size_t>(y)].load(), 1) << threads << " " << n;
      ASSERT_EQ(steps.size(), static_cast<size_t>(n)) << threads;
      for (int k = 0; k < n; ++k) EXPECT_EQ(steps[static_cast<size_t>(k)], k + 1);
      EXPECT_FALSE(foreign);
    }
}

TEST_F(ThreadPool, BandBoundsFollowTheAlignment) {
  VXSetThreads(4);
  for (int n : {33, 100, 1000}) {
    std::mutex lock;
    std::vector<std::pair<int, int>> got;
    ParallelRows(
        n,
        [&](int lo, int hi, const TRowTick&) {
          std::lock_guard<std::mutex> g(lock);
          got.emplace_back(lo, hi);
        },
        {}, 4, 32);
    std::sort(got.begin(), got.end());
    ASSERT_FALSE(got.empty());
    EXPECT_EQ(got.front().first, 0);
    EXPECT_EQ(got.back().second, n);
    for (size_t i = 0; i + 1 < got.size(); ++i) {
      EXPECT_EQ(got[i].second, got[i + 1].first);
      EXPECT_EQ(got[i].second % 32, 0) << n;
    }
    if (n >= 100) {
      EXPECT_GT(got.size(), 1u) << n;
    }
  }
}

TEST_F(ThreadPool, StepCanStopTheWork) {
  for (int threads : {1, 4}) {
    VXSetThreads(threads);
    std::atomic<int> rows{0};
    int last = 0;
    ParallelRows(
        4000,
        [&](int lo, int hi, const TRowTick& tick) {
          for (int y = lo; y < hi; ++y) {
            rows++;
            if (tick()) return;
          }
        },
        [&](int done) {
          last = done;
          return done >= 10;
        });
    EXPECT_EQ(last, 10) << threads;  // no report after the stop
    // One thread stops at once; with more, bands already running finish
    // their current row, and how far they got depends on the scheduler.
    if (threads == 1) {
      EXPECT_EQ(rows.load(), 10);
    }
  }
}

TEST_F(ThreadPool, ExceptionReachesTheCallerAndPoolStaysUsable) {
  VXSetThreads(4);
  EXPECT_THROW(ParallelBands(1000, [](int lo, int) {
                 if (lo > 0) throw std::runtime_error("band");
               }),
               std::runtime_error);
  std::atomic<int> sum{0};
  ParallelBands(1000, [&](int lo, int hi) { sum += hi - lo; });
  EXPECT_EQ(sum.load(), 1000);
}

// A band that itself asks for parallel rows, and two application threads at
// once, both finish with every row done (the inner or second call runs alone).
TEST_F(ThreadPool, NestedAndConcurrentCallsComplete) {
  VXSetThreads(4);
  std::atomic<int> inner{0};
  ParallelBands(64, [&](int lo, int hi) {
    for (int i = lo; i < hi; ++i) ParallelBands(100, [&](int a, int b) { inner += b - a; });
  });
  EXPECT_EQ(inner.load(), 6400);
  std::atomic<int> total{0};
  auto job = [&] {
    for (int r = 0; r < 20; ++r) ParallelBands(500, [&](int a, int b) { total += b - a; });
  };
  std::thread t1(job), t2(job);
  t1.join();
  t2.join();
  EXPECT_EQ(total.load(), 2 * 20 * 500);
  // Changing the count between calls resizes the pool.
  for (int threads : {2, 6, 1, 3}) {
    VXSetThreads(threads);
    std::atomic<int> s{0};
    ParallelBands(300, [&](int a, int b) { s += b - a; });
    EXPECT_EQ(s.load(), 300);
  }
}

}  // namespace
