/*
 * Checks what TVexoraProc does around every operation: limiting it to the selection, saving one
 * undo state, notifying the view and following its attachment. Lists of named operations run
 * through the same checks, each on a fresh random picture compared with a copy made beforehand.
 * FakeView supplies polygons, counts notifications and records listeners; plain bitmaps and small
 * image components cover the other kinds of attachment. Further tests cover cropping, clearing and
 * changes of colour depth.
 */
#include <functional>

#include "FakeView.h"
#include "ProcTestUtil.h"
#include <vexora/proc/VexoraProc.h>

using namespace vx;
using namespace vxt;

namespace {

// The name goes into failure messages, since one loop runs many operations.
struct Op {
  const char* name;
  std::function<void(TVexoraProc&)> run;
};

// Every region-aware operation, with arguments that change pixels.
std::vector<Op> RegionOps() {
  // Static because the Merge entry uses it after this function has returned, and a static needs no
  // capture.
  static TBitmap other(3, 2);
  other.Fill(RGB2TColor(10, 200, 30));
  return {
      {"HSLvar", [](TVexoraProc& p) { p.HSLvar(40, 20, 10); }},
      {"HSVvar", [](TVexoraProc& p) { p.HSVvar(40, 10, -10); }},
      {"Contrast", [](TVexoraProc& p) { p.Contrast(30); }},
      {"IntensityRGBall", [](TVexoraProc& p) { p.IntensityRGBall(20, -20, 40); }},
      {"Negative", [](TVexoraProc& p) { p.Negative(); }},
      {"ConvertToGray", [](TVexoraProc& p) { p.ConvertToGray(); }},
      {"CastColorRange", [](TVexoraProc& p) { p.CastColorRange(CreateRGB(0, 0, 0), CreateRGB(200, 200, 200), CreateRGB(1, 2, 3)); }},
      {"Threshold", [](TVexoraProc& p) {
         p.Threshold(CreateRGB(100, 100, 100), CreateRGB(150, 150, 150), CreateRGB(0, 0, 0), CreateRGB(255, 255, 255));
       }},
      {"Merge", [](TVexoraProc& p) { p.Merge(&other, 30); }},
      {"ApplyFilterPreset", [](TVexoraProc& p) { p.ApplyFilterPreset(fpEdge); }},
      {"HistEqualize", [](TVexoraProc& p) { p.HistEqualize(CreateRGB(40, 40, 40), CreateRGB(200, 200, 200)); }},
      {"HistAutoEqualize", [](TVexoraProc& p) { p.HistAutoEqualize(); }},
      {"BumpMapping", [](TVexoraProc& p) { p.BumpMapping(0, 0, 20, 20, 30, CreateRGB(255, 255, 0)); }},
      {"Maximum", [](TVexoraProc& p) { p.Maximum(2); }},
      {"Minimum", [](TVexoraProc& p) { p.Minimum(2); }},
      {"Opening", [](TVexoraProc& p) { p.Opening(1); }},
      {"Closing", [](TVexoraProc& p) { p.Closing(1); }},
      {"ClearSel", [](TVexoraProc& p) { p.ClearSel(); }},
  };
}

}  // namespace

TEST(OperationFrame, RectangularRegionLimitsEveryOperationAndUndoRestores) {
  for (const Op& op : RegionOps()) {
    TBitmap b, orig;
    RandomPicture(b, 23, 17, 7);
    orig.Assign(&b);
    TVexoraProc p;
    p.SetAttachedBitmap(&b);
    p.SetBackground(RGB2TColor(9, 8, 7));
    // The corners are sorted before use, giving columns 5 to 14 and rows 4 to 12.
    p.Select(14, 12, 5, 4);  // unordered on purpose
    op.run(p);
    bool inside = false;
    for (int y = 0; y < 17; ++y)
      for (int x = 0; x < 23; ++x) {
        bool in = x >= 5 && x <= 14 && y >= 4 && y <= 12;
        if (!in) ASSERT_EQ(Px(orig, x, y), Px(b, x, y)) << op.name << " at " << x << "," << y;
        else inside |= !(Px(orig, x, y) == Px(b, x, y));
      }
    // An operation that did nothing would pass the check of the outside pixels, so at least one
    // pixel inside must differ.
    EXPECT_TRUE(inside) << op.name << " changed nothing";
    ASSERT_TRUE(p.CanUndo());
    p.Undo();
    EXPECT_TRUE(SamePixels(b, orig)) << op.name;
  }
}

