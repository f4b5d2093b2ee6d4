// The toolkit's picture control: a control that shows the bitmap of its
// picture, at its own size from the top-left corner or stretched over the
// client area. It offers the image link, so the I/O and processing
// components attach to it (AttachedTImage) and work on Picture()->Bitmap().
#pragma once
#include <string>

#include <vexora/foundation/ViewLink.h>
#include <vexora/platform/graphics/Bitmap.h>
#include <vexora/platform/ui/Controls.h>

namespace vx {

// What the control shows; assigning a bitmap copies it.
class TPicture : public TObject {
 public:
  std::string ClassName() const override { return "TPicture"; }
  TBitmap* Bitmap() { return &FBitmap; }
  void SetBitmap(TBitmap* B);

 private:
  TBitmap FBitmap;
};

class TImage : public TCustomControl, public TVXImageLink {
 public:
  explicit TImage(TComponent* AOwner = nullptr);
  ~TImage() override;
  std::string ClassName() const override { return "TImage"; }
  TPicture* Picture() { return &FPicture; }
  bool Stretch() const { return FStretch; }
  void SetStretch(bool v);

  TComponent* ImageComponent() override { return this; }
  TBitmap* PictureBitmap() override { return FPicture.Bitmap(); }

 protected:
  void Paint() override;

 private:
  TPicture FPicture;
  bool FStretch = false;
};

}  // namespace vx
