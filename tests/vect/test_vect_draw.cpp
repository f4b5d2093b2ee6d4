// Drawing of the vector objects, read back from the view's window surface
// and compared pixel for pixel with the canvas primitive each object must
// become at that zoom; culling, hiding, grips and burning into the bitmap.
#include <functional>
#include <memory>
#include <string>

#include "VectFixture.h"
#include <vexora/vect/VxvStream.h>

using namespace vx;
using namespace vxtest;

namespace {
// Every view made in these tests has a client area of this size, and Client, Reference and
// Differences all work on exactly this many pixels, so comparing two bitmaps needs no size check.
constexpr int kW = 200, kH = 150;

// The client area as a bitmap.
std::unique_ptr<TBitmap> Client(TVexoraVect* v) {
  // This copies whatever the window surface holds at the moment, so callers pump pending paints
  // first; otherwise the copy would show an older picture.
  auto b = std::make_unique<TBitmap>(kW, kH);
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x) b->SetPixel(x, y, v->ClientPixel(x, y));
  return b;
}

// The callback starts on white with a clear brush, so one that sets only a pen leaves the interior
// white. It draws in client pixels, with the zoom already worked out by hand.
std::unique_ptr<TBitmap> Reference(const std::function<void(TCanvas&)>& draw) {
  auto b = std::make_unique<TBitmap>(kW, kH);
  b->Fill(clWhite);
  TCanvas* c = b->Canvas();
  c->Brush()->SetStyle(bsClear);
  draw(*c);
  return b;
}

// Counts the differing pixels row by row. Equal bitmaps give 0 and leave first untouched;
// otherwise it receives the topmost mismatch, the leftmost one within that row.
int Differences(const std::unique_ptr<TBitmap>& pa, const std::unique_ptr<TBitmap>& pb, std::string* first = nullptr) {
  const TBitmap &a = *pa, &b = *pb;
  int n = 0;
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x)
      if (a.GetPixel(x, y) != b.GetPixel(x, y)) {
        if (!n && first) *first = std::to_string(x) + "," + std::to_string(y);
        ++n;
      }
  return n;
}

void Pen(TCanvas& c, TColor col, int w = 1, TPenStyle s = psSolid) {
  c.Pen()->SetColor(col);
  c.Pen()->SetWidth(w);
  c.Pen()->SetStyle(s);
}
void Brush(TCanvas& c, TColor col, TBrushStyle s) {
  c.Brush()->SetColor(col);
  c.Brush()->SetStyle(s);
}
}  // namespace

class VectDraw : public VectForm {
 protected:
  // A view whose zoomed picture covers the whole client area.
  TVexoraVect* View(int zoom) {
    // The two extra pixels make up for the truncating division. At zoom 150 a width of 200 * 100 /
    // 150 = 133 would cover only 199.5 client pixels, while 135 covers 202.
    TVexoraVect* v = MakeVect(kW, kH, kW * 100 / zoom + 2, kH * 100 / zoom + 2);
    v->SetZoom(zoom);
    Pump();
    return v;
  }
};

