// Pixel-exact checks of the canvas primitives on small bitmaps.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <vexora/imaging/CanvasHalftone.h>
#include <vexora/platform/graphics/Canvas.h>

using namespace vx;

namespace {

// The halftone stretch mode is served by the imaging layer, as in an
// application that uses the I/O component or a view.
const bool kHalftoneInstalled = (VXInstallHalftoneStretch(), true);

// Rows of '#' (not the background) and '.' (background).
std::vector<std::string> Picture(TBitmap& b, TColor bg = clWhite) {
  // Comparison with bg is exact, so a colour even one unit off counts as drawn. The rows come top
  // first, which lets a whole bitmap be compared with a literal picture.
  std::vector<std::string> rows;
  for (int y = 0; y < b.Height(); ++y) {
    std::string r;
    for (int x = 0; x < b.Width(); ++x) r += b.GetPixel(x, y) == bg ? '.' : '#';
    rows.push_back(r);
  }
  return rows;
}

// Starts inverted, with l and t huge and r and b at -1, so the first pixel found replaces all four
// edges through min and max. With nothing drawn, r and b stay -1 and count stays 0.
struct Box {
  int l = 1 << 30, t = 1 << 30, r = -1, b = -1;  // inclusive
  int count = 0;
};
// Scans the whole bitmap, so a stray pixel anywhere widens the box. The count tells a solid area
// from one with holes: a full 5 by 2 block gives 10.
Box Touched(TBitmap& bm, TColor bg = clWhite) {
  Box bx;
  for (int y = 0; y < bm.Height(); ++y)
    for (int x = 0; x < bm.Width(); ++x)
      if (bm.GetPixel(x, y) != bg) {
        bx.l = std::min(bx.l, x); bx.r = std::max(bx.r, x);
        bx.t = std::min(bx.t, y); bx.b = std::max(bx.b, y);
        ++bx.count;
      }
  return bx;
}

}  // namespace

// Canvas() has to hand back the same object on each call, and the test never deletes it. What is
// painted through it must be readable from the bitmap itself.
TEST(Canvas, BitmapOwnsItsCanvas) {
  TBitmap b(4, 4);
  TCanvas* c = b.Canvas();
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c, b.Canvas());
  c->Brush()->SetColor(clRed);
  c->FillRect(Rect(0, 0, 4, 4));
  EXPECT_EQ(b.GetPixel(3, 3), clRed);
}

// A line stops before its end point: from (1,1) to (6,1) it paints x 1 to 5. The pen position
// still moves onto the unpainted end, so the diagonal to (3,5) paints three pixels and leaves
// PenPos at (3,5).
TEST(Canvas, LineLeavesEndPointAndWalksDiagonals) {
  TBitmap b(8, 6);
  b.Fill(clWhite);
  TCanvas c(&b);
  c.MoveTo(1, 1);
  c.LineTo(6, 1);
  c.MoveTo(0, 2);
  c.LineTo(3, 5);
  std::vector<std::string> want = {
      "........",
      ".#####..",
      "#.......",
      ".#......",
      "..#.....",
      "........",
  };
  EXPECT_EQ(Picture(b), want);
  EXPECT_EQ(c.PenPos(), Point(3, 5));
}

TEST(Canvas, ClosedFigureInNotModeRestoresWhenDrawnTwice) {
  TBitmap b(12, 12);
  // Gives each pixel its own colour, so a pixel restored with a neighbour's value would be
  // noticed. The largest component is 11 * 20 = 220, which still fits in its byte.
  for (int y = 0; y < 12; ++y)
    for (int x = 0; x < 12; ++x) b.SetPixel(x, y, static_cast<TColor>((x * 20) | ((y * 20) << 8) | 0x400000));
  TBitmap orig;
  // The reference copy must be taken before the first figure is drawn.
  orig.Assign(&b);
  TCanvas c(&b);
  c.Pen()->SetMode(pmNot);
  c.Brush()->SetStyle(bsClear);
  TPoint tri[3] = {Point(1, 1), Point(10, 3), Point(4, 10)};
  // A pixel hit k times in the first pass is hit 2k times after the second. That number is even,
  // so the inversions cancel, also where the triangle and the rectangle cross. This only works if
  // both passes touch exactly the same pixels.
  c.Polygon(tri, 3);
  c.Rectangle(2, 2, 9, 9);
  // Without this check the test would also pass if nothing were drawn at all.
  bool changed = false;
  for (int y = 0; y < 12; ++y)
    for (int x = 0; x < 12; ++x) changed |= b.GetPixel(x, y) != orig.GetPixel(x, y);
  EXPECT_TRUE(changed);
  c.Polygon(tri, 3);
  c.Rectangle(2, 2, 9, 9);
  for (int y = 0; y < 12; ++y)
    for (int x = 0; x < 12; ++x) ASSERT_EQ(b.GetPixel(x, y), orig.GetPixel(x, y)) << x << "," << y;
}

