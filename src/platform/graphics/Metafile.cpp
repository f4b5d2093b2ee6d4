#include <vexora/platform/graphics/Metafile.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <optional>

#include <vexora/platform/graphics/DibDraw.h>
#include <vexora/platform/core/Exceptions.h>
#include <vexora/platform/graphics/FontEngine.h>
#include <vexora/platform/core/Num.h>

namespace vx {

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr uint32_t kPlaceableKey = 0x9AC6CDD7u;
constexpr uint32_t kEmfSignature = 0x464D4520u;  // " EMF"
constexpr size_t kMaxSaveDepth = 256;
constexpr uint32_t kMaxRegionRects = 4096;
constexpr size_t kMaxPathPoints = size_t(1) << 22;

inline uint16_t U16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
inline int16_t I16(const uint8_t* p) { return static_cast<int16_t>(U16(p)); }
inline uint32_t U32(const uint8_t* p) {
  return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24);
}
inline int32_t I32(const uint8_t* p) { return static_cast<int32_t>(U32(p)); }
inline float F32(const uint8_t* p) {
  uint32_t u = U32(p);
  float f;
  std::memcpy(&f, &u, 4);
  return std::isfinite(f) ? f : 0.0f;
}

// Bounds-checked view of one record's parameter bytes.
struct Rec {
  const uint8_t* p = nullptr;
  size_t n = 0;
  bool Has(size_t off, size_t len) const { return off <= n && len <= n - off; }
  int16_t S(size_t off) const { return Has(off, 2) ? I16(p + off) : 0; }
  uint16_t W(size_t off) const { return Has(off, 2) ? U16(p + off) : 0; }
  int32_t L(size_t off) const { return Has(off, 4) ? I32(p + off) : 0; }
  uint32_t D(size_t off) const { return Has(off, 4) ? U32(p + off) : 0; }
  float F(size_t off) const { return Has(off, 4) ? F32(p + off) : 0.0f; }
};

struct PtD {
  double x = 0, y = 0;
};

inline int ToPix(double v) {
  constexpr double lim = static_cast<double>(1 << 29);
  if (!(v > -lim)) return -(1 << 29);
  if (!(v < lim)) return 1 << 29;
  return static_cast<int>(std::floor(v + 0.5));
}

TColor ColorRef(uint32_t v) { return static_cast<TColor>(v & 0xFFFFFF); }

