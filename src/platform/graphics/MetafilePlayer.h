// The metafile player that the WMF and EMF record walkers share: device
// context state, object table, record access and drawing through the canvas.
#pragma once
#include <vexora/platform/graphics/Metafile.h>
#include <vexora/platform/core/ByteOrder.h>


#include <algorithm>
#include <cmath>
#include <cstring>
#include <optional>

#include <vexora/platform/graphics/DibDraw.h>
#include <vexora/platform/core/Exceptions.h>
#include <vexora/platform/graphics/FontEngine.h>
#include <vexora/platform/core/Num.h>

#include <cstdint>
#include <string>
#include <vector>

namespace vx::mf_detail {


// Turns decoded metafile records into canvas calls. Record handlers read fields through Rec, then
// either change the device state S or call a Player drawing method, which maps logical points to
// target pixels, pushes the selected pen, brush or font to the canvas and draws. Clip changes
// reach the canvas at once, while pen, brush and font wait for the next call that needs them.
// While InPath is set, lines and shapes collect in Path until FinishPath or PathRegion consumes
// them. The object table has to be sized beforehand, because storing an object never grows it.
constexpr double kPi = 3.14159265358979323846;
constexpr uint32_t kPlaceableKey = 0x9AC6CDD7u;
constexpr uint32_t kEmfSignature = 0x464D4520u;  // " EMF"
constexpr size_t kMaxSaveDepth = 256;
constexpr uint32_t kMaxRegionRects = 4096;
constexpr size_t kMaxPathPoints = size_t(1) << 22;


// Bounds-checked view of one record's parameter bytes.
struct Rec {
  const uint8_t* p = nullptr;
  size_t n = 0;
  // Comparing len with n - off avoids the wrap that off + len could suffer. With n = 20 and off =
  // 18 only 2 bytes remain, so a 4-byte read is refused.
  bool Has(size_t off, size_t len) const { return off <= n && len <= n - off; }
  // This reader and the ones below return 0 for a field that does not fit in the record. A handler
  // that must tell a missing field from a real zero has to call Has first.
  int16_t S(size_t off) const { return Has(off, 2) ? GetLEi16(p + off) : 0; }
  uint16_t W(size_t off) const { return Has(off, 2) ? GetLE16(p + off) : 0; }
  int32_t L(size_t off) const { return Has(off, 4) ? GetLEi32(p + off) : 0; }
  uint32_t D(size_t off) const { return Has(off, 4) ? GetLE32(p + off) : 0; }
  float F(size_t off) const { return Has(off, 4) ? GetLEf32(p + off) : 0.0f; }
};

struct PtD {
  double x = 0, y = 0;
};

// Rounds halves upward (2.5 gives 3, -2.5 gives -2) and clamps to plus or minus 2^29, so the
// difference of two results still fits an int. The negated comparisons also catch NaN, which ends
// at the lower limit instead of reaching an undefined cast.
inline int ToPix(double v) {
  constexpr double lim = static_cast<double>(1 << 29);
  if (!(v > -lim)) return -(1 << 29);
  if (!(v < lim)) return 1 << 29;
  return static_cast<int>(std::floor(v + 0.5));
}

// Keeps the three colour bytes and drops the top byte.
inline TColor ColorRef(uint32_t v) { return static_cast<TColor>(v & 0xFFFFFF); }

inline TPenMode Rop2Mode(int r) {
  // Indexed directly by the recorded mode, so slot 0 is only filler. Mode 13, the DcState default,
  // gives pmCopy, as does a value outside 1 to 16.
  static const TPenMode map[17] = {pmCopy,    pmBlack,  pmNotMerge, pmMaskNotPen, pmNotCopy, pmMaskPenNot,
                                   pmNot,     pmXor,    pmNotMask,  pmMask,       pmNotXor,  pmNop,
                                   pmMergeNotPen, pmCopy, pmMergePenNot, pmMerge,   pmWhite};
  return (r >= 1 && r <= 16) ? map[r] : pmCopy;
}

struct PenData {
  int Style = 0;      // low nibble of the recorded style
  double Width = 0;   // logical units; 0 = one pixel
  TColor Color = clBlack;
  bool Cosmetic = false;
};
struct BrushData {
  int Style = 0;  // 0 solid, 1 null, 2 hatched, other patterns
  TColor Color = clWhite;
  int Hatch = 0;
};
struct FontData {
  double Height = 0;
  int Escapement = 0;
  int Weight = 400;
  bool Italic = false, Underline = false, Strike = false;
  std::string Face = "Arial";
};

struct Obj {
  // K tells which of P, B and F is meaningful. None marks a free slot; Other occupies a slot, and
  // selecting it changes nothing.
  enum Kind { None, Pen, Brush, Font, Other } K = None;
  PenData P;
  BrushData B;
  FontData F;
};

// Save and Restore copy this struct whole, so a field placed here is saved and restored with the
// rest. The object table and the open path live in Player and are not affected by a restore.
struct DcState {
  PenData Pen;
  BrushData Brush;
  FontData Font;
  TColor TextColor = clBlack, BkColor = clWhite;
  bool BkOpaque = true;
  int Rop2 = 13;
  int PolyFill = 1;
  unsigned TextAlign = 0;
  int StretchMode = 3;
  int MapMode = 1;
  double WinOrgX = 0, WinOrgY = 0, WinExtX = 1, WinExtY = 1;
  double VpOrgX = 0, VpOrgY = 0, VpExtX = 1, VpExtY = 1;
  double M11 = 1, M12 = 0, M21 = 0, M22 = 1, Dx = 0, Dy = 0;  // world transform
  // No value means that no record has set a clip, which differs from an empty region, where
  // nothing may be drawn.
  std::optional<TRegion> Clip;                                 // in target pixels
  PtD Cur;
  bool Arc2Clockwise = false;
};

class Player {
 public:
  Player(TCanvas& c, const TRect& dest, bool emf) : C(c), Dest(dest), Emf(emf) {}

