#include <vexora/views/VexoraView.h>

#include <algorithm>
#include <cstring>

#include <vexora/imaging/StdQuant.h>
#include <vexora/platform/core/Num.h>
#include <vexora/platform/ui/Screen.h>
#include <vexora/imaging/Primitives.h>
#include <vexora/imaging/Resample.h>

namespace vx {

extern int gWindowSerial;

namespace {
const int kZoomSteps[] = {2, 5, 10, 25, 33, 50, 75, 100};

TColor Inverse(TColor c) {
  c = ColorToRGB(c);
  return static_cast<TColor>((255 - GetRValue(c)) | ((255 - GetGValue(c)) << 8) | ((255 - GetBValue(c)) << 16));
}
}  // namespace

void SetSBPageSize(TWinControl* Window, TScrollBarKind Bar, int Page, bool Redraw) {
  if (Window) Window->SetScrollPage(Bar, Page, Redraw);
}

void InitializeBitmapInfoHeader(const TBitmap* Bitmap, TBitmapInfoHeader& Header, int Colors) {
  // Our bitmaps are never device-independent sections: start from zero.
  Header = TBitmapInfoHeader{};
  if (!Bitmap) return;
  Header.biSize = 40;
  Header.biWidth = Bitmap->Width();
  Header.biHeight = Bitmap->Height();
  Header.biPlanes = 1;
  Header.biBitCount = static_cast<uint16_t>(Colors == 2     ? 1
                                            : Colors == 16  ? 4
                                            : Colors == 256 ? 8
                                                            : Bitmap->BitsPerPixel());
  uint64_t row = ((static_cast<uint64_t>(Header.biWidth) * Header.biBitCount + 31) / 32) * 4;
  uint64_t size = row * static_cast<uint64_t>(std::abs(static_cast<int64_t>(Header.biHeight)));
  Header.biSizeImage = size > 0xFFFFFFFFull ? 0xFFFFFFFFu : static_cast<uint32_t>(size);
}

int TVexoraView::NextZoomIn(int Z) {
  if (Z >= 100) return Z > kMaxZoom - 100 ? kMaxZoom : Z + 100;
  for (int s : kZoomSteps)
    if (s > Z) return s;
  return 100;
}

int TVexoraView::NextZoomOut(int Z) {
  if (Z >= 200) return Z - 100;
  int best = 2;
  for (int s : kZoomSteps)
    if (s < Z) best = s;
  return best;
}

TVexoraView::TVexoraView(TComponent* AOwner) : TVXView(AOwner), FBitmap(std::make_unique<TBitmap>()) {
  FBitmap->SetPixelFormat(pf24bit);
  FSelectionOptions = (1u << vxsoAnimated) | (1u << vxsoSizeable) | (1u << vxsoMoveable);
  FWindowCtx = DrawDibOpen();
  FBackCtx = DrawDibOpen();
  InstallViewCursors();
  FZoom = 100;
  SetCursor(1785);
  SetBounds(Left(), Top(), 105, 105);
  SetDPI(gSystemDPIX, gSystemDPIY);
  FTimer = new TTimer(this);
  FTimer->SetEnabled(false);
  FTimer->SetInterval(150);
  FTimer->SetOnTimer(TNotifyEvent(this, &TVexoraView::AnimationTick));
  if (!Designing()) {
    FBackBuffer = std::make_unique<TBitmap>();
    FBackBuffer->SetPixelFormat(pf24bit);
    // The selection polygon exists from now on, and with it the animation.
    FTimer->SetEnabled(true);
  }
  FConstructed = true;
}

TVexoraView::~TVexoraView() {
  DrawDibClose(FWindowCtx);
  DrawDibClose(FBackCtx);
}

int TVexoraView::MaxZoom() const {
  int64_t side = std::max<int64_t>(FBitmap->Width(), FBitmap->Height());
  if (side <= 0) return kMaxZoom;
  int64_t z = kMaxZoomedSide * 100 / side;
  return static_cast<int>(std::clamp<int64_t>(z, 1, kMaxZoom));
}

int TVexoraView::ClampZoom(int Z) const { return std::clamp(Z, 1, MaxZoom()); }

bool TVexoraView::BarOn(TScrollBarKind Bar) const {
  if (Bar == sbHorizontal) return FScrollBars == ssHorizontal || FScrollBars == ssBoth;
  return FScrollBars == ssVertical || FScrollBars == ssBoth;
}

// ------------------------------------------------------------ geometry

void TVexoraView::Update() { UpdateGeometry(0); }

void TVexoraView::UpdateGeometry(int Depth) {
  TComponentState st = ComponentState();
  if ((st & ~csDesigning) != 0) return;
  if (!Parent()) return;
  int bw = FBitmap->Width(), bh = FBitmap->Height();
  if (FAutoFit && bw > 0 && bh > 0) {
    // A control smaller than a hundredth of the bitmap would give 0: keep 1.
    FZoom = ClampZoom(std::min(Trunc(Width() / (bw / 100.0)), Trunc(Height() / (bh / 100.0))));
    ViewChange(1);
  }
  if (FZoom > MaxZoom()) {
    // The bitmap grew under a zoom that no longer fits.
    FZoom = MaxZoom();
    ViewChange(1);
  }
  if (bw != FLastBmpW || bh != FLastBmpH) {
    FLastBmpW = bw;
    FLastBmpH = bh;
    if (SelectionExists()) DeSelect();
  }
  if (!Designing()) {
    int cw = ClientWidth(), ch = ClientHeight();
    int mx, my;
    GetMaxViewXY(mx, my);
    bool changed = false;
    if (FViewX > mx) {
      FViewX = mx;
      changed = true;
    }
    if (FViewY > my) {
      FViewY = my;
      changed = true;
    }
    if (changed) ViewChange(0);
    try {
      if (BarOn(sbHorizontal)) {
        if (mx < 1) {
          ShowScrollBar(sbHorizontal, false);
        } else {
          SetScrollRange(sbHorizontal, 0, cw + mx - 1, false);
          SetSBPageSize(this, sbHorizontal, cw, true);
          SetScrollPos(sbHorizontal, FViewX, false);
          ShowScrollBar(sbHorizontal, true);
        }
      }
      if (BarOn(sbVertical)) {
        if (my < 1) {
          ShowScrollBar(sbVertical, false);
        } else {
          SetScrollRange(sbVertical, 0, ch + my - 1, false);
          SetSBPageSize(this, sbVertical, ch, true);
          SetScrollPos(sbVertical, FViewY, false);
          ShowScrollBar(sbVertical, true);
        }
      }
    } catch (...) {
    }
    // A bar that appeared or vanished changed the client area.
    if ((ClientWidth() != cw || ClientHeight() != ch) && Depth < 4) UpdateGeometry(Depth + 1);
  }
  FZoomedWidth = Round64(bw / 100.0 * FZoom);
  FZoomedHeight = Round64(bh / 100.0 * FZoom);
  FOffsetX = FOffsetY = 0;
  if (!Designing()) {
    int cw = ClientWidth(), ch = ClientHeight();
    FDrawWidth = static_cast<int>(std::min<int64_t>(FZoomedWidth, cw));
    FDrawHeight = static_cast<int>(std::min<int64_t>(FZoomedHeight, ch));
    if (FCenter) {
      if (cw > FDrawWidth) FOffsetX = (cw - FDrawWidth) / 2;
      if (ch > FDrawHeight) FOffsetY = (ch - FDrawHeight) / 2;
    }
  } else {
    FDrawWidth = static_cast<int>(std::min<int64_t>(FZoomedWidth, Width()));
    FDrawHeight = static_cast<int>(std::min<int64_t>(FZoomedHeight, Height()));
  }
  FNeedRepaint = true;
  if (FConstructed) Invalidate();
}

void TVexoraView::GetMaxViewXY(int& MaxX, int& MaxY) {
  double f = FZoom / 100.0;
  int64_t zw = Round64(FBitmap->Width() * f), zh = Round64(FBitmap->Height() * f);
  MaxX = MaxY = 0;
  if (zw <= 0 || zh <= 0) return;
  MaxX = static_cast<int>(std::max<int64_t>(0, zw - ClientWidth()));
  MaxY = static_cast<int>(std::max<int64_t>(0, zh - ClientHeight()));
  if (Width() >= zw && Height() >= zh) MaxX = MaxY = 0;
}

int TVexoraView::XScr2Bmp(int X) const { return Round((100.0 / FZoom) * (static_cast<double>(X) + FViewX - FOffsetX)); }
int TVexoraView::YScr2Bmp(int Y) const { return Round((100.0 / FZoom) * (static_cast<double>(Y) + FViewY - FOffsetY)); }
int TVexoraView::XBmp2Scr(int X) const { return Round(X * (FZoom / 100.0) + (static_cast<double>(FOffsetX) - FViewX)); }
int TVexoraView::YBmp2Scr(int Y) const { return Round(Y * (FZoom / 100.0) + (static_cast<double>(FOffsetY) - FViewY)); }

void TVexoraView::SetZoom(int Z) {
  if (Z <= 0 || Z == FZoom) return;
  Z = ClampZoom(Z);
  if (Z == FZoom) return;
  if (FDelayZoomFilter) FDelay = 2;
  LockPaint();
  FZoom = Z;
  Update();
  NPUnLockPaint();
  Paint();
  ViewChange(1);
}

void TVexoraView::Fit() {
  int bw = FBitmap->Width(), bh = FBitmap->Height();
  if (bw == 0 || bh == 0) return;
  SetZoom(std::max(1, std::min(Trunc(Width() / (bw / 100.0)), Trunc(Height() / (bh / 100.0)))));
}

void TVexoraView::ZoomAt(int X, int Y, int Z) {
  LockPaint();
  int bx = XScr2Bmp(X), by = YScr2Bmp(Y);
  SetZoom(Z);
  double f = FZoom / 100.0;
  SetViewXY(Trunc(bx * f - ClientWidth() / 2), Trunc(by * f - ClientHeight() / 2));
  UnLockPaint();
}

void TVexoraView::ZoomSelection() {
  if (!SelectionExists()) return;
  int x1, y1, x2, y2;
  GetSelectionBox(x1, y1, x2, y2);
  LockPaint();
  DeSelect();
  int w = x2 - x1 + 1, h = y2 - y1 + 1;
  SetZoom(std::max(1, std::min(Trunc(Width() / (w / 100.0)), Trunc(Height() / (h / 100.0)))));
  double f = FZoom / 100.0;
  SetViewXY(Trunc(x1 * f) - (ClientWidth() - Trunc(w * f)) / 2, Trunc(y1 * f) - (ClientHeight() - Trunc(h * f)) / 2);
  UnLockPaint();
}

int TVexoraView::IdealComponentWidth() const {
  int64_t w = static_cast<int64_t>(FBitmap->Width() / 100.0 * FZoom) + 1;
  if (BarOn(sbHorizontal)) w += Width() - ClientWidth();
  return static_cast<int>(std::min<int64_t>(w, INT32_MAX));
}
int TVexoraView::IdealComponentHeight() const {
  int64_t h = static_cast<int64_t>(FBitmap->Height() / 100.0 * FZoom) + 1;
  if (BarOn(sbVertical)) h += Height() - ClientHeight();
  return static_cast<int>(std::min<int64_t>(h, INT32_MAX));
}

void TVexoraView::SetViewXY(int X, int Y) {
  if (X == FViewX && Y == FViewY) return;
  if (FDelayZoomFilter) FDelay = 2;
  int mx, my;
  GetMaxViewXY(mx, my);
  FViewX = X > mx ? mx : X < 0 ? 0 : X;
  FViewY = Y > my ? my : Y < 0 ? 0 : Y;
  FNeedRepaint = true;
  Paint();
  ViewChange(0);
  if (BarOn(sbHorizontal)) SetScrollPos(sbHorizontal, FViewX, true);
  if (BarOn(sbVertical)) SetScrollPos(sbVertical, FViewY, true);
}

void TVexoraView::SetViewX(int X) {
  if (X == FViewX) return;
  if (FDelayZoomFilter) FDelay = 2;
  int mx, my;
  GetMaxViewXY(mx, my);
  FViewX = X > mx ? mx : X < 0 ? 0 : X;
  FNeedRepaint = true;
  Paint();
  ViewChange(0);
  if (BarOn(sbHorizontal)) SetScrollPos(sbHorizontal, FViewX, true);
}

void TVexoraView::SetViewY(int Y) {
  if (Y == FViewY) return;
  if (FDelayZoomFilter) FDelay = 2;
  int mx, my;
  GetMaxViewXY(mx, my);
  FViewY = Y > my ? my : Y < 0 ? 0 : Y;
  FNeedRepaint = true;
  Paint();
  ViewChange(0);
  if (BarOn(sbVertical)) SetScrollPos(sbVertical, FViewY, true);
}

int TVexoraView::UnLockPaint() {
  if (FLockCount > 0) --FLockCount;
  if (FLockCount == 0) Update();
  return FLockCount;
}

int TVexoraView::NPUnLockPaint() {
  if (FLockCount > 0) --FLockCount;
  return FLockCount;
}

// ---------------------------------------------------------- properties

void TVexoraView::SetZoomFilter(TResampleFilter F) {
  FZoomFilter = F;
  Update();
}

void TVexoraView::SetScrollBars(TScrollStyle Value) {
  FScrollBars = Value;
  if (!BarOn(sbVertical)) ShowScrollBar(sbVertical, false);
  if (!BarOn(sbHorizontal)) ShowScrollBar(sbHorizontal, false);
  Update();
}

void TVexoraView::SetCenter(bool v) {
  if (v == FCenter) return;
  FCenter = v;
  Update();
}

void TVexoraView::SetMouseInteract(TVXMouseInteract Value) {
  if (Value == FMouseInteract) return;
  TVXMouseInteract added = static_cast<TVXMouseInteract>(Value & ~FMouseInteract);
  struct Rule {
    TVXMouseInteractItems Item;
    TVXMouseInteract Kept;
  };
  const Rule rules[] = {
      {miScroll, MI(miZoom)},
      {miSelect, MI(miZoom)},
      {miSelectPolygon, 0},
      {miSelectCircle, 0},
      {miSelectZoom, MI(miZoom)},
      {miZoom, static_cast<TVXMouseInteract>(MI(miScroll) | MI(miSelect) | MI(miSelectZoom))},
  };
  for (const Rule& r : rules)
    if (added & MI(r.Item)) {
      Value = static_cast<TVXMouseInteract>(MI(r.Item) | (Value & r.Kept));
      break;
    }
  FMouseInteract = Value;
}

void TVexoraView::SetBackgroundStyle(TVXBackgroundStyle S) {
  FBackgroundStyle = S;
  Update();
}

void TVexoraView::SetCursor(TCursor C) { TVXView::SetCursor(C); }

void TVexoraView::SetBackGround(TColor Value) {
  TVXView::SetBackGround(Value);
  if (Designing()) FBitmap->Fill(ColorToRGB(Value));
  Update();
  ImageChange();
}

void TVexoraView::ImageChange() {
  if (OnImageChange) OnImageChange(this);
}

void TVexoraView::SetBounds(int ALeft, int ATop, int AWidth, int AHeight) {
  TVXView::SetBounds(ALeft, ATop, AWidth, AHeight);
  if (HasState(csLoading | csReading | csDesigning)) {
    FBitmap->SetSize(Width(), Height());
    FBitmap->Fill(ColorToRGB(Background()));
  }
}

void TVexoraView::ViewChange(int Change) {
  if (OnViewChange) OnViewChange(this, Change);
}

void TVexoraView::SubMouseMoveScroll(int DX, int DY) {
  FLastX -= DX;
  FLastY -= DY;
}

// ------------------------------------------------------------ selection

void TVexoraView::Select(int X1, int Y1, int X2, int Y2) {
  if (X1 == X2 || Y1 == Y2) return;
  if (FSelectionBase == vxsbClientArea) {
    X1 = XScr2Bmp(X1);
    Y1 = YScr2Bmp(Y1);
    X2 = XScr2Bmp(X2);
    Y2 = YScr2Bmp(Y2);
  }
  FSelected = true;
  if (X1 > X2) std::swap(X1, X2);
  if (Y1 > Y2) std::swap(Y1, Y2);
  FSelPoly = {TPoint{X1, Y1}, TPoint{X2, Y1}, TPoint{X2, Y2}, TPoint{X1, Y2}};
}

void TVexoraView::AddSelPoint(int X, int Y) {
  if (FSelectionBase == vxsbClientArea) {
    X = XScr2Bmp(X);
    Y = YScr2Bmp(Y);
  }
  FSelected = true;
  FSelPoly.push_back(TPoint{X, Y});
}

void TVexoraView::DeSelect() {
  FSelected = false;
  FSelPoly.clear();
}

void TVexoraView::GetSelectionBox(int& X1, int& Y1, int& X2, int& Y2) const {
  X1 = Y1 = X2 = Y2 = 0;
  if (FSelPoly.empty()) return;
  X1 = X2 = FSelPoly[0].X;
  Y1 = Y2 = FSelPoly[0].Y;
  for (const TPoint& p : FSelPoly) {
    X1 = std::min(X1, p.X);
    X2 = std::max(X2, p.X);
    Y1 = std::min(Y1, p.Y);
    Y2 = std::max(Y2, p.Y);
  }
}

void TVexoraView::AnimationTick(TObject*) {
  if (FDelay > 0) {
    --FDelay;
    if (FDelay == 0) Update();
  }
}

// ------------------------------------------------------------- messages

void TVexoraView::ScrollMessage(TScrollBarKind Bar, int Code, int Pos) {
  bool h = Bar == sbHorizontal;
  int v = h ? FViewX : FViewY, page = h ? ClientWidth() : ClientHeight();
  switch (Code) {
    case scLineUp:
      v -= 1;
      break;
    case scLineDown:
      v += 1;
      break;
    case scPageUp:
      v -= page;
      break;
    case scPageDown:
      v += page;
      break;
    case scTrack:
      v = Pos;
      break;
    case scTop:
      v = 0;
      break;
    case scBottom: {
      int mx, my;
      GetMaxViewXY(mx, my);
      v = h ? mx : my;
      break;
    }
    default:
      return;
  }
  if (h)
    SetViewX(v);
  else
    SetViewY(v);
}

void TVexoraView::WndProc(TMessage& M) {
  switch (M.Msg) {
    case wmEraseBkgnd:
      M.Result = 1;  // every pixel is painted by the view
      return;
    case wmSize:
      TVXView::WndProc(M);
      Update();
      return;
    case wmHScroll:
      ScrollMessage(sbHorizontal, static_cast<int>(M.WParam), static_cast<int>(M.LParam));
      return;
    case wmVScroll:
      ScrollMessage(sbVertical, static_cast<int>(M.WParam), static_cast<int>(M.LParam));
      return;
    case wmPaletteChanged:
      if (DrawDibRealize(FWindowCtx, *Canvas(), true) > 0) Invalidate();
      M.Result = 1;
      return;
    default:
      TVXView::WndProc(M);
  }
}

void TVexoraView::MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) {
  TVXView::MouseDown(Button, Shift, X, Y);
  if (!FPressed) {
    FSavedFilter = FZoomFilter;
    FZoomFilter = rfNone;  // interaction paints unfiltered
  }
  FPressed = true;
  X = std::max(FOffsetX, std::min(X, FOffsetX + FDrawWidth - 1));
  Y = std::max(FOffsetY, std::min(Y, FOffsetY + FDrawHeight - 1));
  FPressX = FLastX = X;
  FPressY = FLastY = Y;
  FPressViewX = FViewX;
  FPressViewY = FViewY;
}

