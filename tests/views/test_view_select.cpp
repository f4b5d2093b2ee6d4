// Selections in the image view, on the headless backend with injected mouse
// input and the test clock: the dashed outline and its grips read back from
// the window surface, grip hit tests and drag steps, the mode exclusions,
// mouse-made rectangles, lassos and ellipses, auto-scroll, the animated
// polygon ids, and what readers of the selection (processing, AssignSelTo)
// get from it.
#include <cmath>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "ViewFixture.h"
#include <vexora/foundation/ViewLink.h>
#include <vexora/imaging/Primitives.h>
#include <vexora/platform/graphics/Canvas.h>
#include <vexora/proc/VexoraProc.h>

using namespace vx;
using namespace vxtest;

namespace {
const TColor kC1 = RGBc(255, 0, 0), kC2 = RGBc(0, 0, 255);

void Pattern(TBitmap* b, int w, int h) {
  b->SetPixelFormat(pf24bit);
  b->SetSize(w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) b->SetPixel(x, y, RGBc((x * 7) % 256, (y * 5) % 256, (x + 3 * y) % 256));
}

struct Box {
  int x1, y1, x2, y2;
  friend bool operator==(const Box& a, const Box& b) {
    return a.x1 == b.x1 && a.y1 == b.y1 && a.x2 == b.x2 && a.y2 == b.y2;
  }
};
std::ostream& operator<<(std::ostream& o, const Box& b) {
  return o << "(" << b.x1 << "," << b.y1 << ")-(" << b.x2 << "," << b.y2 << ")";
}
Box BoxOf(const TVexoraView* v) { return Box{v->SelX1(), v->SelY1(), v->SelX2(), v->SelY2()}; }

// Even-odd test of a pixel centre, written apart from the library's
// rasterizer. Returns -1 when the centre lies on an edge (either answer is right).
int InsideEvenOdd(const std::vector<TPoint>& p, double x, double y) {
  bool in = false;
  const size_t n = p.size();
  for (size_t i = 0, j = n - 1; i < n; j = i++) {
    double xi = p[i].X, yi = p[i].Y, xj = p[j].X, yj = p[j].Y;
    double cross = (xj - xi) * (y - yi) - (yj - yi) * (x - xi);
    if (std::fabs(cross) < 1e-9 && x >= std::min(xi, xj) && x <= std::max(xi, xj) && y >= std::min(yi, yj) &&
        y <= std::max(yi, yj))
      return -1;
    if ((yi > y) != (yj > y) && x < (xj - xi) * (y - yi) / (yj - yi) + xi) in = !in;
  }
  return in ? 1 : 0;
}
}  // namespace

class ViewSelect : public HeadlessViewForm {
 protected:
  // A white 100 × 80 picture in a 120 × 100 view, red/blue outline.
  TVexoraView* View(int w = 120, int h = 100, int bw = 100, int bh = 80) {
    TVexoraView* v = MakeView(w, h, bw, bh, clWhite);
    v->SetSelColor1(kC1);
    v->SetSelColor2(kC2);
    return v;
  }
  // '1' for Color1, '2' for Color2, '.' otherwise.
  std::string Row(TVexoraView* v, int y, int x0, int n) {
    std::string s;
    for (int x = x0; x < x0 + n; ++x) {
      TColor c = v->ClientPixel(x, y);
      s += c == kC1 ? '1' : c == kC2 ? '2' : '.';
    }
    return s;
  }
  std::string Column(TVexoraView* v, int x, int y0, int n) {
    std::string s;
    for (int y = y0; y < y0 + n; ++y) {
      TColor c = v->ClientPixel(x, y);
      s += c == kC1 ? '1' : c == kC2 ? '2' : '.';
    }
    return s;
  }
  void Counting(TVexoraView* v) {
    v->OnSelectionChanging = TNotifyEvent(&rec, &Rec::Changing);
    v->OnSelectionChange = TNotifyEvent(&rec, &Rec::Change);
  }
  struct Rec {
    int changing = 0, change = 0;
    void Changing(TObject*) { ++changing; }
    void Change(TObject*) { ++change; }
  } rec;
};

TEST_F(ViewSelect, SelectStoresAnOrderedRectangle) {
  TVexoraView* v = View();
  v->SetSelectionBase(vxsbBitmap);
  v->Select(10, 10, 10, 50);  // zero width: nothing
  EXPECT_FALSE(v->Selected());
  v->Select(50, 40, 10, 10);
  ASSERT_TRUE(v->IsSelection());
  const std::vector<TPoint> want{{10, 10}, {50, 10}, {50, 40}, {10, 40}};
  EXPECT_EQ(v->PolySel(), want);
  EXPECT_EQ(BoxOf(v), (Box{10, 10, 50, 40}));
  EXPECT_EQ(v->GetPolySel(2), (TPoint{50, 40}));
  EXPECT_EQ(v->GetPolySel(4), (TPoint{}));
  EXPECT_EQ(v->GetPolySel(-1), (TPoint{}));
  EXPECT_TRUE(v->VisibleSelection());
  // Client coordinates at 200 %: halves go to the even neighbour.
  v->SetZoom(200);
  v->SetSelectionBase(vxsbClientArea);
  v->Select(21, 23, 101, 81);
  EXPECT_EQ(BoxOf(v), (Box{10, 12, 50, 40}));
  v->DeSelect();
  EXPECT_FALSE(v->Selected());
  EXPECT_EQ(v->GetPolySelCount(), 0);
  EXPECT_EQ(v->GetPolySelArray(), nullptr);
}

