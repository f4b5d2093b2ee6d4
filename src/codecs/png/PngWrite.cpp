// PNG writer over libpng: 24-bit pictures as RGB or as a quantized
// palette, two-colour pictures as 1-bit grey or 1-bit palette.
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include <vexora/imaging/NeuQuant.h>
#include <vexora/codecs/png/PngStreamIO.h>
#include <vexora/codecs/png/PngShim.h>
#include <vexora/codecs/png/PngCodec.h>
#include <vexora/imaging/Primitives.h>

namespace vx {

namespace {

const char* kErrorText = "Error on creating PNG";

// Owns both libpng structures, so an exception or an early return after creation still frees them.
struct Writer {
  png_structp png = nullptr;
  png_infop info = nullptr;
  ~Writer() {
    if (png) png_destroy_write_struct(&png, info ? &info : nullptr);
  }
};

png_uint_32 PixelsPerMetre(int dpi, int fallback) {
  if (dpi <= 0) dpi = fallback;
  // PNG stores pixels per metre: 300 dpi gives 300 * 100 / 2.54, about 11811. The lower bound of 0
  // matters when the fallback is not positive either.
  return static_cast<png_uint_32>(imax(Round(dpi * 100 / 2.54), 0));
}

}  // namespace

// Settles the pixel source and fills the WritePlan first, and only then creates the libpng
// structure and sends header, rows and end. The plan and the library hold plain pointers into this
// frame (palette, errors, link), so those objects are declared before Writer and outlive it.
void WritePNGStream(TStream* Stream, TBitmap* Bitmap, TIOParamsVals& Params, TProgressRec& Progress) {
  bool libFailed = false;
  pngshim::ErrorLink errors{&libFailed, {0}};
  pngio::StreamLink link;
  link.stream = Stream;

  // The source picture and the colour type that describes it.
  std::unique_ptr<TBitmap> temp;
  TBitmap* src = Bitmap;
  pngshim::WritePlan plan{};
  png_color twoColours[2] = {};
  std::vector<png_color> palette;
  std::unique_ptr<TVXQuantizer> quant;
  bool greyRows = false;
  if (Params.BitsPerSample == 1) {
    // A 1-bit source is always declared as 1-bit, whatever SamplesPerPixel says.
    plan.bitDepth = 1;
    plan.colorType = PNG_COLOR_TYPE_GRAY;
    // A picture that is already 1-bit skips the conversion and is written as grey straight from
    // its own scanlines.
    if (Bitmap->PixelFormat() != pf1bit) {
      TRGB c0, c1;
      temp.reset(algo::ConvertTo1bit(Bitmap, c0, c1));
      if (temp) {
        // Exactly two colours: kept as they are unless they are black and white.
        if (!(c0 == CreateRGB(0, 0, 0) && c1 == CreateRGB(255, 255, 255))) {
          plan.colorType = PNG_COLOR_TYPE_PALETTE;
          // Entry order matters: a 0 bit in the row selects c0, a 1 bit selects c1.
          twoColours[0] = png_color{c0.r, c0.g, c0.b};
          twoColours[1] = png_color{c1.r, c1.g, c1.b};
          plan.palette = twoColours;
          plan.paletteCount = 2;
        }
      } else {
        temp = std::make_unique<TBitmap>();
        // Reducing more than two colours happens on a copy, so the caller's bitmap keeps its
        // pixels.
        temp->Assign(Bitmap);
        algo::ConvertToBWOrdered(temp.get(), Progress);
        if (temp->PixelFormat() != pf1bit) temp->SetPixelFormat(pf1bit);
      }
      src = temp.get();
    }
  } else {
    if (Bitmap->PixelFormat() != pf24bit) {
      temp = std::make_unique<TBitmap>();
      if (Bitmap->PixelFormat() == pf1bit) {
        algo::Conv1to24(Bitmap, temp.get(), Progress);
      } else {
        temp->Assign(Bitmap);
      }
      if (temp->PixelFormat() != pf24bit) temp->SetPixelFormat(pf24bit);
      src = temp.get();
    }
    plan.bitDepth = 8;
    // One sample a pixel and nothing but greys: a grey picture, stored as one
    // (a palette of its greys would hold the same pixels in a different type).
    auto allGrey = [&] {
      for (int y = 0; y < src->Height(); ++y) {
        const TRGB* px = reinterpret_cast<const TRGB*>(src->Scanline(y));
        for (int x = 0; x < src->Width(); ++x)
          if (px[x].r != px[x].g || px[x].g != px[x].b) return false;
      }
      return true;
    };
    // The scan runs only when one sample per pixel was asked for, and it ends at the first
    // coloured pixel.
    if (Params.SamplesPerPixel == 1 && allGrey()) {
      plan.colorType = PNG_COLOR_TYPE_GRAY;
      greyRows = true;
    } else if (Params.SamplesPerPixel == 1) {
      plan.colorType = PNG_COLOR_TYPE_PALETTE;
      // The quantizer may use fewer than 256 entries; the rest are written as zeros.
      std::vector<TRGB> pal(256);
      quant = std::make_unique<TVXQuantizer>(src, pal.data(), 255, 256);
      palette.assign(256, png_color{0, 0, 0});
      const int used = imin(imax(quant->ColorCount(), 0), 256);
      for (int i = 0; i < used; ++i) palette[i] = png_color{pal[i].r, pal[i].g, pal[i].b};
      // Points into the vector's storage, so palette must not be resized from here on.
      plan.palette = palette.data();
      plan.paletteCount = 256;
    } else {
      plan.colorType = PNG_COLOR_TYPE_RGB;
      // Scanlines hold blue first; libpng swaps the channels while writing, which avoids a
      // converted copy of each row.
      plan.bgr = true;
    }
  }

  const int w = src->Width(), h = src->Height();
  plan.width = static_cast<png_uint_32>(w);
  plan.height = static_cast<png_uint_32>(h);
  plan.interlace = Params.PNG_Interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE;
  plan.xPpm = PixelsPerMetre(Params.DpiX, gSystemDPIX);
  plan.yPpm = PixelsPerMetre(Params.DpiY, gSystemDPIY);
  switch (Params.PNG_Filter) {
    case ioPNG_FILTER_SUB: plan.filters = PNG_FILTER_SUB; break;
    case ioPNG_FILTER_PAETH: plan.filters = PNG_FILTER_PAETH; break;
    default: plan.filters = PNG_FILTER_NONE; break;
  }
  // Keeps the level within zlib's range of 0 to 9.
  plan.compression = ilimit(Params.PNG_Compression, 0, 9);
  // The background at the depth of the file being written.
  const TRGB bg = Params.PNG_Background;
  if (plan.colorType == PNG_COLOR_TYPE_PALETTE && quant) {
    // The same lookup as for pixels, so the background gets the entry that a pixel of its colour
    // would get.
    plan.background.index = static_cast<png_byte>(ilimit(quant->GetRGBIndex(bg), 0, 255));
  } else if (plan.colorType == PNG_COLOR_TYPE_PALETTE) {
    // Two colours: the nearer one.
    auto dist = [&](const png_color& c) {
      return std::abs(c.red - bg.r) + std::abs(c.green - bg.g) + std::abs(c.blue - bg.b);
    };
    // A tie goes to entry 0. With red and white entries and a background of (200, 200, 200), the
    // distances are 455 and 165, so entry 1 is taken.
    plan.background.index = dist(twoColours[1]) < dist(twoColours[0]) ? 1 : 0;
  } else if (plan.colorType == PNG_COLOR_TYPE_GRAY && greyRows) {
    plan.background.gray = static_cast<png_uint_16>(GreyLevel(bg.r, bg.g, bg.b));
  } else if (plan.colorType == PNG_COLOR_TYPE_GRAY) {
    // A 1-bit grey sample can only be 0 or 1, so the level is cut at the middle: 127 gives 0, 128
    // gives 1.
    plan.background.gray = GreyLevel(bg.r, bg.g, bg.b) >= 128 ? 1 : 0;
  } else {
    plan.background.red = bg.r;
    plan.background.green = bg.g;
    plan.background.blue = bg.b;
  }

  Writer wr;
  wr.png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &errors, pngshim::ErrorFn, pngshim::WarningFn);
  // If CreateInfo fails, the Writer destructor still frees the write structure during the throw.
  if (!wr.png || !pngshim::CreateInfo(wr.png, &wr.info)) throw EPNGError(kErrorText);
  png_set_write_fn(wr.png, &link, pngio::WriteFn, pngio::FlushFn);

