// Decoding of device-independent bitmaps and video frame layouts.
#include <vexora/imaging/DibDecode.h>
#include <vexora/platform/graphics/DibHeader.h>
#include <vexora/platform/core/ByteOrder.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include <vexora/foundation/VxUtils.h>
#include <vexora/imaging/RleWalk.h>
#include <vexora/platform/graphics/PixelLimit.h>

namespace vx::algo {

namespace {

// Turns a bitmap block in memory into a TBitmap. The pointer form of CopyDIB2Bitmap parses the
// header, weighs the picture's size against the bytes supplied, allocates a zeroed target, then
// decodes compression 0 to 3 itself and sends other codes to a YUV decoder. Those decoders work
// out where Y, U and V lie and finish in YUV2RGB, and they need a target already sized and 24-bit.
// Short input goes through TPadded, so the pixel loops need no bounds checks of their own.
constexpr uint64_t kSlack = uint64_t(16) << 20;
// A run-length pair of two bytes can give 255 pixels, or 765 output bytes, about 383 per input
// byte, so 512 leaves room for dense runs.
constexpr uint64_t kRatio = 512;


// A byte range that reads as zero past its end. Data() always holds at least
// `need` bytes: the original when long enough, else a zero-padded copy.
class TPadded {
 public:
  // In the padded case `need` bytes are allocated, so callers derive it from the bitmap's
  // dimensions.
  TPadded(const uint8_t* p, size_t n, uint64_t need) {
    if (n >= need) {
      // Borrowed, not copied: the caller's memory must outlive this object.
      data_ = p;
      return;
    }
    copy_.assign(static_cast<size_t>(need), 0);
    // p may be null when n is 0, so the copy is skipped then.
    if (n) std::memcpy(copy_.data(), p, n);
    data_ = copy_.data();
  }
  const uint8_t* Data() const { return data_; }

