// Painting of the image view, read back from the window surface: the
// stretched visible part, background styles, double buffering, the zoom
// filter and its delayed form, DrawTo, and the small-source cases.
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "ViewFixture.h"
#include <vexora/platform/graphics/Canvas.h>

using namespace vx;
using namespace vxtest;

namespace {
// A bitmap whose every pixel tells its coordinates.
void Pattern(TBitmap* b, int w, int h) {
  // Set to 24 bits so that each channel keeps its full 0–255 value and a pixel reads back exactly
  // as it was written.
  b->SetPixelFormat(pf24bit);
  b->SetSize(w, h);
  // 7 and 5 are odd, so red and green run through all 256 values before they repeat. A colour is
  // therefore unique only within 256 pixels each way: columns 0 and 256 look the same.
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) b->SetPixel(x, y, RGBc(x * 7 % 256, y * 5 % 256, (x + y) % 256));
}
}  // namespace

class ViewPaint : public HeadlessViewForm {};

TEST_F(ViewPaint, StretchesTheVisiblePartOnly) {
  TVexoraView* v = MakeView(100, 80, 10, 10);
  Pattern(v->Bitmap(), 300, 200);
  v->Update();
  Pump();
  for (int y = 0; y < 80; y += 7)
    for (int x = 0; x < 100; x += 9) ASSERT_EQ(v->ClientPixel(x, y), v->Bitmap()->GetPixel(x, y)) << x << "," << y;
  v->SetZoom(200);
  // The offset counts zoomed pixels. At 200 % with (40, 20), client (5, 5) shows bitmap (45 / 2,
  // 25 / 2) = (22, 12). The sampling step of 5 hits odd and even positions, so the rounding down
  // is checked too.
  v->SetViewXY(40, 20);
  Pump();
  for (int y = 0; y < 80; y += 5)
    for (int x = 0; x < 100; x += 5)
      ASSERT_EQ(v->ClientPixel(x, y), v->Bitmap()->GetPixel((x + 40) / 2, (y + 20) / 2)) << x << "," << y;
  // What the form presents holds the same pixels at the view's place.
  const auto* rec = hl->Window(form->Handle());
  ASSERT_NE(rec, nullptr);
  // The same coordinates serve both sides, which expects the view to sit at the form's top-left
  // corner.
  EXPECT_EQ(rec->Frame.GetPixel(10, 10), v->ClientPixel(10, 10));
}

TEST_F(ViewPaint, BackgroundBesideASmallImageAndCentred) {
  TVexoraView* v = MakeView(100, 60, 20, 10, clRed);
  v->SetBackGround(clBlue);
  Pump();
  // The 20 × 10 image starts at the origin, so (5, 5) lies on it, (50, 5) to its right and (5, 40)
  // below it.
  EXPECT_EQ(v->ClientPixel(5, 5), clRed);
  EXPECT_EQ(v->ClientPixel(50, 5), clBlue);
  EXPECT_EQ(v->ClientPixel(5, 40), clBlue);
  v->SetCenter(true);
  Pump();
  // Centring puts the image at ((100 − 20) / 2, (60 − 10) / 2) = (40, 25), which frees its old
  // corner for the background.
  EXPECT_EQ(v->ClientPixel(5, 5), clBlue);
  EXPECT_EQ(v->ClientPixel(40, 25), clRed);  // image at (40, 25)–(60, 35)
  EXPECT_EQ(v->ClientPixel(59, 34), clRed);
  EXPECT_EQ(v->ClientPixel(60, 34), clBlue);
}

