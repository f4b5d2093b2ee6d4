// Controls: TControl (bounds, parent, visibility, enabling, cursor, mouse and
// key handlers), TWinControl (a window of its own: children, creation
// parameters and re-creation, a non-client frame and scroll bars taking
// client space, focus, a retained surface) and TCustomControl (a window
// with a canvas over its client area and a Paint method).
//
// Handler order: every mouse and key handler first raises the
// application's event (OnMouseDown …), then a descendant that overrides the
// handler does its own work after calling the inherited one.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <vexora/platform/graphics/Bitmap.h>
#include <vexora/platform/graphics/Canvas.h>
#include <vexora/platform/core/Classes.h>
#include <vexora/platform/graphics/Color.h>
#include <vexora/platform/core/Delegate.h>
#include <vexora/platform/ui/Messages.h>
#include <vexora/platform/core/Types.h>

namespace vx {

class TWinControl;

enum TAlign { alNone, alTop, alBottom, alLeft, alRight, alClient };
enum TBorderStyle { bsNone, bsSingle, bsSizeable, bsDialog, bsToolWindow, bsSizeToolWin };
enum TScrollStyle { ssNone, ssHorizontal, ssVertical, ssBoth };

// Which edges of the parent a control keeps its distance to when the parent resizes.
using TAnchors = uint8_t;
constexpr TAnchors akLeft = 1;
constexpr TAnchors akTop = 2;
constexpr TAnchors akRight = 4;
constexpr TAnchors akBottom = 8;

// Control style flags.
using TControlStyle = uint32_t;
constexpr TControlStyle csAcceptsControls = 1u << 0;
constexpr TControlStyle csCaptureMouse = 1u << 1;
constexpr TControlStyle csDesignInteractive = 1u << 2;
constexpr TControlStyle csClickEvents = 1u << 3;
constexpr TControlStyle csFramed = 1u << 4;
constexpr TControlStyle csSetCaption = 1u << 5;
constexpr TControlStyle csOpaque = 1u << 6;
constexpr TControlStyle csDoubleClicks = 1u << 7;
constexpr TControlStyle csFixedWidth = 1u << 8;
constexpr TControlStyle csFixedHeight = 1u << 9;
constexpr TControlStyle csNoDesignVisible = 1u << 10;
constexpr TControlStyle csReplicatable = 1u << 11;
constexpr TControlStyle csNoStdEvents = 1u << 12;

// Window styles of the creation parameters.
constexpr uint32_t wsChild = 1u << 0;
constexpr uint32_t wsPopup = 1u << 1;
constexpr uint32_t wsVisible = 1u << 2;
constexpr uint32_t wsBorder = 1u << 3;
constexpr uint32_t wsCaption = 1u << 4;
constexpr uint32_t wsSysMenu = 1u << 5;
constexpr uint32_t wsThickFrame = 1u << 6;
constexpr uint32_t wsDlgFrame = 1u << 7;
constexpr uint32_t wsHScroll = 1u << 8;
constexpr uint32_t wsVScroll = 1u << 9;
constexpr uint32_t wsClipChildren = 1u << 10;
constexpr uint32_t wsTabStop = 1u << 11;
// Extended styles.
constexpr uint32_t wsexClientEdge = 1u << 0;
constexpr uint32_t wsexToolWindow = 1u << 1;
constexpr uint32_t wsexTopMost = 1u << 2;
// Window-class styles.
constexpr uint32_t wcsVRedraw = 1u << 0;
constexpr uint32_t wcsHRedraw = 1u << 1;
constexpr uint32_t wcsDblClks = 1u << 2;
constexpr uint32_t wcsSaveBits = 1u << 3;

struct TCreateParams {
  std::string Caption;
  uint32_t Style = 0;
  uint32_t ExStyle = 0;
  uint32_t WindowClassStyle = wcsVRedraw | wcsHRedraw | wcsDblClks;
  std::string WinClassName;
  int X = 0, Y = 0, Width = 0, Height = 0;
  TWinControl* WndParent = nullptr;
};

// Whether three-dimensional window edges are in use (the client-edge frame).
extern bool NewStyleControls;
// Width of a vertical scroll bar, height of a horizontal one.
constexpr int kScrollBarSize = 16;

using TMouseEvent = TMethod<void(TObject* Sender, TMouseButton Button, TShiftState Shift, int X, int Y)>;
using TMouseMoveEvent = TMethod<void(TObject* Sender, TShiftState Shift, int X, int Y)>;
using TMouseWheelEvent =
    TMethod<void(TObject* Sender, TShiftState Shift, int WheelDelta, TPoint MousePos, bool& Handled)>;
using TKeyEvent = TMethod<void(TObject* Sender, int& Key, TShiftState Shift)>;
using TKeyPressEvent = TMethod<void(TObject* Sender, char& Key)>;

class TControl : public TComponent {
 public:
  explicit TControl(TComponent* AOwner);
  ~TControl() override;
  std::string ClassName() const override { return "TControl"; }