void TVexoraView::MouseMove(TShiftState Shift, int X, int Y) {
  TVXView::MouseMove(Shift, X, Y);
  if (FPressed && (Shift & (ssLeft | ssRight | ssMiddle)) && (FMouseInteract & MI(miScroll)))
    SetViewXY(FPressViewX - (X - FPressX), FPressViewY - (Y - FPressY));
  FLastX = X;
  FLastY = Y;
}

void TVexoraView::MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y) {
  TVXView::MouseUp(Button, Shift, X, Y);
  if (!FPressed) return;
  if ((FMouseInteract & MI(miZoom)) && X == FPressX && Y == FPressY) {
    if (Button == mbLeft)
      ZoomAt(X, Y, NextZoomIn(FZoom));
    else if (Button == mbRight)
      ZoomAt(X, Y, NextZoomOut(FZoom));
  } else if (FMouseInteract & MI(miScroll)) {
    SetViewXY(FPressViewX - (X - FPressX), FPressViewY - (Y - FPressY));
  }
  if (!(Shift & (ssLeft | ssRight | ssMiddle))) {
    FZoomFilter = FSavedFilter;
    FPressed = false;
  }
}

// ------------------------------------------------------------- painting

void TVexoraView::DrawBackground(TCanvas* C) {
  TCanvasSaver keep(*C);
  TRect all{0, 0, ClientWidth(), ClientHeight()};
  TColor bg = ColorToRGB(Background()), inv = Inverse(Background());
  C->Pen()->SetMode(pmCopy);
  switch (FBackgroundStyle) {
    case vxbsChessboard:
      for (int y = 0; y < all.Bottom; y += 16)
        for (int x = 0; x < all.Right; x += 16) {
          bool first = ((y / 16 + x / 16) % 2) == 0;
          C->Brush()->SetStyle(bsSolid);
          C->Brush()->SetColor(first ? inv : bg);
          C->FillRect(TRect{x, y, x + 16, y + 16});
        }
      return;
    case vxbsDiagonals:
      C->Brush()->SetStyle(bsSolid);
      C->Brush()->SetColor(bg);
      C->FillRect(all);
      C->Pen()->SetStyle(psSolid);
      C->Pen()->SetWidth(1);
      C->Pen()->SetColor(inv);
      C->MoveTo(0, 0);
      C->LineTo(all.Right, all.Bottom);
      C->MoveTo(all.Right, 0);
      C->LineTo(0, all.Bottom);
      return;
    case vxbsSolid:
      C->Brush()->SetStyle(bsSolid);
      C->Brush()->SetColor(bg);
      C->FillRect(all);
      return;
    default: {
      // Hatches: lines in the background colour over gaps in its inverse.
      static const TBrushStyle kHatch[] = {bsSolid,     bsHorizontal, bsVertical, bsFDiagonal,
                                           bsBDiagonal, bsCross,      bsDiagCross};
      C->Brush()->SetStyle(bsSolid);
      C->Brush()->SetColor(inv);
      C->FillRect(all);
      C->Brush()->SetColor(bg);
      C->Brush()->SetStyle(kHatch[FBackgroundStyle]);
      C->FillRect(all);
      return;
    }
  }
}

