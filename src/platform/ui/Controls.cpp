/*
 * Implements the control tree: bounds, alignment and anchors, focus and tab order, messages, and
 * painting into one bitmap per windowed control. Perform sends a message through the application
 * to WndProc, which unpacks it and calls the matching method and, through that, the event handler.
 * Invalidate only marks a window; PaintNow later erases, paints and frames it on its surface.
 * Controls without a window pass Invalidate and Update to their parent. Parents hold plain
 * pointers to their children, which InsertControl and RemoveControl keep in step with FParent.
 */
#include <vexora/platform/ui/Controls.h>

#include <algorithm>
#include <cstring>
#include <map>

#include <vexora/platform/ui/App.h>
#include <vexora/platform/ui/Forms.h>
#include <vexora/platform/ui/Screen.h>
#include <vexora/platform/ui/Theme.h>

namespace vx {

bool NewStyleControls = true;

namespace {
// Maps live handles to their controls without owning them: CreateWnd adds an entry and DestroyWnd
// removes it. The map is built on first use, so it does not depend on the order in which globals
// are initialised.
std::map<HWND, TWinControl*>& Windows() {
  static std::map<HWND, TWinControl*> m;
  return m;
}
// Only ever counts up, so a destroyed window's number is not handed out again; 0 stands for no
// window.
HWND gNextHandle = 0x100;

// Draws into the client area of a window's surface; sizes are read on every
// call because the surface and the frame can change between draws.
class TClientTarget : public TCanvasTarget {
 public:
  explicit TClientTarget(TWinControl* C) : FC(C) {}
  int Width() const override { return Visible() ? FC->ClientWidth() : 0; }
  int Height() const override { return Visible() ? FC->ClientHeight() : 0; }
  bool OneBit() const override { return false; }
  // Client row y lies o.Y rows down and o.X pixels in on the surface, at 3 bytes a pixel.
  uint8_t* Row(int y) override {
    TPoint o = FC->ClientOrigin();
    return FC->Surface().Scanline(y + o.Y) + 3 * static_cast<ptrdiff_t>(o.X);
  }
  bool Block(TPixelBlock& Out) override {
    if (Width() <= 0 || Height() <= 0) return false;
    Out = TPixelBlock{};
    Out.Top = Row(0);
    Out.Stride = FC->Surface().ScanlineStep();
    Out.Width = Width();
    Out.Height = Height();
    Out.Bits = 24;
    return true;
  }