TEST(OperationFrame, SelectionPartlyOrWhollyOffThePicture) {
  TBitmap b, orig;
  RandomPicture(b, 10, 8, 1);
  orig.Assign(&b);
  TVexoraProc p;
  p.SetAttachedBitmap(&b);
  // Cut to the 10 × 8 picture: -5 and -3 become 0, 20 becomes the last row 7, and 2 stays.
  p.Select(-5, -3, 2, 20);
  EXPECT_EQ(0, p.SelX1());
  EXPECT_EQ(0, p.SelY1());
  EXPECT_EQ(2, p.SelX2());
  EXPECT_EQ(7, p.SelY2());
  p.Negative();
  EXPECT_EQ(Px(orig, 3, 0), Px(b, 3, 0));
  EXPECT_FALSE(Px(orig, 2, 7) == Px(b, 2, 7));
  // Restores the pixels without Undo, so the next check starts from the original.
  b.Assign(&orig);
  // Nothing of this selection lies on the picture. Operations must then do nothing, rather than
  // fall back to the whole picture as they do without a selection.
  p.Select(30, 30, 40, 40);
  for (const Op& op : RegionOps()) op.run(p);
  EXPECT_TRUE(SamePixels(b, orig));
  p.SelectAll();
  // With no selection the coordinates report the whole picture.
  EXPECT_EQ(0, p.SelX1());
  EXPECT_EQ(9, p.SelX2());
  EXPECT_EQ(7, p.SelY2());
}

TEST(OperationFrame, PolygonGoesThroughTheClipAndRectanglePolygonDoesNot) {
  FakeView v;
  RandomPicture(v.bmp, 20, 20, 3);
  TBitmap orig;
  orig.Assign(&v.bmp);
  TVexoraProc p;
  p.SetAttachedVexora(&v);
  v.sel = true;
  v.sx1 = 2; v.sy1 = 2; v.sx2 = 12; v.sy2 = 12;
  v.poly = {Point(2, 2), Point(12, 2), Point(2, 12)};  // a triangle
  p.Negative();
  // One operation gives exactly one Update and one ImageChange, also when it goes through a
  // polygon.
  EXPECT_EQ(1, v.updates);
  EXPECT_EQ(1, v.changes);
  // The long side of the triangle runs along x + y = 14: (3, 3) adds up to 6 and is inside, (11,
  // 11) to 22 and is outside.
  EXPECT_FALSE(Px(orig, 3, 3) == Px(v.bmp, 3, 3));
  EXPECT_EQ(Px(orig, 11, 11), Px(v.bmp, 11, 11));  // in the rectangle, outside the triangle
  EXPECT_EQ(Px(orig, 15, 15), Px(v.bmp, 15, 15));
  p.Undo();
  EXPECT_TRUE(SamePixels(v.bmp, orig));
  // The same rectangle as four points runs in place over x1..x2 inclusive.
  v.poly = {Point(2, 2), Point(12, 2), Point(12, 12), Point(2, 12)};
  p.Negative();
  EXPECT_FALSE(Px(orig, 12, 12) == Px(v.bmp, 12, 12));
  EXPECT_EQ(Px(orig, 13, 12), Px(v.bmp, 13, 12));
}

TEST(OperationFrame, UndoRules) {
  TBitmap b, orig;
  RandomPicture(b, 6, 5, 2);
  orig.Assign(&b);
  TVexoraProc p;
  EXPECT_FALSE(p.CanUndo());
  // Undo must be harmless both with nothing attached and, after the next line, with a picture but
  // no saved state.
  p.Undo();
  p.SetAttachedBitmap(&b);
  p.Undo();
  EXPECT_TRUE(SamePixels(b, orig));
  p.Rotate(90, false);
  // There is one undo level: this replaces the state saved by Rotate, so Undo leads back to the
  // rotated picture and not to orig.
  p.Flip(fdHorizontal);
  TBitmap afterRotate;
  p.Undo();
  afterRotate.Assign(&b);
  // Undo does not use up the saved state, so a second call restores the same picture.
  p.Undo();
  EXPECT_TRUE(SamePixels(b, afterRotate));  // the same saved state twice
  p.ClearUndo();
  EXPECT_FALSE(p.CanUndo());
  // A picture one pixel wide is not processed, so no undo state appears even though automatic undo
  // is still on.
  TBitmap narrow(1, 5);
  p.SetAttachedBitmap(&narrow);
  p.Negative();
  EXPECT_FALSE(p.CanUndo());
  // The picture is now large enough, so it is the switch that keeps the state from being saved.
  p.SetAutoUndo(false);
  p.SetAttachedBitmap(&b);
  p.Negative();
  EXPECT_FALSE(p.CanUndo());
}

