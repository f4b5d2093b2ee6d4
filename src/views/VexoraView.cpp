/*
 * Builds the view and turns window messages and mouse input into changes of zoom, origin and
 * selection, beside operations that fill, replace or copy the bitmap. Setters that affect the
 * picture store their value and call Update, which recomputes the geometry and asks for a repaint.
 * A mouse press saves the clamped pointer position and the view origin, and scrolling is measured
 * from these until release. The press also switches the zoom filter off, and releasing the last
 * button puts it back.
 */
#include <vexora/views/VexoraView.h>

#include <algorithm>
#include <cstring>

#include <vexora/imaging/StdQuant.h>
#include <vexora/platform/core/Num.h>
#include <vexora/platform/ui/Screen.h>
#include <vexora/imaging/Primitives.h>
#include <vexora/imaging/Resample.h>

namespace vx {

namespace {
// Must stay in ascending order: NextZoomIn takes the first larger entry and NextZoomOut keeps the
// last smaller one.
const int kZoomSteps[] = {2, 5, 10, 25, 33, 50, 75, 100};
}  // namespace

void SetSBPageSize(TWinControl* Window, TScrollBarKind Bar, int Page, bool Redraw) {
  if (Window) Window->SetScrollPage(Bar, Page, Redraw);
}

void InitializeBitmapInfoHeader(const TBitmap* Bitmap, TBitmapInfoHeader& Header, int Colors) {
  // Our bitmaps are never device-independent sections: start from zero.
  Header = TBitmapInfoHeader{};
  // Without a bitmap the header stays all zero, biSize included.
  if (!Bitmap) return;
  Header.biSize = 40;
  Header.biWidth = Bitmap->Width();
  Header.biHeight = Bitmap->Height();
  Header.biPlanes = 1;
  // Any count other than 2, 16 or 256 falls back to the bitmap's own depth, not just 0.
  Header.biBitCount = static_cast<uint16_t>(Colors == 2     ? 1
                                            : Colors == 16  ? 4
                                            : Colors == 256 ? 8
                                                            : Bitmap->BitsPerPixel());
  // Rounds the row up to whole 32-bit units: 5 pixels at 24 bits are 120 bits, (120 + 31) / 32 = 4
  // units, so 16 bytes.
  uint64_t row = ((static_cast<uint64_t>(Header.biWidth) * Header.biBitCount + 31) / 32) * 4;
  uint64_t size = row * static_cast<uint64_t>(std::abs(static_cast<int64_t>(Header.biHeight)));
  // The field has 32 bits, so a larger size is stated as the maximum instead of wrapping to a
  // small number.
  Header.biSizeImage = size > 0xFFFFFFFFull ? 0xFFFFFFFFu : static_cast<uint32_t>(size);
}

int TVexoraView::NextZoomIn(int Z) {
  // The limit is tested before adding, so the sum can't pass kMaxZoom: 100 gives 200, and 999950
  // gives 1000000.
  if (Z >= 100) return Z > kMaxZoom - 100 ? kMaxZoom : Z + 100;
  for (int s : kZoomSteps)
    if (s > Z) return s;
  return 100;
}

int TVexoraView::NextZoomOut(int Z) {
  // From 101 to 199 the table is used, so 150 goes to 100, while 250 goes to 150.
  if (Z >= 200) return Z - 100;
  int best = 2;
  for (int s : kZoomSteps)
    if (s < Z) best = s;
  return best;
}

TVexoraView::TVexoraView(TComponent* AOwner) : TVXView(AOwner), FBitmap(std::make_unique<TBitmap>()) {
  FBitmap->SetPixelFormat(pf24bit);
  // The timer and the selection polygon first: everything below may
  // already ask about the selection.
  FTimer = new TTimer(this);
  FTimer->SetEnabled(false);
  FTimer->SetInterval(150);
  FTimer->SetOnTimer(TNotifyEvent(this, &TVexoraView::AnimationTick));
  // Has to be the first polygon created, because SelPoly takes the front of the list.
  FSelPolyId = AnimPolygonNew(clBlack, clWhite, true, true);
  FSelectionOptions = SO(vxsoAnimated) | SO(vxsoSizeable) | SO(vxsoMoveable);
  FWindowCtx = DrawDibOpen();
  FBackCtx = DrawDibOpen();
  InstallViewCursors();
  FZoom = 100;
  SetCursor(1785);
  SetBounds(Left(), Top(), 105, 105);
  SetDPI(gSystemDPIX, gSystemDPIY);
  if (!Designing()) {
    // Created at run time only, so BackBuffer returns nullptr in the designer.
    FBackBuffer = std::make_unique<TBitmap>();
    FBackBuffer->SetPixelFormat(pf24bit);
    // Hidden until the first selection.
    SelPoly().Visible = false;
  }
  // Set last: until then UpdateGeometry computes sizes but doesn't invalidate the half-built view.
  FConstructed = true;
}

TVexoraView::~TVexoraView() {
  DrawDibClose(FWindowCtx);
  DrawDibClose(FBackCtx);
}

// Divides the side limit by the longer bitmap side. A side of 200000 gives 2^30 * 100 / 200000 =
// 536870 per cent; sides up to 107374 reach kMaxZoom itself. An empty bitmap sets no limit of its
// own.
int TVexoraView::MaxZoom() const {
  int64_t side = std::max<int64_t>(FBitmap->Width(), FBitmap->Height());
  if (side <= 0) return kMaxZoom;
  int64_t z = kMaxZoomedSide * 100 / side;
  return static_cast<int>(std::clamp<int64_t>(z, 1, kMaxZoom));
}

// MaxZoom is at least 1, which keeps the bounds in the order std::clamp requires.
int TVexoraView::ClampZoom(int Z) const { return std::clamp(Z, 1, MaxZoom()); }

// Tells whether the bar is enabled by the property, not whether it shows: Update hides an enabled
// bar when there is nothing to scroll.
bool TVexoraView::BarOn(TScrollBarKind Bar) const {
  if (Bar == sbHorizontal) return FScrollBars == ssHorizontal || FScrollBars == ssBoth;
  return FScrollBars == ssVertical || FScrollBars == ssBoth;
}

// ---------------------------------------------------------- properties

void TVexoraView::SetZoomFilter(TResampleFilter F) {
  FZoomFilter = F;
  Update();
}

void TVexoraView::SetScrollBars(TScrollStyle Value) {
  FScrollBars = Value;
  // Only hiding is done here. An enabled bar is shown by Update, once it knows the scroll range.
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
  if ((FMouseInteract & MI(miSelectPolygon)) && FPolySelecting) {
    // A lasso left half-drawn loses the vertex that followed the pointer.
    SelPoly().DropLast();
    FPolySelecting = false;
    FBandDrawn = false;
    Invalidate();
  }
  // Only newly requested bits can trigger a rule. Merely removing modes leaves this 0, and the
  // value is stored as given.
  TVXMouseInteract added = static_cast<TVXMouseInteract>(Value & ~FMouseInteract);
  struct Rule {
    TVXMouseInteractItems Item;
    TVXMouseInteract Kept;
  };
  // The order is the priority: the first rule whose item was added wins and drops whatever it
  // doesn't keep. Going from miScroll to miScroll | miSelect adds miSelect, so scrolling is
  // dropped; asking for both from 0 matches miScroll first and drops miSelect.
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

void TVexoraView::SetCursor(TCursor C) {
  FCursorProp = C;
  TVXView::SetCursor(C);
}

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
    // Resizing and filling discards the old picture. Outside these states the bitmap's size is
    // independent of the control's. Width and Height are read after the base call, so they are the
    // bounds it settled on.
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

// ------------------------------------------------------------- messages

void TVexoraView::ScrollMessage(TScrollBarKind Bar, int Code, int Pos) {
  bool h = Bar == sbHorizontal;
  // Positions and pages are in zoomed pixels. The result may leave the valid range here, since
  // SetViewX and SetViewY clamp it.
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
      // The base class handles the new size first, so that Update measures the resized client
      // area.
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
      // Repaints only when realizing the palette changed some entries.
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
    // Saved on the first button only. A second button pressed during the drag would otherwise save
    // rfNone, and the user's filter would be lost.
    FSavedFilter = FZoomFilter;
    FZoomFilter = rfNone;  // interaction paints unfiltered
  }
  FPressed = true;
  TPoint c = ClampToDrawn(X, Y);
  FPressX = FLastX = c.X;
  FPressY = FLastY = c.Y;
  FPressViewX = FViewX;
  FPressViewY = FViewY;
  SelectionDown(Button, Shift, c.X, c.Y);
}

void TVexoraView::MouseMove(TShiftState Shift, int X, int Y) {
  TVXView::MouseMove(Shift, X, Y);
  const bool held = FPressed && (Shift & (ssLeft | ssRight | ssMiddle));
  // Computed from the press, not the previous move, so rounding and clamping don't add up. Pressed
  // at 200 with origin 50, a pointer at 170 gives 50 - (170 - 200) = 80.
  if (held && (FMouseInteract & MI(miScroll))) SetViewXY(FPressViewX - (X - FPressX), FPressViewY - (Y - FPressY));
  if (held && (Shift & ssLeft) && (FRectSelecting || FResizingGrip >= 0 || FMovingGrip >= 0 || FPolySelecting ||
                                   FCircleSelecting)) {
    FSelDragging = true;
    // Kept so that a drag step can be repeated without a new mouse event.
    FDragShift = Shift;
    SelectionDrag(Shift, X, Y);
    return;
  }
  if (!held && FPolySelecting && (FMouseInteract & MI(miSelectPolygon))) {
    PolygonHover(Shift, X, Y);
    return;
  }
  if (!held && (FMouseInteract & MI(miSelect))) {
    TPoint c = ClampToDrawn(X, Y);
    SelectionCursor(c.X, c.Y);
  }
  FLastX = X;
  FLastY = Y;
}

void TVexoraView::MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y) {
  TVXView::MouseUp(Button, Shift, X, Y);
  // A release whose press this view didn't receive is ignored.
  if (!FPressed) return;
  bool handled = false;
  // A click zooms only if the pointer hasn't moved at all. The press point was clamped, so a click
  // outside the drawn area doesn't match. With miScroll also set, a moved pointer scrolls instead.
  if ((FMouseInteract & MI(miZoom)) && X == FPressX && Y == FPressY) {
    handled = Button == mbLeft || Button == mbRight;
    if (Button == mbLeft)
      ZoomAt(X, Y, NextZoomIn(FZoom));
    else if (Button == mbRight)
      ZoomAt(X, Y, NextZoomOut(FZoom));
  } else if (FMouseInteract & MI(miScroll)) {
    handled = true;
    SetViewXY(FPressViewX - (X - FPressX), FPressViewY - (Y - FPressY));
  }
  SelectionUp(Button, Shift, X, Y, handled);
  // Shift holds the buttons still down, so the interaction ends with the last of them.
  if (!(Shift & (ssLeft | ssRight | ssMiddle))) {
    FZoomFilter = FSavedFilter;
    FPressed = false;
  }
}

