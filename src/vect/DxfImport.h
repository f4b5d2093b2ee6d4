// Lines, circles, arcs and polylines (both forms) of an ASCII DXF drawing,
// fitted into a bitmap of a given size: the drawing's header extents are
// scaled to fit and flipped so that y grows downwards.
//
// Extents that are missing import at scale 1 without a shift. Extents that
// are inverted, non-finite or empty (several writers store 1e20 and −1e20
// when they never computed them) are replaced by the extents of the
// entities themselves. Numbers are read the same whatever the locale. An
// entity ends at the next group code 0: one that lacks a coordinate is left
// out and never swallows the entities after it. Coordinates that do not
// fit 32 bits saturate.
#pragma once
#include <string>
#include <vector>

#include <vexora/vect/VectObjects.h>

namespace vx {

struct TDXFImport {
  std::vector<TVXVObject> Objects;  // in file order, copies of the template
  // The drawing's extents as used, and the fitting they gave.
  bool HasExtents = false;
  bool ExtentsFromEntities = false;
  double MinX = 0, MinY = 0, MaxX = 0, MaxY = 0;
  double S = 1.0;
  int K = 0;
  // A value that should have been a number and was not; the objects before
  // it are in Objects.
  std::string ConversionError;
  int Lines = 0, Circles = 0, Arcs = 0, Polylines = 0, Skipped = 0;
};

namespace algo {

// Parses the text of a DXF file for a W × H bitmap. Template gives every
// field the imported objects do not set.
void ImportDXFText(const std::string& Text, int W, int H, const TVXVObject& Template, TDXFImport& Out);

}  // namespace algo
}  // namespace vx