TEST(Canvas, RasterModesOnPixels) {
  // A line from (0,0) to (2,0) combines pen and old pixel in the given mode. pmNot ignores the pen
  // and turns 0x102030 into 0xEFDFCF; pmNotXor first gets 0x0FF00F by xor and then inverts it to
  // 0xF00FF0; pmMask keeps the common bits, 0x0F & 0x3C = 0x0C. The end pixel must keep its old
  // colour in every mode.
  struct Case { TPenMode mode; TColor before, pen, after; };
  const Case cases[] = {
      {pmCopy, 0x102030, 0x0000FF, 0x0000FF}, {pmNot, 0x102030, 0x0000FF, 0xEFDFCF},
      {pmXor, 0x0F0F0F, 0x00FF00, 0x0FF00F}, {pmNotXor, 0x0F0F0F, 0x00FF00, 0xF00FF0},
      {pmBlack, 0x123456, 0xFFFFFF, 0x000000}, {pmWhite, 0x123456, 0x000000, 0xFFFFFF},
      {pmNop, 0x123456, 0xFFFFFF, 0x123456}, {pmMask, 0x0F0F0F, 0x3C3C3C, 0x0C0C0C},
      {pmMerge, 0x0F0F0F, 0x3C3C3C, 0x3F3F3F}, {pmNotCopy, 0x000000, 0x0000FF, 0xFFFF00},
  };
  for (const Case& k : cases) {
    TBitmap b(3, 1);
    b.Fill(k.before);
    TCanvas c(&b);
    c.Pen()->SetColor(k.pen);
    c.Pen()->SetMode(k.mode);
    c.MoveTo(0, 0);
    c.LineTo(2, 0);
    EXPECT_EQ(b.GetPixel(0, 0), k.after) << "mode " << int(k.mode);
    EXPECT_EQ(b.GetPixel(2, 0), k.before) << "end pixel, mode " << int(k.mode);
  }
}

// Right and bottom are exclusive, so a box of 0 to 10 ends at pixel 9. The default pen is one
// pixel wide and black, which makes (1,1) the first pixel of the brush.
TEST(Canvas, RectangleTouchesLeftToRightMinusOne) {
  TBitmap b(14, 14);
  b.Fill(clWhite);
  TCanvas c(&b);
  c.Brush()->SetColor(clRed);
  c.Rectangle(0, 0, 10, 10);
  Box bx = Touched(b);
  EXPECT_EQ(bx.l, 0); EXPECT_EQ(bx.t, 0); EXPECT_EQ(bx.r, 9); EXPECT_EQ(bx.b, 9);
  EXPECT_EQ(b.GetPixel(0, 5), clBlack);  // pen outline
  EXPECT_EQ(b.GetPixel(9, 9), clBlack);
  EXPECT_EQ(b.GetPixel(5, 5), clRed);    // brush inside
  EXPECT_EQ(b.GetPixel(1, 1), clRed);
}

TEST(Canvas, FillFrameAndEllipseBounds) {
  {
    TBitmap b(12, 12);
  b.Fill(clWhite);
    TCanvas c(&b);
    c.Brush()->SetColor(clBlue);
    // FillRect uses the brush alone and also excludes right and bottom: columns 2 to 6 and rows 3
    // to 4, 5 * 2 = 10 pixels. The count shows that the box has no gaps.
    c.FillRect(Rect(2, 3, 7, 5));
    Box bx = Touched(b);
    EXPECT_EQ(bx.l, 2); EXPECT_EQ(bx.r, 6); EXPECT_EQ(bx.t, 3); EXPECT_EQ(bx.b, 4); EXPECT_EQ(bx.count, 10);
  }
  {
    TBitmap b(12, 12);
  b.Fill(clWhite);
    TCanvas c(&b);
    c.Brush()->SetColor(clBlue);
    // The frame lies inside the rectangle, one pixel thick, on columns 1 to 5 and rows 1 to 4. The
    // expected picture lists the first five rows, and the loop below runs over just those.
    c.FrameRect(Rect(1, 1, 6, 5));
    std::vector<std::string> want = {
        "............", ".#####......", ".#...#......", ".#...#......", ".#####......",
    };
    auto pic = Picture(b);
    for (size_t i = 0; i < want.size(); ++i) EXPECT_EQ(pic[i], want[i]);
  }
  {
    TBitmap b(12, 12);
  b.Fill(clWhite);
    TCanvas c(&b);
    c.Ellipse(0, 0, 10, 10);
    // The figure is ten pixels wide, so its centre lies between pixels 4 and 5 and the mirror
    // partner of x is 9 - x.
    Box bx = Touched(b);
    EXPECT_EQ(bx.l, 0); EXPECT_EQ(bx.t, 0); EXPECT_EQ(bx.r, 9); EXPECT_EQ(bx.b, 9);
    // Symmetric about the centre of the box.
    for (int y = 0; y < 10; ++y)
      for (int x = 0; x < 10; ++x) EXPECT_EQ(b.GetPixel(x, y), b.GetPixel(9 - x, 9 - y));
    EXPECT_EQ(b.GetPixel(0, 0), clWhite);   // corners stay free
    EXPECT_EQ(b.GetPixel(5, 5), clWhite);   // default brush is white
  }
}

