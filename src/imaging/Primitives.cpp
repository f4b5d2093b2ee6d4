// Bitmap primitives: copies, packed device-independent-bitmap blocks, bit
// copies inside 1-bit rows, polygon-clipped copies (through the library's one
// scanline rasterizer), 1 → 24-bit expansion, two-colour packing and ordered
// dithering.
#include <vexora/imaging/Primitives.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <vector>

#include <vexora/foundation/VxUtils.h>
#include <vexora/platform/graphics/PolyFill.h>

namespace vx::algo {

namespace {

// Copies, clips and converts bitmap pixels. Most routines bring the source to 1-bit or 24-bit form
// with InFormat, limit the area to what exists, and then move rows with CopyBits or memcpy. The
// polygon routines translate coordinates and let RasterizePolygon call back for each span to fill
// or copy. OneBitForWriting ties the reductions together, trying the exact two-colour
// ConvertTo1bit first and the dither second. The only state kept between calls is constant tables.
constexpr uint8_t kMask[8] = {128, 64, 32, 16, 8, 4, 2, 1};

// Expands one byte of 1-bit pixels to eight 24-bit ones, the highest bit being the leftmost pixel.
// Byte 0xA0 makes pixels 0 and 2 white and the others black.
struct TExpandTable {
  uint8_t t[256][24];
  TExpandTable() {
    for (int v = 0; v < 256; ++v)
      for (int k = 0; k < 8; ++k) {
        uint8_t c = (v & kMask[k]) ? 255 : 0;
        t[v][3 * k] = t[v][3 * k + 1] = t[v][3 * k + 2] = c;
      }
  }
};
const TExpandTable kExpand;

// 8 × 8 ordered-dither thresholds, indexed [x mod 8][y mod 8].
constexpr uint8_t kDither[8][8] = {
    {0, 32, 8, 40, 2, 34, 10, 42},  {48, 16, 56, 24, 50, 18, 58, 26}, {12, 44, 4, 36, 14, 46, 6, 38},
    {60, 28, 52, 20, 62, 30, 54, 22}, {3, 35, 11, 43, 1, 33, 9, 41},   {51, 19, 59, 27, 49, 17, 57, 25},
    {15, 47, 7, 39, 13, 45, 5, 37},  {63, 31, 55, 23, 61, 29, 53, 21}};

void Report(TProgressRec& Progress, double factor, int done) {
  // Callers pass 100 / (h + 0.5) as factor, so the last row of 100 reports 99; the value never
  // reaches 100.
  if (Progress.ProgressEvent) Progress.ProgressEvent(Progress.Sender, Trunc(factor * done));
}

// Source in the wanted format: the bitmap itself, or a converted copy kept in holder.
TBitmap* InFormat(TBitmap* Source, TPixelFormat pf, std::unique_ptr<TBitmap>& holder) {
  // The result belongs to the caller's bitmap or to holder, so it must not be deleted and is valid
  // only while holder lives.
  if (Source->PixelFormat() == pf) return Source;
  holder = std::make_unique<TBitmap>();
  holder->Assign(Source);
  holder->SetPixelFormat(pf);
  return holder.get();
}

// Makes the bitmap w × h of format pf with every pixel zero, as a new one is.
void MakeBlank(TBitmap* B, TPixelFormat pf, int w, int h) {
  B->SetSize(0, 0);
  B->SetPixelFormat(pf);
  B->SetSize(w, h);
}

// Resolves the inclusive-rectangle convention with its "0 or beyond = last" sentinel.
TRect SentinelRect(const TBitmap* B, int x1, int y1, int x2, int y2) {
  // In a bitmap 100 wide, x2 = 0 becomes 99 and the result ends at 100. A request for column 0
  // alone therefore cannot be expressed this way.
  if (x2 == 0 || x2 >= B->Width()) x2 = B->Width() - 1;
  if (y2 == 0 || y2 >= B->Height()) y2 = B->Height() - 1;
  // Inclusive corners become an exclusive right and bottom: 10 to 19 gives a width of 10.
  return Rect(x1, y1, x2 + 1, y2 + 1);
}

TRect ClipTo(const TBitmap* B, const TRect& R) {
  TRect r = R;
  r.Left = std::max(r.Left, 0);
  r.Top = std::max(r.Top, 0);
  r.Right = std::min(r.Right, B->Width());
  r.Bottom = std::min(r.Bottom, B->Height());
  // An empty result is returned as all zeros, so callers that size a bitmap from it never see a
  // negative width or height.
  if (r.IsEmpty()) return TRect{};
  return r;
}

// Bytes are stored blue, green, red, so p[2] is red.
int Grey(const uint8_t* p) { return (p[2] * 21 + p[1] * 71 + p[0] * 7) / 100; }

// Copies the source pixels under the polygon (target coordinates) from the
// source placed at (dx, dy) on the target. Both bitmaps in the same format.
void PolyBlit(TBitmap* Target, TBitmap* Source, int dx, int dy, const TPoint* Polygon, int Count) {
  if (!Polygon || Count < 3 || Target->Empty() || Source->Empty()) return;
  // Only target pixels that also lie on the source can change.
  TRect clip = IntersectRect(Rect(0, 0, Target->Width(), Target->Height()),
                             Rect(dx, dy, dx + Source->Width(), dy + Source->Height()));
  if (clip.IsEmpty()) return;
  const bool mono = Target->PixelFormat() == pf1bit;
  // Spans run from x1 up to but not including x2. The clip rectangle keeps y − dy and x1 − dx
  // inside the source.
  auto span = [&](int y, int x1, int x2) {
    uint8_t* t = Target->Scanline(y);
    const uint8_t* s = Source->Scanline(y - dy);
    if (mono) CopyBits(t, s, x1, x1 - dx, x2 - x1);
    else std::memcpy(t + 3 * static_cast<size_t>(x1), s + 3 * static_cast<size_t>(x1 - dx), 3 * static_cast<size_t>(x2 - x1));
  };
  TSpanLambda<decltype(span)> sink(span);
  RasterizePolygon(Polygon, Count, pfmAlternate, clip, sink);
}

// r must already be clipped to the source, because rows are read from r.Left and r.Top unchecked.
// An empty r leaves the target with size 0 × 0.
void CopyRectRaw(TBitmap* Source, TBitmap* Target, const TRect& r) {
  const TPixelFormat pf = Source->PixelFormat();
  MakeBlank(Target, pf, r.Width(), r.Height());
  if (r.IsEmpty()) return;
  if (pf == pf1bit) {
    // r.Left may fall inside a byte, so 1-bit rows need a bit copy.
    for (int y = 0; y < r.Height(); ++y) CopyBits(Target->Scanline(y), Source->Scanline(r.Top + y), 0, r.Left, r.Width());
    return;
  }
  const int bits = Source->BitsPerPixel();
  if (bits % 8 == 0) {
    const size_t bpp = static_cast<size_t>(bits / 8);
    for (int y = 0; y < r.Height(); ++y)
      std::memcpy(Target->Scanline(y), Source->Scanline(r.Top + y) + bpp * static_cast<size_t>(r.Left),
                  bpp * static_cast<size_t>(r.Width()));
    return;
  }
  // 4-bit bitmaps from outside: pixel by pixel.
  Target->Palette() = Source->Palette();
  for (int y = 0; y < r.Height(); ++y)
    for (int x = 0; x < r.Width(); ++x) Target->SetPixel(x, y, Source->GetPixel(r.Left + x, r.Top + y));
}

}  // namespace

// Gives other code the same table under a public name, without a second copy.
const uint8_t (&C1TO24)[256][24] = kExpand.t;

void CopyBitmap(TBitmap* Source, TBitmap* Target) {
  if (!Source || !Target || Source == Target) return;
  if (Source->Empty()) {
    // An empty source gives a 1 × 1 target in the source's format, not an empty one.
    Target->SetSize(1, 1);
    Target->SetPixelFormat(Source->PixelFormat());
    return;
  }
  Target->Assign(Source);
}

void CopyBitmapRect(TBitmap* Source, TBitmap* Target, int x1, int y1, int x2, int y2) {
  if (!Source || !Target) return;
  CopyBitmapRect(Source, Target, SentinelRect(Source, x1, y1, x2, y2));
}

void CopyBitmapRect(TBitmap* Source, TBitmap* Target, const TRect& R) {
  if (!Source || !Target || Source == Target) return;
  CopyRectRaw(Source, Target, ClipTo(Source, R));
}

bool BitmapCompareX(TBitmap* a, TBitmap* b) {
  if (!a || !b) return false;
  if (a->Width() != b->Width() || a->Height() != b->Height()) return false;
  // Formats are compared only through the byte size. The comparison covers the stored bytes, not
  // palettes.
  if (a->ByteSize() != b->ByteSize()) return false;
  return a->ByteSize() == 0 || std::memcmp(a->Bits(), b->Bits(), a->ByteSize()) == 0;
}

HGLOBAL CopyBitmaptoDIB(TBitmap* Bitmap, int x1, int y1, int x2, int y2) {
  if (!Bitmap) return 0;
  return CopyBitmaptoDIB(Bitmap, SentinelRect(Bitmap, x1, y1, x2, y2));
}

// Returns an unlocked global block that the caller then owns, or 0 if the area is empty or the
// allocation fails. Formats other than 1-bit are written as 24-bit.
HGLOBAL CopyBitmaptoDIB(TBitmap* Bitmap, const TRect& R) {
  if (!Bitmap) return 0;
  std::unique_ptr<TBitmap> holder;
  TBitmap* src = Bitmap->PixelFormat() == pf1bit ? Bitmap : InFormat(Bitmap, pf24bit, holder);
  const TRect r = ClipTo(src, R);
  if (r.IsEmpty()) return 0;
  const bool mono = src->PixelFormat() == pf1bit;
  const int bits = mono ? 1 : 24;
  const int w = r.Width(), h = r.Height();
  const uint64_t rowLen = static_cast<uint64_t>(BitmapRowLen64(w, bits));
  // The 1-bit form adds two 4-byte colour entries after the 40-byte header.
  const uint64_t header = mono ? 48 : 40;
  const uint64_t size = header + 4 + rowLen * static_cast<uint64_t>(h);
  // GHND zeroes the block, so header fields not written below, row padding and the black colour
  // entry are already correct.
  HGLOBAL g = GlobalAlloc(GHND, static_cast<size_t>(size));
  if (!g) return 0;
  auto* p = static_cast<uint8_t*>(GlobalLock(g));
  // Writes the lowest byte first whatever the machine's byte order, and needs no alignment.
  auto put32 = [p](size_t off, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[off + static_cast<size_t>(i)] = static_cast<uint8_t>(v >> (8 * i));
  };
  put32(0, 40);
  put32(4, static_cast<uint32_t>(w));
  // A positive height announces bottom-up rows, which is why the loop below stores row 0 last.
  put32(8, static_cast<uint32_t>(h));
  p[12] = 1;
  p[14] = static_cast<uint8_t>(bits);
  if (mono) put32(44, 0xFFFFFFFFu);  // entry 0 black, entry 1 white
  uint8_t* rows = p + header;
  for (int y = 0; y < h; ++y) {
    uint8_t* d = rows + rowLen * static_cast<uint64_t>(h - 1 - y);
    const uint8_t* s = src->Scanline(r.Top + y);
    if (mono) CopyBits(d, s, 0, r.Left, w);
    else std::memcpy(d, s + 3 * static_cast<size_t>(r.Left), 3 * static_cast<size_t>(w));
  }
  GlobalUnlock(g);
  return g;
}

// Bit 0 is the highest bit of the first byte. Target bits outside the range keep their values, so
// neighbouring pixels survive at both ends.
void CopyBits(uint8_t* TargetRow, const uint8_t* SourceRow, int TargetBit, int SourceBit, int Count) {
  if (!TargetRow || !SourceRow || Count <= 0 || TargetBit < 0 || SourceBit < 0) return;
  size_t t = static_cast<size_t>(TargetBit), s = static_cast<size_t>(SourceBit);
  size_t left = static_cast<size_t>(Count);
  if ((t & 7) == (s & 7)) {
    // Same phase: partial head, whole bytes, partial tail.
    if (t & 7) {
      size_t n = std::min<size_t>(8 - (t & 7), left);
      // The mask covers just the bits to replace. Starting at bit 3 with 2 bits to copy gives 0x1F
      // & 0xF8 = 0x18, which is bits 3 and 4.
      uint8_t m = static_cast<uint8_t>((0xFF >> (t & 7)) & (0xFF << (8 - (t & 7) - n)));
      TargetRow[t >> 3] = static_cast<uint8_t>((TargetRow[t >> 3] & ~m) | (SourceRow[s >> 3] & m));
      t += n; s += n; left -= n;
    }
    size_t bytes = left >> 3;
    // memmove allows the two ranges to overlap.
    if (bytes) std::memmove(TargetRow + (t >> 3), SourceRow + (s >> 3), bytes);
    t += bytes * 8; s += bytes * 8; left -= bytes * 8;
    if (left) {
      // Three bits left over give the mask 0xE0.
      uint8_t m = static_cast<uint8_t>(0xFF << (8 - left));
      TargetRow[t >> 3] = static_cast<uint8_t>((TargetRow[t >> 3] & ~m) | (SourceRow[s >> 3] & m));
    }
    return;
  }
  // Different phases. Bring the target to a byte boundary bit-wise, then
  // build whole target bytes from two neighbouring source bytes.
  auto partial = [&](size_t n) {
    const size_t off = t & 7, so = s & 7;
    unsigned v = static_cast<unsigned>(SourceRow[s >> 3]) << 8;
    // The next source byte is read only when the bits cross into it, so the copy does not read
    // past the end of the row.
    if (so + n > 8) v |= SourceRow[(s >> 3) + 1];
    // Lines the wanted bits up at the top of a byte. With so = 6 and n = 4, bytes 0x03 and 0xC0
    // form 0x03C0, which shifts to 0xF0.
    v = ((v << so) >> 8) & 0xFF;
    const uint8_t top = static_cast<uint8_t>(0xFF << (8 - n));
    const uint8_t m = static_cast<uint8_t>(top >> off);
    TargetRow[t >> 3] = static_cast<uint8_t>((TargetRow[t >> 3] & ~m) | ((static_cast<uint8_t>(v & top) >> off) & m));
    t += n; s += n; left -= n;
  };
  if (t & 7) partial(std::min<size_t>(8 - (t & 7), left));
  if (left >= 8) {
    // so cannot be 0 here, so both shifts below lie between 1 and 7.
    const size_t so = s & 7, bytes = left >> 3;
    const uint8_t* src = SourceRow + (s >> 3);
    uint8_t* dst = TargetRow + (t >> 3);
    // With the target aligned the phases differ, so byte k + 1 always holds
    // the last bits of target byte k: every byte read is part of the count.
    for (size_t k = 0; k < bytes; ++k)
      dst[k] = static_cast<uint8_t>((src[k] << so) | (src[k + 1] >> (8 - so)));
    t += 8 * bytes; s += 8 * bytes; left -= 8 * bytes;
  }
  while (left) partial(std::min<size_t>(8, left));
}

// The polygon is in target coordinates, and (x, y) is where the source's top-left pixel lands.
void CopyPolygonBitmap(TBitmap* Target, TBitmap* Source, int x, int y, const TPoint* Polygon, int Count) {
  if (!Target || !Source) return;
  std::unique_ptr<TBitmap> holder;
  TPixelFormat pf = Target->PixelFormat() == pf1bit ? pf1bit : pf24bit;
  // The target itself is converted when it is neither 1-bit nor 24-bit, whereas a mismatched
  // source is converted only in a copy.
  if (Target->PixelFormat() != pf) Target->SetPixelFormat(pf);
  PolyBlit(Target, InFormat(Source, pf, holder), x, y, Polygon, Count);
}

void ClearSel(TBitmap* Bitmap, const TPoint* Polygon, int Count, TColor Color) {
  if (!Bitmap || !Polygon || Count < 3 || Bitmap->Empty()) return;
  if (Bitmap->PixelFormat() != pf1bit && Bitmap->PixelFormat() != pf24bit) Bitmap->SetPixelFormat(pf24bit);
  const TColor c = ColorToRGB(Color);
  const uint8_t px[3] = {GetBValue(c), GetGValue(c), GetRValue(c)};
  const bool mono = Bitmap->PixelFormat() == pf1bit;
  // A 1-bit target cannot hold the colour, so it becomes white or black by its grey value.
  const bool white = Grey(px) >= 128;
  auto span = [&](int y, int x1, int x2) {
    uint8_t* row = Bitmap->Scanline(y);
    if (mono) {
      for (int x = x1; x < x2; ++x) {
        if (white) row[x >> 3] = static_cast<uint8_t>(row[x >> 3] | kMask[x & 7]);
        else row[x >> 3] = static_cast<uint8_t>(row[x >> 3] & ~kMask[x & 7]);
      }
    } else {
      uint8_t* p = row + 3 * static_cast<size_t>(x1);
      for (int x = x1; x < x2; ++x, p += 3) { p[0] = px[0]; p[1] = px[1]; p[2] = px[2]; }
    }
  };
  TSpanLambda<decltype(span)> sink(span);
  // The bitmap's own rectangle is the clip, so polygon points may lie outside it.
  RasterizePolygon(Polygon, Count, pfmAlternate, Rect(0, 0, Bitmap->Width(), Bitmap->Height()), sink);
}

void CopyBitmapPoly(TBitmap* Source, TBitmap* Target, int x1, int y1, int x2, int y2, const TPoint* Polygon,
                    int Count) {
  if (!Source || !Target || Source == Target) return;
  TPixelFormat pf = Source->PixelFormat() == pf1bit ? pf1bit : pf24bit;
  // Here x2 and y2 are exclusive and 0 has no special meaning, unlike in the rectangle copies.
  // Pixels outside the polygon stay zero.
  MakeBlank(Target, pf, std::max(0, x2 - x1), std::max(0, y2 - y1));
  if (!Polygon || Count < 3) return;
  std::vector<TPoint> shifted(Polygon, Polygon + Count);
  // Polygon and source shift by the same amount: with x1 = 10, source column 10 lands on target
  // column 0.
  for (TPoint& p : shifted) { p.X -= x1; p.Y -= y1; }
  std::unique_ptr<TBitmap> holder;
  PolyBlit(Target, InFormat(Source, pf, holder), -x1, -y1, shifted.data(), Count);
}

namespace {
struct TBBox {
  int minx, miny, maxx, maxy;
};
// Reads P[0] first, so Count must be at least 1. The bounds include the outermost points.
TBBox BoundsOf(const TPoint* P, int Count) {
  TBBox b{P[0].X, P[0].Y, P[0].X, P[0].Y};
  for (int i = 1; i < Count; ++i) {
    b.minx = std::min(b.minx, P[i].X);
    b.miny = std::min(b.miny, P[i].Y);
    b.maxx = std::max(b.maxx, P[i].X);
    b.maxy = std::max(b.maxy, P[i].Y);
  }
  return b;
}
}  // namespace

void CopyPolygonToPoint(TBitmap* Source, const TPoint* Polygon, int Count, TBitmap* Target, TPoint Pt) {
  if (!Source || !Target || !Polygon || Count < 3 || Source == Target) return;
  const TBBox b = BoundsOf(Polygon, Count);
  // 64-bit arithmetic keeps far-apart points from overflowing the width and height.
  const int64_t bw = static_cast<int64_t>(b.maxx) - b.minx, bh = static_cast<int64_t>(b.maxy) - b.miny;
  int64_t w = Target->Width(), h = Target->Height();
  // The target grows to fit but never shrinks: Pt.X = 5 and a polygon 10 across need 16 columns.
  if (Pt.X + bw >= w) w = Pt.X + bw + 1;
  if (Pt.Y + bh >= h) h = Pt.Y + bh + 1;
  if (w > INT32_MAX || h > INT32_MAX || w < 0 || h < 0) return;
  if (w != Target->Width() || h != Target->Height()) Target->SetSize(static_cast<int>(w), static_cast<int>(h));
  // Moves the polygon's top-left bound onto Pt. The source gets the same offset, so the polygon
  // still covers the same source pixels.
  const int dx = Pt.X - b.minx, dy = Pt.Y - b.miny;
  std::vector<TPoint> shifted(Polygon, Polygon + Count);
  for (TPoint& p : shifted) { p.X += dx; p.Y += dy; }
  CopyPolygonBitmap(Target, Source, dx, dy, shifted.data(), Count);
}

void CopyPointToPolygon(TBitmap* Source, const TPoint* Polygon, int Count, TBitmap* Target, TPoint Pt) {
  if (!Source || !Target || !Polygon || Count < 3 || Source == Target) return;
  const TBBox b = BoundsOf(Polygon, Count);
  int w = Target->Width(), h = Target->Height();
  if (b.maxx >= w) w = b.maxx + 1;
  if (b.maxy >= h) h = b.maxy;  // rows below maxy are never inside the polygon
  if (w != Target->Width() || h != Target->Height()) Target->SetSize(w, h);
  // Places the source so that its pixel at Pt falls on the polygon's top-left bound.
  CopyPolygonBitmap(Target, Source, b.minx - Pt.X, b.miny - Pt.Y, Polygon, Count);
}

void Conv1to24(TBitmap* Source, TBitmap* Target, TProgressRec& Progress) {
  if (!Source || !Target || Source == Target || Source->PixelFormat() != pf1bit) return;
  // Shrunk first, so the format change has only one pixel to convert.
  Target->SetSize(1, 1);
  Target->SetPixelFormat(pf24bit);
  Target->SetSize(Source->Width(), Source->Height());
  const int w = Source->Width(), h = Source->Height();
  const double f = 100.0 / (h + 0.5);
  Progress.PercentFactor = f;
  const TBitmap* src = Source;
  const int whole = w >> 3, rest = w & 7;
  for (int y = 0; y < h; ++y) {
    const uint8_t* s = src->Scanline(y);
    uint8_t* d = Target->Scanline(y);
    for (int i = 0; i < whole; ++i, d += 24) std::memcpy(d, kExpand.t[s[i]], 24);
    // Copies only the pixels that exist: width 10 uses one whole byte and then 2 pixels, or 6
    // bytes, so the row is not overrun.
    if (rest) std::memcpy(d, kExpand.t[s[whole]], static_cast<size_t>(rest) * 3);
    Report(Progress, f, y + 1);
  }
}

// Returns a new bitmap the caller must delete, or null unless the picture has exactly two colours.
// c0 and c1 may be overwritten even when the result is null.
TBitmap* ConvertTo1bit(TBitmap* Bitmap, TRGB& c0, TRGB& c1) {
  if (!Bitmap || Bitmap->PixelFormat() != pf24bit) return nullptr;
  const int w = Bitmap->Width(), h = Bitmap->Height();
  auto out = std::make_unique<TBitmap>(w, h, pf1bit);
  // Counts distinct colours found so far; 3 means too many and ends both loops.
  int seen = 0;
  for (int y = 0; y < h && seen <= 2; ++y) {
    const TRGB* p = reinterpret_cast<const TRGB*>(Bitmap->Scanline(y));
    uint8_t* d = out->Scanline(y);
    for (int x = 0; x < w; ++x) {
      const TRGB& c = p[x];
      if (seen == 0) { c0 = c; seen = 1; }
      // Pixels of the first colour keep the zero bit of the new bitmap.
      if (c == c0) continue;
      if (seen == 1) { c1 = c; seen = 2; }
      else if (!(c == c1)) { seen = 3; break; }
      d[x >> 3] = static_cast<uint8_t>(d[x >> 3] | kMask[x & 7]);
    }
  }
  if (seen != 2) return nullptr;
  auto grey = [](const TRGB& c) { return Round((c.r * 21 + c.g * 71 + c.b * 7) / 100.0); };
  // Makes c0 the darker colour. If the first colour met was the lighter one, all pixel bits are
  // inverted and the colours swapped to match.
  if (grey(c1) < grey(c0)) {
    const int whole = w >> 3, rest = w & 7;
    const uint8_t tail = static_cast<uint8_t>(0xFF << (8 - rest));
    for (int y = 0; y < h; ++y) {
      uint8_t* d = out->Scanline(y);
      for (int i = 0; i < whole; ++i) d[i] = static_cast<uint8_t>(~d[i]);
      // The mask returns the unused bits at the end of the row to zero after the inversion.
      if (rest) d[whole] = static_cast<uint8_t>(~d[whole] & tail);
    }
    std::swap(c0, c1);
  }
  return out.release();
}

// Ordered dither. The grey weights sum to 99, so white reaches only level 63
// (grey 252), which the threshold 63 of the matrix would turn into one black
// dot per 8 × 8 cell. That one threshold is lowered to 62, so level 63 is
// always white while levels 0…62 compare exactly as before (none exceeds 62
// or 63); black (level 0) never exceeds a threshold and stays black.
void ConvertToBWOrdered(TBitmap* Bitmap, TProgressRec& Progress) {
  if (!Bitmap || Bitmap->PixelFormat() != pf24bit) return;
  const int w = Bitmap->Width(), h = Bitmap->Height();
  const double f = 100.0 / (h + 0.5);
  Progress.PercentFactor = f;
  TBitmap out(w, h, pf1bit);
  for (int y = 0; y < h; ++y) {
    const uint8_t* s = Bitmap->Scanline(y);
    uint8_t* d = out.Scanline(y);
    const int ym = y & 7;
    // Thresholds of this row for x mod 8, with level 63 always above them.
    int thr[8];
    for (int k = 0; k < 8; ++k) thr[k] = kDither[k][ym] == 63 ? 62 : kDither[k][ym];
    for (int x0 = 0; x0 < w; x0 += 8) {
      const int n = std::min(8, w - x0);
      unsigned byte = 0;
      // Grey 128 gives level 32. In row 0 the thresholds are 0, 48, 12, 60, 3, 51, 15 and 62, so
      // pixels 0, 2, 4 and 6 turn white and the byte is 0xAA.
      for (int k = 0; k < n; ++k, s += 3) byte |= (Grey(s) >> 2 > thr[k]) ? kMask[k] : 0u;
      d[x0 >> 3] = static_cast<uint8_t>(byte);
    }
    Report(Progress, f, y + 1);
  }
  CopyBitmap(&out, Bitmap);
}

// Null means the bitmap is already 1-bit and should be used directly, with c0 and c1 left
// untouched. Otherwise a new bitmap is returned and the source keeps its pixels.
std::unique_ptr<TBitmap> OneBitForWriting(TBitmap* Bitmap, TRGB& c0, TRGB& c1) {
  if (Bitmap->PixelFormat() == pf1bit) return nullptr;
  // Temporaries, because ConvertTo1bit may write colours and still fail.
  TRGB a, b;
  if (TBitmap* two = ConvertTo1bit(Bitmap, a, b)) {
    c0 = a;
    c1 = b;
    return std::unique_ptr<TBitmap>(two);
  }
  // The dither replaces its argument, so it works on a copy.
  auto tmp = std::make_unique<TBitmap>();
  tmp->Assign(Bitmap);
  TProgressRec quiet;
  ConvertToBWOrdered(tmp.get(), quiet);
  // Both reductions skip bitmaps that are not 24-bit, so those are converted by the plain format
  // change.
  if (tmp->PixelFormat() != pf1bit) tmp->SetPixelFormat(pf1bit);
  c0 = CreateRGB(0, 0, 0);
  c1 = CreateRGB(255, 255, 255);
  return tmp;
}

}  // namespace vx::algo