TPenMode Rop2Mode(int r) {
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
  enum Kind { None, Pen, Brush, Font, Other } K = None;
  PenData P;
  BrushData B;
  FontData F;
};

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
  double DevPerHmmX = 96 / 2540.0, DevPerHmmY = 96 / 2540.0;
  // Path under construction (target pixels).
  bool InPath = false;
  std::vector<std::vector<PtD>> Path;
  std::vector<bool> PathClosed;
  size_t PathPoints = 0;

  // ------------------------------------------------------------ mapping
  PtD ToDevice(double x, double y) const {
    // World transform, then window to viewport.
    double wx = x, wy = y;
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
    if (!Emf) {
      sx = S.WinExtX != 0 ? (Dest.Right - Dest.Left) / S.WinExtX : 0;
      sy = S.WinExtY != 0 ? (Dest.Bottom - Dest.Top) / S.WinExtY : 0;
      return;
    }
    double pxPerMmX = DevPerHmmX * 100, pxPerMmY = DevPerHmmY * 100;
    switch (S.MapMode) {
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
    if (!Emf) return PtD{x + Dest.Left, y + Dest.Top};
    double fw = FrameR - FrameL, fh = FrameB - FrameT;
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
    PtD o = Map(0, 0), ax = Map(1, 0), ay = Map(0, 1);
    sx = ax.x - o.x;
    sy = ay.y - o.y;
    axisAligned = std::fabs(ax.y - o.y) < 1e-9 * (1 + std::fabs(sx)) && std::fabs(ay.x - o.x) < 1e-9 * (1 + std::fabs(sy));
  }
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
    double h = S.Font.Height * std::fabs(sy);
    int hi = h == 0 ? 0 : static_cast<int>(std::lround(std::clamp(h, -4000.0, 4000.0)));
    if (hi == 0 && S.Font.Height != 0) hi = S.Font.Height < 0 ? -1 : 1;
    f->SetHeight(hi);
    int esc = S.Font.Escapement;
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
    TRegion r = BaseClip ? *BaseClip : TRegion::FromRect(Dest);
    if (S.Clip) r = TRegion::Combine(r, *S.Clip, roAnd);
    C.SetClipRegion(r, roCopy);
  }
  void ClipCombine(const TRegion& r, int mode) {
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
    PtD a = Map(l, t), c = Map(r, b);
    TRect o{ToPix(std::min(a.x, c.x)), ToPix(std::min(a.y, c.y)), ToPix(std::max(a.x, c.x)), ToPix(std::max(a.y, c.y))};
    return o;
  }

  // ------------------------------------------------------------- objects
  int AddObject(const Obj& o) {
    for (size_t i = 0; i < Objects.size(); ++i)
      if (Objects[i].K == Obj::None) { Objects[i] = o; return static_cast<int>(i); }
    return -1;  // table full: the object is dropped
  }
  void SetObject(uint32_t i, const Obj& o) {
    if (i < Objects.size() && i > 0) Objects[i] = o;
  }
  void Select(uint32_t i) {
    if (Emf && (i & 0x80000000u)) {
      StockObject(i & 0x7FFFFFFFu);
      return;
    }
    if (i >= Objects.size()) return;
    const Obj& o = Objects[i];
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
    if (PathPoints + pts.size() > kMaxPathPoints) return true;
    PathPoints += pts.size();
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
      if (Path.empty()) PathAdd({a}, false);
      PathAdd({b}, false, false);
    } else {
      ApplyPen();
      TPoint a = MapI(S.Cur.x, S.Cur.y), b = MapI(x, y);
      C.MoveTo(a.X, a.Y);
      C.LineTo(b.X, b.Y);
    }
    S.Cur = PtD{x, y};
  }
  void MoveTo(double x, double y) {
    S.Cur = PtD{x, y};
    if (InPath) PathAdd({Map(x, y)}, false, true);
  }
  // Rectangle (0), ellipse (1), round rectangle (2) in logical units.
  void Shape(int kind, double l, double t, double r, double b, double ew = 0, double eh = 0) {
    double sx, sy;
    bool al;
    Scale(sx, sy, al);
    if (InPath || !al) {
      std::vector<PtD> poly;
      if (kind == 0) poly = {{l, t}, {r, t}, {r, b}, {l, b}};
      else {
        double cx = (l + r) / 2, cy = (t + b) / 2, ax = (r - l) / 2, ay = (b - t) / 2;
        for (int i = 0; i < 64; ++i) {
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
    if (S.Arc2Clockwise) std::swap(s, e);
    ApplyPen();
    ApplyBrush();
    if (kind == 0) C.Arc(d.Left, d.Top, d.Right, d.Bottom, s.X, s.Y, e.X, e.Y);
    else if (kind == 1) C.Chord(d.Left, d.Top, d.Right, d.Bottom, s.X, s.Y, e.X, e.Y);
    else C.Pie(d.Left, d.Top, d.Right, d.Bottom, s.X, s.Y, e.X, e.Y);
  }
  void Text(double x, double y, const std::u32string& s, const std::vector<double>* dxLogical, unsigned options,
            const double* rect) {
    if (S.TextAlign & 1) { x = S.Cur.x; y = S.Cur.y; }
    ApplyFont();
    PtD p = Map(x, y);
    double sx, sy;
    bool al;
    Scale(sx, sy, al);
    std::vector<double> dx;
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
    unsigned h = S.TextAlign & 6, v = S.TextAlign & 24;
    align |= h == 6 ? taCenter : h == 2 ? taRight : taLeft;
    align |= v == 24 ? taBaseline : v == 8 ? taBottom : taTop;
    C.SetTextAlign(align);
    C.SetTextBackground(S.BkOpaque, S.BkColor);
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
      if (sx != 0) S.Cur.x += adv / sx;
    }
  }
  void Bitmap(double xd, double yd, double wd, double hd, const TPixelBlock& blk, double xs, double ys, double ws,
              double hs, uint32_t rop, bool srcFromBottom) {
    if (InPath) return;
    PtD a = Map(xd, yd), b = Map(xd + wd, yd + hd);
    TRect dst{ToPix(a.x), ToPix(a.y), ToPix(b.x), ToPix(b.y)};
    double top = srcFromBottom ? blk.Height - ys - hs : ys;
    TRect src{ToPix(xs), ToPix(top), ToPix(xs + ws), ToPix(top + hs)};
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
        C.Pen()->SetStyle(psClear);
        C.PolyPolygon(pts.data(), counts.data(), static_cast<int>(counts.size()));
      }
    }
    if (stroke) {
      ApplyPen();
      for (size_t i = 0; i < Path.size(); ++i) {
        auto m = ToInts(Path[i]);
        if (m.size() < 2) continue;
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
      if (f.size() < 3) continue;
      auto m = ToInts(f);
      pts.insert(pts.end(), m.begin(), m.end());
      counts.push_back(static_cast<int>(m.size()));
    }
    TRegion r = counts.empty() ? TRegion()
                               : TRegion::FromPolyPolygon(pts.data(), counts.data(), counts.size(),
                                                          S.PolyFill == 2 ? pfmWinding : pfmAlternate, Dest);
    ClearPath();
    return r;
  }
  void Save() {
    if (Stack.size() < kMaxSaveDepth) Stack.push_back(S);
  }
  void Restore(int n) {
    // Negative: relative to the top; positive: an absolute level (1 = first save).
    size_t target;
    if (n < 0) {
      size_t back = static_cast<size_t>(-static_cast<int64_t>(n));
      if (back > Stack.size()) return;
      target = Stack.size() - back;
    } else {
      if (n == 0 || static_cast<size_t>(n) > Stack.size()) return;
      target = static_cast<size_t>(n) - 1;
    }
    S = Stack[target];
    Stack.resize(target);
    ApplyClip();
  }
};

std::u32string Latin1(const uint8_t* p, size_t n) {
  std::u32string s;
  s.reserve(n);
  for (size_t i = 0; i < n; ++i) s.push_back(p[i]);
  return s;
}

std::u32string Utf16(const uint8_t* p, size_t n) {
  std::u32string s;
  s.reserve(n);
  for (size_t i = 0; i < n; ++i) {
    char32_t c = U16(p + 2 * i);
    if (c >= 0xD800 && c < 0xDC00 && i + 1 < n) {
      char32_t d = U16(p + 2 * i + 2);
      if (d >= 0xDC00 && d < 0xE000) { c = 0x10000 + ((c - 0xD800) << 10) + (d - 0xDC00); ++i; }
    }
    s.push_back(c);
  }
  return s;
}

std::vector<PtD> Bezier(PtD p0, const PtD* c, size_t nCurves) {
  std::vector<PtD> out;
  for (size_t k = 0; k < nCurves; ++k) {
    PtD p1 = c[3 * k], p2 = c[3 * k + 1], p3 = c[3 * k + 2];
    const int n = 16;
    for (int i = 1; i <= n; ++i) {
      double t = static_cast<double>(i) / n, u = 1 - t;
      double a = u * u * u, b = 3 * u * u * t, d = 3 * u * t * t, e = t * t * t;
      out.push_back(PtD{a * p0.x + b * p1.x + d * p2.x + e * p3.x, a * p0.y + b * p1.y + d * p2.y + e * p3.y});
    }
    p0 = p3;
  }
  return out;
}

// ------------------------------------------------------------- plain WMF

