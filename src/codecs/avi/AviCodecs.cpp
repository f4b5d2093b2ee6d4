/*
 * Converts video frames between their stored form and bitmaps. TFrameDecoder::Init checks the
 * stream's format block and picks a frame kind; Decode then turns a frame into a DIB, a 40-byte
 * header with optional masks and colour table followed by pixels, which DibToBitmap can load into
 * a bitmap. Init must succeed before Decode, and run-length frames must come in order because they
 * draw on a canvas kept from the frame before. For writing, TPaletteMapper::Start takes a palette
 * from the first picture, Map turns pictures into indices with it, and EncodeRle8 packs such
 * indices; PackRows lays out pixels without a palette.
 */
#include <vexora/codecs/avi/AviCodecs.h>
#include <vexora/platform/core/ByteOrder.h>


#include <cstring>
#include <unordered_map>

#include <vexora/imaging/NeuQuant.h>
#include <vexora/codecs/IOParams.h>
#include <vexora/codecs/jpeg/JpegCodec.h>
#include <vexora/platform/core/Streams.h>
#include <vexora/imaging/DibDecode.h>
#include <vexora/imaging/RleWalk.h>
#include <vexora/platform/graphics/PixelLimit.h>

namespace vx::avi {

namespace {


// Packed video layouts the DIB decoder understands, with their bits per pixel.
struct TYuvLayout {
  uint32_t fcc;
  // An average over the whole frame, planes included. Init multiplies it by the pixel count, so
  // 320 x 240 at 12 bits needs 115200 bytes.
  int bits;
};
constexpr TYuvLayout kYuvLayouts[] = {
    {FCC('I', '4', '2', '0'), 12}, {FCC('I', 'Y', 'U', 'V'), 12}, {FCC('Y', 'V', '1', '2'), 12},
    {FCC('Y', 'V', 'U', '9'), 9},  {FCC('Y', 'U', 'Y', '2'), 16}, {FCC('Y', 'U', 'N', 'V'), 16},
    {FCC('U', 'Y', 'V', 'Y'), 16}, {FCC('U', 'Y', 'N', 'V'), 16}, {FCC('c', 'y', 'u', 'v'), 16},
    {FCC('Y', 'V', 'Y', 'U'), 16}, {FCC('Y', '2', '1', '1'), 8},  {FCC('I', 'Y', 'U', '1'), 12},
    {FCC('I', 'Y', 'U', '2'), 24}, {FCC('Y', '4', '1', 'P'), 12}, {FCC('C', 'L', 'J', 'R'), 8},
};

}  // namespace

// The first character sits in the lowest byte, so 0x47504A4D reads "MJPG". Bytes outside printable
// ASCII become '?', which keeps error messages readable.
std::string FccText(uint32_t fcc) {
  std::string s;
  for (int k = 0; k < 4; ++k) {
    const char c = static_cast<char>((fcc >> (8 * k)) & 0xFF);
    s += (c >= 32 && c < 127) ? c : '?';
  }
  return s;
}

// Milliseconds per frame, rounded down: Rate 30000 with Scale 1001 gives 33. A zero Rate counts as
// one second instead of dividing by zero, and the 64-bit product cannot overflow before the result
// is capped.
int AviFrameDelay(uint32_t Rate, uint32_t Scale) {
  if (Rate == 0) return 1000;
  const uint64_t d = uint64_t(1000) * Scale / Rate;
  return d > INT32_MAX ? INT32_MAX : static_cast<int>(d);
}

void AviRateOfDelay(int DelayMs, uint32_t& Rate, uint32_t& Scale) {
  const int d = DelayMs < 1 ? 1 : DelayMs;
  if (d <= 1000) {
    Rate = static_cast<uint32_t>(1000 / d);
    Scale = 1;
  } else {
    // Above one second 1000 / d would truncate to 0, so the delay moves into Scale: 2500 ms
    // becomes 1000 / 2500, which AviFrameDelay turns back into 2500.
    Rate = 1000;
    Scale = static_cast<uint32_t>(d);
  }
}

// Rows are padded to a multiple of four bytes: 5 pixels at 24 bits are 120 bits, rounded up to
// 128, so 16 bytes.
uint64_t DibRowLen(int64_t Width, int Bits) {
  return ((static_cast<uint64_t>(Width) * static_cast<uint64_t>(Bits) + 31) / 32) * 4;
}

// Accepts only headers of 40 bytes or more that lie wholly inside the n bytes, so callers can use
// HeaderSize as an offset without reading past the end.
bool ParseDibInfo(const uint8_t* p, size_t n, TDibHeader& I) {
  return n >= 40 && ParseDibHeader(p, n, I) && I.HeaderSize >= 40 && I.HeaderSize <= n;
}

// ------------------------------------------------------------------ decoder

bool TFrameDecoder::Init(const uint8_t* Format, size_t Size, std::string& Error) {
  // Until a kind is chosen below, the decoder counts as unsupported, so a failed Init cannot leave
  // the previous stream's kind active.
  FKind = kNone;
  FCanvas.clear();
  if (!ParseDibInfo(Format, Size, FInfo)) {
    Error = "the video format is not a bitmap header";
    return false;
  }
  // Negative heights mean the top row comes first. Widening before the negation keeps the smallest
  // 32-bit value from overflowing.
  const int64_t h = FInfo.Height < 0 ? -static_cast<int64_t>(FInfo.Height) : FInfo.Height;
  if (FInfo.Width <= 0 || h == 0 || FInfo.Width > kMaxSide || h > kMaxSide ||
      !VXPixelsAllowed(FInfo.Width, h)) {
    Error = "the video frame size " + std::to_string(FInfo.Width) + " x " + std::to_string(FInfo.Height) +
            " is not usable";
    return false;
  }
  const uint32_t c = FInfo.Compression;
  const int b = FInfo.Bits;
  // Masks sit right after a 40-byte header or inside a longer one: the same bytes.
  size_t tableAt = FInfo.HeaderSize;
  FMasks.clear();
  if (c == kBI_BITFIELDS) {
    if (Size < 52) {
      Error = "the video format lacks its colour masks";
      return false;
    }
    FMasks.assign(Format + 40, Format + 52);
    // Masks behind a 40-byte header push the colour table back by 12 bytes; in a longer header
    // they are already counted in HeaderSize.
    if (FInfo.HeaderSize == 40) tableAt = 52;
  }
  FTable.clear();
  if (b <= 8 && b > 0) {
    // A ClrUsed of 0 means the full table, 256 entries at 8 bits. The count is then cut to what
    // the depth can address and to what the block really holds, so a short block yields a short
    // table.
    uint64_t entries = FInfo.ClrUsed ? FInfo.ClrUsed : (uint64_t(1) << b);
    if (entries > (uint64_t(1) << b)) entries = uint64_t(1) << b;
    const uint64_t avail = Size > tableAt ? (Size - tableAt) / 4 : 0;
    if (entries > avail) entries = avail;
    FTable.assign(Format + tableAt, Format + tableAt + 4 * entries);
    for (size_t k = 3; k < FTable.size(); k += 4) FTable[k] = 0;
    if (FTable.empty() && b == 1) {
      // A two-colour stream without a table: black and white.
      FTable = {0, 0, 0, 0, 255, 255, 255, 0};
    }
  }
  const uint64_t rows = static_cast<uint64_t>(h);
  if ((c == kBI_RGB && (b == 1 || b == 4 || b == 8 || b == 16 || b == 24 || b == 32)) ||
      (c == kBI_BITFIELDS && (b == 16 || b == 32))) {
    FKind = kRaw;
    FFrameBytes = DibRowLen(FInfo.Width, b) * rows;
  } else if ((c == kBI_RLE8 && b == 8) || (c == kBI_RLE4 && b == 4)) {
    if (FInfo.Height < 0) {
      Error = "run-length frames cannot be stored top row first";
      return false;
    }
    FKind = kRle;
    FFrameBytes = 0;
  } else if (c == kMJPG || c == FCC('m', 'j', 'p', 'g') || c == FCC('J', 'P', 'E', 'G') ||
             c == FCC('j', 'p', 'e', 'g')) {
    FKind = kJpeg;
  } else {
    // A code found in no row leaves kNone, yet Init still returns true; Decode then reports the
    // codec by name.
    for (const auto& y : kYuvLayouts) {
      if (y.fcc == c) {
        FKind = kYuv;
        FFrameBytes = (static_cast<uint64_t>(FInfo.Width) * rows * static_cast<uint64_t>(y.bits) + 7) / 8;
      }
    }
  }
  return true;
}

std::string TFrameDecoder::CodecName() const {
  switch (FInfo.Compression) {
    case kBI_RGB: return "uncompressed";
    case kBI_RLE8: return "RLE8";
    case kBI_RLE4: return "RLE4";
    case kBI_BITFIELDS: return "uncompressed (bit fields)";
    default: return FccText(FInfo.Compression);
  }
}

// Starts Dib afresh with a 40-byte header and Extra (masks, table) right behind it; the caller
// appends the pixels. Extra must not point into Dib, which is overwritten first. An image size
// beyond 32 bits is written as 0.
void TFrameDecoder::PutHeader(TBytes& Dib, int Bits, uint32_t Compression, int32_t Height, uint64_t ImageSize,
                              const uint8_t* Extra, size_t ExtraSize, uint32_t ClrUsed) const {
  Dib.assign(40 + ExtraSize, 0);
  uint8_t* p = Dib.data();
  PutLE32(p, 40);
  PutLE32(p + 4, static_cast<uint32_t>(FInfo.Width));
  PutLE32(p + 8, static_cast<uint32_t>(Height));
  PutLE16(p + 12, 1);
  PutLE16(p + 14, static_cast<uint32_t>(Bits));
  PutLE32(p + 16, Compression);
  PutLE32(p + 20, ImageSize > UINT32_MAX ? 0 : static_cast<uint32_t>(ImageSize));
  PutLE32(p + 32, ClrUsed);
  if (ExtraSize) std::memcpy(p + 40, Extra, ExtraSize);
}

void TFrameDecoder::PrepareRaw(TBytes& Dib) const {
  if (FKind == kYuv) {
    PutHeader(Dib, FInfo.Bits, FInfo.Compression, FInfo.Height, FFrameBytes, nullptr, 0, 0);
    return;
  }
  // Masks come before the table, the order a 40-byte header requires. Both are read anew for each
  // frame, so a ChangePalette call shows from the next frame on. The signed height is passed
  // through, keeping the row order of the stream.
  TBytes extra = FMasks;
  extra.insert(extra.end(), FTable.begin(), FTable.end());
  PutHeader(Dib, FInfo.Bits, FInfo.Compression, FInfo.Height, FFrameBytes, extra.data(), extra.size(),
            static_cast<uint32_t>(FTable.size() / 4));
}

// An empty canvas no longer matches the picture size, so the next run-length frame starts from
// index 0 everywhere rather than from old pixels.
void TFrameDecoder::ResetDelta() { FCanvas.clear(); }

// Data holds the first index, a count (0 stands for 256), two bytes not read here, then four bytes
// per entry. The count is cut to what Size covers, so 12 bytes give at most two entries, and
// entries beyond the table are dropped. Streams without a table are left alone.
void TFrameDecoder::ChangePalette(const uint8_t* Data, size_t Size) {
  if (Size < 4 || FTable.empty()) return;
  const size_t first = Data[0];
  size_t count = Data[1] ? Data[1] : 256;
  if (count > (Size - 4) / 4) count = (Size - 4) / 4;
  for (size_t k = 0; k < count; ++k) {
    const size_t at = (first + k) * 4;
    if (at + 4 > FTable.size()) break;
    const uint8_t* e = Data + 4 + 4 * k;  // red, green, blue, flags
    FTable[at] = e[2];
    FTable[at + 1] = e[1];
    FTable[at + 2] = e[0];
  }
}

bool TFrameDecoder::Decode(const uint8_t* Data, size_t Size, TBytes& Dib, std::string& Error) {
  const int w = FInfo.Width;
  const int h = FInfo.Height < 0 ? -FInfo.Height : FInfo.Height;
  switch (FKind) {
    case kNone:
      Error = "video codec " + CodecName() + " is not supported";
      return false;
    case kRaw:
    case kYuv: {
      PrepareRaw(Dib);
      const size_t at = Dib.size();
      // Surplus bytes after the frame are ignored.
      if (Size >= FFrameBytes) {
        Dib.insert(Dib.end(), Data, Data + FFrameBytes);
        return true;
      }
      // Some writers drop the row padding of uncompressed frames.
      const uint64_t tight = (static_cast<uint64_t>(w) * static_cast<uint64_t>(FInfo.Bits) + 7) / 8;
      // At 24 bits a 5-pixel row takes 15 bytes tight and 16 padded. Only an exact total is
      // accepted, so a truncated frame is not mistaken for an unpadded one. The zero-filled resize
      // supplies the missing padding.
      if (FKind == kRaw && tight * static_cast<uint64_t>(h) == Size) {
        const uint64_t rowLen = DibRowLen(w, FInfo.Bits);
        Dib.resize(at + FFrameBytes, 0);
        for (int r = 0; r < h; ++r) std::memcpy(Dib.data() + at + rowLen * r, Data + tight * r, tight);
        return true;
      }
      Error = "frame holds " + std::to_string(Size) + " bytes, " + std::to_string(FFrameBytes) + " needed";
      return false;
    }
    case kRle: {
      const bool four = FInfo.Bits == 4;
      const size_t pixels = static_cast<size_t>(w) * static_cast<size_t>(h);
      // The canvas holds one index per pixel, bottom row first, and survives between frames:
      // pixels that a frame's codes skip keep their earlier value.
      if (FCanvas.size() != pixels) FCanvas.assign(pixels, 0);
      // BMP run-length rules; every step consumes input, pixels off the
      // picture are dropped, and the data may end without its end code.
      uint8_t* cv = FCanvas.data();
      algo::WalkRle(Data, Size, w, h, four, [&](int64_t x, int64_t r, int v) {
        cv[static_cast<size_t>(r) * static_cast<size_t>(w) + static_cast<size_t>(x)] = static_cast<uint8_t>(v);
      });
      const uint64_t rowLen = DibRowLen(w, FInfo.Bits);
      // The expanded frame is described as uncompressed with a positive height, matching the
      // canvas's bottom-up rows.
      PutHeader(Dib, FInfo.Bits, kBI_RGB, h, rowLen * h, FTable.data(), FTable.size(),
                static_cast<uint32_t>(FTable.size() / 4));
      const size_t at = Dib.size();
      Dib.resize(at + rowLen * static_cast<uint64_t>(h), 0);
      for (int y = 0; y < h; ++y) {
        const uint8_t* s = cv + static_cast<size_t>(y) * static_cast<size_t>(w);
        uint8_t* d = Dib.data() + at + rowLen * static_cast<uint64_t>(y);
        if (four) {
          // The even pixel takes the high half of the byte: indices 1, 2, 3 become 0x12 0x30. The
          // OR relies on the zeros from the resize.
          for (int k = 0; k < w; ++k) d[k >> 1] |= static_cast<uint8_t>((s[k] & 15) << ((k & 1) ? 0 : 4));
        } else {
          std::memcpy(d, s, static_cast<size_t>(w));
        }
      }
      return true;
    }
    case kJpeg: {
      TReadOnlyMemoryStream ms(Data, Size);
      TBitmap& bmp = FPicture;
      TIOParamsVals params;
      params.JPEG_Scale = ioJPEG_FULLSIZE;
      bool aborting = false;
      TProgressRec pr;
      pr.Aborting = &aborting;
      try {
        // The picture's size is checked before its pixels are allocated.
        ReadJPegStream(&ms, &bmp, params, pr, true);
        const uint64_t px = static_cast<uint64_t>(imax(params.Width, 0)) * static_cast<uint64_t>(imax(params.Height, 0));
        const uint64_t own = static_cast<uint64_t>(w) * static_cast<uint64_t>(h);
        if (aborting) {
          Error = "motion-JPEG frame cannot be decoded";
          return false;
        }
        // The frame may differ from the size in the stream header, but only within limits: for a
        // 640 x 480 stream up to 4 * 307200 + 1048576 = 2277376 pixels.
        if (params.Width > kMaxSide || params.Height > kMaxSide || px > 4 * own + (uint64_t(1) << 20)) {
          Error = "motion-JPEG frame of an unusable size";
          return false;
        }
        // The size pass has moved the stream, so the full decode must start again at the first
        // byte.
        ms.SetPosition(0);
        ReadJPegStream(&ms, &bmp, params, pr, false);
      } catch (const std::exception&) {
        // Exceptions from the reader end here and become an ordinary decode failure for this
        // frame.
        aborting = true;
      }
      if (aborting || bmp.Empty()) {
        Error = "motion-JPEG frame cannot be decoded";
        return false;
      }
      // Rows go straight from the decoded picture into the block, bottom row first.
      const int bits = bmp.PixelFormat() == pf1bit ? 1 : 24;
      const int bw_ = bmp.Width(), bh = bmp.Height();
      const size_t rowLen = static_cast<size_t>(DibRowLen(bw_, bits));
      const size_t table = bits == 1 ? 8 : 0;
      // Dib may still hold an earlier frame, and resize does not clear old bytes; that is why the
      // header and the row padding are zeroed explicitly below. The zeroed compression field means
      // uncompressed.
      Dib.resize(40 + table + rowLen * static_cast<size_t>(bh));
      uint8_t* p = Dib.data();
      std::memset(p, 0, 40);
      PutLE32(p, 40);
      PutLE32(p + 4, static_cast<uint32_t>(bw_));
      PutLE32(p + 8, static_cast<uint32_t>(bh));
      PutLE16(p + 12, 1);
      PutLE16(p + 14, static_cast<uint32_t>(bits));
      PutLE32(p + 20, static_cast<uint32_t>(rowLen * static_cast<size_t>(bh)));
      if (bits == 1) {
        static const uint8_t bw[8] = {0, 0, 0, 0, 255, 255, 255, 0};
        PutLE32(p + 32, 2);
        std::memcpy(p + 40, bw, 8);
      }
      const size_t n = std::min(rowLen, bmp.RowLen());
      for (int y = 0; y < bh; ++y) {
        uint8_t* d = p + 40 + table + rowLen * static_cast<size_t>(bh - 1 - y);
        std::memcpy(d, bmp.Scanline(y), n);
        if (n < rowLen) std::memset(d + n, 0, rowLen - n);
      }
      return true;
    }
  }
  return false;
}

// Loads a DIB into Bitmap; false for a null bitmap or when the copy reports a depth of 0.
bool DibToBitmap(const uint8_t* Dib, size_t Size, TBitmap* Bitmap) {
  if (!Bitmap) return false;
  const int bits = algo::CopyDIB2Bitmap(Dib, Size, Bitmap);
  if (bits == 0) return false;
  TDibHeader info;
  if (bits == 1 && ParseDibInfo(Dib, Size, info) && info.Compression == kBI_RGB && Size >= info.HeaderSize + 8) {
    const uint8_t* t = Dib + info.HeaderSize;
    // In one-bit bitmaps here a 0 bit is black. Table entries are stored blue, green, red, so if
    // entry 0 is the lighter one, as in a white-then-black table, all bits are inverted.
    if (GreyLevel(t[2], t[1], t[0]) > GreyLevel(t[6], t[5], t[4])) {
      for (int y = 0; y < Bitmap->Height(); ++y) {
        uint8_t* r = Bitmap->Scanline(y);
        for (size_t x = 0; x < Bitmap->RowLen(); ++x) r[x] = static_cast<uint8_t>(~r[x]);
      }
    }
  }
  return true;
}

// --------------------------------------------------------------- compressors

void EncodeRle8(const uint8_t* Indices, int W, int H, size_t RowLen, TBytes& Out) {
  // Expects W indices per row, rows RowLen bytes apart, in the order they are to be stored. A
  // final row 5 5 5 7 8 9 becomes 3 5, then 0 3 7 8 9 0, then 0 1.
  Out.clear();
  Out.reserve(static_cast<size_t>(W) * static_cast<size_t>(H) / 2 + 2 * static_cast<size_t>(H) + 2);
  for (int y = 0; y < H; ++y) {
    const uint8_t* s = Indices + RowLen * static_cast<size_t>(y);
    int i = 0;
    while (i < W) {
      int run = 1;
      while (i + run < W && run < 255 && s[i + run] == s[i]) ++run;
      if (run >= 2) {
        Out.push_back(static_cast<uint8_t>(run));
        Out.push_back(s[i]);
        i += run;
        continue;
      }
      // A literal stretch up to the next run of three or more.
      int n = 1;
      while (i + n < W && n < 255) {
        if (i + n + 2 < W && s[i + n] == s[i + n + 1] && s[i + n] == s[i + n + 2]) break;
        ++n;
      }
      // After a zero byte the counts 0, 1 and 2 are control codes, so one or two literals must be
      // written as runs of length 1. Longer stretches are padded to an even byte count.
      if (n >= 3) {
        Out.push_back(0);
        Out.push_back(static_cast<uint8_t>(n));
        Out.insert(Out.end(), s + i, s + i + n);
        if (n & 1) Out.push_back(0);
      } else {
        for (int k = 0; k < n; ++k) {
          Out.push_back(1);
          Out.push_back(s[i + k]);
        }
      }
      i += n;
    }
    Out.push_back(0);
    // 0 0 ends a row and 0 1 ends the picture, so the last row gets only the latter.
    Out.push_back(y + 1 < H ? 0 : 1);
  }
  if (H == 0) {
    Out.push_back(0);
    Out.push_back(1);
  }
}

// Copies the rows bottom first with DIB padding, as one-bit or 24-bit pixels; the initial zero
// fill leaves padding bytes defined.
void PackRows(TBitmap* B, TBytes& Out) {
  const int w = B->Width(), h = B->Height();
  const int bits = B->PixelFormat() == pf1bit ? 1 : 24;
  const size_t rowLen = static_cast<size_t>(DibRowLen(w, bits));
  Out.assign(rowLen * static_cast<size_t>(h), 0);
  const size_t n = std::min(rowLen, B->RowLen());
  for (int y = 0; y < h; ++y) std::memcpy(Out.data() + rowLen * static_cast<size_t>(h - 1 - y), B->Scanline(y), n);
}

static inline uint32_t Key(const TRGB& c) { return c.b | (c.g << 8) | (static_cast<uint32_t>(c.r) << 16); }

// Sets the palette for a new stream and drops the lookup table, which Find rebuilds on its first
// call. Up to 256 distinct colours are kept exactly, in order of first appearance; the 257th stops
// the scan and hands the picture to the quantizer.
void TPaletteMapper::Start(TBitmap* First) {
  FPal.clear();
  FSlots.clear();
  FKeys.clear();
  if (First->PixelFormat() == pf1bit) {
    FPal = {CreateRGB(0, 0, 0), CreateRGB(255, 255, 255)};
    return;
  }
  std::unordered_map<uint32_t, int> seen;
  bool many = false;
  for (int y = 0; y < First->Height() && !many; ++y) {
    const TRGB* row = reinterpret_cast<const TRGB*>(First->Scanline(y));
    for (int x = 0; x < First->Width(); ++x) {
      if (seen.emplace(Key(row[x]), 0).second) {
        if (seen.size() > 256) {
          many = true;
          break;
        }
        FPal.push_back(row[x]);
      }
    }
  }
  if (many) {
    TRGB pal[256];
    TVXQuantizer q(First, pal, 255, 256);
    FPal.assign(pal, pal + imax(1, imin(256, q.ColorCount())));
  }
}

// Returns the palette index for a colour through a 65536-slot hash table with linear probing. It
// may extend the palette, so a copy of the palette taken earlier can lack entries used by later
// pictures.
int TPaletteMapper::Find(const TRGB& c) {
  if (FSlots.empty()) {
    FSlots.assign(1 << 16, 0);
    FKeys.assign(1 << 16, 0);
    for (size_t k = 0; k < FPal.size(); ++k) {
      const uint32_t key = Key(FPal[k]);
      size_t h = (key * 2654435761u) >> 16;
      while (FSlots[h] && FKeys[h] != key) h = (h + 1) & 0xFFFF;
      // Slots store index + 1 because 0 marks an empty slot. If the palette repeats a colour, its
      // first index wins.
      if (!FSlots[h]) {
        FSlots[h] = static_cast<int32_t>(k) + 1;
        FKeys[h] = key;
      }
    }
  }
  const uint32_t key = Key(c);
  size_t h = (key * 2654435761u) >> 16;
  size_t probes = 0;
  // The table also remembers approximated colours and can fill up; the probe limit keeps a lookup
  // short even then.
  while (FSlots[h] && probes < 64) {
    if (FKeys[h] == key) return FSlots[h] - 1;
    h = (h + 1) & 0xFFFF;
    ++probes;
  }
  int idx;
  // While there is room a new colour is appended and stays exact; indices already handed out keep
  // their meaning. With 256 entries the nearest by squared distance is used: a difference of 5, 5,
  // 5 (75) beats 10, 0, 0 (100), and ties go to the lower index.
  if (FPal.size() < 256) {
    FPal.push_back(c);
    idx = static_cast<int>(FPal.size()) - 1;
  } else {
    int best = 0;
    int64_t bd = INT64_MAX;
    for (size_t k = 0; k < FPal.size(); ++k) {
      const int64_t dr = c.r - FPal[k].r, dg = c.g - FPal[k].g, db = c.b - FPal[k].b;
      const int64_t d = dr * dr + dg * dg + db * db;
      if (d < bd) {
        bd = d;
        best = static_cast<int>(k);
      }
    }
    idx = best;
  }
  if (!FSlots[h]) {  // remembered while the table has room
    FSlots[h] = idx + 1;
    FKeys[h] = key;
  }
  return idx;
}

// Writes one index per pixel, bottom row first with rows padded to four bytes, so EncodeRle8 can
// take the result with the same row length. Call Start first.
void TPaletteMapper::Map(TBitmap* B, TBytes& Indices) {
  const int w = B->Width(), h = B->Height();
  const size_t rowLen = static_cast<size_t>(DibRowLen(w, 8));
  Indices.assign(rowLen * static_cast<size_t>(h), 0);
  for (int y = 0; y < h; ++y) {
    uint8_t* d = Indices.data() + rowLen * static_cast<size_t>(h - 1 - y);
    if (B->PixelFormat() == pf1bit) {
      const uint8_t i0 = static_cast<uint8_t>(Find(CreateRGB(0, 0, 0)));
      const uint8_t i1 = static_cast<uint8_t>(Find(CreateRGB(255, 255, 255)));
      const uint8_t* s = B->Scanline(y);
      for (int x = 0; x < w; ++x) d[x] = ((s[x >> 3] >> (7 - (x & 7))) & 1) ? i1 : i0;
      continue;
    }
    const TRGB* s = reinterpret_cast<const TRGB*>(B->Scanline(y));
    // Keys use only 24 bits, so this value matches no colour and forces a lookup at the row's
    // first pixel. After that, neighbours of equal colour skip Find.
    uint32_t lastKey = 0xFFFFFFFF;
    int last = 0;
    for (int x = 0; x < w; ++x) {
      const uint32_t k = Key(s[x]);
      if (k != lastKey) {
        last = Find(s[x]);
        lastKey = k;
      }
      d[x] = static_cast<uint8_t>(last);
    }
  }
}

}  // namespace vx::avi
