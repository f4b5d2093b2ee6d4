/*
 * Keeps a bitmap's pixel store and translates single pixels between the packed row formats and a
 * colour value. A change of size or format builds the new rows in a separate buffer and swaps it
 * in at the end, so a refused allocation leaves the old picture in place. ReadPixel and WritePixel
 * are the general path for conversion, filling and pixel access, with shortcuts for common 1-bit
 * and 24-bit cases. Resizing, converting, assigning and filling finish with Changed, which tells
 * the listener.
 */
#include <vexora/platform/graphics/Bitmap.h>

#include <algorithm>
#include <cstring>
#include <new>

#include <vexora/platform/core/Exceptions.h>

namespace vx {

// Both hooks stay null until the first Canvas() call installs them, so a bitmap that is never
// drawn on has no canvas to free.
TCanvas* (*TBitmap::CanvasFactory)(TBitmap*) = nullptr;
void (*TBitmap::CanvasDestroy)(TCanvas*) = nullptr;

namespace {
// Biggest pixel store we agree to allocate (2 GiB); larger requests are refused.
constexpr uint64_t kMaxBytes = uint64_t(1) << 31;

// Rounds the row up to whole 32-bit words: 10 pixels of 24 bits are 240 bits, 8 words, 32 bytes.
// The width must not be negative, since it is widened to an unsigned type.
size_t RowLenOf(int w, int bits) { return ((static_cast<size_t>(w) * static_cast<size_t>(bits) + 31) / 32) * 4; }

// The weights add up to 99, so the largest result is 252 and the cast to a byte cannot overflow.
inline uint8_t Grey(uint8_t r, uint8_t g, uint8_t b) { return static_cast<uint8_t>((r * 21 + g * 71 + b * 7) / 100); }

// Reads pixel x of a row of any format as 0x00BBGGRR.
TColor ReadPixel(const uint8_t* row, int x, TPixelFormat pf, const std::vector<TColor>& pal) {
  switch (pf) {
    // The leftmost pixel sits in the top bit: x = 10 reads byte 1 with mask 0x20.
    case pf1bit: return (row[x >> 3] & (0x80 >> (x & 7))) ? clWhite : clBlack;
    case pf4bit: {
      unsigned i = (x & 1) ? (row[x >> 1] & 0x0F) : (row[x >> 1] >> 4);
      if (i < pal.size()) return pal[i];
      // An index without a palette entry becomes a grey step; 17 spreads 0..15 evenly over 0..255.
      unsigned v = i * 17;
      return static_cast<TColor>(v | (v << 8) | (v << 16));
    }
    case pf8bit: {
      unsigned i = row[x];
      if (i < pal.size()) return pal[i];
      return static_cast<TColor>(i | (i << 8) | (i << 16));
    }
    case pf15bit:
    case pf16bit: {
      unsigned v = row[2 * x] | (row[2 * x + 1] << 8);
      unsigned r, g, b;
      if (pf == pf15bit) {
        r = (v >> 10) & 31; g = (v >> 5) & 31; b = v & 31;
        // Repeating the top bits in the low ones makes the full range reachable: 31 becomes 248 |
        // 7 = 255, where a plain shift would stop at 248.
        r = (r << 3) | (r >> 2); g = (g << 3) | (g >> 2); b = (b << 3) | (b >> 2);
      } else {
        r = (v >> 11) & 31; g = (v >> 5) & 63; b = v & 31;
        r = (r << 3) | (r >> 2); g = (g << 2) | (g >> 4); b = (b << 3) | (b >> 2);
      }
      return static_cast<TColor>(r | (g << 8) | (b << 16));
    }
    case pf32bit: {
      const uint8_t* p = row + 4 * x;
      return static_cast<TColor>(p[2] | (p[1] << 8) | (p[0] << 16));
    }
    default: {
      const uint8_t* p = row + 3 * x;
      return static_cast<TColor>(p[2] | (p[1] << 8) | (p[0] << 16));
    }
  }
}

// Changes only the bits of pixel x, so neighbours in the same byte survive. The colour must be
// plain RGB already, which is why Fill and SetPixel call ColorToRGB first.
void WritePixel(uint8_t* row, int x, TPixelFormat pf, TColor c) {
  uint8_t r = GetRValue(c), g = GetGValue(c), b = GetBValue(c);
  switch (pf) {
    case pf1bit:
      if (Grey(r, g, b) >= 128) row[x >> 3] |= static_cast<uint8_t>(0x80 >> (x & 7));
      else row[x >> 3] &= static_cast<uint8_t>(~(0x80 >> (x & 7)));
      break;
    case pf4bit: {
      uint8_t v = static_cast<uint8_t>(Grey(r, g, b) / 17);
      if (x & 1) row[x >> 1] = static_cast<uint8_t>((row[x >> 1] & 0xF0) | v);
      else row[x >> 1] = static_cast<uint8_t>((row[x >> 1] & 0x0F) | (v << 4));
      break;
    }
    case pf8bit: row[x] = Grey(r, g, b); break;
    case pf15bit: {
      unsigned v = ((r >> 3) << 10) | ((g >> 3) << 5) | (b >> 3);
      row[2 * x] = static_cast<uint8_t>(v); row[2 * x + 1] = static_cast<uint8_t>(v >> 8);
      break;
    }
    case pf16bit: {
      unsigned v = ((r >> 3) << 11) | ((g >> 2) << 5) | (b >> 3);
      row[2 * x] = static_cast<uint8_t>(v); row[2 * x + 1] = static_cast<uint8_t>(v >> 8);
      break;
    }
    case pf32bit: {
      uint8_t* p = row + 4 * x;
      p[0] = b; p[1] = g; p[2] = r; p[3] = 0;
      break;
    }
    default: {
      uint8_t* p = row + 3 * x;
      p[0] = b; p[1] = g; p[2] = r;
      break;
    }
  }
}
}  // namespace

TBitmap::TBitmap(int w, int h, TPixelFormat pf) {
  FPixelFormat = pf;
  Reallocate(w, h, pf, false);
}

TBitmap::~TBitmap() {
  // The canvas came from CanvasFactory, so the hook installed with it has to free it.
  if (FCanvas && CanvasDestroy) CanvasDestroy(FCanvas);
}

int TBitmap::BitsOf(TPixelFormat pf) {
  switch (pf) {
    case pf1bit: return 1;
    case pf4bit: return 4;
    case pf8bit: return 8;
    case pf15bit:
    case pf16bit: return 16;
    case pf32bit: return 32;
    default: return 24;  // device-dependent and custom bitmaps are held as 24 bits
  }
}

// Throws before it touches a member, and commits size, row length and data together at the end. It
// neither stores pf nor calls Changed; both are left to the caller. Old pixels are kept only when
// the bit depth stays the same.
void TBitmap::Reallocate(int w, int h, TPixelFormat pf, bool keep) {
  if (w < 0) w = 0;
  if (h < 0) h = 0;
  size_t rowLen = RowLenOf(w, BitsOf(pf));
  // The product is taken in 64 bits, where even the largest int sizes at 32 bits per pixel fit, so
  // the limit test cannot be fooled by a wrapped value.
  uint64_t bytes = static_cast<uint64_t>(rowLen) * static_cast<uint64_t>(h);
  if (bytes > kMaxBytes) throw EOutOfResources("Out of system resources: bitmap too large");
  std::vector<uint8_t> data;
  try {
    data.assign(static_cast<size_t>(bytes), 0);
  } catch (const std::bad_alloc&) {
    throw EOutOfResources("Out of system resources: bitmap too large");
  }
  if (keep && !FData.empty() && BitsOf(pf) == BitsOf(FPixelFormat)) {
    int rows = std::min(h, FHeight);
    // Only the bits of the kept columns: the old row padding may hold
    // anything a codec wrote there, and the enlarged area must stay zero.
    size_t keptBits = static_cast<size_t>(std::min(w, FWidth)) * static_cast<size_t>(BitsOf(pf));
    size_t full = keptBits / 8;
    unsigned rest = static_cast<unsigned>(keptBits % 8);
    // Keeps the top rest bits of the last, partly used byte: 11 columns of 1 bit give full = 1,
    // rest = 3 and mask 0xE0.
    uint8_t mask = static_cast<uint8_t>(0xFF00u >> rest);
    for (int y = 0; y < rows; ++y) {
      uint8_t* d = data.data() + static_cast<size_t>(y) * rowLen;
      const uint8_t* s = FData.data() + static_cast<size_t>(y) * FRowLen;
      if (full) std::memcpy(d, s, full);  // a width of 0 leaves no row to copy into
      if (rest) d[full] = static_cast<uint8_t>(s[full] & mask);
    }
  }
  FData.swap(data);
  FWidth = w;
  FHeight = h;
  FRowLen = rowLen;
}

void TBitmap::SetSize(int w, int h) {
  // Clamping comes before the comparison, so a negative size on an already empty bitmap counts as
  // no change and raises no event.
  if (w < 0) w = 0;
  if (h < 0) h = 0;
  if (w == FWidth && h == FHeight) return;
  Reallocate(w, h, FPixelFormat, true);
  Changed();
}

void TBitmap::SetPixelFormat(TPixelFormat pf) {
  if (pf == pfDevice || pf == pfCustom) pf = pf24bit;
  if (pf == FPixelFormat) return;
  if (FData.empty()) {
    FPixelFormat = pf;
    FRowLen = RowLenOf(FWidth, BitsOf(pf));
    Reallocate(FWidth, FHeight, pf, false);
    Changed();
    return;
  }
  // The old rows must stay readable while the new ones are written, hence a second bitmap of the
  // same size.
  TBitmap tmp(FWidth, FHeight, pf);
  for (int y = 0; y < FHeight; ++y) {
    const uint8_t* s = Scanline(y);
    uint8_t* d = tmp.Scanline(y);
    if (FPixelFormat == pf1bit && pf == pf24bit) {
      for (int x = 0; x < FWidth; ++x) {
        uint8_t v = (s[x >> 3] & (0x80 >> (x & 7))) ? 255 : 0;
        d[3 * x] = d[3 * x + 1] = d[3 * x + 2] = v;
      }
    } else {
      for (int x = 0; x < FWidth; ++x) WritePixel(d, x, pf, ReadPixel(s, x, FPixelFormat, FPalette));
    }
  }
  // Only the store moves over; this object keeps its canvas and its OnChange handler, and tmp
  // frees the old rows.
  FData.swap(tmp.FData);
  FRowLen = tmp.FRowLen;
  FPixelFormat = pf;
  if (pf != pf4bit && pf != pf8bit) FPalette.clear();
  Changed();
}

// Copies size, format, pixels and palette. The canvas and the OnChange handler stay those of this
// bitmap.
void TBitmap::Assign(TPersistent* Source) {
  auto* src = dynamic_cast<TBitmap*>(Source);
  if (!src) {
    TPersistent::Assign(Source);
    return;
  }
  if (src == this) return;
  FWidth = src->FWidth;
  FHeight = src->FHeight;
  FPixelFormat = src->FPixelFormat;
  FRowLen = src->FRowLen;
  FData = src->FData;
  FPalette = src->FPalette;
  Changed();
}

void TBitmap::Fill(TColor c) {
  c = ColorToRGB(c);
  if (FPixelFormat == pf24bit) {
    uint8_t b = GetBValue(c), g = GetGValue(c), r = GetRValue(c);
    for (int y = 0; y < FHeight; ++y) {
      uint8_t* p = Scanline(y);
      for (int x = 0; x < FWidth; ++x, p += 3) { p[0] = b; p[1] = g; p[2] = r; }
    }
  } else if (FPixelFormat == pf1bit) {
    uint8_t v = Grey(GetRValue(c), GetGValue(c), GetBValue(c)) >= 128 ? 0xFF : 0x00;
    // Whole bytes are set, row padding included. That does no harm later, because Reallocate masks
    // the padding off when it enlarges a row.
    std::fill(FData.begin(), FData.end(), v);
  } else {
    for (int y = 0; y < FHeight; ++y)
      for (int x = 0; x < FWidth; ++x) WritePixel(Scanline(y), x, FPixelFormat, c);
  }
  Changed();
}

void TBitmap::Changed() {
  // The flag is set first, so the handler already sees Modified() as true.
  FModified = true;
  if (OnChange) OnChange(this);
}

TColor TBitmap::GetPixel(int x, int y) const {
  if (x < 0 || y < 0 || x >= FWidth || y >= FHeight) return clBlack;
  return ReadPixel(Scanline(y), x, FPixelFormat, FPalette);
}

// Raises no change event, so a caller that sets pixels in a loop calls Changed itself once at the
// end.
void TBitmap::SetPixel(int x, int y, TColor c) {
  if (x < 0 || y < 0 || x >= FWidth || y >= FHeight) return;
  WritePixel(Scanline(y), x, FPixelFormat, ColorToRGB(c));
}

// TBitmap::Canvas() lives with the canvas, so that using it links the canvas in.

}  // namespace vx