void PlayWmfRecord(Player& P, uint16_t fn, const Rec& r) {
  auto pts16 = [&](size_t off, size_t n) {
    std::vector<PtD> v;
    if (!r.Has(off, n * 4)) return v;
    v.reserve(n);
    for (size_t i = 0; i < n; ++i) v.push_back(PtD{static_cast<double>(r.S(off + 4 * i)), static_cast<double>(r.S(off + 4 * i + 2))});
    return v;
  };
  switch (fn) {
    case 0x0201: P.S.BkColor = ColorRef(r.D(0)); break;
    case 0x0102: P.S.BkOpaque = r.W(0) == 2; break;
    case 0x0103: P.S.MapMode = r.W(0); break;
    case 0x0104: P.S.Rop2 = r.W(0); break;
    case 0x0106: P.S.PolyFill = r.W(0); break;
    case 0x0107: P.S.StretchMode = r.W(0); break;
    case 0x0209: P.S.TextColor = ColorRef(r.D(0)); break;
    case 0x012E: P.S.TextAlign = r.W(0); break;
    case 0x020B: P.S.WinOrgY = r.S(0); P.S.WinOrgX = r.S(2); break;
    case 0x020C: P.S.WinExtY = r.S(0); P.S.WinExtX = r.S(2); break;
    case 0x020F: P.S.WinOrgY += r.S(0); P.S.WinOrgX += r.S(2); break;
    case 0x0410: {  // scale window extent: yDenom, yNum, xDenom, xNum
      int yd = r.S(0), yn = r.S(2), xd = r.S(4), xn = r.S(6);
      if (xd != 0) P.S.WinExtX = P.S.WinExtX * xn / xd;
      if (yd != 0) P.S.WinExtY = P.S.WinExtY * yn / yd;
      break;
    }
    case 0x0214: P.MoveTo(r.S(2), r.S(0)); break;
    case 0x0213: P.LineTo(r.S(2), r.S(0)); break;
    case 0x0415:
    case 0x0416: {  // exclude / intersect clip rectangle: bottom, right, top, left
      TRect d = P.MapRectI(r.S(6), r.S(4), r.S(2), r.S(0));
      P.ClipCombine(TRegion::FromRect(IntersectRect(d, P.Dest)), fn == 0x0416 ? 1 : 4);
      break;
    }
    case 0x0220: {  // offset clip region
      if (P.S.Clip) {
        double sx, sy;
        bool al;
        P.Scale(sx, sy, al);
        P.S.Clip->Offset(ToPix(r.S(2) * sx), ToPix(r.S(0) * sy));
        P.ApplyClip();
      }
      break;
    }
    case 0x0418: P.Shape(1, r.S(6), r.S(4), r.S(2), r.S(0)); break;
    case 0x041B: P.Shape(0, r.S(6), r.S(4), r.S(2), r.S(0)); break;
    case 0x061C: P.Shape(2, r.S(10), r.S(8), r.S(6), r.S(4), r.S(2), r.S(0)); break;
    case 0x0817:
    case 0x0830:
    case 0x081A: {
      int kind = fn == 0x0817 ? 0 : fn == 0x0830 ? 1 : 2;
      P.ArcShape(kind, r.S(14), r.S(12), r.S(10), r.S(8), r.S(6), r.S(4), r.S(2), r.S(0));
      break;
    }
    case 0x041F: {  // set pixel: colour, y, x
      TPoint p = P.MapI(r.S(6), r.S(4));
      P.C.SetPixels(p.X, p.Y, ColorRef(r.D(0)));
      break;
    }
    case 0x0324:
    case 0x0325: {
      size_t n = r.W(0);
      auto v = pts16(2, n);
      if (v.size() != n || n == 0) break;
      if (fn == 0x0324) P.Polygons({v});
      else P.Polylines({v});
      break;
    }
    case 0x0538: {
      size_t np = r.W(0);
      if (!r.Has(2, np * 2)) break;
      std::vector<std::vector<PtD>> polys;
      size_t off = 2 + np * 2;
      for (size_t i = 0; i < np; ++i) {
        size_t n = r.W(2 + 2 * i);
        auto v = pts16(off, n);
        if (v.size() != n) return;
        off += n * 4;
        polys.push_back(std::move(v));
      }
      P.Polygons(polys);
      break;
    }
    case 0x0521: {  // text out: count, string, y, x
      size_t n = r.W(0);
      size_t padded = (n + 1) & ~size_t(1);
      if (!r.Has(2, padded + 4)) break;
      P.Text(r.S(2 + padded + 2), r.S(2 + padded), Latin1(r.p + 2, n), nullptr, 0, nullptr);
      break;
    }
    case 0x0A32: {  // ext text out: y, x, count, options, [rect], string, [dx]
      double y = r.S(0), x = r.S(2);
      size_t n = r.W(4);
      unsigned opt = r.W(6);
      size_t off = 8;
      double rc[4];
      bool hasRect = (opt & 6) != 0;
      if (hasRect) {
        if (!r.Has(off, 8)) break;
        rc[0] = r.S(off); rc[1] = r.S(off + 2); rc[2] = r.S(off + 4); rc[3] = r.S(off + 6);
        off += 8;
      }
      if (!r.Has(off, n)) break;
      std::u32string s = Latin1(r.p + off, n);
      size_t dxOff = off + ((n + 1) & ~size_t(1));
      std::vector<double> dx;
      if (r.Has(dxOff, n * 2))
        for (size_t i = 0; i < n; ++i) dx.push_back(r.S(dxOff + 2 * i));
      if (opt & 0x10) s.clear();  // glyph indices: see the enhanced record
      P.Text(x, y, s, dx.empty() ? nullptr : &dx, opt, hasRect ? rc : nullptr);
      break;
    }
    case 0x02FA: {  // pen: style, width (x, y), colour
      Obj o;
      o.K = Obj::Pen;
      o.P.Style = r.W(0);
      o.P.Width = r.S(2);
      o.P.Color = ColorRef(r.D(6));
      o.P.Cosmetic = o.P.Width <= 0;
      P.AddObject(o);
      break;
    }
    case 0x02FC: {  // brush: style, colour, hatch
      Obj o;
      o.K = Obj::Brush;
      o.B.Style = r.W(0);
      o.B.Color = ColorRef(r.D(2));
      o.B.Hatch = r.W(6);
      if (o.B.Style == 3 || o.B.Style > 6) o.B.Style = 0;
      P.AddObject(o);
      break;
    }
    case 0x02FB: {
      Obj o;
      o.K = Obj::Font;
      o.F.Height = r.S(0);
      o.F.Escapement = r.S(4);
      o.F.Weight = r.S(8);
      o.F.Italic = r.Has(10, 1) && r.p[10];
      o.F.Underline = r.Has(11, 1) && r.p[11];
      o.F.Strike = r.Has(12, 1) && r.p[12];
      std::string face;
      for (size_t i = 18; i < r.n && i < 18 + 32 && r.p[i]; ++i) face.push_back(static_cast<char>(r.p[i]));
      o.F.Face = face;
      P.AddObject(o);
      break;
    }
    case 0x0142:
    case 0x01F9: {  // pattern brushes: drawn as a mid-grey solid brush
      Obj o;
      o.K = Obj::Brush;
      o.B.Style = 0;
      o.B.Color = 0x808080;
      P.AddObject(o);
      break;
    }
    case 0x00F7:
    case 0x06FF: {  // palettes and regions take a slot
      Obj o;
      o.K = Obj::Other;
      P.AddObject(o);
      break;
    }
    case 0x012D: P.Select(r.W(0)); break;
    case 0x01F0: P.Delete(r.W(0)); break;
    case 0x001E: P.Save(); break;
    case 0x0127: P.Restore(r.S(0)); break;
    case 0x0B41:
    case 0x0F43:
    case 0x0940: {
      // Stretched and plain device-independent bitmaps.
      uint32_t rop = r.D(0);
      size_t off;
      double hs, ws, ys, xs, hd, wd, yd, xd;
      bool fromBottom = false;
      if (fn == 0x0F43) {  // rop, usage, srcH, srcW, ySrc, xSrc, dstH, dstW, yDst, xDst, DIB
        hs = r.S(6); ws = r.S(8); ys = r.S(10); xs = r.S(12);
        hd = r.S(14); wd = r.S(16); yd = r.S(18); xd = r.S(20);
        off = 22;
        fromBottom = true;
      } else if (fn == 0x0B41) {  // rop, srcH, srcW, ySrc, xSrc, dstH, dstW, yDst, xDst, DIB
        hs = r.S(4); ws = r.S(6); ys = r.S(8); xs = r.S(10);
        hd = r.S(12); wd = r.S(14); yd = r.S(16); xd = r.S(18);
        off = 20;
        if (r.n == 22) {  // no bitmap: a reserved word, then the destination
          P.Pat(r.S(20), r.S(18), r.S(16), r.S(14), rop);
          break;
        }
      } else {  // rop, ySrc, xSrc, height, width, yDst, xDst, DIB
        ys = r.S(4); xs = r.S(6); hd = hs = r.S(8); wd = ws = r.S(10); yd = r.S(12); xd = r.S(14);
        off = 16;
        if (r.n == 18) { P.Pat(r.S(16), r.S(14), r.S(10), r.S(8), rop); break; }
      }
      if (!r.Has(off, 12)) break;
      TPixelBlock blk;
      if (!PackedDibToBlock(r.p + off, r.n - off, blk)) break;
      P.Bitmap(xd, yd, wd, hd, blk, xs, ys, ws, hs, rop, fromBottom);
      break;
    }
    case 0x041D: {  // pattern blit: rop, height, width, y, x
      P.Pat(r.S(8), r.S(6), r.S(4), r.S(2), r.D(0));
      break;
    }
    default: break;  // palettes, escapes, viewport records and others: nothing to draw
  }
}