// Without an outline the shape loses the last column and row that the pen would have covered, so 0
// to 10 fills only up to 8. FillRect and a polygon drawn without a pen do not shrink this way.
TEST(Canvas, NoPenShapesEndOnePixelShort) {
  TBitmap b(12, 12);
  b.Fill(clWhite);
  TCanvas c(&b);
  c.Pen()->SetStyle(psClear);
  c.Brush()->SetColor(clGreen);
  c.Rectangle(0, 0, 10, 10);
  Box bx = Touched(b);
  EXPECT_EQ(bx.r, 8);
  EXPECT_EQ(bx.b, 8);
}

TEST(Canvas, WidePenAndInsideFrame) {
  TBitmap b(20, 20);
  b.Fill(clWhite);
  TCanvas c(&b);
  c.Brush()->SetStyle(bsClear);
  c.Pen()->SetWidth(3);
  // With this style the whole pen width goes inside the box. The left edge takes columns 4, 5 and
  // 6, which leaves column 7 as the first free one.
  c.Pen()->SetStyle(psInsideFrame);
  c.Rectangle(4, 4, 16, 16);
  Box bx = Touched(b);
  EXPECT_EQ(bx.l, 4); EXPECT_EQ(bx.r, 15); EXPECT_EQ(bx.t, 4); EXPECT_EQ(bx.b, 15);
  EXPECT_EQ(b.GetPixel(6, 10), clBlack);
  EXPECT_EQ(b.GetPixel(7, 10), clWhite);
  // A centred wide pen grows the figure by half its width on each side.
  TBitmap b2(20, 20);
  b2.Fill(clWhite);
  TCanvas c2(&b2);
  c2.Brush()->SetStyle(bsClear);
  c2.Pen()->SetWidth(3);
  // Here the three-pixel pen is centred on the outline at 4 and 15, so one pixel falls outside on
  // either side, giving 3 and 16.
  c2.Rectangle(4, 4, 16, 16);
  Box bx2 = Touched(b2);
  EXPECT_EQ(bx2.l, 3); EXPECT_EQ(bx2.r, 16);
  // A wide line covers its width across.
  TBitmap b3(20, 9);
  b3.Fill(clWhite);
  TCanvas c3(&b3);
  c3.Pen()->SetWidth(3);
  c3.MoveTo(5, 4);
  // The column x = 10 is checked because it is far from both ends, so the shape of the line's ends
  // cannot affect the result. Width 3 around y = 4 gives rows 3 to 5.
  c3.LineTo(15, 4);
  for (int y = 0; y < 9; ++y) EXPECT_EQ(b3.GetPixel(10, y) == clBlack, y >= 3 && y <= 5) << y;
}

TEST(Canvas, PenStylesDashPatterns) {
  // The patterns count in pixels from the line's start: a dash is 18 on and 6 off, a dot 3 on and
  // 3 off. Dash-dot repeats every 24 pixels as 9, 6, 3, 6, and dash-dot-dot, also every 24, as 9
  // followed by five runs of 3.
  struct Case { TPenStyle s; const char* row; };
  const Case cases[] = {
      {psSolid, "########################################"},
      {psDash, "##################......################"},
      {psDot, "###...###...###...###...###...###...###."},
      {psDashDot, "#########......###......#########......#"},
      {psDashDotDot, "#########...###...###...#########...###."},
      {psClear, "........................................"},
      {psInsideFrame, "########################################"},
  };
  for (const Case& k : cases) {
    // One pixel wider than the line, as the end point at x = 40 is not painted. The picture is
    // then cut to the 40 pixels that belong to the pattern.
    TBitmap b(41, 1);
  b.Fill(clWhite);
    TCanvas c(&b);
    c.Pen()->SetStyle(k.s);
    c.MoveTo(0, 0);
    c.LineTo(40, 0);
    std::string got = Picture(b)[0].substr(0, 40);
    EXPECT_EQ(got, std::string(k.row).substr(0, got.size())) << "style " << int(k.s);
  }
}