 private:
  // The surface must cover the whole client area. Until it does, Width and Height report 0 and
  // Block fails, which keeps drawing from running past the bitmap.
  bool Visible() const {
    const TBitmap& s = FC->Surface();
    TPoint o = FC->ClientOrigin();
    return s.Width() >= o.X + FC->ClientWidth() && s.Height() >= o.Y + FC->ClientHeight();
  }
  TWinControl* FC;
};

// Where the thumb sits inside the track of a bar of the given length.
void ThumbGeometry(const TScrollBarState& B, int TrackLen, int& Start, int& Len) {
  // 64 bits, because Max - Min can overflow an int when the limits lie far apart.
  int64_t range = static_cast<int64_t>(B.Max) - B.Min + 1;
  if (range < 1) range = 1;
  int64_t page = B.Page > 0 ? B.Page : 1;
  int64_t len = TrackLen * page / range;
  // A large range still leaves a thumb of 8 pixels to grab. On a track shorter than 8 the lower
  // bound drops to the track length, since clamp needs its low bound no higher than its high one.
  len = std::clamp<int64_t>(len, std::min(8, TrackLen), TrackLen);
  int64_t span = range - page;
  int64_t pos = std::clamp<int64_t>(static_cast<int64_t>(B.Pos) - B.Min, 0, span > 0 ? span : 0);
  // When the page covers the whole range there is nowhere to scroll, so the thumb starts at 0 and
  // this also avoids dividing by zero.
  Start = span > 0 ? static_cast<int>((TrackLen - len) * pos / span) : 0;
  Len = static_cast<int>(len);
}
}  // namespace

// Goes up when a parent, bounds, visibility, a scroll bar or a window's painted picture changes.
// SetColor and SetEnabled only invalidate, so for them the count moves when the painting happens.
int gWindowSerial = 0;

TWinControl* FindControl(HWND Wnd) {
  auto it = Windows().find(Wnd);
  return it == Windows().end() ? nullptr : it->second;
}

// ---------------------------------------------------------------- TControl

TControl::TControl(TComponent* AOwner) : TComponent(AOwner) {}

// Leaves the parent while FParent is still valid, then tells the application, which holds pointers
// to controls of its own.
TControl::~TControl() {
  SetState(csDestroying, true);
  if (FParent) FParent->RemoveControl(this);
  Application().ControlDestroyed(this);
}

// The old parent lets go before the new one takes over, so a control is never in two child lists.
void TControl::SetParent(TWinControl* AParent) {
  if (AParent == FParent) return;
  if (FParent) FParent->RemoveControl(this);
  if (AParent) AParent->InsertControl(this);
  ++gWindowSerial;
}

// Negative sizes become 0, and a call that changes nothing returns before any event or layout. An
// aligned control then has its parent lay it out again, which may override the bounds just given;
// during the parent's own Realign that call returns at once.
void TControl::SetBounds(int ALeft, int ATop, int AWidth, int AHeight) {
  if (AWidth < 0) AWidth = 0;
  if (AHeight < 0) AHeight = 0;
  bool resized = AWidth != FWidth || AHeight != FHeight;
  bool moved = ALeft != FLeft || ATop != FTop;
  if (!resized && !moved) return;
  FLeft = ALeft;
  FTop = ATop;
  FWidth = AWidth;
  FHeight = AHeight;
  ++gWindowSerial;
  if (resized) Resize();
  if (FAlign != alNone && FParent) FParent->Realign();
}

void TControl::SetAlign(TAlign a) {
  if (a == FAlign) return;
  FAlign = a;
  if (FParent) FParent->Realign();
}

void TControl::SetClientSize(int W, int H) {
  // The difference between outer and client size is the frame, which is added back. A control 100
  // wide with a client width of 94 becomes 206 wide when 200 is asked for.
  SetBounds(FLeft, FTop, W + (FWidth - ClientWidth()), H + (FHeight - ClientHeight()));
}

void TControl::SetVisible(bool v) {
  if (v == FVisible) return;
  FVisible = v;
  ++gWindowSerial;
  if (FParent) {
    FParent->Invalidate();
    // Realign skips hidden controls, so the neighbours take up the room or give it back.
    if (FAlign != alNone) FParent->Realign();
  }
}

bool TControl::Showing() const {
  if (!FVisible) return false;
  return FParent ? FParent->Showing() : true;
}

void TControl::SetEnabled(bool v) {
  if (v == FEnabled) return;
  FEnabled = v;
  // A control disabled in the middle of a drag must not keep receiving the mouse.
  if (!v && MouseCapture()) SetMouseCapture(false);
  Invalidate();
}

void TControl::SetCursor(TCursor c) { FCursor = c; }

void TControl::SetColor(TColor c) {
  if (c == FColor) return;
  FColor = c;
  Invalidate();
}

void TControl::SetCaption(const std::string& s) { FCaption = s; }

void TControl::Invalidate() {
  if (FParent) FParent->Invalidate();
}
void TControl::Update() {
  if (FParent) FParent->Update();
}
void TControl::Repaint() {
  Invalidate();
  Update();
}

// Each level adds its client origin and its position in the parent; the last level's position
// counts as screen coordinates. Client point (5, 5) in a child at (10, 20) with origin (3, 3),
// inside a window at (100, 50) with origin (0, 0), gives (118, 78).
TPoint TControl::ClientToScreen(TPoint P) const {
  const TControl* c = this;
  while (c) {
    TPoint o = c->ClientOrigin();
    P.X += o.X + c->FLeft;
    P.Y += o.Y + c->FTop;
    c = c->FParent;
  }
  return P;
}

TPoint TControl::ScreenToClient(TPoint P) const {
  // The mapping is a pure shift, so where the client's zero point lands is all that has to be
  // subtracted.
  TPoint z = ClientToScreen(TPoint{});
  return TPoint{P.X - z.X, P.Y - z.Y};
}

// Null when the topmost ancestor is not a windowed control, as with a plain control that has no
// parent.
TWinControl* TControl::TopLevel() const {
  const TControl* c = this;
  while (c->FParent) c = c->FParent;
  return dynamic_cast<TWinControl*>(const_cast<TControl*>(c));
}

// Synchronous: the message has been handled by the time this returns. It goes through SendMessage,
// so the OnMessage hook sees it before WndProc does.
intptr_t TControl::Perform(uint32_t Msg, intptr_t WParam, intptr_t LParam, intptr_t Extra) {
  TMessage m;
  m.Msg = Msg;
  m.WParam = WParam;
  m.LParam = LParam;
  m.Extra = Extra;
  return Application().SendMessage(this, m);
}

void TControl::WndProc(TMessage& M) {
  switch (M.Msg) {
    case wmMouseDown: {
      // Mouse messages carry the button in the low byte of WParam and the shift state above it:
      // 0x0801 is button value 1 with shift bits 8.
      auto b = static_cast<TMouseButton>(M.WParam & 0xFF);
      auto s = static_cast<TShiftState>(M.WParam >> 8);
      TPoint p = UnpackPoint(M.LParam);
      // Capture is taken before the handler runs, so the handler can already release it. It also
      // brings a release outside the control back here.
      if (FControlStyle & csCaptureMouse) SetMouseCapture(true);
      MouseDown(b, s, p.X, p.Y);
      if ((s & ssDouble) && (FControlStyle & csDoubleClicks) && b == mbLeft) DblClick();
      break;
    }
    case wmMouseMove: {
      TPoint p = UnpackPoint(M.LParam);
      MouseMove(static_cast<TShiftState>(M.WParam >> 8), p.X, p.Y);
      break;
    }
    case wmMouseUp: {
      auto b = static_cast<TMouseButton>(M.WParam & 0xFF);
      auto s = static_cast<TShiftState>(M.WParam >> 8);
      TPoint p = UnpackPoint(M.LParam);
      MouseUp(b, s, p.X, p.Y);
      // A click needs the release to fall inside the client area; dragging off the control before
      // letting go cancels it. OnMouseUp comes before OnClick.
      if (b == mbLeft && (FControlStyle & csClickEvents) && PtInRect(ClientRect(), p)) Click();
      break;
    }
    case wmMouseWheel:
      M.Result = DoMouseWheel(static_cast<TShiftState>(M.WParam >> 8), static_cast<int>(M.Extra), UnpackPoint(M.LParam))
                     ? 1
                     : 0;
      break;
    case wmKeyDown: {
      int k = static_cast<int>(M.WParam);
      KeyDown(k, static_cast<TShiftState>(M.LParam));
      // The handler gets the key by reference. Writing it back lets the sender see a key that was
      // changed or set to 0.
      M.WParam = k;
      break;
    }
    case wmKeyUp: {
      int k = static_cast<int>(M.WParam);
      KeyUp(k, static_cast<TShiftState>(M.LParam));
      M.WParam = k;
      break;
    }
    case wmChar: {
      char c = static_cast<char>(M.WParam);
      KeyPress(c);
      // Goes through unsigned char so that bytes above 127 stay positive: 0xE9 returns as 233, not
      // as -23 where char is signed.
      M.WParam = static_cast<unsigned char>(c);
      break;
    }
    case wmCancelMode:
      if (MouseCapture()) SetMouseCapture(false);
      break;
    default:
      break;
  }
}

bool TControl::MouseCapture() const { return Application().Capture() == this; }
// Releasing works only for the control that holds the capture, so one control cannot take it from
// another by passing false.
void TControl::SetMouseCapture(bool v) {
  if (v)
    Application().SetCapture(this);
  else if (MouseCapture())
    Application().SetCapture(nullptr);
}

void TControl::MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) {
  if (OnMouseDown) OnMouseDown(this, Button, Shift, X, Y);
}
void TControl::MouseMove(TShiftState Shift, int X, int Y) {
  if (OnMouseMove) OnMouseMove(this, Shift, X, Y);
}
void TControl::MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y) {
  if (OnMouseUp) OnMouseUp(this, Button, Shift, X, Y);
}
void TControl::Click() {
  if (OnClick) OnClick(this);
}
void TControl::DblClick() {
  if (OnDblClick) OnDblClick(this);
}
bool TControl::DoMouseWheel(TShiftState Shift, int WheelDelta, TPoint MousePos) {
  bool handled = false;
  if (OnMouseWheel) OnMouseWheel(this, Shift, WheelDelta, MousePos, handled);
  return handled;
}
void TControl::KeyDown(int& Key, TShiftState Shift) {
  if (OnKeyDown) OnKeyDown(this, Key, Shift);
}
void TControl::KeyUp(int& Key, TShiftState Shift) {
  if (OnKeyUp) OnKeyUp(this, Key, Shift);
}
void TControl::KeyPress(char& Key) {
  if (OnKeyPress) OnKeyPress(this, Key);
}
void TControl::Resize() {
  if (OnResize) OnResize(this);
}
void TControl::Loaded() { TComponent::Loaded(); }