TEST_F(ViewPaint, BackgroundStyles) {
  // With a 0 × 0 bitmap the whole client area is background, so any pixel can be probed.
  TVexoraView* v = MakeView(64, 64, 0, 0);
  v->SetBackGround(clBlack);
  v->SetBackgroundStyle(vxbsChessboard);
  Pump();
  // Cells are 16 pixels wide and high. A cell is white where x / 16 + y / 16 is even and has the
  // background colour where it is odd: (16, 0) gives 1, (16, 16) gives 2.
  EXPECT_EQ(v->ClientPixel(0, 0), clWhite);
  EXPECT_EQ(v->ClientPixel(15, 15), clWhite);
  EXPECT_EQ(v->ClientPixel(16, 0), clBlack);
  EXPECT_EQ(v->ClientPixel(0, 16), clBlack);
  EXPECT_EQ(v->ClientPixel(16, 16), clWhite);

  v->SetBackGround(RGBc(10, 20, 30));
  v->SetBackgroundStyle(vxbsDiagonals);
  Pump();
  // Each channel is 255 minus the background's: 255 − 10, 255 − 20, 255 − 30.
  TColor inv = RGBc(245, 235, 225);
  EXPECT_EQ(v->ClientPixel(0, 0), inv);
  EXPECT_EQ(v->ClientPixel(32, 32), inv);
  // 63 + 1 = 64, the width of the view, so this point is on the diagonal that falls to the left;
  // (10, 30) below is on neither.
  EXPECT_EQ(v->ClientPixel(63, 1), inv);
  EXPECT_EQ(v->ClientPixel(10, 30), RGBc(10, 20, 30));

  v->SetBackgroundStyle(vxbsSolid);
  Pump();
  EXPECT_EQ(v->ClientPixel(0, 0), RGBc(10, 20, 30));
  EXPECT_EQ(v->ClientPixel(40, 13), RGBc(10, 20, 30));

  // Hatches: lines in the background colour, the gaps in its inverse.
  for (TVXBackgroundStyle s : {vxbsHorizontal, vxbsVertical, vxbsFDiagonal, vxbsBDiagonal, vxbsCross, vxbsDiagCross}) {
    v->SetBackgroundStyle(s);
    Pump();
    int lines = 0, gaps = 0;
    for (int y = 0; y < 16; ++y)
      for (int x = 0; x < 16; ++x) {
        TColor c = v->ClientPixel(x, y);
        lines += c == RGBc(10, 20, 30);
        gaps += c == inv;
      }
    // All 16 × 16 pixels must have one of the two colours; a blended or stray third colour makes
    // the sum fall short.
    EXPECT_EQ(lines + gaps, 256) << s;
    EXPECT_GT(lines, 0) << s;
    EXPECT_GT(gaps, lines) << s;
  }
}

TEST_F(ViewPaint, DoubleBufferCopiesOnUncover) {
  TVexoraView* v = MakeView(80, 80, 10, 10);
  Pattern(v->Bitmap(), 120, 120);
  v->SetDoubleBuffer(true);
  v->Update();
  Pump();
  // Taken after the first paint has settled, so that only what the expose event causes is counted
  // below.
  int renders = v->PaintToCount(), paints = v->PaintCount();
  ASSERT_EQ(v->ClientPixel(30, 30), v->Bitmap()->GetPixel(30, 30));
  // Scribble on the window, then uncover it: the back buffer comes back 1:1.
  v->Canvas()->Brush()->SetColor(clLime);
  v->Canvas()->FillRect(TRect{0, 0, 80, 80});
  TRawEvent e;
  e.What = TRawEvent::reExpose;
  e.Window = form->Handle();
  hl->Inject(e);
  Pump();
  EXPECT_GT(v->PaintCount(), paints);
  // Paints went up but renders did not, so the restored pixels can only have come from the back
  // buffer.
  EXPECT_EQ(v->PaintToCount(), renders);
  EXPECT_EQ(v->ClientPixel(30, 30), v->Bitmap()->GetPixel(30, 30));
  // A geometry change renders the back buffer again.
  v->SetViewXY(5, 5);
  // There is no Pump before this check: the render has to happen inside SetViewXY itself.
  EXPECT_GT(v->PaintToCount(), renders);
  EXPECT_EQ(v->ClientPixel(30, 30), v->Bitmap()->GetPixel(35, 35));
}

