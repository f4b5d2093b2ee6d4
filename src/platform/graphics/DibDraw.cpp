/*
 * Turns a device-independent bitmap in memory into a pixel block and stretches it onto a canvas.
 * ParseInfo checks the header and gives the sizes and palette layout to both block readers;
 * PackedDibToBlock finds where the rows begin and hands over to DibToBlock, which DrawDibDraw also
 * uses. The block's Top points into the caller's row bytes, so these must outlive it, while the
 * palette is converted into the block's own storage.
 */
#include <vexora/platform/graphics/DibDraw.h>
#include <vexora/platform/graphics/DibHeader.h>
#include <vexora/platform/core/ByteOrder.h>
#include <vexora/platform/graphics/PixelLimit.h>

namespace vx {

namespace {
// Biggest picture side accepted from a block.
constexpr int64_t kMaxSide = 1 << 20;

// Header size and palette length of a block, or false.
bool ParseInfo(const uint8_t* Info, size_t InfoSize, int64_t& w, int64_t& h, int& bits, size_t& palOff,
               size_t& palEntry, uint32_t& palCount, uint32_t& compression) {
  TDibHeader hd;
  if (!ParseDibHeader(Info, InfoSize, hd)) return false;
  // ParseDibHeader also takes headers of 16 to 39 bytes and headers cut short by the buffer;
  // neither is enough here.
  if (!hd.Core && (hd.HeaderSize < 40 || hd.HeaderSize > InfoSize)) return false;
  w = hd.Width;
  // Core headers store the height as a signed 16-bit value here.
  h = hd.Core ? static_cast<int16_t>(hd.Height) : hd.Height;
  bits = hd.Bits;
  compression = hd.Compression;
  palCount = hd.ClrUsed;
  palEntry = hd.PaletteEntrySize();
  palOff = hd.HeaderSize;
  if (w <= 0 || w > kMaxSide || h == 0 || h > kMaxSide || h < -kMaxSide) return false;
  if (!VXPixelsAllowed(w, h < 0 ? -int64_t(h) : int64_t(h))) return false;
  if (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32) return false;
  if (compression != 0 && !(compression == 3 && (bits == 16 || bits == 32))) return false;
  if (bits <= 8) {
    uint32_t maxPal = 1u << bits;
    // A count of 0 means a full palette, and one too large is cut back: 8 bits allow 256 entries.
    if (palCount == 0 || palCount > maxPal) palCount = maxPal;
  } else {
    palCount = 0;
  }
  return true;
}
}  // namespace

bool DibToBlock(const uint8_t* Info, size_t InfoSize, const uint8_t* Bits, size_t BitsSize, TPixelBlock& Out) {
  int64_t w, h;
  int bits;
  size_t palOff, palEntry;
  uint32_t palCount, compression;
  if (!ParseInfo(Info, InfoSize, w, h, bits, palOff, palEntry, palCount, compression)) return false;
  // A 40-byte header with compression 3 is followed by three 4-byte masks, which push the palette
  // 12 bytes on.
  size_t masks = (compression == 3 && GetLE32(Info) == 40) ? 12 : 0;
  uint64_t palEnd = static_cast<uint64_t>(palOff) + masks + static_cast<uint64_t>(palCount) * palEntry;
  // A short palette is read as far as it goes; the rest is black.
  uint32_t palHave = palCount;
  if (palEnd > InfoSize) {
    // With 4-byte entries, 100 bytes of room give 25 colours; the result stays below palCount
    // because the full palette ran past InfoSize.
    uint64_t room = InfoSize > palOff + masks ? InfoSize - palOff - masks : 0;
    palHave = static_cast<uint32_t>(room / palEntry);
  }
  if (compression == 3 && bits == 16) {
    // Only the 5-5-5 layout is read; other masks are refused.
    if (masks && InfoSize >= palOff + 12 &&
        !(GetLE32(Info + palOff) == 0x7C00 && GetLE32(Info + palOff + 4) == 0x03E0 && GetLE32(Info + palOff + 8) == 0x001F))
      return false;
  }
  // Rows are padded to 4 bytes: 5 pixels of 24 bits need 15 bytes and take 16.
  uint64_t rowLen = ((static_cast<uint64_t>(w) * static_cast<uint64_t>(bits) + 31) / 32) * 4;
  uint64_t rows = static_cast<uint64_t>(h < 0 ? -h : h);
  if (!Bits || rowLen * rows > BitsSize) return false;
  Out = TPixelBlock{};
  Out.Width = static_cast<int>(w);
  Out.Height = static_cast<int>(rows);
  Out.Bits = bits;
  if (h > 0) {
    // Bottom-up rows are walked backwards: with 3 rows of 16 bytes, Top is Bits + 32 and the
    // stride is -16.
    Out.Top = Bits + rowLen * (rows - 1);
    Out.Stride = -static_cast<ptrdiff_t>(rowLen);
  } else {
    Out.Top = Bits;
    Out.Stride = static_cast<ptrdiff_t>(rowLen);
  }
  Out.Palette.assign(palCount, clBlack);
  const uint8_t* pal = Info + palOff + masks;
  for (uint32_t i = 0; i < palHave; ++i) {
    const uint8_t* e = pal + static_cast<size_t>(i) * palEntry;
    // Entries store blue first: the hex bytes 10 20 30 become 0x102030, with red lowest.
    Out.Palette[i] = static_cast<TColor>(e[2] | (e[1] << 8) | (e[0] << 16));
  }
  return true;
}

bool PackedDibToBlock(const uint8_t* Dib, size_t Size, TPixelBlock& Out) {
  int64_t w, h;
  int bits;
  size_t palOff, palEntry;
  uint32_t palCount, compression;
  if (!ParseInfo(Dib, Size, w, h, bits, palOff, palEntry, palCount, compression)) return false;
  size_t masks = (compression == 3 && GetLE32(Dib) == 40) ? 12 : 0;
  uint64_t infoLen = static_cast<uint64_t>(palOff) + masks + static_cast<uint64_t>(palCount) * palEntry;
  // Unlike in DibToBlock, a short palette fails here, since the rows start right after its full
  // length.
  if (infoLen > Size) return false;
  return DibToBlock(Dib, static_cast<size_t>(infoLen), Dib + infoLen, Size - static_cast<size_t>(infoLen), Out);
}

TDrawDibContext* DrawDibOpen() { return new TDrawDibContext; }

bool DrawDibDraw(TDrawDibContext* Ctx, TCanvas& Canvas, int XDst, int YDst, int DxDst, int DyDst, const uint8_t* Info,
                 size_t InfoSize, const uint8_t* Bits, size_t BitsSize, int XSrc, int YSrc, int DxSrc, int DySrc,
                 unsigned) {
  if (!Ctx || !Ctx->Open) return false;
  TPixelBlock blk;
  if (!DibToBlock(Info, InfoSize, Bits, BitsSize, blk)) return false;
  int64_t r = static_cast<int64_t>(XDst) + DxDst, b = static_cast<int64_t>(YDst) + DyDst;
  int64_t sr = static_cast<int64_t>(XSrc) + DxSrc, sb = static_cast<int64_t>(YSrc) + DySrc;
  // Edges are summed in 64 bits so that one past INT32_MAX is refused instead of wrapping in the
  // casts.
  if (r > INT32_MAX || b > INT32_MAX || sr > INT32_MAX || sb > INT32_MAX || r < INT32_MIN || b < INT32_MIN)
    return false;
  TCopyMode keep = Canvas.CopyMode();
  Canvas.StretchBlock(TRect{XDst, YDst, static_cast<int>(r), static_cast<int>(b)}, blk,
                      TRect{XSrc, YSrc, static_cast<int>(sr), static_cast<int>(sb)}, cmSrcCopy);
  Canvas.SetCopyMode(keep);
  return true;
}

int DrawDibRealize(TDrawDibContext*, TCanvas&, bool) { return 0; }

bool DrawDibClose(TDrawDibContext* Ctx) {
  if (!Ctx) return false;
  // Contexts come from new in DrawDibOpen, so the pointer is dead after this.
  delete Ctx;
  return true;
}

}  // namespace vx