  TCanvas& C;
  TRect Dest;
  bool Emf;
  DcState S;
  std::vector<DcState> Stack;
  std::vector<Obj> Objects;
  std::optional<TRegion> BaseClip;
  // Enhanced: reference-device pixels → target; plain: logical → target through the window.
  double FrameL = 0, FrameT = 0, FrameR = 1, FrameB = 1;
  // Starts at 96 pixels per inch; an inch is 2540 hundredths of a millimetre.
  double DevPerHmmX = 96 / 2540.0, DevPerHmmY = 96 / 2540.0;
  // Path under construction (target pixels).
  bool InPath = false;
  // PathClosed runs parallel to Path, one flag per figure, so both must grow and be cleared
  // together.
  std::vector<std::vector<PtD>> Path;
  std::vector<bool> PathClosed;
  size_t PathPoints = 0;

  // ------------------------------------------------------------ mapping
  PtD ToDevice(double x, double y) const {
    // World transform, then window to viewport.
    double wx = x, wy = y;
    // Only enhanced metafiles have a world transform; plain ones go straight to the window
    // mapping.
    if (Emf) {
      wx = x * S.M11 + y * S.M21 + S.Dx;
      wy = x * S.M12 + y * S.M22 + S.Dy;
    }
    double sx = 1, sy = 1;
    PageScale(sx, sy);
    double dx = (wx - S.WinOrgX) * sx + S.VpOrgX, dy = (wy - S.WinOrgY) * sy + S.VpOrgY;
    return PtD{dx, dy};
  }
  void PageScale(double& sx, double& sy) const {
    // The window extent is stretched over the destination: 400 pixels for an extent of 2000 gives
    // 0.2 pixels per unit. A zero extent gives scale 0 rather than a division by zero, and a
    // negative one flips the axis.
    if (!Emf) {
      sx = S.WinExtX != 0 ? (Dest.Right - Dest.Left) / S.WinExtX : 0;
      sy = S.WinExtY != 0 ? (Dest.Bottom - Dest.Top) / S.WinExtY : 0;
      return;
    }
    double pxPerMmX = DevPerHmmX * 100, pxPerMmY = DevPerHmmY * 100;
    switch (S.MapMode) {
      // Modes 2 to 6 use fixed physical units: 0.1 mm, 0.01 mm, 0.01 inch, 0.001 inch and 1/1440
      // inch. Their y axis points up, hence the negative sy. At 96 pixels per inch, mode 4 gives
      // 0.96 pixels per unit, so 100 units make one inch.
      case 2: sx = pxPerMmX / 10; sy = -pxPerMmY / 10; break;
      case 3: sx = pxPerMmX / 100; sy = -pxPerMmY / 100; break;
      case 4: sx = pxPerMmX * 0.254; sy = -pxPerMmY * 0.254; break;
      case 5: sx = pxPerMmX * 0.0254; sy = -pxPerMmY * 0.0254; break;
      case 6: sx = pxPerMmX * 25.4 / 1440; sy = -pxPerMmY * 25.4 / 1440; break;
      case 7:
      case 8: {
        sx = S.WinExtX != 0 ? S.VpExtX / S.WinExtX : 0;
        sy = S.WinExtY != 0 ? S.VpExtY / S.WinExtY : 0;
        if (S.MapMode == 7) {
          // Mode 7 keeps proportions: both axes take the smaller magnitude and keep their own
          // sign, so 0.5 and -0.2 become 0.2 and -0.2.
          double m = std::min(std::fabs(sx), std::fabs(sy));
          sx = sx < 0 ? -m : m;
          sy = sy < 0 ? -m : m;
        }
        break;
      }
      default: sx = 1; sy = 1; break;
    }
  }
  PtD DevToTarget(double x, double y) const {
    // Plain coordinates were already scaled to the destination's size by PageScale, so only its
    // origin is added.
    if (!Emf) return PtD{x + Dest.Left, y + Dest.Top};
    double fw = FrameR - FrameL, fh = FrameB - FrameT;
    // With a frame from 100 to 300 and a destination from 0 to 400, x = 150 lands at 50 * 400 /
    // 200 = 100. A frame without width collapses onto the left edge.
    double tx = fw != 0 ? Dest.Left + (x - FrameL) * (Dest.Right - Dest.Left) / fw : Dest.Left;
    double ty = fh != 0 ? Dest.Top + (y - FrameT) * (Dest.Bottom - Dest.Top) / fh : Dest.Top;
    return PtD{tx, ty};
  }
  PtD Map(double x, double y) const {
    PtD d = ToDevice(x, y);
    return DevToTarget(d.x, d.y);
  }
  TPoint MapI(double x, double y) const {
    PtD p = Map(x, y);
    return TPoint{ToPix(p.x), ToPix(p.y)};
  }
  // Target pixels per logical unit along x and y (signed) and whether the mapping keeps axes.
  void Scale(double& sx, double& sy, bool& axisAligned) const {
    // Mapping the origin and two unit points measures the whole chain of transforms, and the
    // subtraction cancels every offset. Rotation or shear shows up as movement on the other axis,
    // compared with a tolerance that grows with the scale.
    PtD o = Map(0, 0), ax = Map(1, 0), ay = Map(0, 1);
    sx = ax.x - o.x;
    sy = ay.y - o.y;
    axisAligned = std::fabs(ax.y - o.y) < 1e-9 * (1 + std::fabs(sx)) && std::fabs(ay.x - o.x) < 1e-9 * (1 + std::fabs(sy));
  }
  // Geometric mean of both scales, for lengths that have no direction: 2 and -8 give 4.
  double LenScale() const {
    double sx, sy;
    bool al;
    Scale(sx, sy, al);
    return std::sqrt(std::fabs(sx * sy));
  }

