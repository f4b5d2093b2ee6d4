// The base of the small controls that keep their picture in a 24-bit
// off-screen bitmap of the control's own size: resizing resizes the bitmap
// and asks the control to draw it again, painting copies it to the window,
// and the background is never erased on its own (the copy covers it all).
#pragma once
#include <string>

#include <vexora/platform/graphics/Bitmap.h>
#include <vexora/platform/graphics/Canvas.h>
#include <vexora/platform/graphics/Graphics.h>
#include <vexora/platform/ui/Controls.h>

namespace vx {

class TBufferedControl : public TCustomControl {
 public:
  explicit TBufferedControl(TComponent* AOwner);
  std::string ClassName() const override { return "TBufferedControl"; }
  // The off-screen picture as last drawn.
  const TBitmap& Picture() const { return FPicture; }

 protected:
  // Called after the picture was resized (it is black then): draw it all.
  virtual void Redraw() = 0;
  void Paint() override;
  void Resize() override;
  TBitmap& Pic() { return FPicture; }
  TCanvas& PicCanvas() { return *FPicture.Canvas(); }

 private:
  TBitmap FPicture{0, 0, pf24bit};
};

// An outline drawn with an inverting one-pixel pen and no fill, so that
// drawing it a second time at the same place removes it. Columns X1 … X2 − 1,
// rows Y1 … Y2 − 1.
void InvertFrame(TCanvas& C, int X1, int Y1, int X2, int Y2);

// The size of a font's height in pixels (|Height|), held to 0 … 4096 as the
// font engine holds the glyphs, so layouts built on it cannot overflow.
int FontPixelHeight(const TFont& F);

}  // namespace vx