// ------------------------------------------------------------- TWinControl

TWinControl::TWinControl(TComponent* AOwner) : TControl(AOwner) {}

// SetParent(nullptr) makes RemoveControl take the last child off FControls, which is what ends the
// loop. With no children left, DestroyWnd has only this window to drop.
TWinControl::~TWinControl() {
  SetState(csDestroying, true);
  // Children that are not owned elsewhere stay alive but lose their parent.
  while (!FControls.empty()) FControls.back()->SetParent(nullptr);
  if (HandleAllocated()) DestroyWnd();
}

void TWinControl::InsertControl(TControl* C) {
  FControls.push_back(C);
  C->FParent = this;
  if (auto* w = dynamic_cast<TWinControl*>(C)) {
    FTabList.push_back(w);
    // Set before the window is created below, so that CreateParams already sees the inherited
    // value.
    if (w->FParentCtl3D) w->FCtl3D = FCtl3D;
    if (HandleAllocated()) {
      // A child that kept its handle from an earlier parent was created with styles for that
      // place. Recreating it runs CreateParams again with the new parent, and its handle changes.
      if (w->HandleAllocated())
        w->RecreateWnd();
      else
        w->HandleNeeded();
    }
  }
  if (C->Align() != alNone) Realign();
  Invalidate();
}

