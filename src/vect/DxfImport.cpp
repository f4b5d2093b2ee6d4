/*
 * Reads the text of a DXF drawing and turns its lines, circles, arcs and polylines into vector
 * objects scaled to a W × H bitmap. Pairs cuts the text into code/value pairs, and one pass over
 * them gathers the header extents and the entities in drawing units. Only then are scale and
 * offset fixed, since the extents may have to come from the entities, and each entity is mapped to
 * pixels. A malformed number ends the reading, but what was gathered before it is still placed.
 */
#include <vexora/vect/DxfImport.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <numbers>

#include <vexora/platform/core/Num.h>

namespace vx {

namespace {

// A Code of -1 marks a code line that is not a whole number; it matches none of the codes looked
// for.
struct TPair {
  int Code = -1;
  std::string Value;
};

// Dropping the carriage return here is what makes both kinds of line end equal.
std::string Trim(std::string_view s) {
  size_t a = 0, b = s.size();
  while (a < b && (s[a] == ' ' || s[a] == '\t' || s[a] == '\r')) ++a;
  while (b > a && (s[b - 1] == ' ' || s[b - 1] == '\t' || s[b - 1] == '\r')) --b;
  return std::string(s.substr(a, b - a));
}

// Splits into group-code/value pairs; CR LF and LF line ends alike.
std::vector<TPair> Pairs(const std::string& t) {
  std::vector<std::string_view> lines;
  size_t pos = 0;
  while (pos < t.size()) {
    size_t e = t.find('\n', pos);
    if (e == std::string::npos) e = t.size();
    lines.emplace_back(t.data() + pos, e - pos);
    pos = e + 1;
  }
  std::vector<TPair> out;
  out.reserve(lines.size() / 2);
  // Lines are taken strictly in twos, and an odd last line is dropped. A pair with an unreadable
  // code is kept with -1, so later pairs stay in step.
  for (size_t i = 0; i + 1 < lines.size(); i += 2) {
    std::string c = Trim(lines[i]);
    int code = -1;
    auto r = std::from_chars(c.data(), c.data() + c.size(), code);
    if (r.ec != std::errc() || r.ptr != c.data() + c.size()) code = -1;
    out.push_back(TPair{code, Trim(lines[i + 1])});
  }
  return out;
}

// The whole text has to be a number: "1.5x" and an empty value fail. from_chars does not accept a
// leading plus, so it is skipped first. It does accept "inf" and "nan", which is why the extents
// are tested with isfinite later.
bool Number(const std::string& s, double& v) {
  const char* b = s.data();
  const char* e = b + s.size();
  if (b != e && *b == '+') ++b;
  auto r = std::from_chars(b, e, v);
  return r.ec == std::errc() && r.ptr == e && b != e;
}

// Thrown for a bad coordinate, radius, angle or flag and caught in ImportDXFText, where the text
// becomes Out.ConversionError.
struct TConversion {
  std::string What;
};

// The values of the wanted codes of the entity or variable starting at
// pair I + 1, up to the next pair whose code ends it.
struct TFields {
  std::vector<std::pair<int, double>> Got;
  bool Has(int c) const {
    return std::any_of(Got.begin(), Got.end(), [&](auto& p) { return p.first == c; });
  }
  // A missing code reads as 0, so callers test Has first wherever the value is required.
  double Get(int c) const {
    for (auto& p : Got)
      if (p.first == c) return p.second;
    return 0;
  }
};

TFields Collect(const std::vector<TPair>& P, size_t& I, std::initializer_list<int> Want, int Stop1, int Stop2 = -99) {
  TFields f;
  while (I + 1 < P.size() && P[I + 1].Code != Stop1 && P[I + 1].Code != Stop2) {
    ++I;
    const TPair& p = P[I];
    // Skipped values are never parsed, so text under other codes cannot raise an error. The first
    // value of a repeated code wins.
    if (std::find(Want.begin(), Want.end(), p.Code) == Want.end() || f.Has(p.Code)) continue;
    double v;
    if (!Number(p.Value, v)) throw TConversion{"'" + p.Value + "' is not a valid floating point value"};
    f.Got.emplace_back(p.Code, v);
  }
  return f;
}

// Converting an out-of-range double to an integer is undefined, so it is clamped. The negated
// comparisons also catch NaN, which becomes the minimum.
int32_t Sat(double v) {
  if (!(v > -2147483648.0)) return std::numeric_limits<int32_t>::min();
  if (!(v < 2147483647.0)) return std::numeric_limits<int32_t>::max();
  return static_cast<int32_t>(v);
}

struct TEntity {
  TVXVObjectKind Kind;
  double X1, Y1, X2, Y2;  // line ends, or centre and radius (X2) for circles and arcs
  double A1 = 0, A2 = 0;  // arc angles, degrees
};

}  // namespace

namespace algo {

void ImportDXFText(const std::string& Text, int W, int H, const TVXVObject& Template, TDXFImport& Out) {
  Out = TDXFImport{};
  std::vector<TPair> P = Pairs(Text);
  std::vector<TEntity> ents;
  bool hasMin = false, hasMax = false;
  double minX = 0, minY = 0, maxX = 0, maxY = 0;
  int section = 0;  // 1 HEADER … 6 OBJECTS
  static const char* kSections[] = {"HEADER", "CLASSES", "TABLES", "BLOCKS", "ENTITIES", "OBJECTS"};
  try {
    for (size_t i = 0; i < P.size(); ++i) {
      const TPair& p = P[i];
      if (p.Code == 0 && p.Value == "SECTION") {
        // A section with an unknown or missing name stays 0, and its contents are ignored.
        section = 0;
        if (i + 1 < P.size() && P[i + 1].Code == 2) {
          ++i;
          for (int k = 0; k < 6; ++k)
            if (P[i].Value == kSections[k]) section = k + 1;
        }
        continue;
      }
      if (p.Code == 0 && p.Value == "ENDSEC") {
        section = 0;
        continue;
      }
      if (section == 1 && p.Code == 9 && (p.Value == "$EXTMIN" || p.Value == "$EXTMAX")) {
        bool isMin = p.Value == "$EXTMIN";
        // A header variable ends at the next variable (code 9) or at the end of the section (code
        // 0).
        TFields f = Collect(P, i, {10, 20}, 9, 0);
        if (!f.Has(10) || !f.Has(20)) continue;
        (isMin ? minX : maxX) = f.Get(10);
        (isMin ? minY : maxY) = f.Get(20);
        (isMin ? hasMin : hasMax) = true;
        continue;
      }
      // Entity types not handled below are passed over without counting in Skipped, which is kept
      // for incomplete ones.
      if (section != 5 || p.Code != 0) continue;
      if (p.Value == "LINE") {
        TFields f = Collect(P, i, {10, 20, 11, 21}, 0);
        if (f.Has(10) && f.Has(20) && f.Has(11) && f.Has(21)) {
          ents.push_back(TEntity{vxkLINE, f.Get(10), f.Get(20), f.Get(11), f.Get(21)});
          ++Out.Lines;
        } else {
          ++Out.Skipped;
        }
      } else if (p.Value == "CIRCLE" || p.Value == "ARC") {
        bool arc = p.Value == "ARC";
        TFields f = arc ? Collect(P, i, {10, 20, 40, 50, 51}, 0) : Collect(P, i, {10, 20, 40}, 0);
        bool ok = f.Has(10) && f.Has(20) && f.Has(40) && (!arc || (f.Has(50) && f.Has(51)));
        if (ok) {
          // A circle collects no codes 50 and 51, so its angles come out as 0.
          ents.push_back(TEntity{arc ? vxkARC : vxkELLIPSE, f.Get(10), f.Get(20), f.Get(40), 0, f.Get(50), f.Get(51)});
          ++(arc ? Out.Arcs : Out.Circles);
        } else {
          ++Out.Skipped;
        }
      } else if (p.Value == "POLYLINE") {
        // The vertices follow as VERTEX entities up to SEQEND; flag bit 1 closes it.
        TFields head = Collect(P, i, {70}, 0);
        bool closed = head.Has(70) && (static_cast<int64_t>(head.Get(70)) & 1) != 0;
        std::vector<std::pair<double, double>> pts;
        bool complete = true;
        while (i + 1 < P.size() && P[i + 1].Code == 0 && P[i + 1].Value == "VERTEX") {
          ++i;
          TFields v = Collect(P, i, {10, 20}, 0);
          if (v.Has(10) && v.Has(20)) pts.emplace_back(v.Get(10), v.Get(20));
          else complete = false;
        }
        // One vertex without both coordinates drops the whole polyline, since joining its
        // neighbours would draw an edge that is not in the drawing.
        if (pts.size() >= 2 && complete) {
          for (size_t k = 0; k + 1 < pts.size(); ++k)
            ents.push_back(TEntity{vxkLINE, pts[k].first, pts[k].second, pts[k + 1].first, pts[k + 1].second});
          // With only two points the closing line would retrace the first one.
          if (closed && pts.size() > 2)
            ents.push_back(TEntity{vxkLINE, pts.back().first, pts.back().second, pts[0].first, pts[0].second});
          ++Out.Polylines;
        } else {
          ++Out.Skipped;
        }
      } else if (p.Value == "LWPOLYLINE") {
        // Vertices repeat codes 10 and 20; flag bit 1 of code 70 closes it.
        std::vector<std::pair<double, double>> pts;
        bool closed = false, haveX = false;
        double x = 0, v;
        // Collect keeps only the first value of a code, so the repeated coordinates are read here.
        // An x waits until its y arrives; a y without an x is ignored.
        while (i + 1 < P.size() && P[i + 1].Code != 0) {
          const TPair& q = P[++i];
          if (q.Code != 10 && q.Code != 20 && q.Code != 70) continue;
          if (!Number(q.Value, v)) throw TConversion{"'" + q.Value + "' is not a valid floating point value"};
          if (q.Code == 70) closed = (static_cast<int64_t>(v) & 1) != 0;
          else if (q.Code == 10) x = v, haveX = true;
          else if (haveX) pts.emplace_back(x, v), haveX = false;
        }
        if (pts.size() >= 2) {
          for (size_t k = 0; k + 1 < pts.size(); ++k)
            ents.push_back(TEntity{vxkLINE, pts[k].first, pts[k].second, pts[k + 1].first, pts[k + 1].second});
          if (closed && pts.size() > 2)
            ents.push_back(TEntity{vxkLINE, pts.back().first, pts.back().second, pts[0].first, pts[0].second});
          ++Out.Polylines;
        } else {
          ++Out.Skipped;
        }
      }
    }
  } catch (const TConversion& c) {
    // The entity being read is lost, while those already in ents go on to be fitted and placed.
    Out.ConversionError = c.What;
  }

  // The fitting of the extents into the bitmap.
  double s = 1.0;
  int k = 0;
  bool fit = hasMin && hasMax;
  // An inverted box, such as a minimum of 1e20 with a maximum of -1e20, fails this test. The
  // entities are consulted only when both extents were given but are unusable; with either
  // missing, the scale stays 1.
  bool sound = fit && std::isfinite(minX) && std::isfinite(minY) && std::isfinite(maxX) && std::isfinite(maxY) &&
               maxX - minX + 1 > 0 && maxY - minY + 1 > 0 && maxX >= minX && maxY >= minY;
  if (fit && !sound) {
    // Extents nobody computed: take those of the entities.
    bool any = false;
    auto grow = [&](double x, double y) {
      if (!std::isfinite(x) || !std::isfinite(y)) return;
      if (!any) minX = maxX = x, minY = maxY = y, any = true;
      minX = std::min(minX, x), maxX = std::max(maxX, x), minY = std::min(minY, y), maxY = std::max(maxY, y);
    };
    for (const TEntity& e : ents) {
      if (e.Kind == vxkLINE) {
        grow(e.X1, e.Y1);
        grow(e.X2, e.Y2);
      } else {
        // Arcs are measured by their full circle, so the box can be larger than what is drawn.
        grow(e.X1 - e.X2, e.Y1 - e.X2);
        grow(e.X1 + e.X2, e.Y1 + e.X2);
      }
    }
    fit = any;
    Out.ExtentsFromEntities = any;
    if (!any) minX = minY = 0;
  }
  if (fit) {
    // The added 1 keeps the divisor positive for a drawing without width or height. For H = 100, W
    // = 200 and extents 0..99 by 0..49, s is 2 and k is 100 − 98 = 2.
    s = std::min(H / (maxY - minY + 1), W / (maxX - minX + 1));
    // A bitmap side of zero, or a span that overflows to infinity, would give a scale of 0.
    if (!std::isfinite(s) || s <= 0) s = 1.0;
    k = Sat(static_cast<double>(H) - Trunc((maxY - minY) * s));
  } else {
    minX = minY = 0;
  }
  Out.HasExtents = fit;
  Out.MinX = minX, Out.MinY = minY, Out.MaxX = maxX, Out.MaxY = maxY;
  Out.S = s;
  Out.K = k;

  auto mx = [&](double x) { return Sat(std::trunc((x - minX) * s)); };
  // Drawing y grows upwards and bitmap y downwards, hence the subtraction. In the example above y
  // = 49 lands on row 0 and y = 0 on row 98.
  auto my = [&](double y) { return Sat(static_cast<double>(H) - std::trunc((y - minY) * s) - k); };
  // Fields not set here or in the loop keep the values of Template.
  TVXVObject t = Template;
  t.BeginShape = t.EndShape = vxsNONE;
  t.ShapeWidth = 10;
  t.ShapeHeight = 20;
  t.PenWidth = 1;
  for (const TEntity& e : ents) {
    TVXVObject o = t;
    o.Kind = e.Kind;
    if (e.Kind == vxkLINE) {
      o.X1 = mx(e.X1), o.Y1 = my(e.Y1), o.X2 = mx(e.X2), o.Y2 = my(e.Y2);
    } else {
      double r = e.X2;
      if (e.Kind == vxkELLIPSE) {
        // The flip makes the first corner the lower left one and the second the upper right.
        o.X1 = mx(e.X1 - r), o.Y1 = my(e.Y1 - r), o.X2 = mx(e.X1 + r), o.Y2 = my(e.Y1 + r);
      } else {
        // Arcs take their corners in the opposite order to circles: upper right first, then lower
        // left.
        o.X1 = mx(e.X1 + r), o.Y1 = my(e.Y1 + r), o.X2 = mx(e.X1 - r), o.Y2 = my(e.Y1 - r);
        // Degrees become radians measured the other way round: 90 gives 3π/2, and 0 gives 2π
        // rather than 0.
        o.StartAngle = 2 * std::numbers::pi - e.A1 * std::numbers::pi / 180;
        o.EndAngle = 2 * std::numbers::pi - e.A2 * std::numbers::pi / 180;
      }
    }
    Out.Objects.push_back(o);
  }
}

}  // namespace algo
}  // namespace vx