TEST_F(ViewSelect, DashColoursAlongTheRowsAtPhaseZeroAndAfterOneTick) {
  TVexoraView* v = View();
  v->SetSelectionBase(vxsbBitmap);
  v->Select(10, 10, 50, 40);
  Pump();
  // Top edge from (10,10) to the right, bottom edge from (50,40) to the left:
  // dash position = (phase + steps along the outline) mod 6, 0–2 Color1.
  EXPECT_EQ(Row(v, 10, 14, 12), "221112221112");
  EXPECT_EQ(Row(v, 40, 14, 12), "221112221112");
  EXPECT_EQ(Column(v, 50, 14, 12), "122211122211");  // right edge runs down from step 40
  EXPECT_EQ(Row(v, 11, 14, 12), "............");
  // A repaint by the window system brings the outline back at once, at the same phase.
  v->Invalidate();
  Pump();
  EXPECT_EQ(Row(v, 10, 14, 12), "221112221112");
  Tick(150);
  EXPECT_EQ(Row(v, 10, 14, 12), "211122211122");
  EXPECT_EQ(Row(v, 40, 14, 12), "222111222111");
  Tick(150);
  EXPECT_EQ(Row(v, 10, 14, 6), "111222");
}

TEST_F(ViewSelect, OutlinesCutByTheWindowEdgesKeepTheirDashes) {
  // Each outline pixel inside the window has the colour of its place along
  // the whole outline, however much of it lies outside.
  const std::vector<std::vector<TPoint>> shapes = {
      {{-40, 30}, {110, 30}, {110, 130}, {-40, 130}},  // a rectangle out on two sides
      {{110, 130}, {-40, 130}, {-40, 30}, {110, 30}},  // the same, travelled the other way
      {{-30, -20}, {90, 40}, {40, 140}, {10, 60}},     // a lasso with slanted edges
  };
  for (const auto& shape : shapes) {
    TVexoraView* v = View(100, 80, 300, 300);
    v->SetSelectionOptions(SO(vxsoAnimated));  // no grips
    v->SetViewXY(20, 10);
    v->SetSelectionBase(vxsbBitmap);
    for (TPoint p : shape) v->AddSelPoint(p.X, p.Y);
    Tick(150);
    Tick(150);
    const int phase = v->AnimPolygon(v->SelectionPolygonId())->Phase;
    ASSERT_EQ(phase, 2);
    int64_t counter = phase;
    int checked = 0;
    for (size_t i = 0; i < shape.size(); ++i) {
      TPoint a{v->XBmp2Scr(shape[i].X), v->YBmp2Scr(shape[i].Y)};
      TPoint b{v->XBmp2Scr(shape[(i + 1) % shape.size()].X), v->YBmp2Scr(shape[(i + 1) % shape.size()].Y)};
      LineDDA(a.X, a.Y, b.X, b.Y, TRect{0, 0, 100, 80}, [&](int x, int y, int64_t step) {
        ++checked;
        EXPECT_EQ(v->ClientPixel(x, y), (counter + step) % 6 < 3 ? kC1 : kC2) << x << "," << y;
      });
      counter += std::max(std::abs(b.X - a.X), std::abs(b.Y - a.Y));
    }
    EXPECT_GT(checked, 100);
    delete v;
  }
}

TEST_F(ViewSelect, GripsOfASizeableRectangle) {
  TVexoraView* v = View();
  v->SetSelectionBase(vxsbBitmap);
  v->Select(10, 10, 50, 40);
  Pump();
  // A 6 × 6 square from (x − 3, y − 3): outline Color1, inside Color2.
  const struct {
    int x, y;
    TColor c;
  } cases[] = {{7, 7, kC1},   {12, 7, kC1},  {7, 12, kC1},     {12, 12, kC1},    {8, 8, kC2},      {11, 11, kC2},
               {10, 10, kC2}, {47, 37, kC1}, {49, 39, kC2},    {52, 42, kC1},    {6, 6, clWhite},  {13, 13, clWhite},
               {53, 43, clWhite}, {8, 41, kC2}, {12, 43, clWhite}, {47, 12, kC1}};
  for (const auto& c : cases) EXPECT_EQ(v->ClientPixel(c.x, c.y), c.c) << c.x << "," << c.y;

  // Without vxsoSizeable: no grips, no resizing, moving still works.
  v->SetSelectionOptions(SO(vxsoAnimated) | SO(vxsoMoveable));
  v->Invalidate();
  Pump();
  EXPECT_EQ(v->ClientPixel(8, 8), clWhite);
  EXPECT_EQ(v->GetResizingGrip(10, 10), -1);
  EXPECT_EQ(v->GetMovingGrip(30, 25), 0);
  // Without vxsoMoveable as well, the inside no longer grips.
  v->SetSelectionOptions(SO(vxsoAnimated));
  EXPECT_EQ(v->GetMovingGrip(30, 25), -1);
}

