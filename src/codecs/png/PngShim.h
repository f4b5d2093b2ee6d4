// The only place where libpng's longjmp error exits land. Each function
// sets the structure's jump buffer, makes the library calls of one step and
// returns false when the library reported a fatal error. Callers keep their
// C++ objects in their own frames, which the jump never crosses.
#pragma once
#include <cstddef>
#include <cstdint>

#include <png.h>

namespace vx::pngshim {

// What the error routine reaches through the library's error pointer.
struct ErrorLink {
  bool* flag;         // set to true on a fatal error (may be null)
  char message[128];  // the library's text, empty before an error
};

// Error routine for both directions: never prints, records the message and
// jumps back to the active shim call.
[[noreturn]] void ErrorFn(png_structp png, png_const_charp msg);
void WarningFn(png_structp png, png_const_charp msg);

bool CreateInfo(png_structp png, png_infop* info);

// Reading.
struct ReadPlan {
  bool expand, strip16, grayToRgb, bgr;
  int passes;          // out: passes the caller makes over the rows
  size_t rowBytes;     // out: bytes the library writes per row
  int channels;        // out
  int bitDepth;        // out
};
bool ReadInfo(png_structp png, png_infop info);
bool SetupRead(png_structp png, png_infop info, ReadPlan* plan);
bool ReadRow(png_structp png, png_bytep row);
bool ReadEnd(png_structp png, png_infop info);

// Writing.
struct WritePlan {
  png_uint_32 width, height;
  int bitDepth, colorType, interlace;
  const png_color* palette;  // colour type palette only
  int paletteCount;
  png_uint_32 xPpm, yPpm;
  int filters;               // library filter mask
  int compression;
  bool bgr;
  png_color_16 background;
  int passes;                // out
};
bool WriteHeader(png_structp png, png_infop info, WritePlan* plan);
bool WriteRow(png_structp png, png_bytep row);
bool WriteEnd(png_structp png, png_infop info);

}  // namespace vx::pngshim
