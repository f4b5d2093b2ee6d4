// The drawing surface: pen, brush, font, clip and the drawing calls, over a
// target that hands out pixel rows (a 24-bit or 1-bit bitmap today; a
// window's back buffer can be another target).
//
// Pixel rules (all coordinates are pixels, right and bottom exclusive):
// - MoveTo/LineTo and Polyline leave out the end point of each line, so a
//   closed figure drawn with pmNot or pmXor paints each pixel once.
// - Rectangle, Ellipse, RoundRect, FillRect, FrameRect and the arc family
//   touch columns Left … Right − 1 and rows Top … Bottom − 1.
// - Filled shapes sample pixel centres (the polygon rasterizer's rule).
// - The outline of a shape is drawn with the pen, the inside with the
//   brush; both follow the pen's raster mode. Pens wider than 1 are centred
//   on the outline (psInsideFrame keeps them inside the bounding box) and
//   draw solid; the dash styles apply at width 1.
// - Arc, Pie and Chord run counter-clockwise from the radial line through
//   (X3, Y3) to the one through (X4, Y4); equal radial points give a full
//   ellipse.
// - Nothing outside the target or the clip region is visited, so huge
//   coordinates (zoomed views) cost only the visible part; arithmetic on
//   coordinates is 64-bit.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <vexora/platform/graphics/Bitmap.h>
#include <vexora/platform/graphics/Graphics.h>
#include <vexora/platform/graphics/PolyFill.h>
#include <vexora/platform/graphics/Region.h>
#include <vexora/platform/core/Types.h>

namespace vx {

// A read-only block of pixels: rows from the top one (Stride may be
// negative for bottom-up storage), 1, 4, 8, 24 or 32 bits per pixel, a
// palette of TColor values for 1 to 8 bits.
struct TPixelBlock {
  const uint8_t* Top = nullptr;
  ptrdiff_t Stride = 0;
  int Width = 0;
  int Height = 0;
  int Bits = 24;
  std::vector<TColor> Palette;
  const uint8_t* Row(int y) const { return Top + Stride * static_cast<ptrdiff_t>(y); }
  TColor Pixel(int x, int y) const;
};
TPixelBlock BlockOf(const TBitmap& B);

// What a canvas draws into.
class TCanvasTarget {
 public:
  virtual ~TCanvasTarget() = default;
  virtual int Width() const = 0;
  virtual int Height() const = 0;
  virtual bool OneBit() const = 0;
  virtual uint8_t* Row(int y) = 0;
  // The pixels as a source for copies (false when the target cannot say).
  virtual bool Block(TPixelBlock& Out) = 0;
  virtual void Changed() {}
};

class TBitmapTarget : public TCanvasTarget {
 public:
  explicit TBitmapTarget(TBitmap* B) : FBitmap(B) {}
  int Width() const override { return FBitmap->Width(); }
  int Height() const override { return FBitmap->Height(); }
  bool OneBit() const override { return FBitmap->PixelFormat() == pf1bit; }
  uint8_t* Row(int y) override { return FBitmap->Scanline(y); }
  bool Block(TPixelBlock& Out) override;
  void Changed() override { FBitmap->Changed(); }
  TBitmap* Bitmap() const { return FBitmap; }

