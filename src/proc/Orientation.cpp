#include <vexora/proc/Orientation.h>

#include <cstring>

namespace vx::algo {

namespace {

// Source pixel (sx, sy) of target pixel (x, y), for a target of tw × th
// pixels made from a source of sw × sh.
inline void SourceOf(int o, int x, int y, int sw, int sh, int& sx, int& sy) {
  switch (o) {
    case 2: sx = sw - 1 - x, sy = y; break;
    case 3: sx = sw - 1 - x, sy = sh - 1 - y; break;
    case 4: sx = x, sy = sh - 1 - y; break;
    case 5: sx = y, sy = x; break;
    case 6: sx = y, sy = sh - 1 - x; break;
    case 7: sx = sw - 1 - y, sy = sh - 1 - x; break;
    case 8: sx = sw - 1 - y, sy = x; break;
    default: sx = x, sy = y; break;
  }
}

}  // namespace

void AutoOrient(TBitmap* b, int o) {
  if (!b || b->Empty() || o < 2 || o > 8) return;
  const TPixelFormat pf = b->PixelFormat();
  if (pf != pf24bit && pf != pf1bit) return;
  const int sw = b->Width(), sh = b->Height();
  const bool swap = o >= 5;
  const int tw = swap ? sh : sw, th = swap ? sw : sh;
  TBitmap t(tw, th, pf);
  for (int y = 0; y < th; ++y) {
    uint8_t* d = t.Scanline(y);
    if (pf == pf24bit) {
      for (int x = 0; x < tw; ++x) {
        int sx, sy;
        SourceOf(o, x, y, sw, sh, sx, sy);
        std::memcpy(d + 3 * static_cast<size_t>(x), b->Scanline(sy) + 3 * static_cast<size_t>(sx), 3);
      }
    } else {
      std::memset(d, 0, t.RowLen());
      for (int x = 0; x < tw; ++x) {
        int sx, sy;
        SourceOf(o, x, y, sw, sh, sx, sy);
        if (b->Scanline(sy)[sx >> 3] & (0x80 >> (sx & 7))) d[x >> 3] = static_cast<uint8_t>(d[x >> 3] | (0x80 >> (x & 7)));
      }
    }
  }
  b->Assign(&t);
}

}  // namespace vx::algo