void TVexoraView::SourceRect(bool Correct, int& SX, int& SY, int& SW, int& SH) const {
  int bw = FBitmap->Width(), bh = FBitmap->Height();
  SX = SY = SW = SH = 0;
  if (FZoomedWidth != 0) {
    double k = bw / static_cast<double>(FZoomedWidth);
    SX = Round(FViewX * k);
    SW = Round(FDrawWidth * k);
    if (Correct && static_cast<int64_t>(SX) + SW > bw) --SW;
  }
  if (FZoomedHeight != 0) {
    double k = bh / static_cast<double>(FZoomedHeight);
    SY = Round(FViewY * k);
    SH = Round(FDrawHeight * k);
    if (Correct && static_cast<int64_t>(SY) + SH > bh) --SH;
  }
  // Under a strong zoom the visible part rounds to less than one pixel:
  // draw at least the pixel under the origin, and stay inside the bitmap.
  if (bw > 0) {
    SX = std::clamp(SX, 0, bw - 1);
    SW = std::clamp(SW, 1, bw - SX);
  }
  if (bh > 0) {
    SY = std::clamp(SY, 0, bh - 1);
    SH = std::clamp(SH, 1, bh - SY);
  }
}

void TVexoraView::BuildInfo(const TBitmap& B) {
  TBitmapInfoHeader h;
  h.biSize = 40;
  h.biWidth = B.Width();
  // Our rows are stored from the top, which the header states with a negative height.
  h.biHeight = -B.Height();
  h.biPlanes = 1;
  h.biBitCount = B.PixelFormat() == pf1bit ? 1 : 24;
  h.biCompression = 0;
  h.biClrUsed = B.PixelFormat() == pf1bit ? 2 : 0;
  FBmpInfo.fill(0);
  static_assert(sizeof(TBitmapInfoHeader) == 40);
  std::memcpy(FBmpInfo.data(), &h, 40);
  // Palette entry 0 black, entry 1 white.
  FBmpInfo[44] = FBmpInfo[45] = FBmpInfo[46] = 255;
}

