// The multi-image view: a list of pictures shown as a grid of equal cells
// (thumbnails) or one cell at a time, scrolled, selected with the mouse or
// the keys, and played as an animation with a delay per picture.
//
// Pictures are kept compactly as packed device-independent bitmaps (full
// size or thumbnail) and turned into bitmaps only while in use; the
// selected picture is always in use and is the bitmap attached components
// see. A picture may also be virtual — a file name or an application number
// — and is then fetched only when its cell becomes visible and dropped when
// it scrolls out of view.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <vexora/foundation/VxDefs.h>
#include <vexora/platform/core/GlobalMem.h>
#include <vexora/platform/graphics/DibDraw.h>
#include <vexora/platform/ui/App.h>
#include <vexora/views/VexoraView.h>
#include <vexora/views/VxView.h>

namespace vx {

class TVexoraIO;

enum TVXStoreType { vxtNormal, vxtThumb };
enum TVXMMouseInteractItems { mmiScroll, mmiSelect };
using TVXMMouseInteract = uint8_t;  // bit set of TVXMMouseInteractItems
constexpr TVXMMouseInteract MMI(TVXMMouseInteractItems i) { return static_cast<TVXMMouseInteract>(1u << i); }
enum TVXMKeyInteractItems { mkiMoveSelected };
using TVXMKeyInteract = uint8_t;  // bit set of TVXMKeyInteractItems
enum TVXMDisplayMode { mdGrid, mdSingle };
enum TVXSeek { iskLeft, iskRight, iskUp, iskDown, iskPagDown, iskPagUp, iskFirst, iskLast };

// Supplies the picture numbered ID; Bitmap starts as nullptr and stays the
// handler's (the view stores a copy).
using TVXImageIDRequestEvent = TMethod<void(TObject* Sender, int ID, TBitmap*& Bitmap)>;
using TVXImageDrawEvent = TMethod<void(TObject* Sender, int idx, int Left, int Top, TCanvas* Canvas)>;
using TVXImageSelectEvent = TMethod<void(TObject* Sender, int idx)>;
using TVXMProgressEvent = TMethod<void(TObject* Sender, int per, int idx)>;

class TVexoraMView : public TVXView {
 public:
  // Cell sizes, borders and gaps are kept within 0 (1 for the cell) and
  // this, so that no cell position or extent leaves the integer range.
  static constexpr int kMaxCell = 1 << 16;
  explicit TVexoraMView(TComponent* AOwner);
  ~TVexoraMView() override;
  std::string ClassName() const override { return "TVexoraMView"; }

  // ---- properties (each writer of a layout value runs Update)
  TScrollStyle ScrollBars() const { return FScrollBars; }
  virtual void SetScrollBars(TScrollStyle Value);
  TVXStoreType StoreType() const { return FStoreType; }
  void SetStoreType(TVXStoreType v) { FStoreType = v; }
  int ThumbWidth() const { return FThumbWidth; }
  void SetThumbWidth(int v);
  int ThumbHeight() const { return FThumbHeight; }
  void SetThumbHeight(int v);
  int HorizBorder() const { return FHorizBorder; }
  void SetHorizBorder(int v);
  int VertBorder() const { return FVertBorder; }
  void SetVertBorder(int v);
  int BottomGap() const { return FBottomGap; }
  void SetBottomGap(int v);
  int UpperGap() const { return FUpperGap; }
  void SetUpperGap(int v);
  bool VisibleSelection() const { return FVisibleSelection; }
  void SetVisibleSelection(bool v);
  int SelectionWidth() const { return FSelectionWidth; }
  void SetSelectionWidth(int v);
  TColor SelectionColor() const { return FSelectionColor; }
  void SetSelectionColor(TColor v);
  TVXMMouseInteract MouseInteract() const { return FMouseInteract; }
  virtual void SetMouseInteract(TVXMMouseInteract v) { FMouseInteract = v; }
  TVXMKeyInteract KeyInteract() const { return FKeyInteract; }
  virtual void SetKeyInteract(TVXMKeyInteract v) { FKeyInteract = v; }
  TVXMDisplayMode DisplayMode() const { return FDisplayMode; }
  void SetDisplayMode(TVXMDisplayMode v);
  // 0: one row; -1: as many columns as fit the client width; n > 0: n columns.
  int GridWidth() const { return FGridWidth; }
  void SetGridWidth(int v);