void TWinControl::RemoveControl(TControl* C) {
  if (C->MouseCapture()) C->SetMouseCapture(false);
  FControls.erase(std::remove(FControls.begin(), FControls.end(), C), FControls.end());
  FTabList.erase(std::remove(FTabList.begin(), FTabList.end(), C), FTabList.end());
  // The focus may sit on the control or anywhere inside it.
  if (auto* f = dynamic_cast<TForm*>(TopLevel())) {
    // Walks up from the focused control; meeting C on the way means the focus is on C or inside it
    // and must be cleared before C leaves the form.
    for (TControl* a = f->ActiveControl(); a; a = a->Parent())
      if (a == C) {
        f->SetActiveControl(nullptr);
        break;
      }
  }
  C->FParent = nullptr;
  if (C->Align() != alNone) Realign();
  Invalidate();
}

int TWinControl::TabOrder() const {
  if (!Parent()) return -1;
  const auto& l = Parent()->FTabList;
  auto it = std::find(l.begin(), l.end(), this);
  return it == l.end() ? -1 : static_cast<int>(it - l.begin());
}

// The position counts in the list without this control, because it is taken out first. With A, B,
// C, moving A to 5 clamps to 2 and gives B, C, A.
void TWinControl::SetTabOrder(int v) {
  if (!Parent()) return;
  auto& l = Parent()->FTabList;
  auto it = std::find(l.begin(), l.end(), this);
  if (it == l.end()) return;
  l.erase(it);
  v = std::clamp(v, 0, static_cast<int>(l.size()));
  l.insert(l.begin() + v, this);
}

bool TWinControl::TabStopNow() const { return FTabStop && CanFocus(); }

// Depth first, each window before its own children. A hidden window is left out with all it
// contains; disabled ones stay in, and TabStopNow tells whether one can be stopped at.
void TWinControl::GetTabOrderList(std::vector<TWinControl*>& List) {
  for (TWinControl* w : FTabList) {
    if (!w->Visible()) continue;
    List.push_back(w);
    w->GetTabOrderList(List);
  }
}

// Top and bottom controls take full-width strips first, left and right share the height that
// remains, and alClient controls get the rest. In an area 100 high, a top control of 30 leaves 70,
// so a bottom control of 80 is cut to 70.
void TWinControl::Realign() {
  // SetBounds on an aligned child asks its parent to realign. The flag drops these nested calls,
  // which would otherwise recurse.
  if (FAligning) return;
  FAligning = true;
  TRect r = AlignRect();
  auto pick = [&](TAlign a) {
    std::vector<TControl*> v;
    for (TControl* c : FControls)
      if (c->Align() == a && c->Visible()) v.push_back(c);
    // Keep the order the controls stand in along their edge.
    std::stable_sort(v.begin(), v.end(), [a](TControl* x, TControl* y) {
      switch (a) {
        case alTop: return x->Top() < y->Top();
        // The control nearest the edge comes first, because the first one placed gets the
        // outermost strip. For alBottom and alRight that is the largest far edge, so the
        // comparison is reversed.
        case alBottom: return x->Top() + x->Height() > y->Top() + y->Height();
        case alLeft: return x->Left() < y->Left();
        case alRight: return x->Left() + x->Width() > y->Left() + y->Width();
        default: return false;
      }
    });
    return v;
  };
  for (TControl* c : pick(alTop)) {
    int h = std::min(c->Height(), std::max(0, r.Height()));
    c->SetBounds(r.Left, r.Top, r.Width(), h);
    r.Top += h;
  }
  for (TControl* c : pick(alBottom)) {
    int h = std::min(c->Height(), std::max(0, r.Height()));
    c->SetBounds(r.Left, r.Bottom - h, r.Width(), h);
    r.Bottom -= h;
  }
  for (TControl* c : pick(alLeft)) {
    int w = std::min(c->Width(), std::max(0, r.Width()));
    c->SetBounds(r.Left, r.Top, w, r.Height());
    r.Left += w;
  }
  for (TControl* c : pick(alRight)) {
    int w = std::min(c->Width(), std::max(0, r.Width()));
    c->SetBounds(r.Right - w, r.Top, w, r.Height());
    r.Right -= w;
  }
  for (TControl* c : pick(alClient)) c->SetBounds(r.Left, r.Top, std::max(0, r.Width()), std::max(0, r.Height()));
  FAligning = false;
}

