// The walk over device-independent-bitmap run-length codes (RLE8, and RLE4
// with Four), shared by the BMP reader, the DIB decoder and the video frame
// decoder.
#pragma once
#include <cstddef>
#include <cstdint>

namespace vx::algo {

// How a walk ended: EndCode when the end-of-picture code came or the rows
// ran out through an end-of-row or a jump; Overrun when an escape's operands
// ran past the data; Stopped when the row callback asked to stop. Row and X
// are where the walk stood.
struct TRleWalkEnd {
  bool EndCode = false;
  bool Overrun = false;
  bool Stopped = false;
  int64_t Row = 0;
  int64_t X = 0;
};

struct TRleNoRowHook {
  bool operator()(int64_t) const { return true; }
};

// Calls Put(x, r, index) for every coded pixel that lies on a W × H picture;
// r counts rows from the first coded one (the bottom row of a bottom-up
// frame). Pixels off the picture are dropped. Every step consumes input, so
// the walk ends with the data; data may end without its end code. OnRow(r)
// is called when the walk moves to row r (< H) and may return false to stop.
template <class PutFn, class RowFn = TRleNoRowHook>
TRleWalkEnd WalkRle(const uint8_t* p, size_t n, int64_t w, int64_t h, bool Four, PutFn Put, RowFn OnRow = {}) {
  TRleWalkEnd e;
  int64_t x = 0, r = 0;
  auto put = [&](int idx) {
    if (x < w && r < h) Put(x, r, idx);
    ++x;
  };
  auto moved = [&]() {
    if (r >= h) {
      e.EndCode = true;
      return false;
    }
    if (!OnRow(r)) {
      e.Stopped = true;
      return false;
    }
    return true;
  };
  size_t i = 0;
  while (i + 1 < n && r < h) {
    const int count = p[i], value = p[i + 1];
    i += 2;
    if (count > 0) {
      if (x >= w) {
        x += count;
        continue;
      }
      for (int k = 0; k < count; ++k) put(Four ? ((k & 1) ? value & 15 : value >> 4) : value);
      continue;
    }
    if (value == 0) {
      x = 0;
      ++r;
      if (!moved()) break;
    } else if (value == 1) {
      e.EndCode = true;
      break;
    } else if (value == 2) {
      if (i + 1 >= n) {
        e.Overrun = true;
        break;
      }
      x += p[i];
      const int dy = p[i + 1];
      r += dy;
      i += 2;
      if (dy && !moved()) break;
    } else {
      const size_t bytes = Four ? (static_cast<size_t>(value) + 1) / 2 : static_cast<size_t>(value);
      for (int k = 0; k < value; ++k) {
        const size_t at = i + (Four ? static_cast<size_t>(k) / 2 : static_cast<size_t>(k));
        if (at >= n) break;
        put(Four ? ((k & 1) ? p[at] & 15 : p[at] >> 4) : p[at]);
      }
      i += bytes + (bytes & 1);
      if (i > n + (bytes & 1)) {
        e.Overrun = true;
        break;
      }
    }
  }
  e.Row = r;
  e.X = x;
  return e;
}

}  // namespace vx::algo