TEST(Canvas, HatchesAlignToBrushOrigin) {
  // Each hatch is a tile of 8 by 8 pixels. The bitmap is exactly one tile and the brush origin is
  // still (0, 0), so the picture shows the tile itself.
  struct Case { TBrushStyle s; std::vector<std::string> rows; };
  const Case cases[] = {
      {bsHorizontal, {"########", "........", "........", "........", "........", "........", "........", "........"}},
      {bsVertical, {"#.......", "#.......", "#.......", "#.......", "#.......", "#.......", "#.......", "#......."}},
      {bsFDiagonal, {"#.......", ".#......", "..#.....", "...#....", "....#...", ".....#..", "......#.", ".......#"}},
      {bsBDiagonal, {".......#", "......#.", ".....#..", "....#...", "...#....", "..#.....", ".#......", "#......."}},
      {bsCross, {"########", "#.......", "#.......", "#.......", "#.......", "#.......", "#.......", "#......."}},
      {bsDiagCross, {"#......#", ".#....#.", "..#..#..", "...##...", "...##...", "..#..#..", ".#....#.", "#......#"}},
  };
  for (const Case& k : cases) {
    TBitmap b(8, 8);
  b.Fill(clWhite);
    TCanvas c(&b);
    c.Brush()->SetColor(clNavy);
    c.Brush()->SetStyle(k.s);
    c.FillRect(Rect(0, 0, 8, 8));
    EXPECT_EQ(Picture(b), k.rows) << "hatch " << int(k.s);
  }
  // Moving the origin moves the pattern with it.
  TBitmap b(8, 8);
  b.Fill(clWhite);
  TCanvas c(&b);
  c.Brush()->SetColor(clNavy);
  c.Brush()->SetStyle(bsCross);
  // The cross has its lines on row 0 and column 0 of the tile. With the origin at (3, 2) they move
  // to column 3 and row 2, so (3,5) and (6,2) are on a line and (4,3) is on neither.
  c.SetBrushOrigin(Point(3, 2));
  c.FillRect(Rect(0, 0, 8, 8));
  EXPECT_EQ(b.GetPixel(3, 5), clNavy);
  EXPECT_EQ(b.GetPixel(6, 2), clNavy);
  EXPECT_EQ(b.GetPixel(4, 3), clWhite);
}

TEST(Canvas, PolygonFillRules) {
  // A pentagram: the centre is empty with the alternate rule, full with winding.
  TPoint star[5] = {Point(10, 0), Point(16, 19), Point(0, 7), Point(20, 7), Point(4, 19)};
  for (TPolyFillMode m : {pfmAlternate, pfmWinding}) {
    TBitmap b(21, 21);
  b.Fill(clWhite);
    TCanvas c(&b);
    c.Pen()->SetStyle(psClear);
    c.Brush()->SetColor(clRed);
    c.SetPolyFillMode(m);
    c.Polygon(star, 5);
    EXPECT_EQ(b.GetPixel(10, 10) == clRed, m == pfmWinding);
    EXPECT_EQ(b.GetPixel(10, 4), clRed);
  }
  // The square polygon covers 0…9 like the rectangle.
  TBitmap b(12, 12);
  b.Fill(clWhite);
  TCanvas c(&b);
  c.Pen()->SetStyle(psClear);
  c.Brush()->SetColor(clRed);
  // The corners lie at 10, but pixels on the right and bottom edges are left out. The count of 100
  // also rules out missing pixels inside.
  TPoint sq[4] = {Point(0, 0), Point(10, 0), Point(10, 10), Point(0, 10)};
  c.Polygon(sq, 4);
  Box bx = Touched(b);
  EXPECT_EQ(bx.r, 9); EXPECT_EQ(bx.b, 9); EXPECT_EQ(bx.count, 100);
}

TEST(Canvas, ArcPieChordRunCounterClockwise) {
  // Radial points right (start) and top (end): a quarter from 3 o'clock to 12 o'clock.
  TBitmap b(21, 21);
  b.Fill(clWhite);
  TCanvas c(&b);
  // The first four numbers are the bounding box, the next two set the start direction from its
  // centre and the last two the end direction. Only the directions matter for where the arc begins
  // and stops.
  c.Arc(0, 0, 21, 21, 20, 10, 10, 0);
  for (int y = 0; y < 21; ++y)
    for (int x = 0; x < 21; ++x)
      if (b.GetPixel(x, y) != clWhite) {
        // The limits are the centre lines of the box, with one pixel to spare downwards.
        EXPECT_GE(x, 10) << x << "," << y;
        EXPECT_LE(y, 11) << x << "," << y;
      }
  EXPECT_NE(b.GetPixel(17, 3), clWhite);  // on the arc near 45°
  // The same points swapped go the long way round.
  TBitmap b2(21, 21);
  b2.Fill(clWhite);
  TCanvas c2(&b2);
  // Starting at 12 o'clock and going counter-clockwise to 3 o'clock covers the other three
  // quarters. The lower left is therefore painted and the upper right stays free.
  c2.Arc(0, 0, 21, 21, 10, 0, 20, 10);
  EXPECT_EQ(b2.GetPixel(17, 3), clWhite);
  EXPECT_NE(b2.GetPixel(3, 17), clWhite);

  TBitmap b3(21, 21);
  b3.Fill(clWhite);
  TCanvas c3(&b3);
  c3.Brush()->SetColor(clRed);
  // A pie closes the arc with two radii to the centre, so both the area between them and the radii
  // themselves are drawn.
  c3.Pie(0, 0, 21, 21, 20, 10, 10, 0);
  EXPECT_EQ(b3.GetPixel(14, 6), clRed);     // inside the quarter
  EXPECT_EQ(b3.GetPixel(6, 14), clWhite);   // opposite quarter
  EXPECT_EQ(b3.GetPixel(15, 10), clBlack);  // radius along 3 o'clock

  TBitmap b4(21, 21);
  b4.Fill(clWhite);
  TCanvas c4(&b4);
  c4.Brush()->SetColor(clRed);
  // A chord joins the arc's ends with a straight line, here from about (20,10) to (10,0), where x
  // - y is 10. The point (17,4) gives 13 and lies on the arc's side; (11,9) gives 2 and lies on
  // the centre's side, so it is not filled.
  c4.Chord(0, 0, 21, 21, 20, 10, 10, 0);
  EXPECT_EQ(b4.GetPixel(17, 4), clRed);     // between arc and chord
  EXPECT_EQ(b4.GetPixel(11, 9), clWhite);   // centre side of the chord
}

