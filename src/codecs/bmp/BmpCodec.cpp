// BMP, ICO and CUR reader and the BMP writer.
//
// Everything a file says about sizes, counts and offsets is checked against
// what the stream holds before it is used: a hostile file sets the aborting
// flag with a reason, never reads out of bounds or allocates beyond sane
// limits.
#include <vexora/codecs/bmp/BmpCodec.h>
#include <vexora/imaging/RleWalk.h>
#include <vexora/platform/graphics/DibHeader.h>
#include <vexora/platform/core/ByteOrder.h>

#include <algorithm>
#include <cstring>
#include <exception>
#include <memory>
#include <vector>

#include <vexora/imaging/NeuQuant.h>
#include <vexora/foundation/VxUtils.h>
#include <vexora/codecs/IOFailure.h>
#include <vexora/codecs/png/PngCodec.h>
#include <vexora/imaging/Primitives.h>
#include <vexora/platform/graphics/PixelLimit.h>

namespace vx {

namespace {

// Largest picture any reader of this unit creates (pixels); 16384 × 16384.
constexpr uint32_t kMaxHeaderSize = 4096;

inline void P32(uint8_t* p, uint32_t v) {
  p[0] = uint8_t(v);
  p[1] = uint8_t(v >> 8);
  p[2] = uint8_t(v >> 16);
  p[3] = uint8_t(v >> 24);
}

bool ReadN(TStream* s, void* b, int64_t n) { return n <= 0 || s->Read(b, n) == n; }

int DpiFromPPM(int32_t ppm, int system) {
  int d = Round(static_cast<double>(ppm) / 100.0 * 2.54);
  return d < 1 ? system : d;
}

constexpr TRGB kBlack{0, 0, 0};
const TRGB kWhite = CreateRGB(255, 255, 255);

// One colour channel of a bit-field pixel: its own mask, widened to 8 bits
// by replicating the high bits (so the channel's maximum becomes 255).
struct Channel {
  int shift = 0;  // position of the mask's lowest bit
  int width = 0;  // bits in the mask's lowest run
  uint8_t table[256] = {};
  void Init(uint32_t mask) {
    width = 0;
    shift = 0;
    if (!mask) return;
    while (!((mask >> shift) & 1u)) ++shift;
    width = algo::GetBitCount(mask);
    if (width <= 8) {
      int maxv = (1 << width) - 1;
      for (int v = 0; v <= maxv; ++v) {
        int r = 0;
        for (int pos = 8 - width;; pos -= width) {
          r |= pos >= 0 ? v << pos : v >> -pos;
          if (pos <= 0) break;
        }
        table[v] = static_cast<uint8_t>(r);
      }
    }
  }
  uint8_t Get(uint32_t pix) const {
    if (!width) return 0;
    uint64_t v = (static_cast<uint64_t>(pix) >> shift) & ((uint64_t(1) << width) - 1);
    return width <= 8 ? table[v] : static_cast<uint8_t>(v >> (width - 8));
  }
};

// What the pixel decoder needs to know of a device-independent bitmap.
struct Dib {
  int64_t width = 0;
  int64_t height = 0;  // always positive here
  bool topDown = false;
  int bits = 0;
  uint32_t compression = 0;  // 0 none, 1 RLE8, 2 RLE4, 3 bit fields
  uint32_t masks[3] = {0x7C00, 0x03E0, 0x001F};
  bool hasMasks = false;
  TRGB lut[256];  // palette padded with black: indices beyond the palette read as black
  int palCount = 0;
};

bool IsBlackWhite(const Dib& d, bool& invert) {
  if (d.bits != 1 || d.palCount < 2) return false;
  if (d.lut[0] == kBlack && d.lut[1] == kWhite) {
    invert = false;
    return true;
  }
  if (d.lut[0] == kWhite && d.lut[1] == kBlack) {
    invert = true;
    return true;
  }
  return false;
}

// Creates the target bitmap; false (with the reason) when it cannot be made.
bool PrepareBitmap(TBitmap* Bitmap, const Dib& d, TPixelFormat pf, TProgressRec& Progress) {
  try {
    Bitmap->SetSize(1, 1);
    Bitmap->SetPixelFormat(pf);
    Bitmap->SetSize(static_cast<int>(d.width), static_cast<int>(d.height));
  } catch (const std::exception&) {
    VXFail(Progress, "image too large");
    return false;
  }
  return true;
}

// Uncompressed rows (any depth); the stream stands at the first stored row.
void DecodeRows(TStream* S, TBitmap* B, const Dib& d, TProgressRec& Progress) {
  const int w = static_cast<int>(d.width), h = static_cast<int>(d.height);
  const int64_t rowLen = algo::BitmapRowLen64(d.width, d.bits);
  const int64_t need = (d.width * d.bits + 7) / 8;  // the last row may lack its padding
  bool invert = false;
  const bool mono = IsBlackWhite(d, invert);
  const bool direct = mono || d.bits == 24;
  std::vector<uint8_t> row(direct ? 0 : static_cast<size_t>(rowLen));
  std::vector<TRGB> lut16;
  Channel ch[3];
  if (d.bits == 16 || (d.bits == 32 && d.hasMasks))
    for (int c = 0; c < 3; ++c) ch[c].Init(d.masks[c]);
  if (d.bits == 16) {
    lut16.resize(65536);
    for (uint32_t p = 0; p < 65536; ++p) lut16[p] = CreateRGB(ch[0].Get(p), ch[1].Get(p), ch[2].Get(p));
  }
  Progress.Begin(h);
  for (int r = 0; r < h; ++r) {
    int y = d.topDown ? r : h - 1 - r;
    uint8_t* dst = B->Scanline(y);
    uint8_t* src = direct ? dst : row.data();
    int64_t got = S->Read(src, rowLen);
    if (got < need || (got < rowLen && r != h - 1)) {
      VXFail(Progress, "truncated");
      return;
    }
    auto* out = reinterpret_cast<TRGB*>(dst);
    switch (d.bits) {
      case 1:
        if (mono) {
          if (invert)
            for (int64_t i = 0; i < need; ++i) dst[i] = static_cast<uint8_t>(~dst[i]);
        } else {
          for (int x = 0; x < w; ++x) out[x] = d.lut[(src[x >> 3] >> (7 - (x & 7))) & 1];
        }
        break;
      case 4:
        for (int x = 0; x < w; ++x) out[x] = d.lut[(x & 1) ? src[x >> 1] & 15 : src[x >> 1] >> 4];
        break;
      case 8:
        for (int x = 0; x < w; ++x) out[x] = d.lut[src[x]];
        break;
      case 16:
        for (int x = 0; x < w; ++x) out[x] = lut16[GetLE16(src + 2 * x)];
        break;
      case 24:
        break;
      case 32:
        if (d.hasMasks) {
          for (int x = 0; x < w; ++x) {
            uint32_t p = GetLE32(src + 4 * x);
            out[x] = CreateRGB(ch[0].Get(p), ch[1].Get(p), ch[2].Get(p));
          }
        } else {
          for (int x = 0; x < w; ++x) {
            out[x].b = src[4 * x];
            out[x].g = src[4 * x + 1];
            out[x].r = src[4 * x + 2];
          }
        }
        break;
    }
    if (Progress.Step(r + 1)) return;
  }
}

// RLE8 / RLE4 over the buffered compressed bytes. Pixels that would fall
// outside the picture are dropped; a jump below the last row ends decoding.
void DecodeRle(const uint8_t* buf, size_t n, TBitmap* B, const Dib& d, TProgressRec& Progress) {
  const int64_t h = d.height;
  auto rowOf = [&](int64_t r) { return static_cast<int>(d.topDown ? r : h - 1 - r); };
  Progress.Begin(h);
  const algo::TRleWalkEnd e = algo::WalkRle(
      buf, n, d.width, h, d.compression == 2,
      [&](int64_t x, int64_t r, int idx) { reinterpret_cast<TRGB*>(B->Scanline(rowOf(r)))[x] = d.lut[idx]; },
      [&](int64_t r) { return !Progress.Step(r); });
  if (e.Stopped) return;
  // Data that ran out before the picture was complete is a truncated file;
  // a last row painted in full without its closing escape is accepted.
  const bool complete = e.EndCode && !e.Overrun;
  if (!complete && (e.Row < h - 1 || (e.Row == h - 1 && e.X < d.width))) VXFail(Progress, "truncated");
}

// Decodes the pixels of d from the stream into the bitmap. For RLE the
// compressed byte count limits what is read.
void DecodeDib(TStream* S, TBitmap* B, const Dib& d, int64_t rleBytes, TProgressRec& Progress) {
  bool invert = false;
  TPixelFormat pf = IsBlackWhite(d, invert) ? pf1bit : pf24bit;
  if (d.compression == 1 || d.compression == 2) {
    int64_t n = std::min<int64_t>(rleBytes, S->Remaining());
    if (n <= 0) {
      VXFail(Progress, "truncated");
      return;
    }
    // A few bytes of codes cannot stand for a huge picture: beyond this
    // ratio the file is refused before the bitmap is made.
    if (d.width * d.height > std::max<int64_t>(int64_t(1) << 24, n * 1024)) {
      VXFail(Progress, "RLE data too short for the picture size");
      return;
    }
    std::vector<uint8_t> buf(static_cast<size_t>(n));
    n = S->Read(buf.data(), n);
    if (!PrepareBitmap(B, d, pf, Progress)) return;
    DecodeRle(buf.data(), static_cast<size_t>(n), B, d, Progress);
    return;
  }
  // Uncompressed rows must all be there (the last one may lack its padding)
  // before the bitmap is made.
  const int64_t need = algo::BitmapRowLen64(d.width, d.bits) * (d.height - 1) + (d.width * d.bits + 7) / 8;
  if (need > S->Remaining()) {
    VXFail(Progress, "truncated");
    return;
  }
  if (!PrepareBitmap(B, d, pf, Progress)) return;
  DecodeRows(S, B, d, Progress);
}

// Size and depth checks shared by BMP and icon images.
bool CheckDib(const Dib& d, TProgressRec& Progress) {
  if (d.width <= 0 || d.height <= 0) return VXFail(Progress, "bad dimensions"), false;
  if (!VXPixelsAllowed(d.width, d.height))
    return VXFail(Progress, "image too large"), false;
  switch (d.bits) {
    case 1: case 4: case 8: case 16: case 24: case 32: break;
    default: return VXFail(Progress, "unsupported: BMP bit count"), false;
  }
  bool ok = d.compression == 0 || (d.compression == 1 && d.bits == 8) || (d.compression == 2 && d.bits == 4) ||
            (d.compression == 3 && (d.bits == 16 || d.bits == 32));
  if (!ok) return VXFail(Progress, "unsupported: BMP compression"), false;
  return true;
}

// Reads Count palette entries of EntrySize bytes into d and the record.
bool ReadPalette(TStream* S, Dib& d, int64_t Count, int EntrySize, TIOParamsVals& Params, TProgressRec& Progress) {
  if (Count <= 0) return true;
  if (Count > 256) return VXFail(Progress, "bad palette size"), false;
  std::vector<uint8_t> raw(static_cast<size_t>(Count * EntrySize));
  if (!ReadN(S, raw.data(), static_cast<int64_t>(raw.size()))) return VXFail(Progress, "truncated"), false;
  std::vector<TRGB> pal(static_cast<size_t>(Count));
  for (int64_t k = 0; k < Count; ++k) {
    const uint8_t* p = &raw[static_cast<size_t>(k * EntrySize)];
    pal[static_cast<size_t>(k)] = CreateRGB(p[2], p[1], p[0]);
    d.lut[k] = pal[static_cast<size_t>(k)];
  }
  d.palCount = static_cast<int>(Count);
  Params.SetColorMap(pal.data(), static_cast<int>(Count));
  return true;
}

void SetDepthParams(TIOParamsVals& Params, int bits) {
  switch (bits) {
    case 1: case 4: case 8: Params.BitsPerSample = bits; Params.SamplesPerPixel = 1; break;
    case 16: Params.BitsPerSample = 5; Params.SamplesPerPixel = 3; break;
    case 24: case 32: Params.BitsPerSample = 8; Params.SamplesPerPixel = 3; break;
    default: break;
  }
}

// An icon or cursor image at the current position (start of the file at Start).
// Transparent pixels of a decoded icon entry onto Colour: by the alpha byte
// of a 32-bit entry (unless every alpha is 0, as in entries made before icons
// had alpha), else by the AND mask after the colour rows. Rows that the
// stream does not hold in full are left as decoded.
// True when the AND mask after the colour rows marks any pixel transparent
// (only rows the stream holds in full are looked at).
bool IconMaskUsed(TStream* S, int64_t PixelStart, int w, int h, int Bits) {
  const int64_t xorRow = (int64_t(w) * Bits + 31) / 32 * 4;
  const int64_t andRow = (int64_t(w) + 31) / 32 * 4;
  const int64_t size = S->Size();
  std::vector<uint8_t> row(static_cast<size_t>(andRow));
  for (int y = 0; y < h; ++y) {
    const int64_t pos = PixelStart + h * xorRow + y * andRow;
    if (pos < 0 || pos > size - andRow) return false;
    S->SetPosition(pos);
    if (S->Read(row.data(), andRow) != andRow) return false;
    for (int x = 0; x < w; ++x)
      if (row[static_cast<size_t>(x) >> 3] & (0x80 >> (x & 7))) return true;
  }
  return false;
}

void FlattenIcon(TStream* S, TBitmap* B, int64_t PixelStart, int Bits, TRGB Colour) {
  const int w = B->Width(), h = B->Height();
  const int64_t xorRow = (int64_t(w) * Bits + 31) / 32 * 4;
  const int64_t andRow = (int64_t(w) + 31) / 32 * 4;
  const int64_t size = S->Size();
  std::vector<uint8_t> row;
  auto readRow = [&](int64_t pos, int64_t n) {
    if (pos < 0 || n <= 0 || pos > size - n) return false;
    S->SetPosition(pos);
    row.resize(static_cast<size_t>(n));
    return S->Read(row.data(), n) == n;
  };
  bool useAlpha = false;
  if (Bits == 32)
    for (int y = 0; y < h && !useAlpha && readRow(PixelStart + y * xorRow, xorRow); ++y)
      for (int x = 0; x < w; ++x)
        if (row[4 * static_cast<size_t>(x) + 3]) {
          useAlpha = true;
          break;
        }
  if (B->PixelFormat() != pf24bit) B->SetPixelFormat(pf24bit);
  for (int y = 0; y < h; ++y) {
    TRGB* px = reinterpret_cast<TRGB*>(B->Scanline(h - 1 - y));  // rows are stored bottom-up
    if (useAlpha) {
      if (!readRow(PixelStart + y * xorRow, xorRow)) break;
      for (int x = 0; x < w; ++x) {
        const int a = row[4 * static_cast<size_t>(x) + 3];
        auto mix = [a](int c, int bg) { return static_cast<uint8_t>((c * a + bg * (255 - a) + 127) / 255); };
        px[x] = CreateRGB(mix(px[x].r, Colour.r), mix(px[x].g, Colour.g), mix(px[x].b, Colour.b));
      }
    } else {
      if (!readRow(PixelStart + h * xorRow + y * andRow, andRow)) break;
      for (int x = 0; x < w; ++x)
        if (row[static_cast<size_t>(x) >> 3] & (0x80 >> (x & 7))) px[x] = Colour;
    }
  }
}

void ReadIconImage(TStream* S, TBitmap* B, TIOParamsVals& Params, bool Preview, TProgressRec& Progress, bool Cursor) {
  int64_t start = S->Position();
  uint8_t dir[6];
  if (!ReadN(S, dir, 6)) return VXFail(Progress, "truncated");
  if (!Cursor && dir[0] == 'B' && dir[1] == 'M') {
    S->SetPosition(start);
    BMPReadStream(S, B, S->Size() - start, Params, Progress, Preview);
    return;
  }
  // Icon and cursor directories differ only in the type word and in what two
  // entry fields mean (planes and bit count, or the hot spot), which the image
  // header repeats: either type is read under either name, as writers mix them.
  const unsigned type = GetLE16(dir + 2);
  if (GetLE16(dir) != 0 || (type != 1 && type != 2))
    return VXFail(Progress, Cursor ? "not a CUR file" : "not an ICO file");
  int count = GetLE16(dir + 4);
  int index = Cursor ? Params.CUR_ImageIndex : Params.ICO_ImageIndex;
  if (index < 0 || index >= count) return;
  if (S->Remaining() < int64_t(16) * (index + 1)) return VXFail(Progress, "truncated");
  S->Seek(int64_t(16) * index, soCurrent);
  uint8_t e[16];
  if (!ReadN(S, e, 16)) return VXFail(Progress, "truncated");
  int ew = e[0] ? e[0] : 256, eh = e[1] ? e[1] : 256;  // a size byte of 0 means 256
  Params.Width = ew;
  Params.Height = eh;
  Params.SamplesPerPixel = 1;
  if (Cursor && type == 2) {
    Params.CUR_XHotSpot = GetLE16(e + 4);
    Params.CUR_YHotSpot = GetLE16(e + 6);
  }
  uint32_t offset = GetLE32(e + 12);
  if (static_cast<int64_t>(offset) + 8 > S->Size() - start) return VXFail(Progress, "bad image offset");
  S->SetPosition(start + offset);
  if (IsPNGStream(S)) {
    // Entries stored as PNG (the usual form of large icons).
    ReadPNGStream(S, B, Params, Progress, Preview);
    return;
  }
  uint8_t h[40];
  if (!ReadN(S, h, 40)) return VXFail(Progress, "truncated");
  uint32_t hs = GetLE32(h);
  if (hs < 40 || hs > kMaxHeaderSize) return VXFail(Progress, "bad icon header");
  if (hs > 40) {
    if (S->Remaining() < hs - 40) return VXFail(Progress, "truncated");
    S->Seek(hs - 40, soCurrent);
  }
  TDibHeader hd;
  ParseDibHeader(h, 40, hd);
  Params.DpiX = DpiFromPPM(hd.XPelsPerMeter, gSystemDPIX);
  Params.DpiY = DpiFromPPM(hd.YPelsPerMeter, gSystemDPIY);
  int bits = 0;
  if (!Cursor) bits = GetLE16(e + 6);
  if (hd.Bits) bits = hd.Bits;
  int colours = e[2];
  if (!bits) bits = colours ? algo::NColToBitsPixel(colours) : 0;
  if (!bits) return VXFail(Progress, "icon depth unknown");
  Dib d;
  d.bits = bits;
  // The stored height covers the colour rows and the mask.
  int32_t hw = hd.Width, hh = hd.Height;
  d.width = hw > 0 ? hw : ew;
  d.height = hh > 1 ? hh / 2 : eh;
  if (hd.Compression != 0) return VXFail(Progress, "unsupported: compressed icon");
  if (!CheckDib(d, Progress)) return;
  Params.Width = static_cast<int>(d.width);
  Params.Height = static_cast<int>(d.height);
  if (bits <= 8) {
    // The palette follows the image's own header; the directory's colour
    // count is often wrong (0 for 256, 2 for a two-colour 4-bit image).
    uint32_t used = GetLE32(h + 32);
    int64_t n = (used > 0 && used <= (1u << bits)) ? used : (int64_t(1) << bits);
    Params.FreeColorMap();
    if (!ReadPalette(S, d, n, 4, Params, Progress)) return;
  } else {
    Params.FreeColorMap();
  }
  SetDepthParams(Params, bits);
  if (bits <= 8) Params.BitsPerSample = bits;
  // A 32-bit entry's fourth byte is its alpha, which the bitmap does not
  // keep; other entries mark transparent pixels in their mask.
  {
    const int64_t at = S->Position();
    Params.Alpha = bits == 32 ? ioALPHA_CHANNEL
                   : IconMaskUsed(S, at, static_cast<int>(d.width), static_cast<int>(d.height), bits)
                       ? ioALPHA_KEY
                       : ioALPHA_NONE;
    S->SetPosition(at);
  }
  if (Preview) return;
  TProgressRec quiet = Progress;  // icons report no progress
  quiet.ProgressEvent = nullptr;
  const int64_t pixelStart = S->Position();
  DecodeDib(S, B, d, 0, quiet);
  if (Params.FlattenTransparency && !Progress.IsAborting() && !B->Empty())
    FlattenIcon(S, B, pixelStart, bits, Params.FlattenColor);
}

bool TryIconDir(TStream* S, int Type) {
  int64_t pos = 0;
  bool ok = false;
  try {
    pos = S->Position();
    int64_t size = S->Size() - pos;
    if (size <= 22) return false;
    uint8_t dir[6];
    if (!ReadN(S, dir, 6) || GetLE16(dir) != 0 || GetLE16(dir + 2) != Type) {
      S->SetPosition(pos);
      return false;
    }
    int count = GetLE16(dir + 4);
    ok = 6 + int64_t(16) * count <= size;
    for (int k = 0; ok && k < count; ++k) {
      uint8_t e[16];
      if (!ReadN(S, e, 16)) {
        ok = false;
        break;
      }
      int64_t after = 6 + int64_t(16) * (k + 1);
      ok = e[3] == 0 && GetLE32(e + 8) != 0 && GetLE32(e + 12) >= after;
    }
    S->SetPosition(pos);
  } catch (const std::exception&) {
    try {
      S->SetPosition(pos);
    } catch (const std::exception&) {
    }
    return false;
  }
  return ok;
}

}  // namespace

// ============================================================== BMP reader

void BMPReadStream(TStream* Stream, TBitmap* Bitmap, int64_t BlockSize, TIOParamsVals& Params, TProgressRec& Progress,
                   bool Preview) {
  try {
    const int64_t start = Stream->Position();
    const int64_t avail = Stream->Size() - start;
    uint8_t fh[14] = {};
    if (!ReadN(Stream, fh, 14)) return VXFail(Progress, avail >= 2 && fh[0] == 'B' ? "truncated" : "not a BMP file");
    if (fh[0] != 'B' || fh[1] != 'M') return VXFail(Progress, "not a BMP file");
    uint32_t fileSize = GetLE32(fh + 2);
    if (fileSize > 0 && BlockSize < 1) BlockSize = fileSize;
    uint32_t dataOffset = GetLE32(fh + 10);
    uint8_t hsb[4];
    if (!ReadN(Stream, hsb, 4)) return VXFail(Progress, "truncated");
    uint32_t hs = GetLE32(hsb);
    Stream->Seek(-4, soCurrent);
    if (hs < 12 || (hs > 12 && hs < 16) || hs > kMaxHeaderSize) return VXFail(Progress, "bad BMP header size");
    if (static_cast<int64_t>(hs) > Stream->Remaining()) return VXFail(Progress, "truncated");
    Params.FreeColorMap();
    Dib d;
    uint8_t h[64] = {};
    ReadN(Stream, h, std::min<uint32_t>(64, hs));
    if (hs > 64) Stream->Seek(hs - 64, soCurrent);
    TDibHeader hd;
    ParseDibHeader(h, std::min<uint32_t>(64, hs), hd);
    if (hd.Core) {
      Params.BMP_Version = ioBMP_BMOS2V1;
      d.width = hd.Width;
      d.height = hd.Height;
      d.bits = hd.Bits;
      Params.DpiX = gSystemDPIX;
      Params.DpiY = gSystemDPIY;
      Params.Width = static_cast<int>(d.width);
      Params.Height = static_cast<int>(d.height);
      if (d.bits <= 8 && d.bits > 0 && !ReadPalette(Stream, d, int64_t(1) << d.bits, 3, Params, Progress)) return;
    } else {
      Params.BMP_Version = hs == 40 ? ioBMP_BM3 : hs == 64 ? ioBMP_BMOS2V2 : ioBMP_BM;
      int32_t w = hd.Width, ht = hd.Height;
      d.width = w;
      // A negative height stores the rows top row first.
      d.topDown = ht < 0;
      d.height = ht < 0 ? -static_cast<int64_t>(ht) : ht;
      d.bits = hd.Bits;
      d.compression = hd.Compression;
      Params.Width = w;
      Params.Height = static_cast<int>(std::min<int64_t>(d.height, INT32_MAX));
      Params.DpiX = DpiFromPPM(hd.XPelsPerMeter, gSystemDPIX);
      Params.DpiY = DpiFromPPM(hd.YPelsPerMeter, gSystemDPIY);
      uint32_t used = hd.ClrUsed;
      if (d.compression == 3 || d.compression == 6) {
        if (d.compression == 6) d.compression = 3;  // alpha bit fields: the alpha mask is not used
        d.hasMasks = true;
        // Headers of 52 bytes and more hold the masks themselves; the plain
        // 40-byte header is followed by them.
        if (hs >= 52) {
          for (int c = 0; c < 3; ++c) d.masks[c] = hd.Masks[c];
        } else {
          uint8_t m[12];
          if (!ReadN(Stream, m, 12)) return VXFail(Progress, "truncated");
          for (int c = 0; c < 3; ++c) d.masks[c] = GetLE32(m + 4 * c);
        }
      }
      if (d.bits <= 8 && d.bits > 0) {
        if (used == 0) used = 1u << d.bits;
        if (used > 256) return VXFail(Progress, "bad palette size");
        if (!ReadPalette(Stream, d, used, 4, Params, Progress)) return;
      }
      // Deeper pictures may list colours for display only; they are not read.
    }
    Params.BMP_Compression = (d.compression == 1 || d.compression == 2) ? ioBMP_RLE : ioBMP_UNCOMPRESSED;
    SetDepthParams(Params, d.bits);
    if (!CheckDib(d, Progress)) return;
    if (dataOffset > 0) {
      if (static_cast<int64_t>(dataOffset) >= avail) return VXFail(Progress, "bad pixel data offset");
      Stream->SetPosition(start + dataOffset);
    }
    int64_t rleBytes = Stream->Remaining();
    if (BlockSize > 0) rleBytes = std::min(rleBytes, BlockSize - (Stream->Position() - start));
    if (Preview) return;
    DecodeDib(Stream, Bitmap, d, rleBytes, Progress);
  } catch (const std::exception&) {
    VXFail(Progress, "read error");
  }
}

void ICOReadStream(TStream* Stream, TBitmap* Bitmap, TIOParamsVals& Params, bool Preview, TProgressRec& Progress) {
  try {
    ReadIconImage(Stream, Bitmap, Params, Preview, Progress, false);
  } catch (const std::exception&) {
    VXFail(Progress, "read error");
  }
}

void CURReadStream(TStream* Stream, TBitmap* Bitmap, TIOParamsVals& Params, bool Preview, TProgressRec& Progress) {
  try {
    ReadIconImage(Stream, Bitmap, Params, Preview, Progress, true);
  } catch (const std::exception&) {
    VXFail(Progress, "read error");
  }
}

bool ICOTryStream(TStream* Stream) { return TryIconDir(Stream, 1); }
bool CURTryStream(TStream* Stream) { return TryIconDir(Stream, 2); }

// ============================================================== BMP writer

namespace {

// One row of indices as RLE8 / RLE4 codes, ending with the end-of-row escape.
void EncodeRleRow(const uint8_t* idx, int n, bool rle4, std::vector<uint8_t>& out) {
  auto flush = [&](int s, int e) {
    int len = e - s;
    if (len <= 0) return;
    if (len == 1) {
      out.push_back(1);
      out.push_back(rle4 ? static_cast<uint8_t>(idx[s] << 4) : idx[s]);
    } else if (len == 2) {
      if (rle4) {
        out.push_back(2);
        out.push_back(static_cast<uint8_t>(idx[s] << 4 | idx[s + 1]));
      } else {
        out.push_back(1);
        out.push_back(idx[s]);
        out.push_back(1);
        out.push_back(idx[s + 1]);
      }
    } else {
      out.push_back(0);
      out.push_back(static_cast<uint8_t>(len));
      int bytes = 0;
      if (rle4) {
        for (int k = 0; k < len; k += 2, ++bytes)
          out.push_back(static_cast<uint8_t>(idx[s + k] << 4 | (k + 1 < len ? idx[s + k + 1] : 0)));
      } else {
        out.insert(out.end(), idx + s, idx + e);
        bytes = len;
      }
      if (bytes & 1) out.push_back(0);
    }
  };
  int start = 0, pos = 0;
  while (pos < n) {
    if (pos - start >= 255) {
      flush(start, pos);
      start = pos;
    }
    if (pos + 1 < n && idx[pos] == idx[pos + 1]) {
      flush(start, pos);
      int run = 2;
      while (pos + run < n && run < 255 && idx[pos + run] == idx[pos]) ++run;
      out.push_back(static_cast<uint8_t>(run));
      out.push_back(rle4 ? static_cast<uint8_t>(idx[pos] << 4 | idx[pos]) : idx[pos]);
      pos += run;
      start = pos;
    } else {
      ++pos;
    }
  }
  flush(start, pos);
  out.push_back(0);
  out.push_back(0);
}

}  // namespace

void BMPWriteStream(TStream* Stream, TBitmap* Bitmap, TIOParamsVals& Params, TProgressRec& Progress) {
  const int w = Bitmap->Width(), h = Bitmap->Height();
  int bits = (Params.BitsPerSample == 1 || Params.BitsPerSample == 4) ? Params.BitsPerSample
             : Params.SamplesPerPixel == 1                            ? 8
                                                                      : 24;
  const bool core = Params.BMP_Version == ioBMP_BMOS2V1;
  if (core && (w > 65535 || h > 65535)) return VXFail(Progress, "too large for an OS/2 1.x header");
  const bool rle = !core && Params.BMP_Compression == ioBMP_RLE && (bits == 4 || bits == 8);
  const uint32_t hs = core ? 12 : Params.BMP_Version == ioBMP_BMOS2V2 ? 64 : 40;
  const int64_t start = Stream->Position();

  uint8_t fh[14] = {'B', 'M'};
  Stream->WriteBuffer(fh, 14);
  const int64_t infoPos = Stream->Position();
  uint8_t ih[64] = {};
  P32(ih, hs);
  if (core) {
    PutLE16(ih + 4, static_cast<uint32_t>(w));
    PutLE16(ih + 6, static_cast<uint32_t>(h));
    PutLE16(ih + 8, 1);
  } else {
    P32(ih + 4, static_cast<uint32_t>(w));
    P32(ih + 8, static_cast<uint32_t>(h));
    PutLE16(ih + 12, 1);
    P32(ih + 16, rle ? (bits == 4 ? 2u : 1u) : 0u);
    P32(ih + 24, static_cast<uint32_t>(Round(Params.DpiX / 2.54 * 100)));
    P32(ih + 28, static_cast<uint32_t>(Round(Params.DpiY / 2.54 * 100)));
    P32(ih + 32, bits <= 8 ? 1u << bits : 0u);
    P32(ih + 36, 1u << bits);
  }
  Stream->WriteBuffer(ih, hs);

  auto writePalette = [&](const TRGB* pal, int n) {
    const int es = core ? 3 : 4;
    std::vector<uint8_t> raw(static_cast<size_t>(n * es), 0);
    for (int k = 0; k < n; ++k) {
      raw[static_cast<size_t>(k * es)] = pal[k].b;
      raw[static_cast<size_t>(k * es + 1)] = pal[k].g;
      raw[static_cast<size_t>(k * es + 2)] = pal[k].r;
    }
    Stream->WriteBuffer(raw.data(), static_cast<int64_t>(raw.size()));
    Params.SetColorMap(pal, n);
  };

  Progress.Begin(h);
  const int64_t rowLen = algo::BitmapRowLen64(w, bits);
  std::unique_ptr<TBitmap> tmp;
  TBitmap* src = Bitmap;
  int64_t pixelStart = 0;

  if (bits == 4 || bits == 8) {
    if (Bitmap->PixelFormat() != pf24bit) {
      tmp = std::make_unique<TBitmap>();
      tmp->Assign(Bitmap);
      tmp->SetPixelFormat(pf24bit);
      src = tmp.get();
    }
    const int n = 1 << bits;
    TRGB pal[256];  // unused entries stay zero
    TVXQuantizer q(src, pal, 0, n);
    for (int k = std::max(0, std::min(q.ColorCount(), n)); k < n; ++k) pal[k] = TRGB{};
    writePalette(pal, n);
    pixelStart = Stream->Position();
    std::vector<uint8_t> idx(static_cast<size_t>(w) + 1), out;
    std::vector<uint8_t> row(static_cast<size_t>(rowLen));
    for (int k = 0; k < h; ++k) {
      int y = h - 1 - k;
      const TRGB* p = reinterpret_cast<const TRGB*>(src->Scanline(y));
      TRGB last{};
      int lastIdx = -1;
      for (int x = 0; x < w; ++x) {
        if (lastIdx < 0 || !(p[x] == last)) {
          last = p[x];
          lastIdx = q.GetRGBIndex(last);
          lastIdx = std::clamp(lastIdx, 0, n - 1);
        }
        idx[static_cast<size_t>(x)] = static_cast<uint8_t>(lastIdx);
      }
      if (rle) {
        out.clear();
        EncodeRleRow(idx.data(), w, bits == 4, out);
        Stream->WriteBuffer(out.data(), static_cast<int64_t>(out.size()));
      } else {
        std::fill(row.begin(), row.end(), 0);
        if (bits == 8)
          std::memcpy(row.data(), idx.data(), static_cast<size_t>(w));
        else
          for (int x = 0; x < w; ++x) row[static_cast<size_t>(x >> 1)] |= static_cast<uint8_t>((x & 1) ? idx[x] : idx[x] << 4);
        Stream->WriteBuffer(row.data(), rowLen);
      }
      if (Progress.Step(k + 1)) break;
    }
    if (rle && !Progress.IsAborting()) {
      const uint8_t eob[2] = {0, 1};
      Stream->WriteBuffer(eob, 2);
    }
  } else if (bits == 1) {
    TRGB pal[2] = {kBlack, kWhite};
    if ((tmp = algo::OneBitForWriting(Bitmap, pal[0], pal[1]))) src = tmp.get();
    writePalette(pal, 2);
    pixelStart = Stream->Position();
    for (int k = 0; k < h; ++k) {
      Stream->WriteBuffer(src->Scanline(h - 1 - k), rowLen);
      if (Progress.Step(k + 1)) break;
    }
  } else {
    Params.FreeColorMap();
    if (Bitmap->PixelFormat() != pf24bit) {
      tmp = std::make_unique<TBitmap>();
      tmp->Assign(Bitmap);
      tmp->SetPixelFormat(pf24bit);
      src = tmp.get();
    }
    pixelStart = Stream->Position();
    for (int k = 0; k < h; ++k) {
      Stream->WriteBuffer(src->Scanline(h - 1 - k), rowLen);
      if (Progress.Step(k + 1)) break;
    }
  }
  if (Progress.IsAborting()) return;

  const int64_t end = Stream->Position();
  P32(fh + 2, static_cast<uint32_t>(end - start));
  P32(fh + 10, static_cast<uint32_t>(pixelStart - start));
  Stream->SetPosition(start);
  Stream->WriteBuffer(fh, 14);
  if (core) {
    PutLE16(ih + 10, static_cast<uint32_t>(bits));
  } else {
    PutLE16(ih + 14, static_cast<uint32_t>(bits));
    P32(ih + 20, static_cast<uint32_t>(end - pixelStart));
  }
  Stream->SetPosition(infoPos);
  Stream->WriteBuffer(ih, hs);
  Stream->SetPosition(end);
}

}  // namespace vx
