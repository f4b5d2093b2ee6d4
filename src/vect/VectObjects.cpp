/*
 * Computes the shapes, positions, distances and measured values that drawing, hit testing and
 * measuring of vector objects rely on. The functions share no mutable state; results come back as
 * return values or through output parameters. For a measurement, UnitCoefficients gives the size
 * of a pixel, PolygonArea or PolylineLength applies it, and FormatMeasure turns the number into
 * text. Hit testing goes through DistPointObject, which reduces outlines to straight segments.
 * Coordinate differences are taken in double or 64 bits, as two 32-bit coordinates can lie further
 * apart than an int holds.
 */
#include <vexora/vect/VectObjects.h>

#include <algorithm>
#include <charconv>
#include <cmath>

#include <vexora/foundation/VxGeometry.h>
#include <vexora/platform/core/Num.h>

namespace vx {

// Indexed directly by TVXUnits, so a new unit needs its name at the matching position.
const char* const strunits[kVXUnitCount] = {"Pixels", "Inches", "Km", "Mt", "CM", "MM"};

namespace algo {

namespace {
constexpr double kPi = std::numbers::pi;

TPoint Offset(TPoint Base, double Angle, double Length) {
  return TPoint{static_cast<int>(static_cast<int64_t>(Base.X) + Trunc(std::cos(Angle) * Length)),
                static_cast<int>(static_cast<int64_t>(Base.Y) + Trunc(std::sin(Angle) * Length))};
}

// Ellipse outlines are walked as polygons of one segment per eight pixels
// of the smaller radius; past this many segments the walk costs more than
// it gains, and a hostile rectangle of 2^31 pixels would take seconds.
constexpr int kMaxEllipseSegments = 4096;
}  // namespace

// theta comes from the angle between the line and the horizontal, phi is the direction across the
// line, and B lies H pixels along it from P. An IN arrow has its base at P and its tip at B, an
// OUT arrow the reverse. For (0, 0) to (100, 0) with W = 10 and H = 20, IN gives (0, −5), (0, 5),
// (20, 0).
bool LineShapeTriangle(int X, int Y, int X2, int Y2, TVXShape Shape, int W, int H, TPoint Out[3]) {
  if (Shape != vxsINARROW && Shape != vxsOUTARROW) return false;
  double theta;
  // A vertical line is handled apart because the cosine below would divide by zero.
  if (X == X2) {
    theta = Y2 > Y ? -kPi / 2 : kPi / 2;
  } else {
    double ux = static_cast<double>(X2) - X, uy = static_cast<double>(Y2) - Y;
    double vx = static_cast<double>(X) - X2;
    double c = (ux * vx) / (std::hypot(ux, uy) * std::fabs(vx));
    // Rounding can push the cosine a hair past ±1, where arccos is NaN.
    theta = std::acos(std::clamp(c, -1.0, 1.0));
  }
  double dx = static_cast<double>(X) - X2, dy = static_cast<double>(Y) - Y2;
  // The arccosine loses the sign of the slope; lines whose dx and dy share a sign need the
  // mirrored angle.
  double phi = (dx != 0 && dy != 0 && ((dx > 0) == (dy > 0))) ? 2 * kPi - theta + kPi / 2 : kPi / 2 + theta;
  TPoint P{X, Y};
  TPoint B = X > X2 ? Offset(P, phi - kPi / 2, H) : Offset(P, phi + kPi / 2, H);
  double half = W / 2.0;
  if (Shape == vxsINARROW) {
    Out[0] = Offset(P, phi, half);
    Out[1] = Offset(P, phi + kPi, half);
    Out[2] = B;
  } else {
    Out[0] = Offset(B, phi, half);
    Out[1] = Offset(B, phi + kPi, half);
    Out[2] = P;
  }
  return true;
}

TPoint ArcPoint(int x1, int y1, int x2, int y2, double Angle) {
  double rx = (static_cast<double>(x2) - x1) / 2, ry = (static_cast<double>(y2) - y1) / 2;
  // Adding the radius before truncating keeps the value from going below zero when the rectangle's
  // corners are in order, so rounding goes one way all round. In 0..100 × 0..50, angle 0 gives
  // (100, 25).
  return TPoint{static_cast<int>(static_cast<int64_t>(x1) + Trunc(std::cos(Angle) * rx + rx)),
                static_cast<int>(static_cast<int64_t>(y1) + Trunc(std::sin(Angle) * ry + ry))};
}

void TextOffsets(int x1, int y1, int x2, int y2, int Escapement, TAlignment Align, int Tw, int Th, int& Xo, int& Yo) {
  double a = Escapement / 10.0 * kPi / 180.0;
  double w = static_cast<double>(x2) - x1, h = static_cast<double>(y2) - y1;
  double ca = std::cos(a), sa = std::sin(a);
  // Text is centred vertically for each alignment. Unrotated 60 × 20 text in a 100 × 40 box gets
  // Yo = 10, and Xo = 0, 20 or 40 for left, centre or right.
  Yo = Trunc(h - ca * Th + sa * Tw) / 2;
  switch (Align) {
    case TAlignment::taLeftJustify:
      Xo = std::abs(Trunc(sa * Th));
      break;
    case TAlignment::taRightJustify:
      Xo = Trunc(w - ca * Tw);
      break;
    case TAlignment::taCenter:
      Xo = Trunc(w - ca * Tw - sa * Th) / 2;
      break;
  }
}

double PolygonArea(const TPoint* P, int N, double CoefX, double CoefY) {
  if (!P || N < 3) return 0;
  double s = 0;
  for (int i = 0; i + 1 < N; ++i)
    s += (static_cast<double>(P[i].X) - P[i + 1].X) * (static_cast<double>(P[i + 1].Y) + P[i].Y);
  s += (static_cast<double>(P[N - 1].X) - P[0].X) * (static_cast<double>(P[N - 1].Y) + P[0].Y);
  // The sign of the sum depends on the direction the points run in, so it is dropped. A 10 × 10
  // square sums to ±200, which gives 100.
  return std::fabs(s) / 2 * CoefX * CoefY;
}

double PolylineLength(const TPoint* P, int N, bool Closed, double CoefX, double CoefY) {
  if (!P || N < 2) return 0;
  auto seg = [&](const TPoint& a, const TPoint& b) {
    double dx = (static_cast<double>(b.X) - a.X) * CoefX, dy = (static_cast<double>(b.Y) - a.Y) * CoefY;
    return std::sqrt(dx * dx + dy * dy);
  };
  double s = 0;
  for (int i = 0; i + 1 < N; ++i) s += seg(P[i], P[i + 1]);
  // Two points have no separate way back; closing them would count the one segment twice.
  if (Closed && N > 2) s += seg(P[N - 1], P[0]);
  return s;
}

double DistPointObject(const TVXVObject& O, int X, int Y) {
  switch (O.Kind) {
    case vxkLINE:
      return DistPoint2Seg(X, Y, O.X1, O.Y1, O.X2, O.Y2);
    case vxkELLIPSE:
    case vxkARC: {
      int64_t rx = (static_cast<int64_t>(O.X2) - O.X1) / 2, ry = (static_cast<int64_t>(O.Y2) - O.Y1) / 2;
      int cx = static_cast<int>(O.X1 + rx), cy = static_cast<int>(O.Y1 + ry);
      // The segment count follows the smaller radius: 100 gives 628 / 8 = 78. An arc is measured
      // as its whole ellipse.
      int n = Trunc(static_cast<double>(std::min(rx, ry)) * 2 * kPi) / 8;
      // Radii of 2 or less end here. The value is below the starting distance in FindNearObj, so
      // such an object can still be found when nothing is nearer.
      if (n < 2) return 10000000;
      n = std::min(n, kMaxEllipseSegments);
      auto at = [&](int i) {
        if (i == 0) return TPoint{static_cast<int>(cx + rx), cy};
        double a = 2 * kPi * i / n;
        return TPoint{static_cast<int>(cx + Trunc(std::cos(a) * static_cast<double>(rx))),
                      static_cast<int>(cy + Trunc(std::sin(a) * static_cast<double>(ry)))};
      };
      double best = 1e300;
      TPoint prev = at(0);
      // Every segment of the closed outline, the one back to the start included.
      for (int i = 1; i <= n; ++i) {
        TPoint p = at(i % n);
        best = std::min(best, DistPoint2Seg(X, Y, prev.X, prev.Y, p.X, p.Y));
        prev = p;
      }
      return best;
    }
    default: {
      // Corners may be stored in either order, so they are sorted before the inside test and the
      // four sides.
      int l = std::min(O.X1, O.X2), r = std::max(O.X1, O.X2), t = std::min(O.Y1, O.Y2), b = std::max(O.Y1, O.Y2);
      bool filled = O.Kind == vxkFRAME || O.Kind == vxkBITMAP || O.Kind == vxkTEXT ||
                    (O.Kind == vxkBOX && O.BrushStyle != bsClear);
      if (filled && InRect(X, Y, l, t, r, b)) return 0;
      return std::min({DistPoint2Seg(X, Y, l, t, r, t), DistPoint2Seg(X, Y, r, t, r, b),
                       DistPoint2Seg(X, Y, l, b, r, b), DistPoint2Seg(X, Y, l, t, l, b)});
    }
  }
}

void UnitCoefficients(TVXUnits Unit, int DPIX, int DPIY, double& CoefX, double& CoefY) {
  if (Unit == vxuPIXELS) {
    CoefX = CoefY = 1;
    return;
  }
  // Inches per pixel, multiplied below by units per inch: at 96 DPI a pixel is 25.4 / 96 = 0.2646
  // mm.
  double ix = DPIX > 0 ? 1.0 / DPIX : 0, iy = DPIY > 0 ? 1.0 / DPIY : 0;
  double f = 1;
  switch (Unit) {
    case vxuINCHES: f = 1; break;
    case vxuCENTIMETERS: f = 2.54; break;
    case vxuMILLIMETERS: f = 2.54 * 10; break;
    case vxuMETERS: f = 2.54 / 100; break;
    case vxuKM: f = 2.54 / 100000; break;
    default: break;
  }
  CoefX = ix * f;
  CoefY = iy * f;
}

std::string FormatMeasure(double Value, int Digits, int Precision) {
  if (!std::isfinite(Value)) Value = 0;
  Digits = std::clamp(Digits, 0, 18);
  Precision = std::clamp(Precision, 1, 18);
  char buf[128];
  // Round to the significant digits first; fixed notation only while the
  // integer part fits them.
  auto r = std::to_chars(buf, buf + sizeof buf, Value, std::chars_format::scientific, Precision - 1);
  double rounded = Value;
  std::from_chars(buf, r.ptr, rounded);
  if (rounded != 0 && std::fabs(rounded) >= std::pow(10.0, Precision))
    return std::string(buf, r.ptr);
  if (rounded == 0) rounded = 0;  // no "-0.00"
  r = std::to_chars(buf, buf + sizeof buf, rounded, std::chars_format::fixed, Digits);
  std::string s(buf, r.ptr);
  // A small negative value can still print as zero: −0.001 with two decimals gives "-0.00", which
  // loses its sign here.
  if (s.find_first_not_of("-0.") == std::string::npos && s[0] == '-') s.erase(0, 1);
  return s;
}

}  // namespace algo
}  // namespace vx