TEST(Canvas, RoundRectCornersAreCut) {
  TBitmap b(20, 20);
  b.Fill(clWhite);
  TCanvas c(&b);
  c.Brush()->SetColor(clRed);
  // The last two numbers are the full width and height of the corner ellipse, so each corner is
  // rounded over 5 pixels. The sides stay straight between the corners, and the outline still
  // reaches 0 and 19.
  c.RoundRect(0, 0, 20, 20, 10, 10);
  Box bx = Touched(b);
  EXPECT_EQ(bx.l, 0); EXPECT_EQ(bx.r, 19);
  EXPECT_EQ(b.GetPixel(0, 0), clWhite);
  EXPECT_EQ(b.GetPixel(0, 10), clBlack);
  EXPECT_EQ(b.GetPixel(10, 10), clRed);
}

TEST(Canvas, ClipRectExcludeAndPolygonRegion) {
  TBitmap b(10, 10);
  b.Fill(clWhite);
  TCanvas c(&b);
  c.Brush()->SetColor(clRed);
  // The clip starts as 6 * 6 = 36 pixels and the exclusion takes 2 * 2 = 4 out of its middle. The
  // fill covers the whole bitmap, so what turns red is the clip region itself. Its right and
  // bottom are exclusive: (7,7) is painted and (8,8) is not.
  c.SetClipRect(Rect(2, 2, 8, 8));
  c.ExcludeClipRect(Rect(4, 4, 6, 6));
  c.FillRect(Rect(0, 0, 10, 10));
  EXPECT_EQ(b.GetPixel(1, 1), clWhite);
  EXPECT_EQ(b.GetPixel(2, 2), clRed);
  EXPECT_EQ(b.GetPixel(7, 7), clRed);
  EXPECT_EQ(b.GetPixel(8, 8), clWhite);
  EXPECT_EQ(b.GetPixel(4, 4), clWhite);
  EXPECT_EQ(Touched(b).count, 36 - 4);
  // The next fill targets (0,0), which lay outside the old clip, so it can only show once the clip
  // is gone.
  c.RemoveClip();
  c.Brush()->SetColor(clBlue);
  c.FillRect(Rect(0, 0, 1, 1));
  EXPECT_EQ(b.GetPixel(0, 0), clBlue);

  // Even-odd polygon region: a self-overlapping outline leaves its overlap out.
  TBitmap s(20, 20);
  s.Fill(clWhite);
  TCanvas cs(&s);
  TPoint star[5] = {Point(10, 0), Point(16, 19), Point(0, 7), Point(20, 7), Point(4, 19)};
  // Uses the same star as the fill rule test. The centre is enclosed twice and so falls outside
  // the region, while the tip at (10,4) is enclosed once and stays inside.
  cs.SetClipPolygon(star, 5);
  cs.Brush()->SetColor(clRed);
  cs.FillRect(Rect(0, 0, 20, 20));
  EXPECT_EQ(s.GetPixel(10, 10), clWhite);
  EXPECT_EQ(s.GetPixel(10, 4), clRed);
  EXPECT_EQ(s.GetPixel(1, 1), clWhite);
}

TEST(Canvas, SaverRestoresToolsAndClip) {
  TBitmap b(10, 10);
  b.Fill(clWhite);
  TCanvas c(&b);
  c.Pen()->SetColor(clRed);
  {
    // The saver works by scope: it keeps the canvas state when created and puts it back at the
    // closing brace. Pen, brush, font and clip are all changed in between, so each has to be
    // restored separately.
    TCanvasSaver keep(c);
    c.Pen()->SetColor(clBlue);
    c.Brush()->SetStyle(bsClear);
    c.Font()->SetHeight(-30);
    c.SetClipRect(Rect(0, 0, 2, 2));
    EXPECT_TRUE(c.HasClip());
  }
  EXPECT_EQ(c.Pen()->Color(), clRed);
  EXPECT_EQ(c.Brush()->Style(), bsSolid);
  // The font was not touched before the saver, so this is the default height.
  EXPECT_EQ(c.Font()->Height(), -11);
  EXPECT_FALSE(c.HasClip());
}

