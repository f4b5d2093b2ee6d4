// The vector object record and the plain geometry behind drawing and
// measuring objects: arrowhead triangles, arc end points, text placement,
// polygon area and length, distances from a point to an object, the
// physical-unit coefficients and the measured-value text. Everything here
// is a free function over plain numbers so it can be checked on its own.
#pragma once
#include <cstdint>
#include <numbers>
#include <optional>
#include <string>
#include <vector>

#include <vexora/platform/core/Types.h>
#include <vexora/platform/graphics/Graphics.h>

namespace vx {

enum TVXVObjectKind : uint8_t { vxkFRAME, vxkLINE, vxkBOX, vxkELLIPSE, vxkARC, vxkBITMAP, vxkTEXT };
constexpr int kVXVKindCount = 7;

enum TVXShape : uint8_t { vxsNONE, vxsINARROW, vxsOUTARROW };
constexpr int kVXShapeCount = 3;

enum TVXVStyleItem { vxvsSelectable, vxvsMoveable, vxvsSizeable, vxvsVisible };
using TVXVStyle = uint8_t;  // bit set of TVXVStyleItem
constexpr TVXVStyle VS(TVXVStyleItem i) { return static_cast<TVXVStyle>(1u << i); }
constexpr TVXVStyle kVXVStyleAll = 15;

// Values of TAlignment (platform/core/Types.h), the alignment of a text in its box.
constexpr int kAlignmentCount = 3;

// Index values with a meaning of their own wherever an object index is taken.
constexpr int kObjTemplate = -1;
constexpr int kObjLast = -2;
constexpr int kObjRoot = -3;
constexpr int kObjNone = -4;

struct TVXVObject {
  // Bounding rectangle in bitmap pixels, corners inclusive; a line's two
  // end points in the order given.
  int32_t X1 = 0, Y1 = 0, X2 = 0, Y2 = 0;
  TVXVObjectKind Kind = vxkLINE;
  int32_t Parent = kObjRoot;
  // Frames only: the children's indices in drawing order (first drawn first).
  std::vector<int32_t> Children;
  TVXShape BeginShape = vxsNONE, EndShape = vxsNONE;
  int32_t ShapeWidth = 10, ShapeHeight = 20;
  TColor PenColor = clWindowText;
  TPenStyle PenStyle = psSolid;
  int32_t PenWidth = 1;
  TColor BrushColor = 0xFFFFFF;
  TBrushStyle BrushStyle = bsClear;
  double StartAngle = 0, EndAngle = 2 * std::numbers::pi;
  int32_t BitmapIndex = -1;
  std::optional<std::string> Text;
  std::optional<TLogFontA> Font;
  TAlignment TextAlign = TAlignment::taLeftJustify;
  std::string Name;
  int32_t ID = 0;
  TVXVStyle Style = kVXVStyleAll;

  int ChildCount() const { return static_cast<int>(Children.size()); }
};

enum TVXUnits : uint8_t { vxuPIXELS, vxuINCHES, vxuKM, vxuMETERS, vxuCENTIMETERS, vxuMILLIMETERS };
constexpr int kVXUnitCount = 6;
// Display names of the units, in enumeration order.
extern const char* const strunits[kVXUnitCount];

namespace algo {

// The filled triangle of a line-end shape at (X, Y) of the line towards
// (X2, Y2); false for vxsNONE (nothing to draw).
bool LineShapeTriangle(int X, int Y, int X2, int Y2, TVXShape Shape, int W, int H, TPoint Out[3]);

// Start or end point of an arc drawn in the client rectangle x1..x2, y1..y2.
TPoint ArcPoint(int x1, int y1, int x2, int y2, double Angle);

// Where a text of extent Tw × Th starts inside its box (offsets from x1, y1),
// for an escapement in tenths of a degree.
void TextOffsets(int x1, int y1, int x2, int y2, int Escapement, TAlignment Align, int Tw, int Th, int& Xo, int& Yo);

// Polygon area (shoelace) and the length of a polyline, optionally closed,
// with per-axis pixel lengths CoefX and CoefY.
double PolygonArea(const TPoint* P, int N, double CoefX, double CoefY);
double PolylineLength(const TPoint* P, int N, bool Closed, double CoefX, double CoefY);

// Distance of a bitmap point to an object's outline (0 inside filled kinds).
double DistPointObject(const TVXVObject& O, int X, int Y);

// Length of one bitmap pixel in a unit, horizontally and vertically, before
// the scale is applied. A resolution of 0 or less gives 0 for the physical
// units, so measurements read 0 rather than infinity.
void UnitCoefficients(TVXUnits Unit, int DPIX, int DPIY, double& CoefX, double& CoefY);

// Fixed-point text with Digits decimals when the value has at most
// Precision significant integer digits, else scientific; never "nan" or
// "inf" (those read 0).
std::string FormatMeasure(double Value, int Digits, int Precision);

}  // namespace algo
}  // namespace vx
