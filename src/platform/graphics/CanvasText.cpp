// The canvas's text paths: glyph runs through the font engine.
#include <vexora/platform/graphics/Canvas.h>
#include <vexora/platform/graphics/CanvasRaster.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>

#include <vexora/platform/graphics/FontEngine.h>
#include <vexora/platform/core/Num.h>

namespace vx {

using namespace canvas_detail;

// ------------------------------------------------------------------- text

void TCanvas::TextOutEx(double X, double Y, const std::u32string& Text, const double* Dx, const TRect* Opaque,
                        const TRect* ClipTo) {
  Prepare();
  TFontMetrics m;
  FontMetricsOf(FFont, m);
  std::vector<int> adv;
  // Dx, when given, replaces the font's advances and must hold an entry for each character of
  // Text. The same steps give the width and place the glyphs, so alignment and background agree
  // with the drawn run.
  GlyphAdvances(FFont, Text, adv);
  std::vector<double> steps(Text.size());
  double width = 0;
  for (size_t i = 0; i < Text.size(); ++i) width += steps[i] = Dx ? Dx[i] : adv[i];
  // Escapement counts tenths of a degree. With 900 the angle is 90 degrees, so (ux, uy) is (0, -1)
  // and the baseline climbs the screen, since y grows downwards.
  double ang = FFont.Escapement() / 10.0 * kPi / 180.0;
  double ux = std::cos(ang), uy = -std::sin(ang);  // along the baseline
  double vx = std::sin(ang), vy = std::cos(ang);   // downwards across it
  double h = 0, v = 0;
  unsigned ha = FTextAlign & 6, va = FTextAlign & 24;
  if (ha == taRight) h = -width;
  else if (ha == taCenter) h = -width / 2;
  if (va == taTop) v = m.Ascent;
  else if (va == taBottom) v = -m.Descent;
  // Moves the anchor to the start of the baseline. Unrotated text of width 40, right- and
  // top-aligned at (100, 50) with ascent 12, starts at (60, 62).
  double ox = X + ux * h + vx * v, oy = Y + uy * h + vy * v;

  std::optional<TRegion> keep = FClip;
  if (ClipTo) IntersectClipRect(*ClipTo);
  bool opaque = FBkExplicit ? FBkOpaque : FBrush.Style() != bsClear;
  TColor bk = FBkExplicit ? FBkColor : FBrush.Color();
  auto fillQuad = [&](double a0, double a1, double b0, double b1, TColor col) {
    // The box from a0 to a1 along the baseline and b0 to b1 across it.
    TPoint q[4];
    double as[4] = {a0, a1, a1, a0}, bs[4] = {b0, b0, b1, b1};
    for (int i = 0; i < 4; ++i)
      q[i] = TPoint{ClampCoord(ox + ux * as[i] + vx * bs[i]), ClampCoord(oy + uy * as[i] + vy * bs[i])};
    TSpanLambda sink([&](int y, int x1, int x2) { PaintSpan(y, x1, x2, col, pmCopy); });
    RasterizePolygon(q, 4, pfmWinding, ClipRect(), sink);
  };
  // A given Opaque rectangle is filled even for empty text and whatever the opaque flag says; it
  // replaces the box behind the run.
  if (Opaque) {
    TRect v2 = IntersectRect(*Opaque, ClipRect());
    for (int y = v2.Top; y < v2.Bottom; ++y) PaintSpan(y, v2.Left, v2.Right, bk, pmCopy);
  } else if (opaque && !Text.empty()) {
    fillQuad(0, width, -m.Ascent, m.Descent, bk);
  }
  if (!Text.empty()) {
    TColor fc = ColorToRGB(FFont.Color());
    bool mono = FTarget->OneBit() || !FFont.Antialias();
    TRect clip = ClipRect();
    RenderGlyphs(FFont, Text, ox, oy, ang, steps.data(), mono, clip, [&](int y, int x, const uint8_t* cov, int n) {
      if (y < clip.Top || y >= clip.Bottom) return;
      // Coverage stays indexed from the span's own start x, which may lie left of the clip.
      int a = std::max(x, clip.Left), b = std::min(x + n, clip.Right);
      for (int i = a; i < b; ++i)
        if (cov[i - x]) BlendPixel(i, y, fc, cov[i - x]);
    });
    if (FFont.Style() & fsUnderline)
      fillQuad(0, width, m.UnderlinePos, m.UnderlinePos + std::max(1, m.UnderlineThickness), fc);
    // StrikePos is measured up from the baseline while the quad's axis runs down, hence the minus
    // sign.
    if (FFont.Style() & fsStrikeOut)
      fillQuad(0, width, -m.StrikePos, -m.StrikePos + std::max(1, m.UnderlineThickness), fc);
  }
  FClip = std::move(keep);
  Changed();
}

void TCanvas::TextOut(int X, int Y, const std::string& Text) {
  std::u32string s = Utf8ToU32(Text);
  TextOutEx(X, Y, s, nullptr, nullptr, nullptr);
  // The pen moves by the unrotated width, whatever the escapement.
  FPenPos = TPoint{Sat(static_cast<int64_t>(X) + TextWidth(Text)), Y};
}

void TCanvas::TextRect(const TRect& R, int X, int Y, const std::string& Text) {
  bool explicitBk = FBkExplicit;
  if (FBrush.Style() != bsClear) FillRect(R);
  // Any fill has already covered the whole of R, so an explicit transparent background keeps
  // TextOutEx from painting its own box. Both flags are put back afterwards.
  FBkExplicit = true;
  bool ko = FBkOpaque;
  FBkOpaque = false;
  std::u32string s = Utf8ToU32(Text);
  TextOutEx(X, Y, s, nullptr, nullptr, &R);
  FBkOpaque = ko;
  FBkExplicit = explicitBk;
}

int TCanvas::TextWidth(const std::string& Text) { return TextExtent(Text).cx; }
int TCanvas::TextHeight(const std::string& Text) { return TextExtent(Text).cy; }

TSize TCanvas::TextExtent(const std::string& Text) {
  TFontMetrics m;
  FontMetricsOf(FFont, m);
  std::vector<int> adv;
  std::u32string s = Utf8ToU32(Text);
  GlyphAdvances(FFont, s, adv);
  int64_t w = 0;
  for (int a : adv) w += a;
  // The width stops at the int maximum instead of wrapping. The height comes from the font alone,
  // so empty text still has one.
  return TSize{static_cast<int>(std::min<int64_t>(w, std::numeric_limits<int>::max())), m.Ascent + m.Descent};
}

}  // namespace vx