// ----------------------------------------------------------- enhanced

void PlayEmfRecord(Player& P, uint32_t type, const Rec& r) {
  auto pts = [&](size_t off, size_t n, bool small) {
    std::vector<PtD> v;
    size_t sz = small ? 4 : 8;
    if (n > (SIZE_MAX / sz) || !r.Has(off, n * sz)) return v;
    v.reserve(n);
    for (size_t i = 0; i < n; ++i) {
      if (small) v.push_back(PtD{static_cast<double>(r.S(off + 4 * i)), static_cast<double>(r.S(off + 4 * i + 2))});
      else v.push_back(PtD{static_cast<double>(r.L(off + 8 * i)), static_cast<double>(r.L(off + 8 * i + 4))});
    }
    return v;
  };
  switch (type) {
    case 2: case 85:  // poly-Bézier
    case 3: case 86:  // polygon
    case 4: case 87:  // polyline
    case 5: case 88:  // poly-Bézier from the current position
    case 6: case 89: {  // polyline from the current position
      bool small = type >= 85;
      uint32_t t = small ? type - 83 : type;
      size_t n = r.D(16);
      auto v = pts(20, n, small);
      if (v.size() != n || n == 0) break;
      if (t == 2) {
        if (n < 4) break;
        auto b = Bezier(v[0], v.data() + 1, (n - 1) / 3);
        b.insert(b.begin(), v[0]);
        P.Polylines({b});
      } else if (t == 3) {
        P.Polygons({v});
      } else if (t == 4) {
        P.Polylines({v});
      } else {
        std::vector<PtD> line;
        if (t == 5 && n < 3) break;
        if (t == 5) line = Bezier(P.S.Cur, v.data(), n / 3);
        else line = v;
        if (line.empty()) break;
        if (P.InPath) {
          if (P.Path.empty()) P.PathAdd({P.Map(P.S.Cur.x, P.S.Cur.y)}, false);
          P.PathAdd(P.MapPts(line), false, false);
        } else {
          line.insert(line.begin(), P.S.Cur);
          P.Polylines({line});
        }
        P.S.Cur = t == 5 ? v[(n / 3) * 3 - 1] : v.back();
      }
      break;
    }
    case 7: case 90:
    case 8: case 91: {  // poly-polyline / poly-polygon: bounds, count, total, counts, points
      bool small = type >= 90;
      size_t np = r.D(16), total = r.D(20);
      if (np == 0 || !r.Has(24, np * 4)) break;
      size_t sum = 0;
      for (size_t i = 0; i < np; ++i) sum += r.D(24 + 4 * i);
      if (sum != total) break;
      auto all = pts(24 + np * 4, total, small);
      if (all.size() != total) break;
      std::vector<std::vector<PtD>> polys;
      size_t k = 0;
      for (size_t i = 0; i < np; ++i) {
        size_t n = r.D(24 + 4 * i);
        polys.emplace_back(all.begin() + static_cast<ptrdiff_t>(k), all.begin() + static_cast<ptrdiff_t>(k + n));
        k += n;
      }
      if (type == 8 || type == 91) P.Polygons(polys);
      else P.Polylines(polys);
      break;
    }
    case 9: P.S.WinExtX = r.L(0); P.S.WinExtY = r.L(4); break;
    case 10: P.S.WinOrgX = r.L(0); P.S.WinOrgY = r.L(4); break;
    case 11: P.S.VpExtX = r.L(0); P.S.VpExtY = r.L(4); break;
    case 12: P.S.VpOrgX = r.L(0); P.S.VpOrgY = r.L(4); break;
    case 13: break;  // brush origin
    case 17: P.S.MapMode = static_cast<int>(r.D(0)); break;
    case 18: P.S.BkOpaque = r.D(0) == 2; break;
    case 19: P.S.PolyFill = static_cast<int>(r.D(0)); break;
    case 20: P.S.Rop2 = static_cast<int>(r.D(0)); break;
    case 21: P.S.StretchMode = static_cast<int>(r.D(0)); break;
    case 22: P.S.TextAlign = r.D(0); break;
    case 24: P.S.TextColor = ColorRef(r.D(0)); break;
    case 25: P.S.BkColor = ColorRef(r.D(0)); break;
    case 26: {  // offset clip region (logical)
      if (P.S.Clip) {
        double sx, sy;
        bool al;
        P.Scale(sx, sy, al);
        P.S.Clip->Offset(ToPix(r.L(0) * sx), ToPix(r.L(4) * sy));
        P.ApplyClip();
      }
      break;
    }
    case 27: P.MoveTo(r.L(0), r.L(4)); break;
    case 29:
    case 30: {
      TRect d = P.MapRectI(r.L(0), r.L(4), r.L(8), r.L(12));
      P.ClipCombine(TRegion::FromRect(IntersectRect(d, P.Dest)), type == 30 ? 1 : 4);
      break;
    }
    case 33: P.Save(); break;
    case 34: P.Restore(r.L(0)); break;
    case 35: {
      P.S.M11 = r.F(0); P.S.M12 = r.F(4); P.S.M21 = r.F(8); P.S.M22 = r.F(12); P.S.Dx = r.F(16); P.S.Dy = r.F(20);
      break;
    }
    case 36: {
      double a11 = r.F(0), a12 = r.F(4), a21 = r.F(8), a22 = r.F(12), adx = r.F(16), ady = r.F(20);
      uint32_t mode = r.D(24);
      DcState& s = P.S;
      if (mode == 1) { s.M11 = 1; s.M12 = 0; s.M21 = 0; s.M22 = 1; s.Dx = 0; s.Dy = 0; }
      else if (mode == 4) { s.M11 = a11; s.M12 = a12; s.M21 = a21; s.M22 = a22; s.Dx = adx; s.Dy = ady; }
      else if (mode == 2 || mode == 3) {
        // Left: given × current; right: current × given.
        double b11 = s.M11, b12 = s.M12, b21 = s.M21, b22 = s.M22, bdx = s.Dx, bdy = s.Dy;
        if (mode == 3) {
          std::swap(a11, b11); std::swap(a12, b12); std::swap(a21, b21); std::swap(a22, b22);
          std::swap(adx, bdx); std::swap(ady, bdy);
        }
        s.M11 = a11 * b11 + a12 * b21;
        s.M12 = a11 * b12 + a12 * b22;
        s.M21 = a21 * b11 + a22 * b21;
        s.M22 = a21 * b12 + a22 * b22;
        s.Dx = adx * b11 + ady * b21 + bdx;
        s.Dy = adx * b12 + ady * b22 + bdy;
      }
      break;
    }
    case 37: P.Select(r.D(0)); break;
    case 38: {  // pen: index, style, width (x, y), colour
      Obj o;
      o.K = Obj::Pen;
      o.P.Style = static_cast<int>(r.D(4));
      o.P.Width = r.L(8);
      o.P.Color = ColorRef(r.D(16));
      o.P.Cosmetic = o.P.Width <= 0;
      P.SetObject(r.D(0), o);
      break;
    }
    case 95: {  // extended pen: index, bitmap offsets, style, width, brush style, colour, hatch, ...
      Obj o;
      o.K = Obj::Pen;
      uint32_t st = r.D(20);
      o.P.Style = static_cast<int>(st & 0x0F);
      o.P.Width = r.D(24);
      o.P.Color = ColorRef(r.D(32));
      o.P.Cosmetic = (st & 0x000F0000u) == 0 || o.P.Width <= 0;
      if (o.P.Style == 7 || o.P.Style == 8) o.P.Style = 2;  // user styles and alternate look like dots
      P.SetObject(r.D(0), o);
      break;
    }
    case 39: {  // brush: index, style, colour, hatch
      Obj o;
      o.K = Obj::Brush;
      o.B.Style = static_cast<int>(r.D(4));
      o.B.Color = ColorRef(r.D(8));
      o.B.Hatch = static_cast<int>(r.D(12));
      if (o.B.Style != 1 && o.B.Style != 2) o.B.Style = 0;
      P.SetObject(r.D(0), o);
      break;
    }
    case 93:
    case 94: {  // pattern brushes: a mid-grey solid stand-in
      Obj o;
      o.K = Obj::Brush;
      o.B.Color = 0x808080;
      P.SetObject(r.D(0), o);
      break;
    }
    case 49: {
      Obj o;
      o.K = Obj::Other;
      P.SetObject(r.D(0), o);
      break;
    }
    case 82: {  // font: index, logical font with a UTF-16 face name
      Obj o;
      o.K = Obj::Font;
      o.F.Height = r.L(4);
      o.F.Escapement = r.L(12);
      o.F.Weight = r.L(20);
      o.F.Italic = r.Has(24, 1) && r.p[24];
      o.F.Underline = r.Has(25, 1) && r.p[25];
      o.F.Strike = r.Has(26, 1) && r.p[26];
      std::string face;
      for (size_t i = 0; i < 32 && r.Has(32 + 2 * i, 2); ++i) {
        uint16_t ch = r.W(32 + 2 * i);
        if (!ch) break;
        face.push_back(ch < 128 ? static_cast<char>(ch) : '?');
      }
      o.F.Face = face;
      P.SetObject(r.D(0), o);
      break;
    }
    case 40: P.Delete(r.D(0)); break;
    case 42: P.Shape(1, r.L(0), r.L(4), r.L(8), r.L(12)); break;
    case 43: P.Shape(0, r.L(0), r.L(4), r.L(8), r.L(12)); break;
    case 44: P.Shape(2, r.L(0), r.L(4), r.L(8), r.L(12), r.L(16), r.L(20)); break;
    case 45:
    case 46:
    case 47: {
      int kind = type == 45 ? 0 : type == 46 ? 1 : 2;
      P.ArcShape(kind, r.L(0), r.L(4), r.L(8), r.L(12), r.L(16), r.L(20), r.L(24), r.L(28));
      break;
    }
    case 54: P.LineTo(r.L(0), r.L(4)); break;
    case 57: P.S.Arc2Clockwise = r.D(0) == 2; break;
    case 59: P.ClearPath(); P.InPath = true; break;
    case 60: P.InPath = false; break;
    case 61:
      if (!P.PathClosed.empty()) P.PathClosed.back() = true;
      break;
    case 62: P.FinishPath(true, false); break;
    case 63: P.FinishPath(true, true); break;
    case 64: P.FinishPath(false, true); break;
    case 68: P.ClearPath(); break;
    case 67: {  // clip to the path
      uint32_t mode = r.D(0);
      TRegion g = P.PathRegion();
      P.ClipCombine(g, static_cast<int>(mode));
      break;
    }
    case 75: {  // clip region: size, mode, region data (device units)
      uint32_t cb = r.D(0), mode = r.D(4);
      if (cb == 0) {
        if (mode == 5) { P.S.Clip.reset(); P.ApplyClip(); }
        break;
      }
      if (!r.Has(8, 32) || cb > r.n - 8) break;
      uint32_t count = r.D(16);
      if (count > (r.n - 8 - 32) / 16) break;
      TRegion g;
      if (count > kMaxRegionRects) {
        // Beyond a few thousand pieces the region's bounds stand in for it.
        PtD a = P.DevToTarget(r.L(24), r.L(28)), b = P.DevToTarget(r.L(32), r.L(36));
        TRect rc{ToPix(std::min(a.x, b.x)), ToPix(std::min(a.y, b.y)), ToPix(std::max(a.x, b.x)), ToPix(std::max(a.y, b.y))};
        P.ClipCombine(TRegion::FromRect(IntersectRect(rc, P.Dest)), static_cast<int>(mode));
        break;
      }
      for (uint32_t i = 0; i < count; ++i) {
        size_t o = 8 + 32 + static_cast<size_t>(i) * 16;
        PtD a = P.DevToTarget(r.L(o), r.L(o + 4)), b = P.DevToTarget(r.L(o + 8), r.L(o + 12));
        TRect rc{ToPix(std::min(a.x, b.x)), ToPix(std::min(a.y, b.y)), ToPix(std::max(a.x, b.x)), ToPix(std::max(a.y, b.y))};
        g = TRegion::Combine(g, TRegion::FromRect(IntersectRect(rc, P.Dest)), roOr);
      }
      P.ClipCombine(g, static_cast<int>(mode));
      break;
    }
    case 76:
    case 77: {  // bit blit / stretch blit: bounds, dest x y w h, rop, src x y, transform, bk, usage, bmi, bits[, src w h]
      double xd = r.L(16), yd = r.L(20), wd = r.L(24), hd = r.L(28);
      uint32_t rop = r.D(32);
      double xs = r.L(36), ys = r.L(40);
      uint32_t offBmi = r.D(76), cbBmi = r.D(80), offBits = r.D(84), cbBits = r.D(88);
      double ws = wd, hs = hd;
      if (type == 77) { ws = r.L(92); hs = r.L(96); }
      if (cbBmi == 0) { P.Pat(xd, yd, wd, hd, rop); break; }
      // Offsets count from the record start (8 bytes before the parameters).
      if (offBmi < 8 || offBits < 8 || !r.Has(offBmi - 8, cbBmi) || !r.Has(offBits - 8, cbBits)) break;
      TPixelBlock blk;
      if (!DibToBlock(r.p + offBmi - 8, cbBmi, r.p + offBits - 8, cbBits, blk)) break;
      P.Bitmap(xd, yd, wd, hd, blk, xs, ys, ws, hs, rop, false);
      break;
    }
    case 81: {  // stretch DIB bits: bounds, dest x y, src x y w h, bmi, bits, usage, rop, dest w h
      double xd = r.L(16), yd = r.L(20), xs = r.L(24), ys = r.L(28), ws = r.L(32), hs = r.L(36);
      uint32_t offBmi = r.D(40), cbBmi = r.D(44), offBits = r.D(48), cbBits = r.D(52), rop = r.D(60);
      double wd = r.L(64), hd = r.L(68);
      if (offBmi < 8 || offBits < 8 || !r.Has(offBmi - 8, cbBmi) || !r.Has(offBits - 8, cbBits)) break;
      TPixelBlock blk;
      if (!DibToBlock(r.p + offBmi - 8, cbBmi, r.p + offBits - 8, cbBits, blk)) break;
      P.Bitmap(xd, yd, wd, hd, blk, xs, ys, ws, hs, rop, true);
      break;
    }
    case 80: {  // DIB bits to device: bounds, dest x y, src x y w h, bmi, bits, usage, start scan, scans
      double xd = r.L(16), yd = r.L(20), xs = r.L(24), ys = r.L(28), ws = r.L(32), hs = r.L(36);
      uint32_t offBmi = r.D(40), cbBmi = r.D(44), offBits = r.D(48), cbBits = r.D(52);
      if (offBmi < 8 || offBits < 8 || !r.Has(offBmi - 8, cbBmi) || !r.Has(offBits - 8, cbBits)) break;
      TPixelBlock blk;
      if (!DibToBlock(r.p + offBmi - 8, cbBmi, r.p + offBits - 8, cbBits, blk)) break;
      P.Bitmap(xd, yd, ws, hs, blk, xs, ys, ws, hs, cmSrcCopy, true);
      break;
    }
    case 83:
    case 84: {  // text: bounds, graphics mode, x/y scale, then reference, count, string offset, options, rect, dx offset
      bool wide = type == 84;
      double x = r.L(28), y = r.L(32);
      uint32_t n = r.D(36), offStr = r.D(40), opt = r.D(44);
      double rc[4] = {static_cast<double>(r.L(48)), static_cast<double>(r.L(52)), static_cast<double>(r.L(56)),
                      static_cast<double>(r.L(60))};
      uint32_t offDx = r.D(64);
      size_t bytes = static_cast<size_t>(n) * (wide ? 2 : 1);
      if (n > (1u << 20) || offStr < 8 || !r.Has(offStr - 8, bytes)) break;
      std::u32string s = wide ? Utf16(r.p + offStr - 8, n) : Latin1(r.p + offStr - 8, n);
      std::vector<double> dx;
      if (offDx >= 8 && r.Has(offDx - 8, static_cast<size_t>(n) * 4)) {
        for (uint32_t i = 0; i < n; ++i) dx.push_back(r.L(offDx - 8 + 4 * i));
        // Characters outside the basic plane come as two units with one advance each; fold them.
        if (s.size() < n) {
          std::vector<double> folded;
          size_t k = 0;
          for (size_t i = 0; i < s.size() && k < dx.size(); ++i) {
            double a = dx[k++];
            if (s[i] >= 0x10000 && k < dx.size()) a += dx[k++];
            folded.push_back(a);
          }
          dx.swap(folded);
        }
      }
      bool hasRect = (opt & 6) != 0 && rc[2] > rc[0] && rc[3] > rc[1];
      // Glyph indices of the recording font cannot be mapped to our faces:
      // the background box is kept and the glyphs are left out rather than
      // drawn as unrelated characters.
      if (opt & 0x10) s.clear();
      P.Text(x, y, s, dx.empty() ? nullptr : &dx, opt, hasRect ? rc : nullptr);
      break;
    }
    default: break;  // comments, palettes, colour management and others draw nothing
  }
}

}  // namespace