TEST_F(ViewPaint, ZoomFilterMagnifiesOnlyAndDrawToAlwaysFilters) {
  TVexoraView* v = MakeView(80, 80, 10, 10);
  Pattern(v->Bitmap(), 160, 160);
  v->SetZoomFilter(rfTriangle);
  // At 50 % the picture shrinks, so the window paint must leave the filter out even though one is
  // set.
  v->SetZoom(50);
  Pump();
  EXPECT_EQ(v->FilteredPaintCount(), 0);
  TBitmap out(80, 80);
  v->DrawTo(out.Canvas());
  // Same zoom and same filter, yet DrawTo counts one filtered paint. This is why the later check
  // asks for more than 1.
  EXPECT_EQ(v->FilteredPaintCount(), 1);

  // Magnified, a black/white edge gets intermediate greys.
  TBitmap* b = v->Bitmap();
  b->SetSize(20, 20);
  b->Fill(clBlack);
  for (int y = 0; y < 20; ++y)
    for (int x = 10; x < 20; ++x) b->SetPixel(x, y, clWhite);
  // 20 pixels at 400 % fill the 80-pixel view, with the black/white edge at client column 40. All
  // bitmap rows are alike, so any grey found comes from blending across that edge.
  v->SetZoom(400);
  Pump();
  EXPECT_GT(v->FilteredPaintCount(), 1);
  int greys = 0;
  for (int x = 0; x < 80; ++x) {
    TColor c = v->ClientPixel(x, 10);
    greys += c != clBlack && c != clWhite;
  }
  EXPECT_GT(greys, 0);
  v->SetZoomFilter(rfNone);
  Pump();
  greys = 0;
  for (int x = 0; x < 80; ++x) {
    TColor c = v->ClientPixel(x, 10);
    greys += c != clBlack && c != clWhite;
  }
  EXPECT_EQ(greys, 0);
}

TEST_F(ViewPaint, DelayedFilterFollowsTheClock) {
  TVexoraView* v = MakeView(80, 80, 10, 10);
  Pattern(v->Bitmap(), 40, 40);
  v->SetZoomFilter(rfTriangle);
  v->SetDelayZoomFilter(true);
  Pump();
  // Baseline before the zoom change, as the paints for the filter setup may already have counted.
  int before = v->FilteredPaintCount();
  v->SetZoom(300);
  Pump();
  // The zoom shows at once, unfiltered, with two clock steps still to go before the filtered
  // paint.
  EXPECT_EQ(v->DelayCounter(), 2);
  EXPECT_EQ(v->FilteredPaintCount(), before);
  Tick(150);
  EXPECT_EQ(v->DelayCounter(), 1);
  EXPECT_EQ(v->FilteredPaintCount(), before);
  Tick(100);  // not yet due
  EXPECT_EQ(v->DelayCounter(), 1);
  // Elapsed time adds up over calls: 100 + 50 completes the second step of 150, the counter
  // reaches 0 and the filtered paint follows.
  Tick(50);
  EXPECT_EQ(v->DelayCounter(), 0);
  EXPECT_GT(v->FilteredPaintCount(), before);
  // Scrolling starts the delay again.
  int now = v->FilteredPaintCount();
  // At 300 % the 40-pixel picture is 120 wide, 40 more than the view, so there is room to scroll
  // by 10.
  v->SetViewXY(10, 10);
  Pump();
  EXPECT_EQ(v->FilteredPaintCount(), now);
  EXPECT_EQ(v->DelayCounter(), 2);
}

TEST_F(ViewPaint, MouseInteractionPaintsUnfiltered) {
  TVexoraView* v = MakeView(80, 80, 10, 10);
  Pattern(v->Bitmap(), 40, 40);
  v->SetZoomFilter(rfTriangle);
  v->SetZoom(300);
  v->SetMouseInteract(MI(miScroll));
  Pump();
  int f = v->FilteredPaintCount();
  Down(v, 40, 40);
  // While the button is down the property itself reads rfNone; the release has to bring back the
  // filter that was set before.
  EXPECT_EQ(v->ZoomFilter(), rfNone);
  Move(v, 30, 30, ssLeft);
  Pump();
  EXPECT_EQ(v->FilteredPaintCount(), f);
  Up(v, 30, 30);
  EXPECT_EQ(v->ZoomFilter(), rfTriangle);
}

