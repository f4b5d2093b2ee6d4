// setjmp wrappers around libpng calls. Each function keeps only trivially
// destructible locals.
#include <vexora/codecs/png/PngShim.h>

#include <csetjmp>
#include <cstring>

namespace vx::pngshim {

void ErrorFn(png_structp png, png_const_charp msg) {
  // The link is the error pointer handed to libpng at creation, so it must outlive the structure.
  ErrorLink* link = static_cast<ErrorLink*>(png_get_error_ptr(png));
  if (link) {
    if (link->flag) *link->flag = true;
    // Only the first message is kept. strncpy leaves a text that fills the buffer unterminated,
    // hence the explicit zero.
    if (!link->message[0] && msg) {
      std::strncpy(link->message, msg, sizeof link->message - 1);
      link->message[sizeof link->message - 1] = 0;
    }
  }
  png_longjmp(png, 1);
}

void WarningFn(png_structp, png_const_charp) {}

// A macro, not a helper function: the frame that called setjmp must still be active when ErrorFn
// jumps.
#define VX_PNG_GUARD(png)          \
  if (setjmp(png_jmpbuf(png))) {   \
    return false;                  \
  }

bool CreateInfo(png_structp png, png_infop* info) {
  *info = nullptr;
  VX_PNG_GUARD(png);
  *info = png_create_info_struct(png);
  return *info != nullptr;
}

bool ReadInfo(png_structp png, png_infop info) {
  VX_PNG_GUARD(png);
  png_read_info(png, info);
  return true;
}

bool SetupRead(png_structp png, png_infop info, ReadPlan* plan) {
  VX_PNG_GUARD(png);
  if (plan->expand) png_set_expand(png);
  if (plan->strip16) png_set_strip_16(png);
  if (plan->grayToRgb) png_set_gray_to_rgb(png);
  if (plan->bgr) png_set_bgr(png);
  // Must precede png_read_update_info. Yields 7 passes for Adam7, otherwise 1.
  plan->passes = png_set_interlace_handling(png);
  png_read_update_info(png, info);
  // The getters now describe transformed rows: 16-bit grey, 100 pixels wide, with strip16 and
  // grayToRgb gives 300 bytes, 3 channels, 8 bits.
  plan->rowBytes = png_get_rowbytes(png, info);
  plan->channels = png_get_channels(png, info);
  plan->bitDepth = png_get_bit_depth(png, info);
  return true;
}

bool ReadRow(png_structp png, png_bytep row) {
  VX_PNG_GUARD(png);
  // An interlaced pass fills in only some pixels, so the buffer must still hold what earlier
  // passes left in that row.
  png_read_row(png, row, nullptr);
  return true;
}

bool ReadEnd(png_structp png, png_infop info) {
  VX_PNG_GUARD(png);
  png_read_end(png, info);
  return true;
}

bool WriteHeader(png_structp png, png_infop info, WritePlan* p) {
  VX_PNG_GUARD(png);
  png_set_IHDR(png, info, p->width, p->height, p->bitDepth, p->colorType, p->interlace, PNG_COMPRESSION_TYPE_BASE,
               PNG_FILTER_TYPE_BASE);
  if (p->colorType == PNG_COLOR_TYPE_PALETTE) png_set_PLTE(png, info, p->palette, p->paletteCount);
  png_set_pHYs(png, info, p->xPpm, p->yPpm, PNG_RESOLUTION_METER);
  png_set_filter(png, PNG_FILTER_TYPE_BASE, p->filters);
  png_set_bKGD(png, info, &p->background);
  png_set_compression_level(png, p->compression);
  if (p->bgr) png_set_bgr(png);
  // Writes the chunks that precede the image data, so the settings above must already be in place.
  png_write_info(png, info);
  p->passes = png_set_interlace_handling(png);
  return true;
}

bool WriteRow(png_structp png, png_bytep row) {
  VX_PNG_GUARD(png);
  // Interlaced pictures need full rows in every pass; libpng picks out the pixels of the current
  // one.
  png_write_row(png, row);
  return true;
}

bool WriteEnd(png_structp png, png_infop info) {
  VX_PNG_GUARD(png);
  png_write_end(png, info);
  return true;
}

}  // namespace vx::pngshim