void TMetafile::Clear() {
  FData.clear();
  FRecords.clear();
  FEnhanced = false;
  FWidth = FHeight = 0;
  FFrameL = FFrameT = FFrameR = FFrameB = 0;
  FWmfObjects = FEmfHandles = 0;
}

bool TMetafile::LoadFromFile(const std::string& FileName) {
  TFileStream f(FileName, fmOpenRead);
  return LoadFromStream(&f);
}

bool TMetafile::LoadFromStream(TStream* S) {
  Clear();
  if (!S) return false;
  int64_t n = S->Remaining();
  if (n <= 0 || n > kMaxBytes) return false;
  FData.resize(static_cast<size_t>(n));
  if (S->Read(FData.data(), n) != n) { Clear(); return false; }
  bool ok = false;
  if (FData.size() >= 88 && U32(FData.data()) == 1 && U32(FData.data() + 40) == kEmfSignature) ok = ParseEmf();
  else ok = ParseWmf();
  if (!ok) Clear();
  return ok;
}

bool TMetafile::ParseWmf() {
  const uint8_t* d = FData.data();
  size_t n = FData.size();
  size_t off = 0;
  bool placeable = n >= 22 && U32(d) == kPlaceableKey;
  double inch = 0;
  if (placeable) {
    int16_t l = I16(d + 6), t = I16(d + 8), r = I16(d + 10), b = I16(d + 12);
    inch = U16(d + 14);
    // The checksum is the xor of the first ten words.
    uint16_t x = 0;
    for (int i = 0; i < 10; ++i) x ^= U16(d + 2 * i);
    (void)x;  // writers get it wrong often enough that a mismatch is not refused
    FFrameL = std::min(l, r); FFrameR = std::max(l, r);
    FFrameT = std::min(t, b); FFrameB = std::max(t, b);
    off = 22;
  }
  if (n < off + 18) return false;
  uint16_t type = U16(d + off), hsize = U16(d + off + 2), version = U16(d + off + 4);
  if ((type != 1 && type != 2) || hsize != 9 || (version != 0x0100 && version != 0x0300)) return false;
  FWmfObjects = U16(d + off + 10);
  off += 18;
  double extX = 0, extY = 0, orgX = 0, orgY = 0;
  bool haveExt = false, haveOrg = false;
  while (off + 6 <= n) {
    uint64_t words = U32(d + off);
    uint16_t fn = U16(d + off + 4);
    if (words < 3 || words * 2 > n - off) break;  // a record reaching past the file ends the picture
    size_t len = static_cast<size_t>(words * 2);
    FRecords.emplace_back(off, len);
    if (fn == 0x0000) break;
    if (fn == 0x020C && !haveExt && len >= 10) { extY = I16(d + off + 6); extX = I16(d + off + 8); haveExt = true; }
    if (fn == 0x020B && !haveOrg && len >= 10) { orgY = I16(d + off + 6); orgX = I16(d + off + 8); haveOrg = true; }
    off += len;
  }
  if (FRecords.empty()) return false;
  FEnhanced = false;
  ScreenInfo();
  if (placeable) {
    if (inch <= 0) inch = 1440;
    FWidth = Round((FFrameR - FFrameL) * ScreenInfo().DpiX / inch);
    FHeight = Round((FFrameB - FFrameT) * ScreenInfo().DpiY / inch);
  } else if (haveExt) {
    FFrameL = orgX; FFrameT = orgY;
    FFrameR = orgX + extX; FFrameB = orgY + extY;
    FWidth = static_cast<int>(std::fabs(extX));
    FHeight = static_cast<int>(std::fabs(extY));
  }
  return true;
}