 private:
  TBitmap* FBitmap;
};

// Copy modes: the three-operand raster codes (pattern = brush, source, destination).
using TCopyMode = uint32_t;
constexpr TCopyMode cmBlackness = 0x00000042;
constexpr TCopyMode cmDstInvert = 0x00550009;
constexpr TCopyMode cmMergeCopy = 0x00C000CA;
constexpr TCopyMode cmMergePaint = 0x00BB0226;
constexpr TCopyMode cmNotSrcCopy = 0x00330008;
constexpr TCopyMode cmNotSrcErase = 0x001100A6;
constexpr TCopyMode cmPatCopy = 0x00F00021;
constexpr TCopyMode cmPatInvert = 0x005A0049;
constexpr TCopyMode cmPatPaint = 0x00FB0A09;
constexpr TCopyMode cmSrcAnd = 0x008800C6;
constexpr TCopyMode cmSrcCopy = 0x00CC0020;
constexpr TCopyMode cmSrcErase = 0x00440328;
constexpr TCopyMode cmSrcInvert = 0x00660046;
constexpr TCopyMode cmSrcPaint = 0x00EE0086;
constexpr TCopyMode cmWhiteness = 0x00FF0062;

// Stretching: nearest pixel, or area averaging when reducing (halftone).
enum TStretchMode { smColorOnColor, smHalftone };

// Area-averaging stretch of Src's SrcRect into Dst, sized DstW × DstH (1-bit
// stays 1-bit, anything else becomes 24 bits). The imaging layer installs its
// area-averaging reduction here (VXInstallHalftoneStretch, done by the I/O
// component and the views); when null, halftone stretching falls back to
// nearest pixel.
using THalftoneStretch = bool (*)(const TBitmap& Src, const TRect& SrcRect, int DstW, int DstH, TBitmap& Dst);
extern THalftoneStretch HalftoneStretchHook;

// Text alignment of TextOut's reference point (combine one horizontal and one vertical value).
enum TTextAlign : unsigned { taLeft = 0, taRight = 2, taCenter = 6, taTop = 0, taBottom = 8, taBaseline = 24 };

class TCanvas;

namespace detail {
// The nearest-pixel stretch visiting every target pixel on its own, without
// the whole-row shortcuts StretchBlock takes for plain copies; the yardstick
// those shortcuts are held to.
void StretchBlockGeneral(TCanvas& C, const TRect& Dest, const TPixelBlock& Src, const TRect& SrcRect, TCopyMode Mode);
}  // namespace detail

// Something that draws itself into a rectangle of a canvas (a metafile).
class TGraphic : public TPersistent {
 public:
  virtual int Width() const = 0;
  virtual int Height() const = 0;
  virtual bool Empty() const { return Width() == 0 || Height() == 0; }
  virtual void Draw(TCanvas& Canvas, const TRect& Dest) = 0;
};

// Everything a save/restore brings back.
struct TCanvasState {
  std::unique_ptr<TPen> Pen;
  std::unique_ptr<TBrush> Brush;
  std::unique_ptr<TFont> Font;
  std::optional<TRegion> Clip;
  TCopyMode CopyMode = cmSrcCopy;
  TPolyFillMode PolyFillMode = pfmAlternate;
  TStretchMode StretchMode = smColorOnColor;
  TPoint BrushOrigin{};
  unsigned TextAlign = taLeft | taTop;
  TColor BkColor = clWhite;
  bool BkOpaque = true;
};

class TCanvas : public TPersistent {
 public:
  explicit TCanvas(TBitmap* B);
  explicit TCanvas(std::unique_ptr<TCanvasTarget> T);
  ~TCanvas() override;
  std::string ClassName() const override { return "TCanvas"; }
  TCanvasTarget& Target() { return *FTarget; }

  TPen* Pen() { return &FPen; }
  TBrush* Brush() { return &FBrush; }
  TFont* Font() { return &FFont; }
  void SetPen(TPen* P) { FPen.Assign(P); }
  void SetBrush(TBrush* B) { FBrush.Assign(B); }
  void SetFont(TFont* F) { FFont.Assign(F); }
  TPoint PenPos() const { return FPenPos; }
  void SetPenPos(TPoint P) { FPenPos = P; FDashPos = 0; }
  TCopyMode CopyMode() const { return FCopyMode; }
  void SetCopyMode(TCopyMode M) { FCopyMode = M; }
  TPolyFillMode PolyFillMode() const { return FFillMode; }
  void SetPolyFillMode(TPolyFillMode M) { FFillMode = M; }
  TStretchMode StretchMode() const { return FStretchMode; }
  void SetStretchMode(TStretchMode M) { FStretchMode = M; }
  // Origin of the hatch patterns (target pixels).
  TPoint BrushOrigin() const { return FBrushOrigin; }
  void SetBrushOrigin(TPoint P) { FBrushOrigin = P; }
  unsigned TextAlign() const { return FTextAlign; }
  void SetTextAlign(unsigned A) { FTextAlign = A; }
  // Background behind TextOut: the brush colour unless the brush is clear.
  // Metafile playback sets the background explicitly.
  void SetTextBackground(bool Opaque, TColor C) { FBkExplicit = true; FBkOpaque = Opaque; FBkColor = C; }
  void ResetTextBackground() { FBkExplicit = false; }

