// The multi-image view on the headless backend: grid geometry, where a
// picture is drawn in its cell, selection by keys and mouse, deleting,
// playing with the test clock, and pictures fetched only when visible.
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "views/ViewFixture.h"
#include <vexora/io/VexoraIO.h>
#include <vexora/multi/VexoraMView.h>

using namespace vx;
using namespace vxtest;
namespace fs = std::filesystem;

namespace {

class MView : public HeadlessForm {
 protected:
  TVexoraMView* Make(int w, int h) {
    auto* v = new TVexoraMView(form);
    v->SetBorderStyle(bsNone);
    v->SetParent(form);
    v->SetBounds(0, 0, w, h);
    Pump();
    return v;
  }
  static void Solid(TBitmap& b, int w, int h, TColor c) {
    b.SetPixelFormat(pf24bit);
    b.SetSize(w, h);
    b.Fill(c);
  }
  // Adds n pictures of one colour.
  static void Fill(TVexoraMView* v, int n, int w = 10, int h = 10, TColor c = clRed) {
    TBitmap b;
    Solid(b, w, h, c);
    for (int i = 0; i < n; ++i) v->SetImage(v->AppendImage(), &b);
  }
  // Bounding box of the client pixels of colour c inside a rectangle.
  static TRect Box(TVexoraMView* v, TColor c, const TRect& In) {
    TRect r{INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN};
    for (int y = In.Top; y < In.Bottom; ++y)
      for (int x = In.Left; x < In.Right; ++x)
        if (v->ClientPixel(x, y) == c) {
          r.Left = std::min(r.Left, x);
          r.Top = std::min(r.Top, y);
          r.Right = std::max(r.Right, x + 1);
          r.Bottom = std::max(r.Bottom, y + 1);
        }
    return r;
  }
};

}  // namespace

TEST_F(MView, GridGeometry) {
  TVexoraMView* v = Make(200, 150);
  v->SetGridWidth(3);
  v->SetThumbWidth(100);
  v->SetThumbHeight(80);
  Fill(v, 7);
  const struct {
    int i, x, y, row, col;
  } cells[] = {{0, 4, 4, 0, 0}, {2, 212, 4, 0, 2}, {3, 4, 88, 1, 0}, {4, 108, 88, 1, 1}, {6, 4, 172, 2, 0}};
  for (const auto& c : cells) {
    EXPECT_EQ(v->GetImageX(c.i), c.x) << c.i;
    EXPECT_EQ(v->GetImageY(c.i), c.y) << c.i;
    EXPECT_EQ(v->GetImageRow(c.i), c.row) << c.i;
    EXPECT_EQ(v->GetImageCol(c.i), c.col) << c.i;
  }
  EXPECT_EQ(v->ExtentX(), 316);
  EXPECT_EQ(v->ExtentY(), 256);
  int mx, my;
  v->GetMaxViewXY(mx, my);
  EXPECT_EQ(mx, 116);
  EXPECT_EQ(my, 106);
  // The view position is limited to that.
  v->SetViewXY(500, -3);
  EXPECT_EQ(v->ViewX(), 116);
  EXPECT_EQ(v->ViewY(), 0);
  EXPECT_EQ(v->ImageAtPos(108 - 116, 88), 4);
  EXPECT_EQ(v->ImageAtPos(107 - 116, 88), -1);  // the border between cells
  EXPECT_EQ(v->ImageAtPos(311 - 116, 167), 5);
  EXPECT_EQ(v->ImageAtPos(311 - 116, 168), -1);

  // One row, and as many columns as fit.
  const struct {
    int grid, clientW, count, cols, extentX;
  } modes[] = {{0, 200, 10, 10, 10 * 104 + 4}, {-1, 330, 7, 3, 316}, {-1, 100, 3, 3, 316}};
  for (const auto& m : modes) {
    v->SetThumbHeight(100);
    v->SetBounds(0, 0, m.clientW, 150);
    v->SetGridWidth(m.grid);
    v->Clear();
    Fill(v, m.count);
    EXPECT_EQ(v->ExtentX(), m.extentX) << m.grid << " " << m.clientW;
    EXPECT_EQ(v->GetImageCol(m.count - 1), (m.count - 1) % m.cols) << m.grid;
  }
  // Single mode stacks every picture in the first cell.
  v->SetDisplayMode(mdSingle);
  EXPECT_EQ(v->GetImageX(2), 4);
  EXPECT_EQ(v->ExtentX(), 108);
}

TEST_F(MView, PictureIsFittedIntoItsCell) {
  TVexoraMView* v = Make(300, 200);
  v->SetHorizBorder(0);
  v->SetVertBorder(0);
  v->SetVisibleSelection(false);
  v->SetBackGround(clBlue);
  const struct {
    int w, h, upper, bottom;
    TRect drawn;  // in the 100 x 100 cell at (0, 0)
  } cases[] = {
      {200, 400, 10, 0, {27, 10, 72, 100}},  // 45 x 90 under the upper gap
      {400, 200, 0, 0, {0, 25, 100, 75}},
      {50, 50, 0, 0, {0, 0, 100, 100}},  // enlarged
      {1000, 5, 0, 0, {0, 49, 100, 50}},  // truncates to 0 rows: one is kept
      {7, 3000, 0, 20, {49, 0, 50, 80}},
  };
  for (const auto& c : cases) {
    v->Clear();
    v->SetUpperGap(c.upper);
    v->SetBottomGap(c.bottom);
    TBitmap b;
    Solid(b, c.w, c.h, clRed);
    int i = v->AppendImage();
    v->SetImageBackground(i, clLime);
    v->SetImage(i, &b);
    Pump();
    TRect r = Box(v, clRed, TRect{0, 0, 100, 100});
    EXPECT_EQ(r.Left, c.drawn.Left) << c.w << "x" << c.h;
    EXPECT_EQ(r.Top, c.drawn.Top) << c.w << "x" << c.h;
    EXPECT_EQ(r.Right, c.drawn.Right) << c.w << "x" << c.h;
    EXPECT_EQ(r.Bottom, c.drawn.Bottom) << c.w << "x" << c.h;
    // Around the picture the cell shows the picture's background, outside it the view's.
    if (c.drawn.Top > 0) {
      EXPECT_EQ(v->ClientPixel(50, 0), clLime);
    }
    EXPECT_EQ(v->ClientPixel(150, 50), clBlue);
  }
}

TEST_F(MView, SelectionFrameAndMouse) {
  TVexoraMView* v = Make(330, 120);
  v->SetGridWidth(-1);
  v->SetBackGround(clBlue);
  Fill(v, 3);
  std::vector<int> selected;
  struct Rec {
    std::vector<int>* s;
    void On(TObject*, int i) { s->push_back(i); }
  } rec{&selected};
  v->OnImageSelect = TVXImageSelectEvent(&rec, &Rec::On);
  Click(v, 150, 50);  // image 1 at x 108 .. 207
  EXPECT_EQ(v->SelectedImage(), 1);
  ASSERT_EQ(selected, std::vector<int>{1});
  Pump();
  // Focused: three frames in the selection colour just outside the cell.
  EXPECT_TRUE(v->Focused());
  for (int d = 1; d <= 3; ++d) EXPECT_EQ(v->ClientPixel(108 - d, 50), clRed) << d;
  EXPECT_EQ(v->ClientPixel(108 - 4, 50), clBlue);
  // Each visible cell is drawn once a paint, reported with its place.
  std::vector<std::pair<int, int>> drawn;
  struct Draw {
    std::vector<std::pair<int, int>>* d;
    void On(TObject*, int i, int l, int, TCanvas*) { d->push_back({i, l}); }
  } draw{&drawn};
  v->OnImageDraw = TVXImageDrawEvent(&draw, &Draw::On);
  v->Invalidate();
  Pump();
  EXPECT_EQ(drawn, (std::vector<std::pair<int, int>>{{0, 4}, {1, 108}, {2, 212}}));
  Click(v, 2, 2);  // a border: nothing there
  EXPECT_EQ(v->SelectedImage(), 1);
  EXPECT_EQ(selected.size(), 1u);
}

