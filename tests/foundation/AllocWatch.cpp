/*
 * Replaces the global operator new and delete with versions over malloc and free. The forms of new
 * go through Allocate, which raises a shared maximum while the count of live watches is above
 * zero. Constructing a watch resets that maximum for any other watch still alive.
 */
#include "AllocWatch.h"

#include <atomic>
#include <cstdlib>
#include <new>

namespace {
std::atomic<int> gWatching{0};
std::atomic<size_t> gLargest{0};

void* Allocate(size_t n) {
  if (gWatching.load(std::memory_order_relaxed) > 0) {
    size_t cur = gLargest.load(std::memory_order_relaxed);
    // A failed exchange reloads cur, so the loop ends once n is stored or another thread has
    // recorded at least as much.
    while (n > cur && !gLargest.compare_exchange_weak(cur, n)) {
    }
  }
  // malloc(0) may return null, which would look like failure.
  return std::malloc(n ? n : 1);
}
}  // namespace

AllocWatch::AllocWatch() {
  gLargest = 0;
  ++gWatching;
}
AllocWatch::~AllocWatch() { --gWatching; }
size_t AllocWatch::Largest() const { return gLargest.load(); }

// Replacements of the global allocation functions (this test program only).
void* operator new(size_t n) {
  if (void* p = Allocate(n)) return p;
  throw std::bad_alloc();
}
void* operator new[](size_t n) {
  if (void* p = Allocate(n)) return p;
  throw std::bad_alloc();
}
void* operator new(size_t n, const std::nothrow_t&) noexcept { return Allocate(n); }
void* operator new[](size_t n, const std::nothrow_t&) noexcept { return Allocate(n); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, size_t) noexcept { std::free(p); }
void operator delete[](void* p, size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }
