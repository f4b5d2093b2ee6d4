// The image view: one owned bitmap shown through an integer zoom
// percentage and a view origin, with optional centring, scroll bars, a
// styled background, double buffering and a resampling filter for
// magnified display. Geometry is recomputed in one place, Update.
//
// Zoom is kept at 1 or more, and at most the largest value for which the
// zoomed bitmap stays within kMaxZoomedSide pixels on each axis (and at
// most kMaxZoom per cent): every zoomed size and scroll limit then fits a
// 32-bit integer, and the intermediate products are taken in 64 bits.
#pragma once
#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include <vexora/foundation/VxDefs.h>
#include <vexora/platform/ui/App.h>
#include <vexora/platform/graphics/DibDraw.h>
#include <vexora/platform/graphics/Palette.h>
#include <vexora/views/VxView.h>

namespace vx {

enum TVXMouseInteractItems { miZoom, miScroll, miSelect, miSelectPolygon, miSelectCircle, miSelectZoom };
using TVXMouseInteract = uint8_t;  // bit set of TVXMouseInteractItems
constexpr TVXMouseInteract MI(TVXMouseInteractItems i) { return static_cast<TVXMouseInteract>(1u << i); }

enum TVXBackgroundStyle {
  vxbsSolid,
  vxbsHorizontal,
  vxbsVertical,
  vxbsFDiagonal,
  vxbsBDiagonal,
  vxbsCross,
  vxbsDiagCross,
  vxbsChessboard,
  vxbsDiagonals
};
enum TVXSelectionOption { vxsoAnimated, vxsoSizeable, vxsoMoveable };
using TVXSelectionOptions = uint8_t;  // bit set of TVXSelectionOption
constexpr TVXSelectionOptions SO(TVXSelectionOption o) { return static_cast<TVXSelectionOptions>(1u << o); }

// Names an animated polygon of a view. Ids come from one process-wide
// sequence and are never reused, so a stale id, or one of another view,
// finds nothing and is ignored. 0 is never handed out.
using TVXAnimPolygonId = int64_t;

// One animated polygon: vertices in bitmap coordinates, two dash colours and
// the bounding box of the vertices (kept consistent with them at all times).
struct TVXAnimPolygon {
  TVXAnimPolygonId Id = 0;
  std::vector<TPoint> Points;  // grows in blocks of 64 points
  TColor Color1 = clBlack;     // first dash colour; grip outline
  TColor Color2 = clWhite;     // second dash colour; grip fill
  bool Animated = true;
  int Phase = 0;        // 0 … 5: dash position at which the next drawing starts
  int DashCounter = 0;  // dash position where the last drawing ended
  int X1 = 0, Y1 = 0, X2 = 0, Y2 = 0;
  bool Visible = true;
  bool Sizeable = true;

  int Count() const { return static_cast<int>(Points.size()); }
  void Append(int X, int Y);
  void Clear();
  // Drops the last vertex and recomputes the box.
  void DropLast();
  bool IsRectangle() const;
};

using TViewChangeEvent = TMethod<void(TObject* Sender, int Change)>;

constexpr int kViewCursorFirst = 1778;  // the 13 view cursors are 1778 … 1790
constexpr int kMaxZoom = 1000000;
constexpr int64_t kMaxZoomedSide = int64_t(1) << 30;

// Installs the view cursors in the screen's table (done by every view).
void InstallViewCursors();

// Fills a 40-byte header from a bitmap: width and height (rows top-down
// are stated as a negative height by the drawing code, not here), 1 plane,
// the bit count from Colors (0: the bitmap's own depth; 2: 1; 16: 4;
// 256: 8), no compression, the image size from 4-byte padded rows.
void InitializeBitmapInfoHeader(const TBitmap* Bitmap, TBitmapInfoHeader& Header, int Colors);

// Sets only the page size of a window's scroll bar.
void SetSBPageSize(TWinControl* Window, TScrollBarKind Bar, int Page, bool Redraw);

class TVexoraView : public TVXView, public TVXSelectionLink {
 public:
  explicit TVexoraView(TComponent* AOwner);
  ~TVexoraView() override;
  std::string ClassName() const override { return "TVexoraView"; }

  // Zoom steps of the mouse: in from Z < 100 to the next table entry, else +100;
  // out from Z ≥ 200 by −100, else to the largest smaller entry (2 at least).
  static int NextZoomIn(int Z);
  static int NextZoomOut(int Z);
  // The largest zoom the current bitmap allows.
  int MaxZoom() const;