TEST_F(MView, KeysMoveTheSelection) {
  TVexoraMView* v = Make(320, 200);
  v->SetGridWidth(3);
  v->SetThumbHeight(80);
  Fill(v, 20);
  EXPECT_EQ(v->Columns(), 3);
  EXPECT_EQ(v->PageRows(), 2);
  v->SetSelectedItem(1);
  form->SetActiveControl(v);
  const struct {
    int key, expect;
  } steps[] = {{VK_NEXT, 7},  {VK_NEXT, 13}, {VK_DOWN, 16}, {VK_DOWN, 19}, {VK_DOWN, 19}, {VK_LEFT, 18},
               {VK_PRIOR, 12}, {VK_UP, 9},    {VK_HOME, 0},  {VK_UP, 0},    {VK_END, 19},  {VK_RIGHT, 19}};
  for (const auto& s : steps) {
    Key(s.key);
    EXPECT_EQ(v->SelectedImage(), s.expect) << s.key;
    // The new selection is scrolled into view.
    EXPECT_EQ(v->GetImageVisibility(s.expect), 2) << s.key;
  }
  // Without mkiMoveSelected the keys are left to the application.
  v->SetKeyInteract(0);
  Key(VK_HOME);
  EXPECT_EQ(v->SelectedImage(), 19);
}

TEST_F(MView, ScrollBarsAndScrollMessages) {
  TVexoraMView* v = Make(320, 200);
  v->SetGridWidth(-1);
  Fill(v, 20);
  v->SetScrollBars(ssVertical);
  // The bar takes its width from the client: (304 - 4) div 104 = 2 columns.
  EXPECT_EQ(v->ClientWidth(), 320 - kScrollBarSize);
  EXPECT_EQ(v->Columns(), 2);
  int mx, my;
  v->GetMaxViewXY(mx, my);
  EXPECT_EQ(my, 4 + 10 * 104 - 200);
  const struct {
    TScrollCode code;
    int pos, expect;
  } steps[] = {{scLineDown, 0, 1}, {scPageDown, 0, 101}, {scTrack, 500, 500}, {scBottom, 0, 844},
               {scPageDown, 0, 844}, {scLineUp, 0, 843}, {scTop, 0, 0}};
  for (const auto& s : steps) {
    Scroll(v, sbVertical, s.code, s.pos);
    EXPECT_EQ(v->ViewY(), s.expect) << s.code;
  }
  EXPECT_EQ(v->GetImageVisibility(0), 2);
  Scroll(v, sbVertical, scTrack, 50);  // row 0 cut at the top
  EXPECT_EQ(v->GetImageVisibility(0), 1);
  EXPECT_EQ(v->GetImageVisibility(19), 0);
  // Fewer pictures: nothing to scroll, the bar goes, and the position pulled
  // back is reported.
  std::vector<int> changes;
  struct Rec {
    std::vector<int>* c;
    void On(TObject*, int change) { c->push_back(change); }
  } rec{&changes};
  v->OnViewChange = TViewChangeEvent(&rec, &Rec::On);
  while (v->GetImageCount() > 2) v->DeleteImage(0);
  EXPECT_EQ(v->ClientWidth(), 320);
  EXPECT_EQ(v->ViewY(), 0);
  ASSERT_FALSE(changes.empty());
  EXPECT_EQ(changes[0], 0);
}

TEST_F(MView, DeletingMovesTheSelection) {
  TVexoraMView* v = Make(200, 150);
  const struct {
    int count, selected, deleted, expect;
  } cases[] = {{5, 4, 4, 3}, {5, 3, 1, 2}, {5, 2, 2, 2}, {5, 1, 3, 1}, {1, 0, 0, -1}};
  for (const auto& c : cases) {
    v->Clear();
    Fill(v, c.count);
    v->SetSelectedItem(c.selected);
    EXPECT_TRUE(v->DeleteImage(c.deleted));
    EXPECT_EQ(v->SelectedImage(), c.expect) << c.selected << " " << c.deleted;
    EXPECT_EQ(v->GetLastOp(), 2);
    EXPECT_EQ(v->GetLastOpIdx(), c.deleted);
    EXPECT_EQ(v->GetLastOp(), 0);
    // The selection is the one picture in use and the bitmap attached components see.
    if (c.expect >= 0) {
      EXPECT_EQ(v->GetImageUseCount(c.expect), 1);
      EXPECT_NE(v->GetFBitmap(), nullptr);
    } else {
      EXPECT_EQ(v->GetFBitmap(), nullptr);
    }
  }
  EXPECT_FALSE(v->DeleteImage(5));
}