  bool ok = pngshim::WriteHeader(wr.png, wr.info, &plan);
  // One byte per pixel, needed only where 24-bit rows are turned into indices or grey samples;
  // other rows go out directly from the bitmap.
  std::vector<uint8_t> indices(quant || greyRows ? size_t(w) : 0);
  if (ok) {
    // Progress counts rows over all passes: an Adam7 picture 100 rows high has 700 steps.
    Progress.Begin(int64_t(plan.passes) * h);
    Progress.Counter = 0;
    bool stop = false;
    // Each pass sends every row again, so palette and grey rows are also rebuilt per pass.
    for (int p = 0; p < plan.passes && ok && !stop; ++p) {
      for (int y = 0; y < h; ++y) {
        uint8_t* row = src->Scanline(y);
        if (quant) {
          const TRGB* px = reinterpret_cast<const TRGB*>(row);
          for (int x = 0; x < w; ++x) indices[x] = static_cast<uint8_t>(ilimit(quant->GetRGBIndex(px[x]), 0, 255));
          row = indices.data();
        } else if (greyRows) {
          const TRGB* px = reinterpret_cast<const TRGB*>(row);
          // The three channels are equal here, so any one of them is the grey value.
          for (int x = 0; x < w; ++x) indices[x] = px[x].g;
          row = indices.data();
        }
        ok = pngshim::WriteRow(wr.png, row);
        if (!ok) break;
        Progress.Counter++;
        if (Progress.Step(Progress.Counter)) {
          stop = true;
          break;
        }
      }
    }
    // A cancelled write skips the closing chunks but leaves ok true, so the function returns
    // without raising.
    if (ok && !Progress.IsAborting()) ok = pngshim::WriteEnd(wr.png, wr.info);
  }
  if (ok) return;
  // Let the library go before raising.
  png_destroy_write_struct(&wr.png, wr.info ? &wr.info : nullptr);
  // Null tells the Writer destructor that nothing is left to free.
  wr.png = nullptr;
  // The stream's own exception takes precedence, since it carries the real cause; the general text
  // covers errors raised by libpng itself.
  if (link.error) std::rethrow_exception(link.error);
  throw EPNGError(kErrorText);
}

}  // namespace vx
