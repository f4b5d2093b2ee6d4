// What the non-visual components need of the picture holders they attach
// to. The view base and the toolkit image control implement these; the I/O
// component only ever talks to a holder through them, so it builds and is
// tested before any view exists.
#pragma once
#include <vexora/platform/core/Types.h>
#include <vexora/platform/graphics/Bitmap.h>
#include <vexora/platform/core/Classes.h>
#include <vexora/platform/graphics/Color.h>
#include <vexora/platform/core/Delegate.h>

namespace vx {

// Callback a view runs right after it replaced the bitmap object it shows.
using TVXBitmapChangeEvent = TMethod<void(TObject* Sender)>;

// The attach side of a view: its bitmap, resolution, background, repaint and
// the registry of bitmap-change callbacks.
class TVXViewLink {
 public:
  virtual ~TVXViewLink() = default;
  // The component behind the view, for free-notification.
  virtual TComponent* ViewComponent() = 0;
  virtual TBitmap* GetFBitmap() = 0;
  virtual void SetDPI(int X, int Y) = 0;
  virtual int GetDPIX() = 0;
  virtual int GetDPIY() = 0;
  virtual TColor GetBackground() = 0;
  virtual void SetBackGround(TColor Value) = 0;
  // Repaint after the pixels changed (the image view recomputes its geometry).
  virtual void Update() = 0;
  virtual void ImageChange() = 0;
  virtual void RegisterBitmapChangeEvent(TVXBitmapChangeEvent Event) = 0;
  virtual void RemoveBitmapChangeEvent(TVXBitmapChangeEvent Event) = 0;
};

// A toolkit image control: a component that shows the bitmap of its picture.
class TVXImageLink {
 public:
  virtual ~TVXImageLink() = default;
  virtual TComponent* ImageComponent() = 0;
  virtual TBitmap* PictureBitmap() = 0;
};

// Selection services of the image view: components that work on a region
// (processing) read the view's selection through this, beside TVXViewLink.
// Coordinates are bitmap pixels, X2/Y2 inclusive; with vxsbBitmap Select
// takes bitmap coordinates, with vxsbClientArea client coordinates.
enum TVXSelectionBase { vxsbClientArea, vxsbBitmap };
class TVXSelectionLink {
 public:
  virtual ~TVXSelectionLink() = default;
  virtual bool IsSelection() const = 0;
  virtual int SelX1() const = 0;
  virtual int SelY1() const = 0;
  virtual int SelX2() const = 0;
  virtual int SelY2() const = 0;
  // Valid until the next change of the selection; nullptr when there is none.
  virtual const TPoint* GetPolySelArray() const = 0;
  virtual int GetPolySelCount() const = 0;
  virtual void Select(int X1, int Y1, int X2, int Y2) = 0;
  virtual void DeSelect() = 0;
  virtual TVXSelectionBase SelectionBase() const = 0;
  virtual void SetSelectionBase(TVXSelectionBase Base) = 0;
  virtual int XScr2Bmp(int X) const = 0;
  virtual int YScr2Bmp(int Y) const = 0;
};

}  // namespace vx