  // ---------------------------------------------------------- selection
  void ApplyPen() {
    TPen* p = C.Pen();
    int st = S.Pen.Style & 0x0F;
    TPenStyle ps = psSolid;
    switch (st) {
      case 1: ps = psDash; break;
      case 2: ps = psDot; break;
      case 3: ps = psDashDot; break;
      case 4: ps = psDashDotDot; break;
      case 5: ps = psClear; break;
      case 6: ps = psInsideFrame; break;
      default: ps = psSolid; break;
    }
    p->SetStyle(ps);
    p->SetColor(S.Pen.Color);
    int w = 1;
    // Cosmetic and zero-width pens stay one pixel wide at any scale. Others scale but never
    // vanish: width 3 at scale 0.2 is 0.6 and becomes 1.
    if (!S.Pen.Cosmetic && S.Pen.Width > 0) {
      double pw = S.Pen.Width * LenScale();
      w = pw < 1 ? 1 : pw > 10000 ? 10000 : static_cast<int>(std::lround(pw));
    }
    p->SetWidth(w);
    p->SetMode(Rop2Mode(S.Rop2));
  }
  void ApplyBrush() {
    TBrush* b = C.Brush();
    switch (S.Brush.Style) {
      case 1: b->SetStyle(bsClear); break;
      case 2: {
        static const TBrushStyle h[6] = {bsHorizontal, bsVertical, bsFDiagonal, bsBDiagonal, bsCross, bsDiagCross};
        b->SetColor(S.Brush.Color);
        // The range check guards the table index; an unknown hatch is painted solid.
        b->SetStyle(S.Brush.Hatch >= 0 && S.Brush.Hatch < 6 ? h[S.Brush.Hatch] : bsSolid);
        break;
      }
      default:
        b->SetColor(S.Brush.Color);
        b->SetStyle(bsSolid);
        break;
    }
    C.SetPolyFillMode(S.PolyFill == 2 ? pfmWinding : pfmAlternate);
  }
  void ApplyFont() {
    TFont* f = C.Font();
    f->SetName(S.Font.Face.empty() ? std::string("Arial") : S.Font.Face);
    double sx, sy;
    bool al;
    Scale(sx, sy, al);
    // Only the magnitude of the scale is used, so the sign of the recorded height survives: -240
    // at 0.05 gives -12.
    double h = S.Font.Height * std::fabs(sy);
    int hi = h == 0 ? 0 : static_cast<int>(std::lround(std::clamp(h, -4000.0, 4000.0)));
    // A very small font must not round to 0, so it becomes one pixel with its sign kept.
    if (hi == 0 && S.Font.Height != 0) hi = S.Font.Height < 0 ? -1 : 1;
    f->SetHeight(hi);
    int esc = S.Font.Escapement;
    // Mirroring x alone reverses the direction of rotation, so the angle is negated.
    if (sy > 0 && sx < 0) esc = -esc;
    if (sy < 0 && sx > 0) esc = esc;  // y up: the recorded angle already runs counter-clockwise on screen
    f->SetEscapement(esc);
    TFontStyles st = 0;
    if (S.Font.Weight >= 600) st |= fsBold;
    if (S.Font.Italic) st |= fsItalic;
    if (S.Font.Underline) st |= fsUnderline;
    if (S.Font.Strike) st |= fsStrikeOut;
    f->SetStyle(st);
    f->SetColor(S.TextColor);
  }
  void ApplyClip() {
    // Rebuilds the clip from scratch and replaces the one on the canvas, so it has to run after
    // each change of S.Clip. Intersecting with the base keeps recorded clips from widening the
    // drawable area.
    TRegion r = BaseClip ? *BaseClip : TRegion::FromRect(Dest);
    if (S.Clip) r = TRegion::Combine(r, *S.Clip, roAnd);
    C.SetClipRegion(r, roCopy);
  }
  void ClipCombine(const TRegion& r, int mode) {
    // Without a clip the whole destination counts as current, so excluding a rectangle as the
    // first clip record leaves everything but that rectangle.
    TRegion cur = S.Clip ? *S.Clip : TRegion::FromRect(Dest);
    switch (mode) {
      case 1: S.Clip = TRegion::Combine(cur, r, roAnd); break;
      case 2: S.Clip = TRegion::Combine(cur, r, roOr); break;
      case 3: S.Clip = TRegion::Combine(cur, r, roXor); break;
      case 4: S.Clip = TRegion::Combine(cur, r, roDiff); break;
      default: S.Clip = r; break;
    }
    ApplyClip();
  }
  TRect MapRectI(double l, double t, double r, double b) const {
    // A flipped axis swaps the mapped corners, so they are sorted to keep left below right and top
    // above bottom.
    PtD a = Map(l, t), c = Map(r, b);
    TRect o{ToPix(std::min(a.x, c.x)), ToPix(std::min(a.y, c.y)), ToPix(std::max(a.x, c.x)), ToPix(std::max(a.y, c.y))};
    return o;
  }

