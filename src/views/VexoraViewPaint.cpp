// The image view's painting: background styles, the stretched visible
// part, the zoom filter, double buffering.
#include <vexora/views/VexoraView.h>

#include <algorithm>
#include <cstring>

#include <vexora/imaging/Primitives.h>
#include <vexora/imaging/Resample.h>
#include <vexora/platform/core/Num.h>

namespace vx {

// Paints the view either straight onto the window or through a back buffer that is redrawn only
// when its size no longer fits or FNeedRepaint is set. Paint picks the route, and PaintTo fills
// the background around the picture before it draws the picture. SourceRect turns the scrolled and
// zoomed view into a rectangle of bitmap pixels, which DrawBitmap stretches to the drawn size or
// DrawFiltered resamples first. Both end in one draw call whose header sits in the shared buffer
// FBmpInfo, rebuilt for each bitmap. DrawTo puts the visible part alone on a given canvas, without
// background.
extern int gWindowSerial;

namespace {
// Flips each channel around 255, so (255, 128, 0) becomes (0, 127, 255). The colour is resolved to
// plain RGB first, as the channel macros need.
TColor Inverse(TColor c) {
  c = ColorToRGB(c);
  return static_cast<TColor>((255 - GetRValue(c)) | ((255 - GetGValue(c)) << 8) | ((255 - GetBValue(c)) << 16));
}
}  // namespace

void TVexoraView::DrawBackground(TCanvas* C) {
  TCanvasSaver keep(*C);
  TRect all{0, 0, ClientWidth(), ClientHeight()};
  TColor bg = ColorToRGB(Background()), inv = Inverse(Background());
  C->Pen()->SetMode(pmCopy);
  switch (FBackgroundStyle) {
    case vxbsChessboard:
      for (int y = 0; y < all.Bottom; y += 16)
        for (int x = 0; x < all.Right; x += 16) {
          // Cells of 16 pixels alternate by the parity of row plus column: (0, 0) is even and
          // takes the inverse, (16, 0) is odd and takes the background colour.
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
      // The style's own number is the index, so the table must keep the order of the enum, and a
      // style that reaches this branch must lie in 0 … 6.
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
    // Both values can round up at the far edge. A bitmap 5 wide zoomed to 10 gives k = 0.5; with
    // FViewX 3 and FDrawWidth 7, SX is 2 and SW is 4, which ends at 6, so SW drops to 3.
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
    // The origin is clamped first: that leaves bw - SX at 1 or more, so the range for the width is
    // never upside down.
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
  // Any format but pf1bit is described as 24-bit, so callers must pass one of these two.
  h.biBitCount = B.PixelFormat() == pf1bit ? 1 : 24;
  h.biCompression = 0;
  h.biClrUsed = B.PixelFormat() == pf1bit ? 2 : 0;
  // Zeroing the whole buffer also sets bytes 40 … 43, the black palette entry; only the white one
  // is left to write.
  FBmpInfo.fill(0);
  static_assert(sizeof(TBitmapInfoHeader) == 40);
  std::memcpy(FBmpInfo.data(), &h, 40);
  // Palette entry 0 black, entry 1 white.
  FBmpInfo[44] = FBmpInfo[45] = FBmpInfo[46] = 255;
}

void TVexoraView::DrawBitmap(TDrawDibContext* Ctx, TCanvas* C, const TBitmap& B, int DX, int DY, int DW, int DH, int SX,
                             int SY, int SW, int SH) {
  BuildInfo(B);
  // A 1-bit bitmap needs its two palette entries of 4 bytes behind the 40-byte header.
  size_t info = B.PixelFormat() == pf1bit ? 48 : 40;
  auto& nb = const_cast<TBitmap&>(B);
  DrawDibDraw(Ctx, *C, DX, DY, DW, DH, FBmpInfo.data(), info, nb.Bits(), nb.ByteSize(), SX, SY, SW, SH);
}

void TVexoraView::DrawFiltered(TDrawDibContext* Ctx, TCanvas* C, int SX, int SY, int SW, int SH, int DX, int DY) {
  if (FDrawWidth <= 0 || FDrawHeight <= 0) return;
  ++FFilteredCount;
  TBitmap part;
  // Only the visible part is cut out, so the cost of the filter follows the view and not the whole
  // bitmap.
  algo::CopyBitmapRect(FBitmap.get(), &part, TRect{SX, SY, SX + SW, SY + SH});
  if (part.Empty()) return;
  TBitmap* src = &part;
  TBitmap wide;
  // Two colours leave no room for the tones in between that a filter produces, so 1-bit pixels are
  // widened to 24 bits first.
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
  // The window and the off-screen canvases each keep a draw context of their own.
  TDrawDibContext* ctx = C == Canvas() ? FWindowCtx : FBackCtx;
  if (Designing()) {
    DrawBackground(C);
    return;
  }
  int cw = ClientWidth(), ch = ClientHeight(), bh = FBitmap->Height();
  if (bh == 0 || ((cw > FDrawWidth || ch > FDrawHeight) && !FCenter)) {
    // The picture's area is kept out of the background fill. The clip has to go again before the
    // picture is drawn, or it would be cut away too.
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
  // While FDelay runs the plain stretch is used; AnimationTick counts it down and calls Update at
  // 0, which can bring the filtered picture.
  if (FZoomFilter == rfNone || FDelay >= 1 || FZoom <= 100)
    DrawBitmap(ctx, C, *FBitmap, FOffsetX, FOffsetY, FDrawWidth, FDrawHeight, sx, sy, sw, sh);
  else
    DrawFiltered(ctx, C, sx, sy, sw, sh, FOffsetX, FOffsetY);
}

void TVexoraView::DrawTo(TCanvas* C) {
  if (!C || FBitmap->Height() < 1 || FBitmap->Width() < 1) return;
  int sx, sy, sw, sh;
  SourceRect(false, sx, sy, sw, sh);
  // Unlike PaintTo, this also filters reduced pictures and takes no notice of FDelay.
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
      // Resizing leaves the buffer without a valid picture, so a redraw is forced even if nothing
      // else changed.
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
  // The lasso's rubber band lies on top of the fresh picture.
  FBandDrawn = false;
  // DrawRubberBand inverts pixels and toggles FBandDrawn, so it must start from a cleared flag on
  // a freshly painted surface.
  if (!FNoRubberBand) DrawRubberBand();
  ++gWindowSerial;  // the surface changed outside a paint cycle too
}

}  // namespace vx