TEST(Canvas, HugeCoordinatesAreClippedCheaply) {
  TBitmap b(16, 16);
  b.Fill(clWhite);
  TCanvas c(&b);
  c.Brush()->SetColor(clRed);
  // The distance is 4000000000, more than a 32-bit int can hold, so the line needs wider
  // arithmetic. Walking every step from the start would also take far too long.
  c.MoveTo(-2000000000, 8);
  c.LineTo(2000000000, 8);
  for (int x = 0; x < 16; ++x) EXPECT_EQ(b.GetPixel(x, 8), clBlack);
  c.Rectangle(-2000000000, -2000000000, 2000000000, 2000000000);
  EXPECT_EQ(b.GetPixel(5, 5), clRed);
  // From here up to the text call there is nothing to compare; the calls only have to return
  // without overflow or endless loops.
  c.Ellipse(-1000000000, -1000000000, 1000000000, 1000000000);
  TPoint big[3] = {Point(-2147483647, -2147483647), Point(2147483647, 0), Point(-2147483647, 2147483647)};
  c.Polygon(big, 3);
  c.Pen()->SetWidth(5);
  c.MoveTo(-2147483647, -2147483647);
  c.LineTo(2147483647, 2147483647);
  c.Arc(-2000000000, -2000000000, 2000000000, 2000000000, 0, 0, 1, 1);
  // Pictures and text at the far ends of the coordinate range.
  TBitmap s(3, 3);
  // Adding the picture's width to this position would already exceed the int range.
  c.Draw(2147483647, 2147483647, &s);
  c.StretchDraw(Rect(-2147483647 - 1, -2147483647 - 1, 2147483647, 2147483647), &s);
  c.SetStretchMode(smHalftone);
  c.StretchDraw(Rect(0, -2147483647 - 1, 1, 2147483647), &s);
  // TextOut normally moves the pen past the text. At the largest int there is no room left, so the
  // position has to stay there and not wrap to a negative value.
  c.TextOut(2147483647, 0, "far");
  EXPECT_EQ(c.PenPos().X, 2147483647);
}

TEST(Canvas, OneBitTarget) {
  // A one-bit target keeps its format, and each colour ends up as black or white. The xor line
  // retraces the first one, so black xor white turns those pixels white again.
  TBitmap b(16, 4, pf1bit);
  b.Fill(clWhite);
  TCanvas c(&b);
  c.MoveTo(0, 1);
  c.LineTo(10, 1);
  EXPECT_EQ(b.GetPixel(0, 1), clBlack);
  EXPECT_EQ(b.GetPixel(9, 1), clBlack);
  EXPECT_EQ(b.GetPixel(10, 1), clWhite);
  c.Pen()->SetMode(pmXor);
  c.Pen()->SetColor(clWhite);
  c.MoveTo(0, 1);
  c.LineTo(10, 1);
  EXPECT_EQ(b.GetPixel(5, 1), clWhite);
  c.Brush()->SetColor(clBlack);
  // Covers columns 2 to 4 and rows 2 to 3, so (5,3) is the first pixel beyond it.
  c.FillRect(Rect(2, 2, 5, 4));
  EXPECT_EQ(b.GetPixel(4, 3), clBlack);
  EXPECT_EQ(b.GetPixel(5, 3), clWhite);
}

TEST(Canvas, PixelsReadAndWrite) {
  TBitmap b(4, 4);
  b.Fill(clWhite);
  TCanvas c(&b);
  c.SetPixels(1, 2, clRed);
  EXPECT_EQ(c.Pixels(1, 2), clRed);
  // Reading outside the bitmap gives clNone, which cannot be mistaken for a pixel colour. Writing
  // outside has no effect and must not fail.
  EXPECT_EQ(c.Pixels(-1, 2), clNone);
  c.SetPixels(7, 7, clRed);  // ignored
}

