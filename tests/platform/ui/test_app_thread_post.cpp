/*
 * Posts messages to a headless control from worker threads while the main thread pumps, and checks
 * that every one arrives once, on the pumping thread and in its sender's order. The control
 * records what its window procedure receives. A second test destroys the target between posting
 * and pumping.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include <vexora/platform/ui/App.h>
#include <vexora/platform/ui/Backend.h>
#include <vexora/platform/ui/Controls.h>

using namespace vx;

namespace {

// Counts the messages it gets, and checks they come on the thread that pumps.
class Counter : public TCustomControl {
 public:
  Counter() : TCustomControl(nullptr) {}
  std::vector<intptr_t> Seen;
  bool OffThread = false;
  // Taken where the control is built, so build it on the thread that pumps.
  std::thread::id Ui = std::this_thread::get_id();

 protected:
  void WndProc(TMessage& M) override {
    if (M.Msg == wmUser + 1) {
      Seen.push_back(M.WParam);
      OffThread = OffThread || std::this_thread::get_id() != Ui;
      return;
    }
    TCustomControl::WndProc(M);
  }
};

}  // namespace

TEST(AppThreadPost, MessagesFromOtherThreadsArriveInOrderOnThePumpingThread) {
  ASSERT_TRUE(SelectBackend("headless"));
  Counter c;
  constexpr int kThreads = 4, kEach = 500;
  std::vector<std::thread> ts;
  for (int t = 0; t < kThreads; ++t)
    ts.emplace_back([&c, t] {
      // The value carries its sender: thread 2's message 7 is 1007, and 1007 / 500 gives 2 back.
      for (int i = 0; i < kEach; ++i) Application().PostMessageFromThread(&c, wmUser + 1, t * kEach + i);
    });
  // Pump while they post.
  while (c.Seen.size() < size_t(kThreads * kEach)) Application().ProcessMessages();
  for (auto& t : ts) t.join();
  Application().ProcessMessages();
  ASSERT_EQ(c.Seen.size(), size_t(kThreads * kEach));
  EXPECT_FALSE(c.OffThread);
  // Each thread's messages keep their order.
  std::vector<intptr_t> last(kThreads, -1);
  for (intptr_t v : c.Seen) {
    // Strictly greater, so a repeated message fails too.
    EXPECT_GT(v, last[v / kEach]);
    last[v / kEach] = v;
  }
}

TEST(AppThreadPost, MessagesForADestroyedControlAreDropped) {
  ASSERT_TRUE(SelectBackend("headless"));
  auto* c = new Counter();
  std::thread t([c] { Application().PostMessageFromThread(c, wmUser + 1, 7); });
  t.join();
  delete c;
  Application().ProcessMessages();  // must not reach the freed control (ASan would tell)
  SUCCEED();
}
