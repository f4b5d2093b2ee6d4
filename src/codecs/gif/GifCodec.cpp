#include <vexora/codecs/gif/GifCodec.h>

#include <cstring>
#include <memory>
#include <utility>

#include <vexora/codecs/gif/GifFrame.h>
#include <vexora/imaging/NeuQuant.h>
#include <vexora/imaging/Primitives.h>
#include <vexora/imaging/SimilColor.h>
#include <vexora/platform/core/AtomicFile.h>
#include <vexora/platform/graphics/PixelLimit.h>

namespace vx {

// ================================================================== shared frame helpers

namespace gif {

TGIFLZWDecompFunc DecoderOf(const TIOParamsVals& Params) {
  return Params.GIF_LZWDecompFunc ? Params.GIF_LZWDecompFunc : DefGIF_LZWDECOMPFUNC;
}
TGIFLZWCompFunc EncoderOf(const TIOParamsVals& Params) {
  return Params.GIF_LZWCompFunc ? Params.GIF_LZWCompFunc : DefGIF_LZWCOMPFUNC;
}

bool PrepareFrame(TBitmap* Bitmap, const TIOParamsVals& Params, TOneBitFallback Fallback, TGifFrame& Frame) {
  if (!Bitmap || Bitmap->Width() > 65535 || Bitmap->Height() > 65535) return false;
  int bits = Params.BitsPerSample;
  if (bits < 1 || bits > 8) bits = 8;

  // A private progress record: the conversions below are steps of this
  // write, not operations the caller reports on.
  TProgressRec quiet;
  std::unique_ptr<TBitmap> owned;
  TBitmap* work = Bitmap;
  // A 1-bit frame's two colours: black and white unless the picture has two others.
  TRGB two0 = CreateRGB(0, 0, 0), two1 = CreateRGB(255, 255, 255);
  if (work->PixelFormat() != pf1bit && work->PixelFormat() != pf24bit) {
    owned = std::make_unique<TBitmap>();
    owned->Assign(Bitmap);
    owned->SetPixelFormat(pf24bit);
    work = owned.get();
  }
  if (bits == 1 && work->PixelFormat() != pf1bit) {
    TRGB c0, c1;
    std::unique_ptr<TBitmap> two(algo::ConvertTo1bit(work, c0, c1));
    if (two && two->PixelFormat() == pf1bit) {
      two0 = c0;
      two1 = c1;
      owned = std::move(two);
      work = owned.get();
    } else if (Fallback == TOneBitFallback::Dither) {
      auto copy = std::make_unique<TBitmap>();
      algo::CopyBitmap(work, copy.get());
      algo::ConvertToBWOrdered(copy.get(), quiet);
      if (copy->PixelFormat() != pf1bit) copy->SetPixelFormat(pf1bit);
      owned = std::move(copy);
      work = owned.get();
    } else {
      bits = 8;
    }
  } else if (bits != 1 && work->PixelFormat() == pf1bit) {
    auto copy = std::make_unique<TBitmap>();
    algo::Conv1to24(work, copy.get(), quiet);
    if (copy->PixelFormat() != pf24bit) copy->SetPixelFormat(pf24bit);
    owned = std::move(copy);
    work = owned.get();
  }

  const int w = work->Width();
  const int h = work->Height();
  const int N = 1 << bits;
  Frame.Bits = bits;
  Frame.Width = w;
  Frame.Height = h;
  Frame.Index.assign(static_cast<size_t>(w) * static_cast<size_t>(h), 0);
  TRGB palette[256] = {};  // entries the quantizer leaves unused stay black

  if (work->PixelFormat() == pf24bit) {
    TVXQuantizer q(work, palette, 255, N, -1, 0);
    auto indexOf = [&](const TRGB& c) {
      int i = q.GetRGBIndex(c);
      return static_cast<uint8_t>(i < 0 || i >= N ? 0 : i);
    };
    for (int y = 0; y < h; ++y) {
      const TRGB* row = reinterpret_cast<const TRGB*>(work->Scanline(y));
      uint8_t* out = Frame.Index.data() + static_cast<size_t>(y) * static_cast<size_t>(w);
      // Neighbouring pixels repeat often; remember the last lookup.
      TRGB last = row[0];
      uint8_t lastIndex = w > 0 ? indexOf(last) : 0;
      for (int x = 0; x < w; ++x) {
        if (!(row[x] == last)) {
          last = row[x];
          lastIndex = indexOf(last);
        }
        out[x] = lastIndex;
      }
    }
    Frame.Background = indexOf(Params.GIF_Background);
    Frame.Transparent = indexOf(Params.GIF_TranspColor);
  } else {
    palette[0] = two0;
    palette[1] = two1;
    for (int y = 0; y < h; ++y) {
      const uint8_t* row = work->Scanline(y);
      uint8_t* out = Frame.Index.data() + static_cast<size_t>(y) * static_cast<size_t>(w);
      for (int x = 0; x < w; ++x) out[x] = (row[x >> 3] >> (7 - (x & 7))) & 1;
    }
    Frame.Background = static_cast<uint8_t>(algo::GetSimilColor(palette, 2, Params.GIF_Background));
    Frame.Transparent = static_cast<uint8_t>(algo::GetSimilColor(palette, 2, Params.GIF_TranspColor));
  }
  Frame.FilePalette.resize(static_cast<size_t>(N) * 3);
  for (int i = 0; i < N; ++i) {
    Frame.FilePalette[static_cast<size_t>(i) * 3] = palette[i].r;
    Frame.FilePalette[static_cast<size_t>(i) * 3 + 1] = palette[i].g;
    Frame.FilePalette[static_cast<size_t>(i) * 3 + 2] = palette[i].b;
  }
  return true;
}

void WriteGraphicControl(TStream* Stream, const TIOParamsVals& Params, const TGifFrame& Frame) {
  const uint8_t packed = static_cast<uint8_t>((Params.GIF_FlagTranspColor ? 1 : 0) | 0x08);
  const uint16_t delay = static_cast<uint16_t>(Params.GIF_DelayTime);
  const uint8_t b[8] = {kExtension, kGraphicControl, 4, packed, static_cast<uint8_t>(delay & 0xFF),
                        static_cast<uint8_t>(delay >> 8), Frame.Transparent, 0};
  Stream->WriteBuffer(b, 8);
}

void WriteImageDescriptor(TStream* Stream, const TIOParamsVals& Params, const TGifFrame& Frame, uint8_t Packed) {
  Stream->WriteByte(kImage);
  Stream->WriteU16LE(static_cast<uint16_t>(Params.GIF_XPos));
  Stream->WriteU16LE(static_cast<uint16_t>(Params.GIF_YPos));
  Stream->WriteU16LE(static_cast<uint16_t>(Frame.Width));
  Stream->WriteU16LE(static_cast<uint16_t>(Frame.Height));
  Stream->WriteByte(Packed);
}

}  // namespace gif

// ================================================================== reading

namespace {

using namespace gif;

bool ReadExact(TStream* s, void* buf, int64_t n) { return n == 0 || s->Read(buf, n) == n; }

// Skips sub-blocks up to and including the zero-length terminator (or to the
// end of the stream) by seeking over their payload. Returns the payload bytes
// that are really there.
uint64_t SkipSubBlocks(TStream* s, int64_t size) {
  uint64_t payload = 0;
  int64_t pos = s->Position();  // the next length byte
  for (;;) {
    uint8_t len;
    if (pos >= size || s->Read(&len, 1) != 1) break;
    ++pos;
    if (len == 0) break;
    if (pos + len > size) {
      payload += static_cast<uint64_t>(size - pos);
      pos = size;
      break;
    }
    payload += len;
    pos += len;
    s->Seek(len, soCurrent);
  }
  s->SetPosition(pos);
  return payload;
}

// Most pixels a GIF code stream of DataBytes bytes can describe. The
// smallest code size (2) gives the narrowest codes: the j-th code after a
// clear is at least as wide as the decoder's table then needs and stands for
// at most j pixels, and at most 4091 codes fit between two clear codes (the
// clear itself 12 bits wide). Longer runs of codes between clears give more
// pixels per bit, so full runs followed by one partial run are the most.
int MinCodeWidth(uint64_t j) {
  const uint64_t next = j < 2 ? 6 : 6 + (j - 2);  // the decoder's next free code when code j is read
  int w = 3;
  while (w < 12 && (uint64_t(1) << w) <= next) ++w;
  return w;
}
constexpr uint64_t kMaxCodesPerTable = 4091;
uint64_t MaxPixelsFor(uint64_t DataBytes) {
  static const std::pair<uint64_t, uint64_t> full = [] {
    uint64_t bits = 12, pixels = 0;  // the clear code that ends the run
    for (uint64_t j = 1; j <= kMaxCodesPerTable; ++j) {
      bits += uint64_t(MinCodeWidth(j));
      pixels += j;
    }
    return std::make_pair(bits, pixels);
  }();
  uint64_t bits = DataBytes * 8;
  const uint64_t runs = bits / full.first;
  uint64_t total = runs * full.second;
  bits -= runs * full.first;
  for (uint64_t j = 1; j <= kMaxCodesPerTable; ++j) {
    const uint64_t w = uint64_t(MinCodeWidth(j));
    if (bits < w) break;
    bits -= w;
    total += j;
  }
  return total;
}

TRGB Black() { return TRGB{}; }

// What composing frames needs beyond the record: the frame's palette
// indices, its table, and its graphic control's disposal and transparency.
struct TRawFrame {
  std::vector<uint8_t> Index;
  TRGB Palette[256] = {};
  int Disposal = 0;
  bool Transparent = false;
  int TranspIndex = 0;
  bool Decoded = false;
};

// The reader. With Seek the walk starts at the indexed blocks of the target
// frame and stops once it is decoded; with Build no frame is decoded and the
// start of every frame's blocks is recorded; Raw receives what composing
// the frame needs.
void ReadGifImpl(TStream* Stream, TBitmap* Bitmap, int& ImageCount, TIOParamsVals& Params, TProgressRec& Progress,
                 bool ParamsOnly, const TGifFrameIndex* Seek, TGifFrameIndex* Build, TRawFrame* Raw) {
  ImageCount = 0;
  Progress.Begin(100);
  if (Progress.Step(0)) return;
  uint8_t gcePacked = 0;
  int gceDelay = 0;
  int gceTransp = 0;
  const int target = Build ? -1 : Params.GIF_ImageIndex;

  uint8_t hdr[13];
  if (!ReadExact(Stream, hdr, 13) || std::memcmp(hdr, "GIF", 3) != 0) {
    Progress.Fail();
    return;
  }
  Params.GIF_Version.assign(reinterpret_cast<const char*>(hdr), 6);
  Params.GIF_WinWidth = hdr[6] | (hdr[7] << 8);
  Params.GIF_WinHeight = hdr[8] | (hdr[9] << 8);
  Params.GIF_Ratio = hdr[12];
  Params.DpiX = gSystemDPIX;
  Params.DpiY = gSystemDPIY;
  Params.SamplesPerPixel = 1;

  const bool hasGlobal = (hdr[10] & 0x80) != 0;
  const int globalBits = (hdr[10] & 7) + 1;
  TRGB global[256] = {};  // a table that is absent or cut short reads as black
  if (hasGlobal) {
    uint8_t raw[768];
    const int64_t want = int64_t(3) << globalBits;
    int64_t got = Stream->Read(raw, want);
    for (int64_t i = 0; i + 2 < got; i += 3) global[i / 3] = CreateRGB(raw[i], raw[i + 1], raw[i + 2]);
    const int bg = hdr[11];
    Params.GIF_Background = bg < (1 << globalBits) ? global[bg] : Black();
  }

  const int64_t size = Stream->Size();
  if (Build) Build->Frames.clear();
  int64_t blocks = Stream->Position();  // where the next frame's blocks begin
  if (Seek) {
    if (target < 0 || target >= Seek->Count() || Seek->Frames[static_cast<size_t>(target)] < Stream->Position() ||
        Seek->Frames[static_cast<size_t>(target)] > size) {
      ImageCount = Seek->Count();
      if (!Progress.IsAborting()) Progress.Step(100);
      return;
    }
    Stream->SetPosition(Seek->Frames[static_cast<size_t>(target)]);
    ImageCount = target;
  }
  while (!Progress.IsAborting()) {
    uint8_t b;
    if (Stream->Read(&b, 1) != 1) break;
    if (Stream->Position() >= size) break;  // the last byte counts as the trailer
    if (b == kExtension) {
      uint8_t label;
      if (Stream->Read(&label, 1) != 1) break;
      if (label == kGraphicControl && ImageCount == target) {
        uint8_t n;
        if (Stream->Read(&n, 1) != 1) break;
        uint8_t data[255] = {};
        int64_t got = Stream->Read(data, n);
        if (got >= 4) {
          gcePacked = data[0];
          gceDelay = data[1] | (data[2] << 8);
          gceTransp = data[3];
        }
        if (got < n) break;
      }
      SkipSubBlocks(Stream, size);
    } else if (b == kImage) {
      uint8_t d[9];
      if (!ReadExact(Stream, d, 9)) {
        if (ImageCount == target) Progress.Fail();
        break;
      }
      const int left = d[0] | (d[1] << 8);
      const int top = d[2] | (d[3] << 8);
      const int w = d[4] | (d[5] << 8);
      const int h = d[6] | (d[7] << 8);
      const bool hasLocal = (d[8] & 0x80) != 0;
      const bool interlaced = (d[8] & 0x40) != 0;
      const int localBits = (d[8] & 7) + 1;
      TRGB local[256] = {};
      if (hasLocal) {
        uint8_t raw[768];
        const int64_t want = int64_t(3) << localBits;
        if (!ReadExact(Stream, raw, want)) {
          if (ImageCount == target) Progress.Fail();
          break;
        }
        for (int64_t i = 0; i < want; i += 3) local[i / 3] = CreateRGB(raw[i], raw[i + 1], raw[i + 2]);
      }
      if (ImageCount != target) {
        uint8_t cs;
        if (Stream->Read(&cs, 1) != 1) break;
        SkipSubBlocks(Stream, size);
        if (Build) Build->Frames.push_back(blocks);
        blocks = Stream->Position();
        ++ImageCount;
        continue;
      }

      if (Progress.Step(30)) return;
      const int bits = hasLocal ? localBits : globalBits;
      const int count = 1 << bits;
      const TRGB* active = hasLocal ? local : global;  // all black when the frame has no table at all
      Params.GIF_TranspColor = gceTransp < count ? active[gceTransp] : Black();
      Params.GIF_XPos = left;
      Params.GIF_YPos = top;
      Params.Width = w;
      Params.Height = h;
      Params.GIF_DelayTime = gceDelay;
      Params.GIF_FlagTranspColor = (gcePacked & 1) != 0;
      Params.GIF_Interlaced = interlaced;
      Params.Alpha = Params.GIF_FlagTranspColor ? ioALPHA_KEY : ioALPHA_NONE;

      std::vector<uint8_t> index;
      if (ParamsOnly) {
        uint8_t cs;
        if (Stream->Read(&cs, 1) == 1) SkipSubBlocks(Stream, size);
      } else {
        TGIFLZWDecompFunc decode = DecoderOf(Params);
        if (!decode) {
          Progress.Fail();
          return;
        }
        // The frame must fit sane limits and what its data can expand to
        // before one byte per pixel is allocated.
        const uint64_t pixels = static_cast<uint64_t>(w) * static_cast<uint64_t>(h);
        const int64_t start = Stream->Position();
        uint8_t cs;
        uint64_t dataBytes = 0;
        if (Stream->Read(&cs, 1) == 1) dataBytes = SkipSubBlocks(Stream, size);
        Stream->SetPosition(start);
        if (!VXPixelsAllowed(w, h) || pixels > MaxPixelsFor(dataBytes)) {
          Progress.Fail();
          return;
        }
        index.assign(static_cast<size_t>(pixels), 0);
        decode(Stream, h, w, interlaced, index.data());
        if (Stream->Position() == start) {
          Progress.Fail();
          return;
        }
        if (Progress.Step(70)) return;
      }

      Params.BitsPerSample = bits;
      Params.SetColorMap(active, count);

      if (!ParamsOnly && Bitmap) {
        // Flattening the transparent entry works on the index, so pixels of
        // the same colour under another index keep it.
        const bool flatten = Params.FlattenTransparency && Params.GIF_FlagTranspColor && gceTransp < 256;
        const bool blackWhite = !flatten && bits == 1 && active[0] == CreateRGB(0, 0, 0) &&
                                active[1] == CreateRGB(255, 255, 255);
        Bitmap->SetSize(0, 0);
        Bitmap->SetPixelFormat(blackWhite ? pf1bit : pf24bit);
        Bitmap->SetSize(w, h);
        const size_t ws = static_cast<size_t>(w);
        if (w == 0 || h == 0) {
          // An empty frame has no rows to fill (and no row memory to point at).
        } else if (blackWhite) {
          for (int y = 0; y < h; ++y) {
            const uint8_t* src = index.data() + static_cast<size_t>(y) * ws;
            uint8_t* dst = Bitmap->Scanline(y);
            std::memset(dst, 0, Bitmap->RowLen());
            for (int x = 0; x < w; ++x)
              if (src[x]) dst[x >> 3] |= static_cast<uint8_t>(0x80 >> (x & 7));
          }
        } else {
          // Indices beyond the palette show black.
          TRGB lut[256] = {};
          for (int i = 0; i < count; ++i) lut[i] = active[i];
          if (flatten) lut[gceTransp] = Params.FlattenColor;
          for (int y = 0; y < h; ++y) {
            const uint8_t* src = index.data() + static_cast<size_t>(y) * ws;
            TRGB* dst = reinterpret_cast<TRGB*>(Bitmap->Scanline(y));
            for (int x = 0; x < w; ++x) dst[x] = lut[src[x]];
          }
        }
      }
      if (Raw && !ParamsOnly) {
        Raw->Index = std::move(index);
        for (int i = 0; i < count; ++i) Raw->Palette[i] = active[i];
        Raw->Disposal = (gcePacked >> 2) & 7;
        Raw->Transparent = (gcePacked & 1) != 0;
        Raw->TranspIndex = gceTransp;
        Raw->Decoded = true;
      }
      ++ImageCount;
      if (Seek) {
        ImageCount = Seek->Count();
        break;
      }
    } else if (b == kTrailer) {
      break;
    }
  }
  if (!Progress.IsAborting()) Progress.Step(100);
}

}  // namespace

TGifComposer::TGifComposer(TStream* Stream, const TIOParamsVals& Params) : FStream(Stream), FStart(Stream->Position()) {
  FParams.Assign(Params);
  // Each frame is then read from its own blocks, not after a walk over all before it.
  FIndexed = IndexGifStream(Stream, FIndex);
}

TGifComposer::~TGifComposer() = default;

bool TGifComposer::Next(TBitmap* Bitmap, TIOParamsVals& Params, TProgressRec& Progress, int& ImageCount) {
  ImageCount = 0;
  if (FFailed) {
    Progress.Fail();
    return false;
  }
  TIOParamsVals p;
  p.Assign(FParams);
  p.GIF_ImageIndex = FNext;
  TRawFrame rf;
  FStream->SetPosition(FStart);
  // Only the frame's indices are needed: no bitmap of its own.
  ReadGifImpl(FStream, nullptr, ImageCount, p, Progress, false, FIndexed ? &FIndex : nullptr, nullptr, &rf);
  if (Progress.IsAborting() || !rf.Decoded) {
    FFailed = true;
    Progress.Fail();  // a damaged frame, or no frame FNext in the file
    return false;
  }
  if (FNext == 0) {
    FWidth = p.GIF_WinWidth > 0 ? p.GIF_WinWidth : p.GIF_XPos + p.Width;
    FHeight = p.GIF_WinHeight > 0 ? p.GIF_WinHeight : p.GIF_YPos + p.Height;
    // An empty screen (a first frame 0 pixels wide and no screen size) has
    // nothing to compose, and no row memory to compose into.
    if (FWidth <= 0 || FHeight <= 0 || !VXPixelsAllowed(FWidth, FHeight) || FWidth > 65535 || FHeight > 65535) {
      FFailed = true;
      Progress.Fail();
      return false;
    }
    FBackground = p.GIF_Background;
    FScreen.SetPixelFormat(pf24bit);
    FScreen.SetSize(FWidth, FHeight);
    FScreen.Fill(TRGB2TColor(FBackground));
    FOpaque.assign(static_cast<size_t>(FWidth) * static_cast<size_t>(FHeight), 0);
  }
  const int sw = FWidth, sh = FHeight;
  const size_t n = static_cast<size_t>(sw) * static_cast<size_t>(sh);
  // The disposal of the frame before prepares the screen for this one.
  if (FDisposal == 2) {
    for (int y = std::max(FRect.Top, 0); y < FRect.Bottom && y < sh; ++y) {
      TRGB* row = reinterpret_cast<TRGB*>(FScreen.Scanline(y));
      for (int x = FRect.Left; x < FRect.Right && x < sw; ++x) {
        row[x] = FBackground;
        FOpaque[static_cast<size_t>(y) * sw + x] = 0;
      }
    }
  } else if (FDisposal == 3 && FSaved.size() == n) {
    for (int y = 0; y < sh; ++y)
      std::memcpy(FScreen.Scanline(y), FSaved.data() + static_cast<size_t>(y) * sw, static_cast<size_t>(sw) * 3);
    FOpaque = FSavedOpaque;
  }
  if (rf.Disposal == 3) {
    FSaved.resize(n);
    for (int y = 0; y < sh; ++y)
      std::memcpy(FSaved.data() + static_cast<size_t>(y) * sw, FScreen.Scanline(y), static_cast<size_t>(sw) * 3);
    FSavedOpaque = FOpaque;
  }
  // The frame over the screen; its transparent index leaves what is below.
  const int fx = p.GIF_XPos, fy = p.GIF_YPos, fw = p.Width, fh = p.Height;
  for (int y = 0; y < fh && fy + y < sh; ++y) {
    TRGB* row = reinterpret_cast<TRGB*>(FScreen.Scanline(fy + y));
    uint8_t* opaque = FOpaque.data() + static_cast<size_t>(fy + y) * sw;
    const uint8_t* src = rf.Index.data() + static_cast<size_t>(y) * static_cast<size_t>(fw);
    for (int x = 0; x < fw && fx + x < sw; ++x) {
      if (rf.Transparent && src[x] == rf.TranspIndex) continue;
      row[fx + x] = rf.Palette[src[x]];
      opaque[fx + x] = 1;
    }
  }
  FDisposal = rf.Disposal;
  FRect = TRect{fx, fy, fx + fw, fy + fh};
  ++FNext;
  // What no frame covers (or a disposal cleared) is transparent: it shows
  // the key colour, the frame's own transparent colour when it has one,
  // else the background, and the record says so.
  const TRGB key = rf.Transparent && rf.TranspIndex < 256 ? rf.Palette[rf.TranspIndex] : FBackground;
  bool clear = false;
  for (size_t i = 0; i < n && !clear; ++i) clear = FOpaque[i] == 0;
  Params.Assign(p);
  Params.Width = sw;
  Params.Height = sh;
  Params.GIF_XPos = Params.GIF_YPos = 0;
  // A caller that flattens transparency gets its colour there instead, and
  // a picture without a transparent colour.
  const bool flatten = FParams.FlattenTransparency;
  const TRGB fill = flatten ? FParams.FlattenColor : key;
  Params.GIF_FlagTranspColor = clear && !flatten;
  Params.GIF_TranspColor = key;
  if (!Bitmap) return true;
  const bool blackWhite = p.BitsPerSample == 1 && rf.Palette[0] == CreateRGB(0, 0, 0) &&
                          rf.Palette[1] == CreateRGB(255, 255, 255) && !clear;
  Bitmap->SetSize(0, 0);
  Bitmap->SetPixelFormat(blackWhite ? pf1bit : pf24bit);
  Bitmap->SetSize(sw, sh);
  for (int y = 0; y < sh; ++y) {
    const TRGB* from = reinterpret_cast<const TRGB*>(FScreen.Scanline(y));
    const uint8_t* opaque = FOpaque.data() + static_cast<size_t>(y) * sw;
    uint8_t* to = Bitmap->Scanline(y);
    if (blackWhite) {
      // A two-colour black-and-white animation stays 1-bit, as its frames read.
      std::memset(to, 0, Bitmap->RowLen());
      for (int x = 0; x < sw; ++x)
        if (from[x].r) to[x >> 3] |= static_cast<uint8_t>(0x80 >> (x & 7));
    } else {
      TRGB* out = reinterpret_cast<TRGB*>(to);
      for (int x = 0; x < sw; ++x) out[x] = opaque[x] ? from[x] : fill;
    }
  }
  return true;
}

bool ReadGifComposedStream(TStream* Stream, TBitmap* Bitmap, int& ImageCount, TIOParamsVals& Params,
                           TProgressRec& Progress) {
  const int target = Params.GIF_ImageIndex;
  ImageCount = 0;
  if (!Bitmap || target < 0) {
    Progress.Fail();
    return false;
  }
  TGifComposer c(Stream, Params);
  for (int i = 0; i < target; ++i) {
    // The frames before the wanted one report no progress of their own.
    bool failed = false;
    TProgressRec quiet;
    quiet.Aborting = &failed;
    TIOParamsVals p;
    if (!c.Next(nullptr, p, quiet, ImageCount)) {
      Progress.Fail();
      return false;
    }
  }
  return c.Next(Bitmap, Params, Progress, ImageCount);
}

void ReadGifStream(TStream* Stream, TBitmap* Bitmap, int& ImageCount, TIOParamsVals& Params, TProgressRec& Progress,
                   bool ParamsOnly) {
  ReadGifImpl(Stream, Bitmap, ImageCount, Params, Progress, ParamsOnly, nullptr, nullptr, nullptr);
}

bool IndexGifStream(TStream* Stream, TGifFrameIndex& Index) {
  Index = TGifFrameIndex{};
  const int64_t start = Stream->Position();
  TIOParamsVals scratch;
  TProgressRec quiet;
  bool failed = false;
  quiet.Aborting = &failed;
  int count = 0;
  ReadGifImpl(Stream, nullptr, count, scratch, quiet, true, nullptr, &Index, nullptr);
  Stream->SetPosition(start);
  if (failed) {
    Index.Frames.clear();
    return false;
  }
  Index.Start = start;
  return true;
}

void ReadGifStreamIndexed(TStream* Stream, const TGifFrameIndex& Index, TBitmap* Bitmap, int& ImageCount,
                          TIOParamsVals& Params, TProgressRec& Progress) {
  if (Index.Start != Stream->Position()) {
    ReadGifStream(Stream, Bitmap, ImageCount, Params, Progress, false);
    return;
  }
  ReadGifImpl(Stream, Bitmap, ImageCount, Params, Progress, false, &Index, nullptr, nullptr);
}

void ReadGif(const std::string& FileName, TBitmap* Bitmap, int& ImageCount, TIOParamsVals& Params,
             TProgressRec& Progress) {
  TFileStream f(FileName, fmOpenRead);
  ReadGifStream(&f, Bitmap, ImageCount, Params, Progress, false);
}

// ================================================================== writing

void WriteGifStream(TStream* Stream, TBitmap* Bitmap, TIOParamsVals& Params, TProgressRec& Progress) {
  Progress.Begin(100);
  if (Progress.Step(0)) return;
  TGifFrame frame;
  if (!PrepareFrame(Bitmap, Params, TOneBitFallback::Dither, frame)) {
    Progress.Fail();
    return;
  }
  if (Progress.Step(30)) return;

  // Only the two versions a GIF can have; anything else is stored as 89a.
  std::string version = Params.GIF_Version.substr(0, 6);
  if (version != "GIF87a" && version != "GIF89a") version = "GIF89a";
  const int bits = frame.Bits;
  Stream->WriteBuffer(version.data(), 6);
  Stream->WriteU16LE(static_cast<uint16_t>(frame.Width));
  Stream->WriteU16LE(static_cast<uint16_t>(frame.Height));
  Stream->WriteByte(static_cast<uint8_t>(0x80 | ((bits - 1) << 4) | (bits - 1)));
  Stream->WriteByte(frame.Background);
  Stream->WriteByte(0);
  Stream->WriteBuffer(frame.FilePalette.data(), static_cast<int64_t>(frame.FilePalette.size()));
  WriteGraphicControl(Stream, Params, frame);
  WriteImageDescriptor(Stream, Params, frame, Params.GIF_Interlaced ? 0x40 : 0);
  if (Progress.Step(70)) return;

  TGIFLZWCompFunc encode = EncoderOf(Params);
  if (!encode) {
    Progress.Fail();
    return;
  }
  encode(Stream, frame.Height, frame.Width, Params.GIF_Interlaced, frame.Index.data(), bits);
  Stream->WriteByte(kTrailer);
  Progress.Step(100);
}

void WriteGif(const std::string& FileName, TBitmap* Bitmap, TIOParamsVals& Params, TProgressRec& Progress) {
  TAtomicFileStream f(FileName);
  WriteGifStream(&f, Bitmap, Params, Progress);
  if (!Progress.IsAborting()) f.Commit();
}

}  // namespace vx