TEST_F(VectDraw, EveryKindBecomesItsPrimitive) {
  // Each case pairs an object in bitmap coordinates with the canvas calls expected in client
  // coordinates.
  struct Case {
    const char* what;
    int zoom;
    std::function<void(TVXVObject&)> make;
    std::function<void(TCanvas&)> expect;
  };
  // Expected corners are multiplied by the zoom and truncated, then right and bottom get 1 added
  // because the object's second corner is inclusive and Rectangle's is not: at 150, 5 gives 7 and
  // 9 gives 13, hence 14. Pen widths truncate too but never drop below 1: 3 becomes 7 at 250, and
  // 0.6 becomes 1 at 20.
  const Case cases[] = {
      {"box at 150", 150, [](TVXVObject& o) { o = VectForm::Obj(vxkBOX, 5, 5, 9, 9, clRed); },
       [](TCanvas& c) { Pen(c, clRed); c.Rectangle(7, 7, 14, 14); }},
      {"box at 200", 200, [](TVXVObject& o) { o = VectForm::Obj(vxkBOX, 10, 10, 20, 20, clRed); },
       [](TCanvas& c) { Pen(c, clRed, 2); c.Rectangle(20, 20, 41, 41); }},
      {"box width 3 at 250", 250,
       [](TVXVObject& o) { o = VectForm::Obj(vxkBOX, 10, 10, 30, 20, clBlue); o.PenWidth = 3; },
       [](TCanvas& c) { Pen(c, clBlue, 7); c.Rectangle(25, 25, 76, 51); }},
      {"box width 3 at 20", 20,
       [](TVXVObject& o) { o = VectForm::Obj(vxkBOX, 100, 100, 400, 300, clBlue); o.PenWidth = 3; },
       [](TCanvas& c) { Pen(c, clBlue, 1); c.Rectangle(20, 20, 81, 61); }},
      {"hatched ellipse at 100", 100,
       [](TVXVObject& o) {
         o = VectForm::Obj(vxkELLIPSE, 20, 10, 120, 90, clGreen);
         o.BrushColor = clRed;
         o.BrushStyle = bsCross;
       },
       [](TCanvas& c) { Pen(c, clGreen); Brush(c, clRed, bsCross); c.Ellipse(20, 10, 121, 91); }},
      {"diagonal-hatched box at 250", 250,
       [](TVXVObject& o) {
         o = VectForm::Obj(vxkBOX, 4, 4, 40, 30, clBlack);
         o.BrushColor = clBlue;
         o.BrushStyle = bsFDiagonal;
       },
       [](TCanvas& c) { Pen(c, clBlack, 2); Brush(c, clBlue, bsFDiagonal); c.Rectangle(10, 10, 101, 76); }},
      {"solid box at 100", 100,
       [](TVXVObject& o) {
         o = VectForm::Obj(vxkBOX, 30, 30, 60, 50, clBlack);
         o.BrushColor = clYellow;
         o.BrushStyle = bsSolid;
         // With a clear pen only the fill can show, so this case checks the brush without an
         // outline covering its edge.
         o.PenStyle = psClear;
       },
       [](TCanvas& c) { Pen(c, clBlack, 1, psClear); Brush(c, clYellow, bsSolid); c.Rectangle(30, 30, 61, 51); }},
      {"dashed line at 100", 100,
       [](TVXVObject& o) { o = VectForm::Obj(vxkLINE, 190, 5, 3, 140, clMaroon); o.PenStyle = psDash; },
       [](TCanvas& c) { Pen(c, clMaroon, 1, psDash); c.MoveTo(190, 5); c.LineTo(3, 140); }},
      {"dotted line at 250 widens with the zoom", 250,
       [](TVXVObject& o) { o = VectForm::Obj(vxkLINE, 2, 2, 70, 50, clMaroon); o.PenStyle = psDot; },
       [](TCanvas& c) { Pen(c, clMaroon, 2, psDot); c.MoveTo(5, 5); c.LineTo(175, 125); }},
      {"line with arrowheads at 100", 100,
       [](TVXVObject& o) {
         // No arrow size is set here, so the default applies: 20 long and 10 wide. The out arrow
         // has its tip on the begin point (100,50) and its base at x = 80; the in arrow has its
         // base on the end point (0,50) and its tip at x = 20.
         o = VectForm::Obj(vxkLINE, 100, 50, 0, 50, clBlack);
         o.BeginShape = vxsOUTARROW;
         o.EndShape = vxsINARROW;
         o.BrushStyle = bsSolid;
         o.BrushColor = clRed;
       },
       [](TCanvas& c) {
         Pen(c, clBlack);
         Brush(c, clRed, bsSolid);
         // The line goes first and the filled triangles cover it; in the other order the black
         // line would run across the red fill.
         c.MoveTo(100, 50);
         c.LineTo(0, 50);
         TPoint a[3] = {{80, 45}, {80, 55}, {100, 50}};
         c.Polygon(a, 3);
         TPoint b[3] = {{0, 45}, {0, 55}, {20, 50}};
         c.Polygon(b, 3);
       }},
      {"arrowheads follow the zoom at 250", 250,
       [](TVXVObject& o) {
         o = VectForm::Obj(vxkLINE, 10, 10, 10, 50, clBlack);
         o.EndShape = vxsOUTARROW;
         o.BrushStyle = bsSolid;
         o.BrushColor = clBlack;
       },
       [](TCanvas& c) {
         Pen(c, clBlack, 2);
         Brush(c, clBlack, bsSolid);
         c.MoveTo(25, 25);
         c.LineTo(25, 125);
         // At 250 the arrow is 50 long, so its base lies at y = 125 - 50 = 75. Half the width is
         // 12.5, truncated to 12 on either side of x = 25, which gives 13 and 37.
         TPoint a[3] = {{13, 75}, {37, 75}, {25, 125}};
         c.Polygon(a, 3);
       }},
      {"arc at 100", 100,
       [](TVXVObject& o) {
         o = VectForm::Obj(vxkARC, 20, 20, 120, 100, clBlue);
         o.StartAngle = 0;
         // The box has its centre at (70,60) and radii 50 and 40. Angle 0 gives the point
         // (120,60), and a quarter turn gives (70,100), because y grows downwards.
         o.EndAngle = std::numbers::pi / 2;
       },
       [](TCanvas& c) { Pen(c, clBlue); c.Arc(20, 20, 121, 101, 120, 60, 70, 100); }},
      {"cross-hatched ellipse at 250", 250,
       [](TVXVObject& o) {
         o = VectForm::Obj(vxkELLIPSE, 4, 6, 60, 44, clNavy);
         o.BrushColor = clLime;
         o.BrushStyle = bsDiagCross;
         o.PenWidth = 2;
       },
       [](TCanvas& c) { Pen(c, clNavy, 5); Brush(c, clLime, bsDiagCross); c.Ellipse(10, 15, 151, 111); }},
      {"arc at 250", 250,
       [](TVXVObject& o) {
         o = VectForm::Obj(vxkARC, 8, 8, 48, 40, clRed);
         o.StartAngle = std::numbers::pi;
         o.EndAngle = std::numbers::pi / 4;
       },
       [](TCanvas& c) {
         Pen(c, clRed, 2);
         // Start (x1 + Trunc(cos π · 50 + 50), y1 + Trunc(sin π · 40 + 40)) = (20, 60);
         // end (20 + Trunc(0.7071 · 50 + 50), 20 + Trunc(0.7071 · 40 + 40)) = (105, 88).
         c.Arc(20, 20, 121, 101, 20, 60, 105, 88);
       }},
      {"bitmap without picture at 100", 100,
       [](TVXVObject& o) { o = VectForm::Obj(vxkBITMAP, 10, 10, 50, 40, clBlack); },
       [](TCanvas& c) {
         // A bitmap object that has no picture yet shows as a crossed box. The brush is still
         // clear here, so the rectangle drawn last does not wipe out the diagonals.
         Pen(c, clBlack);
         c.MoveTo(10, 10);
         c.LineTo(50, 40);
         c.MoveTo(50, 10);
         c.LineTo(10, 40);
         c.Rectangle(10, 10, 51, 41);
       }},
      {"invisible object", 100,
       [](TVXVObject& o) { o = VectForm::Obj(vxkBOX, 10, 10, 50, 40, clBlack); o.Style = VS(vxvsSelectable); },
       [](TCanvas&) {}},
  };
  for (const auto& k : cases) {
    // Each case gets its own view, since the zoom differs and objects left from an earlier case
    // would show up as differences.
    TVexoraVect* v = View(k.zoom);
    TVXVObject o;
    k.make(o);
    v->AddVObject(kObjRoot, o);
    v->Update();
    Pump();
    // A pen of width 1 widens with the zoom too: the references say so.
    std::string first;
    // The message is streamed only after the comparison has filled first. EXPECT rather than
    // ASSERT lets the remaining cases run and the view be deleted.
    EXPECT_EQ(Differences(Client(v), Reference(k.expect), &first), 0) << k.what << ", first at " << first;
    delete v;
  }
}

