// The font engine the canvas draws text through: installed by the fonts
// component when it is linked; without one, text has metrics but no glyphs.
#include <vexora/platform/graphics/FontEngine.h>

#include <algorithm>
#include <atomic>

namespace vx {

namespace {
// Null until RegisterFontEngine stores a table. Only the pointer is kept, so the table must
// outlive later text calls. Callers load it once into a local, so the null test and the call see
// the same table.
std::atomic<const TFontEngineOps*> gEngine{nullptr};

// Without an engine both sign conventions collapse to the magnitude: -11 and 11 give 11, and 0
// gives 12.
int CellHeight(const TFont& F) { return F.Height() < 0 ? -F.Height() : F.Height() > 0 ? F.Height() : 12; }
}  // namespace

void RegisterFontEngine(const TFontEngineOps* Ops) { gEngine.store(Ops); }
bool FontEngineInstalled() { return gEngine.load() != nullptr; }

std::string MapFaceName(const std::string& Face) {
  const TFontEngineOps* e = gEngine.load();
  return e ? e->MapFaceName(Face) : Face;
}

std::string FontFileFor(const std::string& Face, bool Bold, bool Italic) {
  const TFontEngineOps* e = gEngine.load();
  return e ? e->FontFileFor(Face, Bold, Italic) : std::string();
}

bool FontMetricsOf(const TFont& F, TFontMetrics& M) {
  if (const TFontEngineOps* e = gEngine.load()) return e->FontMetricsOf(F, M);
  const int h = CellHeight(F);
  // Integer division puts four fifths above the baseline: a height of 11 gives 8 and 3. The false
  // result marks these as estimates; the other fields of M keep what the caller had in them.
  M.Ascent = h * 4 / 5;
  M.Descent = h - M.Ascent;
  return false;
}

void GlyphAdvances(const TFont& F, const std::u32string& S, std::vector<int>& Adv) {
  if (const TFontEngineOps* e = gEngine.load()) return e->GlyphAdvances(F, S, Adv);
  Adv.assign(S.size(), std::max(1, CellHeight(F) / 2));
}

void RenderGlyphs(const TFont& F, const std::u32string& S, double OX, double OY, double Angle, const double* Dx,
                  bool Mono, const TRect& Clip, const TCoverageRow& Row) {
  if (const TFontEngineOps* e = gEngine.load()) e->RenderGlyphs(F, S, OX, OY, Angle, Dx, Mono, Clip, Row);
}

std::u32string Utf8ToU32(const std::string& S) {
  std::u32string out;
  out.reserve(S.size());
  size_t i = 0, n = S.size();
  while (i < n) {
    unsigned char c = static_cast<unsigned char>(S[i]);
    // The lead byte's high bits give the sequence length; 0 marks a byte that cannot start one.
    int len = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
    char32_t cp = 0;
    bool ok = len > 0 && i + static_cast<size_t>(len) <= n;
    if (ok) {
      cp = len == 1 ? c : len == 2 ? (c & 0x1F) : len == 3 ? (c & 0x0F) : (c & 0x07);
      for (int k = 1; k < len; ++k) {
        unsigned char d = static_cast<unsigned char>(S[i + static_cast<size_t>(k)]);
        if ((d & 0xC0) != 0x80) { ok = false; break; }
        cp = (cp << 6) | (d & 0x3F);
      }
    }
    // A failed sequence consumes only its first byte, so the rest is decoded afresh: E2 41 yields
    // U+00E2 and then 'A'.
    if (ok) { out.push_back(cp); i += static_cast<size_t>(len); }
    else { out.push_back(c); ++i; }  // a stray byte counts as Latin-1
  }
  return out;
}

}  // namespace vx