TEST(Canvas, DrawStretchDrawAndCopyModes) {
  TBitmap src(2, 2);
  // Four different colours, so any swap of rows or columns shows up.
  src.SetPixel(0, 0, clRed); src.SetPixel(1, 0, clLime);
  src.SetPixel(0, 1, clBlue); src.SetPixel(1, 1, clYellow);
  TBitmap b(8, 8);
  b.Fill(clWhite);
  TCanvas c(&b);
  c.Draw(1, 1, &src);
  EXPECT_EQ(b.GetPixel(1, 1), clRed);
  EXPECT_EQ(b.GetPixel(2, 2), clYellow);
  EXPECT_EQ(b.GetPixel(3, 3), clWhite);
  // Doubling the size turns each source pixel into a block of 2 by 2: red fills (4,4) to (5,5) and
  // lime starts at x = 6.
  c.StretchDraw(Rect(4, 4, 8, 8), &src);
  EXPECT_EQ(b.GetPixel(4, 4), clRed);
  EXPECT_EQ(b.GetPixel(5, 5), clRed);
  EXPECT_EQ(b.GetPixel(6, 4), clLime);
  EXPECT_EQ(b.GetPixel(7, 7), clYellow);
  // Mirrored by a negative width.
  c.StretchDraw(Rect(2, 0, 0, 2), &src);
  // The rectangle from 2 back to 0 covers columns 0 and 1 with the source columns swapped, so red
  // and lime change places.
  EXPECT_EQ(b.GetPixel(0, 0), clLime);
  EXPECT_EQ(b.GetPixel(1, 0), clRed);

  // Single pixels show how source and target combine. cmDstInvert ignores the source, and
  // blackness and whiteness ignore both; cmSrcInvert is an xor, 0x0F0F0F with 0x00FF00 giving
  // 0x0FF00F.
  struct Case { TCopyMode m; TColor dst, src, want; };
  const Case cases[] = {
      {cmSrcCopy, 0x123456, 0x0F0F0F, 0x0F0F0F}, {cmSrcInvert, 0x0F0F0F, 0x00FF00, 0x0FF00F},
      {cmSrcAnd, 0x0F0F0F, 0x3C3C3C, 0x0C0C0C}, {cmSrcPaint, 0x0F0F0F, 0x3C3C3C, 0x3F3F3F},
      {cmNotSrcCopy, 0x123456, 0x0000FF, 0xFFFF00}, {cmDstInvert, 0x0000FF, 0x123456, 0xFFFF00},
      {cmBlackness, 0x123456, 0xFFFFFF, 0x000000}, {cmWhiteness, 0x123456, 0x000000, 0xFFFFFF},
  };
  for (const Case& k : cases) {
    TBitmap d(1, 1), s(1, 1);
    d.Fill(k.dst);
    s.Fill(k.src);
    TCanvas cd(&d), cs(&s);
    cd.SetCopyMode(k.m);
    cd.CopyRect(Rect(0, 0, 1, 1), &cs, Rect(0, 0, 1, 1));
    EXPECT_EQ(d.GetPixel(0, 0), k.want) << std::hex << k.m;
  }
}

TEST(Canvas, CopyRectWithinOneSurfaceOverlaps) {
  TBitmap b(6, 1);
  for (int x = 0; x < 6; ++x) b.SetPixel(x, 0, static_cast<TColor>(x * 10));
  TCanvas c(&b);
  // Source and target share pixels 1 to 4. A plain copy from left to right would overwrite pixel 1
  // before reading it and spread the first value along the row; the result must be 0, 10, 20, 30,
  // 40.
  c.CopyRect(Rect(1, 0, 6, 1), &c, Rect(0, 0, 5, 1));
  for (int x = 1; x < 6; ++x) EXPECT_EQ(b.GetPixel(x, 0), static_cast<TColor>((x - 1) * 10));
}

TEST(Canvas, HalftoneHookIsUsedWhenReducing) {
  // Static, so that the lambda below can count its calls without capturing anything.
  static int calls = 0;
  // The hook is global and the averaging test below needs the installed one, so it is saved here
  // and must be put back at the end.
  THalftoneStretch keep = HalftoneStretchHook;
  HalftoneStretchHook = [](const TBitmap& Src, const TRect&, int W, int H, TBitmap& Dst) {
    ++calls;
    Dst.SetSize(W, H);
    Dst.SetPixelFormat(Src.PixelFormat());
    // The source is entirely white, so gray in the target can only come from this hook.
    Dst.Fill(clGray);
    return true;
  };
  TBitmap src(8, 8);
  src.Fill(clWhite);
  TBitmap b(2, 2);
  TCanvas c(&b);
  c.SetStretchMode(smHalftone);
  c.StretchDraw(Rect(0, 0, 2, 2), &src);
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(b.GetPixel(1, 1), clGray);
  // This mode does not take its pixels from the hook: the same stretch now shows the white of the
  // source.
  c.SetStretchMode(smColorOnColor);
  c.StretchDraw(Rect(0, 0, 2, 2), &src);
  EXPECT_EQ(b.GetPixel(1, 1), clWhite);
  HalftoneStretchHook = keep;
}

TEST(Canvas, HalftoneStretchAveragesAreas) {
  // A one-pixel checkerboard halved: every target pixel covers two white and two black pixels.
  TBitmap src(8, 8);
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x) src.SetPixel(x, y, ((x + y) & 1) ? clWhite : clBlack);
  TBitmap b(4, 4);
  TCanvas c(&b);
  c.SetStretchMode(smHalftone);
  c.StretchDraw(Rect(0, 0, 4, 4), &src);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x) {
      // Two white and two black pixels average 2 * 255 / 4 = 127.5, so rounding either way is
      // accepted. Equal red and blue show that the channels are treated alike.
      TColor p = b.GetPixel(x, y);
      EXPECT_NEAR(GetRValue(p), 128, 1) << x << "," << y;
      EXPECT_EQ(GetRValue(p), GetBValue(p));
    }
  // Nearest pixel keeps pure black or white.
  c.SetStretchMode(smColorOnColor);
  c.StretchDraw(Rect(0, 0, 4, 4), &src);
  EXPECT_TRUE(b.GetPixel(0, 0) == clBlack || b.GetPixel(0, 0) == clWhite);
}