TEST_F(ViewSelect, ATickWritesOnlyOutlineAndGripPixels) {
  TVexoraView* v = View();
  Pattern(v->Bitmap(), 100, 80);
  v->Update();
  v->SetSelectionBase(vxsbBitmap);
  v->Select(10, 10, 50, 40);
  const TVXAnimPolygonId extra = v->AnimPolygonNew(clBlack, clWhite, true, false);
  for (TPoint p : {TPoint{60, 50}, TPoint{90, 55}, TPoint{70, 75}}) v->AnimPolygonAddPtEx(extra, p.X, p.Y);
  Pump();
  auto snapshot = [&] {
    std::vector<TColor> s;
    for (int y = 0; y < v->ClientHeight(); ++y)
      for (int x = 0; x < v->ClientWidth(); ++x) s.push_back(v->ClientPixel(x, y));
    return s;
  };
  // Where outlines and grips may be: the polygons' edges as the line walk
  // visits them, and the grip squares.
  std::set<std::pair<int, int>> allowed;
  TRect all{0, 0, v->ClientWidth(), v->ClientHeight()};
  auto edges = [&](const std::vector<TPoint>& p) {
    for (size_t i = 0; i < p.size(); ++i) {
      TPoint a = p[i], b = p[(i + 1) % p.size()];
      LineDDA(a.X, a.Y, b.X, b.Y, all, [&](int x, int y, int64_t) { allowed.insert({x, y}); });
    }
  };
  edges(v->PolySel());
  edges(v->AnimPolygon(extra)->Points);
  for (TPoint c : v->PolySel())
    for (int y = c.Y - 3; y < c.Y + 3; ++y)
      for (int x = c.X - 3; x < c.X + 3; ++x) allowed.insert({x, y});
  const int paints = v->PaintToCount();
  const int presents = hl->Window(form->Handle())->Presents;
  for (int t = 0; t < 3; ++t) {
    std::vector<TColor> before = snapshot();
    Tick(150);
    std::vector<TColor> after = snapshot();
    int changed = 0;
    for (int y = 0; y < v->ClientHeight(); ++y)
      for (int x = 0; x < v->ClientWidth(); ++x) {
        size_t i = static_cast<size_t>(y) * v->ClientWidth() + x;
        if (before[i] == after[i]) continue;
        ++changed;
        EXPECT_TRUE(allowed.count({x, y})) << "tick " << t << " changed " << x << "," << y;
      }
    EXPECT_GT(changed, 40);  // the dashes did move: a third of the outline changes colour
  }
  EXPECT_EQ(v->PaintToCount(), paints);  // the picture was never drawn again
  EXPECT_GT(hl->Window(form->Handle())->Presents, presents);
}

TEST_F(ViewSelect, ResizeAndMoveStepsAtZoom100And200) {
  const struct {
    int zoom, grip, x, y;
    Box want;
    int wantGrip;
  } resize[] = {
      {100, 0, 60, 20, {50, 20, 60, 40}, 1},  // across the right side: top-right from now on
      {100, 4, 50, 25, {49, 10, 50, 40}, 4},  // onto the opposite side: one pixel away
      {100, 5, 10, 25, {10, 10, 11, 40}, 5},
      {100, 2, 5, 5, {5, 5, 10, 10}, 0},      // across both: the diagonal mirror
      {100, 7, 30, 10, {10, 10, 50, 11}, 7},
      {100, 6, 30, 45, {10, 40, 50, 45}, 7},
      {200, 1, 101, 23, {10, 12, 50, 40}, 1},  // 50.5 → 50, 11.5 → 12
      {200, 3, 25, 83, {12, 10, 50, 42}, 3},   // 12.5 → 12, 41.5 → 42
      {200, 6, 40, 21, {10, 10, 50, 40}, 6},   // 10.5 → 10: back on the same row
  };
  for (const auto& c : resize) {
    TVexoraView* v = View();
    v->SetZoom(c.zoom);
    v->SetSelectionBase(vxsbBitmap);
    v->Select(10, 10, 50, 40);
    EXPECT_EQ(v->SelectResizeEx(c.grip, c.x, c.y), c.wantGrip) << c.zoom << " grip " << c.grip;
    EXPECT_EQ(BoxOf(v), c.want) << c.zoom << " grip " << c.grip;
    delete v;
  }
  const struct {
    int zoom, dx, dy;
    Box want;
  } move[] = {
      {100, -15, -12, {-5, -2, 35, 28}},  // not kept inside the picture
      {200, 5, -3, {12, 8, 52, 38}},      // 2.5 → 2, −1.5 → −2
      {200, 7, -1, {14, 10, 54, 40}},     // 3.5 → 4, −0.5 → 0
  };
  for (const auto& c : move) {
    TVexoraView* v = View();
    v->SetZoom(c.zoom);
    v->SetSelectionBase(vxsbBitmap);
    v->Select(10, 10, 50, 40);
    ASSERT_EQ(v->GetMovingGrip(v->XBmp2Scr(30), v->YBmp2Scr(20)), 0);
    // Steps run from the press, not from the previous step.
    v->SelectMoveEx(0, c.dx * 3, c.dy * 3);
    EXPECT_EQ(v->SelectMoveEx(0, c.dx, c.dy), 0);
    EXPECT_EQ(BoxOf(v), c.want) << c.zoom << " " << c.dx << "," << c.dy;
    delete v;
  }
  // A lasso has no grips and does not move.
  TVexoraView* v = View();
  v->SetSelectionBase(vxsbBitmap);
  for (TPoint p : {TPoint{10, 10}, TPoint{50, 10}, TPoint{30, 40}}) v->AddSelPoint(p.X, p.Y);
  EXPECT_EQ(v->SelectResizeEx(0, 60, 60), 0);
  EXPECT_EQ(v->SelectMoveEx(0, 5, 5), 0);
  EXPECT_EQ(BoxOf(v), (Box{10, 10, 50, 40}));
  EXPECT_EQ(v->GetResizingGrip(10, 10), -1);
  EXPECT_EQ(v->GetMovingGrip(30, 20), -1);
}

