/*
 * Gathers the picture operations in one component that works on whatever bitmap FLink yields,
 * whether attached directly or through a view or image link. Region-aware edits hand a callable to
 * Frame, which resolves the selection through GetReSel, runs the callable on the bitmap or on a
 * cut-out copy, and ends in Update. Operations outside Frame make their own checks and call Update
 * themselves when they change the picture. FUndo holds a single picture, so each operation that
 * saves one replaces what the previous one left. With a view attached, selection and background
 * come from the view and not from this object's own fields.
 */
#include <vexora/proc/VexoraProc.h>

#include <climits>
#include <cstring>

#include <vexora/platform/graphics/Canvas.h>
#include <vexora/platform/ui/Clipboard.h>
#include <vexora/imaging/DibDecode.h>
#include <vexora/imaging/Primitives.h>
#include <vexora/proc/ProcCommon.h>
#include <vexora/imaging/Resample.h>

namespace vx {

// Tells whether four points form an axis-parallel rectangle, which lets callers use plain row
// loops instead of the polygon routines. For example (0,0), (5,0), (5,3), (0,3) passes test a, and
// the same corners walked vertically first, (0,0), (0,3), (5,3), (5,0), pass test b. A list that
// repeats its first point as a fifth one is not accepted.
bool IsRectPolygon(const TPoint* p, int count) {
  if (!p || count != 4) return false;
  // Consecutive points share alternately x and y, starting either way.
  bool a = p[0].Y == p[1].Y && p[1].X == p[2].X && p[2].Y == p[3].Y && p[3].X == p[0].X;
  bool b = p[0].X == p[1].X && p[1].Y == p[2].Y && p[2].X == p[3].X && p[3].Y == p[0].Y;
  return a || b;
}

TVexoraProc::TVexoraProc(TComponent* AOwner) : TComponent(AOwner), FLink(this) { FUndo.SetSize(1, 1); }

TVexoraProc::~TVexoraProc() = default;

void TVexoraProc::SetAttachedVexora(TVXViewLink* View) { FLink.AttachView(View); }
void TVexoraProc::SetAttachedTImage(TVXImageLink* Image) { FLink.AttachImage(Image); }
void TVexoraProc::SetAttachedBitmap(TBitmap* Bitmap) { FLink.AttachBitmap(Bitmap); }

void TVexoraProc::Notification(TComponent* AComponent, TOperation Operation) {
  TComponent::Notification(AComponent, Operation);
  FLink.Removed(AComponent, Operation);
}

// The view's colour takes precedence while one is attached. SetBackground writes to only one of
// the two places, so a colour set through a view does not reach FBackground and is not what this
// returns once the view is gone.
TColor TVexoraProc::Background() const { return FLink.View() ? FLink.View()->GetBackground() : FBackground; }

void TVexoraProc::SetBackground(TColor c) {
  if (FLink.View()) FLink.View()->SetBackGround(c);
  else FBackground = c;
}

// Null both without a view and with a view that does not implement TVXSelectionLink, so callers
// test the result before using it.
TVXSelectionLink* TVexoraProc::ViewSelection() const { return dynamic_cast<TVXSelectionLink*>(FLink.View()); }

// Every operation that respects the selection reads it here. The x2 and y2 it returns are
// inclusive, which is why callers add 1 when they build a Rect from them.
TVexoraProc::TRegion TVexoraProc::GetReSel() {
  // Ordered and clamped in the one shared reader: an unordered Select or a
  // selection moved partly off the picture never yields out-of-range rows.
  TVXSelRegion s;
  // With a view the FSel fields are ignored. Without one, only −1 in all four fields means that
  // nothing is selected: the values SelectAll stores give no selection, while −1, −1, −1, 0 still
  // counts as one and is left to SelectionRegion to clamp.
  if (FLink.View())
    s = SelectionRegion(FLink.Bitmap(), ViewSelection());
  else
    s = SelectionRegion(FLink.Bitmap(), !(FSelX1 == -1 && FSelY1 == -1 && FSelX2 == -1 && FSelY2 == -1), FSelX1, FSelY1,
                        FSelX2, FSelY2);
  TRegion r;
  r.selected = s.Selected;
  r.x1 = s.X1;
  r.y1 = s.Y1;
  r.x2 = s.X2;
  r.y2 = s.Y2;
  r.poly = std::move(s.Poly);
  return r;
}

int TVexoraProc::SelX1() { return GetReSel().x1; }
int TVexoraProc::SelY1() { return GetReSel().y1; }
int TVexoraProc::SelX2() { return GetReSel().x2; }
int TVexoraProc::SelY2() { return GetReSel().y2; }

bool TVexoraProc::Has24() const { return FLink.Bitmap() && FLink.Bitmap()->PixelFormat() == pf24bit && !FLink.Bitmap()->Empty(); }

// For the algorithms that take a progress record instead of an event and sender pair. Each call
// builds a fresh record, so no state carries over from one operation to the next.
TProgressRec TVexoraProc::Progress() {
  TProgressRec p;
  p.ProgressEvent = OnProgress;
  p.Sender = this;
  return p;
}

// Runs op(bitmap, x1, y1, x2, y2), with inclusive bounds, over the selected region. For a polygon,
// op works on a copy of the bounding box and CopyPolygonBitmap then brings the result back through
// the outline, so the algorithms themselves need to know only rectangles. The undo copy has to be
// taken before op, which changes the bitmap in place.
template <class Op>
void TVexoraProc::Frame(Op op, bool allow1bit, bool polyAlways) {
  if (!FLink.Bitmap() || FLink.Bitmap()->Empty()) return;
  const TPixelFormat pf = FLink.Bitmap()->PixelFormat();
  if (!(pf == pf24bit || (allow1bit && pf == pf1bit))) return;
  if (FAutoUndo) SaveUndo();
  TRegion r = GetReSel();
  if (r.empty()) return;
  const int count = static_cast<int>(r.poly.size());
  // A four-point rectangle normally takes the direct path, since its bounds describe it fully.
  // Operations that do not confine themselves to the bounds pass polyAlways, so that even a
  // rectangular polygon limits them by way of the copy. A region without points is handled
  // directly in either case.
  const bool viaPoly = count >= 1 && (polyAlways || !IsRectPolygon(r.poly.data(), count));
  if (!viaPoly) {
    op(FLink.Bitmap(), r.x1, r.y1, r.x2, r.y2);
  } else {
    TBitmap copy;
    // Rect excludes its right and bottom sides, hence the + 1: columns 10 to 19 are passed as 10
    // to 20, ten columns, and op then sees them as 0 to 9.
    algo::CopyBitmapRect(FLink.Bitmap(), &copy, Rect(r.x1, r.y1, r.x2 + 1, r.y2 + 1));
    if (!copy.Empty()) {
      op(&copy, 0, 0, copy.Width() - 1, copy.Height() - 1);
      algo::CopyPolygonBitmap(FLink.Bitmap(), &copy, r.x1, r.y1, r.poly.data(), count);
    }
  }
  Update();
}

// Announces a change of pixels through one route only: the view when there is one, otherwise the
// bitmap's own Changed. Code that alters the bitmap without ending here leaves the display unaware
// of it.
void TVexoraProc::Update() {
  if (FLink.View()) {
    FLink.View()->Update();
    FLink.View()->ImageChange();
  } else if (FLink.Bitmap()) {
    FLink.Bitmap()->Changed();
  }
}

// Keeps the whole bitmap, not just the region about to change. FUndo is shrunk first, so a bitmap
// without pixels leaves a 1 × 1 picture behind and not the copy of some earlier state.
void TVexoraProc::SaveUndo() {
  if (!FLink.Bitmap()) return;
  FUndo.SetSize(1, 1);
  if (FLink.Bitmap()->Width() >= 1 && FLink.Bitmap()->Height() >= 1) FUndo.Assign(FLink.Bitmap());
}

// FUndo is left as it is, so the state before the undo is not kept and there is no redo.
void TVexoraProc::Undo() {
  if (!FLink.Bitmap() || !CanUndo()) return;
  FLink.Bitmap()->Assign(&FUndo);
  Update();
}

void TVexoraProc::ClearUndo() {
  FUndo.SetPixelFormat(pf24bit);
  FUndo.SetSize(1, 1);
}

// Stores the corners as given; ordering and clamping wait until GetReSel reads them. They are
// stored even when a view holds the selection, and take effect if the view is later detached.
void TVexoraProc::Select(int x1, int y1, int x2, int y2) {
  FSelX1 = x1;
  FSelY1 = y1;
  FSelX2 = x2;
  FSelY2 = y2;
  if (TVXSelectionLink* s = FLink.View() ? ViewSelection() : nullptr) {
    TVXSelectionBase old = s->SelectionBase();
    // The coordinates are bitmap pixels, so the view's selection base is switched for this one
    // call and then put back, leaving the user's setting unchanged.
    s->SetSelectionBase(vxsbBitmap);
    s->Select(x1, y1, x2, y2);
    s->SetSelectionBase(old);
  }
}

// Selecting everything is expressed as having no selection. The region then comes back with
// selected false, which SelCopyToClip takes as the whole picture, while CropSel leaves the pixels
// alone and SelCutToClip does nothing.
void TVexoraProc::SelectAll() {
  FSelX1 = FSelY1 = FSelX2 = FSelY2 = -1;
  if (TVXSelectionLink* s = FLink.View() ? ViewSelection() : nullptr) s->DeSelect();
}

namespace {
// Bounds are inclusive and are not checked here, so they must already lie on the bitmap, as those
// from GetReSel do. A bitmap that is neither 1-bit nor 24-bit is converted as a whole, even when
// only a small box is filled.
void FillRect(TBitmap* b, int x1, int y1, int x2, int y2, TColor c) {
  TRGB rgb = TColor2TRGB(c);
  if (b->PixelFormat() == pf1bit) {
    // A 1-bit picture cannot hold the colour, so its grey level picks the bit: 127 clears the
    // pixels and 128 sets them.
    bool bit = GreyLevel(rgb.r, rgb.g, rgb.b) >= 128;
    for (int y = y1; y <= y2; ++y)
      for (int x = x1; x <= x2; ++x) algo::SetPixelbw(b->Scanline(y), x, bit);
    return;
  }
  if (b->PixelFormat() != pf24bit) b->SetPixelFormat(pf24bit);
  for (int y = y1; y <= y2; ++y) {
    TRGB* r = algo::Row24(b, y);
    for (int x = x1; x <= x2; ++x) r[x] = rgb;
  }
}
}  // namespace

// Ignores the selection and fills the whole bitmap; ClearSel is the one limited to the region.
void TVexoraProc::Clear() {
  if (!FLink.Bitmap()) return;
  if (FAutoUndo) SaveUndo();
  FLink.Bitmap()->Fill(Background());
  Update();
}

// Unlike CropSel and SelCutToClip, this does not test r.selected, so with nothing selected it
// clears whatever box GetReSel returns.
void TVexoraProc::ClearSel() {
  if (!FLink.Bitmap()) return;
  if (FAutoUndo) SaveUndo();
  TRegion r = GetReSel();
  if (!r.empty()) {
    const int count = static_cast<int>(r.poly.size());
    if (count >= 1 && !IsRectPolygon(r.poly.data(), count)) algo::ClearSel(FLink.Bitmap(), r.poly.data(), count, Background());
    else FillRect(FLink.Bitmap(), r.x1, r.y1, r.x2, r.y2, Background());
  }
  Update();
}

void TVexoraProc::CropSel() {
  if (!FLink.Bitmap()) return;
  if (FAutoUndo) SaveUndo();
  TRegion r = GetReSel();
  if (r.selected && !r.empty()) {
    // CopyBitmapPoly needs an outline, so a selection with fewer than three points is given the
    // four corners of its box. The cut goes into a separate bitmap because the source must stay
    // intact until it has been read.
    std::vector<TPoint> poly = r.poly;
    if (poly.size() < 3)
      poly = {Point(r.x1, r.y1), Point(r.x2, r.y1), Point(r.x2, r.y2), Point(r.x1, r.y2)};
    TBitmap nb;
    algo::CopyBitmapPoly(FLink.Bitmap(), &nb, r.x1, r.y1, r.x2, r.y2, poly.data(), static_cast<int>(poly.size()));
    FLink.Bitmap()->Assign(&nb);
  }
  Update();
}

// ------------------------------------------------------------ clipboard

void TVexoraProc::SetPreviewFont(TFont* Font) {
  // Handing in the component's own preview font is skipped, as there is nothing to copy.
  if (Font && Font != &FPreviewFont) FPreviewFont.Assign(Font);
}

// Null until other code installs a function; until then DoPreviews shows nothing and returns
// false.
TVXProcPreviewsHook vxgProcPreviewsHook = nullptr;

bool TVexoraProc::DoPreviews(TPreviewEffects Effects) { return vxgProcPreviewsHook ? vxgProcPreviewsHook(this, Effects) : false; }

// The clipboard must be open already, and the caller closes it. With whole set, r is not looked
// at, so CopyToClipboard can pass an empty region. The result is true only if a block was made and
// the clipboard took it, which SelCutToClip relies on before it clears anything.
bool TVexoraProc::PutRegion(const TRegion& r, bool whole) {
  TClipboard& cb = Clipboard();
  cb.Clear();
  HGLOBAL block = 0;
  const int count = static_cast<int>(r.poly.size());
  if (whole) {
    block = algo::CopyBitmaptoDIB(FLink.Bitmap(), Rect(0, 0, FLink.Bitmap()->Width(), FLink.Bitmap()->Height()));
  } else if (count >= 1 && !IsRectPolygon(r.poly.data(), count)) {
    // The polygon's box without its last row and column, as a crop gives it.
    TBitmap cut;
    algo::CopyBitmapPoly(FLink.Bitmap(), &cut, r.x1, r.y1, r.x2, r.y2, r.poly.data(), count);
    if (!cut.Empty()) block = algo::CopyBitmaptoDIB(&cut, Rect(0, 0, cut.Width(), cut.Height()));
  } else {
    block = algo::CopyBitmaptoDIB(FLink.Bitmap(), Rect(r.x1, r.y1, r.x2 + 1, r.y2 + 1));
  }
  return block && cb.SetAsHandle(cfDIB, block);
}

void TVexoraProc::CopyToClipboard() {
  // Opening comes last in the condition, so no early return can leave the clipboard open.
  if (!FLink.Bitmap() || FLink.Bitmap()->Empty() || !Clipboard().Open()) return;
  PutRegion(TRegion{}, true);
  Clipboard().Close();
}

void TVexoraProc::SelCopyToClip() {
  if (!FLink.Bitmap() || FLink.Bitmap()->Empty()) return;
  TRegion r = GetReSel();
  if (r.selected && r.empty()) return;  // a selection wholly off the picture
  if (!Clipboard().Open()) return;
  PutRegion(r, !r.selected);
  Clipboard().Close();
}

void TVexoraProc::SelCutToClip() {
  if (!FLink.Bitmap() || FLink.Bitmap()->Empty()) return;
  TRegion r = GetReSel();
  if (!r.selected || r.empty()) return;
  if (!Clipboard().Open()) return;
  if (FAutoUndo) SaveUndo();
  // The outcome is kept in a variable so that the clipboard is closed whether or not the copy
  // worked. The same r serves the copy and the clearing, so a selection changed in between has no
  // effect.
  const bool copied = PutRegion(r, false);
  Clipboard().Close();
  // Clearing without having copied would lose the pixels.
  if (!copied) return;
  const int count = static_cast<int>(r.poly.size());
  if (count >= 1 && !IsRectPolygon(r.poly.data(), count)) algo::ClearSel(FLink.Bitmap(), r.poly.data(), count, Background());
  else FillRect(FLink.Bitmap(), r.x1, r.y1, r.x2, r.y2, Background());
  Update();
}

// Decodes the clipboard's DIB into b and reports failure for a missing handle, a failed decode or
// an empty picture. The handle is used only while the clipboard is open and is not freed here.
bool TVexoraProc::ReadClipboard(TBitmap& b) {
  TClipboard& cb = Clipboard();
  if (!cb.Open()) return false;
  HGLOBAL h = cb.GetAsHandle(cfDIB);
  const bool ok = h && algo::CopyDIB2Bitmap(h, &b) != 0 && !b.Empty();
  cb.Close();
  return ok;
}

void TVexoraProc::PasteFromClipboard() {
  if (!FLink.Bitmap()) return;
  TBitmap pasted;
  // Decoding into a temporary first means that a clipboard without a usable picture changes
  // neither the bitmap nor the undo copy.
  if (!ReadClipboard(pasted)) return;
  if (FAutoUndo) SaveUndo();
  FLink.Bitmap()->Assign(&pasted);
  Update();
}

void TVexoraProc::PointPasteFromClip(int x, int y) {
  if (!FLink.Bitmap() || FLink.Bitmap()->Empty()) return;
  if (FLink.Bitmap()->PixelFormat() != pf24bit && FLink.Bitmap()->PixelFormat() != pf1bit) return;
  TBitmap pasted;
  if (!ReadClipboard(pasted)) return;
  if (FAutoUndo) SaveUndo();
  // With a selection-aware view, x and y are screen positions and are converted to bitmap pixels;
  // without one they are taken as bitmap pixels directly.
  if (TVXSelectionLink* s = FLink.View() ? ViewSelection() : nullptr) {
    x = s->XScr2Bmp(x);
    y = s->YScr2Bmp(y);
  }
  TCanvas canvas(FLink.Bitmap());
  canvas.Draw(x, y, &pasted);
  Update();
}

void TVexoraProc::SelPasteFromClipStretch() {
  if (!FLink.Bitmap()) return;
  TRegion r = GetReSel();
  // With no region to stretch into, the pasted picture replaces the whole bitmap instead.
  if (!r.selected || r.empty() || FLink.Bitmap()->Empty()) {
    PasteFromClipboard();
    return;
  }
  if (FLink.Bitmap()->PixelFormat() != pf24bit && FLink.Bitmap()->PixelFormat() != pf1bit) return;
  TBitmap pasted;
  if (!ReadClipboard(pasted)) return;
  if (FAutoUndo) SaveUndo();
  // The canvas's plain stretch: each target pixel takes the nearest source pixel.
  TCanvas canvas(FLink.Bitmap());
  canvas.SetStretchMode(smColorOnColor);
  canvas.StretchDraw(Rect(r.x1, r.y1, r.x2 + 1, r.y2 + 1), &pasted);
  Update();
}

// ------------------------------------------------------------ per-pixel adjustments

void TVexoraProc::HSLvar(int hue, int sat, int lum) {
  // The callable must use the bitmap and bounds it is given, not FLink.Bitmap(), because for a
  // polygon they belong to the copy. Capturing by reference holds here since Frame runs the
  // callable before it returns.
  Frame([&](TBitmap* b, int x1, int y1, int x2, int y2) { algo::HSLvar(b, hue, sat, lum, x1, y1, x2, y2, OnProgress, this); });
}
void TVexoraProc::HSVvar(int hue, int sat, int val) {
  Frame([&](TBitmap* b, int x1, int y1, int x2, int y2) { algo::HSVvar(b, hue, sat, val, x1, y1, x2, y2, OnProgress, this); });
}
void TVexoraProc::Contrast(int amount) {
  if (!Has24() || FLink.Bitmap()->Width() < 2 || FLink.Bitmap()->Height() < 2) return;
  int mr, mg, mb;
  // Measured on the whole picture before Frame runs, so the same selection-independent reference
  // values apply even when the operation works on a polygon's copy.
  algo::GetMediaContrastRGB(FLink.Bitmap(), mr, mg, mb);
  Frame([&](TBitmap* b, int x1, int y1, int x2, int y2) {
    algo::ContrastRGB(b, amount, mr, mg, mb, x1, y1, x2, y2, OnProgress, this);
  });
}
void TVexoraProc::IntensityRGBall(int r, int g, int bl) {
  Frame([&](TBitmap* b, int x1, int y1, int x2, int y2) { algo::IntensityRGBall(b, r, g, bl, x1, y1, x2, y2, OnProgress, this); });
}
void TVexoraProc::Negative() {
  // The final true admits 1-bit pictures as well as 24-bit ones.
  Frame([&](TBitmap* b, int x1, int y1, int x2, int y2) { algo::Negative(b, x1, y1, x2, y2, OnProgress, this); }, true);
}
void TVexoraProc::ConvertToGray() {
  Frame([&](TBitmap* b, int x1, int y1, int x2, int y2) { algo::ConvertToGray(b, x1, y1, x2, y2, OnProgress, this); });
}
void TVexoraProc::CastColorRange(TRGB BeginColor, TRGB EndColor, TRGB CastColor) {
  Frame([&](TBitmap* b, int x1, int y1, int x2, int y2) {
    algo::CastColorRange(b, BeginColor, EndColor, CastColor, x1, y1, x2, y2, OnProgress, this);
  });
}
void TVexoraProc::Threshold(TRGB DownLimit, TRGB UpLimit, TRGB DownVal, TRGB UpVal) {
  Frame([&](TBitmap* b, int x1, int y1, int x2, int y2) {
    algo::Threshold(b, DownLimit, UpLimit, DownVal, UpVal, x1, y1, x2, y2, OnProgress, this);
  });
}
void TVexoraProc::Merge(TBitmap* Other, int percent) {
  if (!Other) return;
  Frame([&](TBitmap* b, int x1, int y1, int x2, int y2) { algo::Merge(b, Other, percent, x1, y1, x2, y2, OnProgress, this); });
}
// The channel getters read the whole picture, not the selection, and change nothing, so they need
// neither undo nor Update. Here null means that there is no 24-bit picture to read.
TBitmap* TVexoraProc::GetHSVChannel(int ch) { return Has24() ? algo::GetHSVChannel(FLink.Bitmap(), ch, OnProgress, this) : nullptr; }
TBitmap* TVexoraProc::GetRGBChannel(int ch) { return Has24() ? algo::GetRGBChannel(FLink.Bitmap(), ch, OnProgress, this) : nullptr; }
void TVexoraProc::GetHSVChannelAll(TBitmap* bH, TBitmap* bS, TBitmap* bV) {
  if (Has24()) algo::GetHSVChannelAll(FLink.Bitmap(), bH, bS, bV, OnProgress, this);
}
void TVexoraProc::GetRGBChannelAll(TBitmap* bR, TBitmap* bG, TBitmap* bB) {
  if (Has24()) algo::GetRGBChannelAll(FLink.Bitmap(), bR, bG, bB, OnProgress, this);
}

// ------------------------------------------------------------ convolution

void TVexoraProc::ApplyFilter(const TGraphFilter& Filter) {
  Frame([&](TBitmap* b, int x1, int y1, int x2, int y2) {
    TProgressRec p = Progress();
    algo::ApplyFilter(b, Filter, x1, y1, x2, y2, p);
  });
}
void TVexoraProc::ApplyFilterPreset(TVXFilterPresets Preset) {
  // The preset is used as an index into VXFiltPres, so values outside the enumeration's range are
  // dropped first.
  if (Preset < fpNone || Preset > LowPass2) return;
  ApplyFilter(VXFiltPres[Preset]);
}

// ------------------------------------------------------------ geometry

void TVexoraProc::Resample(int width, int height, TResampleFilter filter) {
  if (!FLink.Bitmap()) return;
  if (FAutoUndo) SaveUndo();
  // Only two negative sides end the call; a single negative one is passed on to ResampleImage.
  if (width < 0 && height < 0) return;
  algo::ResampleImage(FLink.Bitmap(), width, height, filter, OnProgress, this);
  Update();
}
void TVexoraProc::ImageResize(int width, int height) {
  if (!FLink.Bitmap() || width == 0 || height == 0) return;
  if (FAutoUndo) SaveUndo();
  algo::ImageResize(FLink.Bitmap(), width, height, Background());
  Update();
}
// The undo copy is taken inside each branch, so a pixel format that cannot be rotated leaves the
// earlier undo picture in place.
void TVexoraProc::Rotate(int angle, bool antialias) {
  if (!FLink.Bitmap() || FLink.Bitmap()->Empty()) return;
  if (FLink.Bitmap()->PixelFormat() == pf24bit) {
    if (FAutoUndo) SaveUndo();
    algo::Rotate24(FLink.Bitmap(), angle, antialias, Background(), OnProgress, this);
  } else if (FLink.Bitmap()->PixelFormat() == pf1bit) {
    if (FAutoUndo) SaveUndo();
    algo::rotate1bit(FLink.Bitmap(), angle, Background(), OnProgress, this);
  } else {
    return;
  }
  Update();
}
void TVexoraProc::Flip(TFlipDir dir) {
  if (!FLink.Bitmap()) return;
  if (FAutoUndo) SaveUndo();
  algo::Flip(FLink.Bitmap(), dir);
  Update();
}

// ------------------------------------------------------------ colour depth

void TVexoraProc::ConvertTo(int n) { ConvertToPalette(n, nullptr); }
// Any n up to 2, zero and negative values included, gives a black and white picture by
// ConvertToBWOrdered. A Palette passed in that case needs room for two entries, black first and
// then white, even if n is smaller.
void TVexoraProc::ConvertToPalette(int n, TRGB* Palette) {
  if (!Has24()) return;
  if (FAutoUndo) SaveUndo();
  if (n > 2) {
    algo::ConvertTo(FLink.Bitmap(), n, Palette, OnProgress, this);
  } else {
    TProgressRec p = Progress();
    algo::ConvertToBWOrdered(FLink.Bitmap(), p);
    if (Palette) {
      Palette[0] = CreateRGB(0, 0, 0);
      Palette[1] = CreateRGB(255, 255, 255);
    }
  }
  Update();
}
void TVexoraProc::ConvertToBWOrdered() { ConvertToPalette(2, nullptr); }
void TVexoraProc::ConvertToBWThreshold(int t) {
  if (!Has24()) return;
  if (FAutoUndo) SaveUndo();
  TProgressRec p = Progress();
  algo::ConvertToBWThreshold(FLink.Bitmap(), t, p);
  Update();
}
void TVexoraProc::ConvertTo24Bit() {
  if (!FLink.Bitmap() || FLink.Bitmap()->PixelFormat() != pf1bit) return;
  if (FAutoUndo) SaveUndo();
  // The bitmap is both source and target of the conversion, so the 1-bit pixels are read from a
  // copy.
  TBitmap copy;
  copy.Assign(FLink.Bitmap());
  TProgressRec p = Progress();
  algo::Conv1to24(&copy, FLink.Bitmap(), p);
  Update();
}
void TVexoraProc::CalcImagePalette(TRGB* Palette, int n) {
  if (Has24()) algo::CalcImagePalette(FLink.Bitmap(), Palette, n);
}
int TVexoraProc::CalcImageNumColors() {
  if (!FLink.Bitmap()) return 0;
  TRegion r = GetReSel();
  if (r.empty()) return 0;
  // Counts over the bounding box, so for a polygon the colours outside its outline but inside the
  // box are included.
  return algo::GetImageNumColors(FLink.Bitmap(), r.x1, r.y1, r.x2, r.y2);
}

// ------------------------------------------------------------ histogram

void TVexoraProc::GetHistogram(THistogramItem* items) {
  if (!items || !Has24()) return;
  TRegion r = GetReSel();
  if (r.empty()) {
    for (int i = 0; i < 256; ++i) items[i] = THistogramItem{};
    return;
  }
  algo::GetHistogram(FLink.Bitmap(), items, r.x1, r.y1, r.x2, r.y2);
}
void TVexoraProc::HistEqualize(TRGB dark, TRGB light) {
  Frame([&](TBitmap* b, int x1, int y1, int x2, int y2) { algo::HistEqualize(b, dark, light, x1, y1, x2, y2, OnProgress, this); });
}
// Through a polygon the algorithm runs on the copy of the polygon's bounding
// rectangle, so its levels come from that rectangle's histogram, not from
// the whole picture's.
void TVexoraProc::HistAutoEqualize() {
  Frame([&](TBitmap* b, int x1, int y1, int x2, int y2) { algo::HistAutoEqualize(b, x1, y1, x2, y2, OnProgress, this); });
}

// ------------------------------------------------------------ effects

void TVexoraProc::Lens(int x, int y, int width, int height, double refraction) {
  // A rectangular selection does not limit the lens; a polygon does.
  Frame([&](TBitmap* b, int, int, int, int) { algo::lens(b, x, y, width, height, refraction, OnProgress, this); }, false, true);
}
// The bounds from Frame are ignored, so the wave runs over the entire bitmap it is given: the
// picture itself, or the box copy when the selection has a polygon, even a rectangular one.
void TVexoraProc::Wave(int amplitude, int wavelength, int phase, bool reflective) {
  Frame([&](TBitmap* b, int, int, int, int) { algo::wave(b, amplitude, wavelength, phase, reflective, OnProgress, this); }, false,
        true);
}
void TVexoraProc::BumpMapping(int left, int top, int width, int height, int percent, TRGB color) {
  Frame([&](TBitmap* b, int x1, int y1, int x2, int y2) {
    algo::BumpMapping(b, left, top, width, height, percent, color, x1, y1, x2, y2, OnProgress, this);
  }, false, true);
}
// This and the next three methods share MorphFilter and differ only in the mode number: 0 for
// Maximum, 1 for Minimum, 2 for Opening and 3 for Closing.
void TVexoraProc::Maximum(int n) {
  Frame([&](TBitmap* b, int x1, int y1, int x2, int y2) { algo::MorphFilter(b, n, 0, x1, y1, x2, y2, OnProgress, this); });
}
void TVexoraProc::Minimum(int n) {
  Frame([&](TBitmap* b, int x1, int y1, int x2, int y2) { algo::MorphFilter(b, n, 1, x1, y1, x2, y2, OnProgress, this); });
}
void TVexoraProc::Opening(int n) {
  Frame([&](TBitmap* b, int x1, int y1, int x2, int y2) { algo::MorphFilter(b, n, 2, x1, y1, x2, y2, OnProgress, this); });
}
void TVexoraProc::Closing(int n) {
  Frame([&](TBitmap* b, int x1, int y1, int x2, int y2) { algo::MorphFilter(b, n, 3, x1, y1, x2, y2, OnProgress, this); });
}

// ------------------------------------------------------------ hidden data

int TVexoraProc::WriteHiddenData(const void* buffer, int n) {
  if (!Has24()) return 0;
  if (FAutoUndo) SaveUndo();
  int r = algo::WriteHiddenData(FLink.Bitmap(), buffer, n);
  Update();
  return r;
}
int TVexoraProc::WriteHiddenText(const std::string& s) {
  // WriteHiddenData takes an int length, so a longer string is refused before the cast could alter
  // its size. No terminator is counted: "abc" is passed as 3 bytes.
  if (s.size() > static_cast<size_t>(INT32_MAX)) return 0;
  return WriteHiddenData(s.data(), static_cast<int>(s.size()));
}
int TVexoraProc::ReadHiddenData(void* buffer, int max) { return Has24() ? algo::ReadHiddenData(FLink.Bitmap(), buffer, max) : 0; }
std::string TVexoraProc::ReadHiddenText() { return Has24() ? algo::ReadHiddenText(FLink.Bitmap()) : std::string(); }
int TVexoraProc::GetHiddenDataSpace() { return Has24() ? algo::GetHiddenDataSpace(FLink.Bitmap()) : 0; }

// ------------------------------------------------------------ frequency domain

TVXFtImage* TVexoraProc::FTCreateImage(TVXFtImageType type, int width, int height) {
  if (!Has24()) return nullptr;
  TBitmap copy;
  TBitmap* src = FLink.Bitmap();
  if (width >= 0 || height >= 0) {
    // A negative side is derived from the other to keep the proportions: a 400 × 300 picture with
    // width 200 and height −1 gets 300 × 200 / 400 = 150 rows. The product is formed in 64 bits
    // because it can exceed an int.
    if (width < 0) width = static_cast<int>(static_cast<int64_t>(height) * FLink.Bitmap()->Width() / FLink.Bitmap()->Height());
    if (height < 0) height = static_cast<int>(static_cast<int64_t>(FLink.Bitmap()->Height()) * width / FLink.Bitmap()->Width());
    // The division above truncates, so a very flat picture can end up with no rows: 1000 × 2 at
    // width 100 gives 0. The test therefore has to follow the derivation.
    if (width <= 0 || height <= 0 || width > TVXFtImage::kMaxN || height > TVXFtImage::kMaxN) return nullptr;
    copy.SetSize(width, height);
    algo::AreaStretch(FLink.Bitmap(), &copy);
    src = &copy;
  }
  auto* ft = new TVXFtImage;
  ft->OnProgress = OnProgress;
  ft->ProgressSender = this;
  // The progress fields are set before this call because it does the actual work. On failure the
  // object is deleted here, so the caller gets either a built transform or null.
  if (!ft->BuildFT(src, type)) {
    delete ft;
    return nullptr;
  }
  return ft;
}
// SaveUndo is not called here or in FTDisplayFrom, so FUndo still holds the picture from the last
// operation that saved one.
void TVexoraProc::FTConvertFrom(TVXFtImage* ft) {
  if (!FLink.Bitmap() || !ft) return;
  ft->BuildBitmap(FLink.Bitmap());
  Update();
}
void TVexoraProc::FTDisplayFrom(TVXFtImage* ft) {
  if (!FLink.Bitmap() || !ft) return;
  ft->GetFTImage(FLink.Bitmap());
  Update();
}

}  // namespace vx