  int Zoom() const { return FZoom; }
  void SetZoom(int Z);
  void Fit();
  void ZoomAt(int X, int Y, int Z);
  void ZoomSelection();

  int ViewX() const { return FViewX; }
  int ViewY() const { return FViewY; }
  void SetViewX(int X);
  void SetViewY(int Y);
  void SetViewXY(int X, int Y);
  void GetMaxViewXY(int& MaxX, int& MaxY);

  int XScr2Bmp(int X) const override;
  int YScr2Bmp(int Y) const override;
  int XBmp2Scr(int X) const;
  int YBmp2Scr(int Y) const;

  TBitmap* Bitmap() { return FBitmap.get(); }
  TBitmap* GetFBitmap() override { return FBitmap.get(); }

  bool DelayZoomFilter() const { return FDelayZoomFilter; }
  void SetDelayZoomFilter(bool v) { FDelayZoomFilter = v; }
  int IdealComponentWidth() const;
  int IdealComponentHeight() const;

  TResampleFilter ZoomFilter() const { return FZoomFilter; }
  void SetZoomFilter(TResampleFilter F);
  TScrollStyle ScrollBars() const { return FScrollBars; }
  virtual void SetScrollBars(TScrollStyle Value);
  bool Center() const { return FCenter; }
  void SetCenter(bool v);
  TVXMouseInteract MouseInteract() const { return FMouseInteract; }
  virtual void SetMouseInteract(TVXMouseInteract Value);
  bool DoubleBuffer() const { return FDoubleBuffer; }
  void SetDoubleBuffer(bool v) { FDoubleBuffer = v; }
  bool AutoFit() const { return FAutoFit; }
  void SetAutoFit(bool v) { FAutoFit = v; }
  TVXBackgroundStyle BackgroundStyle() const { return FBackgroundStyle; }
  void SetBackgroundStyle(TVXBackgroundStyle S);
  TVXSelectionBase SelectionBase() const override { return FSelectionBase; }
  void SetSelectionBase(TVXSelectionBase B) override { FSelectionBase = B; }
  TVXSelectionOptions SelectionOptions() const { return FSelectionOptions; }
  void SetSelectionOptions(TVXSelectionOptions O);
  void SetCursor(TCursor C) override;
  TCursor CursorProperty() const { return FCursorProp; }

  TViewChangeEvent OnViewChange;
  TNotifyEvent OnImageChange;

  void Update() override;
  void LockPaint() { ++FLockCount; }
  int UnLockPaint();
  int NPUnLockPaint();
  int LockCount() const { return FLockCount; }

  virtual void PaintTo(TCanvas* Canvas);
  void DrawTo(TCanvas* Canvas);
  void Clear();
  void Blank();
  void Assign(TPersistent* Source) override;
  // 256 colours of the bitmap from the median-cut quantizer as a new
  // palette; the caller releases it with DeletePalette.
  HPALETTE CreatePalette();
  void SaveCursor(TCursor C);
  void RestoreCursor();
  void CopyFromPolygon(TBitmap* Source, const std::vector<TPoint>& Points, TPoint Pt);
  void CopyToPolygon(TBitmap* Dest, const std::vector<TPoint>& Points, TPoint Pt);

  void SetBackGround(TColor Value) override;
  void ImageChange() override;
  void SetBounds(int ALeft, int ATop, int AWidth, int AHeight) override;

  virtual void ViewChange(int Change);
  virtual void SubMouseMoveScroll(int DX, int DY);

  // ---- Selection: at most one, a polygon in bitmap coordinates (the first
  // animated polygon), with its bounding box.
  void Select(int X1, int Y1, int X2, int Y2) override;
  virtual void AddSelPoint(int X, int Y);
  void DeSelect() override;
  void ShowSelectionEx(bool Draw);
  void HideSelectionEx(bool Repaint);
  bool Selected() const { return FSelected; }
  // A selection a reader may trust: at least three points and a box of
  // non-zero width and height. A click, a polygon of one or two points or
  // an ellipse of radius 0 is none.
  bool SelectionExists() const;
  bool IsSelection() const override { return SelectionExists(); }
  int SelX1() const override { return SelPoly().X1; }
  int SelY1() const override { return SelPoly().Y1; }
  int SelX2() const override { return SelPoly().X2; }
  int SelY2() const override { return SelPoly().Y2; }
  void GetSelectionBox(int& X1, int& Y1, int& X2, int& Y2) const;
  // Valid until the next change of the selection; nullptr when empty.
  const TPoint* GetPolySelArray() const override;
  int GetPolySelCount() const override { return SelPoly().Count(); }
  // The I-th point, or (0, 0) outside 0 … Count − 1.
  TPoint GetPolySel(int I) const;
  const std::vector<TPoint>& PolySel() const { return SelPoly().Points; }
  bool VisibleSelection() const { return SelPoly().Visible; }
  void SetVisibleSelection(bool V);
  TColor SelColor1() const { return SelPoly().Color1; }
  TColor SelColor2() const { return SelPoly().Color2; }
  void SetSelColor1(TColor C);
  void SetSelColor2(TColor C);
  // Copies the selected pixels (the clamped box, through the polygon) into a
  // view or a bitmap; anything else, or no selection, leaves Dest alone.
  void AssignSelTo(TPersistent* Dest);