  // ------------------------------------------------------------- objects
  int AddObject(const Obj& o) {
    // The lowest free slot is taken because plain metafiles number their objects that way. If
    // slots 0 to 2 are used and 1 is deleted, the next object becomes 1, and later records refer
    // to it by that number.
    for (size_t i = 0; i < Objects.size(); ++i)
      if (Objects[i].K == Obj::None) { Objects[i] = o; return static_cast<int>(i); }
    return -1;  // table full: the object is dropped
  }
  void SetObject(uint32_t i, const Obj& o) {
    // Enhanced metafiles reserve index 0 for the metafile itself, so it is refused along with
    // indices beyond the table.
    if (i < Objects.size() && i > 0) Objects[i] = o;
  }
  void Select(uint32_t i) {
    // The high bit marks a stock object rather than a table index: 0x80000005 selects stock object
    // 5, the null brush.
    if (Emf && (i & 0x80000000u)) {
      StockObject(i & 0x7FFFFFFFu);
      return;
    }
    if (i >= Objects.size()) return;
    const Obj& o = Objects[i];
    // The data is copied into S, so deleting or replacing the table entry later leaves the current
    // selection unchanged.
    if (o.K == Obj::Pen) S.Pen = o.P;
    else if (o.K == Obj::Brush) S.Brush = o.B;
    else if (o.K == Obj::Font) S.Font = o.F;
  }
  void StockObject(uint32_t k) {
    switch (k) {
      case 0: S.Brush = BrushData{0, clWhite, 0}; break;
      case 1: S.Brush = BrushData{0, 0xC0C0C0, 0}; break;
      case 2: S.Brush = BrushData{0, 0x808080, 0}; break;
      case 3: S.Brush = BrushData{0, 0x404040, 0}; break;
      case 4: S.Brush = BrushData{0, clBlack, 0}; break;
      case 5: S.Brush = BrushData{1, clWhite, 0}; break;
      case 6: S.Pen = PenData{0, 0, clWhite, true}; break;
      case 7: S.Pen = PenData{0, 0, clBlack, true}; break;
      case 8: S.Pen = PenData{5, 0, clBlack, true}; break;
      case 10: case 11: case 12: case 13: case 14: case 16: case 17: S.Font = FontData{}; S.Font.Height = -12; break;
      default: break;
    }
  }
  void Delete(uint32_t i) {
    if (i < Objects.size()) Objects[i] = Obj{};
  }