TEST_F(ViewSelect, ResizingGripAnswers) {
  TVexoraView* v = View();
  v->SetSelectionBase(vxsbBitmap);
  EXPECT_EQ(v->GetResizingGrip(10, 10), -1);  // no selection yet
  v->Select(10, 10, 50, 40);
  const struct {
    int x, y, grip;
  } cases[] = {{10, 10, 0}, {13, 13, 0}, {7, 7, 0},   {14, 14, -1}, {50, 10, 1}, {52, 41, 2}, {7, 43, 3},
               {11, 25, 4}, {8, 25, 4},  {13, 25, -1}, {50, 25, 5},  {52, 30, 5}, {30, 8, 6},  {30, 42, 7},
               {30, 25, -1}, {0, 0, -1}, {60, 25, -1}, {30, 37, -1}};
  for (const auto& c : cases) EXPECT_EQ(v->GetResizingGrip(c.x, c.y), c.grip) << c.x << "," << c.y;
  v->SetZoom(200);  // the vertex (10, 10) is at client (20, 20)
  EXPECT_EQ(v->GetResizingGrip(23, 17), 0);
  EXPECT_EQ(v->GetResizingGrip(22, 50), 4);
  EXPECT_EQ(v->GetResizingGrip(10, 10), -1);
  v->HideSelectionEx(false);
  EXPECT_EQ(v->GetResizingGrip(20, 20), -1);
}

TEST_F(ViewSelect, ModeExclusionTable) {
  const TVXMouseInteract Z = MI(miZoom), S = MI(miScroll), R = MI(miSelect), P = MI(miSelectPolygon),
                         C = MI(miSelectCircle), Q = MI(miSelectZoom);
  const struct {
    TVXMouseInteract from, to, want;
  } cases[] = {
      {R, R | P, P},         {R, R | Z, R | Z},         {0, S | R, S},     {Z, Z | C, C},
      {S | Z, S | Z | Q, Q | Z}, {R, R | S, S},         {P, P | Z, Z},     {R | Z, R, R},
      {Z | R, Z | R | Q, Q | Z}, {C, C | R, R},         {0, Z | S | R | Q, S | Z}, {Q, Q | Z, Q | Z},
  };
  for (const auto& c : cases) {
    TVexoraView* v = View();
    v->SetMouseInteract(c.from);
    ASSERT_EQ(v->MouseInteract(), c.from);
    v->SetMouseInteract(c.to);
    EXPECT_EQ(v->MouseInteract(), c.want) << int(c.from) << " -> " << int(c.to);
    delete v;
  }
  // Leaving the lasso mode while a lasso is being drawn drops its last point.
  TVexoraView* v = View();
  v->SetMouseInteract(P);
  Click(v, 10, 10);
  Click(v, 40, 10);
  Click(v, 40, 40);
  ASSERT_TRUE(v->PolySelecting());
  v->SetMouseInteract(R);
  EXPECT_FALSE(v->PolySelecting());
  EXPECT_EQ(v->GetPolySelCount(), 2);
  EXPECT_EQ(BoxOf(v), (Box{10, 10, 40, 10}));
}

TEST_F(ViewSelect, DraggedRectangleEventsGripsAndPhase) {
  TVexoraView* v = View();
  v->SetMouseInteract(MI(miSelect));
  Counting(v);
  Down(v, 10, 10);
  EXPECT_TRUE(v->RectSelecting());
  EXPECT_EQ(rec.changing, 1);
  Move(v, 30, 20);
  Move(v, 50, 40);
  EXPECT_EQ(rec.changing, 3);
  EXPECT_EQ(rec.change, 0);
  EXPECT_EQ(BoxOf(v), (Box{10, 10, 50, 40}));
  const int phase = v->AnimPolygon(v->SelectionPolygonId())->Phase;
  Tick(150);
  EXPECT_EQ(v->AnimPolygon(v->SelectionPolygonId())->Phase, phase);  // no dash motion while dragging
  EXPECT_EQ(v->ClientPixel(8, 8), clWhite);                           // nor grips
  Up(v, 50, 40);
  EXPECT_EQ(rec.change, 1);
  EXPECT_FALSE(v->RectSelecting());
  EXPECT_EQ(v->ClientPixel(8, 8), kC2);
  Tick(150);
  EXPECT_EQ(v->AnimPolygon(v->SelectionPolygonId())->Phase, (phase + 1) % 6);

  // The top-left grip dragged to (60, 20) continues as the top-right grip.
  Down(v, 10, 10);
  EXPECT_EQ(v->ResizingGrip(), 0);
  Move(v, 60, 20);
  EXPECT_EQ(v->ResizingGrip(), 1);
  EXPECT_EQ(BoxOf(v), (Box{50, 20, 60, 40}));
  Move(v, 70, 15);
  EXPECT_EQ(BoxOf(v), (Box{50, 15, 70, 40}));
  Up(v, 70, 15);
  // Dragging inside moves the box by the pointer's offset since the press.
  Down(v, 60, 30);
  EXPECT_EQ(v->MovingGrip(), 0);
  Move(v, 62, 31);
  Move(v, 55, 35);
  Up(v, 55, 35);
  EXPECT_EQ(BoxOf(v), (Box{45, 20, 65, 45}));
  EXPECT_EQ(rec.change, 3);
  // Program calls raise no events.
  const int changing = rec.changing;
  v->SetSelectionBase(vxsbBitmap);
  v->Select(1, 1, 5, 5);
  v->AddSelPoint(9, 9);
  v->DeSelect();
  EXPECT_EQ(rec.changing, changing);
  EXPECT_EQ(rec.change, 3);
}