  // Grips of a rectangular selection: 0 top-left, 1 top-right, 2 bottom-right,
  // 3 bottom-left, 4 left edge, 5 right edge, 6 top edge, 7 bottom edge.
  int GetResizingGrip(int X, int Y);
  int GetMovingGrip(int X, int Y);
  int SelectResizeEx(int Grip, int X, int Y);
  int SelectMoveEx(int Grip, int DX, int DY);

  // Mouse selections in progress.
  bool PolySelecting() const { return FPolySelecting; }
  bool RectSelecting() const { return FRectSelecting; }
  bool CircleSelecting() const { return FCircleSelecting; }
  int ResizingGrip() const { return FResizingGrip; }
  int MovingGrip() const { return FMovingGrip; }

  // Raised while the user changes the selection, and when a rectangle made
  // with miSelect is finished.
  TNotifyEvent OnSelectionChanging;
  TNotifyEvent OnSelectionChange;

  // ---- Animated polygons. Every operation ignores an id that is not one of
  // this view's live polygons; the selection polygon cannot be deleted.
  TVXAnimPolygonId AnimPolygonNew(TColor Color1, TColor Color2, bool Animated, bool Sizeable);
  void AnimPolygonAddPt(TVXAnimPolygonId Id, int X, int Y);
  void AnimPolygonAddPtEx(TVXAnimPolygonId Id, int X, int Y);
  void AnimPolygonClear(TVXAnimPolygonId Id);
  void AnimPolygonDel(TVXAnimPolygonId Id);
  // The polygon behind an id, or nullptr. Colours and flags may be set on
  // it; points go through the calls above, which keep the box right.
  TVXAnimPolygon* AnimPolygon(TVXAnimPolygonId Id);
  const TVXAnimPolygon* AnimPolygon(TVXAnimPolygonId Id) const;
  TVXAnimPolygonId SelectionPolygonId() const { return FSelPolyId; }
  int AnimPolygonCount() const { return static_cast<int>(FPolygons.size()); }

  // The selection-animation routine: every tick of the 150 ms timer (Sender
  // the timer: the phases advance), and whenever an operation asks for an
  // immediate draw (Sender the view). Draws only outlines and grips.
  void AnimationTick(TObject* Sender);
  TTimer* AnimationTimer() const { return FTimer; }

  // Geometry as the last Update left it.
  int64_t ZoomedWidth() const { return FZoomedWidth; }
  int64_t ZoomedHeight() const { return FZoomedHeight; }
  int DrawWidth() const { return FDrawWidth; }
  int DrawHeight() const { return FDrawHeight; }
  int OffsetX() const { return FOffsetX; }
  int OffsetY() const { return FOffsetY; }
  bool NeedRepaint() const { return FNeedRepaint; }
  int DelayCounter() const { return FDelay; }
  // How many times the picture was rendered (PaintTo), and through the filter.
  int PaintToCount() const { return FPaintToCount; }
  int FilteredPaintCount() const { return FFilteredCount; }
  TBitmap* BackBuffer() { return FBackBuffer.get(); }

  void Paint() override;