// DW and DH are how much the client area grew, negative when it shrank. With DW 20, a child at
// left 10 and 50 wide moves to 30 when anchored right only, widens to 70 when anchored to both
// sides, and moves to 20 when anchored to neither.
void TWinControl::AnchorChildren(int DW, int DH) {
  if (!DW && !DH) return;
  for (TControl* c : FControls) {
    // Aligned children are placed by Realign instead.
    if (c->Align() != alNone) continue;
    TAnchors a = c->Anchors();
    int l = c->Left(), t = c->Top(), w = c->Width(), h = c->Height();
    if (a & akRight) {
      if (a & akLeft)
        w += DW;
      else
        l += DW;
    } else if (!(a & akLeft)) {
      l += DW / 2;  // anchored to neither side: keeps its place relative to the middle
    }
    if (a & akBottom) {
      if (a & akTop)
        h += DH;
      else
        t += DH;
    } else if (!(a & akTop)) {
      t += DH / 2;
    }
    c->SetBounds(l, t, std::max(w, 0), std::max(h, 0));
  }
}

// Creates the window on demand, so merely asking for the handle has side effects.
HWND TWinControl::Handle() {
  if (!FHandle) CreateWnd();
  return FHandle;
}

void TWinControl::CreateParams(TCreateParams& P) {
  P = TCreateParams{};
  P.Caption = Caption();
  P.Style = wsClipChildren;
  if (Parent()) P.Style |= wsChild;
  if (Visible()) P.Style |= wsVisible;
  if (FTabStop) P.Style |= wsTabStop;
  P.X = FLeft;
  P.Y = FTop;
  P.Width = FWidth;
  P.Height = FHeight;
  P.WndParent = Parent();
  P.WinClassName = ClassName();
}

// Styles are fixed here: BorderWidth and the frame painting read FParams, so a style change takes
// effect only after RecreateWnd. The handle is registered before the children get theirs.
void TWinControl::CreateWnd() {
  CreateParams(FParams);
  FHandle = gNextHandle++;
  Windows()[FHandle] = this;
  ++FCreateCount;
  ResizeSurface();
  for (TControl* c : FControls)
    if (auto* w = dynamic_cast<TWinControl*>(c)) w->HandleNeeded();
  FInvalid = false;
  // Invalidate does nothing without a handle, so this call has to come after the handle is set; it
  // makes the new window paint completely.
  Invalidate();
}

// Children lose their windows first. The surface and the control itself remain, and CreateWnd can
// follow at any time.
void TWinControl::DestroyWnd() {
  for (TControl* c : FControls)
    if (auto* w = dynamic_cast<TWinControl*>(c); w && w->HandleAllocated()) w->DestroyWnd();
  Windows().erase(FHandle);
  FHandle = 0;
  ++gWindowSerial;
}

// The window gets a new handle, as do its windowed children, so a stored HWND no longer finds
// them. A window not created yet is left alone, since its later creation reads the current
// settings.
void TWinControl::RecreateWnd() {
  if (!HandleAllocated()) return;
  DestroyWnd();
  CreateWnd();
}

// A bordered child with a client edge has 1 + 2 = 3 pixels on each side, so at 100 wide without
// scroll bars its client width is 94.
int TWinControl::BorderWidth() const {
  // Frames of top-level windows belong to the window system; pop-ups draw their own.
  if (!(FParams.Style & (wsChild | wsPopup))) return 0;
  int b = 0;
  if (FParams.Style & wsBorder) b += 1;
  if (FParams.ExStyle & wsexClientEdge) b += 2;
  return b;
}

int TWinControl::ClientWidth() const {
  int w = FWidth - 2 * BorderWidth() - (FBars[sbVertical].Visible ? kScrollBarSize : 0);
  return w > 0 ? w : 0;
}
int TWinControl::ClientHeight() const {
  int h = FHeight - 2 * BorderWidth() - (FBars[sbHorizontal].Visible ? kScrollBarSize : 0);
  return h > 0 ? h : 0;
}
TPoint TWinControl::ClientOrigin() const {
  int b = BorderWidth();
  return TPoint{b, b};
}

void TWinControl::SetCtl3D(bool v) {
  // Setting the value explicitly detaches the control from its parent's setting, even when the
  // value stays the same.
  FParentCtl3D = false;
  if (v == FCtl3D) return;
  FCtl3D = v;
  RecreateWnd();
  for (TControl* c : FControls)
    if (auto* w = dynamic_cast<TWinControl*>(c); w && w->FParentCtl3D && w->FCtl3D != v) {
      // The field is written directly because SetCtl3D would clear the child's FParentCtl3D and
      // stop it following.
      w->FCtl3D = v;
      w->RecreateWnd();
    }
}

void TWinControl::SetParentCtl3D(bool v) {
  FParentCtl3D = v;
  if (v && Parent() && Parent()->FCtl3D != FCtl3D) {
    FCtl3D = Parent()->FCtl3D;
    RecreateWnd();
  }
}

// One hidden or disabled ancestor is enough to refuse the focus.
bool TWinControl::CanFocus() const {
  for (const TControl* c = this; c; c = c->Parent())
    if (!c->Visible() || !c->Enabled()) return false;
  return true;
}

bool TWinControl::Focused() const {
  auto* f = dynamic_cast<TForm*>(TopLevel());
  return f && f->ActiveControl() == this;
}