TEST_F(ViewSelect, CursorOverGripsAndInside) {
  TVexoraView* v = View();
  v->SetMouseInteract(MI(miSelect));
  v->SetSelectionBase(vxsbBitmap);
  v->Select(10, 10, 50, 40);
  const struct {
    int x, y;
    TCursor c;
  } cases[] = {{10, 10, 1786}, {50, 40, 1786}, {50, 10, 1788}, {10, 40, 1788}, {11, 25, 1789},
               {50, 25, 1789}, {30, 11, 1787}, {30, 40, 1787}, {30, 25, 1790}, {80, 70, 1785}};
  for (const auto& c : cases) {
    Move(v, c.x, c.y);
    EXPECT_EQ(v->Cursor(), c.c) << c.x << "," << c.y;
  }
  EXPECT_EQ(v->CursorProperty(), 1785);
}

TEST_F(ViewSelect, ZeroSizeSelectionsAreNone) {
  TVexoraView* v = View();
  TVexoraProc proc(form);
  proc.SetAttachedVexora(v);
  auto noSelection = [&](const char* what) {
    EXPECT_FALSE(v->IsSelection()) << what;
    TVXSelRegion r = SelectionRegion(v->Bitmap(), v);
    EXPECT_FALSE(r.Selected) << what;
    TBitmap out(3, 3, pf24bit);
    v->AssignSelTo(&out);
    EXPECT_EQ(out.Width(), 3) << what;
  };
  v->SetMouseInteract(MI(miSelect));
  Down(v, 10, 10);
  Move(v, 40, 30);
  Up(v, 40, 30);
  ASSERT_TRUE(v->IsSelection());
  Click(v, 70, 60);  // a click outside it, without a drag
  noSelection("click");
  Down(v, 10, 10);
  Move(v, 40, 30);
  Move(v, 40, 10);  // back onto the press row
  noSelection("flat drag");
  Up(v, 40, 10);

  v->SetMouseInteract(MI(miSelectPolygon));
  Click(v, 10, 10);
  noSelection("one point");
  Click(v, 40, 30);
  noSelection("two points");
  Click(v, 40, 30);  // a double click closes a two-point lasso: still none
  EXPECT_FALSE(v->PolySelecting());
  noSelection("closed two points");

  v->SetMouseInteract(MI(miSelectCircle));
  Down(v, 50, 40);
  Move(v, 70, 60);
  ASSERT_TRUE(v->IsSelection());
  Move(v, 70, 40);  // radius 0 vertically: an empty polygon, no division
  EXPECT_EQ(v->GetPolySelCount(), 0);
  noSelection("flat ellipse");
  Move(v, 51, 41);  // radius 1: a single point
  EXPECT_EQ(v->GetPolySelCount(), 1);
  Up(v, 51, 41);
  noSelection("tiny ellipse");
  EXPECT_FALSE(v->Selected());
  // Zoom-to-selection on nothing does nothing.
  v->ZoomSelection();
  EXPECT_EQ(v->Zoom(), 100);
  proc.SetAttachedVexora(nullptr);
}

TEST_F(ViewSelect, EllipsesFromTheCentre) {
  TVexoraView* v = View(200, 160, 200, 160);
  v->SetMouseInteract(MI(miSelectCircle));
  Counting(v);
  Down(v, 80, 70);
  EXPECT_EQ(rec.changing, 1);
  Move(v, 100, 90);
  EXPECT_EQ(v->GetPolySelCount(), 31);  // Trunc(20 × 2π) div 4
  EXPECT_EQ(v->GetPolySel(0), (TPoint{100, 70}));
  Move(v, 110, 75, ssCtrl);  // Ctrl: a circle of the larger radius
  EXPECT_EQ(v->GetPolySelCount(), Trunc(30 * 2 * M_PI) / 4);
  EXPECT_LE(std::abs((BoxOf(v).x2 - BoxOf(v).x1) - (BoxOf(v).y2 - BoxOf(v).y1)), 1);
  Move(v, 130, 80);  // an ellipse: rx 50, ry 10
  EXPECT_EQ(v->GetPolySelCount(), Trunc(10 * 2 * M_PI) / 4);
  EXPECT_EQ(BoxOf(v).x2, 130);
  Up(v, 130, 80);
  EXPECT_FALSE(v->CircleSelecting());
  EXPECT_EQ(rec.changing, 4);
  EXPECT_EQ(rec.change, 0);
  EXPECT_TRUE(v->IsSelection());
}

