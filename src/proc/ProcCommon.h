// What every pixel algorithm shares: the region rule and the per-row
// progress report of region-aware operations.
#pragma once
#include <vexora/foundation/VxDefs.h>
#include <vexora/foundation/VxGeometry.h>
#include <vexora/platform/core/ThreadPool.h>

namespace vx::algo {

// Orders the rectangle and clamps all four sides to the bitmap. Returns false
// when no pixel of it lies on the bitmap (then nothing is to be done).
inline bool ClampRegion(const TBitmap* b, int& x1, int& y1, int& x2, int& y2) {
  return b && ClampBox(b->Width(), b->Height(), x1, y1, x2, y2);
}

// Reports trunc(k × 100 / (rows − 0.5)) after the k-th row (k from 1), the
// convention of region-aware operations (the last value slightly exceeds 100).
class TRowProgress {
 public:
  TRowProgress(TProgressEvent ev, TObject* sender, int y1, int y2, double scale = 1.0, int offset = 0)
      : FEv(ev), FSender(sender), FFactor(100.0 / (y2 - y1 + 0.5) * scale), FOffset(offset) {}
  void Row(int k) const {
    if (FEv) FEv(FSender, Trunc((k + FOffset) * FFactor));
  }
  bool Active() const { return static_cast<bool>(FEv); }

 private:
  TProgressEvent FEv;
  TObject* FSender;
  double FFactor;
  int FOffset;
};

// Runs band(lo, hi, tick) over the rows y1…y2 in bands on the thread pool
// (row indices absolute), reporting pr.Row(k) on the calling thread after
// the k-th finished row; tick() after each row. A band keeps its own
// scratch, so rows never share state across threads.
template <class Band>
void ForRowBands(int y1, int y2, const TRowProgress& pr, Band&& band) {
  ParallelRows(
      y2 - y1 + 1, [&](int lo, int hi, const TRowTick& tick) { band(y1 + lo, y1 + hi, tick); },
      pr.Active() ? std::function<bool(int)>([&](int k) { return pr.Row(k), false; }) : std::function<bool(int)>());
}

// The same for a per-row function row(y) without scratch.
template <class Row>
void ForRows(int y1, int y2, const TRowProgress& pr, Row&& row) {
  ForRowBands(y1, y2, pr, [&](int lo, int hi, const TRowTick& tick) {
    for (int y = lo; y < hi; ++y) {
      row(y);
      tick();
    }
  });
}

inline TRGB* Row24(TBitmap* b, int y) { return reinterpret_cast<TRGB*>(b->Scanline(y)); }
inline const TRGB* Row24(const TBitmap* b, int y) { return reinterpret_cast<const TRGB*>(b->Scanline(y)); }
inline bool Is24(const TBitmap* b) { return b && b->PixelFormat() == pf24bit && !b->Empty(); }

inline int RGBToGray(const TRGB& c) { return GreyLevel(c.r, c.g, c.b); }

// Grey levels of n 24-bit pixels into out (the same values as RGBToGray).
void GreyLevels(const uint8_t* pixels, int n, uint8_t* out);

}  // namespace vx::algo