  TWinControl* Parent() const { return FParent; }
  virtual void SetParent(TWinControl* AParent);

  int Left() const { return FLeft; }
  int Top() const { return FTop; }
  int Width() const { return FWidth; }
  int Height() const { return FHeight; }
  virtual void SetBounds(int ALeft, int ATop, int AWidth, int AHeight);
  void SetLeft(int v) { SetBounds(v, FTop, FWidth, FHeight); }
  void SetTop(int v) { SetBounds(FLeft, v, FWidth, FHeight); }
  void SetWidth(int v) { SetBounds(FLeft, FTop, v, FHeight); }
  void SetHeight(int v) { SetBounds(FLeft, FTop, FWidth, v); }
  TRect BoundsRect() const { return Bounds(FLeft, FTop, FWidth, FHeight); }
  virtual int ClientWidth() const { return FWidth; }
  virtual int ClientHeight() const { return FHeight; }
  TRect ClientRect() const { return TRect{0, 0, ClientWidth(), ClientHeight()}; }
  void SetClientSize(int W, int H);
  // Offset of the client area inside the control's own rectangle.
  virtual TPoint ClientOrigin() const { return TPoint{}; }

  bool Visible() const { return FVisible; }
  virtual void SetVisible(bool v);
  void Show() { SetVisible(true); }
  void Hide() { SetVisible(false); }
  // Visible, and every parent too.
  bool Showing() const;
  bool Enabled() const { return FEnabled; }
  virtual void SetEnabled(bool v);
  TAlign Align() const { return FAlign; }
  void SetAlign(TAlign a);
  TAnchors Anchors() const { return FAnchors; }
  void SetAnchors(TAnchors a) { FAnchors = a; }
  TCursor Cursor() const { return FCursor; }
  virtual void SetCursor(TCursor c);
  TColor Color() const { return FColor; }
  void SetColor(TColor c);
  bool ShowHint() const { return FShowHint; }
  void SetShowHint(bool v) { FShowHint = v; }
  // Text of the hint popup shown while the pointer rests on the control.
  const std::string& Hint() const { return FHint; }
  void SetHint(const std::string& s) { FHint = s; }
  const std::string& Caption() const { return FCaption; }
  virtual void SetCaption(const std::string& s);

  TControlStyle ControlStyle() const { return FControlStyle; }
  void SetControlStyle(TControlStyle s) { FControlStyle = s; }

  virtual void Invalidate();
  virtual void Update();
  void Repaint();

  TPoint ClientToScreen(TPoint P) const;
  TPoint ScreenToClient(TPoint P) const;
  // The top-level window that holds this control (the form), or nullptr.
  TWinControl* TopLevel() const;

  // Sends a message to WndProc now, after the application's message hook.
  intptr_t Perform(uint32_t Msg, intptr_t WParam = 0, intptr_t LParam = 0, intptr_t Extra = 0);
  virtual void WndProc(TMessage& Message);

  TNotifyEvent OnClick;
  TNotifyEvent OnDblClick;
  TMouseEvent OnMouseDown;
  TMouseMoveEvent OnMouseMove;
  TMouseEvent OnMouseUp;
  TMouseWheelEvent OnMouseWheel;
  TKeyEvent OnKeyDown;
  TKeyEvent OnKeyUp;
  TKeyPressEvent OnKeyPress;
  TNotifyEvent OnResize;

  // Mouse capture: input goes to this control while a button is held.
  bool MouseCapture() const;
  void SetMouseCapture(bool v);

 protected:
  virtual void MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y);
  virtual void MouseMove(TShiftState Shift, int X, int Y);
  virtual void MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y);
  virtual void Click();
  virtual void DblClick();
  // Returns true when the wheel was handled.
  virtual bool DoMouseWheel(TShiftState Shift, int WheelDelta, TPoint MousePos);
  virtual void KeyDown(int& Key, TShiftState Shift);
  virtual void KeyUp(int& Key, TShiftState Shift);
  virtual void KeyPress(char& Key);
  virtual void Resize();
  virtual void Loaded() override;

  TControlStyle FControlStyle = csCaptureMouse | csClickEvents | csSetCaption | csDoubleClicks;
  int FLeft = 0, FTop = 0, FWidth = 0, FHeight = 0;

 private:
  friend class TWinControl;
  TWinControl* FParent = nullptr;
  bool FVisible = true;
  bool FEnabled = true;
  TAlign FAlign = alNone;
  TAnchors FAnchors = akLeft | akTop;
  TCursor FCursor = crDefault;
  TColor FColor = clBtnFace;
  bool FShowHint = false;
  std::string FCaption;
  std::string FHint;
};

struct TScrollBarState {
  bool Visible = false;
  int Min = 0;
  int Max = 100;
  int Page = 0;
  int Pos = 0;
};

class TWinControl : public TControl {
 public:
  explicit TWinControl(TComponent* AOwner);
  ~TWinControl() override;
  std::string ClassName() const override { return "TWinControl"; }