  // Lines.
  void MoveTo(int X, int Y);
  void LineTo(int X, int Y);
  void Polyline(const TPoint* Pts, int Count);
  void PolyPolyline(const TPoint* Pts, const int* Counts, int NPolys);
  // Shapes.
  void Polygon(const TPoint* Pts, int Count);
  void PolyPolygon(const TPoint* Pts, const int* Counts, int NPolys);
  void Rectangle(int X1, int Y1, int X2, int Y2);
  void Rectangle(const TRect& R) { Rectangle(R.Left, R.Top, R.Right, R.Bottom); }
  void RoundRect(int X1, int Y1, int X2, int Y2, int W, int H);
  void Ellipse(int X1, int Y1, int X2, int Y2);
  void Ellipse(const TRect& R) { Ellipse(R.Left, R.Top, R.Right, R.Bottom); }
  void Arc(int X1, int Y1, int X2, int Y2, int X3, int Y3, int X4, int Y4);
  void Pie(int X1, int Y1, int X2, int Y2, int X3, int Y3, int X4, int Y4);
  void Chord(int X1, int Y1, int X2, int Y2, int X3, int Y3, int X4, int Y4);
  void FillRect(const TRect& R);
  void FrameRect(const TRect& R);
  // Pixels; reading outside the target gives clNone.
  TColor Pixels(int X, int Y);
  void SetPixels(int X, int Y, TColor C);
  // Pictures.
  void Draw(int X, int Y, const TBitmap* B);
  void Draw(int X, int Y, TGraphic* G);
  void StretchDraw(const TRect& R, const TBitmap* B);
  void StretchDraw(const TRect& R, TGraphic* G);
  void CopyRect(const TRect& Dest, TCanvas* Source, const TRect& SourceRect);
  // Stretches SrcRect of a pixel block into Dest (mirrored when a width or
  // height is negative) with a copy mode; the core of the calls above.
  void StretchBlock(const TRect& Dest, const TPixelBlock& Src, const TRect& SrcRect, TCopyMode Mode);
  // Fills Dest through a copy mode that uses no source (brush, destination, black, white).
  void PatBlt(const TRect& Dest, TCopyMode Mode);

  // Text, UTF-8; invalid bytes count as Latin-1.
  void TextOut(int X, int Y, const std::string& Text);
  // Text at (X, Y) clipped to R; the background of R is filled unless the brush is clear.
  void TextRect(const TRect& R, int X, int Y, const std::string& Text);
  int TextWidth(const std::string& Text);
  int TextHeight(const std::string& Text);
  TSize TextExtent(const std::string& Text);
  // Text with explicit advances (pixels per character, may be null) and an
  // optional opaque/clip rectangle, as metafiles record it.
  void TextOutEx(double X, double Y, const std::u32string& Text, const double* Dx, const TRect* Opaque,
                 const TRect* ClipTo);

  // Clipping. The clip starts as the whole target.
  void SetClipRect(const TRect& R);
  void IntersectClipRect(const TRect& R);
  void ExcludeClipRect(const TRect& R);
  // Replaces the clip by a polygon region (even-odd rule unless given).
  void SetClipPolygon(const TPoint* Pts, int Count, TPolyFillMode Mode = pfmAlternate);
  void IntersectClipPolygon(const TPoint* Pts, int Count, TPolyFillMode Mode = pfmAlternate);
  void SetClipRegion(const TRegion& R, TRegionOp Op = roCopy);
  void RemoveClip() { FClip.reset(); }
  bool HasClip() const { return FClip.has_value(); }
  // Bounding box of what can be painted.
  TRect ClipRect() const;