TEST_F(VectDraw, PenWidthFollowsTheZoomOnlyWhenAsked) {
  struct Case {
    int zoom, width;
    bool follow;
    // The expected thickness in client pixels. Following the zoom, 3 at 250 is 7.5 and truncates
    // to 7; not following, 3 stays 3.
    int want;
  } cases[] = {{250, 3, true, 7}, {20, 3, true, 1}, {50, 1, true, 1}, {300, 1, true, 3}, {300, 1, false, 1},
               {250, 3, false, 3}};
  for (const auto& c : cases) {
    TVexoraVect* v = View(c.zoom);
    v->SetZoomObjectsWidth(c.follow);
    // Dividing by the zoom keeps the line near client row 40, for example 16 at zoom 250. The far
    // end at 20000 lies well past the right edge even at zoom 20, so column 100 crosses the line
    // away from its ends.
    TVXVObject o = Obj(vxkLINE, 0, 40 * 100 / c.zoom, 20000, 40 * 100 / c.zoom, clBlack);
    o.PenWidth = c.width;
    v->AddVObject(kObjRoot, o);
    v->Update();
    Pump();
    int y0 = -1, y1 = -1;
    // The first and last black rows of one column give the thickness of a horizontal line.
    for (int y = 0; y < kH; ++y)
      if (v->ClientPixel(100, y) == clBlack) {
        if (y0 < 0) y0 = y;
        y1 = y;
      }
    EXPECT_EQ(y1 - y0 + 1, c.want) << c.zoom << " " << c.width << " " << c.follow;
    delete v;
  }
}

