// Records the largest single allocation made through operator new while a
// watch is alive, so tests can show that hostile input never makes the
// library allocate what the input merely claims.
#pragma once
#include <cstddef>

class AllocWatch {
 public:
  AllocWatch();
  ~AllocWatch();
  AllocWatch(const AllocWatch&) = delete;
  AllocWatch& operator=(const AllocWatch&) = delete;
  size_t Largest() const;
};