TEST(CanvasOperations, CropClearAndClear) {
  TBitmap b, orig;
  RandomPicture(b, 30, 30, 4);
  orig.Assign(&b);
  TVexoraProc p;
  p.SetAttachedBitmap(&b);
  p.SetBackground(RGB2TColor(1, 2, 3));
  p.Select(10, 10, 20, 20);
  p.ClearSel();
  int cleared = 0;
  for (int y = 0; y < 30; ++y)
    for (int x = 0; x < 30; ++x) cleared += Px(b, x, y) == CreateRGB(1, 2, 3);
  // ClearSel includes both corners: 10 to 20 is 11 pixels each way, and 11 * 11 = 121.
  EXPECT_EQ(121, cleared);
  // The selection lives in the component and survives this, so CropSel works on the same corners.
  b.Assign(&orig);
  p.CropSel();
  // Unlike ClearSel, CropSel leaves out the last column and row: 20 - 10 = 10, and the last pixel
  // kept is (19, 19).
  ASSERT_EQ(10, b.Width());
  ASSERT_EQ(10, b.Height());
  EXPECT_EQ(Px(orig, 10, 10), Px(b, 0, 0));
  EXPECT_EQ(Px(orig, 19, 19), Px(b, 9, 9));
  p.Undo();
  p.SelectAll();
  p.CropSel();  // no selection: nothing but undo and Update
  EXPECT_EQ(30, b.Width());
  p.Clear();
  EXPECT_EQ(CreateRGB(1, 2, 3), Px(b, 29, 29));
}

TEST(Attachment, RulesBetweenViewImageAndBitmap) {
  FakeView v;
  v.bmp.SetSize(4, 4);
  struct Img : TComponent, TVXImageLink {
    TBitmap pic{3, 3};
    TComponent* ImageComponent() override { return this; }
    TBitmap* PictureBitmap() override { return &pic; }
  } img;
  // Declared after the view and the image, so it is destroyed before them and detaches while they
  // still exist.
  TVexoraProc p;
  p.SetAttachedVexora(&v);
  EXPECT_EQ(&v.bmp, p.AttachedBitmap());
  EXPECT_EQ(1u, v.listeners.size());
  // A null bitmap does not detach a view; attaching something else does, as the steps below show.
  p.SetAttachedBitmap(nullptr);
  EXPECT_EQ(&v, p.AttachedVexora());
  // The view may replace its bitmap object; the listener follows it.
  p.SetBackground(clRed);
  EXPECT_EQ(clRed, v.bg);
  // Only one source is attached at a time, so the view loses its listener here.
  p.SetAttachedTImage(&img);
  EXPECT_EQ(nullptr, p.AttachedVexora());
  EXPECT_TRUE(v.listeners.empty());
  EXPECT_EQ(&img.pic, p.AttachedBitmap());
  p.SetAttachedVexora(&v);
  EXPECT_EQ(nullptr, p.AttachedTImage());
  // The view's selection is set in bitmap coordinates and the base restored.
  p.Select(1, 1, 2, 2);
  EXPECT_TRUE(v.sel);
  // FakeView::Select has checked that the base was vxsbBitmap during the call, so the component
  // must have switched it and then put it back.
  EXPECT_EQ(vxsbClientArea, v.base);
  EXPECT_EQ(2, p.SelX2());
  p.SelectAll();
  EXPECT_FALSE(v.sel);
  TBitmap bare(2, 2);
  p.SetAttachedBitmap(&bare);
  EXPECT_EQ(nullptr, p.AttachedVexora());
  EXPECT_TRUE(v.listeners.empty());
}

TEST(Attachment, ViewDestroyedFirst) {
  TVexoraProc p;
  {
    // Here the view dies while the component is still attached; the component has to drop its
    // pointers to the view and to the view's bitmap.
    FakeView v;
    v.bmp.SetSize(2, 2);
    p.SetAttachedVexora(&v);
  }
  EXPECT_EQ(nullptr, p.AttachedVexora());
  // The view's bitmap went with it: operations find nothing to work on.
  EXPECT_EQ(nullptr, p.AttachedBitmap());
  // With no bitmap an operation has to return without touching anything.
  p.Negative();
  p.HSLvar(0, 20, 0);
  struct Img : TComponent, TVXImageLink {
    TBitmap pic{3, 3};
    TComponent* ImageComponent() override { return this; }
    TBitmap* PictureBitmap() override { return &pic; }
  };
  {
    Img img;
    p.SetAttachedTImage(&img);
    EXPECT_EQ(&img.pic, p.AttachedBitmap());
  }
  EXPECT_EQ(nullptr, p.AttachedTImage());
  EXPECT_EQ(nullptr, p.AttachedBitmap());
  p.Negative();
}