void TVexoraView::DrawBitmap(TDrawDibContext* Ctx, TCanvas* C, const TBitmap& B, int DX, int DY, int DW, int DH, int SX,
                             int SY, int SW, int SH) {
  BuildInfo(B);
  size_t info = B.PixelFormat() == pf1bit ? 48 : 40;
  auto& nb = const_cast<TBitmap&>(B);
  DrawDibDraw(Ctx, *C, DX, DY, DW, DH, FBmpInfo.data(), info, nb.Bits(), nb.ByteSize(), SX, SY, SW, SH);
}

void TVexoraView::DrawFiltered(TDrawDibContext* Ctx, TCanvas* C, int SX, int SY, int SW, int SH, int DX, int DY) {
  if (FDrawWidth <= 0 || FDrawHeight <= 0) return;
  ++FFilteredCount;
  TBitmap part;
  algo::CopyBitmapRect(FBitmap.get(), &part, TRect{SX, SY, SX + SW, SY + SH});
  if (part.Empty()) return;
  TBitmap* src = &part;
  TBitmap wide;
  if (part.PixelFormat() == pf1bit) {
    TProgressRec pr;
    algo::Conv1to24(&part, &wide, pr);
    src = &wide;
  }
  TBitmap out(FDrawWidth, FDrawHeight, src->PixelFormat());
  algo::QuickResample(src, &out, FZoomFilter, nullptr, this);
  DrawBitmap(Ctx, C, out, DX, DY, out.Width(), out.Height(), 0, 0, out.Width(), out.Height());
}