  // ------------------------------------------------------------ drawing
  bool PathAdd(const std::vector<PtD>& pts, bool closed, bool newFigure = true) {
    if (pts.empty()) return true;
    // The limit counts points over all figures. A batch that would exceed it is dropped whole and
    // not counted, so a smaller one may still fit later.
    if (PathPoints + pts.size() > kMaxPathPoints) return true;
    PathPoints += pts.size();
    // Without newFigure the points extend the last figure and its closed flag stays as it was. An
    // empty path has no figure to extend, so one is started.
    if (newFigure || Path.empty()) {
      Path.push_back(pts);
      PathClosed.push_back(closed);
    } else {
      Path.back().insert(Path.back().end(), pts.begin(), pts.end());
    }
    return true;
  }
  std::vector<TPoint> ToInts(const std::vector<PtD>& v) const {
    std::vector<TPoint> o;
    o.reserve(v.size());
    for (const PtD& p : v) o.push_back(TPoint{ToPix(p.x), ToPix(p.y)});
    return o;
  }
  std::vector<PtD> MapPts(const std::vector<PtD>& logical) const {
    std::vector<PtD> o;
    o.reserve(logical.size());
    for (const PtD& p : logical) o.push_back(Map(p.x, p.y));
    return o;
  }
  void Polygons(const std::vector<std::vector<PtD>>& polys) {  // logical points
    // Points are mapped as they are recorded, so a later change of mapping does not move figures
    // already in the path.
    if (InPath) {
      for (const auto& p : polys) PathAdd(MapPts(p), true);
      return;
    }
    std::vector<TPoint> pts;
    std::vector<int> counts;
    for (const auto& p : polys) {
      if (p.empty()) continue;
      auto m = ToInts(MapPts(p));
      pts.insert(pts.end(), m.begin(), m.end());
      counts.push_back(static_cast<int>(m.size()));
    }
    if (counts.empty()) return;
    ApplyPen();
    ApplyBrush();
    // All polygons go out in one call so that the fill mode works across them; drawn one by one,
    // an inner outline could not cut a hole in an outer one.
    C.PolyPolygon(pts.data(), counts.data(), static_cast<int>(counts.size()));
  }
  void Polylines(const std::vector<std::vector<PtD>>& lines) {
    if (InPath) {
      for (const auto& p : lines) PathAdd(MapPts(p), false);
      return;
    }
    ApplyPen();
    for (const auto& p : lines) {
      if (p.size() < 2) continue;
      auto m = ToInts(MapPts(p));
      C.Polyline(m.data(), static_cast<int>(m.size()));
    }
  }
  void LineTo(double x, double y) {
    if (InPath) {
      PtD a = Map(S.Cur.x, S.Cur.y), b = Map(x, y);
      // A path may begin with a line and no preceding move, so the current position becomes its
      // first point.
      if (Path.empty()) PathAdd({a}, false);
      PathAdd({b}, false, false);
    } else {
      ApplyPen();
      TPoint a = MapI(S.Cur.x, S.Cur.y), b = MapI(x, y);
      C.MoveTo(a.X, a.Y);
      C.LineTo(b.X, b.Y);
    }
    // The position is kept in logical units and mapped again on each use, so it follows later
    // changes of the mapping.
    S.Cur = PtD{x, y};
  }
  void MoveTo(double x, double y) {
    S.Cur = PtD{x, y};
    // Each move starts a new figure. One that never gets a second point is skipped when the path
    // is filled or stroked.
    if (InPath) PathAdd({Map(x, y)}, false, true);
  }
  // Rectangle (0), ellipse (1), round rectangle (2) in logical units.
  void Shape(int kind, double l, double t, double r, double b, double ew = 0, double eh = 0) {
    double sx, sy;
    bool al;
    Scale(sx, sy, al);
    // The canvas shapes take upright rectangles and draw at once, so a path or a rotated or
    // sheared mapping needs an outline of points instead.
    if (InPath || !al) {
      std::vector<PtD> poly;
      if (kind == 0) poly = {{l, t}, {r, t}, {r, b}, {l, b}};
      else {
        double cx = (l + r) / 2, cy = (t + b) / 2, ax = (r - l) / 2, ay = (b - t) / 2;
        for (int i = 0; i < 64; ++i) {
          // Steps of 5.625 degrees are taken in logical units, so the mapping then tilts or skews
          // the curve correctly. The first point is not repeated, as the polygon closes itself.
          double a = 2 * kPi * i / 64;
          poly.push_back(PtD{cx + ax * std::cos(a), cy + ay * std::sin(a)});
        }
      }
      Polygons({poly});
      return;
    }
    TRect d = MapRectI(l, t, r, b);
    ApplyPen();
    ApplyBrush();
    if (kind == 0) C.Rectangle(d);
    else if (kind == 1) C.Ellipse(d);
    else C.RoundRect(d.Left, d.Top, d.Right, d.Bottom, ToPix(std::fabs(ew * sx)), ToPix(std::fabs(eh * sy)));
  }
  // Arc (0), chord (1), pie (2).
  void ArcShape(int kind, double l, double t, double r, double b, double xs, double ys, double xe, double ye) {
    TRect d = MapRectI(l, t, r, b);
    TPoint s = MapI(xs, ys), e = MapI(xe, ye);
    double sx, sy;
    bool al;
    Scale(sx, sy, al);
    // A mirrored mapping turns counter-clockwise into clockwise: swap the ends to keep the shape.
    if ((sx < 0) != (sy < 0)) std::swap(s, e);
    // With a mirrored mapping and clockwise direction both swaps happen and cancel out.
    if (S.Arc2Clockwise) std::swap(s, e);
    ApplyPen();
    ApplyBrush();
    if (kind == 0) C.Arc(d.Left, d.Top, d.Right, d.Bottom, s.X, s.Y, e.X, e.Y);
    else if (kind == 1) C.Chord(d.Left, d.Top, d.Right, d.Bottom, s.X, s.Y, e.X, e.Y);
    else C.Pie(d.Left, d.Top, d.Right, d.Bottom, s.X, s.Y, e.X, e.Y);
  }
  void Text(double x, double y, const std::u32string& s, const std::vector<double>* dxLogical, unsigned options,
            const double* rect) {
    // With this alignment bit the text starts at the current position and the recorded reference
    // point is ignored.
    if (S.TextAlign & 1) { x = S.Cur.x; y = S.Cur.y; }
    ApplyFont();
    PtD p = Map(x, y);
    double sx, sy;
    bool al;
    Scale(sx, sy, al);
    std::vector<double> dx;
    // Recorded advances are used only if there is one for each character; otherwise the font's own
    // spacing applies. They are scaled by magnitude, so a mirrored x axis does not make them
    // negative.
    if (dxLogical && dxLogical->size() >= s.size()) {
      for (size_t i = 0; i < s.size(); ++i) dx.push_back((*dxLogical)[i] * std::fabs(sx));
    }
    TRect box;
    bool haveBox = false;
    if (rect) {
      box = MapRectI(rect[0], rect[1], rect[2], rect[3]);
      haveBox = !box.IsEmpty();
    }
    unsigned align = 0;
    // Both fields are compared as whole values, because centre (6) contains the bit for right (2)
    // and baseline (24) contains the bit for bottom (8).
    unsigned h = S.TextAlign & 6, v = S.TextAlign & 24;
    align |= h == 6 ? taCenter : h == 2 ? taRight : taLeft;
    align |= v == 24 ? taBaseline : v == 8 ? taBottom : taTop;
    C.SetTextAlign(align);
    C.SetTextBackground(S.BkOpaque, S.BkColor);
    // Option 2 fills the rectangle behind the text and option 4 clips the text to it; both need a
    // box that is not empty after mapping.
    const TRect* opaque = (haveBox && (options & 2)) ? &box : nullptr;
    const TRect* clip = (haveBox && (options & 4)) ? &box : nullptr;
    C.TextOutEx(p.x, p.y, s, dx.empty() ? nullptr : dx.data(), opaque, clip);
    C.ResetTextBackground();
    C.SetTextAlign(taLeft | taTop);
    if (S.TextAlign & 1) {
      // Updating the current position: advance along the baseline.
      double adv = 0;
      if (!dx.empty()) {
        for (double a : dx) adv += a;
      } else {
        std::vector<int> a;
        GlyphAdvances(*C.Font(), s, a);
        for (int v2 : a) adv += v2;
      }
      // The advance is in pixels and is converted back to logical units: 50 pixels at 0.5 pixels
      // per unit move the position by 100. A zero scale leaves it in place.
      if (sx != 0) S.Cur.x += adv / sx;
    }
  }
  void Bitmap(double xd, double yd, double wd, double hd, const TPixelBlock& blk, double xs, double ys, double ws,
              double hs, uint32_t rop, bool srcFromBottom) {
    if (InPath) return;
    PtD a = Map(xd, yd), b = Map(xd + wd, yd + hd);
    // The corners are deliberately not sorted: under a mirrored mapping Right falls below Left,
    // which passes the flip on to StretchBlock.
    TRect dst{ToPix(a.x), ToPix(a.y), ToPix(b.x), ToPix(b.y)};
    // Some records count source rows from the bottom of the bitmap. With height 100, ys = 10 and
    // hs = 30, the block starts at row 60 from the top.
    double top = srcFromBottom ? blk.Height - ys - hs : ys;
    TRect src{ToPix(xs), ToPix(top), ToPix(xs + ws), ToPix(top + hs)};
    // The raster operation may combine the bitmap with the current brush, so the brush has to be
    // up to date.
    ApplyBrush();
    C.SetStretchMode(S.StretchMode == 4 ? smHalftone : smColorOnColor);
    C.StretchBlock(dst, blk, src, rop);
  }
  void Pat(double x, double y, double w, double h, uint32_t rop) {
    if (InPath) return;
    PtD a = Map(x, y), b = Map(x + w, y + h);
    ApplyBrush();
    C.PatBlt(TRect{ToPix(std::min(a.x, b.x)), ToPix(std::min(a.y, b.y)), ToPix(std::max(a.x, b.x)),
                   ToPix(std::max(a.y, b.y))},
             rop);
  }
  void FinishPath(bool fill, bool stroke) {
    // The fill comes first so that the stroke lies on top of it.
    if (fill) {
      std::vector<TPoint> pts;
      std::vector<int> counts;
      for (const auto& f : Path) {
        if (f.size() < 2) continue;
        auto m = ToInts(f);
        pts.insert(pts.end(), m.begin(), m.end());
        counts.push_back(static_cast<int>(m.size()));
      }
      if (!counts.empty()) {
        ApplyBrush();
        // PolyPolygon would also outline the figures, so the pen is hidden; ApplyPen sets the
        // style again before anything is stroked.
        C.Pen()->SetStyle(psClear);
        C.PolyPolygon(pts.data(), counts.data(), static_cast<int>(counts.size()));
      }
    }
    if (stroke) {
      ApplyPen();
      for (size_t i = 0; i < Path.size(); ++i) {
        auto m = ToInts(Path[i]);
        if (m.size() < 2) continue;
        // A polyline does not close itself, so the first point is added again for a closed figure.
        if (PathClosed[i]) m.push_back(m.front());
        C.Polyline(m.data(), static_cast<int>(m.size()));
      }
    }
    ClearPath();
  }
  void ClearPath() {
    Path.clear();
    PathClosed.clear();
    PathPoints = 0;
    InPath = false;
  }
  TRegion PathRegion() {
    std::vector<TPoint> pts;
    std::vector<int> counts;
    for (const auto& f : Path) {
      // Fewer than three points enclose no area.
      if (f.size() < 3) continue;
      auto m = ToInts(f);
      pts.insert(pts.end(), m.begin(), m.end());
      counts.push_back(static_cast<int>(m.size()));
    }
    TRegion r = counts.empty() ? TRegion()
                               : TRegion::FromPolyPolygon(pts.data(), counts.data(), counts.size(),
                                                          S.PolyFill == 2 ? pfmWinding : pfmAlternate, Dest);
    // Turning the path into a region uses it up, just as filling or stroking does.
    ClearPath();
    return r;
  }
  void Save() {
    // Saves beyond 256 levels are ignored, which bounds the memory a file can claim through
    // nesting.
    if (Stack.size() < kMaxSaveDepth) Stack.push_back(S);
  }
  void Restore(int n) {
    // Negative: relative to the top; positive: an absolute level (1 = first save).
    size_t target;
    if (n < 0) {
      // Widening to 64 bits first lets the most negative int be negated without overflow.
      size_t back = static_cast<size_t>(-static_cast<int64_t>(n));
      if (back > Stack.size()) return;
      target = Stack.size() - back;
    } else {
      if (n == 0 || static_cast<size_t>(n) > Stack.size()) return;
      target = static_cast<size_t>(n) - 1;
    }
    // The chosen level and all those above it are discarded. With three saves, -1 restores index 2
    // and keeps two, while 1 restores index 0 and empties the stack.
    S = Stack[target];
    Stack.resize(target);
    // The canvas still holds the old clip. Pen, brush and font need no such step, since drawing
    // calls set them again.
    ApplyClip();
  }
};

inline std::u32string Latin1(const uint8_t* p, size_t n) {
  std::u32string s;
  s.reserve(n);
  for (size_t i = 0; i < n; ++i) s.push_back(p[i]);
  return s;
}

// n counts 16-bit units, so the caller must have checked 2 * n bytes. The result is shorter than n
// when pairs are joined.
inline std::u32string Utf16(const uint8_t* p, size_t n) {
  std::u32string s;
  s.reserve(n);
  for (size_t i = 0; i < n; ++i) {
    char32_t c = GetLE16(p + 2 * i);
    // A high unit followed by a low one forms a single character: D83D DE00 gives 0x10000 + 0xF400
    // + 0x200 = 0x1F600. An unpaired unit is passed through unchanged.
    if (c >= 0xD800 && c < 0xDC00 && i + 1 < n) {
      char32_t d = GetLE16(p + 2 * i + 2);
      if (d >= 0xDC00 && d < 0xE000) { c = 0x10000 + ((c - 0xD800) << 10) + (d - 0xDC00); ++i; }
    }
    s.push_back(c);
  }
  return s;
}

// Flattens a chain of cubic curves into 16 points each. c must hold 3 * nCurves points: two
// controls and an end per curve. The start point is left out, so callers that need it add it
// themselves; no curves give an empty result.
inline std::vector<PtD> Bezier(PtD p0, const PtD* c, size_t nCurves) {
  std::vector<PtD> out;
  for (size_t k = 0; k < nCurves; ++k) {
    PtD p1 = c[3 * k], p2 = c[3 * k + 1], p3 = c[3 * k + 2];
    const int n = 16;
    for (int i = 1; i <= n; ++i) {
      double t = static_cast<double>(i) / n, u = 1 - t;
      double a = u * u * u, b = 3 * u * u * t, d = 3 * u * t * t, e = t * t * t;
      out.push_back(PtD{a * p0.x + b * p1.x + d * p2.x + e * p3.x, a * p0.y + b * p1.y + d * p2.y + e * p3.y});
    }
    // Each curve starts where the previous one ended.
    p0 = p3;
  }
  return out;
}

void PlayWmfRecord(Player& P, uint16_t fn, const Rec& r);
void PlayEmfRecord(Player& P, uint32_t type, const Rec& r);

}  // namespace vx::mf_detail