TEST(ColourDepth, ConversionsThroughTheComponent) {
  TBitmap b;
  RandomPicture(b, 16, 12, 6);
  TVexoraProc p;
  p.SetAttachedBitmap(&b);
  // 16 * 12 = 192, so every pixel of this random picture has its own colour.
  EXPECT_EQ(192, p.CalcImageNumColors());
  // Reduces the colours to at most 3 but keeps the 24-bit format.
  p.ConvertTo(3);
  EXPECT_EQ(pf24bit, b.PixelFormat());
  EXPECT_LE(p.CalcImageNumColors(), 3);
  // Brings the full range of colours back before the palette conversion.
  p.Undo();
  TRGB pal[2];
  // Fills pal with the colours used. Two of them fit a 1-bit bitmap, with white as entry 1.
  p.ConvertToPalette(2, pal);
  EXPECT_EQ(pf1bit, b.PixelFormat());
  EXPECT_EQ(2, p.CalcImageNumColors());
  EXPECT_EQ(CreateRGB(255, 255, 255), pal[1]);
  p.ConvertTo24Bit();
  EXPECT_EQ(pf24bit, b.PixelFormat());
  // Threshold at the mean grey: grey 100 is white, 99 black.
  TBitmap t(2, 1);
  // By the grey weights, 101 * 99 / 100 is 99.99, cut to 99, and 102 gives 100.98, cut to 100.
  Px(t, 0, 0) = CreateRGB(101, 101, 101);  // grey 99
  Px(t, 1, 0) = CreateRGB(102, 102, 102);  // grey 100
  p.SetAttachedBitmap(&t);
  p.ConvertToBWThreshold(100);
  EXPECT_FALSE(algo::GetPixelbw(t.Scanline(0), 0));
  EXPECT_TRUE(algo::GetPixelbw(t.Scanline(0), 1));
}

TEST(OperationFrame, UndoRestoresEveryWholePictureOperation) {
  // These change the size, the depth or pixels anywhere, so there is no outside region to check.
  // CropSel makes its own selection first, as without one it would leave the picture unchanged.
  const std::vector<Op> ops = {
      {"Resample", [](TVexoraProc& p) { p.Resample(31, -1, rfLanczos3); }},
      {"ResampleArea", [](TVexoraProc& p) { p.Resample(7, 9, rfNone); }},
      {"ImageResize", [](TVexoraProc& p) { p.ImageResize(40, 5); }},
      {"Rotate", [](TVexoraProc& p) { p.Rotate(33, true); }},
      {"Flip", [](TVexoraProc& p) { p.Flip(fdVertical); }},
      {"ConvertTo", [](TVexoraProc& p) { p.ConvertTo(8); }},
      {"ConvertToBWOrdered", [](TVexoraProc& p) { p.ConvertToBWOrdered(); }},
      {"ConvertToBWThreshold", [](TVexoraProc& p) { p.ConvertToBWThreshold(-1); }},
      {"Lens", [](TVexoraProc& p) { p.Lens(10, 8, 14, 12, 2.0); }},
      {"Wave", [](TVexoraProc& p) { p.Wave(3, 5, 30, false); }},
      {"WriteHiddenText", [](TVexoraProc& p) { p.WriteHiddenText("undo me"); }},
      {"Clear", [](TVexoraProc& p) { p.Clear(); }},
      {"CropSel", [](TVexoraProc& p) { p.Select(2, 2, 9, 9); p.CropSel(); }},
  };
  for (const Op& op : ops) {
    TBitmap b, orig;
    RandomPicture(b, 23, 17, 9);
    orig.Assign(&b);
    TVexoraProc p;
    p.SetAttachedBitmap(&b);
    p.SetBackground(RGB2TColor(200, 10, 10));
    op.run(p);
    // SamePixels also compares size and format, so a resize or a change of depth counts as a
    // change, and Undo has to restore those too.
    EXPECT_FALSE(SamePixels(b, orig)) << op.name << " changed nothing";
    p.Undo();
    EXPECT_TRUE(SamePixels(b, orig)) << op.name;
  }
}
