/*
 * Shows a list of pictures as a scrolling grid of cells or one frame at a time, and plays them as
 * an animation. A picture is held as a packed DIB while idle and as a bitmap while in use;
 * GetBitmap and ReleaseBitmap switch between the two forms. Inserts and deletes leave their kind
 * and place in FLastOp and FLastOpIdx, then raise the change event that attached components
 * answer. Update makes the layout, settles the scroll bars and invalidates; PaintTo then fetches
 * pictures as they come into view and may drop them once they are out of it.
 */
#include <vexora/multi/VexoraMView.h>

#include <algorithm>
#include <array>
#include <climits>
#include <cstdlib>
#include <cstring>

#include <vexora/foundation/VxGeometry.h>
#include <vexora/imaging/DibDecode.h>
#include <vexora/imaging/Primitives.h>
#include <vexora/io/VexoraIO.h>
#include <vexora/platform/core/Num.h>
#include <vexora/platform/graphics/DibHeader.h>

namespace vx {

extern int gWindowSerial;

namespace {

// Header and pixel parts of a packed DIB made by CopyBitmaptoDIB (40-byte
// header, two palette entries for 1-bit pictures, rows bottom-up).
struct TDibView {
  // Info and Bits point into a locked block or a caller's buffer and own nothing: they are good
  // only until the block is unlocked.
  const uint8_t* Info = nullptr;
  size_t InfoSize = 0;
  const uint8_t* Bits = nullptr;
  size_t BitsSize = 0;
  int Width = 0, Height = 0;
};

bool ViewDib(HGLOBAL Dib, const uint8_t* p, TDibView& V) {
  // p must be Dib while locked. The block's real size bounds everything: a 1-bit picture needs 40
  // + 2 * 4 = 48 bytes before its rows, a 24-bit one 40.
  const size_t n = GlobalSize(Dib);
  TDibHeader h;
  if (!p || !ParseDibHeader(p, n, h)) return false;
  // Only what CopyBitmaptoDIB makes is stored here: 40 bytes, 1 or 24 bits.
  if (h.HeaderSize != 40 || (h.Bits != 1 && h.Bits != 24) || h.Compression != 0) return false;
  const size_t info = h.Bits == 1 ? 48 : 40;
  if (n < info) return false;
  V.Info = p;
  V.InfoSize = info;
  V.Bits = p + info;
  V.BitsSize = n - info;
  V.Width = h.Width;
  // abs of INT32_MIN would overflow, so that height becomes 0 and the picture is refused below.
  // Any other negative height counts by its size.
  V.Height = h.Height == INT32_MIN ? 0 : std::abs(h.Height);
  return V.Width > 0 && V.Height > 0;
}

// The fitted size of a W x H picture in a BoxW x BoxH box, enlarging as well
// as reducing, truncated, and never below one pixel: a very flat or very
// narrow picture still gets a row or a column to draw.
void FitInto(int W, int H, int BoxW, int BoxH, int& DW, int& DH) {
  // 0 by 0 tells the caller that there is nothing to draw.
  DW = DH = 0;
  if (W <= 0 || H <= 0 || BoxW <= 0 || BoxH <= 0) return;
  // The smaller of BoxH / H and BoxW / W, compared exactly in integers.
  if (static_cast<int64_t>(BoxH) * W <= static_cast<int64_t>(BoxW) * H) {
    DH = BoxH;
    DW = static_cast<int>(static_cast<int64_t>(W) * BoxH / H);
  } else {
    // 400 x 100 in a box of 100 x 100: the width binds, giving 100 x 25. For 1000 x 1 the height
    // comes to 0 and is raised to 1 below.
    DW = BoxW;
    DH = static_cast<int>(static_cast<int64_t>(H) * BoxW / W);
  }
  DW = std::max(DW, 1);
  DH = std::max(DH, 1);
}

}  // namespace

TVexoraMView::TVexoraMView(TComponent* AOwner) : TVXView(AOwner) {
  FDrawCtx = DrawDibOpen();
  // FIO and the timer are created with the view as their owner, so the destructor does not delete
  // them itself.
  FIO = new TVexoraIO(this);
  FPlayTimer = new TTimer(this);
  FPlayTimer->SetEnabled(false);
  FPlayTimer->SetOnTimer(TNotifyEvent(this, &TVexoraMView::PlayTick));
  SetTabStop(true);
  SetBounds(Left(), Top(), 180, 90);
  // Until this is set, SetBounds skips Update, which would work on a view still being built.
  FConstructed = true;
}

TVexoraMView::~TVexoraMView() {
  // Attached components are told first, while the whole view still exists.
  Destroying();
  FPlayTimer->SetEnabled(false);
  FPlaying = false;
  // csDestroying is set by now, so this releases the bitmap without raising the change event.
  DeselectNU();
  for (auto& im : FImages) FreeImage(*im);
  FImages.clear();
  DrawDibClose(FDrawCtx);
}

bool TVexoraMView::BarOn(TScrollBarKind Bar) const {
  if (Bar == sbHorizontal) return FScrollBars == ssHorizontal || FScrollBars == ssBoth;
  return FScrollBars == ssVertical || FScrollBars == ssBoth;
}

// ------------------------------------------------------------ properties

void TVexoraMView::SetScrollBars(TScrollStyle Value) {
  FScrollBars = Value;
  // UpdateNow only handles bars that are switched on, so one just switched off has to be hidden
  // here.
  if (!BarOn(sbVertical)) ShowScrollBar(sbVertical, false);
  if (!BarOn(sbHorizontal)) ShowScrollBar(sbHorizontal, false);
  Update();
}

void TVexoraMView::SetThumbWidth(int v) {
  // A new cell size does not rebuild thumbnails already stored; DrawCell stretches them to the new
  // cell. The lower bound of 1 keeps the cell from vanishing.
  FThumbWidth = std::clamp(v, 1, kMaxCell);
  Update();
}
void TVexoraMView::SetThumbHeight(int v) {
  FThumbHeight = std::clamp(v, 1, kMaxCell);
  Update();
}
void TVexoraMView::SetHorizBorder(int v) {
  FHorizBorder = std::clamp(v, 0, kMaxCell);
  Update();
}
void TVexoraMView::SetVertBorder(int v) {
  FVertBorder = std::clamp(v, 0, kMaxCell);
  Update();
}
void TVexoraMView::SetBottomGap(int v) {
  FBottomGap = std::clamp(v, 0, kMaxCell);
  Update();
}
void TVexoraMView::SetUpperGap(int v) {
  FUpperGap = std::clamp(v, 0, kMaxCell);
  Update();
}
void TVexoraMView::SetVisibleSelection(bool v) {
  FVisibleSelection = v;
  Update();
}
void TVexoraMView::SetSelectionWidth(int v) {
  FSelectionWidth = std::clamp(v, 0, 64);
  Update();
}
void TVexoraMView::SetSelectionColor(TColor v) {
  FSelectionColor = v;
  Update();
}
void TVexoraMView::SetGridWidth(int v) {
  // -1 fits as many columns as the client width takes, 0 keeps all pictures in one row, and a
  // positive value is the number of columns.
  FGridWidth = std::clamp(v, -1, kMaxCell);
  Update();
}

void TVexoraMView::SetDisplayMode(TVXMDisplayMode v) {
  // While playing the view is single-frame; the wish applies when playing stops.
  if (FPlaying) {
    FSavedMode = v;
    return;
  }
  FDisplayMode = v;
  Update();
}

void TVexoraMView::SetBackGround(TColor Value) {
  TVXView::SetBackGround(Value);
  Update();
}

void TVexoraMView::SetBounds(int ALeft, int ATop, int AWidth, int AHeight) {
  TVXView::SetBounds(ALeft, ATop, AWidth, AHeight);
  if (FConstructed) Update();
}

void TVexoraMView::ViewChange(int Change) {
  if (OnViewChange) OnViewChange(this, Change);
}

TBitmap* TVexoraMView::GetFBitmap() {
  // The bitmap belongs to the view and lasts only until the selection moves or the picture is
  // stored anew, so attached components must ask again after a change event.
  if (!Valid(FSelected)) return nullptr;
  return FImages[static_cast<size_t>(FSelected)]->Bitmap.get();
}

// ------------------------------------------------------------ layout

int TVexoraMView::Columns() const {
  if (FGridWidth == -1) {
    int step = FHorizBorder + FThumbWidth;
    // Whole cells only: a width of 180 with cells of 50 and borders of 4 gives (180 - 4) / 54 = 3.
    // Layout takes 0 as no wrapping.
    return step > 0 ? (ClientWidth() - FHorizBorder) / step : 0;
  }
  return FGridWidth;
}

int TVexoraMView::PageRows() const {
  int step = FVertBorder + FThumbHeight;
  return step > 0 ? (ClientHeight() - FVertBorder) / step : 0;
}

void TVexoraMView::Layout() {
  const int C = Columns();
  int c = 0, r = 0;
  int64_t maxX = 0, maxY = 0;
  for (auto& im : FImages) {
    if (FDisplayMode == mdSingle) {
      im->Col = im->Row = 0;
    } else {
      im->Col = c;
      im->Row = r;
    }
    // With cells of 50, borders of 4 and 3 columns, picture 4 is in column 1 of row 1, at 4 + 54 =
    // 58 both ways. In single mode every picture shares the first place.
    int64_t x = FHorizBorder + static_cast<int64_t>(im->Col) * (FThumbWidth + FHorizBorder);
    int64_t y = FVertBorder + static_cast<int64_t>(im->Row) * (FThumbHeight + FVertBorder);
    // Thousands of rows of large cells stay inside the coordinate range.
    im->X = static_cast<int>(std::clamp<int64_t>(x, INT_MIN / 2, INT_MAX / 2));
    im->Y = static_cast<int>(std::clamp<int64_t>(y, INT_MIN / 2, INT_MAX / 2));
    maxX = std::max<int64_t>(maxX, im->X);
    maxY = std::max<int64_t>(maxY, im->Y);
    ++c;
    if (C > 0 && c >= C) {
      c = 0;
      ++r;
    }
  }
  if (FImages.empty()) {
    FExtentX = FExtentY = 0;
  } else {
    // The extent runs to the far border of the outermost cell: a last column at 112 gives 112 + 50
    // + 4 = 166.
    FExtentX = static_cast<int>(std::min<int64_t>(maxX + FThumbWidth + FHorizBorder, INT_MAX / 2));
    FExtentY = static_cast<int>(std::min<int64_t>(maxY + FThumbHeight + FVertBorder, INT_MAX / 2));
  }
}

void TVexoraMView::GetMaxViewXY(int& MaxX, int& MaxY) const {
  MaxX = std::max(0, FExtentX - ClientWidth());
  MaxY = std::max(0, FExtentY - ClientHeight());
}

void TVexoraMView::Update() { UpdateNow(0); }

void TVexoraMView::UpdateNow(int Depth) {
  if (HasState(csLoading | csReading | csWriting | csDestroying) || !Parent()) return;
  if (Designing()) {
    Invalidate();
    return;
  }
  // A handler that stores a picture while the view paints must not start
  // another paint; the view is refreshed once painting has finished. A
  // locked view is a batch (a load of many frames): the layout is made once,
  // when the lock is released.
  if (FPainting || FLockCount > 0) {
    FUpdateWanted = true;
    return;
  }
  FUpdateWanted = false;
  Layout();
  int mx, my;
  GetMaxViewXY(mx, my);
  bool moved = false;
  // Deleting pictures or enlarging the window can leave the scroll position past the new end; it
  // is pulled back before the bars are set.
  if (FViewX > mx) {
    FViewX = mx;
    moved = true;
  }
  if (FViewY > my) {
    FViewY = my;
    moved = true;
  }
  if (moved) ViewChange(0);
  int cw = ClientWidth(), ch = ClientHeight();
  try {
    if (BarOn(sbHorizontal)) {
      if (mx <= 0) {
        ShowScrollBar(sbHorizontal, false);
      } else {
        // The last position a bar can reach is its maximum less the page plus 1. A client width of
        // 200 and an extent of 500 give mx = 300, a range of 0 to 499 and a page of 200, so the
        // bar stops at 499 - 200 + 1 = 300.
        SetScrollRange(sbHorizontal, 0, cw + mx - 1, false);
        SetSBPageSize(this, sbHorizontal, cw, true);
        SetScrollPos(sbHorizontal, FViewX, false);
        ShowScrollBar(sbHorizontal, true);
      }
    }
    if (BarOn(sbVertical)) {
      if (my <= 0) {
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
  if ((ClientWidth() != cw || ClientHeight() != ch) && Depth < 4) {
    // A vertical bar narrows the client, which can change the columns and with them the height, so
    // all is worked out again. The depth limit ends a case in which a bar would come and go for
    // ever.
    UpdateNow(Depth + 1);
    return;
  }
  CallBitmapChangeEvents();
  Invalidate();
}

// ------------------------------------------------------------ storage

void TVexoraMView::FreeImage(TImage& Im) {
  // The ID, file name, background and delay are left, so the picture can be fetched again. A
  // bitmap pointer given out before is dead after this.
  if (Im.Dib) GlobalFree(Im.Dib);
  Im.Dib = 0;
  Im.Bitmap.reset();
  Im.UseCount = 0;
}

void TVexoraMView::Store(TImage& Im, TBitmap* B, bool Thumb) {
  // The old pixels go first, so B must not be the picture's own bitmap. An empty B leaves the
  // picture without pixels.
  FreeImage(Im);
  if (!B || B->Empty()) return;
  if (Thumb) {
    int dw, dh;
    FitInto(B->Width(), B->Height(), FThumbWidth, FThumbHeight, dw, dh);
    if (dw > 0 && dh > 0) {
      TBitmap t(dw, dh, B->PixelFormat() == pf1bit ? pf1bit : pf24bit);
      TCanvas* c = t.Canvas();
      c->SetStretchMode(smHalftone);
      c->StretchDraw(TRect{0, 0, dw, dh}, B);
      Im.Dib = algo::CopyBitmaptoDIB(&t, TRect{0, 0, dw, dh});
      return;
    }
  }
  Im.Dib = algo::CopyBitmaptoDIB(B, TRect{0, 0, B->Width(), B->Height()});
}

void TVexoraMView::Obtain(int Index) {
  if (!Valid(Index)) return;
  TImage* im = FImages[static_cast<size_t>(Index)].get();
  // An ID with a handler comes before the file name. The handler's bitmap is only read: Store
  // makes a DIB of it, and the view does not free it.
  if (im->ID >= 0 && OnImageIDRequest) {
    TBitmap* b = nullptr;
    OnImageIDRequest(this, im->ID, b);
    // The handler may have changed the list; find the picture again.
    if (!Valid(Index) || FImages[static_cast<size_t>(Index)].get() != im) return;
    if (b) Store(*im, b, FStoreType == vxtThumb);
    // Marks a fetch that brought nothing, so PaintTo does not ask again at each paint while the
    // picture stays in view.
    im->Tried = !im->Dib;
    return;
  }
  if (im->FileName.empty()) return;
  // A copy, since a progress handler may delete the picture, and its name with it, during the
  // load.
  std::string name = im->FileName;
  TBitmap b(1, 1, pf24bit);
  FIO->SetAttachedBitmap(&b);
  FIO->SetBackground(im->Background);
  FIO->OnProgress = OnIOProgress;
  TIOParamsVals& p = FIO->IOParams();
  if (FStoreType == vxtThumb) {
    p.JPEG_Scale = ioJPEG_AUTOCALC;
    p.Width = FThumbWidth;
    p.Height = FThumbHeight;
  } else {
    // FIO serves all the loads, so the setting of an earlier thumbnail load has to be undone.
    p.JPEG_Scale = ioJPEG_FULLSIZE;
  }
  try {
    FIO->LoadFromFile(name);
  } catch (...) {
    // A file that cannot be opened leaves the picture the loader started from.
  }
  FIO->SetAttachedBitmap(nullptr);
  if (!Valid(Index) || FImages[static_cast<size_t>(Index)].get() != im) return;
  im->Background = FIO->Background();
  Store(*im, &b, FStoreType == vxtThumb);
  im->Tried = !im->Dib;
}

TBitmap* TVexoraMView::GetBitmap(int Index) {
  if (!Valid(Index)) return nullptr;
  TImage* im = FImages[static_cast<size_t>(Index)].get();
  // Each call that returns a bitmap needs its ReleaseBitmap. The first use turns the DIB into a
  // bitmap and frees the DIB, so only one form is held; later uses get the same bitmap. A failure
  // sets the count back to 0, and nothing has to be released.
  ++im->UseCount;
  if (im->Bitmap) return im->Bitmap.get();
  if (!im->Dib) {
    Obtain(Index);
    // A handler that removed the picture while asked for it.
    if (!Valid(Index) || FImages[static_cast<size_t>(Index)].get() != im) return nullptr;
  }
  if (!im->Dib) {
    im->UseCount = 0;
    return nullptr;
  }
  auto b = std::make_unique<TBitmap>();
  if (algo::CopyDIB2Bitmap(im->Dib, b.get()) == 0) {
    im->UseCount = 0;
    return nullptr;
  }
  GlobalFree(im->Dib);
  im->Dib = 0;
  im->Bitmap = std::move(b);
  return im->Bitmap.get();
}

void TVexoraMView::ReleaseBitmap(int Index) {
  if (!Valid(Index)) return;
  TImage* im = FImages[static_cast<size_t>(Index)].get();
  // The selection's own use ends only with the selection: attached
  // components hold that bitmap.
  if (Index == FSelected && im->UseCount <= 1) return;
  if (im->UseCount > 0) --im->UseCount;
  if (im->UseCount == 0 && im->Bitmap) {
    // Back to the compact form; the bitmap is already at its stored size.
    HGLOBAL d = algo::CopyBitmaptoDIB(im->Bitmap.get(), TRect{0, 0, im->Bitmap->Width(), im->Bitmap->Height()});
    im->Bitmap.reset();
    if (im->Dib) GlobalFree(im->Dib);
    im->Dib = d;
  }
}

// ------------------------------------------------------------ list

void TVexoraMView::InsertImage(int Index) {
  // Playing has to end first: SetSelectedItemNU refuses to work while it runs.
  SetPlaying(false);
  auto im = std::make_unique<TImage>();
  im->Background = Background();
  int n = GetImageCount();
  if (Index < 0) Index = 0;
  if (Index >= n) {
    FImages.push_back(std::move(im));
    Index = n;
  } else {
    FImages.insert(FImages.begin() + Index, std::move(im));
    // The selection index now names the picture after the one selected.
    if (FSelected >= Index) ++FSelected;
  }
  // With picture 2 selected and an insert at 2, FSelected is now 3, so this releases the right
  // picture and selects the new one.
  SetSelectedItemNU(Index);
  // Set after the selection, which raises an event of its own; the event below is the one that
  // carries the insert.
  FLastOp = 1;
  FLastOpIdx = FSelected;
  CallBitmapChangeEvents();
  Update();
}

int TVexoraMView::AppendImage() {
  InsertImage(GetImageCount());
  return GetImageCount() - 1;
}

bool TVexoraMView::DeleteImageNU(int Index) {
  SetPlaying(false);
  if (!Valid(Index)) return false;
  int sel = FSelected;
  // Must come before the erase: the release goes by index.
  DeselectNU();
  FreeImage(*FImages[static_cast<size_t>(Index)]);
  FImages.erase(FImages.begin() + Index);
  int n = GetImageCount();
  // The selection stays on its picture, or passes to the next one if that picture goes. With 4
  // pictures and 3 selected, deleting 1 gives 2; deleting 3 gives 2 as well, the new last one.
  // Deleting the only picture gives -1, no selection.
  if (sel > Index) --sel;
  else if (sel == Index && sel >= n) sel = n - 1;
  if (sel >= 0) SetSelectedItemNU(sel);
  FLastOp = 2;
  FLastOpIdx = Index;
  CallBitmapChangeEvents();
  return true;
}

bool TVexoraMView::DeleteImage(int Index) {
  bool ok = DeleteImageNU(Index);
  if (ok) Update();
  return ok;
}

void TVexoraMView::Clear() {
  // Without a selection the deletes have nothing to select again, which would fetch and convert a
  // picture each time. They go one by one, so that attached components get an event for each.
  Deselect();
  while (!FImages.empty()) DeleteImageNU(GetImageCount() - 1);
  Update();
}

void TVexoraMView::SetImageNU(int Index, TBitmap* Bitmap) {
  if (!Valid(Index)) return;
  TImage& im = *FImages[static_cast<size_t>(Index)];
  bool selected = Index == FSelected;
  Store(im, Bitmap, FStoreType == vxtThumb);
  // The selected picture is always in use: re-obtain it at once, so attached
  // components never hold the bitmap just freed.
  if (selected) {
    GetBitmap(Index);
    CallBitmapChangeEvents();
  }
}

void TVexoraMView::SetImage(int Index, TBitmap* Bitmap) {
  if (!Valid(Index)) return;
  SetImageNU(Index, Bitmap);
  Update();
}

void TVexoraMView::SetImageRect(int Index, TBitmap* Bitmap, int x1, int y1, int x2, int y2) {
  if (!Valid(Index) || !Bitmap || Bitmap->Empty()) return;
  TImage& im = *FImages[static_cast<size_t>(Index)];
  int w = Bitmap->Width(), h = Bitmap->Height();
  x1 = std::clamp(x1, 0, w - 1);
  x2 = std::clamp(x2, 0, w - 1);
  y1 = std::clamp(y1, 0, h - 1);
  y2 = std::clamp(y2, 0, h - 1);
  if (x1 > x2) std::swap(x1, x2);
  if (y1 > y2) std::swap(y1, y2);
  FreeImage(im);
  // Both corners are inside the part, while the rectangle's right and bottom are not: x1 = 10 and
  // x2 = 19 take 10 columns. The part keeps its own size whatever FStoreType says.
  im.Dib = algo::CopyBitmaptoDIB(Bitmap, TRect{x1, y1, x2 + 1, y2 + 1});
  if (Index == FSelected) {
    GetBitmap(Index);
    CallBitmapChangeEvents();
  }
  Update();
}

// ------------------------------------------------------------ selection

void TVexoraMView::SetSelectedItemNU(int Index) {
  if (FPlaying || !Valid(Index)) return;
  // Already selected and in use: releasing and re-obtaining would only copy it twice.
  if (Index == FSelected && FImages[static_cast<size_t>(Index)]->Bitmap) return;
  const int old = FSelected;
  // ReleaseBitmap keeps the last use of whatever is selected, so the old picture has to be
  // deselected before it can be released.
  FSelected = -1;
  if (Valid(old)) ReleaseBitmap(old);
  FSelected = Index;
  GetBitmap(Index);
  // The bitmap attached components hold was just released.
  CallBitmapChangeEvents();
}

void TVexoraMView::SetSelectedItem(int Index) {
  if (FPlaying || !Valid(Index)) return;
  SetSelectedItemNU(Index);
  if (OnImageSelect) OnImageSelect(this, Index);
  Update();
}

void TVexoraMView::DeselectNU() {
  if (!Valid(FSelected)) {
    FSelected = -1;
    return;
  }
  const int old = FSelected;
  FSelected = -1;
  ReleaseBitmap(old);
  if (!HasState(csDestroying)) CallBitmapChangeEvents();
}

void TVexoraMView::Deselect() { DeselectNU(); }

void TVexoraMView::ScrollDown(int i) {
  const TImage& im = *FImages[static_cast<size_t>(i)];
  // Puts the cell's lower border on the client's lower edge. With a client height of 200, a cell
  // of 50 at 328 gives 328 + 50 + 4 - 200 = 182. The x position is touched only if the cell is
  // still not wholly in view.
  SetViewY(im.Y + FThumbHeight + FVertBorder - ClientHeight());
  if (GetImageVisibility(i) != 2) SetViewX(im.X + FThumbWidth + FHorizBorder - ClientWidth());
}

void TVexoraMView::ScrollUp(int i) {
  const TImage& im = *FImages[static_cast<size_t>(i)];
  SetViewY(im.Y - FVertBorder);
  if (GetImageVisibility(i) != 2) SetViewX(im.X - FHorizBorder);
}

void TVexoraMView::SelectSeek(TVXSeek Seek) {
  const int n = GetImageCount();
  if (n == 0) return;
  if (!Valid(FSelected) && Seek != iskFirst && Seek != iskLast) return;
  const int C = Columns(), P = PageRows(), s = FSelected;
  int t = s;
  switch (Seek) {
    case iskLeft: t = s - 1; break;
    case iskRight: t = s + 1; break;
    // In a grid, up and down stop at the first and last picture, while a page step past the end
    // selects nothing. With 3 columns, 2 rows a page and 7 pictures, page down from 0 goes to 6
    // and from 1 is ignored.
    case iskUp: t = FGridWidth != 0 ? std::max(s - C, 0) : s - 1; break;
    case iskDown: t = FGridWidth != 0 ? std::min(s + C, n - 1) : s + 1; break;
    case iskFirst: t = 0; break;
    case iskLast: t = n - 1; break;
    case iskPagDown: t = s + C * P; break;
    case iskPagUp: t = s - C * P; break;
  }
  if (!Valid(t)) return;
  SetSelectedItem(t);
  // An OnImageSelect handler may have moved the selection or changed the list.
  if (FSelected != t) return;
  const TImage& im = *FImages[static_cast<size_t>(t)];
  if (GetImageVisibility(t) == 2 && Seek != iskFirst) return;
  switch (Seek) {
    case iskLeft: SetViewXY(im.X - FHorizBorder, im.Y - FVertBorder); break;
    case iskRight:
      SetViewXY(im.X + FThumbWidth + FHorizBorder - ClientWidth(), im.Y + FThumbHeight + FVertBorder - ClientHeight());
      break;
    case iskUp:
    case iskPagUp: ScrollUp(t); break;
    case iskDown:
    case iskLast:
    case iskPagDown: ScrollDown(t); break;
    case iskFirst:
      if (GetImageVisibility(t) != 2) SetViewXY(0, 0);
      break;
  }
}

void TVexoraMView::CenterSelected() {
  if (!Valid(FSelected)) return;
  const TImage& im = *FImages[static_cast<size_t>(FSelected)];
  // MoveView limits the result, so a picture near an edge is brought into view but not centred.
  SetViewXY(im.X - (ClientWidth() - FThumbWidth) / 2, im.Y - (ClientHeight() - FThumbHeight) / 2);
}

void TVexoraMView::CenterFrame() {
  if (!Valid(FSelected)) return;
  int f = std::clamp(FVisibleFrame, 0, GetImageCount() - 1);
  const TImage& im = *FImages[static_cast<size_t>(f)];
  SetViewXY(im.X - (ClientWidth() - FThumbWidth) / 2, im.Y - (ClientHeight() - FThumbHeight) / 2);
}

int TVexoraMView::ImageAtPos(int x, int y) const {
  // Client to layout coordinates: x = 20 in a view scrolled by 100 is 120. A point in the border
  // between cells gives -1.
  int64_t vx = static_cast<int64_t>(x) + FViewX, vy = static_cast<int64_t>(y) + FViewY;
  for (int i = 0; i < GetImageCount(); ++i) {
    const TImage& im = *FImages[static_cast<size_t>(i)];
    if (vx >= im.X && vx <= static_cast<int64_t>(im.X) + FThumbWidth - 1 && vy >= im.Y &&
        vy <= static_cast<int64_t>(im.Y) + FThumbHeight - 1)
      return i;
  }
  return -1;
}

int TVexoraMView::GetImageVisibility(int Index) const {
  if (!Valid(Index)) return 0;
  const TImage& im = *FImages[static_cast<size_t>(Index)];
  int x1 = im.X - FViewX, y1 = im.Y - FViewY;
  // The callers take 2 to mean that the whole cell is in view.
  return algo::RectPRect(0, 0, ClientWidth() - 1, ClientHeight() - 1, x1, y1, x1 + FThumbWidth - 1, y1 + FThumbHeight - 1);
}

void TVexoraMView::UpdateImage(int Index) {
  Update();
  if (!Valid(Index) || FLockCount > 0 || !HandleAllocated() || FPainting) return;
  // Only that cell: everything else is kept out by the clip.
  const TImage& im = *FImages[static_cast<size_t>(Index)];
  TCanvas* c = Canvas();
  TCanvasSaver keep(*c);
  int l = im.X - FViewX, t = im.Y - FViewY;
  c->SetClipRect(TRect{l, t, l + FThumbWidth, t + FThumbHeight});
  PaintTo(c);
}

// ------------------------------------------------------------ scrolling

void TVexoraMView::MoveView(int X, int Y) {
  int mx, my;
  GetMaxViewXY(mx, my);
  X = std::clamp(X, 0, mx);
  Y = std::clamp(Y, 0, my);
  if (X == FViewX && Y == FViewY) return;
  FViewX = X;
  FViewY = Y;
  Invalidate();
  if (BarOn(sbHorizontal)) SetScrollPos(sbHorizontal, FViewX, true);
  if (BarOn(sbVertical)) SetScrollPos(sbVertical, FViewY, true);
}

void TVexoraMView::SetViewX(int X) { MoveView(X, FViewY); }
void TVexoraMView::SetViewY(int Y) { MoveView(FViewX, Y); }
void TVexoraMView::SetViewXY(int X, int Y) { MoveView(X, Y); }

void TVexoraMView::UnLockPaint() {
  if (FLockCount > 0) --FLockCount;
  if (FLockCount == 0) Update();
}

void TVexoraMView::NPUnLockPaint() {
  if (FLockCount > 0) --FLockCount;
  // No repaint, but the layout of the batch is made now.
  if (FLockCount == 0 && FUpdateWanted) {
    FUpdateWanted = false;
    // The scroll bars, the change event and the repaint are left to the caller, who follows with
    // Update.
    Layout();
  }
}

int TVexoraMView::GetLastOp() {
  // Reading clears the operation, so it is handled once; FLastOpIdx is kept and can still be read.
  int r = FLastOp;
  FLastOp = 0;
  return r;
}

// ------------------------------------------------------------ playing

void TVexoraMView::ArmTimer(int Ms) {
  FPlayTimer->SetEnabled(false);
  FPlayTimer->SetInterval(Ms);
  FPlayTimer->SetEnabled(true);
}

void TVexoraMView::PlayTick(TObject*) { PlayFrame(); }

void TVexoraMView::SetPlaying(bool Value) {
  if (Value == FPlaying) return;
  if (Value) {
    FSavedMode = FDisplayMode;
    // DeselectNU clears FSelected, and SetPlaying(false) needs the old value to select it again.
    FSavedSelected = FSelected;
    DeselectNU();
    FPlaying = true;
    PlayFrame();
  } else {
    FPlayTimer->SetEnabled(false);
    FPlaying = false;
    TVXMDisplayMode m = FSavedMode;
    FDisplayMode = m;
    Update();
    // Has to follow FPlaying = false, as the selection is frozen while playing. A saved -1 selects
    // nothing.
    SetSelectedItem(FSavedSelected);
  }
}

void TVexoraMView::SetVisibleFrame(int Index) {
  // Kept unchecked; PaintTo and PlayFrame bring it into range when they use it.
  FVisibleFrame = Index;
  Invalidate();
}

void TVexoraMView::PlayFrame() {
  if (FInFrame || HasState(csDestroying)) return;
  // Painting runs handlers that could come back here; the flag stops a second frame from starting
  // inside the first.
  FInFrame = true;
  FPlayTimer->SetEnabled(false);
  if (FPlaying) {
    if (FDisplayMode != mdSingle) {
      FDisplayMode = mdSingle;
      Update();
    }
    const int n = GetImageCount();
    if (FVisibleFrame > n - 1) FVisibleFrame = n - 1;
    if (FVisibleFrame < 0) FVisibleFrame = 0;
    if (n == 0) {
      FInFrame = false;
      return;
    }
    if (HandleAllocated() && FLockCount == 0 && Parent()) {
      // Drawn at once rather than by Invalidate, so the frame is drawn before its delay starts.
      PaintTo(Canvas());
      ++gWindowSerial;
    }
    const int shown = FVisibleFrame;
    const int delay = FImages[static_cast<size_t>(shown)]->Delay;
    if (shown == n - 1) {
      FVisibleFrame = 0;
      CallBitmapChangeEvents();
      if (!FPlayLoop) {
        // Playing ends on the last frame; mode and selection stay as they are.
        FPlaying = false;
        FInFrame = false;
        return;
      }
    } else {
      ++FVisibleFrame;
    }
    // Each frame sets the timer for its own delay; delays under 10 ms are raised to 10.
    ArmTimer(std::max(delay, 10));
  }
  FInFrame = false;
}

// ------------------------------------------------------------ painting

void TVexoraMView::DrawCell(TCanvas* C, int Index, int L, int T) {
  TImage& im = *FImages[static_cast<size_t>(Index)];
  // Gaps taller than the cell make this 0 or less; FitInto then gives no size and the cell is only
  // filled.
  const int boxH = FThumbHeight - FBottomGap - FUpperGap;
  TRect cell{L, T, L + FThumbWidth, T + FThumbHeight};
  C->Brush()->SetStyle(bsSolid);
  C->Brush()->SetColor(im.Background);
  int iw = 0, ih = 0;
  TDibView dv;
  const uint8_t* locked = nullptr;
  TBitmapInfoHeader bh;
  std::array<uint8_t, 48> info{};
  if (im.Bitmap && !im.Bitmap->Empty()) {
    iw = im.Bitmap->Width();
    ih = im.Bitmap->Height();
    // The bitmap is drawn as it is: a header in front of its own rows, which
    // are stored top row first (a negative height).
    InitializeBitmapInfoHeader(im.Bitmap.get(), bh, 0);
    bh.biHeight = -bh.biHeight;
    std::memcpy(info.data(), &bh, 40);
    // The second palette entry is white; the first stays 0, black. They follow the 40-byte header
    // and only count for 1-bit pictures.
    info[44] = info[45] = info[46] = 255;
    dv.Info = info.data();
    dv.InfoSize = im.Bitmap->PixelFormat() == pf1bit ? 48 : 40;
    dv.Bits = im.Bitmap->Bits();
    dv.BitsSize = im.Bitmap->ByteSize();
  } else if (im.Dib) {
    locked = static_cast<const uint8_t*>(GlobalLock(im.Dib));
    if (ViewDib(im.Dib, locked, dv)) {
      iw = dv.Width;
      ih = dv.Height;
    }
  }
  int dw = 0, dh = 0;
  FitInto(iw, ih, FThumbWidth, boxH, dw, dh);
  if (dw > 0 && dh > 0) {
    int x = L + (FThumbWidth - dw) / 2;
    int y = T + FUpperGap + (boxH - dh) / 2;
    try {
      DrawDibDraw(FDrawCtx, *C, x, y, dw, dh, dv.Info, dv.InfoSize, dv.Bits, dv.BitsSize, 0, 0, iw, ih);
    } catch (...) {
    }
    // The four parts of the cell around the picture.
    C->FillRect(TRect{L, T, L + FThumbWidth, y});
    C->FillRect(TRect{L, y + dh, L + FThumbWidth, T + FThumbHeight});
    C->FillRect(TRect{L, y, x, y + dh});
    C->FillRect(TRect{x + dw, y, L + FThumbWidth, y + dh});
  } else {
    C->FillRect(cell);
  }
  if (locked) GlobalUnlock(im.Dib);
  // Comes after the unlock, as the handler may store or delete this picture. It draws before the
  // cell is clipped out, so its marks stay.
  if (OnImageDraw) OnImageDraw(this, Index, L, T, C);
  if (Index == FSelected && FVisibleSelection) {
    const int w = Focused() ? std::max(FSelectionWidth, 0) : 1;
    C->Brush()->SetStyle(bsSolid);
    C->Brush()->SetColor(FSelectionColor);
    // The frames grow outwards by one pixel each into the border, so the picture is not covered.
    // Without focus the width is 1.
    for (int d = 1; d <= w; ++d) C->FrameRect(TRect{L - d, T - d, L + FThumbWidth + d, T + FThumbHeight + d});
    C->ExcludeClipRect(TRect{L - w, T - w, L + FThumbWidth + w, T + FThumbHeight + w});
  } else {
    // Closes the cell to later drawing, so the background fill that ends PaintTo does not wipe it.
    C->ExcludeClipRect(cell);
  }
}

void TVexoraMView::PaintTo(TCanvas* C) {
  if (!C) return;
  // While this is set, UpdateNow only notes the request, which is met at the end.
  FPainting = true;
  {
    TCanvasSaver keep(*C);
    const int count = GetImageCount();
    const int cw = ClientWidth(), ch = ClientHeight();
    const bool single = FDisplayMode == mdSingle || FPlaying;
    const int n = FDisplayMode == mdSingle && count > 0 ? 1 : count;
    int first = 0;
    if (single && count > 0) first = std::clamp(FVisibleFrame, 0, count - 1);
    for (int k = 0; k < n; ++k) {
      const int i = (first + k) % count;
      if (n > 1 && OnDrawProgress) OnDrawProgress(this, Trunc(k / static_cast<double>(n) * 100), i);
      if (!Valid(i)) break;  // a handler emptied the list
      TImage* im = FImages[static_cast<size_t>(i)].get();
      const int64_t l = static_cast<int64_t>(im->X) - FViewX, t = static_cast<int64_t>(im->Y) - FViewY;
      const bool visible = l < cw && t < ch && l + FThumbWidth > 0 && t + FThumbHeight > 0;
      if (visible) {
        // Pictures are fetched here, on first sight. Leaving the view clears Tried, so a failed
        // one gets another chance when it comes back.
        if (!im->Bitmap && !im->Dib && !im->Tried) {
          Obtain(i);
          if (!Valid(i) || FImages[static_cast<size_t>(i)].get() != im) break;
        }
        DrawCell(C, i, static_cast<int>(l), static_cast<int>(t));
      } else {
        im->Tried = false;
      }
      // Pixels given through SetImage without an ID or file name are the only copy and are not
      // dropped here; nor is a picture in use.
      if (!visible && i != FSelected && im->Dib && (im->ID >= 0 || !im->FileName.empty()) && im->UseCount == 0) {
        // Out of view and obtainable again: only what is visible stays held.
        GlobalFree(im->Dib);
        im->Dib = 0;
      }
    }
    // One frame at a time: the frames not shown are out of view too, so a
    // long virtual animation holds only the frame on screen.
    if (n == 1 && GetImageCount() > 1)
      for (int i = 0; i < GetImageCount(); ++i) {
        TImage* im = FImages[static_cast<size_t>(i)].get();
        if (i != first && i != FSelected && im->Dib && (im->ID >= 0 || !im->FileName.empty()) && im->UseCount == 0) {
          GlobalFree(im->Dib);
          im->Dib = 0;
        }
      }
    C->Brush()->SetStyle(bsSolid);
    C->Brush()->SetColor(Background());
    // The cells are clipped out by now, so this fills only the borders and the space after the
    // last cell, without flicker.
    C->FillRect(TRect{0, 0, cw, ch});
    if (n > 1 && OnDrawProgress) OnDrawProgress(this, 100, 0);
  }
  // Cleared before Update, which would otherwise only note the request again.
  FPainting = false;
  if (FUpdateWanted) {
    FUpdateWanted = false;
    Update();
  }
}

void TVexoraMView::Paint() {
  if (!HandleAllocated()) return;
  if (FLockCount > 0) return;
  PaintTo(Canvas());
  ++gWindowSerial;
}

// ------------------------------------------------------------ messages

void TVexoraMView::ScrollMessage(TScrollBarKind Bar, int Code, int Pos) {
  bool h = Bar == sbHorizontal;
  // A line is one pixel and a page one cell without its border; MoveView keeps the result in
  // range.
  int v = h ? FViewX : FViewY, page = h ? FThumbWidth : FThumbHeight;
  switch (Code) {
    case scLineUp: v -= 1; break;
    case scLineDown: v += 1; break;
    case scPageUp: v -= page; break;
    case scPageDown: v += page; break;
    case scTrack: v = Pos; break;
    case scTop: v = 0; break;
    case scBottom: {
      int mx, my;
      GetMaxViewXY(mx, my);
      v = h ? mx : my;
      break;
    }
    default: return;
  }
  if (h) SetViewX(v);
  else SetViewY(v);
}

void TVexoraMView::WndProc(TMessage& M) {
  switch (M.Msg) {
    case wmEraseBkgnd:
      M.Result = 1;  // painting covers the whole client area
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
      if (DrawDibRealize(FDrawCtx, *Canvas(), true) > 0) Invalidate();
      M.Result = 1;
      return;
    default:
      TVXView::WndProc(M);
  }
}

void TVexoraMView::MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) {
  TVXView::MouseDown(Button, Shift, X, Y);
  if (CanFocus()) SetFocus();
  FPressed = true;
  FPressX = X;
  FPressY = Y;
  // With the view at 40 and a press at X = 100, moving to 70 gives 40 + 100 - 70 = 70: the
  // pictures follow the pointer. Measuring from the press keeps limits met at the edges from
  // adding up.
  FPressViewX = FViewX;
  FPressViewY = FViewY;
}

void TVexoraMView::MouseMove(TShiftState Shift, int X, int Y) {
  TVXView::MouseMove(Shift, X, Y);
  if (FPressed && (Shift & (ssLeft | ssRight | ssMiddle)) && (FMouseInteract & MMI(mmiScroll)))
    SetViewXY(FPressViewX + FPressX - X, FPressViewY + FPressY - Y);
}

void TVexoraMView::MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y) {
  TVXView::MouseUp(Button, Shift, X, Y);
  bool pressed = FPressed;
  FPressed = false;
  if (!pressed || FPlaying) return;
  if (FMouseInteract & MMI(mmiSelect)) {
    int i = ImageAtPos(X, Y);
    if (i >= 0) {
      SetSelectedItemNU(i);
      if (FVisibleSelection) Update();
      if (OnImageSelect) OnImageSelect(this, i);
      CallBitmapChangeEvents();
    }
  }
  if (FMouseInteract & MMI(mmiScroll)) SetViewXY(FPressViewX + FPressX - X, FPressViewY + FPressY - Y);
}

void TVexoraMView::KeyDown(int& Key, TShiftState Shift) {
  TVXView::KeyDown(Key, Shift);
  // Without mkiMoveSelected the keys are the application's alone.
  if (FPlaying || !(FKeyInteract & (1u << mkiMoveSelected))) return;
  TVXSeek s;
  switch (Key) {
    case VK_PRIOR: s = iskPagUp; break;
    case VK_NEXT: s = iskPagDown; break;
    case VK_END: s = iskLast; break;
    case VK_HOME: s = iskFirst; break;
    case VK_LEFT: s = iskLeft; break;
    case VK_UP: s = iskUp; break;
    case VK_RIGHT: s = iskRight; break;
    case VK_DOWN: s = iskDown; break;
    default: return;
  }
  SelectSeek(s);
  Update();
}

// ------------------------------------------------------------ accessors

int TVexoraMView::GetImageWidth(int i) const {
  if (!Valid(i)) return 0;
  const TImage& im = *FImages[static_cast<size_t>(i)];
  // The size is that of the stored pixels, so of the thumbnail when one is stored, and 0 for a
  // picture not fetched yet.
  if (im.Dib) {
    TDibView v;
    const uint8_t* p = static_cast<const uint8_t*>(GlobalLock(im.Dib));
    int w = ViewDib(im.Dib, p, v) ? v.Width : 0;
    GlobalUnlock(im.Dib);
    return w;
  }
  return im.Bitmap ? im.Bitmap->Width() : 0;
}

int TVexoraMView::GetImageHeight(int i) const {
  if (!Valid(i)) return 0;
  const TImage& im = *FImages[static_cast<size_t>(i)];
  if (im.Dib) {
    TDibView v;
    const uint8_t* p = static_cast<const uint8_t*>(GlobalLock(im.Dib));
    int h = ViewDib(im.Dib, p, v) ? v.Height : 0;
    GlobalUnlock(im.Dib);
    return h;
  }
  return im.Bitmap ? im.Bitmap->Height() : 0;
}

int TVexoraMView::GetImageX(int i) const { return Valid(i) ? FImages[static_cast<size_t>(i)]->X : 0; }
int TVexoraMView::GetImageY(int i) const { return Valid(i) ? FImages[static_cast<size_t>(i)]->Y : 0; }
int TVexoraMView::GetImageRow(int i) const { return Valid(i) ? FImages[static_cast<size_t>(i)]->Row : 0; }
int TVexoraMView::GetImageCol(int i) const { return Valid(i) ? FImages[static_cast<size_t>(i)]->Col : 0; }
// Also 0 while the picture is held as a bitmap, as the selected one is. The handle stays the
// view's.
HGLOBAL TVexoraMView::GetBitmapInfo(int i) const { return Valid(i) ? FImages[static_cast<size_t>(i)]->Dib : 0; }
int TVexoraMView::GetImageUseCount(int i) const { return Valid(i) ? FImages[static_cast<size_t>(i)]->UseCount : 0; }

std::string TVexoraMView::GetImageFileName(int i) const {
  return Valid(i) ? FImages[static_cast<size_t>(i)]->FileName : std::string();
}
void TVexoraMView::SetImageFileName(int i, const std::string& Name) {
  if (!Valid(i)) return;
  FImages[static_cast<size_t>(i)]->FileName = Name;
  // An ID and a file name exclude each other. Pixels already held stay until PaintTo drops them;
  // clearing Tried allows a new fetch.
  FImages[static_cast<size_t>(i)]->ID = -1;
  FImages[static_cast<size_t>(i)]->Tried = false;
}
int TVexoraMView::GetImageID(int i) const { return Valid(i) ? FImages[static_cast<size_t>(i)]->ID : -1; }
void TVexoraMView::SetImageID(int i, int ID) {
  if (!Valid(i)) return;
  FImages[static_cast<size_t>(i)]->ID = ID;
  FImages[static_cast<size_t>(i)]->FileName.clear();
  FImages[static_cast<size_t>(i)]->Tried = false;
}
TColor TVexoraMView::GetImageBackground(int i) const {
  return Valid(i) ? FImages[static_cast<size_t>(i)]->Background : 0;
}
void TVexoraMView::SetImageBackground(int i, TColor Color) {
  if (!Valid(i)) return;
  FImages[static_cast<size_t>(i)]->Background = Color;
  Update();
}
int TVexoraMView::GetImageDelayTime(int i) const { return Valid(i) ? FImages[static_cast<size_t>(i)]->Delay : 0; }
void TVexoraMView::SetImageDelayTime(int i, int Ms) {
  // No refresh is needed: PlayFrame reads the delay when it shows the frame.
  if (Valid(i)) FImages[static_cast<size_t>(i)]->Delay = Ms;
}

}  // namespace vx