TEST_F(ViewSelect, LassoByClicksRubberBandSnapAndClosing) {
  TVexoraView* v = View();
  v->SetMouseInteract(MI(miSelectPolygon));
  Counting(v);
  Click(v, 10, 10);
  Click(v, 60, 10);
  EXPECT_TRUE(v->PolySelecting());
  // The rubber band: an inverted line from the pointer to the last vertex.
  Move(v, 60, 50);
  EXPECT_EQ(v->ClientPixel(60, 30), RGBc(0, 0, 0));
  EXPECT_EQ(v->ClientPixel(60, 50), RGBc(0, 0, 0));
  EXPECT_EQ(v->ClientPixel(60, 10), clWhite);  // the line leaves out its end, the vertex
  Move(v, 40, 50);
  EXPECT_EQ(v->ClientPixel(60, 30), clWhite);  // erased
  // Ctrl snaps the next point to a horizontal, vertical or 45° line.
  Click(v, 62, 47);
  v->SetMouseInteract(MI(miSelectPolygon));
  Down(v, 25, 66, mbLeft, ssCtrl);
  Up(v, 25, 66, mbLeft, ssCtrl);
  // A click on the first vertex closes the lasso without a new point.
  Click(v, 11, 9);
  EXPECT_FALSE(v->PolySelecting());
  ASSERT_EQ(v->GetPolySelCount(), 4);
  EXPECT_EQ(v->GetPolySel(2), (TPoint{62, 47}));
  const TPoint snapped = v->GetPolySel(3);
  EXPECT_TRUE(snapped.X == 62 || snapped.Y == 47 || std::abs(snapped.X - 62) == std::abs(snapped.Y - 47));
  EXPECT_TRUE(v->IsSelection());
  EXPECT_EQ(rec.change, 0);
  // The closing edge is part of the outline now.
  Pump();
  EXPECT_NE(v->ClientPixel(10, 10), clWhite);

  // Freehand: dragging appends the pointer's positions; a double click ends.
  v->DeSelect();
  Down(v, 20, 20);
  Move(v, 30, 22);
  Move(v, 40, 30);
  Move(v, 30, 40);
  EXPECT_EQ(v->GetPolySelCount(), 4);
  Up(v, 30, 40);
  // A double click ends it: its first press adds a vertex, the second press's
  // copy is dropped again.
  Click(v, 30, 40);
  Click(v, 30, 40);
  EXPECT_FALSE(v->PolySelecting());
  EXPECT_EQ(v->GetPolySelCount(), 5);
  EXPECT_EQ(BoxOf(v), (Box{20, 20, 40, 40}));
}

TEST_F(ViewSelect, ProcessingThroughALassoAndAnEllipseChangesInsideOnly) {
  struct Shape {
    const char* name;
    TVXMouseInteract mode;
    std::vector<TPoint> clicks;  // lasso vertices, or ellipse centre and corner
  } shapes[] = {
      // A pentagram: the even-odd rule leaves its centre out.
      {"star", MI(miSelectPolygon), {{50, 5}, {78, 72}, {12, 30}, {88, 30}, {22, 72}}},
      {"ellipse", MI(miSelectCircle), {{50, 40}, {85, 58}}},
  };
  for (const Shape& s : shapes) {
    TVexoraView* v = View();
    Pattern(v->Bitmap(), 100, 80);
    v->Update();
    TBitmap before;
    before.Assign(v->Bitmap());
    TVexoraProc proc(form);
    proc.SetAttachedVexora(v);
    v->SetMouseInteract(s.mode);
    if (s.mode == MI(miSelectPolygon)) {
      for (TPoint p : s.clicks) Click(v, p.X, p.Y);
      Click(v, s.clicks.back().X, s.clicks.back().Y);  // double click
      ASSERT_EQ(v->GetPolySelCount(), 5) << s.name;
    } else {
      Down(v, s.clicks[0].X, s.clicks[0].Y);
      Move(v, s.clicks[1].X, s.clicks[1].Y);
      Up(v, s.clicks[1].X, s.clicks[1].Y);
    }
    ASSERT_TRUE(v->IsSelection()) << s.name;
    std::vector<TPoint> poly = v->PolySel();
    proc.Negative();
    int inside = 0, edge = 0;
    for (int y = 0; y < 80; ++y)
      for (int x = 0; x < 100; ++x) {
        const int in = InsideEvenOdd(poly, x + 0.5, y + 0.5);
        const TColor was = before.GetPixel(x, y), now = v->Bitmap()->GetPixel(x, y);
        if (in < 0) {
          ++edge;
          continue;
        }
        inside += in;
        const TColor neg = static_cast<TColor>(~was & 0xFFFFFF);
        ASSERT_EQ(now, in ? neg : was) << s.name << " " << x << "," << y;
      }
    EXPECT_GT(inside, 500) << s.name;
    EXPECT_LT(edge, 40) << s.name;
    if (s.mode == MI(miSelectPolygon)) {
      EXPECT_EQ(v->Bitmap()->GetPixel(50, 40), before.GetPixel(50, 40));  // the star's centre
    }
    proc.Undo();
    EXPECT_TRUE(algo::BitmapCompareX(v->Bitmap(), &before)) << s.name;
    for (int y = 0; y < 80; ++y)
      for (int x = 0; x < 100; ++x) ASSERT_EQ(v->Bitmap()->GetPixel(x, y), before.GetPixel(x, y));
    proc.SetAttachedVexora(nullptr);
    delete v;
  }
}