void TVexoraView::PaintTo(TCanvas* C) {
  if (!C) return;
  ++FPaintToCount;
  TDrawDibContext* ctx = C == Canvas() ? FWindowCtx : FBackCtx;
  if (Designing()) {
    DrawBackground(C);
    return;
  }
  int cw = ClientWidth(), ch = ClientHeight(), bh = FBitmap->Height();
  if (bh == 0 || ((cw > FDrawWidth || ch > FDrawHeight) && !FCenter)) {
    C->ExcludeClipRect(TRect{0, 0, FDrawWidth, FDrawHeight});
    DrawBackground(C);
    C->RemoveClip();
  }
  if (bh < 1 || FBitmap->Width() < 1) return;
  int sx, sy, sw, sh;
  SourceRect(true, sx, sy, sw, sh);
  if (FCenter) {
    C->ExcludeClipRect(TRect{FOffsetX, FOffsetY, FOffsetX + FDrawWidth, FOffsetY + FDrawHeight});
    DrawBackground(C);
    C->RemoveClip();
  }
  if (FZoomFilter == rfNone || FDelay >= 1 || FZoom <= 100)
    DrawBitmap(ctx, C, *FBitmap, FOffsetX, FOffsetY, FDrawWidth, FDrawHeight, sx, sy, sw, sh);
  else
    DrawFiltered(ctx, C, sx, sy, sw, sh, FOffsetX, FOffsetY);
}

