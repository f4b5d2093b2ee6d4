// Drawing tools of the canvas: pen, brush and font, and the 60-byte
// logical-font record that vector streams store. Each tool raises OnChange
// when a property changes so a canvas (or a component that owns a font)
// can react.
#pragma once
#include <array>
#include <cstdint>
#include <string>

#include <vexora/platform/core/Classes.h>
#include <vexora/platform/graphics/Color.h>

namespace vx {

enum TPenStyle : uint8_t { psSolid, psDash, psDot, psDashDot, psDashDotDot, psClear, psInsideFrame };

// Binary raster modes: how the pen (and fills) combine with the target.
enum TPenMode : uint8_t {
  pmBlack, pmWhite, pmNop, pmNot, pmCopy, pmNotCopy, pmMergePenNot, pmMaskPenNot,
  pmMergeNotPen, pmMaskNotPen, pmMerge, pmNotMerge, pmMask, pmNotMask, pmXor, pmNotXor
};

enum TBrushStyle : uint8_t { bsSolid, bsClear, bsHorizontal, bsVertical, bsFDiagonal, bsBDiagonal, bsCross, bsDiagCross };

enum TFontStyle : uint8_t { fsBold = 1, fsItalic = 2, fsUnderline = 4, fsStrikeOut = 8 };
using TFontStyles = uint8_t;  // bit set of TFontStyle

enum TFontPitch : uint8_t { fpDefault, fpVariable, fpFixed };

class TGraphicsObject : public TPersistent {
 public:
  TNotifyEvent OnChange;

 protected:
  void Changed() {
    if (OnChange) OnChange(this);
  }
};

class TPen : public TGraphicsObject {
 public:
  std::string ClassName() const override { return "TPen"; }
  TColor Color() const { return FColor; }
  void SetColor(TColor c) { if (c != FColor) { FColor = c; Changed(); } }
  // Width in pixels; values below 1 draw as 1. Styled (non-solid) pens
  // draw their pattern only at width 1; wider ones draw solid.
  int Width() const { return FWidth; }
  void SetWidth(int w) { if (w != FWidth) { FWidth = w; Changed(); } }
  TPenStyle Style() const { return FStyle; }
  void SetStyle(TPenStyle s) { if (s != FStyle) { FStyle = s; Changed(); } }
  TPenMode Mode() const { return FMode; }
  void SetMode(TPenMode m) { if (m != FMode) { FMode = m; Changed(); } }
  void Assign(TPersistent* Source) override;

 private:
  TColor FColor = clBlack;
  int FWidth = 1;
  TPenStyle FStyle = psSolid;
  TPenMode FMode = pmCopy;
};

class TBrush : public TGraphicsObject {
 public:
  std::string ClassName() const override { return "TBrush"; }
  TColor Color() const { return FColor; }
  void SetColor(TColor c) {
    if (c == FColor) return;
    FColor = c;
    if (FStyle == bsClear) FStyle = bsSolid;  // choosing a colour makes the brush paint again
    Changed();
  }
  // Hatches paint their lines in Color and leave the gaps untouched.
  TBrushStyle Style() const { return FStyle; }
  void SetStyle(TBrushStyle s) { if (s != FStyle) { FStyle = s; Changed(); } }
  void Assign(TPersistent* Source) override;

 private:
  TColor FColor = clWhite;
  TBrushStyle FStyle = bsSolid;
};

// The stored logical-font record: 60 bytes little-endian, fields in this order.
struct TLogFontA {
  int32_t lfHeight = 0;
  int32_t lfWidth = 0;
  int32_t lfEscapement = 0;   // tenths of a degree, counter-clockwise
  int32_t lfOrientation = 0;
  int32_t lfWeight = 0;       // 400 normal, 700 bold
  uint8_t lfItalic = 0;
  uint8_t lfUnderline = 0;
  uint8_t lfStrikeOut = 0;
  uint8_t lfCharSet = 0;
  uint8_t lfOutPrecision = 0;
  uint8_t lfClipPrecision = 0;
  uint8_t lfQuality = 0;
  uint8_t lfPitchAndFamily = 0;
  char lfFaceName[32] = {};

  static constexpr size_t kSize = 60;
  void ToBytes(uint8_t out[kSize]) const;
  static TLogFontA FromBytes(const uint8_t in[kSize]);
};

class TFont : public TGraphicsObject {
 public:
  TFont();
  std::string ClassName() const override { return "TFont"; }
  const std::string& Name() const { return FName; }
  void SetName(const std::string& n) { if (n != FName) { FName = n; Changed(); } }
  // Logical-font convention: negative = character height (em) in pixels,
  // positive = cell height (ascent + descent), 0 = default size.
  int Height() const { return FHeight; }
  void SetHeight(int h) { if (h != FHeight) { FHeight = h; Changed(); } }
  // Points at the screen resolution: Height = -Size × dpi / 72.
  int Size() const;
  void SetSize(int points);
  TColor Color() const { return FColor; }
  void SetColor(TColor c) { if (c != FColor) { FColor = c; Changed(); } }
  TFontStyles Style() const { return FStyle; }
  void SetStyle(TFontStyles s) { if (s != FStyle) { FStyle = s; Changed(); } }
  TFontPitch Pitch() const { return FPitch; }
  void SetPitch(TFontPitch p) { if (p != FPitch) { FPitch = p; Changed(); } }
  uint8_t Charset() const { return FCharset; }
  void SetCharset(uint8_t c) { if (c != FCharset) { FCharset = c; Changed(); } }
  // Rotation of the text line in tenths of a degree, counter-clockwise.
  int Escapement() const { return FEscapement; }
  void SetEscapement(int e) { if (e != FEscapement) { FEscapement = e; Changed(); } }
  // Antialiased glyphs on 24-bit targets (1-bit targets never antialias).
  bool Antialias() const { return FAntialias; }
  void SetAntialias(bool a) { if (a != FAntialias) { FAntialias = a; Changed(); } }

  TLogFontA ToLogFont() const;
  void FromLogFont(const TLogFontA& lf);
  void Assign(TPersistent* Source) override;

 private:
  std::string FName = "MS Sans Serif";
  int FHeight = -11;
  TColor FColor = clWindowText;
  TFontStyles FStyle = 0;
  TFontPitch FPitch = fpDefault;
  uint8_t FCharset = 1;  // default character set
  int FEscapement = 0;
  bool FAntialias = true;
};

}  // namespace vx