 protected:
  void WndProc(TMessage& Message) override;
  void MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) override;
  void MouseMove(TShiftState Shift, int X, int Y) override;
  void MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y) override;
  void PaintWindow() override;
  void DblClick() override;

  // Reusable by views that drag on top of the image (vector objects):
  // one auto-scroll step when the pointer is past the drawn area (the
  // press point follows the image; true when the origin moved), the drawing
  // of one animated polygon onto the window, the polygon's client vertices.
  bool AutoScroll();
  void DrawAnimPolygon(TVXAnimPolygon& P, TCanvas* C);
  TPoint PolyToClient(const TPoint& P) const;
  // Draws every visible polygon now (nothing while painting is locked);
  // true when something was drawn.
  bool DrawAnimPolygons();
  // Where the pointer is, screen coordinates.
  TPoint PointerOnScreen() const;
  // The pointer clamped to the drawn area.
  TPoint ClampToDrawn(int X, int Y) const;
  // Mouse state between press and release (client coordinates).
  bool FPressed = false;
  int FPressX = 0, FPressY = 0, FLastX = 0, FLastY = 0, FPressViewX = 0, FPressViewY = 0;
  TShiftState FDragShift = 0;
  bool FSelDragging = false;  // a selection drag with the left button held

 private:
  // Selection drag steps shared by mouse moves and the auto-scroll timer.
  void SelectionDrag(TShiftState Shift, int X, int Y);
  void PolygonHover(TShiftState Shift, int X, int Y);
  void DrawRubberBand();
  void SelectionCursor(int X, int Y);
  void SelectionDown(TMouseButton Button, TShiftState Shift, int X, int Y);
  void SelectionUp(TMouseButton Button, TShiftState Shift, int X, int Y, bool ZoomOrScroll);
  void SetSelRect(int X1, int Y1, int X2, int Y2);
  void Changing() { if (OnSelectionChanging) OnSelectionChanging(this); }
  TVXAnimPolygon& SelPoly() { return *FPolygons.front(); }
  const TVXAnimPolygon& SelPoly() const { return *FPolygons.front(); }

  void UpdateGeometry(int Depth);
  void DrawBackground(TCanvas* C);
  // Source rectangle of the visible part; Correct applies the one-pixel trim of window painting.
  void SourceRect(bool Correct, int& SX, int& SY, int& SW, int& SH) const;
  void BuildInfo(const TBitmap& B);
  void DrawBitmap(TDrawDibContext* Ctx, TCanvas* C, const TBitmap& B, int DX, int DY, int DW, int DH, int SX, int SY,
                  int SW, int SH);
  void DrawFiltered(TDrawDibContext* Ctx, TCanvas* C, int SX, int SY, int SW, int SH, int DX, int DY);
  void ScrollMessage(TScrollBarKind Bar, int Code, int Pos);
  int ClampZoom(int Z) const;
  bool Designing() const { return HasState(csDesigning); }
  bool BarOn(TScrollBarKind Bar) const;

  std::unique_ptr<TBitmap> FBitmap;
  std::unique_ptr<TBitmap> FBackBuffer;
  TDrawDibContext* FWindowCtx = nullptr;
  TDrawDibContext* FBackCtx = nullptr;
  std::array<uint8_t, 48> FBmpInfo{};
  TTimer* FTimer = nullptr;

  int FZoom = 100;
  int FViewX = 0, FViewY = 0;
  int64_t FZoomedWidth = 0, FZoomedHeight = 0;
  int FDrawWidth = 0, FDrawHeight = 0;
  int FOffsetX = 0, FOffsetY = 0;
  int FLastBmpW = 0, FLastBmpH = 0;
  bool FNeedRepaint = true;
  int FDelay = 0;
  int FLockCount = 0;
  bool FConstructed = false;

  bool FDelayZoomFilter = false;
  TResampleFilter FZoomFilter = rfNone;
  TScrollStyle FScrollBars = ssNone;
  bool FCenter = false;
  TVXMouseInteract FMouseInteract = 0;
  bool FDoubleBuffer = false;
  bool FAutoFit = false;
  TVXBackgroundStyle FBackgroundStyle = vxbsSolid;
  TVXSelectionBase FSelectionBase = vxsbClientArea;
  TVXSelectionOptions FSelectionOptions = 7;
  TCursor FSavedCursor = crDefault;
  TCursor FCursorProp = 1785;  // the Cursor property; hovering over grips shows others

  bool FSelected = false;
  std::vector<std::unique_ptr<TVXAnimPolygon>> FPolygons;  // the selection polygon first
  TVXAnimPolygonId FSelPolyId = 0;
  bool FPolySelecting = false, FRectSelecting = false, FCircleSelecting = false;
  int FResizingGrip = -1, FMovingGrip = -1;
  int FStartX1 = 0, FStartY1 = 0, FStartX2 = 0, FStartY2 = 0;  // start rectangle of a move
  bool FBandDrawn = false;                                       // the rubber band is on the window
  bool FNoRubberBand = false;                                    // a repaint in a freehand step leaves it out

  TResampleFilter FSavedFilter = rfNone;

  int FPaintToCount = 0;
  int FFilteredCount = 0;
};

}  // namespace vx
