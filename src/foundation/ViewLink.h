// What the non-visual components need of the picture holders they attach
// to. The view base and the toolkit image control implement these; the I/O
// component only ever talks to a holder through them, so it builds and is
// tested before any view exists.
#pragma once
#include <vector>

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

// What every reader of a selection works on (processing, copies into another
// view or bitmap, the clipboard). A moved selection may lie partly or wholly
// off the picture; its box is ordered and clamped here, once, so that no
// reader sees a negative or out-of-range row or column.
struct TVXSelRegion {
  bool Selected = false;                 // a selection was given (it may still miss the picture)
  int X1 = 0, Y1 = 0, X2 = -1, Y2 = -1;  // inclusive, inside the bitmap
  std::vector<TPoint> Poly;              // bitmap coordinates, as stored (the fill clips it)
  bool Empty() const { return X2 < X1 || Y2 < Y1; }
};
// Without a selection the region is the whole bitmap and has no polygon; an
// empty or missing bitmap gives an empty region.
TVXSelRegion SelectionRegion(const TBitmap* Bitmap, bool Selected, int X1, int Y1, int X2, int Y2,
                             const TPoint* Poly = nullptr, int Count = 0);
// The same from a view's selection (no view: no selection).
TVXSelRegion SelectionRegion(const TBitmap* Bitmap, const TVXSelectionLink* Link);

}  // namespace vx
