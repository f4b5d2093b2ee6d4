// Placeholder bodies until the primitives land; only what callers need to
// link. Each does the plain thing or nothing.
#include "proc/Primitives.h"

namespace vx::algo {
void CopyBitmap(TBitmap* Source, TBitmap* Target) { Target->Assign(Source); }
void CopyBitmapRect(TBitmap*, TBitmap*, int, int, int, int) {}
bool BitmapCompareX(TBitmap*, TBitmap*) { return false; }
HGLOBAL CopyBitmaptoDIB(TBitmap*, int, int, int, int) { return 0; }
void CopyBits(uint8_t*, const uint8_t*, int, int, int) {}
void CopyPolygonBitmap(TBitmap*, TBitmap*, int, int, const TPoint*, int) {}
void ClearSel(TBitmap*, const TPoint*, int, TColor) {}
void CopyBitmapPoly(TBitmap*, TBitmap*, int, int, int, int, const TPoint*, int) {}
void CopyPolygonToPoint(TBitmap*, const TPoint*, int, TBitmap*, TPoint) {}
void CopyPointToPolygon(TBitmap*, const TPoint*, int, TBitmap*, TPoint) {}
void Conv1to24(TBitmap* Source, TBitmap* Target, TProgressRec&) {
  Target->Assign(Source);
  Target->SetPixelFormat(pf24bit);
}
TBitmap* ConvertTo1bit(TBitmap*, TRGB&, TRGB&) { return nullptr; }
void ConvertToBWOrdered(TBitmap* Bitmap, TProgressRec&) { Bitmap->SetPixelFormat(pf1bit); }
}  // namespace vx::algo