TEST_F(MView, StoredAsPackedBlocksAndThumbnails) {
  TVexoraMView* v = Make(200, 150);
  size_t before = GlobalBlocksAlive();
  TBitmap b;
  Solid(b, 400, 200, clRed);
  v->SetStoreType(vxtThumb);
  int i = v->AppendImage();
  v->SetImage(i, &b);
  EXPECT_EQ(v->GetImageWidth(i), 100);
  EXPECT_EQ(v->GetImageHeight(i), 50);
  // Selected: a bitmap in use and no block; deselected: a block only.
  EXPECT_EQ(v->GetBitmapInfo(i), 0u);
  v->Deselect();
  EXPECT_NE(v->GetBitmapInfo(i), 0u);
  EXPECT_EQ(GlobalBlocksAlive(), before + 1);
  TBitmap* got = v->GetBitmap(i);
  ASSERT_NE(got, nullptr);
  EXPECT_EQ(v->GetBitmap(i), got);
  EXPECT_EQ(got->GetPixel(50, 25), clRed);
  v->ReleaseBitmap(i);
  EXPECT_EQ(v->GetBitmapInfo(i), 0u);
  v->ReleaseBitmap(i);
  EXPECT_NE(v->GetBitmapInfo(i), 0u);
  v->SetImageRect(i, &b, 10, 20, 409, 29);  // limited to the bitmap, full size
  EXPECT_EQ(v->GetImageWidth(i), 390);
  EXPECT_EQ(v->GetImageHeight(i), 10);
  // A 1-bit picture keeps its format as a thumbnail.
  TBitmap mono(300, 30, pf1bit);
  mono.Fill(clWhite);
  v->SetImage(i, &mono);
  TBitmap* m = v->GetBitmap(i);
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->PixelFormat(), pf1bit);
  EXPECT_EQ(m->Width(), 100);
  EXPECT_EQ(m->Height(), 10);
  EXPECT_EQ(m->GetPixel(50, 5), clWhite);
  v->ReleaseBitmap(i);
  v->Clear();
  EXPECT_EQ(GlobalBlocksAlive(), before);
  // Neutral reads and ignored writes out of range.
  EXPECT_EQ(v->GetImageID(3), -1);
  EXPECT_EQ(v->GetImageFileName(-1), "");
  v->SetImageDelayTime(9, 5);
  EXPECT_EQ(v->GetImageVisibility(0), 0);
}

TEST_F(MView, PlaysWithTheDelays) {
  TVexoraMView* v = Make(200, 150);
  Fill(v, 3);
  const int delays[] = {0, 50, 200};
  for (int i = 0; i < 3; ++i) v->SetImageDelayTime(i, delays[i]);
  v->SetSelectedItem(1);
  v->SetPlaying(true);
  EXPECT_EQ(v->SelectedImage(), -1);
  EXPECT_EQ(v->DisplayMode(), mdSingle);
  // Frame 0 is shown; the timer waits its delay (at least 10 ms).
  const struct {
    int interval, nextFrame;
  } ticks[] = {{10, 1}, {50, 2}, {200, 0}, {10, 1}};
  for (const auto& t : ticks) {
    EXPECT_EQ(v->PlayTimer()->Interval(), t.interval);
    EXPECT_EQ(v->VisibleFrame(), t.nextFrame);
    Tick(t.interval - 1);
    EXPECT_EQ(v->VisibleFrame(), t.nextFrame);  // not yet
    Tick(1);
  }
  // A mode written while playing applies when playing stops.
  v->SetDisplayMode(mdGrid);
  EXPECT_EQ(v->DisplayMode(), mdSingle);
  v->SetPlaying(false);
  EXPECT_EQ(v->DisplayMode(), mdGrid);
  EXPECT_EQ(v->SelectedImage(), 1);

  // Without looping, playing ends after the last frame.
  v->SetPlayLoop(false);
  v->SetVisibleFrame(0);
  v->SetPlaying(true);
  Tick(10);
  EXPECT_TRUE(v->Playing());
  Tick(50);  // the last frame is shown and stays
  EXPECT_FALSE(v->Playing());
  EXPECT_FALSE(v->PlayTimer()->Enabled());

  // Delays 0 and 30 ms give timers of 10 and 30 ms; an empty list stops at once.
  v->SetPlayLoop(true);
  v->Clear();
  Fill(v, 2);
  v->SetImageDelayTime(1, 30);
  v->SetPlaying(true);
  EXPECT_EQ(v->PlayTimer()->Interval(), 10);
  Tick(10);
  EXPECT_EQ(v->PlayTimer()->Interval(), 30);
  v->SetPlaying(false);
  v->Clear();
  v->SetPlaying(true);
  EXPECT_FALSE(v->PlayTimer()->Enabled());
  v->SetPlaying(false);
}

