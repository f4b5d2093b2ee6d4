// PCX reader and writer.
//
// The reader sizes its buffers from the header only after checking it, and
// decodes the packed layouts (1, 2, 4, 8 bits in one plane), the bit-plane
// layouts (1 bit in 2, 3 or 4 planes, looked up in the header palette) and
// 8-bit colour planes; anything else is refused through the aborting flag.
#include <vexora/codecs/pcx/PcxCodec.h>
#include <vexora/platform/core/ByteOrder.h>

#include <algorithm>
#include <cstring>
#include <exception>
#include <memory>
#include <string>
#include <vector>

#include <vexora/imaging/NeuQuant.h>
#include <vexora/foundation/VxUtils.h>
#include <vexora/codecs/IOFailure.h>
#include <vexora/imaging/Primitives.h>
#include <vexora/platform/graphics/PixelLimit.h>
#include <vexora/platform/core/AtomicFile.h>

namespace vx {

namespace {



// Fills one row of planes × bytes-per-line bytes from the encoded data. A run
// that does not fit the row is carried over to the next one.
class LineDecoder {
 public:
  // The data is borrowed and must outlive the decoder.
  LineDecoder(const uint8_t* data, size_t n, bool rle) : d_(data), n_(n), rle_(rle) {}
  // false when the data ran out before the row was full.
  bool Fill(uint8_t* out, size_t len) {
    size_t f = 0;
    // Stored data has no runs; a short rest is still copied before false is returned.
    if (!rle_) {
      size_t take = std::min(len, n_ - i_);
      std::memcpy(out, d_ + i_, take);
      i_ += take;
      return take == len;
    }
    // The rest of an earlier run comes first. It may fill several short rows, and no new byte is
    // read until it is used up, so pending_ is never overwritten while it still counts.
    while (pending_ && f < len) {
      out[f++] = value_;
      --pending_;
    }
    while (f < len) {
      if (i_ >= n_) return false;
      uint8_t b = d_[i_++];
      // Bytes below C0 stand for themselves. From C0 up the low six bits are a count for the byte
      // that follows: C5 07 gives five bytes of 07, and a count of 0 gives none.
      if (b < 0xC0) {
        out[f++] = b;
        continue;
      }
      if (i_ >= n_) return false;
      size_t cnt = b & 0x3F;
      uint8_t v = d_[i_++];
      // With one byte left in the row and a run of 5, one is written here and 4 stay in pending_.
      size_t take = std::min(cnt, len - f);
      std::memset(out + f, v, take);
      f += take;
      pending_ = cnt - take;
      value_ = v;
    }
    return true;
  }