void TWinControl::SetFocus() {
  auto* f = dynamic_cast<TForm*>(TopLevel());
  // Ignored outside a form, for the form itself and for a control that cannot take the focus.
  if (f && f != this && CanFocus()) f->SetActiveControl(this);
}

void TWinControl::ShowScrollBar(TScrollBarKind Bar, bool Show) {
  if (FBars[Bar].Visible == Show) return;
  FBars[Bar].Visible = Show;
  ++gWindowSerial;
  Invalidate();
}
// Leaves Pos as it is, so set range and page first and the position after them. Until then
// ThumbGeometry clamps the position it draws.
void TWinControl::SetScrollRange(TScrollBarKind Bar, int Min, int Max, bool Redraw) {
  FBars[Bar].Min = Min;
  FBars[Bar].Max = Max;
  if (Redraw && FBars[Bar].Visible) DrawScrollBar(Bar);
}
void TWinControl::SetScrollPage(TScrollBarKind Bar, int Page, bool Redraw) {
  FBars[Bar].Page = Page;
  if (Redraw && FBars[Bar].Visible) DrawScrollBar(Bar);
}
void TWinControl::SetScrollPos(TScrollBarKind Bar, int Pos, bool Redraw) {
  const TScrollBarState& b = FBars[Bar];
  // The last position still shows a full page: Max 99 with Page 10 stops at 90. If the page
  // exceeds the range, Pos stays at Min.
  int hi = b.Max - std::max(b.Page - 1, 0);
  FBars[Bar].Pos = std::clamp(Pos, b.Min, std::max(b.Min, hi));
  if (Redraw && FBars[Bar].Visible) DrawScrollBar(Bar);
}

// In window coordinates, inside the border. Each bar is shortened by the other one's thickness,
// which leaves the corner square to neither.
TRect TWinControl::ScrollBarRect(TScrollBarKind Bar) const {
  if (!FBars[Bar].Visible) return TRect{};
  int b = BorderWidth();
  if (Bar == sbVertical)
    return TRect{FWidth - b - kScrollBarSize, b, FWidth - b,
                 FHeight - b - (FBars[sbHorizontal].Visible ? kScrollBarSize : 0)};
  return TRect{b, FHeight - b - kScrollBarSize, FWidth - b - (FBars[sbVertical].Visible ? kScrollBarSize : 0),
               FHeight - b};
}

void TWinControl::Invalidate() {
  if (!HandleAllocated()) return;
  FInvalid = true;
}

void TWinControl::Update() { PaintNow(); }

void TWinControl::PaintNow() {
  // A hidden window keeps its mark and is painted once it shows.
  if (HandleAllocated() && FInvalid && Showing()) {
    // Cleared before painting, so an Invalidate made by a paint handler survives and leads to
    // another pass.
    FInvalid = false;
    Perform(wmEraseBkgnd);
    Perform(wmPaint);
    // Frame and scroll bars come last, so they end up on top of what the client painting left
    // there.
    Perform(wmNCPaint);
    ++FPaintCount;
    ++gWindowSerial;
  }
}

void TWinControl::PaintTree() {
  PaintNow();
  for (TControl* c : FControls)
    if (auto* w = dynamic_cast<TWinControl*>(c)) w->PaintTree();
}

// A pure move goes to the base class. A resize is handled here because the old client size must be
// measured before the fields change; the difference drives the anchors.
void TWinControl::SetBounds(int ALeft, int ATop, int AWidth, int AHeight) {
  bool resized = std::max(AWidth, 0) != FWidth || std::max(AHeight, 0) != FHeight;
  if (!resized) {
    TControl::SetBounds(ALeft, ATop, AWidth, AHeight);
    return;
  }
  int oldCW = ClientWidth(), oldCH = ClientHeight();
  FLeft = ALeft;
  FTop = ATop;
  FWidth = std::max(AWidth, 0);
  FHeight = std::max(AHeight, 0);
  ++gWindowSerial;
  if (HandleAllocated()) {
    // The surface has its new size before wmSize arrives, so a handler can draw at once.
    ResizeSurface();
    // Without the redraw class styles only what the control invalidates is repainted.
    if (FParams.WindowClassStyle & (wcsHRedraw | wcsVRedraw)) Invalidate();
    Perform(wmSize, 0, PackPoint(ClientWidth(), ClientHeight()));
  }
  // Anchored children move first, then aligned ones are laid out, and only then does OnResize run,
  // so its handler sees the children in place.
  AnchorChildren(ClientWidth() - oldCW, ClientHeight() - oldCH);
  Realign();
  Resize();
  if (Align() != alNone && Parent()) Parent()->Realign();
}

void TWinControl::SetVisible(bool v) {
  TControl::SetVisible(v);
  if (v) Invalidate();
}

void TWinControl::ResizeSurface() {
  if (FSurface.Width() != FWidth || FSurface.Height() != FHeight) FSurface.SetSize(FWidth, FHeight);
}

