/*
 * Keeps one picture holder at a time. Each attach call that takes effect first unhooks the old
 * view, then rewrites the holder, component and bitmap fields together. A view's bitmap is read at
 * once and again on every change event, before the event is passed on. When a holder dies, the
 * owner's notification only clears these fields.
 */
#include <vexora/foundation/VxAttach.h>

namespace vx {

TVXAttachment::~TVXAttachment() {
  Leave();
  // Without an owner no free-notification was requested, so there is none to withdraw.
  if (FOwner) {
    if (FViewComponent) FOwner->RemoveFreeNotification(FViewComponent);
    if (FImageComponent) FOwner->RemoveFreeNotification(FImageComponent);
  }
}

void TVXAttachment::BitmapChange(TObject* Sender) {
  if (!FView) return;
  FBitmap = FView->GetFBitmap();
  if (OnChange) OnChange(Sender);
}

void TVXAttachment::Leave() {
  if (FView) FView->RemoveBitmapChangeEvent(TVXBitmapChangeEvent(this, &TVXAttachment::BitmapChange));
}

void TVXAttachment::AttachView(TVXViewLink* View) {
  // Must run before FView is overwritten, since Leave reaches the old view only through that
  // field.
  Leave();
  FView = View;
  FViewComponent = View ? View->ViewComponent() : nullptr;
  FImage = nullptr;
  FImageComponent = nullptr;
  FBitmap = nullptr;
  if (!FView) return;
  FBitmap = FView->GetFBitmap();
  if (FOwner && FViewComponent) FOwner->FreeNotification(FViewComponent);
  FView->RegisterBitmapChangeEvent(TVXBitmapChangeEvent(this, &TVXAttachment::BitmapChange));
}

void TVXAttachment::AttachImage(TVXImageLink* Image) {
  Leave();
  FImage = Image;
  FImageComponent = Image ? Image->ImageComponent() : nullptr;
  FView = nullptr;
  FViewComponent = nullptr;
  FBitmap = nullptr;
  if (!FImage) return;
  FBitmap = FImage->PictureBitmap();
  if (FOwner && FImageComponent) FOwner->FreeNotification(FImageComponent);
}

void TVXAttachment::AttachBitmap(TBitmap* Bitmap) {
  if (!Bitmap && (FView || FImage)) return;
  Leave();
  FView = nullptr;
  FImage = nullptr;
  FViewComponent = FImageComponent = nullptr;
  FBitmap = Bitmap;
}

bool TVXAttachment::Removed(TComponent* AComponent, TOperation Operation) {
  if (Operation != opRemove || !AComponent) return false;
  // The holder's listener list goes with it: nothing to unregister.
  if (FView && AComponent == FViewComponent) {
    FView = nullptr;
    FViewComponent = nullptr;
    FBitmap = nullptr;
    return true;
  }
  if (FImage && AComponent == FImageComponent) {
    FImage = nullptr;
    FImageComponent = nullptr;
    FBitmap = nullptr;
    return true;
  }
  // A holder that was replaced earlier matches neither stored component, so its removal changes
  // nothing here.
  return false;
}

}  // namespace vx
