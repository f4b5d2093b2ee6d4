// The library's one thread pool. Pixel loops hand it bands of rows; the
// calling thread works on bands too and is the only thread that reports
// progress, so callers see the same events, in the same order, as with one
// thread. Results never depend on the thread count: every row is computed by
// the same code from the same inputs, only by another thread.
#pragma once
#include <functional>

namespace vx {

// Threads the pixel loops use: std::thread::hardware_concurrency() unless the
// application set another count; 1 runs everything on the calling thread.
int VXGetThreads();
// n ≤ 0 goes back to the machine's count; larger counts are capped at 256.
void VXSetThreads(int n);

// Called by a band after each of its rows; true means stop (the caller's step
// asked for it), and the band then returns at once.
using TRowTick = std::function<bool()>;

// Runs body(lo, hi, tick) over bands covering rows [0, n). With one thread,
// or fewer than two bands' worth of rows (minRows each), it is one call
// body(0, n, tick) on the calling thread. step(done), when given, is called
// on the calling thread once for done = 1, 2, … in order as rows finish;
// returning true stops the work (no new band starts, running bands stop at
// their next tick). An exception from a band is rethrown to the caller after
// the other bands have stopped. Calls from inside a band, or while another
// thread's call is running, run on the calling thread alone. Band bounds
// other than 0 and n are multiples of align (for loops that keep copies of
// the rows next to each possible bound).
void ParallelRows(int n, const std::function<void(int lo, int hi, const TRowTick& tick)>& body,
                  const std::function<bool(int done)>& step = {}, int minRows = 16, int align = 1);

// The same without progress: body(lo, hi) over bands of [0, n).
void ParallelBands(int n, const std::function<void(int lo, int hi)>& body, int minRows = 16);

}  // namespace vx