TEST_F(ViewSelect, AssignSelToCopiesTheClampedSelectionWithTheDPI) {
  TVexoraView* src = View();
  Pattern(src->Bitmap(), 100, 80);
  src->SetDPI(300, 150);
  src->SetBackGround(clRed);
  src->Update();
  src->SetSelectionBase(vxsbBitmap);
  auto* dst = new TVexoraView(form);
  dst->SetParent(form);
  dst->SetBounds(150, 0, 100, 100);
  int images = 0;
  struct R {
    int* n;
    void On(TObject*) { ++*n; }
  } r{&images};
  dst->OnImageChange = TNotifyEvent(&r, &R::On);
  const struct {
    Box sel;
    int w, h, ox, oy;
  } cases[] = {
      {{10, 10, 50, 40}, 40, 30, 10, 10},  // the box without its last row and column
      {{-5, -2, 35, 28}, 35, 28, 0, 0},    // moved partly off the picture: clamped
      {{80, 60, 130, 99}, 19, 19, 80, 60},
  };
  for (const auto& c : cases) {
    // A moved rectangle is how a box gets off the picture.
    src->Select(10, 10, 50, 40);
    ASSERT_EQ(src->GetMovingGrip(src->XBmp2Scr(20), src->YBmp2Scr(20)), 0);
    src->SelectMoveEx(0, c.sel.x1 - 10, c.sel.y1 - 10);
    src->SelectResizeEx(2, src->XBmp2Scr(c.sel.x2), src->YBmp2Scr(c.sel.y2));
    ASSERT_EQ(BoxOf(src), c.sel);
    src->AssignSelTo(dst);
    ASSERT_EQ(dst->Bitmap()->Width(), c.w);
    ASSERT_EQ(dst->Bitmap()->Height(), c.h);
    for (int y = 0; y < c.h; ++y)
      for (int x = 0; x < c.w; ++x)
        ASSERT_EQ(dst->Bitmap()->GetPixel(x, y), src->Bitmap()->GetPixel(x + c.ox, y + c.oy)) << x << "," << y;
    TBitmap plain;
    src->AssignSelTo(&plain);
    EXPECT_EQ(plain.Width(), c.w);
    EXPECT_TRUE(algo::BitmapCompareX(&plain, dst->Bitmap()));
  }
  EXPECT_EQ(dst->DPIX(), 300);
  EXPECT_EQ(dst->DPIY(), 150);
  EXPECT_EQ(dst->Background(), clRed);
  EXPECT_EQ(images, 3);
  // Wholly off the picture: nothing to copy, the target stays as it was.
  src->SelectMoveEx(0, 500, 500);
  src->AssignSelTo(dst);
  EXPECT_EQ(dst->Bitmap()->Width(), 19);
  EXPECT_EQ(images, 3);
  TVexoraProc other(form);
  src->AssignSelTo(&other);  // neither a view nor a bitmap: nothing
}

TEST_F(ViewSelect, ProcessingReadsTheSelectionClamped) {
  TVexoraView* v = View();
  v->Bitmap()->Fill(clWhite);
  TVexoraProc proc(form);
  proc.SetAttachedVexora(v);
  v->SetSelectionBase(vxsbBitmap);
  v->Select(10, 10, 50, 40);
  ASSERT_EQ(v->GetMovingGrip(20, 20), 0);
  v->SelectMoveEx(0, 70, -20);  // (80, −10)–(120, 20): off two sides
  TVXSelRegion r = SelectionRegion(v->Bitmap(), v);
  EXPECT_EQ((Box{r.X1, r.Y1, r.X2, r.Y2}), (Box{80, 0, 99, 20}));
  EXPECT_EQ(proc.SelX1(), 80);
  EXPECT_EQ(proc.SelY1(), 0);
  EXPECT_EQ(proc.SelX2(), 99);
  proc.Negative();
  for (int y = 0; y < 80; ++y)
    for (int x = 0; x < 100; ++x)
      ASSERT_EQ(v->Bitmap()->GetPixel(x, y), x >= 80 && y <= 20 ? clBlack : clWhite) << x << "," << y;
  proc.SetAttachedVexora(nullptr);
}