 private:
  const uint8_t* d_;
  size_t n_;
  size_t i_ = 0;
  bool rle_;
  size_t pending_ = 0;
  uint8_t value_ = 0;
};

// RLE encoding of a line of n bytes into out (room for 2n + 1 bytes); an
// odd line gets one literal 0 byte, the padding to the even line length.
// Returns the end of what was written.
uint8_t* EncodeLine(const uint8_t* p, size_t n, uint8_t* out) {
  // Example: 05 05 C8 becomes C2 05 C1 C8 and then 00, because three is odd.
  size_t i = 0;
  while (i < n) {
    const uint8_t v = p[i];
    size_t run = 1;
    // A count has six bits, so a longer run is split after 63.
    const size_t lim = std::min<size_t>(63, n - i);
    while (run < lim && p[i + run] == v) ++run;
    // A single byte from C0 up needs a count of 1 in front, or it would be read as a count itself.
    // Such bytes are the worst case, two written for one.
    if (run > 1 || v >= 0xC0) *out++ = static_cast<uint8_t>(0xC0 | run);
    *out++ = v;
    i += run;
  }
  if (n & 1) *out++ = 0;
  return out;
}

}  // namespace

// Checks the header, fills the record, then decodes row by row. Failures go through VXFail, and
// fields of the record set before one keep their new values.
void ReadPcxStream(TStream* Stream, TBitmap* Bitmap, TIOParamsVals& Params, int64_t Size, TProgressRec& Progress,
                   bool Preview) {
  try {
    const int64_t start = Stream->Position();
    // The caller's Size is cut to what the stream holds, because the palette is located from its
    // end.
    Size = std::min(Size, Stream->Size() - start);
    uint8_t h[128] = {};
    int64_t got = Size > 0 ? Stream->Read(h, std::min<int64_t>(Size, 128)) : 0;
    if (got < 128) return VXFail(Progress, got > 0 && h[0] == 10 ? "truncated" : "not a PCX file");
    if (h[0] != 10) return VXFail(Progress, "not a PCX file");
    // Depths such as 0 or 3 pass this test and are refused by the layout test below.
    const int enc = h[2], bpp = h[3], planes = h[65];
    if (enc > 1 || bpp > 8) return VXFail(Progress, "bad PCX header");
    const int xmin = GetLE16(h + 4), ymin = GetLE16(h + 6), xmax = GetLE16(h + 8), ymax = GetLE16(h + 10);
    if (xmax < xmin || ymax < ymin) return VXFail(Progress, "bad PCX window");
    // The window includes both edges: xmin 0 and xmax 639 make 640 columns.
    const int64_t w = int64_t(xmax) - xmin + 1, ht = int64_t(ymax) - ymin + 1;
    if (!VXPixelsAllowed(w, ht)) return VXFail(Progress, "image too large");
    const int64_t bpl = GetLE16(h + 66);
    int dx = GetLE16(h + 12), dy = GetLE16(h + 14);
    // One missing value replaces both, so the two never come from different sources.
    if (dx == 0 || dy == 0) {
      dx = gSystemDPIX;
      dy = gSystemDPIY;
    }
    Params.DpiX = dx;
    Params.DpiY = dy;

    // Which layout: packed indices, bit planes of indices, or colour planes.
    const bool packed = planes == 1 && (bpp == 1 || bpp == 2 || bpp == 4 || bpp == 8);
    const bool bitPlanes = bpp == 1 && planes >= 2 && planes <= 4;
    const bool colour = bpp == 8 && (planes == 3 || planes == 4);
    if (!packed && !bitPlanes && !colour) {
      std::string why = "unsupported: " + std::to_string(bpp) + "-bit " +
                        (planes > 1 ? std::to_string(planes) + "-plane PCX" : std::string("PCX"));
      return VXFail(Progress, why.c_str());
    }
    // bpl counts the bytes of one plane. Ten pixels of 1 bit need at least 2; the row loops below
    // rely on this to stay inside the line.
    if (bpl <= 0 || bpl * 8 < w * bpp) return VXFail(Progress, "bad PCX bytes per line");

    TRGB pal[256] = {};
    int64_t dataEnd = Size;
    if (planes == 1 && bpp == 8) {
      // The palette is the last 768 bytes of Size, so Size must end exactly where the picture
      // does. The stream then goes back to just behind the header for the pixel data.
      if (Size < 128 + 768) return VXFail(Progress, "truncated");
      Stream->SetPosition(start + Size - 768);
      uint8_t raw[768];
      if (Stream->Read(raw, 768) != 768) return VXFail(Progress, "truncated");
      for (int k = 0; k < 256; ++k) pal[k] = CreateRGB(raw[3 * k], raw[3 * k + 1], raw[3 * k + 2]);
      dataEnd = Size - 768;
      Stream->SetPosition(start + 128);
    } else {
      for (int k = 0; k < 16; ++k) pal[k] = CreateRGB(h[16 + 3 * k], h[17 + 3 * k], h[18 + 3 * k]);
    }

    // At most 8 for indexed layouts, so 1 << indexBits never exceeds the 256 entries of pal.
    const int indexBits = colour ? 24 : bpp * planes;
    Params.Width = static_cast<int>(w);
    Params.Height = static_cast<int>(ht);
    Params.PCX_Version = h[1];
    Params.PCX_Compression = enc ? ioPCX_RLE : ioPCX_UNCOMPRESSED;
    Params.FreeColorMap();
    if (colour) {
      Params.BitsPerSample = 8;
      Params.SamplesPerPixel = 3;
    } else {
      Params.BitsPerSample = indexBits;
      Params.SamplesPerPixel = 1;
      Params.SetColorMap(pal, 1 << indexBits);
    }
    // Bitmap is not touched before this point.
    if (Preview) return;

    const int64_t dataLen = std::max<int64_t>(0, dataEnd - 128);
    // Decoded bytes the picture needs against the most the data can give
    // (a run of 63 bytes from every two): refused before allocating.
    const int64_t needed = ht * planes * bpl;
    // For 101 encoded bytes this is 50 * 63 + 63 = 3213; the extra 63 makes up for the odd byte
    // lost in the division.
    const int64_t most = enc ? std::min(dataLen, Stream->Remaining()) / 2 * 63 + 63 : std::min(dataLen, Stream->Remaining());
    if (needed > most) return VXFail(Progress, "truncated");
    std::vector<uint8_t> data(static_cast<size_t>(std::min(dataLen, Stream->Remaining())));
    // Shrinks to what was really read, so the decoder runs out there and not in zero filling.
    data.resize(static_cast<size_t>(Stream->Read(data.data(), static_cast<int64_t>(data.size()))));
    try {
      // The format changes while the bitmap is 1 x 1, so no old picture of full size has to be
      // converted.
      Bitmap->SetSize(1, 1);
      // Packed 1-bit rows are copied as they are and not looked up in pal; their colours go into
      // the record's colour map.
      Bitmap->SetPixelFormat(packed && bpp == 1 ? pf1bit : pf24bit);
      Bitmap->SetSize(static_cast<int>(w), static_cast<int>(ht));
    } catch (const std::exception&) {
      return VXFail(Progress, "image too large");
    }
    // One decoded row holds all planes one after another, so a run may cross from one plane into
    // the next.
    const size_t lineLen = static_cast<size_t>(bpl * planes);
    std::vector<uint8_t> line(lineLen);
    LineDecoder dec(data.data(), data.size(), enc == 1);
    const int iw = static_cast<int>(w);
    Progress.Begin(ht);
    for (int y = 0; y < ht; ++y) {
      // On failure the rows above y stay decoded in Bitmap.
      if (!dec.Fill(line.data(), lineLen)) return VXFail(Progress, "truncated");
      uint8_t* row = Bitmap->Scanline(y);
      auto* out = reinterpret_cast<TRGB*>(row);
      const uint8_t* l = line.data();
      // A fourth plane is decoded with the line but not used.
      if (colour) {
        const uint8_t *r = l, *g = l + bpl, *b = l + 2 * bpl;
        for (int x = 0; x < iw; ++x) {
          out[x].r = r[x];
          out[x].g = g[x];
          out[x].b = b[x];
        }
      } else if (packed) {
        switch (bpp) {
          case 1: std::memcpy(row, l, static_cast<size_t>((w + 7) / 8)); break;
          case 2:
            // The leftmost pixel is in the top bits: x = 5 takes byte 1 shifted right by 4.
            for (int x = 0; x < iw; ++x) out[x] = pal[(l[x >> 2] >> (6 - 2 * (x & 3))) & 3];
            break;
          case 4:
            // Even columns are in the high half of the byte.
            for (int x = 0; x < iw; ++x) out[x] = pal[(x & 1) ? l[x >> 1] & 15 : l[x >> 1] >> 4];
            break;
          default:
            for (int x = 0; x < iw; ++x) out[x] = pal[l[x]];
        }
      } else {
        for (int x = 0; x < iw; ++x) {
          int idx = 0, sh = 7 - (x & 7);
          // Plane p supplies bit p of the index: bits 1, 0, 1, 0 from planes 0 to 3 give 1 + 4 =
          // 5.
          for (int p = 0; p < planes; ++p) idx |= ((l[p * bpl + (x >> 3)] >> sh) & 1) << p;
          out[x] = pal[idx];
        }
      }
      if (Progress.Step(y + 1)) return;
    }
  } catch (const std::exception&) {
    // Exceptions from the stream or from allocation end here as a failure and do not reach the
    // caller.
    VXFail(Progress, "read error");
  }
}

void ReadPcx(const std::string& FileName, TBitmap* Bitmap, TIOParamsVals& Params, TProgressRec& Progress) {
  // Opening happens outside the reader's try block, so an exception from it goes to the caller.
  TFileStream fs(FileName, fmOpenRead);
  ReadPcxStream(&fs, Bitmap, Params, fs.Size(), Progress, false);
}

void WritePcx(const std::string& FileName, TBitmap* Bitmap, TIOParamsVals& Params, TProgressRec& Progress) {
  TAtomicFileStream fs(FileName);
  WritePcxStream(&fs, Bitmap, Params, Progress);
  // An exception from the writer skips this as well.
  if (!Progress.IsAborting()) fs.Commit();
}

void WritePcxStream(TStream* Stream, TBitmap* Bitmap, TIOParamsVals& Params, TProgressRec& Progress) {
  const int w = Bitmap->Width(), h = Bitmap->Height();
  // The header stores size minus one in 16 bits, so 65536 is the largest side.
  if (w < 1 || h < 1 || w > 65536 || h > 65536) return VXFail(Progress, "image size not storable in PCX");
  int depth = Params.BitsPerSample == 1 ? 1 : Params.BitsPerSample * Params.SamplesPerPixel;
  // Depths the format has no layout for (15 bits after a 16-bit BMP, 12 ...)
  // are written as 24 bits rather than as a broken file.
  if (depth != 1 && depth != 4 && depth != 8) depth = 24;
  // Readers take a 1-bit PCX as black and white whatever its header palette
  // says, so two other colours go out as an 8-bit palette picture, which
  // every reader takes with its palette.
  if (depth == 1 && Bitmap->PixelFormat() == pf24bit) {
    TRGB c0, c1;
    std::unique_ptr<TBitmap> two(algo::ConvertTo1bit(Bitmap, c0, c1));
    // The order counts too: white as c0 and black as c1 also goes to 8 bits.
    if (two && !(c0 == CreateRGB(0, 0, 0) && c1 == CreateRGB(255, 255, 255))) depth = 8;
  }
  const bool rle = Params.PCX_Compression == ioPCX_RLE;

  std::unique_ptr<TBitmap> tmp;
  TBitmap* src = Bitmap;
  // The window's left and top stay 0, which is why right and bottom are w - 1 and h - 1.
  uint8_t hd[128] = {};
  hd[0] = 10;
  hd[1] = static_cast<uint8_t>(Params.PCX_Version);
  hd[2] = rle ? 1 : 0;
  PutLE16(hd + 8, w - 1);
  PutLE16(hd + 10, h - 1);
  PutLE16(hd + 12, Params.DpiX);
  PutLE16(hd + 14, Params.DpiY);
  TRGB pal[256] = {};  // unused entries are written as zeros
  std::unique_ptr<TVXQuantizer> q;
  size_t n = 0;  // data bytes of one plane line
  int planes = 1;

  // Converts a copy, never the caller's bitmap. tmp owns the copy and src only points to it, so
  // tmp must live until the last row is written.
  auto to24 = [&] {
    if (Bitmap->PixelFormat() != pf24bit) {
      tmp = std::make_unique<TBitmap>();
      tmp->Assign(Bitmap);
      tmp->SetPixelFormat(pf24bit);
      src = tmp.get();
    }
  };
  if (depth == 1) {
    pal[1] = CreateRGB(255, 255, 255);
    // With a null result the rows are taken from Bitmap itself.
    if ((tmp = algo::OneBitForWriting(Bitmap, pal[0], pal[1]))) src = tmp.get();
    hd[3] = 1;
    n = static_cast<size_t>((w + 7) / 8);
  } else if (depth == 4 || depth == 8) {
    to24();
    const int nc = depth == 4 ? 16 : 256;
    // The quantizer fills pal here and is kept, because the row loop asks it for the index of each
    // new colour.
    q = std::make_unique<TVXQuantizer>(src, pal, 0, nc);
    // Clears the entries behind the colours found; the bounds keep k inside pal whatever
    // ColorCount gives.
    for (int k = std::max(0, std::min(q->ColorCount(), nc)); k < nc; ++k) pal[k] = TRGB{};
    hd[3] = static_cast<uint8_t>(depth);
    n = depth == 4 ? static_cast<size_t>((w + 1) / 2) : static_cast<size_t>(w);
  } else {
    to24();
    hd[3] = 8;
    planes = 3;
    n = static_cast<size_t>(w);
  }
  // Lines have an even length: 5 data bytes make bpl 6.
  const size_t bpl = n + (n & 1);
  // The header has room for 16 colours; a palette of 256 follows the pixel data instead.
  if (depth <= 4)
    for (int k = 0; k < 16; ++k) {
      hd[16 + 3 * k] = pal[k].r;
      hd[17 + 3 * k] = pal[k].g;
      hd[18 + 3 * k] = pal[k].b;
    }
  hd[65] = static_cast<uint8_t>(planes);
  PutLE16(hd + 66, static_cast<int>(bpl));
  PutLE16(hd + 68, depth == 24 ? 0 : 1);
  Stream->WriteBuffer(hd, 128);
  // The record gets the palette that was written, which may differ from the one it came with.
  if (depth == 1 || depth == 4) Params.SetColorMap(pal, depth == 1 ? 2 : 16);
  else if (depth == 8) Params.SetColorMap(pal, 256);
  else Params.FreeColorMap();

  std::vector<uint8_t> lineBuf(bpl * static_cast<size_t>(planes), 0);
  // EncodeLine needs up to 2n + 1 bytes for each plane.
  std::vector<uint8_t> out((2 * n + 1) * static_cast<size_t>(planes));
  Progress.Begin(h);
  for (int y = 0; y < h; ++y) {
    const uint8_t* row = src->Scanline(y);
    // Needed for 4 bits, where pixels are ORed in, and it keeps the padding zero.
    std::fill(lineBuf.begin(), lineBuf.end(), 0);
    if (depth == 1) {
      std::memcpy(lineBuf.data(), row, n);
    } else if (depth == 24) {
      // Bitmap rows hold blue, green, red; the file takes a red, a green and a blue plane.
      uint8_t *r = lineBuf.data(), *g = r + bpl, *b = g + bpl;
      for (int x = 0; x < w; ++x) {
        b[x] = row[3 * x];
        g[x] = row[3 * x + 1];
        r[x] = row[3 * x + 2];
      }
    } else {
      const TRGB* p = reinterpret_cast<const TRGB*>(row);
      const int top = depth == 4 ? 15 : 255;
      TRGB last{};
      // -1 means no colour has been looked up yet. Neighbours of equal colour then share one
      // lookup.
      int li = -1;
      for (int x = 0; x < w; ++x) {
        if (li < 0 || !(p[x] == last)) {
          last = p[x];
          // Bounded so that a 4-bit index cannot spill into the other pixel of its byte.
          li = std::clamp(q->GetRGBIndex(last), 0, top);
        }
        if (depth == 8)
          lineBuf[static_cast<size_t>(x)] = static_cast<uint8_t>(li);
        else
          lineBuf[static_cast<size_t>(x >> 1)] |= static_cast<uint8_t>((x & 1) ? li : li << 4);
      }
    }
    if (rle) {
      uint8_t* o = out.data();
      // Each plane is encoded by itself, so no run crosses planes. It gets n and not bpl because
      // EncodeLine adds the padding byte.
      for (int p = 0; p < planes; ++p) o = EncodeLine(lineBuf.data() + static_cast<size_t>(p) * bpl, n, o);
      Stream->WriteBuffer(out.data(), o - out.data());
    } else {
      Stream->WriteBuffer(lineBuf.data(), static_cast<int64_t>(lineBuf.size()));
    }
    // Leaves before the palette is written, so a stopped 8-bit picture is incomplete.
    if (Progress.Step(y + 1)) return;
  }
  if (depth == 8) {
    // A marker byte and 256 * 3 colour bytes. Nothing may be written after them, since
    // ReadPcxStream counts the palette back from the end.
    uint8_t raw[769];
    raw[0] = 0x0C;
    for (int k = 0; k < 256; ++k) {
      raw[1 + 3 * k] = pal[k].r;
      raw[2 + 3 * k] = pal[k].g;
      raw[3 + 3 * k] = pal[k].b;
    }
    Stream->WriteBuffer(raw, 769);
  }
}

}  // namespace vx