  TViewChangeEvent OnViewChange;
  TVXImageIDRequestEvent OnImageIDRequest;
  TVXImageDrawEvent OnImageDraw;
  TVXImageSelectEvent OnImageSelect;
  TProgressEvent OnIOProgress;
  TVXMProgressEvent OnDrawProgress;

  // ---- state
  int ViewX() const { return FViewX; }
  int ViewY() const { return FViewY; }
  int ExtentX() const { return FExtentX; }
  int ExtentY() const { return FExtentY; }
  int SelectedImage() const { return FSelected; }
  bool Playing() const { return FPlaying; }
  int VisibleFrame() const { return FVisibleFrame; }
  bool PlayLoop() const { return FPlayLoop; }
  void SetPlayLoop(bool v) { FPlayLoop = v; }

  // ---- list
  void InsertImage(int Index);
  int AppendImage();
  bool DeleteImage(int Index);
  bool DeleteImageNU(int Index);
  void Clear();
  void SetImage(int Index, TBitmap* Bitmap);
  void SetImageNU(int Index, TBitmap* Bitmap);
  // Stores the inclusive rectangle (each bound limited to the bitmap) at
  // full size whatever StoreType says.
  void SetImageRect(int Index, TBitmap* Bitmap, int x1, int y1, int x2, int y2);
  // The picture as a bitmap, counted as one use until ReleaseBitmap; nullptr
  // when it cannot be had.
  TBitmap* GetBitmap(int Index);
  void ReleaseBitmap(int Index);

  // ---- selection and scrolling
  void SetSelectedItem(int Index);
  void SetSelectedItemNU(int Index);
  void Deselect();
  void DeselectNU();
  void SelectSeek(TVXSeek Seek);
  void CenterSelected();
  void CenterFrame();
  // Index of the picture whose cell holds the client point, or -1.
  int ImageAtPos(int x, int y) const;
  // 0 not visible, 1 partly, 2 wholly inside the client area.
  int GetImageVisibility(int Index) const;
  void UpdateImage(int Index);
  void SetViewX(int X);
  void SetViewY(int Y);
  void SetViewXY(int X, int Y);
  void GetMaxViewXY(int& MaxX, int& MaxY) const;

  // While locked nothing is painted and Update is put off: UnLockPaint runs
  // it, NPUnLockPaint makes only the layout.
  void LockPaint() { ++FLockCount; }
  void UnLockPaint();
  void NPUnLockPaint();
  int LockCount() const { return FLockCount; }
  // The last list operation (0 none, 1 insert, 2 delete), reset by reading.
  int GetLastOp();
  int GetLastOpIdx() const { return FLastOpIdx; }

  void SetPlaying(bool Value);
  void SetVisibleFrame(int Index);
  // Plays the next frame now (what every timer tick does).
  void PlayFrame();
  // The one-shot timer that shows the next frame.
  TTimer* PlayTimer() const { return FPlayTimer; }

  virtual void PaintTo(TCanvas* Canvas);

  // ---- per-picture accessors; out-of-range reads give 0 (ID -1, empty
  // name), writes do nothing
  int GetImageCount() const { return static_cast<int>(FImages.size()); }
  int GetImageWidth(int Index) const;
  int GetImageHeight(int Index) const;
  int GetImageX(int Index) const;
  int GetImageY(int Index) const;
  int GetImageRow(int Index) const;
  int GetImageCol(int Index) const;
  // The stored packed DIB (0 while the picture is a bitmap or not obtained).
  HGLOBAL GetBitmapInfo(int Index) const;
  std::string GetImageFileName(int Index) const;
  void SetImageFileName(int Index, const std::string& Name);
  int GetImageID(int Index) const;
  void SetImageID(int Index, int ID);
  TColor GetImageBackground(int Index) const;
  void SetImageBackground(int Index, TColor Color);
  int GetImageDelayTime(int Index) const;
  void SetImageDelayTime(int Index, int Ms);
  // Uses not yet released.
  int GetImageUseCount(int Index) const;

