// The toolkit bitmap. The library itself writes only pf1bit and pf24bit;
// other formats can arrive from the application and are converted to 24 bits
// on request (SetPixelFormat(pf24bit)).
//
// Storage: rows top-down in one block, each row padded to a multiple of 4
// bytes (ScanlineStep() is the byte distance from a row to the next one and
// may be negative in other bitmap implementations; code must use it rather
// than assume a sign). 24-bit pixels are blue, green, red; 1-bit rows are
// most significant bit first with 1 = white.
//
// Fill rule: a newly created or enlarged bitmap is zero-filled (black for
// 24 bits, black for 1 bit); resizing keeps the overlapping top-left area.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

#include <vexora/platform/core/Classes.h>
#include <vexora/platform/graphics/Color.h>

namespace vx {

enum TPixelFormat { pfDevice, pf1bit, pf4bit, pf8bit, pf15bit, pf16bit, pf24bit, pf32bit, pfCustom };

class TCanvas;

class TBitmap : public TPersistent {
 public:
  TBitmap() = default;
  TBitmap(int w, int h, TPixelFormat pf = pf24bit);
  ~TBitmap() override;
  std::string ClassName() const override { return "TBitmap"; }

  int Width() const { return FWidth; }
  int Height() const { return FHeight; }
  void SetWidth(int w) { SetSize(w, FHeight); }
  void SetHeight(int h) { SetSize(FWidth, h); }
  // Resizes the pixel store; negative sizes count as 0. Raises
  // EOutOfResources when the store cannot be allocated.
  void SetSize(int w, int h);
  bool Empty() const { return FWidth == 0 || FHeight == 0; }

  TPixelFormat PixelFormat() const { return FPixelFormat; }
  // Converts the pixels to the new format (any format to pf24bit and pf1bit;
  // pf1bit uses a grey threshold at 128).
  void SetPixelFormat(TPixelFormat pf);
  int BitsPerPixel() const { return BitsOf(FPixelFormat); }
  static int BitsOf(TPixelFormat pf);

  // Row 0 is the top row.
  uint8_t* Scanline(int row) { return FData.data() + static_cast<size_t>(row) * FRowLen; }
  const uint8_t* Scanline(int row) const { return FData.data() + static_cast<size_t>(row) * FRowLen; }
  // Byte difference Scanline(row + 1) − Scanline(row).
  ptrdiff_t ScanlineStep() const { return static_cast<ptrdiff_t>(FRowLen); }
  size_t RowLen() const { return FRowLen; }
  uint8_t* Bits() { return FData.data(); }
  size_t ByteSize() const { return FData.size(); }

  // Palette of pf4bit / pf8bit bitmaps that came from outside (TColor
  // values); the library never reads it except to convert to 24 bits.
  std::vector<TColor>& Palette() { return FPalette; }

  void Assign(TPersistent* Source) override;
  // Fills every pixel with one colour (24 bits: the colour; 1 bit: white
  // when the colour's grey level is at least 128).
  void Fill(TColor c);

  bool Modified() const { return FModified; }
  void SetModified(bool m) { FModified = m; }
  TNotifyEvent OnChange;
  void SetOnChange(TNotifyEvent e) { OnChange = e; }
  // Marks the bitmap changed and raises OnChange.
  void Changed();

  // Pixel helpers (no clipping beyond a bounds check; out-of-range reads give black).
  TColor GetPixel(int x, int y) const;
  void SetPixel(int x, int y, TColor c);

  // The drawing surface; created on first use by the canvas layer.
  TCanvas* Canvas();

 private:
  void Reallocate(int w, int h, TPixelFormat pf, bool keep);
  int FWidth = 0, FHeight = 0;
  TPixelFormat FPixelFormat = pf24bit;
  size_t FRowLen = 0;
  std::vector<uint8_t> FData;
  std::vector<TColor> FPalette;
  bool FModified = false;
  TCanvas* FCanvas = nullptr;

 public:
  // The canvas layer installs these so that TBitmap does not depend on it.
  static TCanvas* (*CanvasFactory)(TBitmap*);
  static void (*CanvasDestroy)(TCanvas*);
};

}  // namespace vx
