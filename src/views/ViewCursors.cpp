// The view's 13 cursor pictures, drawn here as 32 × 32 cells: zoom out,
// zoom in, cross, eraser, hand, pen, two cross variants, and the resize and
// move arrows that the selection grips use.
#include <algorithm>
#include <cmath>
#include <cstdlib>

#include <vexora/platform/ui/Screen.h>
#include <vexora/views/VexoraView.h>

namespace vx {

namespace {

// One cursor picture under construction: a hot spot and 32 × 32 cells stored row by row. Cells
// start at 0 and stay so where nothing is drawn; lines write 1 for black and 2 for the white rim.
struct TPic {
  TCursorImage C;
  TPic(int hx, int hy) {
    C.HotX = hx;
    C.HotY = hy;
    C.Cells.assign(32 * 32, 0);
  }
  // Cells outside the picture are dropped, so shapes may run over the edge: the eraser's lines end
  // at y = 31 and their rim would reach 32.
  void Dot(int x, int y, uint8_t v) {
    if (x >= 0 && y >= 0 && x < 32 && y < 32) C.Cells[static_cast<size_t>(y) * 32 + x] = v;
  }
  // A black line with a white rim, so it shows on any picture.
  void Line(int x0, int y0, int x1, int y1, bool rim = true) {
    // One step per cell of the longer axis leaves no gaps. Equal ends give n = 0, a single dot,
    // and the tests on n below avoid dividing by it.
    int n = std::max(std::abs(x1 - x0), std::abs(y1 - y0));
    for (int pass = rim ? 0 : 1; pass < 2; ++pass)
      for (int i = 0; i <= n; ++i) {
        int x = n ? x0 + (x1 - x0) * i / n : x0, y = n ? y0 + (y1 - y0) * i / n : y0;
        if (pass == 0) {
          // The rim goes down before the black pass and spares cells that are already 1, so a
          // later line can't cut white through an earlier one. The clamp only keeps the read in
          // range.
          for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx)
              if (C.Cell(std::clamp(x + dx, 0, 31), std::clamp(y + dy, 0, 31)) != 1) Dot(x + dx, y + dy, 2);
        } else {
          Dot(x, y, 1);
        }
      }
  }
  void Ring(int cx, int cy, int r) {
    // At radius 7, steps of 3 degrees lie about 0.37 cells apart, so the rounded dots join up.
    for (int a = 0; a < 360; a += 3) {
      double t = a * 3.14159265358979 / 180;
      int x = cx + static_cast<int>(std::lround(r * std::cos(t))),
          y = cy + static_cast<int>(std::lround(r * std::sin(t)));
      Line(x, y, x, y);
    }
  }
  void Arrow(int x0, int y0, int x1, int y1) {
    // A double-headed arrow from (x0, y0) to (x1, y1).
    Line(x0, y0, x1, y1);
    double dx = x1 - x0, dy = y1 - y0, len = std::sqrt(dx * dx + dy * dy);
    // The two ends must differ, or len is 0 here.
    dx /= len;
    dy /= len;
    for (int s = -1; s <= 1; s += 2) {
      // Each barb is the unit direction plus or minus its perpendicular, times 4. A horizontal
      // arrow gets offsets (4, 4) and (4, -4); a 45-degree one gets (6, 0) and (0, 6) after
      // rounding.
      int ax = static_cast<int>(std::lround(4 * (dx + s * dy))), ay = static_cast<int>(std::lround(4 * (dy - s * dx)));
      Line(x1, y1, x1 - ax, y1 - ay);
      Line(x0, y0, x0 + ax, y0 + ay);
    }
  }
};

TCursorImage Magnifier(bool Plus) {
  TPic p(10, 10);
  p.Ring(10, 10, 7);
  p.Line(15, 15, 24, 24);
  p.Line(16, 15, 25, 24);
  p.Line(6, 10, 14, 10, false);
  if (Plus) p.Line(10, 6, 10, 14, false);
  return p.C;
}

// Gap is the distance from the centre to each arm: 0 joins the arms at (15, 15), while 3 ends them
// at 12 and 18 and leaves the centre cell at 0.
TCursorImage Cross(int Gap) {
  TPic p(15, 15);
  p.Line(15, 2, 15, 15 - Gap);
  p.Line(15, 15 + Gap, 15, 28);
  p.Line(2, 15, 15 - Gap, 15);
  p.Line(15 + Gap, 15, 28, 15);
  if (Gap == 0) p.Dot(15, 15, 1);
  return p.C;
}

TCursorImage Eraser() {
  TPic p(4, 27);
  p.Line(4, 27, 16, 15);
  p.Line(16, 15, 26, 25);
  p.Line(26, 25, 16, 31);
  p.Line(4, 27, 9, 31);
  p.Line(10, 21, 20, 31);
  return p.C;
}

TCursorImage Hand() {
  TPic p(12, 4);
  for (int f = 0; f < 4; ++f) p.Line(8 + 4 * f, 4 + (f == 0 ? 4 : 0), 8 + 4 * f, 16);
  p.Line(4, 14, 8, 20);
  p.Line(8, 16, 8, 26);
  p.Line(20, 8, 20, 26);
  p.Line(8, 26, 20, 26);
  return p.C;
}

TCursorImage Pen() {
  TPic p(2, 29);
  p.Line(2, 29, 6, 19);
  p.Line(2, 29, 12, 25);
  p.Line(6, 19, 24, 1);
  p.Line(12, 25, 30, 7);
  p.Line(24, 1, 30, 7);
  return p.C;
}

TCursorImage Arrows(int x0, int y0, int x1, int y1) {
  TPic p(15, 15);
  p.Arrow(x0, y0, x1, y1);
  return p.C;
}

TCursorImage Move() {
  TPic p(15, 15);
  p.Arrow(15, 3, 15, 27);
  p.Arrow(3, 15, 27, 15);
  return p.C;
}

}  // namespace

void InstallViewCursors() {
  TScreen& s = Screen();
  // The first cursor stands for the whole set, so later calls draw nothing.
  if (s.HasCursor(kViewCursorFirst)) return;
  const TCursorImage pics[13] = {
      Magnifier(false),
      Magnifier(true),
      Cross(0),
      Eraser(),
      Hand(),
      Pen(),
      Cross(3),
      Cross(6),
      Arrows(6, 6, 24, 24),
      Arrows(15, 4, 15, 26),
      Arrows(24, 6, 6, 24),
      Arrows(4, 15, 26, 15),
      Move(),
  };
  // The position in pics fixes the cursor number, so reordering the table changes which picture a
  // number shows.
  for (int i = 0; i < 13; ++i) s.SetCursors(kViewCursorFirst + i, pics[i]);
}

}  // namespace vx