// P is in this control's client coordinates. Searches backwards, so the child added last wins
// where children overlap; a miss returns this control. A disabled child is skipped, and what lies
// beneath it is found instead.
TControl* TWinControl::ControlAtPos(TPoint P, bool AllowDisabled) {
  for (auto it = FControls.rbegin(); it != FControls.rend(); ++it) {
    TControl* c = *it;
    if (!c->Visible() || (!AllowDisabled && !c->Enabled())) continue;
    if (!PtInRect(c->BoundsRect(), P)) continue;
    if (auto* w = dynamic_cast<TWinControl*>(c)) {
      TPoint o = w->ClientOrigin();
      // Moves the point into the child's client area: (50, 40) over a child at (10, 20) with a
      // border of 3 becomes (37, 17). A point on the child's border or scroll bar ends at the
      // child itself.
      TPoint q{P.X - c->Left() - o.X, P.Y - c->Top() - o.Y};
      if (PtInRect(w->ClientRect(), q)) return w->ControlAtPos(q, AllowDisabled);
    }
    return c;
  }
  return this;
}

void TWinControl::WndProc(TMessage& M) {
  switch (M.Msg) {
    case wmEraseBkgnd:
      if (!(FControlStyle & csOpaque)) {
        TColor c = ColorToRGB(Color());
        TPoint o = ClientOrigin();
        // Clipped to the surface, which can be smaller than the client area.
        int w = std::min(ClientWidth(), FSurface.Width() - o.X), h = std::min(ClientHeight(), FSurface.Height() - o.Y);
        if (w > 0 && h > 0 && FSurface.PixelFormat() == pf24bit) {
          // One row of the colour, copied down the client area.
          std::vector<uint8_t> row(3 * static_cast<size_t>(w));
          for (int x = 0; x < w; ++x) {
            row[3 * static_cast<size_t>(x)] = GetBValue(c);
            row[3 * static_cast<size_t>(x) + 1] = GetGValue(c);
            row[3 * static_cast<size_t>(x) + 2] = GetRValue(c);
          }
          for (int y = 0; y < h; ++y)
            std::memcpy(FSurface.Scanline(y + o.Y) + 3 * static_cast<size_t>(o.X), row.data(), row.size());
        } else {
          for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) FSurface.SetPixel(x + o.X, y + o.Y, c);
        }
      }
      // Reported as erased even for csOpaque controls, which skip the fill because they cover
      // their whole area themselves.
      M.Result = 1;
      return;
    case wmPaint:
      PaintWindow();
      return;
    case wmNCPaint:
      PaintFrame();
      return;
    case wmNCHitTest: {
      // The point is in window coordinates, frame included. What is neither client area nor scroll
      // bar, such as the corner between two bars, counts as border.
      TPoint p = UnpackPoint(M.LParam);
      TPoint o = ClientOrigin();
      if (PtInRect(ClientRect(), TPoint{p.X - o.X, p.Y - o.Y}))
        M.Result = htClient;
      else if (PtInRect(ScrollBarRect(sbVertical), p))
        M.Result = htVScroll;
      else if (PtInRect(ScrollBarRect(sbHorizontal), p))
        M.Result = htHScroll;
      else
        M.Result = htBorder;
      return;
    }
    case wmSetFocus:
      DoEnter();
      return;
    case wmKillFocus:
      DoExit();
      return;
    default:
      TControl::WndProc(M);
  }
}

void TWinControl::PaintWindow() {}

void TWinControl::PaintFrame() {
  if (FSurface.Empty()) return;
  int w = FWidth, h = FHeight;
  auto hline = [&](int x0, int x1, int y, TColor c) {
    for (int x = x0; x < x1; ++x) FSurface.SetPixel(x, y, c);
  };
  auto vline = [&](int x, int y0, int y1, TColor c) {
    for (int y = y0; y < y1; ++y) FSurface.SetPixel(x, y, c);
  };
  int i = 0;
  if (FParams.Style & wsChild) {
    if (FParams.Style & wsBorder) {
      TColor c = ColorToRGB(clWindowFrame);
      hline(0, w, 0, c);
      hline(0, w, h - 1, c);
      vline(0, 0, h, c);
      vline(w - 1, 0, h, c);
      // The client edge starts inside the one-pixel border, matching the sum in BorderWidth.
      i = 1;
    }
    if (FParams.ExStyle & wsexClientEdge) {
      // The sunken field edge every control shares.
      InstallBitmapCanvas();
      TCanvas c(&FSurface);
      theme::Frame(c, TRect{i, i, w - i, h - i}, fsField);
    }
  }
  DrawScrollBar(sbVertical);
  DrawScrollBar(sbHorizontal);
  if (FBars[sbVertical].Visible && FBars[sbHorizontal].Visible) {
    TRect v = ScrollBarRect(sbVertical), hr = ScrollBarRect(sbHorizontal);
    // The square between the two bars belongs to neither, so it is filled here.
    for (int y = hr.Top; y < hr.Bottom; ++y)
      for (int x = v.Left; x < v.Right; ++x) FSurface.SetPixel(x, y, ColorToRGB(clBtnFace));
  }
}