TEST_F(ViewPaint, StrongZoomStillDrawsTheOriginPixel) {
  // At 30000 % a 100-pixel drawn area covers a third of a bitmap pixel.
  TVexoraView* v = MakeView(100, 100, 2, 2);
  v->Bitmap()->SetPixel(0, 0, clRed);
  v->Bitmap()->SetPixel(1, 0, clLime);
  v->Bitmap()->SetPixel(0, 1, clBlue);
  // Neighbouring pixels and the background all differ from red, so a wrong source pixel shows up,
  // and so does a source size rounded down to nothing (100 / 300 = 0).
  v->SetBackGround(clYellow);
  v->SetZoom(30000);
  Pump();
  for (int y = 0; y < 100; y += 11)
    for (int x = 0; x < 100; x += 11) ASSERT_EQ(v->ClientPixel(x, y), clRed) << x << "," << y;
  // The filtered path copies exactly that one column, not the whole row.
  v->SetZoomFilter(rfTriangle);
  Pump();
  // Makes sure the filtered path really ran; otherwise the loop below would only repeat the
  // unfiltered check.
  ASSERT_GT(v->FilteredPaintCount(), 0);
  for (int y = 0; y < 100; y += 11)
    for (int x = 0; x < 100; x += 11) ASSERT_EQ(v->ClientPixel(x, y), clRed) << x << "," << y;
}

TEST_F(ViewPaint, OneBitBitmapsAndAssign) {
  TVexoraView* v = MakeView(40, 40, 1, 1);
  TBitmap one(16, 16, pf1bit);
  one.Fill(clWhite);
  for (int x = 0; x < 16; ++x) one.SetPixel(x, 3, clBlack);
  v->Assign(&one);
  Pump();
  EXPECT_EQ(v->Bitmap()->PixelFormat(), pf1bit);
  EXPECT_EQ(v->ClientPixel(5, 2), clWhite);
  EXPECT_EQ(v->ClientPixel(5, 3), clBlack);
  v->SetZoom(200);
  v->SetZoomFilter(rfTriangle);
  Pump();
  // At 200 % client row 6 is bitmap row 3, the black line, and row 20 is row 10. Pure black and
  // white are expected although a filter is set.
  EXPECT_EQ(v->ClientPixel(5, 6), clBlack);
  EXPECT_EQ(v->ClientPixel(5, 20), clWhite);
  // Another view's picture, background and resolution come along.
  TVexoraView* w = MakeView(40, 40, 1, 1);
  v->SetDPI(300, 150);
  v->SetBackGround(clRed);
  int changes = 0;
  struct Rec {
    int* n;
    void On(TObject*) { ++*n; }
  } rec{&changes};
  w->OnImageChange = TNotifyEvent(&rec, &Rec::On);
  w->Assign(v);
  EXPECT_EQ(w->Bitmap()->Width(), 16);
  EXPECT_EQ(w->DPIX(), 300);
  EXPECT_EQ(w->DPIY(), 150);
  EXPECT_EQ(w->Background(), clRed);
  // Picture, resolution and background arrive in one Assign, which must notify once, not once for
  // each.
  EXPECT_EQ(changes, 1);
}

TEST_F(ViewPaint, EmptyBitmapPaintsOnlyTheBackground) {
  TVexoraView* v = MakeView(30, 30, 0, 0);
  v->SetBackGround(clGreen);
  Pump();
  EXPECT_EQ(v->ClientPixel(0, 0), clGreen);
  EXPECT_EQ(v->ClientPixel(29, 29), clGreen);
  v->Blank();
  Pump();
  // Blank leaves a 1 × 1 bitmap, and client (0, 0) must still show the background colour.
  EXPECT_EQ(v->Bitmap()->Width(), 1);
  EXPECT_EQ(v->ClientPixel(0, 0), clGreen);
}

