// Pixels in tests: netpbm files as peers write them, our bitmaps as RGB
// bytes, and differences between the two.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include <vexora/platform/graphics/Bitmap.h>

namespace vxtest {

// A netpbm picture (P1..P7), samples kept at their stored maxval.
struct Pnm {
  int width = 0, height = 0, depth = 0, maxval = 0;
  std::vector<uint32_t> samples;  // row-major, depth per pixel
  bool ok = false;
  // Red, green, blue of a pixel scaled to 8 bits (grey repeated); 16-bit
  // samples keep their high byte.
  void RGB8(int x, int y, int& r, int& g, int& b) const;
};
Pnm ReadPnm(const std::string& file);
Pnm ParsePnm(const std::vector<uint8_t>& bytes);
// The picture's RGB bytes, top row first (grey and bilevel repeated, 16-bit
// samples by their high byte); empty when it did not parse.
std::vector<uint8_t> PnmRGB(const Pnm& p);

// RGB bytes of one of our bitmaps, top row first (1-bit as 0/255, other
// depths through their colours).
std::vector<uint8_t> BitmapRGB(const vx::TBitmap& b);
// Writes a bitmap as binary PPM (the input peers convert from).
void WritePpm(const vx::TBitmap& b, const std::string& file);

// Largest per-channel difference between a 24-bit (or 1-bit) bitmap and a
// netpbm picture of the same size; -1 when the sizes differ.
int MaxDiff(const vx::TBitmap& b, const Pnm& p);
// Largest difference between two byte runs; -1 when their sizes differ.
int MaxDiff(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b);
// Largest difference between a bitmap and RGB bytes; -1 when sizes differ.
int MaxDiff(const vx::TBitmap& b, const std::vector<uint8_t>& rgb);

}  // namespace vxtest