  int ControlCount() const { return static_cast<int>(FControls.size()); }
  TControl* Controls(int i) const { return FControls[static_cast<size_t>(i)]; }

  // The window; created on demand.
  HWND Handle();
  bool HandleAllocated() const { return FHandle != 0; }
  void HandleNeeded() { Handle(); }
  // Destroys and creates the window again so that new parameters apply.
  void RecreateWnd();
  // How many times a window was created for this control.
  int WindowCreateCount() const { return FCreateCount; }
  const TCreateParams& WindowParams() const { return FParams; }

  int ClientWidth() const override;
  int ClientHeight() const override;
  TPoint ClientOrigin() const override;
  // Thickness of the frame around client area and scroll bars.
  int BorderWidth() const;

  bool Ctl3D() const { return FCtl3D; }
  void SetCtl3D(bool v);
  bool ParentCtl3D() const { return FParentCtl3D; }
  void SetParentCtl3D(bool v);
  bool TabStop() const { return FTabStop; }
  void SetTabStop(bool v) { FTabStop = v; }
  // Position in the parent's Tab order (0 first); setting it moves the others along.
  int TabOrder() const;
  void SetTabOrder(int v);
  // The windows below this one that Tab visits, in Tab order (containers
  // are entered, not visited themselves unless they are tab stops).
  void GetTabOrderList(std::vector<TWinControl*>& List);
  // Whether Tab stops here now (a tab stop that can take the focus).
  virtual bool TabStopNow() const;

  // Lays the children out: Align first (top, bottom, left, right, client),
  // within AlignRect.
  void Realign();
  // The part of the client area the aligned children share.
  virtual TRect AlignRect() const { return ClientRect(); }

  // Focus.
  bool CanFocus() const;
  bool Focused() const;
  virtual void SetFocus();

  // Scroll bars in the non-client area; a visible bar takes client space.
  const TScrollBarState& ScrollBar(TScrollBarKind Bar) const { return FBars[Bar]; }
  void ShowScrollBar(TScrollBarKind Bar, bool Show);
  void SetScrollRange(TScrollBarKind Bar, int Min, int Max, bool Redraw);
  void SetScrollPage(TScrollBarKind Bar, int Page, bool Redraw);
  void SetScrollPos(TScrollBarKind Bar, int Pos, bool Redraw);
  // The bar's rectangle in the control's own coordinates (empty when hidden).
  TRect ScrollBarRect(TScrollBarKind Bar) const;

  void Invalidate() override;
  // Paints now when the window is invalid.
  void Update() override;
  // Paints this window now if it is invalid (what Update does unless overridden).
  void PaintNow();
  bool NeedsPaint() const { return FInvalid; }
  void SetBounds(int ALeft, int ATop, int AWidth, int AHeight) override;
  void SetVisible(bool v) override;

  // The retained surface of the whole window (frame included).
  TBitmap& Surface() { return FSurface; }
  const TBitmap& Surface() const { return FSurface; }
  // Number of paint passes so far.
  int PaintCount() const { return FPaintCount; }

  // Hit testing inside this window's client area: the deepest visible child
  // under P (client coordinates of this control), or this control.
  TControl* ControlAtPos(TPoint P, bool AllowDisabled = false);

  void WndProc(TMessage& Message) override;
  // Paints this window (erase, paint, frame) if it is invalid, then its children.
  void PaintTree();

 protected:
  virtual void CreateParams(TCreateParams& Params);
  virtual void CreateWnd();
  virtual void DestroyWnd();
  virtual void PaintWindow();
  void PaintFrame();
  virtual void DoEnter() {}
  virtual void DoExit() {}

 private:
  friend class TControl;
  friend class TApplication;
  void InsertControl(TControl* C);
  void RemoveControl(TControl* C);
  void ResizeSurface();
  void DrawScrollBar(TScrollBarKind Bar);

  void AnchorChildren(int DW, int DH);

  std::vector<TControl*> FControls;
  std::vector<TWinControl*> FTabList;
  bool FAligning = false;
  HWND FHandle = 0;
  int FCreateCount = 0;
  TCreateParams FParams;
  bool FCtl3D = true;
  bool FParentCtl3D = true;
  bool FTabStop = false;
  bool FInvalid = false;
  int FPaintCount = 0;
  TScrollBarState FBars[2];
  TBitmap FSurface;
};

class TCustomControl : public TWinControl {
 public:
  explicit TCustomControl(TComponent* AOwner);
  ~TCustomControl() override;
  std::string ClassName() const override { return "TCustomControl"; }
  // Draws into the client area of the window surface.
  TCanvas* Canvas();
  // Reads a client pixel back from the surface (clNone outside).
  TColor ClientPixel(int X, int Y) const;

 protected:
  virtual void Paint() {}
  void PaintWindow() override;

 private:
  std::unique_ptr<TCanvas> FCanvas;
  int FCanvasW = -1, FCanvasH = -1;
  TPoint FCanvasOrigin{-1, -1};
};

// The window registered under a handle, or nullptr.
TWinControl* FindControl(HWND Wnd);

}  // namespace vx