void TWinControl::DrawScrollBar(TScrollBarKind Bar) {
  TRect r = ScrollBarRect(Bar);
  if (r.IsEmpty()) return;
  // The setters call this outside PaintNow and change the surface directly, so the change has to
  // be counted here.
  ++gWindowSerial;
  bool vert = Bar == sbVertical;
  TColor face = ColorToRGB(clBtnFace), dark = ColorToRGB(clBtnShadow), trough = ColorToRGB(clScrollBar);
  TColor ink = ColorToRGB(clBtnText);
  auto fill = [&](TRect q, TColor c) {
    q = IntersectRect(q, TRect{0, 0, FSurface.Width(), FSurface.Height()});
    for (int y = q.Top; y < q.Bottom; ++y)
      for (int x = q.Left; x < q.Right; ++x) FSurface.SetPixel(x, y, c);
  };
  auto box = [&](TRect q) {
    fill(q, face);
    fill(TRect{q.Left, q.Bottom - 1, q.Right, q.Bottom}, dark);
    fill(TRect{q.Right - 1, q.Top, q.Right, q.Bottom}, dark);
  };
  fill(r, trough);
  int len = vert ? r.Height() : r.Width();
  // On a bar too short for two full arrows they share its length, which leaves at most one pixel
  // of track.
  int arrow = std::min(kScrollBarSize, len / 2);
  TRect a1 = vert ? TRect{r.Left, r.Top, r.Right, r.Top + arrow} : TRect{r.Left, r.Top, r.Left + arrow, r.Bottom};
  TRect a2 =
      vert ? TRect{r.Left, r.Bottom - arrow, r.Right, r.Bottom} : TRect{r.Right - arrow, r.Top, r.Right, r.Bottom};
  box(a1);
  box(a2);
  // Small triangles pointing outwards.
  for (int k = 0; k < 4; ++k) {
    int c = kScrollBarSize / 2;
    // Row k is 2k + 1 pixels wide: 1, 3, 5, 7. The tips lie 6 pixels in from the outer ends; the
    // second arrow counts back from its far edge and so mirrors the first.
    for (int d = -k; d <= k; ++d) {
      if (vert) {
        FSurface.SetPixel(a1.Left + c + d, a1.Top + 6 + k, ink);
        FSurface.SetPixel(a2.Left + c + d, a2.Bottom - 7 - k, ink);
      } else {
        FSurface.SetPixel(a1.Left + 6 + k, a1.Top + c + d, ink);
        FSurface.SetPixel(a2.Right - 7 - k, a2.Top + c + d, ink);
      }
    }
  }
  int track = len - 2 * arrow, start = 0, tl = 0;
  if (track > 0) {
    // Start is measured from the beginning of the track, so the arrow's length is added when the
    // thumb is placed.
    ThumbGeometry(FBars[Bar], track, start, tl);
    TRect t = vert ? TRect{r.Left, r.Top + arrow + start, r.Right, r.Top + arrow + start + tl}
                   : TRect{r.Left + arrow + start, r.Top, r.Left + arrow + start + tl, r.Bottom};
    box(t);
  }
}

// ---------------------------------------------------------- TCustomControl

TCustomControl::TCustomControl(TComponent* AOwner) : TWinControl(AOwner) {}
TCustomControl::~TCustomControl() = default;

// Built on first use and then kept: the target asks the control for its sizes each time, so the
// canvas stays valid across resizing and RecreateWnd.
TCanvas* TCustomControl::Canvas() {
  if (!FCanvas) {
    InstallBitmapCanvas();
    FCanvas = std::make_unique<TCanvas>(std::make_unique<TClientTarget>(this));
  }
  return FCanvas.get();
}

// Returns clNone outside the client area, and also where the surface does not reach yet.
TColor TCustomControl::ClientPixel(int X, int Y) const {
  if (X < 0 || Y < 0 || X >= ClientWidth() || Y >= ClientHeight()) return clNone;
  TPoint o = ClientOrigin();
  if (X + o.X >= Surface().Width() || Y + o.Y >= Surface().Height()) return clNone;
  return Surface().GetPixel(X + o.X, Y + o.Y);
}

void TCustomControl::PaintWindow() {
  TCanvas* c = Canvas();
  // Clips are removed on both sides of Paint: one left from drawing elsewhere must not cut this
  // painting, and one set in Paint must not outlast it.
  c->RemoveClip();
  Paint();
  c->RemoveClip();
}

// Shared with the application: thumb geometry for dragging.
void ScrollThumbGeometry(const TScrollBarState& B, int TrackLen, int& Start, int& Len) {
  ThumbGeometry(B, TrackLen, Start, Len);
}

}  // namespace vx