  TCanvasState SaveState() const;
  void RestoreState(const TCanvasState& S);

  // Paints the run [X1, X2) of row Y with a colour through the pen mode,
  // clipped; the building block of every primitive.
  void PaintSpan(int Y, int64_t X1, int64_t X2, TColor C, TPenMode Mode);
  void Changed() { FTarget->Changed(); }

  // Serialises drawing from several threads; TryLock tells whether another
  // thread holds the canvas right now.
  void Lock() { FLock.lock(); ++FLockCount; }
  bool TryLock() {
    if (!FLock.try_lock()) return false;
    ++FLockCount;
    return true;
  }
  void Unlock() { --FLockCount; FLock.unlock(); }
  int LockCount() const { return FLockCount; }

 private:
  friend void detail::StretchBlockGeneral(TCanvas&, const TRect&, const TPixelBlock&, const TRect&, TCopyMode);
  struct Impl;
  void StretchImpl(const TRect& Dest, const TPixelBlock& Src, const TRect& SrcRect, TCopyMode Mode, bool Shortcuts);
  void NearestCopyRows(int64_t Vx0, int64_t Vx1, int64_t Vy0, int64_t Vy1, int64_t Dl, int64_t Dt, int64_t Dw,
                       int64_t Dh, int64_t Sl, int64_t St, int64_t Sw, int64_t Sh, bool FlipX, bool FlipY,
                       const TPixelBlock& Src);
  void DrawSeg(int64_t X0, int64_t Y0, int64_t X1, int64_t Y1);
  void WideSegments(const TPoint* Pts, int Count, bool Closed);
  void FillSpans(int Y, int64_t X1, int64_t X2);
  void ShapeRows(int Kind, double L, double T, double R, double B, double Rx, double Ry, const double* Angles);
  void ArcLike(int Kind, int X1, int Y1, int X2, int Y2, int X3, int Y3, int X4, int Y4);
  TRect TargetRect() const { return TRect{0, 0, FTarget->Width(), FTarget->Height()}; }
  void BlendPixel(int X, int Y, TColor C, int Coverage);
  bool Visible(int X, int Y) const;
  void Prepare();

  std::unique_ptr<TCanvasTarget> FTarget;
  TBitmapTarget* FBitmapTarget = nullptr;
  TPen FPen;
  TBrush FBrush;
  TFont FFont;
  std::optional<TRegion> FClip;
  TPoint FPenPos{};
  int64_t FDashPos = 0;
  TCopyMode FCopyMode = cmSrcCopy;
  TPolyFillMode FFillMode = pfmAlternate;
  TStretchMode FStretchMode = smColorOnColor;
  TPoint FBrushOrigin{};
  unsigned FTextAlign = taLeft | taTop;
  bool FBkExplicit = false;
  bool FBkOpaque = true;
  TColor FBkColor = clWhite;
  std::recursive_mutex FLock;
  int FLockCount = 0;
};

// Saves pen, brush, font, clip and modes; restores them when it goes out of scope.
class TCanvasSaver {
 public:
  explicit TCanvasSaver(TCanvas& C) : FCanvas(C), FState(C.SaveState()) {}
  ~TCanvasSaver() { FCanvas.RestoreState(FState); }
  TCanvasSaver(const TCanvasSaver&) = delete;
  TCanvasSaver& operator=(const TCanvasSaver&) = delete;

 private:
  TCanvas& FCanvas;
  TCanvasState FState;
};

// Walks the line from (X1, Y1) up to, not including, (X2, Y2) with the same
// pixels LineTo paints, calling F for each pixel inside Clip with its step
// number from the start (so dash phases stay right when the line is clipped).
void LineDDA(int X1, int Y1, int X2, int Y2, const TRect& Clip,
             const std::function<void(int X, int Y, int64_t Step)>& F);

// Installs the bitmap canvas factory (done at start-up; harmless to call again).
void InstallBitmapCanvas();

}  // namespace vx
