// Glyphs for the canvas: faces found through fontconfig, rasterized by
// FreeType. Faces that Linux systems lack are mapped to metric-compatible or
// look-alike installed faces; a face that cannot be found falls back to the
// default sans-serif face, so text never fails to draw.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include <vexora/platform/graphics/Graphics.h>
#include <vexora/platform/core/Types.h>

namespace vx {

struct TFontMetrics {
  int Ascent = 0;            // pixels above the baseline
  int Descent = 0;           // pixels below it
  int InternalLeading = 0;   // cell height minus character height
  int UnderlinePos = 0;      // top of the underline, pixels below the baseline
  int UnderlineThickness = 1;
  int StrikePos = 0;         // top of the strike-out line, pixels above the baseline
};

// The family name asked of fontconfig for a face name ("Arial" → a sans face...).
std::string MapFaceName(const std::string& Face);
// File of the face that would be used (empty when no font is installed at all).
std::string FontFileFor(const std::string& Face, bool Bold, bool Italic);

bool FontMetricsOf(const TFont& F, TFontMetrics& M);
// Integer advance of each character in pixels (no kerning).
void GlyphAdvances(const TFont& F, const std::u32string& S, std::vector<int>& Adv);

// Receives one row of glyph coverage: Cov[0..N) for pixels X … X + N − 1 of row Y (0..255).
using TCoverageRow = std::function<void(int Y, int X, const uint8_t* Cov, int N)>;
// Rasterizes S with its baseline starting at (OX, OY), turned by Angle
// radians counter-clockwise, each character advanced by Dx[i] (or its own
// advance when Dx is null). Mono: no antialiasing. Rows outside Clip are skipped.
void RenderGlyphs(const TFont& F, const std::u32string& S, double OX, double OY, double Angle, const double* Dx,
                  bool Mono, const TRect& Clip, const TCoverageRow& Row);

std::u32string Utf8ToU32(const std::string& S);

// The engine behind the functions above, installed by the fonts component
// (libvxcontrols_fonts: FreeType and fontconfig) when it is linked. Without
// one, text is measured from the font height and draws no glyphs.
struct TFontEngineOps {
  std::string (*MapFaceName)(const std::string& Face);
  std::string (*FontFileFor)(const std::string& Face, bool Bold, bool Italic);
  bool (*FontMetricsOf)(const TFont& F, TFontMetrics& M);
  void (*GlyphAdvances)(const TFont& F, const std::u32string& S, std::vector<int>& Adv);
  void (*RenderGlyphs)(const TFont& F, const std::u32string& S, double OX, double OY, double Angle, const double* Dx,
                       bool Mono, const TRect& Clip, const TCoverageRow& Row);
};
void RegisterFontEngine(const TFontEngineOps* Ops);
bool FontEngineInstalled();

}  // namespace vx