void TVexoraView::DrawTo(TCanvas* C) {
  if (!C || FBitmap->Height() < 1 || FBitmap->Width() < 1) return;
  int sx, sy, sw, sh;
  SourceRect(false, sx, sy, sw, sh);
  if (FZoomFilter == rfNone || FZoom == 100)
    DrawBitmap(FBackCtx, C, *FBitmap, 0, 0, FDrawWidth, FDrawHeight, sx, sy, sw, sh);
  else
    DrawFiltered(FBackCtx, C, sx, sy, sw, sh, 0, 0);
}

void TVexoraView::Paint() {
  if (!HandleAllocated()) return;
  if (Designing()) {
    PaintTo(Canvas());
    return;
  }
  if (FLockCount > 0) return;
  if (FDoubleBuffer && FBackBuffer) {
    int cw = ClientWidth(), ch = ClientHeight();
    if (FBackBuffer->Width() != cw || FBackBuffer->Height() != ch) {
      FBackBuffer->SetSize(cw, ch);
      FNeedRepaint = true;
    }
    if (FNeedRepaint) {
      PaintTo(FBackBuffer->Canvas());
      FNeedRepaint = false;
    }
    if (cw > 0 && ch > 0) DrawBitmap(FWindowCtx, Canvas(), *FBackBuffer, 0, 0, cw, ch, 0, 0, cw, ch);
  } else {
    PaintTo(Canvas());
  }
  ++gWindowSerial;  // the surface changed outside a paint cycle too
}