TEST_F(ViewPaint, PresentedFrameSavedAsPNGReadsBackInAPeer) {
  TVexoraView* v = MakeView(64, 48, 8, 8, clRed);
  // Leaves a 10-pixel strip of the form visible on the left. The picture then covers columns 10 to
  // 17, so x = 12 is on it, x = 2 on the form and x = 40 on the view's background.
  v->SetLeft(10);
  form->SetBounds(0, 0, 100, 60);
  form->SetColor(clLime);
  Pump();
  // The process id keeps test runs in parallel from sharing a file.
  std::string file = ::testing::TempDir() + "vx_frame_" + std::to_string(::getpid()) + ".png";
  ASSERT_TRUE(hl->SaveFramePNG(form->Handle(), file));
  std::string cmd = "/usr/bin/python3 -c \"from PIL import Image; im = Image.open('" + file +
                    "').convert('RGB'); print(im.size[0], im.size[1], *im.getpixel((12, 3)), *im.getpixel((2, 3)), "
                    "*im.getpixel((40, 30)))\"";
  FILE* p = popen(cmd.c_str(), "r");
  ASSERT_NE(p, nullptr);
  int w = 0, h = 0, c[9] = {};
  int n = std::fscanf(p, "%d %d %d %d %d %d %d %d %d %d %d", &w, &h, &c[0], &c[1], &c[2], &c[3], &c[4], &c[5], &c[6],
                      &c[7], &c[8]);
  // The pipe is closed and the file removed before the next ASSERT, which would leave the test
  // early and skip them.
  pclose(p);
  std::remove(file.c_str());
  // Two sizes and three pixels of three channels make 11 numbers; fewer mean that Python or PIL
  // failed.
  ASSERT_EQ(n, 11);
  EXPECT_EQ(w, 100);
  EXPECT_EQ(h, 60);
  EXPECT_EQ((std::vector<int>{c[0], c[1], c[2]}), (std::vector<int>{255, 0, 0}));  // the picture
  EXPECT_EQ((std::vector<int>{c[3], c[4], c[5]}), (std::vector<int>{0, 255, 0}));  // the form
  // clBtnFace is a system colour, which must be resolved to RGB before its channels can be taken.
  TColor bg = ColorToRGB(clBtnFace);                                               // beside the picture
  EXPECT_EQ((std::vector<int>{c[6], c[7], c[8]}), (std::vector<int>{GetRValue(bg), GetGValue(bg), GetBValue(bg)}));
}

TEST_F(ViewPaint, PaletteChangeIsAnsweredWithoutRepaintOnTrueColour) {
  TVexoraView* v = MakeView(20, 20, 4, 4);
  Pump();
  // Nothing may be pending here, or the check after the palette message would prove nothing.
  ASSERT_FALSE(v->NeedsPaint());
  EXPECT_EQ(v->Perform(wmPaletteChanged, 0), 1);
  EXPECT_FALSE(v->NeedsPaint());  // no entry changed: nothing to redraw
  EXPECT_EQ(v->Perform(wmEraseBkgnd), 1);
}

TEST_F(ViewPaint, PaletteOfTheBitmapAndInfoHeaders) {
  TVexoraView* v = MakeView(20, 20, 10, 10, clRed);
  for (int x = 0; x < 5; ++x)
    for (int y = 0; y < 10; ++y) v->Bitmap()->SetPixel(x, y, clBlue);
  HPALETTE p = v->CreatePalette();
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->palVersion, 0x300);
  EXPECT_EQ(p->palNumEntries, 256);
  bool red = false, blue = false;
  for (const TPaletteEntry& e : p->palPalEntry) {
    // Loose bounds, since a palette entry may come out slightly off the pure colour.
    red |= e.peRed > 200 && e.peBlue < 50;
    blue |= e.peBlue > 200 && e.peRed < 50;
    EXPECT_EQ(e.peFlags, 0);
  }
  EXPECT_TRUE(red && blue);
  // The caller owns the palette that CreatePalette returns.
  DeletePalette(p);

  struct Case {
    int colors, bits;
    // A row of 31 pixels takes 93 bytes at 24 bits, padded to 96; 31 bits at 1 bit, padded to 4
    // bytes; 124 bits at 4 bits, padded to 16 bytes; and 31 bytes at 8 bits, padded to 32. Each is
    // multiplied by 3 rows.
    uint32_t size;
  } cases[] = {{0, 24, 3 * 96}, {2, 1, 3 * 4}, {16, 4, 3 * 16}, {256, 8, 3 * 32}};
  TBitmap b(31, 3);
  for (const Case& c : cases) {
    TBitmapInfoHeader h;
    InitializeBitmapInfoHeader(&b, h, c.colors);
    EXPECT_EQ(h.biSize, 40u);
    EXPECT_EQ(h.biWidth, 31);
    EXPECT_EQ(h.biHeight, 3);
    EXPECT_EQ(h.biPlanes, 1);
    EXPECT_EQ(h.biBitCount, c.bits) << c.colors;
    EXPECT_EQ(h.biSizeImage, c.size) << c.colors;  // rows padded to 4 bytes
  }
}
