// The canvas's font engine over FreeType (glyphs) and fontconfig (faces).
#include <vexora/platform/graphics/FontEngine.h>

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_TRUETYPE_TABLES_H
#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <map>
#include <mutex>
#include <tuple>

namespace vx {

namespace {

// The cast to unsigned char matters because tolower is undefined for negative values, which bytes
// above 0x7F become where char is signed.
std::string Lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// Face must be written in lower case, since FindMapping lowers only the name it looks up. Family
// is asked for first and Generic after it.
struct Mapping {
  const char* Face;
  const char* Family;
  const char* Generic;
};
// Faces documents and applications name that Linux rarely has.
const Mapping kMap[] = {
    {"arial", "Liberation Sans", "sans-serif"},        {"helvetica", "Liberation Sans", "sans-serif"},
    {"ms sans serif", "DejaVu Sans", "sans-serif"},    {"ms shell dlg", "DejaVu Sans", "sans-serif"},
    {"ms shell dlg 2", "DejaVu Sans", "sans-serif"},   {"tahoma", "DejaVu Sans", "sans-serif"},
    {"verdana", "DejaVu Sans", "sans-serif"},          {"segoe ui", "DejaVu Sans", "sans-serif"},
    {"system", "DejaVu Sans", "sans-serif"},           {"times new roman", "Liberation Serif", "serif"},
    {"times", "Liberation Serif", "serif"},            {"ms serif", "DejaVu Serif", "serif"},
    {"courier new", "Liberation Mono", "monospace"},   {"courier", "Liberation Mono", "monospace"},
    {"fixedsys", "DejaVu Sans Mono", "monospace"},     {"lucida console", "DejaVu Sans Mono", "monospace"},
};

const Mapping* FindMapping(const std::string& face) {
  std::string l = Lower(face);
  for (const Mapping& m : kMap)
    if (l == m.Face) return &m;
  return nullptr;
}

// Process-wide state behind the engine. The mutex covers the FreeType faces as well as the maps,
// because setting a size, setting a transform or loading a glyph changes the face itself.
// Functions ending in Locked expect the caller to hold it.
struct Library {
  FT_Library ft = nullptr;
  bool fcOk = false;
  std::mutex mu;
  // Name and style → face; faces are shared by file so that many names
  // falling back to one file open it once.
  std::map<std::tuple<std::string, bool, bool>, FT_Face> faces;
  // This map owns the open faces. A null entry records a file that could not be used, so it is not
  // opened again. The index is in the key because one font file may hold several faces.
  std::map<std::pair<std::string, int>, FT_Face> byFile;
  // Everything that changes the rendered bitmap has to be in this key and in its comparison, or
  // one variant would be drawn in place of another.
  struct GlyphKey {
    FT_Face face;
    FT_UInt px;
    char32_t ch;
    int mode;  // 0 antialiased, 1 mono
    int angle; // tenths of a degree
    int qx, qy;
    bool operator<(const GlyphKey& o) const {
      return std::tie(face, px, ch, mode, angle, qx, qy) < std::tie(o.face, o.px, o.ch, o.mode, o.angle, o.qx, o.qy);
    }
  };
  // Coverage is w × h bytes, row after row without padding. The fields left and top place the
  // bitmap relative to the glyph origin, with top counted upwards from the baseline.
  struct Glyph {
    int left = 0, top = 0, w = 0, h = 0;
    std::vector<uint8_t> cov;
  };
  std::map<GlyphKey, Glyph> glyphs;
  size_t glyphBytes = 0;
  std::map<std::tuple<FT_Face, FT_UInt, char32_t>, int> advances;
  Library() {
    if (FT_Init_FreeType(&ft) != 0) ft = nullptr;
    fcOk = FcInit() == FcTrue;
  }
  ~Library() {
    // The faces map repeats pointers held here, so closing through it too would free them twice.
    // Faces go before the library that made them.
    for (auto& kv : byFile)
      if (kv.second) FT_Done_Face(kv.second);
    if (ft) FT_Done_FreeType(ft);
    if (fcOk) FcFini();
  }
};

Library& Lib() {
  static Library lib;
  return lib;
}

// Asks fontconfig for the best file for a face and style. Returns an empty string when fontconfig
// did not start or nothing matched. The index may be null when the caller needs only the file
// name.
std::string ResolveLocked(Library& lib, const std::string& face, bool bold, bool italic, int* index) {
  if (!lib.fcOk) return std::string();
  const Mapping* m = FindMapping(face);
  FcPattern* pat = FcPatternCreate();
  if (!pat) return std::string();
  // Names from documents may be any bytes; fontconfig wants UTF-8.
  std::string fam;
  for (char32_t ch : Utf8ToU32(face)) {
    // The decoder checks bit patterns only, so surrogates and values past 0x10FFFF can arrive
    // here; they and control characters are dropped before encoding. A lone byte E9 becomes U+00E9
    // and is written as C3 A9.
    if (ch < 0x20 || ch > 0x10FFFF || (ch >= 0xD800 && ch < 0xE000)) continue;
    if (ch < 0x80) fam.push_back(static_cast<char>(ch));
    else if (ch < 0x800) { fam.push_back(static_cast<char>(0xC0 | (ch >> 6))); fam.push_back(static_cast<char>(0x80 | (ch & 0x3F))); }
    else if (ch < 0x10000) {
      fam.push_back(static_cast<char>(0xE0 | (ch >> 12)));
      fam.push_back(static_cast<char>(0x80 | ((ch >> 6) & 0x3F)));
      fam.push_back(static_cast<char>(0x80 | (ch & 0x3F)));
    } else {
      fam.push_back(static_cast<char>(0xF0 | (ch >> 18)));
      fam.push_back(static_cast<char>(0x80 | ((ch >> 12) & 0x3F)));
      fam.push_back(static_cast<char>(0x80 | ((ch >> 6) & 0x3F)));
      fam.push_back(static_cast<char>(0x80 | (ch & 0x3F)));
    }
  }
  if (fam.empty()) fam = "DejaVu Sans";
  if (m) {
    // Families are added in order of preference: the look-alike first, then the generic family.
    FcPatternAddString(pat, FC_FAMILY, reinterpret_cast<const FcChar8*>(m->Family));
    FcPatternAddString(pat, FC_FAMILY, reinterpret_cast<const FcChar8*>(m->Generic));
  } else {
    FcPatternAddString(pat, FC_FAMILY, reinterpret_cast<const FcChar8*>(fam.c_str()));
    FcPatternAddString(pat, FC_FAMILY, reinterpret_cast<const FcChar8*>("DejaVu Sans"));
  }
  FcPatternAddInteger(pat, FC_WEIGHT, bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
  FcPatternAddInteger(pat, FC_SLANT, italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
  FcPatternAddBool(pat, FC_SCALABLE, FcTrue);
  // Configuration rules and defaults have to be applied to the pattern before FcFontMatch, which
  // expects a completed pattern.
  FcConfigSubstitute(nullptr, pat, FcMatchPattern);
  FcDefaultSubstitute(pat);
  FcResult res;
  FcPattern* match = FcFontMatch(nullptr, pat, &res);
  std::string file;
  if (match) {
    FcChar8* f = nullptr;
    // The string belongs to the match, so it is copied before the match is destroyed.
    if (FcPatternGetString(match, FC_FILE, 0, &f) == FcResultMatch && f) file = reinterpret_cast<const char*>(f);
    int idx = 0;
    if (FcPatternGetInteger(match, FC_INDEX, 0, &idx) == FcResultMatch && index) *index = idx;
    FcPatternDestroy(match);
  }
  FcPatternDestroy(pat);
  return file;
}

// Finds a face in two steps: by name and style, then by resolved file and index. Null results are
// remembered as well, so a missing font costs one lookup rather than one per call.
FT_Face FaceLocked(Library& lib, const TFont& F) {
  bool bold = (F.Style() & fsBold) != 0, italic = (F.Style() & fsItalic) != 0;
  auto key = std::make_tuple(Lower(F.Name()), bold, italic);
  auto it = lib.faces.find(key);
  if (it != lib.faces.end()) return it->second;
  FT_Face face = nullptr;
  if (lib.ft) {
    int index = 0;
    std::string file = ResolveLocked(lib, F.Name(), bold, italic, &index);
    auto fk = std::make_pair(file, index);
    auto fit = lib.byFile.find(fk);
    if (fit != lib.byFile.end()) {
      face = fit->second;
    } else {
      if (!file.empty() && FT_New_Face(lib.ft, file.c_str(), index, &face) != 0) face = nullptr;
      // Asking for a scalable font is only a preference in the match, so a bitmap-only face can
      // still arrive; SizeFace relies on outline units.
      if (face && !FT_IS_SCALABLE(face)) { FT_Done_Face(face); face = nullptr; }
      lib.byFile[fk] = face;
    }
  }
  // Only the name lookup is dropped. The faces stay open in byFile, so pointers in the glyph and
  // advance keys remain valid.
  if (lib.faces.size() > 512) lib.faces.clear();  // names are unbounded (documents choose them)
  lib.faces[key] = face;
  return face;
}

// Sets the pixel size of the logical height and returns the face's cell metrics.
bool SizeFace(FT_Face face, int height, TFontMetrics* m) {
  double unitsAsc = face->ascender, unitsDesc = -face->descender;
  // The Windows ascent and descent, when present, define the cell; both count as positive
  // distances, unlike the face's descender, which is negated above.
  if (auto* os2 = static_cast<TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2))) {
    if (os2->usWinAscent + os2->usWinDescent > 0) { unitsAsc = os2->usWinAscent; unitsDesc = os2->usWinDescent; }
  }
  double upem = face->units_per_EM > 0 ? face->units_per_EM : 2048;
  double cell = unitsAsc + unitsDesc;
  if (cell <= 0) cell = upem;
  double em;
  if (height < 0) em = -static_cast<double>(height);
  else if (height > 0) em = height * upem / cell;
  else em = 12;
  em = std::clamp(em, 1.0, 4096.0);
  FT_UInt px = static_cast<FT_UInt>(std::lround(em));
  if (px < 1) px = 1;
  if (FT_Set_Pixel_Sizes(face, 0, px) != 0) return false;
  if (m) {
    double s = px / upem;
    // The small subtraction keeps rounding noise from pushing a whole number up to the next pixel.
    // Continuing the example at 14 pixels, 12.67 and 2.97 become 13 and 3, which restores the cell
    // of 16 and leaves an internal leading of 2.
    m->Ascent = static_cast<int>(std::ceil(unitsAsc * s - 0.01));
    m->Descent = static_cast<int>(std::ceil(unitsDesc * s - 0.01));
    m->InternalLeading = std::max(0, m->Ascent + m->Descent - static_cast<int>(px));
    double ut = face->underline_thickness * s;
    m->UnderlineThickness = std::max(1, static_cast<int>(std::lround(ut)));
    // FreeType gives the centre of the underline, negative below the baseline; flipping the sign
    // and taking off half the thickness gives its top edge.
    m->UnderlinePos = std::max(1, static_cast<int>(std::lround(-face->underline_position * s - ut / 2)));
    m->StrikePos = std::max(1, static_cast<int>(std::lround(px * 0.3)));
  }
  return true;
}

std::string FtMapFaceName(const std::string& Face) {
  const Mapping* m = FindMapping(Face);
  return m ? m->Family : Face;
}

std::string FtFontFileFor(const std::string& Face, bool Bold, bool Italic) {
  Library& lib = Lib();
  std::lock_guard<std::mutex> g(lib.mu);
  return ResolveLocked(lib, Face, Bold, Italic, nullptr);
}

bool FtFontMetricsOf(const TFont& F, TFontMetrics& M) {
  Library& lib = Lib();
  std::lock_guard<std::mutex> g(lib.mu);
  FT_Face face = FaceLocked(lib, F);
  if (!face || !SizeFace(face, F.Height(), &M)) {
    // The same estimate as without an engine, so layout still works when no face can be opened or
    // sized.
    int h = F.Height() < 0 ? -F.Height() : F.Height() > 0 ? F.Height() : 12;
    M.Ascent = h * 4 / 5;
    M.Descent = h - M.Ascent;
    return false;
  }
  return true;
}

void FtGlyphAdvances(const TFont& F, const std::u32string& S, std::vector<int>& Adv) {
  Adv.assign(S.size(), 0);
  Library& lib = Lib();
  std::lock_guard<std::mutex> g(lib.mu);
  FT_Face face = FaceLocked(lib, F);
  if (!face || !SizeFace(face, F.Height(), nullptr)) {
    int h = F.Height() < 0 ? -F.Height() : F.Height() > 0 ? F.Height() : 12;
    for (int& a : Adv) a = std::max(1, h / 2);
    return;
  }
  // Faces are shared with rendering, and a transform left on one would also turn the advances.
  FT_Set_Transform(face, nullptr, nullptr);
  FT_UInt px = face->size->metrics.x_ppem;
  if (lib.advances.size() > 65536) lib.advances.clear();
  for (size_t i = 0; i < S.size(); ++i) {
    auto key = std::make_tuple(face, px, S[i]);
    auto it = lib.advances.find(key);
    if (it != lib.advances.end()) { Adv[i] = it->second; continue; }
    int a = 0;
    // Advances are in 1/64 pixel, so adding 32 rounds to nearest: 480 becomes 8. A character that
    // fails to load is cached with advance 0.
    if (FT_Load_Char(face, S[i], FT_LOAD_DEFAULT) == 0) a = static_cast<int>((face->glyph->advance.x + 32) >> 6);
    lib.advances[key] = a;
    Adv[i] = a;
  }
}

// Walks a pen along the baseline, takes each glyph from the cache or renders it, and hands its
// visible rows to Row. The mutex is held during those calls, so Row must not measure or render
// text itself.
void FtRenderGlyphs(const TFont& F, const std::u32string& S, double OX, double OY, double Angle, const double* Dx,
                  bool Mono, const TRect& Clip, const TCoverageRow& Row) {
  if (S.empty()) return;
  std::vector<int> adv;
  // This must come before the lock: it leads back to FtGlyphAdvances, which takes the same
  // non-recursive mutex.
  if (!Dx) GlyphAdvances(F, S, adv);
  Library& lib = Lib();
  std::lock_guard<std::mutex> g(lib.mu);
  FT_Face face = FaceLocked(lib, F);
  if (!face || !SizeFace(face, F.Height(), nullptr)) return;
  double c = std::cos(Angle), s = std::sin(Angle);
  FT_Matrix mat;
  // Matrix entries are 16.16 fixed point, where 65536 is 1. FreeType's y axis points up, so this
  // matrix turns counter-clockwise.
  mat.xx = static_cast<FT_Fixed>(std::lround(c * 65536));
  mat.xy = static_cast<FT_Fixed>(std::lround(-s * 65536));
  mat.yx = static_cast<FT_Fixed>(std::lround(s * 65536));
  mat.yy = static_cast<FT_Fixed>(std::lround(c * 65536));
  bool rotated = Angle != 0;
  int angleKey = static_cast<int>(std::lround(Angle * 1800 / 3.14159265358979323846));
  FT_UInt ppem = face->size->metrics.x_ppem;
  double px = OX, py = OY;
  FT_Int32 flags = FT_LOAD_RENDER | (Mono ? (FT_LOAD_TARGET_MONO | FT_LOAD_MONOCHROME) : FT_LOAD_TARGET_NORMAL);
  // The cache holds small glyphs only and is bounded in bytes.
  constexpr size_t kCacheBytes = size_t(16) << 20, kMaxCachedGlyph = size_t(64) << 10;
  // The cache is emptied only here, between strings, so one long string may exceed the limits for
  // a while.
  if (lib.glyphBytes > kCacheBytes || lib.glyphs.size() > 20000) { lib.glyphs.clear(); lib.glyphBytes = 0; }
  double reach = 4.0 * ppem + 4;  // no glyph extends further than this from its origin
  Library::Glyph scratch;
  for (size_t i = 0; i < S.size(); ++i) {
    // Glyph origins are kept to a quarter pixel, so each glyph renders at most 16 ways.
    double fx = std::floor(px), fy = std::floor(py);
    int qx = static_cast<int>(std::lround((px - fx) * 4)), qy = static_cast<int>(std::lround((py - fy) * 4));
    // A fraction that rounds up to a full pixel moves to the next one: 10.9 gives 4 quarters,
    // which becomes pixel 11 with offset 0.
    if (qx == 4) { qx = 0; fx += 1; }
    if (qy == 4) { qy = 0; fy += 1; }
    double step = Dx ? Dx[i] : adv[i];
    // Glyphs well outside the clip are skipped before any rasterizing, but the pen must still
    // advance for those that follow.
    if (fx < Clip.Left - reach || fx > Clip.Right + reach || fy < Clip.Top - reach || fy > Clip.Bottom + reach) {
      px += step * c;
      py -= step * s;
      if (!std::isfinite(px) || !std::isfinite(py)) break;
      continue;
    }
    Library::GlyphKey key{face, ppem, S[i], Mono ? 1 : 0, angleKey, qx, qy};
    auto it = lib.glyphs.find(key);
    const Library::Glyph* found = it != lib.glyphs.end() ? &it->second : nullptr;
    if (!found) {
      Library::Glyph gl;
      FT_Vector delta;
      // The offset is in 1/64 pixel, so a quarter is 16. It is negated for y because canvas rows
      // grow downwards.
      delta.x = qx * 16;
      delta.y = -qy * 16;
      FT_Set_Transform(face, rotated ? &mat : nullptr, &delta);
      // A glyph that fails to load stays empty and is cached like that: it draws nothing, yet the
      // pen moves on.
      if (FT_Load_Char(face, S[i], flags) == 0) {
        FT_Bitmap& bm = face->glyph->bitmap;
        gl.left = face->glyph->bitmap_left;
        gl.top = face->glyph->bitmap_top;
        gl.w = static_cast<int>(bm.width);
        gl.h = static_cast<int>(bm.rows);
        bool mono = bm.pixel_mode == FT_PIXEL_MODE_MONO, grey = bm.pixel_mode == FT_PIXEL_MODE_GRAY;
        if (!mono && !grey) gl.w = gl.h = 0;
        gl.cov.resize(static_cast<size_t>(gl.w) * static_cast<size_t>(gl.h));
        for (int y = 0; y < gl.h; ++y) {
          // Pitch is the signed byte distance between rows and may exceed the width, so rows are
          // found through it and copied without the padding.
          const uint8_t* src = bm.buffer + static_cast<ptrdiff_t>(y) * bm.pitch;
          uint8_t* dst = gl.cov.data() + static_cast<size_t>(y) * static_cast<size_t>(gl.w);
          if (mono) {
            // One bit per pixel, leftmost in the high bit: x = 10 tests 0x20 in the second byte.
            for (int x = 0; x < gl.w; ++x) dst[x] = (src[x >> 3] & (0x80 >> (x & 7))) ? 255 : 0;
          } else {
            std::copy(src, src + gl.w, dst);
          }
        }
      }
      // Large glyphs live in scratch for this step only; 300 × 300 is 90000 bytes, over the 65536
      // limit. Pointers into the map stay good because its nodes do not move.
      if (gl.cov.size() <= kMaxCachedGlyph) {
        lib.glyphBytes += gl.cov.size() + sizeof(Library::Glyph) + sizeof(Library::GlyphKey);
        found = &lib.glyphs.emplace(key, std::move(gl)).first->second;
      } else {
        scratch = std::move(gl);
        found = &scratch;
      }
    }
    const Library::Glyph& gl = *found;
    constexpr double kFar = 1 << 30;  // origins beyond this cannot touch any target
    // Converting a double outside the range of int is undefined, so distant origins are ruled out
    // before the casts.
    bool near = fx > -kFar && fx < kFar && fy > -kFar && fy < kFar;
    int gx = near ? static_cast<int>(fx) + gl.left : 0, gy = near ? static_cast<int>(fy) - gl.top : 0;
    if (near && gl.w > 0 && gl.h > 0 && gx < Clip.Right && gx + gl.w > Clip.Left && gy < Clip.Bottom && gy + gl.h > Clip.Top) {
      for (int y = 0; y < gl.h; ++y) {
        int ty = gy + y;
        if (ty < Clip.Top || ty >= Clip.Bottom) continue;
        // Only rows are clipped here. The full glyph width is passed, so the receiver has to clip
        // columns itself.
        Row(ty, gx, gl.cov.data() + static_cast<size_t>(y) * static_cast<size_t>(gl.w), gl.w);
      }
    }
    px += step * c;
    // Canvas y grows downwards, so a counter-clockwise turn subtracts: at 90 degrees a step of 10
    // moves the pen up 10 pixels.
    py -= step * s;
    if (!std::isfinite(px) || !std::isfinite(py)) break;
  }
  FT_Set_Transform(face, nullptr, nullptr);
}


const TFontEngineOps kFreeTypeOps = {FtMapFaceName, FtFontFileFor, FtFontMetricsOf, FtGlyphAdvances, FtRenderGlyphs};
// Registration runs as a side effect of initializing this constant; text handled before that sees
// no engine. The atomic in FontEngine.cpp is constant-initialized, so its own start-up cannot
// overwrite the stored pointer.
const bool kRegistered = (RegisterFontEngine(&kFreeTypeOps), true);

}  // namespace

}  // namespace vx

// Linking this component installs FreeType and fontconfig as the canvas's
// font engine; the CMake package and the pkg-config file name this symbol as
// undefined so that a static link pulls the component in.
extern "C" {
__attribute__((visibility("default"))) int vx_fonts_freetype_anchor = 0;
}