TEST_F(MView, PicturesByIDAreRequestedWhenVisible) {
  TVexoraMView* v = Make(316, 108);  // three cells of a single row
  struct Req {
    std::vector<int> ids;
    TBitmap pic{20, 20};
    TVexoraMView* view = nullptr;
    bool nested = false, inPaint = false;
    void On(TObject*, int ID, TBitmap*& B) {
      ids.push_back(ID);
      pic.Fill(clRed);
      B = ID == 99 ? nullptr : &pic;
      // A handler that asks for a repaint while the view paints.
      view->Update();
    }
    void Progress(TObject*, int per, int) {
      if (per == 100) inPaint = false;
      else if (per == 0 && inPaint) nested = true;
      else if (per == 0) inPaint = true;
    }
  } req;
  req.view = v;
  v->OnImageIDRequest = TVXImageIDRequestEvent(&req, &Req::On);
  v->OnDrawProgress = TVXMProgressEvent(&req, &Req::Progress);
  for (int i = 0; i < 10; ++i) {
    v->AppendImage();
    v->SetImageID(i, i == 1 ? 99 : 10 + i);
  }
  v->Deselect();
  Pump();
  EXPECT_EQ(req.ids, (std::vector<int>{10, 99, 12}));
  EXPECT_FALSE(req.nested);
  req.ids.clear();
  Pump();
  EXPECT_TRUE(req.ids.empty());  // the stored pictures are drawn
  v->SetViewX(10 * 104);
  Pump();
  EXPECT_EQ(req.ids, (std::vector<int>{17, 18, 19}));
  EXPECT_EQ(v->GetBitmapInfo(0), 0u);  // dropped out of view
  req.ids.clear();
  v->SetViewX(0);
  Pump();
  EXPECT_EQ(req.ids, (std::vector<int>{10, 99, 12}));
  EXPECT_FALSE(req.nested);

  // One frame at a time: only the frame shown is held.
  v->SetDisplayMode(mdSingle);
  for (int f : {3, 4, 5, 9, 0}) {
    req.ids.clear();
    v->SetVisibleFrame(f);
    Pump();
    EXPECT_EQ(req.ids, std::vector<int>{10 + f}) << f;
    int held = 0;
    for (int i = 0; i < 10; ++i) held += v->GetBitmapInfo(i) != 0;
    EXPECT_EQ(held, 1) << f;
  }
}

TEST_F(MView, FilePicturesLoadOnlyWhenVisible) {
  fs::path dir = fs::temp_directory_path() / ("vx_mview_" + std::to_string(::getpid()));
  fs::create_directories(dir);
  TBitmap b;
  TVexoraIO io;
  io.SetAttachedBitmap(&b);
  std::vector<std::string> names;
  for (int i = 0; i < 20; ++i) {
    Solid(b, 30 + i, 20, RGBc(i * 10, 0, 0));
    names.push_back((dir / ("p" + std::to_string(i) + ".bmp")).string());
    io.SaveToFile(names.back());
  }
  TVexoraMView* v = Make(316, 108);
  v->SetStoreType(vxtThumb);
  for (int i = 0; i < 20; ++i) v->SetImageFileName(v->AppendImage(), names[static_cast<size_t>(i)]);
  v->Deselect();
  Pump();
  int loaded = 0;
  for (int i = 0; i < 20; ++i) loaded += v->GetBitmapInfo(i) != 0;
  EXPECT_EQ(loaded, 3);
  for (int i = 0; i < 3; ++i) EXPECT_NE(v->GetBitmapInfo(i), 0u) << i;
  EXPECT_EQ(v->GetImageWidth(2), 100);  // a thumbnail of the 32 x 20 picture
  EXPECT_EQ(v->GetImageHeight(2), 62);
  fs::remove_all(dir);
}
