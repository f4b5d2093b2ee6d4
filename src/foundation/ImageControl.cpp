#include <vexora/foundation/ImageControl.h>

#include <vexora/platform/graphics/Canvas.h>

namespace vx {

void TPicture::SetBitmap(TBitmap* B) {
  if (B && B != &FBitmap) FBitmap.Assign(B);
}

TImage::TImage(TComponent* AOwner) : TCustomControl(AOwner) {}

// Components attached to the picture learn of its end through the
// free-notification of the component base.
TImage::~TImage() = default;

void TImage::SetStretch(bool v) {
  if (v == FStretch) return;
  FStretch = v;
  Invalidate();
}

void TImage::Paint() {
  TBitmap* b = FPicture.Bitmap();
  if (b->Empty()) return;
  if (FStretch)
    Canvas()->StretchDraw(ClientRect(), b);
  else
    Canvas()->Draw(0, 0, b);
}

}  // namespace vx