TEST_F(ViewSelect, AnimatedPolygonIdsAreValidated) {
  TVexoraView* a = View();
  TVexoraView* b = View();
  const TVXAnimPolygonId id = a->AnimPolygonNew(clGreen, clYellow, false, false);
  EXPECT_NE(id, 0);
  EXPECT_NE(id, a->SelectionPolygonId());
  EXPECT_EQ(a->AnimPolygonCount(), 2);
  a->AnimPolygonAddPtEx(id, 5, 6);
  // The box follows the points from the first one on.
  EXPECT_EQ(a->AnimPolygon(id)->X1, 5);
  EXPECT_EQ(a->AnimPolygon(id)->Y2, 6);
  a->AnimPolygonAddPt(id, 1, 9);
  EXPECT_EQ(a->AnimPolygon(id)->X1, 1);
  EXPECT_EQ(a->AnimPolygon(id)->Y2, 9);
  // Another view's id, 0 and made-up ids do nothing.
  for (TVXAnimPolygonId bad : {TVXAnimPolygonId(0), TVXAnimPolygonId(-1), id + 1000, b->SelectionPolygonId()}) {
    a->AnimPolygonAddPt(bad, 1, 1);
    a->AnimPolygonClear(bad);
    a->AnimPolygonDel(bad);
    EXPECT_EQ(a->AnimPolygon(bad), nullptr);
  }
  b->AnimPolygonAddPt(id, 3, 3);
  b->AnimPolygonDel(id);
  EXPECT_EQ(b->AnimPolygonCount(), 1);
  EXPECT_EQ(b->GetPolySelCount(), 0);
  EXPECT_EQ(a->AnimPolygonCount(), 2);
  // The selection polygon cannot be deleted.
  a->AnimPolygonDel(a->SelectionPolygonId());
  EXPECT_EQ(a->AnimPolygonCount(), 2);
  a->SetSelectionBase(vxsbBitmap);
  a->Select(1, 1, 9, 9);
  EXPECT_EQ(a->GetPolySelCount(), 4);
  // Deleted: the id is stale from then on, and never comes back.
  a->AnimPolygonDel(id);
  EXPECT_EQ(a->AnimPolygon(id), nullptr);
  a->AnimPolygonAddPt(id, 1, 1);
  const TVXAnimPolygonId next = a->AnimPolygonNew(clBlack, clWhite, true, true);
  EXPECT_NE(next, id);
  EXPECT_EQ(a->AnimPolygon(id), nullptr);
  // Clearing keeps the polygon; the point array grows in blocks of 64.
  for (int i = 0; i < 64; ++i) a->AnimPolygonAddPtEx(next, i, i);
  EXPECT_EQ(a->AnimPolygon(next)->Points.capacity(), 64u);
  a->AnimPolygonAddPtEx(next, 64, 64);
  EXPECT_EQ(a->AnimPolygon(next)->Points.capacity(), 128u);
  a->AnimPolygonClear(next);
  ASSERT_NE(a->AnimPolygon(next), nullptr);
  EXPECT_EQ(a->AnimPolygon(next)->Count(), 0);
  EXPECT_TRUE(a->AnimationTimer()->Enabled());
}

TEST_F(ViewSelect, DraggingPastTheEdgeScrolls) {
  TVexoraView* v = View(100, 80, 300, 200);
  v->SetMouseInteract(MI(miSelect));
  Down(v, 50, 40);
  Move(v, 120, 60);  // 21 pixels past the last drawn column
  EXPECT_EQ(v->ViewX(), 21);
  EXPECT_EQ(v->ViewY(), 0);
  // The press stays on the image point it was made on.
  EXPECT_EQ(BoxOf(v), (Box{50, 40, 120, 60}));
  // Holding the pointer outside keeps scrolling on the timer.
  Tick(150);
  EXPECT_EQ(v->ViewX(), 42);
  EXPECT_EQ(BoxOf(v), (Box{50, 40, 141, 60}));
  Up(v, 120, 60);
  Tick(150);
  EXPECT_EQ(v->ViewX(), 42);
  // Up and to the left, down to the origin and no further.
  Down(v, 10, 10);
  Move(v, -30, -5);
  EXPECT_EQ(v->ViewX(), 12);
  Move(v, -30, -5);
  EXPECT_EQ(v->ViewX(), 0);
  Up(v, -30, -5);
}

TEST_F(ViewSelect, ZoomToARectangle) {
  TVexoraView* v = View(100, 100, 100, 100);
  v->SetMouseInteract(MI(miSelectZoom));
  Down(v, 20, 20);
  Move(v, 44, 44);
  Up(v, 44, 44);
  EXPECT_EQ(v->Zoom(), Trunc(100 / (25 / 100.0)));
  EXPECT_FALSE(v->Selected());
  EXPECT_EQ(v->XScr2Bmp(0), 20);
}

TEST_F(ViewSelect, HugeCoordinatesStaySafe) {
  // Far-out vertices from a program must not overflow the box, the grips,
  // the drag steps or the readers (the sanitizer build checks the arithmetic).
  TVexoraView* v = View();
  TVexoraProc proc(form);
  proc.SetAttachedVexora(v);
  v->SetSelectionBase(vxsbBitmap);
  v->Select(INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX);
  ASSERT_TRUE(v->IsSelection());
  EXPECT_LT(v->SelX1(), -1000000);
  EXPECT_GT(v->SelX2(), 1000000);
  Tick(150);
  EXPECT_EQ(v->GetResizingGrip(5, 5), -1);
  ASSERT_EQ(v->GetMovingGrip(5, 5), 0);
  v->SelectMoveEx(0, INT32_MAX, INT32_MIN);
  v->SelectResizeEx(2, INT32_MAX, INT32_MAX);
  v->SetZoom(1000);
  Tick(150);
  TBitmap out;
  v->Select(INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX);
  v->AssignSelTo(&out);
  EXPECT_EQ(out.Width(), 99);  // the whole picture but its last column
  proc.Negative();
  EXPECT_EQ(v->Bitmap()->GetPixel(99, 79), clBlack);
  for (TPoint p : {TPoint{INT32_MAX, 0}, TPoint{0, INT32_MIN}, TPoint{INT32_MIN, INT32_MAX}}) v->AddSelPoint(p.X, p.Y);
  v->ZoomSelection();
  EXPECT_GE(v->Zoom(), 1);
  proc.SetAttachedVexora(nullptr);
}