 private:
  const uint8_t* data_ = nullptr;
  std::vector<uint8_t> copy_;
};

// Pulls one colour channel out of a pixel and scales it to 8 bits. Mask 0x03E0 gives shift 5 and
// width 5. The bits of a mask are taken to be adjacent, since width is a bit count and not a span.
struct TMask {
  uint32_t mask = 0;
  int shift = 0, width = 0;
  explicit TMask(uint32_t m = 0) : mask(m) {
    if (!m) return;
    while (!((m >> shift) & 1)) ++shift;
    width = GetBitCount(m);
  }
  uint8_t Get(uint32_t px) const {
    // A zero mask leaves width at 0, and that channel then reads as 0.
    if (!width) return 0;
    uint32_t v = (px & mask) >> shift;
    // Wide fields keep their top 8 bits: a 10-bit 1023 becomes 255.
    if (width > 8) return static_cast<uint8_t>(v >> (width - 8));
    // Narrow fields are shifted up without filling the low bits, so a 5-bit 31 becomes 248, not
    // 255.
    return static_cast<uint8_t>(v << (8 - width));
  }
};

// Target row for source row r of h rows stored bottom-up (or top-down).
inline int RowOf(int r, int h, bool topDown) { return topDown ? r : h - 1 - r; }

// The per-code layouts of the packed decoders: group of `px` pixels in
// `bytes` bytes; Y index per pixel and the U, V byte offsets in the group.
struct TPacked {
  int px, bytes;
  // Only the first px entries are read; the layouts below leave the rest zero.
  int y[8];
  int u, v;       // pixels 0…3 (or the whole group)
  int u2, v2;     // pixels 4…7 of an 8-pixel group
};

// The frame decoders write three bytes per pixel: anything but a 24-bit
// target would be written past its rows.
bool RgbTarget(TBitmap* B) { return B && B->PixelFormat() == pf24bit && B->Width() > 0 && B->Height() > 0; }

// Rows follow each other with no alignment padding, each a whole number of groups long. The output
// row is chosen by RowOf, while the source is read front to back.
void DecodePacked(const TPacked& L, const uint8_t* Data, size_t Size, TBitmap* B, bool TopDown) {
  if (!RgbTarget(B)) return;
  const int w = B->Width(), h = B->Height();
  // Rounded up so that a partial last group is still stored whole: width 5 with 4-pixel, 6-byte
  // groups gives 2 groups and 12 bytes per row.
  const uint64_t groups = (static_cast<uint64_t>(w) + static_cast<uint64_t>(L.px) - 1) / static_cast<uint64_t>(L.px);
  const uint64_t rowBytes = groups * static_cast<uint64_t>(L.bytes);
  // Null data counts as zero bytes long, so it decodes as an all-zero frame.
  TPadded d(Data, Data ? Size : 0, rowBytes * static_cast<uint64_t>(h));
  for (int r = 0; r < h; ++r) {
    const uint8_t* s = d.Data() + rowBytes * static_cast<uint64_t>(r);
    TRGB* out = reinterpret_cast<TRGB*>(B->Scanline(RowOf(r, h, TopDown)));
    for (uint64_t g = 0; g < groups; ++g, s += L.bytes)
      for (int k = 0; k < L.px; ++k) {
        const uint64_t x = g * static_cast<uint64_t>(L.px) + static_cast<uint64_t>(k);
        // The last group may reach past the right edge; its surplus pixels are dropped.
        if (x >= static_cast<uint64_t>(w)) break;
        const bool second = L.px == 8 && k >= 4;
        YUV2RGB(s[L.y[k]], s[second ? L.u2 : L.u], s[second ? L.v2 : L.v], out[x]);
      }
  }
}

// Planar Y, then two chroma planes of ceil(W / f) × ceil(H / f) samples.
void DecodePlanar(const uint8_t* Data, size_t Size, TBitmap* B, bool TopDown, int f, bool uFirst) {
  // Each f × f block of pixels shares one U and one V sample.
  if (!RgbTarget(B)) return;
  const int w = B->Width(), h = B->Height();
  // Width 5 with f = 2 needs 3 chroma samples per row, the last serving a single column.
  const uint64_t cw = (static_cast<uint64_t>(w) + f - 1) / f, chh = (static_cast<uint64_t>(h) + f - 1) / f;
  const uint64_t ySize = static_cast<uint64_t>(w) * static_cast<uint64_t>(h), cSize = cw * chh;
  TPadded d(Data, Data ? Size : 0, ySize + 2 * cSize);
  const uint8_t* Y = d.Data();
  // The two chroma planes have equal size, so swapping their order only swaps these two offsets.
  const uint8_t* U = Y + ySize + (uFirst ? 0 : cSize);
  const uint8_t* V = Y + ySize + (uFirst ? cSize : 0);
  for (int r = 0; r < h; ++r) {
    const uint8_t* yr = Y + static_cast<uint64_t>(w) * static_cast<uint64_t>(r);
    const uint64_t crow = cw * static_cast<uint64_t>(r / f);
    TRGB* out = reinterpret_cast<TRGB*>(B->Scanline(RowOf(r, h, TopDown)));
    for (int x = 0; x < w; ++x) YUV2RGB(yr[x], U[crow + static_cast<uint64_t>(x / f)], V[crow + static_cast<uint64_t>(x / f)], out[x]);
  }
}

// Run-length 8- and 4-bit data, rows from the bottom.
void Rle(const uint8_t* p, size_t n, TBitmap* B, const TRGB* table, bool four) {
  // Pixels the run data never sets keep the zero of the new bitmap, so they stay black.
  if (!RgbTarget(B)) return;
  const int64_t h = B->Height();
  // The lambda checks no ranges: it relies on positions staying inside the width and height passed
  // here and on idx staying inside the 256-entry table.
  WalkRle(p, n, B->Width(), h, four, [&](int64_t x, int64_t r, int idx) {
    reinterpret_cast<TRGB*>(B->Scanline(static_cast<int>(h - 1 - r)))[x] = table[idx];
  });
}

}  // namespace

// Full white, y 235 with u and v at 128, gives 219 × 1.164, about 254.9, so 255 in each channel.
// Zero bytes do not give black: y, u and v of 0 make green about 135, which is how missing frame
// data shows up.
void YUV2RGB(int y, int u, int v, TRGB& rgb) {
  const double c = (y - 16) * static_cast<double>(1.164f);
  // Sums can leave the byte range, for example about −18.6 for y 0 with neutral chroma, so each
  // passes through blimit before it is stored.
  rgb.b = blimit(Round(c + (u - 128) * static_cast<double>(2.018f)));
  rgb.g = blimit(Round(c - (v - 128) * static_cast<double>(0.813f) - (u - 128) * static_cast<double>(0.391f)));
  rgb.r = blimit(Round(c + (v - 128) * static_cast<double>(1.596f)));
}

// This layout and the next differ only in which chroma plane comes first.
void CopyI420ToBitmap(const uint8_t* D, size_t S, TBitmap* B, bool T) { DecodePlanar(D, S, B, T, 2, true); }
void CopyYV12ToBitmap(const uint8_t* D, size_t S, TBitmap* B, bool T) { DecodePlanar(D, S, B, T, 2, false); }
// One chroma pair covers 4 × 4 pixels, and V comes before U.
void CopyYVU9ToBitmap(const uint8_t* D, size_t S, TBitmap* B, bool T) { DecodePlanar(D, S, B, T, 4, false); }
void CopyYUY2ToBitmap(const uint8_t* D, size_t S, TBitmap* B, bool T) {
  // Byte order Y0 U Y1 V. The second chroma pair repeats the first because it is read only for
  // 8-pixel groups.
  DecodePacked({2, 4, {0, 2}, 1, 3, 1, 3}, D, S, B, T);
}
void CopyUYVYToBitmap(const uint8_t* D, size_t S, TBitmap* B, bool T) {
  DecodePacked({2, 4, {1, 3}, 0, 2, 0, 2}, D, S, B, T);
}
void CopyYVYUToBitmap(const uint8_t* D, size_t S, TBitmap* B, bool T) {
  DecodePacked({2, 4, {0, 2}, 3, 1, 3, 1}, D, S, B, T);
}
void CopyY211ToBitmap(const uint8_t* D, size_t S, TBitmap* B, bool T) {
  // Only two luma samples per four pixels, so each is used twice in a row.
  DecodePacked({4, 4, {0, 0, 2, 2}, 1, 3, 1, 3}, D, S, B, T);
}
void CopyIYU1ToBitmap(const uint8_t* D, size_t S, TBitmap* B, bool T) {
  // Byte order U Y0 Y1 V Y2 Y3.
  DecodePacked({4, 6, {1, 2, 4, 5}, 0, 3, 0, 3}, D, S, B, T);
}
void CopyIYU2ToBitmap(const uint8_t* D, size_t S, TBitmap* B, bool T) {
  DecodePacked({1, 3, {1}, 0, 2, 0, 2}, D, S, B, T);
}
void CopyY41PToBitmap(const uint8_t* D, size_t S, TBitmap* B, bool T) {
  // Bytes 0 to 7 alternate chroma and luma, bytes 8 to 11 are luma only. Pixels 0 to 3 use U and V
  // at 0 and 2, pixels 4 to 7 those at 4 and 6.
  DecodePacked({8, 12, {1, 3, 5, 7, 8, 9, 10, 11}, 0, 2, 4, 6}, D, S, B, T);
}

void CopyCLJRToBitmap(const uint8_t* D, size_t S, TBitmap* B, bool T) {
  if (!RgbTarget(B)) return;
  const int w = B->Width(), h = B->Height();
  const uint64_t groups = (static_cast<uint64_t>(w) + 3) / 4, rowBytes = groups * 4;
  TPadded d(D, D ? S : 0, rowBytes * static_cast<uint64_t>(h));
  for (int r = 0; r < h; ++r) {
    const uint8_t* s = d.Data() + rowBytes * static_cast<uint64_t>(r);
    TRGB* out = reinterpret_cast<TRGB*>(B->Scanline(RowOf(r, h, T)));
    for (uint64_t g = 0; g < groups; ++g, s += 4) {
      const uint32_t word = GetLE32(s);
      // V sits in bits 0 to 5 and U in bits 6 to 11. Shifting by 2 makes the largest value 252.
      const int v = static_cast<int>(word & 63) << 2, u = static_cast<int>((word >> 6) & 63) << 2;
      for (int k = 0; k < 4; ++k) {
        const uint64_t x = g * 4 + static_cast<uint64_t>(k);
        if (x >= static_cast<uint64_t>(w)) break;
        // Pixel k starts at bit 12 + 5k, so the leftmost pixel has the lowest luma field and pixel
        // 3 ends at bit 31.
        YUV2RGB(static_cast<int>((word >> (12 + 5 * k)) & 31) << 3, u, v, out[x]);
      }
    }
  }
}

int CopyDIB2Bitmap(HGLOBAL Dib, TBitmap* Bitmap, const void* Pixels, size_t PixelsSize) {
  if (!Dib || !Bitmap) return 0;
  const void* p = GlobalLock(Dib);
  // If the lock fails, the pointer form gets null and size 0 and empties the bitmap. A null handle
  // returns earlier and leaves the bitmap as it was.
  const int r = CopyDIB2Bitmap(p, p ? GlobalSize(Dib) : 0, Bitmap, Pixels, PixelsSize);
  GlobalUnlock(Dib);
  return r;
}

// A nonzero result means the header was accepted, not that pixels were decoded: an unhandled
// compression or bit count leaves a black picture of the right size.
int CopyDIB2Bitmap(const void* DibPtr, size_t DibSize, TBitmap* Bitmap, const void* Pixels, size_t PixelsSize) {
  if (!Bitmap) return 0;
  const auto* dib = static_cast<const uint8_t*>(DibPtr);
  // Empties the target so that a failed call leaves no earlier picture behind.
  auto refuse = [&]() {
    Bitmap->SetSize(0, 0);
    return 0;
  };
  TDibHeader hd;
  if (!dib || DibSize < 40 || !ParseDibHeader(dib, DibSize, hd)) return refuse();
  const uint32_t hdrSize = hd.HeaderSize;
  const int32_t width = hd.Width;
  const int32_t height = hd.Height;
  const int bits = hd.Bits;
  const uint32_t comp = hd.Compression;
  const uint32_t clrUsed = hd.ClrUsed;
  // hdrSize comes from the block and later serves as an offset; keeping it within DibSize stops
  // the subtractions below from wrapping.
  if (hdrSize < 40 || hdrSize > DibSize || width < 0) return refuse();
  const bool topDown = height < 0;
  // Widened before negating, because the lowest 32-bit value has no positive counterpart; it
  // becomes 2^31 and is refused on the next check.
  const int64_t h64 = height < 0 ? -static_cast<int64_t>(height) : height;
  if (h64 > INT32_MAX) return refuse();
  const int w = width, h = static_cast<int>(h64);
  if (!VXPixelsAllowed(w, h)) return refuse();

  // What the data can back: bytes after the header, or the separate frame.
  const uint64_t avail = Pixels ? PixelsSize : DibSize - hdrSize;
  // The four-character-code decoders always write 24-bit pixels, whatever
  // bit count the header claims: only uncompressed 1-bit data stays 1-bit.
  const int outBits = bits == 1 && comp <= 3 ? 1 : 24;
  // Runs before anything is allocated. A 20000 × 20000 picture at 24 bits takes 1,200,000,000
  // bytes, so it needs at least 2,310,982 input bytes to pass.
  const uint64_t outBytes = static_cast<uint64_t>(BitmapRowLen64(w, outBits)) * static_cast<uint64_t>(h);
  if (outBytes > kSlack + kRatio * avail) return refuse();

  // Emptied first, so the new pixel store is always freshly zeroed.
  Bitmap->SetSize(0, 0);
  Bitmap->SetPixelFormat(outBits == 1 ? pf1bit : pf24bit);
  Bitmap->SetSize(w, h);
  // An empty picture is not an error: the header's bit count is still returned.
  if (w == 0 || h == 0) return bits;

  const size_t afterHeader = hdrSize;
  const uint8_t* end = dib + DibSize;
  auto from = [&](size_t off) { return off < DibSize ? dib + off : end; };

  if (comp <= 3) {
    // Masks (bit fields) follow a 40-byte header; longer headers hold them inside.
    size_t tableAt = afterHeader;
    if (comp == 3 && hdrSize == 40) tableAt += 12;
    uint32_t masks[3] = {0x7C00, 0x03E0, 0x001F};
    if (bits == 32) masks[0] = 0xFF0000, masks[1] = 0xFF00, masks[2] = 0xFF;
    if (comp == 3) {
      // The masks are read at offset 40 for both header forms; only the place of the colour table
      // differs.
      TPadded m(from(40), DibSize > 40 ? DibSize - 40 : 0, 12);
      for (int k = 0; k < 3; ++k) masks[k] = GetLE32(m.Data() + 4 * k);
    }
    uint64_t entries = 0;
    if (bits <= 8) {
      // A zero count means the full table, 256 entries for 8-bit data.
      entries = clrUsed ? clrUsed : (uint64_t(1) << bits);
    } else if (clrUsed <= 256) {
      entries = clrUsed;  // an optional display palette ahead of the pixels
    }
    // With a 40-byte header and a full 8-bit table the pixels start at 40 + 1024 = 1064.
    const uint64_t pixAt = tableAt + 4 * entries;
    const uint8_t* pix = static_cast<const uint8_t*>(Pixels);
    uint64_t pixSize = PixelsSize;
    if (!pix) {
      pix = pixAt < DibSize ? dib + pixAt : end;
      pixSize = pixAt < DibSize ? DibSize - pixAt : 0;
    }
    // Colour table of 2^bits entries; indices past the stored ones are black.
    TRGB table[256] = {};
    if (bits == 4 || bits == 8) {
      // The header may claim more entries than an index can reach. The cap protects table[], while
      // pixAt still skips the full claimed count.
      const uint64_t n = std::min<uint64_t>(entries, uint64_t(1) << bits);
      for (uint64_t k = 0; k < n; ++k) {
        const uint64_t at = tableAt + 4 * k;
        // The fourth byte of an entry is not used, so a block ending right after the third still
        // yields that colour.
        if (at + 3 > DibSize) break;
        table[k] = CreateRGB(dib[at + 2], dib[at + 1], dib[at]);
      }
    }
    const bool rle = (comp == 1 && bits == 8) || (comp == 2 && bits == 4);
    if (rle) {
      // Run-length data is decoded only for bottom-up pictures; a top-down one stays black.
      if (!topDown) Rle(pix, static_cast<size_t>(pixSize), Bitmap, table, bits == 4);
      return bits;
    }
    const bool plain = comp == 0 || (comp == 3 && (bits == 16 || bits == 32));
    if (!plain || !(bits == 1 || bits == 4 || bits == 8 || bits == 16 || bits == 24 || bits == 32)) return bits;
    const uint64_t rowLen = static_cast<uint64_t>(BitmapRowLen64(w, bits));
    TPadded d(pix, static_cast<size_t>(pixSize), rowLen * static_cast<uint64_t>(h));
    const TMask mr(masks[0]), mg(masks[1]), mb(masks[2]);
    for (int r = 0; r < h; ++r) {
      const uint8_t* s = d.Data() + rowLen * static_cast<uint64_t>(r);
      uint8_t* o = Bitmap->Scanline(topDown ? r : h - 1 - r);
      TRGB* out = reinterpret_cast<TRGB*>(o);
      switch (bits) {
        case 1:
        // These depths already have the target's row layout, so the row is copied whole, padding
        // included. The 1-bit colour table is not consulted.
        case 24: std::memcpy(o, s, static_cast<size_t>(rowLen)); break;
        case 4:
          // The high half of each byte is the left pixel: 0x3A gives index 3, then 10.
          for (int x = 0; x < w; ++x) out[x] = table[(x & 1) ? s[x >> 1] & 15 : s[x >> 1] >> 4];
          break;
        case 8:
          for (int x = 0; x < w; ++x) out[x] = table[s[x]];
          break;
        case 16:
          for (int x = 0; x < w; ++x) {
            const uint32_t v = GetLE16(s + 2 * x);
            out[x] = CreateRGB(mr.Get(v), mg.Get(v), mb.Get(v));
          }
          break;
        case 32:
          if (comp == 0) {
            // Stored as blue, green, red; the fourth byte is ignored.
            for (int x = 0; x < w; ++x) out[x] = CreateRGB(s[4 * x + 2], s[4 * x + 1], s[4 * x]);
          } else {
            for (int x = 0; x < w; ++x) {
              const uint32_t v = GetLE32(s + 4 * x);
              out[x] = CreateRGB(mr.Get(v), mg.Get(v), mb.Get(v));
            }
          }
          break;
      }
    }
    return bits;
  }

  // Video layouts: the frame data apart from the header, or after it.
  const uint8_t* data = static_cast<const uint8_t*>(Pixels);
  size_t size = PixelsSize;
  if (!data) {
    data = from(afterHeader);
    // Frame data starts directly after the header, with no colour table skipped.
    size = DibSize - afterHeader;
  }
  // For most video codes a positive height means top row first, the reverse of the uncompressed
  // formats above. Two codes below take `up` and so follow the other rule.
  const bool down = height > 0, up = height < 0;
  switch (comp) {
    case FourCC('I', '4', '2', '0'):
    case FourCC('I', 'Y', 'U', 'V'): CopyI420ToBitmap(data, size, Bitmap, down); break;
    case FourCC('Y', 'V', '1', '2'): CopyYV12ToBitmap(data, size, Bitmap, down); break;
    case FourCC('Y', 'V', 'U', '9'): CopyYVU9ToBitmap(data, size, Bitmap, down); break;
    case FourCC('Y', 'U', 'Y', '2'):
    case FourCC('Y', 'U', 'N', 'V'): CopyYUY2ToBitmap(data, size, Bitmap, down); break;
    case FourCC('U', 'Y', 'V', 'Y'):
    case FourCC('U', 'Y', 'N', 'V'): CopyUYVYToBitmap(data, size, Bitmap, down); break;
    case FourCC('c', 'y', 'u', 'v'): CopyUYVYToBitmap(data, size, Bitmap, up); break;
    case FourCC('Y', 'V', 'Y', 'U'): CopyYVYUToBitmap(data, size, Bitmap, down); break;
    case FourCC('Y', '2', '1', '1'): CopyY211ToBitmap(data, size, Bitmap, down); break;
    case FourCC('I', 'Y', 'U', '1'): CopyIYU1ToBitmap(data, size, Bitmap, down); break;
    case FourCC('I', 'Y', 'U', '2'): CopyIYU2ToBitmap(data, size, Bitmap, down); break;
    case FourCC('Y', '4', '1', 'P'): CopyY41PToBitmap(data, size, Bitmap, up); break;
    case FourCC('C', 'L', 'J', 'R'): CopyCLJRToBitmap(data, size, Bitmap, down); break;
    default: break;
  }
  return bits;
}

}  // namespace vx::algo