TEST_F(VectDraw, BitmapsStretchIntoTheirRectangle) {
  TVexoraVect* v = View(250);
  TBitmap pic(2, 2);
  pic.SetPixel(0, 0, clRed);
  pic.SetPixel(1, 0, clLime);
  pic.SetPixel(0, 1, clBlue);
  pic.SetPixel(1, 1, clBlack);
  // The corners are given in reverse and stored as (4,4)-(40,20). At 250 that is (10,10)-(100,50)
  // inclusive, hence the 91 by 41 pixels in the reference.
  int o = v->AddVObject(kObjRoot, Obj(vxkBITMAP, 40, 20, 4, 4));  // ordered when added
  v->SetObjBitmap(o, &pic);
  // A 1-bit picture shows black and white.
  TBitmap mono(2, 1, pf1bit);
  mono.SetPixel(0, 0, clBlack);
  mono.SetPixel(1, 0, clWhite);
  // At 250 the right edge is 172.5 and the bottom 122.5, truncated to 172 and 122; counted
  // inclusively from (125,100) that makes 48 by 23 pixels.
  int m = v->AddVObject(kObjRoot, Obj(vxkBITMAP, 50, 40, 69, 49));
  v->SetObjBitmap(m, &mono);
  Pump();
  auto want = Reference([&](TCanvas& c) {
    c.StretchDraw(TRect{10, 10, 10 + 91, 10 + 41}, &pic);
    c.StretchDraw(TRect{125, 100, 125 + 48, 100 + 23}, &mono);
  });
  std::string first;
  EXPECT_EQ(Differences(Client(v), want, &first), 0) << first;
  // The reference relies on StretchDraw, so these fixed colours check the result without it.
  // (100,50) is the last pixel of the first picture and must come from its black bottom-right
  // source pixel.
  EXPECT_EQ(v->ClientPixel(12, 12), clRed);
  EXPECT_EQ(v->ClientPixel(100, 50), clBlack);
  EXPECT_EQ(v->ClientPixel(126, 101), clBlack);
  EXPECT_EQ(v->ClientPixel(170, 120), clWhite);
}

