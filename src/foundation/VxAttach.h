// The attach side every non-visual component shares: the one picture holder
// it works on (a view, a toolkit image control or a bare bitmap), the
// free-notification that tells it the holder is being destroyed, and the
// bitmap-change callback that keeps Bitmap() current while a view swaps the
// bitmap it shows.
#pragma once
#include <vexora/foundation/ViewLink.h>
#include <vexora/platform/core/Classes.h>

namespace vx {

class TVXAttachment {
 public:
  // Owner is the component that attaches: it is the one registered for the
  // holder's free-notification and forwards its Notification to Removed.
  explicit TVXAttachment(TComponent* Owner) : FOwner(Owner) {}
  ~TVXAttachment();
  TVXAttachment(const TVXAttachment&) = delete;
  TVXAttachment& operator=(const TVXAttachment&) = delete;

  // Each replaces whatever was attached before; nullptr detaches (and leaves
  // no bitmap). A bare nullptr bitmap is ignored while a view or image
  // control is attached.
  void AttachView(TVXViewLink* View);
  void AttachImage(TVXImageLink* Image);
  void AttachBitmap(TBitmap* Bitmap);

  // For the owner's Notification: forgets a holder that is being destroyed
  // without calling it (its parts may be gone already). True when it did.
  bool Removed(TComponent* AComponent, TOperation Operation);

  TVXViewLink* View() const { return FView; }
  TVXImageLink* Image() const { return FImage; }
  TBitmap* Bitmap() const { return FBitmap; }
  // The component behind the attached view, kept from attach time.
  TComponent* ViewComponent() const { return FViewComponent; }

  // Raised after the attached view replaced its bitmap, Bitmap() already
  // re-read.
  TVXBitmapChangeEvent OnChange;

 private:
  void BitmapChange(TObject* Sender);
  void Leave();

  TComponent* FOwner;
  TVXViewLink* FView = nullptr;
  TVXImageLink* FImage = nullptr;
  // Kept at attach time: a holder that is being destroyed can no longer be
  // asked for its component.
  TComponent* FViewComponent = nullptr;
  TComponent* FImageComponent = nullptr;
  TBitmap* FBitmap = nullptr;
};

}  // namespace vx