// ----------------------------------------------------------- operations

void TVexoraView::Clear() {
  FBitmap->Fill(ColorToRGB(Background()));
  Update();
}

void TVexoraView::Blank() {
  // If this changes the size, the Update inside Clear also drops the selection.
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
    // The base setter is called because this class's own would also update, raise OnImageChange
    // and, in the designer, paint over the bitmap just copied.
    TVXView::SetBackGround(v->Background());
    SetDPI(v->DPIX(), v->DPIY());
  } else if (auto* b = dynamic_cast<TBitmap*>(Source)) {
    if (b->PixelFormat() == pf24bit || b->PixelFormat() == pf1bit) {
      algo::CopyBitmap(b, FBitmap.get());
    } else {
      // Shrunk first so that the format change converts one pixel and not the whole old picture.
      FBitmap->SetSize(1, 1);
      FBitmap->SetPixelFormat(pf24bit);
      FBitmap->SetSize(b->Width(), b->Height());
      // The conversion runs on a copy, which leaves the caller's bitmap in its own format.
      TBitmap conv;
      conv.Assign(b);
      conv.SetPixelFormat(pf24bit);
      FBitmap->Canvas()->Draw(0, 0, &conv);
    }
  } else {
    // Other source types change nothing and raise no event.
    return;
  }
  Update();
  ImageChange();
}

HPALETTE TVexoraView::CreatePalette() {
  TRGB pal[256] = {};
  TMedianCutState* q = CreateMedianCutQuantizer(FBitmap.get(), pal, 255, 256);
  // The colours are already in pal, so the quantizer state can go at once.
  FreeMedianCutQuantizer(q);
  TLogPalette lp;
  lp.palVersion = 0x300;
  lp.palNumEntries = 256;
  for (int i = 0; i < 256; ++i) lp.palPalEntry[i] = TPaletteEntry{pal[i].r, pal[i].g, pal[i].b, 0};
  // The qualifier is needed: inside the class the plain name finds this method.
  return vx::CreatePalette(lp);
}

void TVexoraView::SaveCursor(TCursor C) {
  // There is one slot, so SaveCursor and RestoreCursor pairs can't be nested.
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