TEST_F(VectDraw, TextIsPlacedInItsBox) {
  struct Case {
    TAlignment align;
    int height;  // 0: as tall as the box
  } cases[] = {{TAlignment::taLeftJustify, -14}, {TAlignment::taRightJustify, -14}, {TAlignment::taCenter, -14},
               {TAlignment::taLeftJustify, 0}};
  for (int zoom : {100, 250})
    for (const auto& c : cases) {
      TVexoraVect* v = View(zoom);
      // Dividing by the zoom keeps the box at nearly the same client position: at 250 it is
      // (3,4)-(72,16), which lands on (7,10)-(180,40).
      int bx1 = 8 * 100 / zoom * 2 / 2, by1 = 10 * 100 / zoom, bx2 = 180 * 100 / zoom, by2 = 40 * 100 / zoom;
      TVXVObject o = Obj(vxkTEXT, bx1, by1, bx2, by2, clBlue);
      o.Text = std::string("Hg");
      o.TextAlign = c.align;
      // The font is copied from the template object and only its height changes, so the cases
      // differ in nothing else.
      TLogFontA lf = v->GetObj(kObjTemplate)->Font.value();
      lf.lfHeight = c.height;
      o.Font = lf;
      v->AddVObject(kObjRoot, o);
      v->Update();
      Pump();
      TRect box = v->ObjClientRect(*v->GetObj(kObjLast));
      // The bounds start inside out, so the first ink pixel sets all four. If no ink is found r
      // stays -1, which the check after the loops reports.
      int l = kW, r = -1, t = kH, b = -1;
      for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) {
          TColor p = v->ClientPixel(x, y);
          if (p == clWhite) continue;
          // Antialiased ink is bluish; nothing lands outside the box.
          ASSERT_TRUE(x >= box.Left && x <= box.Right && y >= box.Top && y <= box.Bottom)
              << x << "," << y << " zoom " << zoom;
          l = std::min(l, x), r = std::max(r, x), t = std::min(t, y), b = std::max(b, y);
        }
      ASSERT_GE(r, 0) << "no ink at zoom " << zoom;
      int slackL = l - box.Left, slackR = box.Right - r;
      if (c.height == 0) {
        // "Hg" reaches from the top of a capital to the bottom of a descender, so its ink is
        // nearly as tall as the font; half the box height leaves room for the font's own spacing.
        EXPECT_GE(b - t + 1, (box.Bottom - box.Top) / 2) << "a 0 height fills the box, zoom " << zoom;
      } else if (c.align == TAlignment::taLeftJustify) {
        EXPECT_LT(slackL, 4) << zoom;
        EXPECT_GT(slackR, 20) << zoom;
      } else if (c.align == TAlignment::taRightJustify) {
        EXPECT_LT(slackR, 4) << zoom;
        EXPECT_GT(slackL, 20) << zoom;
      } else {
        EXPECT_NEAR(slackL, slackR, 4) << zoom;
      }
      delete v;
    }
}

TEST_F(VectDraw, OnlyVisibleObjectsCostAnything) {
  TVexoraVect* v = View(100);
  for (int i = 0; i < 50; ++i) v->AddVObject(kObjRoot, Obj(vxkBOX, 1000 + i, 1000, 1010 + i, 1010));
  int frame = v->AddVObject(kObjRoot, Obj(vxkFRAME, 0, 0, 100, 100));
  v->AddVObject(frame, Obj(vxkLINE, 5, 5, 50, 50));
  v->AddVObject(frame, Obj(vxkLINE, 500, 500, 600, 600));  // in the frame, off screen
  // The last client pixel of a 200 by 150 area is (199,149), so only the box's top-left corner is
  // on screen, and it must still be drawn.
  v->AddVObject(kObjRoot, Obj(vxkBOX, 199, 149, 300, 300));  // touches the last pixel
  v->Update();
  Pump();
  // The two are the near line in the frame and the corner box. The frame is on screen but is not
  // counted.
  EXPECT_EQ(v->DrawnObjects(), 2);
  v->SetAllObjectsHidden(true);
  Pump();
  EXPECT_EQ(v->DrawnObjects(), 0);
  // The line from (5,5) to (50,50) passes through this pixel, so white proves it has gone.
  EXPECT_EQ(v->ClientPixel(10, 10), clWhite);
  v->SetAllObjectsHidden(false);
  // Scrolling brings the far boxes in.
  v->Bitmap()->SetSize(2000, 2000);
  v->Bitmap()->Fill(clWhite);
  v->Update();
  v->SetViewXY(950, 950);
  Pump();
  EXPECT_EQ(v->DrawnObjects(), 50);
}

