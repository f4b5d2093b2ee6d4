/*
 * Reduces 24-bit bitmaps to fewer colours and counts the colours they hold. ConvertTo and
 * CalcImagePalette both let a TVXQuantizer fill the palette from the picture; ConvertTo then
 * replaces each pixel by its palette entry. ConvertToBWThreshold swaps the bitmap's content for a
 * 1-bit picture, while GetImageNumColors and CreateWinPalette change neither pixels nor palette.
 */
#include <vexora/proc/ColorDepth.h>

#include <algorithm>
#include <vector>

#include <vexora/imaging/NeuQuant.h>
#include <vexora/proc/ColorAdjust.h>
#include <vexora/proc/Geometry.h>
#include <vexora/proc/ProcCommon.h>

namespace vx::algo {

void ConvertTo(TBitmap* b, int n, TRGB* Palette, TProgressEvent ev, TObject* sender) {
  if (!Is24(b) || n < 1) return;
  std::vector<TRGB> own;
  if (!Palette) {
    own.resize(n);
    Palette = own.data();
  }
  TVXQuantizer q(b, Palette, 0x7FFFFFF, n, -1, 0);
  // Photographs repeat colours: a direct-mapped cache of exact colours keeps
  // the palette search off most pixels without changing any answer.
  constexpr size_t kCache = 1 << 16;
  // Keys are 24-bit colours, so this start value matches none of them and an unused slot is a
  // miss. val is read only after a key match or a fresh store.
  std::vector<uint32_t> key(kCache, 0xFFFFFFFFu);
  std::vector<int32_t> val(kCache);
  const double pf = 100 / (b->Height() + 0.5);
  for (int y = 0; y < b->Height(); ++y) {
    TRGB* r = Row24(b, y);
    for (int x = 0; x < b->Width(); ++x) {
      uint32_t k = static_cast<uint32_t>(r[x].r) << 16 | static_cast<uint32_t>(r[x].g) << 8 | r[x].b;
      // The top 16 bits of the 32-bit product give a slot in 0..65535, exactly the size of the
      // cache.
      size_t h = (k * 2654435761u) >> 16;
      if (key[h] != k) {
        key[h] = k;
        val[h] = q.GetRGBIndex(r[x]);
      }
      r[x] = Palette[val[h]];
    }
    if (ev) ev(sender, Trunc(pf * (y + 1)));
  }
}

void ConvertToBWThreshold(TBitmap* b, int t, TProgressRec& Progress) {
  if (!Is24(b)) return;
  Progress.PercentFactor = 100 / (b->Height() + 0.5);
  if (t == -1) {
    int mr, mg, mb;
    GetMediaContrastRGB(b, mr, mg, mb);
    t = GreyLevel(mr, mg, mb);
  }
  TBitmap o(b->Width(), b->Height(), pf1bit);
  for (int y = 0; y < b->Height(); ++y) {
    const TRGB* s = Row24(b, y);
    uint8_t* d = o.Scanline(y);
    // A grey equal to t becomes 1. Darker pixels write nothing, so they rely on o starting zeroed.
    // Column 10 is bit 0x20 of byte 1.
    for (int x = 0; x < b->Width(); ++x)
      if (RGBToGray(s[x]) >= t) d[x >> 3] = static_cast<uint8_t>(d[x >> 3] | (0x80 >> (x & 7)));
    if (Progress.ProgressEvent) Progress.ProgressEvent(Progress.Sender, Trunc((y + 1) * Progress.PercentFactor));
  }
  b->Assign(&o);
}

void CalcImagePalette(TBitmap* b, TRGB* Palette, int n) {
  if (!Is24(b) || !Palette || n < 1) return;
  TVXQuantizer q(b, Palette, 0x7FFFFFF, n, -1, 0);
}

int GetImageNumColors(TBitmap* b, int x1, int y1, int x2, int y2) {
  if (!b) return 0;
  if (b->PixelFormat() == pf1bit) return 2;
  if (b->PixelFormat() != pf24bit || !ClampRegion(b, x1, y1, x2, y2)) return 0;
  // One bit per possible colour: 2 MB, and no hashing.
  std::vector<uint64_t> seen(1u << 18, 0);
  int count = 0;
  for (int y = y1; y <= y2; ++y) {
    const TRGB* r = Row24(b, y);
    for (int x = x1; x <= x2; ++x) {
      uint32_t k = static_cast<uint32_t>(r[x].r) << 16 | static_cast<uint32_t>(r[x].g) << 8 | r[x].b;
      // The low 6 bits of the colour pick the bit and the rest the word: 2^24 colours / 64 = 2^18
      // words.
      uint64_t m = 1ull << (k & 63);
      if (!(seen[k >> 6] & m)) {
        seen[k >> 6] |= m;
        ++count;
      }
    }
  }
  return count;
}

HPALETTE CreateWinPalette(const TRGB* Palette, int Count) {
  TLogPalette lp;
  lp.palVersion = 0x300;
  const int n = Palette ? std::clamp(Count, 0, 256) : 0;
  lp.palNumEntries = static_cast<uint16_t>(n);
  for (int i = 0; i < n; ++i) lp.palPalEntry[i] = TPaletteEntry{Palette[i].r, Palette[i].g, Palette[i].b, 0};
  return CreatePalette(lp);
}

}  // namespace vx::algo