// ----------------------------------------------------------- operations

void TVexoraView::Clear() {
  FBitmap->Fill(ColorToRGB(Background()));
  Update();
}

void TVexoraView::Blank() {
  FBitmap->SetSize(1, 1);
  Clear();
}

void TVexoraView::Assign(TPersistent* Source) {
  if (!Source) {
    Clear();
    return;
  }
  if (auto* v = dynamic_cast<TVexoraView*>(Source)) {
    algo::CopyBitmap(v->Bitmap(), FBitmap.get());
    TVXView::SetBackGround(v->Background());
    SetDPI(v->DPIX(), v->DPIY());
  } else if (auto* b = dynamic_cast<TBitmap*>(Source)) {
    if (b->PixelFormat() == pf24bit || b->PixelFormat() == pf1bit) {
      algo::CopyBitmap(b, FBitmap.get());
    } else {
      FBitmap->SetSize(1, 1);
      FBitmap->SetPixelFormat(pf24bit);
      FBitmap->SetSize(b->Width(), b->Height());
      TBitmap conv;
      conv.Assign(b);
      conv.SetPixelFormat(pf24bit);
      FBitmap->Canvas()->Draw(0, 0, &conv);
    }
  } else {
    return;
  }
  Update();
  ImageChange();
}

HPALETTE TVexoraView::CreatePalette() {
  TRGB pal[256] = {};
  TMedianCutState* q = CreateMedianCutQuantizer(FBitmap.get(), pal, 255, 256);
  FreeMedianCutQuantizer(q);
  TLogPalette lp;
  lp.palVersion = 0x300;
  lp.palNumEntries = 256;
  for (int i = 0; i < 256; ++i) lp.palPalEntry[i] = TPaletteEntry{pal[i].r, pal[i].g, pal[i].b, 0};
  return vx::CreatePalette(lp);
}

void TVexoraView::SaveCursor(TCursor C) {
  FSavedCursor = Screen().Cursor();
  Screen().SetCursor(C);
}

void TVexoraView::RestoreCursor() { Screen().SetCursor(FSavedCursor); }

void TVexoraView::CopyFromPolygon(TBitmap* Source, const std::vector<TPoint>& Points, TPoint Pt) {
  algo::CopyPolygonToPoint(Source, Points.data(), static_cast<int>(Points.size()), FBitmap.get(), Pt);
  Update();
}

void TVexoraView::CopyToPolygon(TBitmap* Dest, const std::vector<TPoint>& Points, TPoint Pt) {
  algo::CopyPointToPolygon(FBitmap.get(), Points.data(), static_cast<int>(Points.size()), Dest, Pt);
}

}  // namespace vx