TEST(Canvas, LineWalkMatchesLineToAndKeepsStepsWhenClipped) {
  // Covers a flat slope, steep ones running left and up, a horizontal line and one of zero length,
  // where both ways of drawing have to agree as well.
  const int lines[][4] = {{0, 0, 13, 5}, {12, 1, 2, 9}, {3, 14, 4, 0}, {0, 7, 15, 7}, {5, 5, 5, 5}};
  for (auto& l : lines) {
    TBitmap b(16, 16);
    b.Fill(clWhite);
    TCanvas c(&b);
    c.MoveTo(l[0], l[1]);
    c.LineTo(l[2], l[3]);
    std::vector<std::pair<int, int>> walked;
    std::vector<int64_t> steps;
    LineDDA(l[0], l[1], l[2], l[3], Rect(0, 0, 16, 16), [&](int x, int y, int64_t i) {
      walked.push_back({x, y});
      steps.push_back(i);
    });
    int painted = 0;
    for (int y = 0; y < 16; ++y)
      for (int x = 0; x < 16; ++x) painted += b.GetPixel(x, y) != clWhite;
    // Equal counts also catch a pixel visited twice, since it would be walked twice but painted
    // only once.
    EXPECT_EQ(static_cast<int>(walked.size()), painted);
    for (auto& p : walked) EXPECT_EQ(b.GetPixel(p.first, p.second), clBlack);
    for (size_t i = 0; i < steps.size(); ++i) EXPECT_EQ(steps[i], static_cast<int64_t>(i));
  }
  // Clipped: only the inside pixels, numbered from the true start.
  std::vector<int64_t> steps;
  // The clip leaves x 0 to 3, whose steps are 100 to 103. The number counts from the unclipped
  // start, so a pattern along the line does not shift when part of it is hidden.
  LineDDA(-100, 3, 100, 3, Rect(0, 0, 4, 8), [&](int x, int y, int64_t i) {
    EXPECT_EQ(y, 3);
    EXPECT_EQ(i, x + 100);
    steps.push_back(i);
  });
  EXPECT_EQ(steps.size(), 4u);
  // The longest lines stay exact and cheap.
  int n = 0;
  // The line has more than four billion steps but only eight fall inside, so the walk must jump
  // straight to the clip. The equality of x and y shows that the jump lost no precision.
  LineDDA(-2147483647, -2147483647, 2147483647, 2147483647, Rect(0, 0, 8, 8), [&](int x, int y, int64_t) {
    EXPECT_EQ(x, y);
    ++n;
  });
  EXPECT_EQ(n, 8);
}

TEST(Canvas, PolylinePaintsJointsOnceAndLeavesTheLastPoint) {
  TBitmap b(7, 5);
  b.Fill(clWhite);
  TCanvas c(&b);
  // With xor a pixel painted twice turns white again, so a joint shared by two segments would show
  // as a gap. The end point (1,4) stays free, which makes the last row start at column 2.
  c.Pen()->SetMode(pmXor);
  c.Pen()->SetColor(clWhite);  // white xor white = black
  TPoint pts[4] = {Point(0, 0), Point(5, 0), Point(5, 4), Point(1, 4)};
  c.Polyline(pts, 4);
  std::vector<std::string> want = {
      "######",
      ".....#",
      ".....#",
      ".....#",
      "..####",
  };
  auto pic = Picture(b);
  for (size_t i = 0; i < want.size(); ++i) EXPECT_EQ(pic[i].substr(0, 6), want[i]) << i;
  EXPECT_EQ(c.PenPos(), Point(0, 0));  // the pen position is not used or moved
  // Several polylines at once.
  TBitmap m(6, 3);
  m.Fill(clWhite);
  TCanvas cm(&m);
  TPoint two[4] = {Point(0, 0), Point(3, 0), Point(0, 2), Point(6, 2)};
  // Each count says how many points belong to one polyline. Read as a single run, the points would
  // also connect (3,0) with (0,2).
  int counts[2] = {2, 2};
  cm.PolyPolyline(two, counts, 2);
  EXPECT_EQ(Picture(m)[0], "###...");
  EXPECT_EQ(Picture(m)[2], "######");
}

TEST(Canvas, OtherPixelFormatsBecomeTwentyFourBitsBeforeDrawing) {
  for (auto draw : {0, 1, 2, 3}) {
    // A new bitmap for every operation, because the first drawing call changes the format of the
    // bitmap itself and would hide whether the next one does so too.
    TBitmap b(8, 8, pf8bit);
    TCanvas c(&b);
    c.Brush()->SetColor(clRed);
    if (draw == 0) c.FillRect(Rect(0, 0, 8, 8));
    if (draw == 1) c.TextOut(0, 0, "W");
    if (draw == 2) c.PatBlt(Rect(0, 0, 8, 8), cmPatCopy);
    if (draw == 3) { TBitmap s(2, 2); c.Draw(0, 0, &s); }
    EXPECT_EQ(b.PixelFormat(), pf24bit) << draw;
  }
}