TEST_F(VectDraw, GripsInvertAndCopyToBackBurnsIn) {
  TVexoraVect* v = View(100);
  int box = v->AddVObject(kObjRoot, Obj(vxkBOX, 40, 40, 80, 70, clRed));
  int line = v->AddVObject(kObjRoot, Obj(vxkLINE, 120, 20, 180, 60, clRed));
  v->AddSelObject(box);
  v->AddSelObject(line);
  v->Update();
  Pump();
  auto want = Reference([&](TCanvas& c) {
    Pen(c, clRed);
    c.Rectangle(40, 40, 81, 71);
    c.MoveTo(120, 20);
    c.LineTo(180, 60);
    c.Pen()->SetColor(clBlack);
    // pmNot inverts what is already there and ignores the pen colour, so grips must be drawn after
    // the objects, and a pixel crossed twice would return to its old colour.
    c.Pen()->SetMode(pmNot);
    // Rectangle leaves out its right and bottom edge, so the square covers x - 4 to x + 3.
    auto sq = [&](int x, int y) { c.Rectangle(x - 4, y - 4, x + 4, y + 4); };
    auto dia = [&](int x, int y) {
      TPoint d[4] = {{x, y - 4}, {x + 4, y}, {x, y + 4}, {x - 4, y}};
      c.Polygon(d, 4);
    };
    // A box has four corner squares and a centre diamond, a line only its two ends and the centre.
    // The centre is start + (size + 1) / 2, here 40 + 41 / 2 = 60 and 40 + 31 / 2 = 55.
    sq(40, 40), sq(80, 70), dia(60, 55), sq(80, 40), sq(40, 70);
    sq(120, 20), sq(180, 60), dia(150, 40);
  });
  std::string first;
  EXPECT_EQ(Differences(Client(v), want, &first), 0) << first;
  // Burning in draws at bitmap coordinates, without grips, whatever the zoom.
  v->SetZoom(250);
  v->CopyObjectsToBack();
  TBitmap* b = v->Bitmap();
  EXPECT_EQ(b->GetPixel(40, 55), clRed);
  EXPECT_EQ(b->GetPixel(80, 55), clRed);
  EXPECT_EQ(b->GetPixel(60, 55), clWhite);
  EXPECT_EQ(b->GetPixel(120, 20), clRed);
  // The corner grip's outline would start at (36,36), so white here shows that grips are left out.
  EXPECT_EQ(b->GetPixel(36, 36), clWhite);
}

TEST_F(VectDraw, ObjectsDeepInFramesAreDrawnAndFound) {
  TVexoraVect* v = View(100);
  int p = kObjRoot;
  // Each frame is the parent of the next, leaving one nesting level for the box. All start at
  // (0,0).
  for (int i = 0; i < kVXVMaxNesting - 1; ++i) p = v->AddVObject(p, Obj(vxkFRAME, 0, 0, 199, 149));
  ASSERT_GE(p, 0);
  int box = v->AddVObject(p, Obj(vxkBOX, 20, 20, 60, 50, clRed));
  ASSERT_GE(box, 0);
  v->Update();
  Pump();
  EXPECT_EQ(v->DrawnObjects(), 1);
  EXPECT_EQ(v->ClientPixel(20, 30), clRed);
  double d = 0;
  // The point lies inside every frame but 1 pixel right of the box's edge at 60, so the search
  // must go down through the frames and return the box, not a frame that contains the point.
  EXPECT_EQ(v->FindNearObj(kObjRoot, 61, 30, d), box);
  EXPECT_DOUBLE_EQ(d, 1);
}