  // ---- view base
  TBitmap* GetFBitmap() override;
  void SetBackGround(TColor Value) override;
  void Update() override;
  void SetBounds(int ALeft, int ATop, int AWidth, int AHeight) override;
  void Assign(TPersistent*) override {}
  virtual void ViewChange(int Change);
  void Paint() override;

  // Columns of the layout and rows of one page, as the keys use them.
  int Columns() const;
  int PageRows() const;

 protected:
  void WndProc(TMessage& Message) override;
  void MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) override;
  void MouseMove(TShiftState Shift, int X, int Y) override;
  void MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y) override;
  void KeyDown(int& Key, TShiftState Shift) override;
  void DoEnter() override { Invalidate(); }
  void DoExit() override { Invalidate(); }

 private:
  struct TImage {
    HGLOBAL Dib = 0;
    int UseCount = 0;
    int X = 0, Y = 0, Row = 0, Col = 0;
    TColor Background = clBlack;
    std::string FileName;
    int ID = -1;
    int Delay = 0;
    // Asked for and got nothing: not asked again until it scrolls out of
    // view or gets a new name or number, so a repaint cannot loop on it.
    bool Tried = false;
    std::unique_ptr<TBitmap> Bitmap;  // while in use
  };
  bool Valid(int i) const { return i >= 0 && i < GetImageCount(); }
  void Layout();
  void UpdateNow(int Depth);
  void FreeImage(TImage& Im);
  // Stores a copy of B (a thumbnail when Thumb) as the picture's DIB.
  void Store(TImage& Im, TBitmap* B, bool Thumb);
  // Fetches a virtual picture (by ID or file); never repaints.
  void Obtain(int Index);
  void DrawCell(TCanvas* C, int Index, int L, int T);
  void ScrollMessage(TScrollBarKind Bar, int Code, int Pos);
  void MoveView(int X, int Y);
  bool BarOn(TScrollBarKind Bar) const;
  void ArmTimer(int Ms);
  void PlayTick(TObject* Sender);
  bool Designing() const { return HasState(csDesigning); }
  // Scrolls for a new selection that is not wholly visible.
  void ScrollDown(int Index);
  void ScrollUp(int Index);

  std::vector<std::unique_ptr<TImage>> FImages;
  TDrawDibContext* FDrawCtx = nullptr;
  TVexoraIO* FIO = nullptr;
  TTimer* FPlayTimer = nullptr;

  TScrollStyle FScrollBars = ssNone;
  TVXStoreType FStoreType = vxtNormal;
  int FThumbWidth = 100, FThumbHeight = 100;
  int FHorizBorder = 4, FVertBorder = 4;
  int FBottomGap = 0, FUpperGap = 0;
  bool FVisibleSelection = true;
  int FSelectionWidth = 3;
  TColor FSelectionColor = 255;
  TVXMMouseInteract FMouseInteract = MMI(mmiSelect);
  TVXMKeyInteract FKeyInteract = 1u << mkiMoveSelected;
  TVXMDisplayMode FDisplayMode = mdGrid;
  TVXMDisplayMode FSavedMode = mdGrid;
  int FSavedSelected = -1;
  int FGridWidth = 0;

  int FViewX = 0, FViewY = 0;
  int FExtentX = 0, FExtentY = 0;
  int FSelected = -1;
  bool FPlaying = false;
  bool FInFrame = false;
  int FVisibleFrame = 0;
  bool FPlayLoop = true;
  int FLockCount = 0;
  int FLastOp = 0, FLastOpIdx = 0;
  bool FPainting = false;
  bool FUpdateWanted = false;
  bool FConstructed = false;

  bool FPressed = false;
  int FPressX = 0, FPressY = 0, FPressViewX = 0, FPressViewY = 0;
};

}  // namespace vx
