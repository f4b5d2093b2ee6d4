// PNG reader over libpng: every colour type and depth arrives as a pf1bit
// or pf24bit bitmap. Transparency is composited here, in the file's own
// sample space, so a picture looks the same as in other viewers.
#include <cstdlib>
#include <vexora/codecs/png/PngCodec.h>

#include <cstring>
#include <memory>
#include <vector>

#include <vexora/codecs/IOFailure.h>
#include <vexora/codecs/png/PngStreamIO.h>
#include <vexora/codecs/png/PngShim.h>
#include <vexora/foundation/VxUtils.h>
#include <vexora/platform/core/Exceptions.h>
#include <vexora/platform/graphics/PixelLimit.h>

namespace vx {

namespace {

// Pictures up to this many bitmap bytes are always accepted; bigger ones
// must come with enough compressed data (deflate packs at most about 1032
// raw bytes into one).
constexpr uint64_t kAlwaysAcceptBytes = uint64_t(64) << 20;
constexpr uint64_t kMaxDeflateRatio = 1100;
// Largest single chunk the reader allocates (libpng's own suggestion), how
// many ancillary chunks it keeps, and the longest side it accepts.
constexpr png_alloc_size_t kMaxChunkBytes = 8000000;
constexpr png_uint_32 kMaxAncillaryChunks = 1000;
constexpr png_uint_32 kMaxSide = png_uint_32(1) << 20;
// Ancillary chunks the reader does not use (names of 4 letters and a zero each).
constexpr png_byte kSkippedChunks[] = "tEXt\0zTXt\0iTXt\0iCCP\0sPLT\0eXIf\0tIME\0hIST\0sBIT\0sCAL\0pCAL\0oFFs\0cHRM\0sRGB\0gAMA";

// Adam7: where each pass starts and how far it steps, in columns and rows.
constexpr int kPassX0[7] = {0, 4, 0, 2, 0, 1, 0};
constexpr int kPassDX[7] = {8, 8, 4, 4, 2, 2, 1};
constexpr int kPassY0[7] = {0, 0, 4, 0, 2, 0, 1};
constexpr int kPassDY[7] = {8, 8, 8, 4, 4, 2, 2};

// libpng allocates a text or other ancillary chunk at the length its header
// claims before it reads the data, whatever the chunk-size setting says; a
// 42-byte file could ask for 2 GB. No single allocation of the reader needs
// more than a row of the widest accepted picture (8 MiB) or a capped chunk,
// so larger requests fail as libpng's out-of-memory, which it reports as a
// damaged chunk.
constexpr png_alloc_size_t kMaxAllocation = png_alloc_size_t(64) << 20;
png_voidp CappedMalloc(png_structp, png_alloc_size_t Size) {
  return Size > kMaxAllocation ? nullptr : std::malloc(Size);
}
void CappedFree(png_structp, png_voidp P) { std::free(P); }

struct Reader {
  png_structp png = nullptr;
  png_infop info = nullptr;
  ~Reader() {
    if (png) png_destroy_read_struct(&png, info ? &info : nullptr, nullptr);
  }
};

bool IsBlack(const png_color& c) { return c.red == 0 && c.green == 0 && c.blue == 0; }
bool IsWhite(const png_color& c) { return c.red == 255 && c.green == 255 && c.blue == 255; }

// Composites one pixel (blue, green, red, alpha as the library gives them)
// over the background, rounding to nearest.
inline void Over8(uint8_t* d, const uint8_t* s, const unsigned bg[3]) {
  const unsigned a = s[3], na = 255 - a;
  d[0] = static_cast<uint8_t>((s[0] * a + bg[0] * na + 127) / 255);
  d[1] = static_cast<uint8_t>((s[1] * a + bg[1] * na + 127) / 255);
  d[2] = static_cast<uint8_t>((s[2] * a + bg[2] * na + 127) / 255);
}

// 16-bit samples (big-endian) composite at full precision; the high byte is kept.
inline void Over16(uint8_t* d, const uint8_t* s, const unsigned bg[3]) {
  const uint64_t a = (unsigned(s[6]) << 8) | s[7], na = 65535 - a;
  for (int i = 0; i < 3; ++i) {
    const uint64_t v = (unsigned(s[2 * i]) << 8) | s[2 * i + 1];
    d[i] = static_cast<uint8_t>(((v * a + bg[i] * na + 32767) / 65535) >> 8);
  }
}

}  // namespace

bool IsPNGStream(TStream* Stream) {
  uint8_t sig[8] = {};
  int64_t pos = Stream->Position();
  int64_t got = Stream->Read(sig, 8);
  Stream->SetPosition(pos);
  return got == 8 && png_sig_cmp(sig, 0, 8) == 0;
}

void ReadPNGStream(TStream* Stream, TBitmap* Bitmap, TIOParamsVals& Params, TProgressRec& Progress, bool Preview) {
  bool localFlag = false;
  pngshim::ErrorLink errors{Progress.Aborting ? Progress.Aborting : &localFlag, {0}};
  pngio::StreamLink link;
  link.stream = Stream;
  bool ok = true;
  {
    Reader r;
    r.png = png_create_read_struct_2(PNG_LIBPNG_VER_STRING, &errors, pngshim::ErrorFn, pngshim::WarningFn, nullptr,
                                     CappedMalloc, CappedFree);
    ok = r.png != nullptr && pngshim::CreateInfo(r.png, &r.info);
    if (ok) {
      // A chunk's length is only a claim: without a cap a few bytes asking
      // for a 2 GB text chunk get it allocated before the read runs short.
      // Text and other ancillary chunks are few in real files.
      png_set_chunk_malloc_max(r.png, kMaxChunkBytes);
      png_set_chunk_cache_max(r.png, kMaxAncillaryChunks);
      // This libpng allocates a text chunk's claimed length whatever the
      // limit above: chunks the reader has no use for are skipped unread.
      png_set_keep_unknown_chunks(r.png, PNG_HANDLE_CHUNK_NEVER, kSkippedChunks,
                                  static_cast<int>(sizeof kSkippedChunks / 5));
      png_set_user_limits(r.png, kMaxSide, kMaxSide);
      png_set_read_fn(r.png, &link, pngio::ReadFn);
      ok = pngshim::ReadInfo(r.png, r.info);
    }
    if (ok) {
      png_uint_32 w = 0, h = 0;
      int depth = 0, ctype = 0, interlace = 0;
      png_get_IHDR(r.png, r.info, &w, &h, &depth, &ctype, &interlace, nullptr, nullptr);
      png_colorp pal = nullptr;
      int npal = 0;
      if (!png_get_PLTE(r.png, r.info, &pal, &npal)) npal = 0;
      const bool isPalette = ctype == PNG_COLOR_TYPE_PALETTE;
      const bool isGrey = ctype == PNG_COLOR_TYPE_GRAY || ctype == PNG_COLOR_TYPE_GRAY_ALPHA;
      const bool hasTrns = png_get_valid(r.png, r.info, PNG_INFO_tRNS) != 0;
      const bool alpha = (ctype & PNG_COLOR_MASK_ALPHA) != 0 || hasTrns;
      Params.Alpha = (ctype & PNG_COLOR_MASK_ALPHA) != 0 ? ioALPHA_CHANNEL : hasTrns ? ioALPHA_KEY : ioALPHA_NONE;
      // Two-colour pictures stay packed only when their colours are black
      // and white; a white-first palette is inverted, as the BMP reader does.
      bool invert = false;
      bool oneBit = false;
      if (depth == 1 && !alpha) {
        if (ctype == PNG_COLOR_TYPE_GRAY) {
          oneBit = true;
        } else if (isPalette && npal == 2) {
          if (IsBlack(pal[0]) && IsWhite(pal[1])) oneBit = true;
          if (IsWhite(pal[0]) && IsBlack(pal[1])) oneBit = invert = true;
        }
      }

      // Background: the file's, at the file's own sample depth, else the caller's.
      unsigned bg8[3] = {0, 0, 0}, bg16[3] = {0, 0, 0};  // blue, green, red
      {
        const TRGB b = Params.FlattenTransparency ? Params.FlattenColor : Params.PNG_Background;
        bg8[0] = b.b, bg8[1] = b.g, bg8[2] = b.r;
      }
      png_color_16p bk = nullptr;
      if (!Params.FlattenTransparency && png_get_bKGD(r.png, r.info, &bk) && bk) {
        bool have = true;
        if (isPalette) {
          if (bk->index < npal) {
            bg8[0] = pal[bk->index].blue, bg8[1] = pal[bk->index].green, bg8[2] = pal[bk->index].red;
          } else {
            have = false;
          }
        } else if (isGrey) {
          unsigned g = bk->gray;
          if (depth == 16) {
            bg16[0] = bg16[1] = bg16[2] = g;
            bg8[0] = bg8[1] = bg8[2] = g >> 8;
          } else {
            const unsigned mx = (1u << depth) - 1;
            if (g > mx) g = mx;
            bg8[0] = bg8[1] = bg8[2] = g * 255 / mx;
          }
        } else if (depth == 16) {
          bg16[0] = bk->blue, bg16[1] = bk->green, bg16[2] = bk->red;
          for (int i = 0; i < 3; ++i) bg8[i] = bg16[i] >> 8;
        } else {
          bg8[0] = imin(bk->blue, 255), bg8[1] = imin(bk->green, 255), bg8[2] = imin(bk->red, 255);
        }
        if (have) Params.PNG_Background = CreateRGB(uint8_t(bg8[2]), uint8_t(bg8[1]), uint8_t(bg8[0]));
        if (!have || depth != 16) bk = nullptr;
      } else {
        bk = nullptr;
      }
      if (!bk)
        for (int i = 0; i < 3; ++i) bg16[i] = bg8[i] * 257;

      Params.Width = static_cast<int>(w);
      Params.Height = static_cast<int>(h);
      Params.BitsPerSample = depth;
      switch (ctype) {
        case PNG_COLOR_TYPE_RGB: Params.SamplesPerPixel = 3; break;
        case PNG_COLOR_TYPE_GRAY_ALPHA: Params.SamplesPerPixel = 2; break;
        case PNG_COLOR_TYPE_RGB_ALPHA: Params.SamplesPerPixel = 4; break;
        default: Params.SamplesPerPixel = 1; break;
      }
      const int dx = Round(png_get_x_pixels_per_meter(r.png, r.info) / 100.0 * 2.54);
      const int dy = Round(png_get_y_pixels_per_meter(r.png, r.info) / 100.0 * 2.54);
      Params.DpiX = dx > 0 ? dx : gSystemDPIX;
      Params.DpiY = dy > 0 ? dy : gSystemDPIY;
      Params.FreeColorMap();
      if (isPalette && npal > 0) {
        std::vector<TRGB> map(static_cast<size_t>(npal));
        for (int i = 0; i < npal; ++i) map[i] = CreateRGB(pal[i].red, pal[i].green, pal[i].blue);
        Params.SetColorMap(map.data(), npal);
      }
      Params.PNG_Interlaced = interlace != PNG_INTERLACE_NONE;

      if (!Preview && !VXPixelsAllowed(w, h)) {
        VXSetFailReason("image too large");
        ok = false;
      }
      if (ok && !Preview) {
        const uint64_t outRow = static_cast<uint64_t>(algo::BitmapRowLen64(w, oneBit ? 1 : 24));
        const int fileChannels = png_get_channels(r.png, r.info);
        const uint64_t raw = uint64_t(h) * ((uint64_t(w) * depth * fileChannels + 7) / 8 + 1);
        const uint64_t avail = static_cast<uint64_t>(Stream->Remaining());
        if (outRow * h > kAlwaysAcceptBytes && raw / kMaxDeflateRatio > avail) {
          VXSetFailReason("picture size out of proportion to the file");
          ok = false;
        }

        pngshim::ReadPlan plan{};
        plan.expand = !oneBit && (isPalette || (ctype == PNG_COLOR_TYPE_GRAY && depth < 8) || hasTrns);
        plan.strip16 = !oneBit && depth == 16 && !alpha;
        plan.grayToRgb = !oneBit && isGrey;
        plan.bgr = !oneBit;
        if (ok) ok = pngshim::SetupRead(r.png, r.info, &plan);
        // What the library will write per row must be what we make room for.
        const int px = oneBit ? 0 : (alpha ? (depth == 16 ? 8 : 4) : 3);
        const size_t expect = oneBit ? (size_t(w) + 7) / 8 : size_t(w) * px;
        if (ok && (plan.rowBytes != expect || (!alpha && plan.rowBytes > outRow))) {
          VXSetFailReason("unexpected row layout");
          ok = false;
        }
        if (ok) {
          try {
            Bitmap->SetSize(1, 1);
            Bitmap->SetPixelFormat(oneBit ? pf1bit : pf24bit);
            Bitmap->SetSize(static_cast<int>(w), static_cast<int>(h));
          } catch (const EOutOfResources&) {
            VXSetFailReason("picture too large");
            ok = false;
          }
        }
        if (ok) {
          std::vector<uint8_t> scratch(alpha ? plan.rowBytes : 0);
          const int passes = plan.passes;
          const bool adam7 = interlace != PNG_INTERLACE_NONE;
          Progress.Begin(int64_t(passes) * h);
          Progress.Counter = 0;
          bool stop = false;
          for (int p = 0; p < passes && ok && !stop; ++p) {
            for (int y = 0; y < static_cast<int>(h); ++y) {
              uint8_t* row = Bitmap->Scanline(y);
              ok = pngshim::ReadRow(r.png, alpha ? scratch.data() : row);
              if (!ok) break;
              if (alpha) {
                int x0 = 0, step = 1;
                bool inPass = true;
                if (adam7) {
                  x0 = kPassX0[p], step = kPassDX[p];
                  inPass = y >= kPassY0[p] && (y - kPassY0[p]) % kPassDY[p] == 0;
                }
                if (inPass) {
                  if (depth == 16) {
                    for (int x = x0; x < static_cast<int>(w); x += step) Over16(row + 3 * x, &scratch[8 * size_t(x)], bg16);
                  } else {
                    for (int x = x0; x < static_cast<int>(w); x += step) Over8(row + 3 * x, &scratch[4 * size_t(x)], bg8);
                  }
                }
              }
              Progress.Counter++;
              if (Progress.Step(Progress.Counter)) {
                stop = true;
                break;
              }
            }
          }
          if (invert) {
            const size_t n = size_t((w + 7) / 8);
            for (int y = 0; y < static_cast<int>(h); ++y) {
              uint8_t* row = Bitmap->Scanline(y);
              for (size_t i = 0; i < n; ++i) row[i] = static_cast<uint8_t>(~row[i]);
            }
          }
          if (ok && !Progress.IsAborting()) ok = pngshim::ReadEnd(r.png, r.info);
        }
      }
    }
  }
  if (link.error) std::rethrow_exception(link.error);
  if (!ok) {
    if (errors.message[0]) VXSetFailReason(errors.message);
    VXFail(Progress, "not a valid PNG file");
  }
}

}  // namespace vx