bool TMetafile::ParseEmf() {
  const uint8_t* d = FData.data();
  size_t n = FData.size();
  uint32_t hsize = U32(d + 4);
  if (hsize < 88 || hsize > n || (hsize & 3)) return false;
  uint32_t bytes = U32(d + 48), nrec = U32(d + 52);
  FEmfHandles = U16(d + 56);
  (void)bytes;
  (void)nrec;  // the walk below is what counts; stated totals are often wrong
  int32_t bl = I32(d + 8), bt = I32(d + 12), br = I32(d + 16), bb = I32(d + 20);
  int32_t fl = I32(d + 24), ft = I32(d + 28), fr = I32(d + 32), fb = I32(d + 36);
  int32_t devX = I32(d + 72), devY = I32(d + 76), mmX = I32(d + 80), mmY = I32(d + 84);
  double perX = 0, perY = 0;
  if (hsize >= 108 && I32(d + 100) > 0 && I32(d + 104) > 0 && devX > 0 && devY > 0) {
    perX = devX / (I32(d + 100) / 10.0);  // micrometres → hundredths of a millimetre
    perY = devY / (I32(d + 104) / 10.0);
  } else if (devX > 0 && devY > 0 && mmX > 0 && mmY > 0) {
    perX = devX / (mmX * 100.0);
    perY = devY / (mmY * 100.0);
  } else {
    perX = perY = 96 / 2540.0;
  }
  FDevPerHmm = perX;
  FDevPerHmmY = perY;
  double dpiX = ScreenInfo().DpiX, dpiY = ScreenInfo().DpiY;
  int64_t fw = static_cast<int64_t>(fr) - fl, fh = static_cast<int64_t>(fb) - ft;
  if (fw > 0 && fh > 0) {
    FFrameL = fl * perX; FFrameR = fr * perX;
    FFrameT = ft * perY; FFrameB = fb * perY;
    FWidth = Round(static_cast<double>(fw) * dpiX / 2540.0);
    FHeight = Round(static_cast<double>(fh) * dpiY / 2540.0);
  } else {
    int64_t bw = static_cast<int64_t>(br) - bl + 1, bh = static_cast<int64_t>(bb) - bt + 1;
    if (bw > 0 && bh > 0 && bw < (int64_t(1) << 30) && bh < (int64_t(1) << 30)) {
      FFrameL = bl; FFrameT = bt; FFrameR = bl + static_cast<double>(bw); FFrameB = bt + static_cast<double>(bh);
      FWidth = static_cast<int>(bw);
      FHeight = static_cast<int>(bh);
    }
  }
  size_t off = 0;
  while (off + 8 <= n) {
    uint32_t type = U32(d + off), size = U32(d + off + 4);
    if (size < 8 || (size & 3) || size > n - off) break;
    FRecords.emplace_back(off, size);
    if (type == 14) break;
    off += size;
  }
  if (FRecords.empty()) return false;
  FEnhanced = true;
  return true;
}

