#include <vexora/proc/Orientation.h>

#include <cstring>

#include <vexora/proc/Geometry.h>

namespace vx::algo {

namespace {

// Source pixel (sx, sy) of target pixel (x, y) for the tags that swap the
// sides (5 to 8), the source being sw × sh.
inline void SourceOf(int o, int x, int y, int sw, int sh, int& sx, int& sy) {
  switch (o) {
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
  // Mirrors, and the quarter turns of 24-bit pictures, are the geometry
  // family's own (tiled) operations; the rest is one pass below.
  if (o == 2 || o == 3) Flip(b, fdHorizontal);
  if (o == 3 || o == 4) Flip(b, fdVertical);
  if (o <= 4) return;
  if (pf == pf24bit) {
    TBitmap t;
    if (o == 5 || o == 6) Rot90o(b, &t);
    else Rot90(b, &t);
    b->Assign(&t);
    if (o == 5 || o == 7) Flip(b, fdHorizontal);
    return;
  }
  const int sw = b->Width(), sh = b->Height();
  const bool swap = o >= 5;
  const int tw = swap ? sh : sw, th = swap ? sw : sh;
  TBitmap t(tw, th, pf);
  for (int y = 0; y < th; ++y) {
    uint8_t* d = t.Scanline(y);
    std::memset(d, 0, t.RowLen());
    for (int x = 0; x < tw; ++x) {
      int sx, sy;
      SourceOf(o, x, y, sw, sh, sx, sy);
      if (b->Scanline(sy)[sx >> 3] & (0x80 >> (sx & 7))) d[x >> 3] = static_cast<uint8_t>(d[x >> 3] | (0x80 >> (x & 7)));
    }
  }
  b->Assign(&t);
}

}  // namespace vx::algo