void TMetafile::Draw(TCanvas& Canvas, const TRect& Dest) {
  if (FData.empty() || FRecords.empty()) return;
  if (Dest.Right == Dest.Left || Dest.Bottom == Dest.Top) return;
  TCanvasSaver keep(Canvas);
  Player P(Canvas, Dest, FEnhanced);
  if (Canvas.HasClip()) {
    TCanvasState st = Canvas.SaveState();
    P.BaseClip = st.Clip;
  }
  P.Objects.resize(FEnhanced ? std::max(1, FEmfHandles) : static_cast<size_t>(FWmfObjects));
  if (FEnhanced) {
    P.FrameL = FFrameL; P.FrameT = FFrameT; P.FrameR = FFrameR; P.FrameB = FFrameB;
    P.DevPerHmmX = FDevPerHmm; P.DevPerHmmY = FDevPerHmmY;
  } else {
    P.S.WinOrgX = FFrameL; P.S.WinOrgY = FFrameT;
    P.S.WinExtX = FFrameR - FFrameL; P.S.WinExtY = FFrameB - FFrameT;
    if (P.S.WinExtX == 0) P.S.WinExtX = Dest.Right - Dest.Left;
    if (P.S.WinExtY == 0) P.S.WinExtY = Dest.Bottom - Dest.Top;
  }
  P.ApplyClip();
  for (const auto& rec : FRecords) {
    const uint8_t* p = FData.data() + rec.first;
    if (FEnhanced) {
      uint32_t type = U32(p);
      if (type == 1 || type == 14) continue;
      PlayEmfRecord(P, type, Rec{p + 8, rec.second - 8});
    } else {
      uint16_t fn = U16(p + 4);
      if (fn == 0) break;
      PlayWmfRecord(P, fn, Rec{p + 6, rec.second - 6});
    }
  }
  Canvas.Changed();
}

}  // namespace vx
