// vexora proc: runs processing-component operations on a picture file, by
// their method names and arguments, in order, optionally within a selection.
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include <vexora/io/VexoraIO.h>
#include "tools/Commands.h"
#include <vexora/platform/core/Streams.h>
#include <vexora/imaging/Primitives.h>
#include <vexora/platform/graphics/PixelLimit.h>
#include <vexora/proc/VexoraProc.h>
#include "tools/ToolSupport.h"

namespace vx::tool {

namespace {

// Bind turns a word of each kind into an entry in one of TValues' lists, and TypeName names the
// kind in listings. A new kind needs a case in both: without one in Bind no value is stored, and
// the operation's run would index past the end of its list.
enum class TArg { Int, Real, Bool, Colour, Text, File, Filter, Preset, Resample, Flip, Geometry };

// A null def makes the argument required. Bind fills in defaults by position, so optional
// arguments must come after the required ones; a required one behind them could make Bind build a
// string from a null pointer.
struct TParam {
  const char* name;
  TArg type;
  const char* def = nullptr;  // an optional argument's value when it is left out
};

// WxH, W, xH with an optional ! (exact) and +X+Y offsets, as ImageMagick writes them.
struct TGeometry {
  // -1 marks a side that was not given: "x200" leaves w at -1 and sets h to 200.
  int w = -1, h = -1, x = 0, y = 0;
  bool exact = false, offset = false;
};

// Reads from left to right through one shared index i. On false, g may already be partly filled,
// so callers must drop it. "100x50+10+20" gives w 100, h 50, x 10, y 20.
bool ParseGeometry(const std::string& s, TGeometry& g) {
  size_t i = 0;
  // The loop stops once r reaches 1000000, so r stays below 10000000 and fits an int. A digit
  // still waiting after that fails the parse: "12345678" stops at 1234567 and is refused because
  // of the 8.
  auto num = [&](int& v) {
    size_t st = i;
    long r = 0;
    while (i < s.size() && std::isdigit(static_cast<unsigned char>(s[i])) && r < 1000000) r = r * 10 + (s[i++] - '0');
    if (i == st || (i < s.size() && std::isdigit(static_cast<unsigned char>(s[i])))) return false;
    v = static_cast<int>(r);
    return true;
  };
  // A leading x means the width was left out, so a number is read here only when something else
  // comes first. After an x a height must follow, so "100x" is refused.
  if (i < s.size() && s[i] != 'x' && !num(g.w)) return false;
  if (i < s.size() && s[i] == 'x') {
    ++i;
    if (!num(g.h)) return false;
  }
  if (i < s.size() && s[i] == '!') g.exact = true, ++i;
  // Offsets come as a pair or not at all, and only plus signs are accepted. x and y therefore
  // cannot be negative, which the crop operation relies on.
  if (i < s.size() && (s[i] == '+')) {
    ++i;
    if (!num(g.x) || i >= s.size() || s[i] != '+') return false;
    ++i;
    if (!num(g.y)) return false;
    g.offset = true;
  }
  // Leftover characters fail, and so do an empty string and "0x0". A zero side next to a positive
  // one passes; resize and crop treat it as left out.
  return i == s.size() && (g.w > 0 || g.h > 0);
}

// Values of one parsed operation, in parameter order.
struct TValues {
  // Each list counts its own entries, so an index here is not the argument's position: "Lens 10 20
  // 30 40 1.5" fills i[0] to i[3] and d[0]. Names of kind Flip, Preset and Resample are also
  // stored here, as their index in the name table.
  std::vector<int> i;
  std::vector<double> d;
  std::vector<bool> b;
  std::vector<TRGB> c;
  // Holds text, picture and filter arguments alike. File names are kept as written and opened when
  // the operation runs, not while the command line is parsed.
  std::vector<std::string> s;
  std::vector<TGeometry> g;
};

// One row of the operation table. Parsing, listing, help and execution all work from these rows,
// so adding an operation means adding a row to Ops.
struct TOpDef {
  const char* name;
  std::vector<TParam> params;
  // Receives values whose count and form Bind has already checked, so it indexes the lists without
  // bounds checks. The indexes must agree with the kinds and order in params.
  std::function<void(TVexoraProc&, const TValues&)> run;
  // Must not be null: List builds a std::string from it and OpHelp reads its first character. Use
  // "" when there is nothing to say.
  const char* what;
  // Shown to the user but not used to dispatch: a common name does its work through its own run.
  const char* alias = nullptr;  // for the common names: the operation it stands for
};

// tolower is undefined for negative values other than EOF, and a plain char may be negative for
// bytes above 127, hence the cast to unsigned char.
std::string Lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// The picture the operations run on (the tool runs one at a time).
TBitmap* gPicture = nullptr;

// A new picture size must stay within the pixel limit the readers keep
// (--max-pixels); a negative side follows the aspect ratio of the picture.
void CheckSize(int w, int h) {
  // The sides are widened to 64 bits because the products below can exceed an int.
  const int64_t sw = gPicture->Width(), sh = gPicture->Height();
  int64_t tw = w, th = h;
  // Adding half the divisor rounds to the nearest pixel. For a 1000x667 picture and a width of
  // 100, the height is (100 * 667 + 500) / 1000 = 67, where plain division would give 66.
  if (tw < 0 && th > 0 && sh > 0) tw = (th * sw + sh / 2) / sh;
  if (th < 0 && tw > 0 && sw > 0) th = (tw * sh + sw / 2) / sw;
  // The limit is tested on the derived size, which is also the one shown in the message. With a
  // zero side, or with both sides negative, there is no size to test and the call returns.
  if (tw > 0 && th > 0 && !VXPixelsAllowed(tw, th))
    throw std::runtime_error(std::to_string(tw) + "x" + std::to_string(th) +
                             " is more pixels than the limit (--max-pixels)");
}

// Crops to the selection, its last column and row included (the component's
// own crop stops short of them, so a crop to the whole picture lost a column).
void CropInclusive(TVexoraProc& p) {
  TBitmap* b = p.AttachedBitmap();
  if (!b || b->Empty()) return;
  const int x1 = p.SelX1(), y1 = p.SelY1(), x2 = p.SelX2(), y2 = p.SelY2();
  // An inverted selection leaves the picture unchanged and takes no undo copy.
  if (x2 < x1 || y2 < y1) return;
  // The bitmap is replaced directly below, so the undo copy must be taken before that. Run turns
  // AutoUndo on only when the chain contains an Undo.
  if (p.AutoUndo()) p.SaveUndo();
  // The selection names its last column and row, while the copy wants the edge just past them. A
  // selection from (0, 0) to (9, 4) gives corners at 10 and 5, thus ten columns and five rows.
  const TPoint poly[4] = {Point(x1, y1), Point(x2 + 1, y1), Point(x2 + 1, y2 + 1), Point(x1, y2 + 1)};
  TBitmap nb;
  algo::CopyBitmapPoly(b, &nb, x1, y1, x2 + 1, y2 + 1, poly, 4);
  b->Assign(&nb);
  // The old selection's coordinates belong to the picture before the crop, so they must not carry
  // over to the next operation.
  p.SelectAll();
}



// In these three tables the position is the value: ParseEnum returns the index and the operation
// casts it to TResampleFilter, TVXFilterPresets or TFlipDir. The order must match those enums, or
// a name would select a different member.
const char* kFilters[] = {"rfNone", "rfTriangle", "rfHermite", "rfBell", "rfBSpline", "rfLanczos3", "rfMitchell"};
const char* kPresets[] = {"fpNone", "fpBlur", "fpEdge", "fpEmboss", "fpHighPass1", "fpHighPass2", "fpHighPass3",
                          "LowPass1", "LowPass2"};
const char* kFlips[] = {"fdHorizontal", "fdVertical"};

// Reads a second picture for an operation and hands its ownership to the caller. Failure is
// reported by throwing, which Run turns into a message and exit status 1.
std::unique_ptr<TBitmap> LoadPicture(const std::string& file) {
  auto b = std::make_unique<TBitmap>();
  TVexoraIO io;
  io.SetAttachedBitmap(b.get());
  io.IOParams().FlattenTransparency = true;
  io.LoadFromFile(file);
  // A failed read can also show as the abort flag or an empty bitmap without an exception, so both
  // are tested. The reader's own message is used when it has one.
  if (io.Aborting() || b->Empty()) throw std::runtime_error(file + ": " + (io.LastError().empty() ? "cannot be read" : io.LastError()));
  // Callers get 24-bit pixels whatever depth the file had.
  if (b->PixelFormat() != pf24bit) b->SetPixelFormat(pf24bit);
  return b;
}

// Rows must not be reordered carelessly: when a name matches in letters but not in case, FindOp
// takes the first such row. "Rotate" stands before "rotate", so "ROTATE" turns counter-clockwise.
const std::vector<TOpDef>& Ops() {
  using P = TVexoraProc;
  using V = TValues;
  // Built on the first call and not changed afterwards. TBound keeps pointers to these rows, and
  // they stay valid because the vector neither grows nor goes away while the operations run.
  static const std::vector<TOpDef> ops = {
      {"HSLvar", {{"hue", TArg::Int}, {"saturation", TArg::Int}, {"luminosity", TArg::Int}},
       [](P& p, const V& v) { p.HSLvar(v.i[0], v.i[1], v.i[2]); }, "hue in degrees, saturation and luminosity in percent"},
      {"HSVvar", {{"hue", TArg::Int}, {"saturation", TArg::Int}, {"value", TArg::Int}},
       [](P& p, const V& v) { p.HSVvar(v.i[0], v.i[1], v.i[2]); }, "shifts in HSV units (0..359, 0..99, 0..99)"},
      {"Contrast", {{"amount", TArg::Int}}, [](P& p, const V& v) { p.Contrast(v.i[0]); }, "typically -100..100"},
      {"IntensityRGBall", {{"r", TArg::Int}, {"g", TArg::Int}, {"b", TArg::Int}},
       [](P& p, const V& v) { p.IntensityRGBall(v.i[0], v.i[1], v.i[2]); }, "signed channel offsets"},
      {"Negative", {}, [](P& p, const V&) { p.Negative(); }, ""},
      {"ConvertToGray", {}, [](P& p, const V&) { p.ConvertToGray(); }, ""},
      {"CastColorRange", {{"BeginColor", TArg::Colour}, {"EndColor", TArg::Colour}, {"CastColor", TArg::Colour}},
       [](P& p, const V& v) { p.CastColorRange(v.c[0], v.c[1], v.c[2]); }, ""},
      {"Threshold",
       {{"DownLimit", TArg::Colour}, {"UpLimit", TArg::Colour}, {"DownVal", TArg::Colour}, {"UpVal", TArg::Colour}},
       [](P& p, const V& v) { p.Threshold(v.c[0], v.c[1], v.c[2], v.c[3]); }, ""},
      {"Merge", {{"picture", TArg::File}, {"percent", TArg::Int}},
       [](P& p, const V& v) {
         // The picture is loaded when its turn comes, so an unreadable file stops the chain after
         // the earlier operations have run, but before anything is written to OUT. The pointer
         // keeps it alive until Merge returns.
         auto other = LoadPicture(v.s[0]);
         p.Merge(other.get(), v.i[0]);
       },
       "percent is the weight of the processed picture"},
      {"ApplyFilter", {{"filterfile", TArg::Filter}},
       [](P& p, const V& v) {
         TGraphFilter f;
         if (!LoadFilterFromFile(v.s[0], f)) throw std::runtime_error(v.s[0] + ": not a filter file");
         p.ApplyFilter(f);
       },
       "a 43-byte .flt file"},
      {"ApplyFilterPreset", {{"preset", TArg::Preset}}, [](P& p, const V& v) { p.ApplyFilterPreset(static_cast<TVXFilterPresets>(v.i[0])); },
       "fpNone fpBlur fpEdge fpEmboss fpHighPass1..3 LowPass1 LowPass2"},
      {"Resample", {{"width", TArg::Int}, {"height", TArg::Int}, {"filter", TArg::Resample}},
       [](P& p, const V& v) {
         // Checked first, so that an oversized request is refused before the component starts on
         // the new picture.
         CheckSize(v.i[0], v.i[1]);
         p.Resample(v.i[0], v.i[1], static_cast<TResampleFilter>(v.i[2]));
       },
       "a negative side keeps the aspect ratio; rfNone rfTriangle rfHermite rfBell rfBSpline rfLanczos3 rfMitchell"},
      {"ImageResize", {{"width", TArg::Int}, {"height", TArg::Int}},
       [](P& p, const V& v) {
         CheckSize(v.i[0], v.i[1]);
         p.ImageResize(v.i[0], v.i[1]);
       },
       "canvas size, pixels kept at the top-left"},
      {"Rotate", {{"angle", TArg::Int}, {"antialias", TArg::Bool}}, [](P& p, const V& v) { p.Rotate(v.i[0], v.b[0]); },
       "whole degrees, counter-clockwise"},
      {"Flip", {{"dir", TArg::Flip}}, [](P& p, const V& v) { p.Flip(static_cast<TFlipDir>(v.i[0])); }, "fdHorizontal fdVertical"},
      {"ConvertTo", {{"colours", TArg::Int}}, [](P& p, const V& v) { p.ConvertTo(v.i[0]); }, "2 or fewer: 1-bit ordered dither"},
      {"ConvertToBWOrdered", {}, [](P& p, const V&) { p.ConvertToBWOrdered(); }, ""},
      {"ConvertToBWThreshold", {{"threshold", TArg::Int}}, [](P& p, const V& v) { p.ConvertToBWThreshold(v.i[0]); },
       "-1: the grey of the mean colour"},
      {"ConvertTo24Bit", {}, [](P& p, const V&) { p.ConvertTo24Bit(); }, ""},
      {"HistEqualize", {{"dark", TArg::Colour}, {"light", TArg::Colour}},
       [](P& p, const V& v) { p.HistEqualize(v.c[0], v.c[1]); }, ""},
      {"HistAutoEqualize", {}, [](P& p, const V&) { p.HistAutoEqualize(); }, ""},
      {"Lens", {{"x", TArg::Int}, {"y", TArg::Int}, {"width", TArg::Int}, {"height", TArg::Int}, {"refraction", TArg::Real}},
       [](P& p, const V& v) { p.Lens(v.i[0], v.i[1], v.i[2], v.i[3], v.d[0]); }, ""},
      {"Wave", {{"amplitude", TArg::Int}, {"wavelength", TArg::Int}, {"phase", TArg::Int}, {"reflective", TArg::Bool}},
       [](P& p, const V& v) { p.Wave(v.i[0], v.i[1], v.i[2], v.b[0]); }, ""},
      {"BumpMapping",
       {{"left", TArg::Int}, {"top", TArg::Int}, {"width", TArg::Int}, {"height", TArg::Int}, {"percent", TArg::Int},
        {"color", TArg::Colour}},
       [](P& p, const V& v) { p.BumpMapping(v.i[0], v.i[1], v.i[2], v.i[3], v.i[4], v.c[0]); }, ""},
      {"Maximum", {{"n", TArg::Int}}, [](P& p, const V& v) { p.Maximum(v.i[0]); }, "window 2n+1"},
      {"Minimum", {{"n", TArg::Int}}, [](P& p, const V& v) { p.Minimum(v.i[0]); }, "window 2n+1"},
      {"Opening", {{"n", TArg::Int}}, [](P& p, const V& v) { p.Opening(v.i[0]); }, "window 2n+1"},
      {"Closing", {{"n", TArg::Int}}, [](P& p, const V& v) { p.Closing(v.i[0]); }, "window 2n+1"},
      {"WriteHiddenText", {{"text", TArg::Text}},
       [](P& p, const V& v) {
         // A text that does not fit is reported on stderr but does not fail the operation: the
         // chain goes on and the exit status is unaffected.
         int n = p.WriteHiddenText(v.s[0]);
         if (n < static_cast<int>(v.s[0].size()))
           std::fprintf(stderr, "vexora: proc: WriteHiddenText: only %d of %zu bytes fit\n", n, v.s[0].size());
       },
       ""},
      {"ReadHiddenText", {}, [](P& p, const V&) { std::printf("%s\n", p.ReadHiddenText().c_str()); }, "prints the text"},
      {"GetHiddenDataSpace", {}, [](P& p, const V&) { std::printf("%d\n", p.GetHiddenDataSpace()); }, "prints the bytes that fit"},
      {"CalcImageNumColors", {}, [](P& p, const V&) { std::printf("%d\n", p.CalcImageNumColors()); }, "prints the count"},
      {"Select", {{"x1", TArg::Int}, {"y1", TArg::Int}, {"x2", TArg::Int}, {"y2", TArg::Int}},
       [](P& p, const V& v) { p.Select(v.i[0], v.i[1], v.i[2], v.i[3]); }, "inclusive bitmap coordinates"},
      {"SelectAll", {}, [](P& p, const V&) { p.SelectAll(); }, ""},
      {"Background", {{"colour", TArg::Colour}}, [](P& p, const V& v) { p.SetBackground(TRGB2TColor(v.c[0])); },
       "fill colour of Clear, ClearSel, ImageResize and Rotate"},
      {"Clear", {}, [](P& p, const V&) { p.Clear(); }, ""},
      {"ClearSel", {}, [](P& p, const V&) { p.ClearSel(); }, ""},
      {"CropSel", {}, [](P& p, const V&) { CropInclusive(p); }, "to the selection, its edges included"},
      {"Undo", {}, [](P& p, const V&) { p.Undo(); }, "back to before the previous operation"},
      // The names users know from other image tools.
      {"resize", {{"geometry", TArg::Geometry}},
       [](P& p, const V& v) {
         const TGeometry& g = v.g[0];
         // gPicture is the bitmap being processed, so the size read here already includes the
         // effect of earlier operations in the chain.
         const int sw = gPicture->Width(), sh = gPicture->Height();
         int w = g.w, h = g.h;
         // Compares the two scale factors by cross-multiplying, which avoids fractions. For a
         // 400x300 picture and 200x200, 200 * 300 = 60000 is not more than 200 * 400 = 80000, so
         // the width decides and the height follows as 150. The negative side is worked out later
         // from the aspect ratio.
         if (w > 0 && h > 0 && !g.exact) {
           // Fit inside WxH keeping the aspect ratio.
           if (int64_t(w) * sh <= int64_t(h) * sw) h = -1;
           else w = -1;
         }
         // A side of 0, as in "0x50", becomes -1 here and so follows the aspect ratio like one
         // that was left out.
         CheckSize(w > 0 ? w : -1, h > 0 ? h : -1);
         p.Resample(w > 0 ? w : -1, h > 0 ? h : -1, rfLanczos3);
       },
       "WxH fits inside keeping the aspect, WxH! exactly, W or xH one side (Lanczos 3)", "Resample"},
      {"crop", {{"geometry", TArg::Geometry}},
       [](P& p, const V& v) {
         const TGeometry& g = v.g[0];
         // Only the upper bounds need a test, since ParseGeometry accepts no negative offsets.
         if (g.x >= gPicture->Width() || g.y >= gPicture->Height())
           throw std::runtime_error("the area starts outside the " + std::to_string(gPicture->Width()) + "x" +
                                    std::to_string(gPicture->Height()) + " picture");
         // A side that was left out or given as 0 takes the full width or height of the picture.
         const int w = g.w > 0 ? g.w : gPicture->Width(), h = g.h > 0 ? g.h : gPicture->Height();
         // Select wants the last column and row, hence the -1: "100x50+10+20" selects (10, 20) to
         // (109, 69), and CropInclusive turns that back into 100 by 50 pixels.
         p.Select(g.x, g.y, g.x + w - 1, g.y + h - 1);
         CropInclusive(p);
       },
       "WxH+X+Y: W columns and H rows from (X, Y)", "CropSel"},
      {"rotate", {{"degrees", TArg::Int}}, [](P& p, const V& v) { p.Rotate(-v.i[0], true); },
       "clockwise, as ImageMagick turns (Rotate turns counter-clockwise)", "Rotate"},
      {"grey", {}, [](P& p, const V&) { p.ConvertToGray(); }, "", "ConvertToGray"},
      {"gray", {}, [](P& p, const V&) { p.ConvertToGray(); }, "", "ConvertToGray"},
      {"negate", {}, [](P& p, const V&) { p.Negative(); }, "", "Negative"},
      {"blur", {{"passes", TArg::Int, "1"}},
       [](P& p, const V& v) {
         // Each pass works on the result of the one before. A count of 0 or less leaves the
         // picture as it is.
         for (int k = 0; k < v.i[0]; ++k) p.ApplyFilterPreset(fpBlur);
       },
       "passes of the 3x3 blur (default 1)", "ApplyFilterPreset fpBlur"},
      {"sharpen", {{"passes", TArg::Int, "1"}},
       [](P& p, const V& v) {
         for (int k = 0; k < v.i[0]; ++k) p.ApplyFilterPreset(fpHighPass1);
       },
       "passes of the 3x3 high-pass filter (default 1)", "ApplyFilterPreset fpHighPass1"},
      {"colors", {{"n", TArg::Int}}, [](P& p, const V& v) { p.ConvertTo(v.i[0]); }, "", "ConvertTo"},
      {"colours", {{"n", TArg::Int}}, [](P& p, const V& v) { p.ConvertTo(v.i[0]); }, "", "ConvertTo"},
      {"flip", {}, [](P& p, const V&) { p.Flip(fdVertical); }, "top to bottom", "Flip fdVertical"},
      {"flop", {}, [](P& p, const V&) { p.Flip(fdHorizontal); }, "left to right", "Flip fdHorizontal"},
  };
  return ops;
}

// The switch has no default, so compilers that check enum switches can point out a kind that was
// added without a name.
const char* TypeName(TArg t) {
  switch (t) {
    case TArg::Int: return "integer";
    case TArg::Real: return "number";
    case TArg::Bool: return "true|false";
    case TArg::Colour: return "r,g,b|#RRGGBB";
    case TArg::Text: return "text";
    case TArg::File: return "picture file";
    case TArg::Filter: return "filter file";
    case TArg::Flip: return "TFlipDir";
    case TArg::Preset: return "TVXFilterPresets";
    case TArg::Resample: return "TResampleFilter";
    case TArg::Geometry: return "geometry";
  }
  return "";
}

// Also used by Run for the --select coordinates, with the option's name in place of an
// operation's.
int ParseInt(const std::string& op, const TParam& p, const std::string& s) {
  char* end = nullptr;
  long v = std::strtol(s.c_str(), &end, 10);
  // strtol on an empty string leaves end at the terminator, which looks like success, so emptiness
  // is tested separately. A number too large for long comes back as the type's limit, which lies
  // outside the accepted range and is refused too.
  if (s.empty() || *end || v < -1000000000L || v > 1000000000L)
    throw UsageError{op + ": " + p.name + " must be an integer, got '" + s + "'"};
  return static_cast<int>(v);
}

TRGB ParseColour(const std::string& op, const TParam& p, const std::string& s) {
  int r, g, b;
  char tail;
  // The extra %c catches trailing characters: a full match returns 3, and anything left over makes
  // it 4. The decimal form below uses the same test, so "255,128,0" passes and "255,128,0x" does
  // not.
  if (s.size() == 7 && s[0] == '#' && std::sscanf(s.c_str() + 1, "%2x%2x%2x%c", &r, &g, &b, &tail) == 3)
    return CreateRGB(static_cast<uint8_t>(r), static_cast<uint8_t>(g), static_cast<uint8_t>(b));
  // Values are range-checked before the casts to uint8_t, which would otherwise wrap 256 to 0.
  if (std::sscanf(s.c_str(), "%d,%d,%d%c", &r, &g, &b, &tail) == 3 && r >= 0 && r <= 255 && g >= 0 && g <= 255 &&
      b >= 0 && b <= 255)
    return CreateRGB(static_cast<uint8_t>(r), static_cast<uint8_t>(g), static_cast<uint8_t>(b));
  throw UsageError{op + ": " + p.name + " must be a colour (r,g,b or #RRGGBB), got '" + s + "'"};
}

// Matches the exact spelling, unlike operation names, and returns the position: "rfTriangle" gives
// 1. N is deduced from the table, so adding a name needs no count to be updated.
template <size_t N>
int ParseEnum(const std::string& op, const TParam& p, const std::string& s, const char* const (&names)[N]) {
  for (size_t k = 0; k < N; ++k)
    if (s == names[k]) return static_cast<int>(k);
  std::string all;
  for (const char* n : names) all += std::string(all.empty() ? "" : " ") + n;
  throw UsageError{op + ": " + p.name + " must be one of " + all + ", got '" + s + "'"};
}

// An operation ready to run. def points into the table returned by Ops and is not owned.
struct TBound {
  const TOpDef* def;
  TValues values;
};

// The exact name first, so "rotate" is the clockwise alias and "Rotate" the
// component's operation; then any case.
const TOpDef* FindOp(const std::string& name) {
  for (const TOpDef& d : Ops())
    if (name == d.name) return &d;
  const std::string low = Lower(name);
  for (const TOpDef& d : Ops())
    if (low == Lower(d.name)) return &d;
  return nullptr;
}

// One operation from its name and argument words.
TBound Bind(const TOpDef* def, const std::vector<std::string>& given) {
  // Parsing a value can fail with UsageError, so the whole command line is checked here before Run
  // touches a picture.
  const std::string name = def->name;
  std::vector<std::string> args = given;
  size_t required = 0;
  for (const TParam& p : def->params)
    if (!p.def) ++required;
  if (args.size() < required || args.size() > def->params.size()) {
    std::string want = std::to_string(required);
    if (required != def->params.size()) want += " to " + std::to_string(def->params.size());
    throw UsageError{name + ": needs " + want + " argument(s), got " + std::to_string(args.size())};
  }
  // Defaults are added as text and go through the same parsing as typed words. "blur" without an
  // argument gets "1", which becomes i[0] = 1.
  for (size_t k = args.size(); k < def->params.size(); ++k) args.push_back(def->params[k].def);
  TBound b{def, {}};
  for (size_t k = 0; k < args.size(); ++k) {
    // args now has one word per parameter, so the same index fits both, and values reach their
    // lists in parameter order.
    const TParam& p = def->params[k];
    const std::string& s = args[k];
    switch (p.type) {
      case TArg::Int: b.values.i.push_back(ParseInt(name, p, s)); break;
      case TArg::Real: {
        char* end = nullptr;
        double v = std::strtod(s.c_str(), &end);
        if (s.empty() || *end) throw UsageError{name + ": " + p.name + " must be a number, got '" + s + "'"};
        b.values.d.push_back(v);
        break;
      }
      case TArg::Bool:
        if (s == "true" || s == "True") b.values.b.push_back(true);
        else if (s == "false" || s == "False") b.values.b.push_back(false);
        else throw UsageError{name + ": " + p.name + " must be true or false, got '" + s + "'"};
        break;
      case TArg::Colour: b.values.c.push_back(ParseColour(name, p, s)); break;
      case TArg::Text:
      case TArg::File:
      case TArg::Filter: b.values.s.push_back(s); break;
      case TArg::Flip: b.values.i.push_back(ParseEnum(name, p, s, kFlips)); break;
      case TArg::Preset: b.values.i.push_back(ParseEnum(name, p, s, kPresets)); break;
      case TArg::Resample: b.values.i.push_back(ParseEnum(name, p, s, kFilters)); break;
      case TArg::Geometry: {
        TGeometry g;
        if (!ParseGeometry(s, g)) throw UsageError{name + ": '" + s + "' is not a geometry (WxH, W, xH, WxH+X+Y)"};
        b.values.g.push_back(g);
        break;
      }
    }
  }
  return b;
}

// An operation written as one quoted word ("Resample 100 -1 rfTriangle"):
// split at blanks; a text argument takes the rest of the word.
TBound ParseQuoted(const std::string& text) {
  std::istringstream in(text);
  std::string name;
  in >> name;
  const TOpDef* def = FindOp(name);
  if (!def) throw UsageError{"unknown operation '" + name + "'; vexora proc --list shows them"};
  std::vector<std::string> args;
  std::string a;
  // This works for a text argument in last place; the words before it are still split at blanks.
  if (!def->params.empty() && def->params.back().type == TArg::Text) {
    for (size_t k = 0; k + 1 < def->params.size() && in >> a;) args.push_back(a), ++k;
    std::string rest;
    std::getline(in, rest);
    // Leading spaces are dropped but blanks inside the text are kept: "WriteHiddenText a  b"
    // stores "a  b". If nothing remains, no argument is added and Bind reports the missing one.
    size_t f = rest.find_first_not_of(' ');
    if (f != std::string::npos) args.push_back(rest.substr(f));
  } else {
    while (in >> a) args.push_back(a);
  }
  return Bind(def, args);
}

// The operation words after IN and OUT: a word holding blanks is one whole
// operation; otherwise each known operation name starts an operation and
// the words up to the next name are its arguments.
std::vector<TBound> ParseOps(const std::vector<std::string>& words) {
  std::vector<TBound> ops;
  const TOpDef* cur = nullptr;
  std::vector<std::string> args;
  // Binds the pending operation, if there is one, and clears the state for the next. It must run
  // before another operation is added, or the order on the command line would be lost.
  auto flush = [&] {
    if (cur) ops.push_back(Bind(cur, args));
    cur = nullptr;
    args.clear();
  };
  for (const std::string& w : words) {
    if (w.find_first_of(" \t") != std::string::npos) {
      flush();
      ops.push_back(ParseQuoted(w));
      continue;
    }
    // Names win over arguments: an unquoted argument spelled like an operation starts that
    // operation. The quoted form can pass such a word.
    if (const TOpDef* d = FindOp(w)) {
      flush();
      cur = d;
      continue;
    }
    // Reached when a word that is not a name comes first or directly after a quoted operation,
    // which takes no further words.
    if (!cur) throw UsageError{"unknown operation '" + w + "'; vexora proc --list shows them"};
    args.push_back(w);
  }
  flush();
  return ops;
}

// Optional arguments appear in square brackets, so blur gives "blur [passes:integer]".
std::string Signature(const TOpDef& d) {
  std::string line = d.name;
  for (const TParam& p : d.params)
    line += std::string(" ") + (p.def ? "[" : "") + p.name + ":" + TypeName(p.type) + (p.def ? "]" : "");
  return line;
}

void List() {
  for (const TOpDef& d : Ops()) {
    std::string line = Signature(d);
    std::string what = d.what;
    // Common names show what they stand for ahead of their own description, with a semicolon
    // between when there is one.
    if (d.alias) what = std::string("= ") + d.alias + (what.empty() ? "" : "; " + what);
    if (!what.empty()) std::printf("%-60s %s\n", line.c_str(), what.c_str());
    else std::printf("%s\n", line.c_str());
  }
}

void ProcUsageText(FILE* f) {
  std::fprintf(f,
               "usage: vexora proc IN OUT OP [ARG...] [OP [ARG...]]... [--select X1 Y1 X2 Y2]\n"
               "       vexora proc --list | --help [OP]\n"
               "Operations run in order. Each starts with its name (any case; quoting a whole\n"
               "operation, \"Resample 100 -1 rfTriangle\", works too); the common names resize,\n"
               "crop, rotate (clockwise), grey, negate, blur, sharpen, colors, flip and flop\n"
               "stand for the component's operations. --select and Select take inclusive\n"
               "bitmap coordinates (X2, Y2 are the last column and row) for every operation,\n"
               "CropSel included. IN or OUT may be - (OUT - needs --format EXT). JPEG is\n"
               "written at quality 90. Exit status: 0 success, 1 a file could not be read or\n"
               "written, 2 bad command line.\n");
}

// Accepts names in any case, as FindOp does, and throws UsageError for an unknown one.
int OpHelp(const std::string& name) {
  const TOpDef* d = FindOp(name);
  if (!d) throw UsageError{"unknown operation '" + name + "'; vexora proc --list shows them"};
  std::printf("%s\n", Signature(*d).c_str());
  if (d->alias) std::printf("  stands for %s\n", d->alias);
  if (*d->what) std::printf("  %s\n", d->what);
  for (const TOpDef& o : Ops())
    if (o.alias && std::string(o.alias).rfind(d->name, 0) == 0) std::printf("  also written: %s\n", o.name);
  return 0;
}

// Returns the exit status: 0 when written, 1 after printing a message. It takes the io object that
// read the input, so state left from reading has to be reset first.
int Save(TVexoraIO& io, TBitmap& bmp, const std::string& out, const std::string& format, TProgressBar& bar) {
  io.SetAttachedBitmap(&bmp);
  // Must come before the settings below, which it would otherwise overwrite.
  io.IOParams().SetDefaultParams();
  io.IOParams().Width = bmp.Width();
  io.IOParams().Height = bmp.Height();
  // One-bit pictures are written as one sample of one bit, other pictures as three samples of
  // eight bits.
  bool mono = bmp.PixelFormat() == pf1bit;
  io.IOParams().BitsPerSample = mono ? 1 : 8;
  io.IOParams().SamplesPerPixel = mono ? 1 : 3;
  io.IOParams().JPEG_Quality = 90;
  io.SetAborting(false);
  std::string path = out;
  // Deletes the temporary file on every way out, exceptions included. An empty path means there is
  // nothing to delete.
  struct TRemove {
    std::string p;
    ~TRemove() {
      if (!p.empty()) std::remove(p.c_str());
    }
  } temp;
  if (IsStdio(out)) {
    // Standard output is served by saving to a temporary file and copying it. SaveToFile gets only
    // a path, so the --format value is carried as the file's extension.
    path = temp.p = TempPath("." + format);
    if (path.empty()) throw std::runtime_error("cannot make a temporary file for standard output");
  }
  bar.SetWhat("writing " + out);
  bar.Restart();
  try {
    io.SaveToFile(path);
  } catch (const std::exception& e) {
    bar.Done();
    std::fprintf(stderr, "vexora: %s: %s\n", out.c_str(), e.what());
    return 1;
  }
  bar.Done();
  // Saving can also fail by setting the abort flag without throwing, so a normal return is not yet
  // success.
  if (io.Aborting()) {
    std::fprintf(stderr, "vexora: %s: %s\n", out.c_str(), io.LastError().empty() ? "cannot be written" : io.LastError().c_str());
    return 1;
  }
  if (IsStdio(out) && !CopyFileToStdout(path)) {
    std::fprintf(stderr, "vexora: -: cannot write standard output\n");
    return 1;
  }
  return 0;
}

// Parses the whole command line, reads the picture, runs the operations on it in place and saves
// it. Errors in the command line leave as UsageError; failures with files or operations are mostly
// printed here and return 1.
int Run(int argc, char** argv) {
  std::vector<std::string> pos;
  bool select = false;
  int sel[4] = {};
  std::string format;
  for (int i = 1; i < argc; ++i) {
    std::string s = argv[i];
    if (s == "--list") {
      List();
      return 0;
    }
    if (s == "--help" || s == "-h") {
      if (i + 1 < argc) return OpHelp(argv[i + 1]);
      ProcUsageText(stdout);
      return 0;
    }
    if (s == "--select") {
      // Four words must follow, so i + 4 has to be a valid index. They are consumed here, which
      // lets the option stand anywhere, even between operations; it still applies once, before the
      // first operation.
      if (i + 4 >= argc) throw UsageError{"--select needs X1 Y1 X2 Y2"};
      for (int k = 0; k < 4; ++k) sel[k] = ParseInt("--select", TParam{"coordinate", TArg::Int}, argv[++i]);
      select = true;
      continue;
    }
    if (s == "--format") {
      if (i + 1 >= argc) throw UsageError{"--format needs a value"};
      format = Lower(argv[++i]);
      // ".PNG" and "png" both end up as "png"; Save adds the dot itself.
      if (!format.empty() && format[0] == '.') format.erase(0, 1);
      continue;
    }
    // Words with a single dash go through, because "-" stands for a standard stream and "-1" is a
    // valid argument.
    if (s.size() > 1 && s[0] == '-' && s[1] == '-') throw UsageError{"unknown option " + s};
    pos.push_back(s);
  }
  if (pos.size() < 3) throw UsageError{"needs IN, OUT and at least one operation"};
  if (IsStdio(pos[1]) && format.empty()) throw UsageError{"OUT - (standard output) needs --format EXT"};
  // Done before any input is read, so a mistake in the last operation is reported without reading
  // standard input or loading the picture.
  std::vector<TBound> ops = ParseOps(std::vector<std::string>(pos.begin() + 2, pos.end()));

  std::string in = pos[0];
  // Declared ahead of the bitmap and reader so that it is destroyed after them; the stream opened
  // on the file is closed earlier still, at the end of its block.
  struct TRemove {
    std::string p;
    ~TRemove() {
      if (!p.empty()) std::remove(p.c_str());
    }
  } temp;
  if (IsStdio(in)) {
    std::string why;
    in = temp.p = StdinToTempFile(why);
    if (in.empty()) {
      std::fprintf(stderr, "vexora: -: %s\n", why.c_str());
      return 1;
    }
  }
  TBitmap bmp;
  TVexoraIO io;
  io.SetAttachedBitmap(&bmp);
  TProgressBar bar("reading " + pos[0]);
  io.OnProgress = TProgressEvent(&bar, &TProgressBar::OnProgress);
  // Transparency onto white, as convert does by default.
  io.IOParams().FlattenTransparency = true;
  try {
    // Standard input was copied to a temporary file above and is handed over as a stream, so no
    // file name takes part in the reading.
    if (IsStdio(pos[0])) {
      TFileStream fs(in, fmOpenRead);
      io.LoadFromStream(&fs);
    } else {
      io.LoadFromFile(in);
    }
  } catch (const std::exception& e) {
    bar.Done();
    std::fprintf(stderr, "vexora: %s: %s\n", pos[0].c_str(), e.what());
    return 1;
  }
  bar.Done();
  if (io.Aborting() || bmp.Empty()) {
    std::fprintf(stderr, "vexora: %s: %s\n", pos[0].c_str(), io.LastError().empty() ? "cannot be read" : io.LastError().c_str());
    return 1;
  }
  // One-bit pictures keep their depth; any other format becomes 24-bit before the operations run.
  if (bmp.PixelFormat() != pf1bit && bmp.PixelFormat() != pf24bit) bmp.SetPixelFormat(pf24bit);
  TVexoraProc proc;
  // An undo copy costs a whole picture before every operation; only a chain
  // that undoes needs one.
  bool undo = false;
  // Compares the table's name, not the typed word, so "undo" in any case is recognised.
  for (const TBound& b : ops) undo |= std::string(b.def->name) == "Undo";
  proc.SetAutoUndo(undo);
  proc.SetAttachedBitmap(&bmp);
  proc.OnProgress = TProgressEvent(&bar, &TProgressBar::OnProgress);
  // Must be set before the loop: CheckSize, resize and crop use it without a null test.
  gPicture = &bmp;
  if (select) proc.Select(sel[0], sel[1], sel[2], sel[3]);
  // Stops at the first operation that throws. Save comes after the loop, so OUT is not written
  // when one fails.
  for (const TBound& b : ops) {
    bar.SetWhat(b.def->name);
    bar.Restart();
    try {
      b.def->run(proc, b.values);
    } catch (const std::exception& e) {
      bar.Done();
      std::fprintf(stderr, "vexora: proc: %s: %s\n", b.def->name, e.what());
      return 1;
    }
    bar.Done();
  }
  gPicture = nullptr;
  return Save(io, bmp, pos[1], format, bar);
}

}  // namespace

// Returns 0 or 1 as the exit status. UsageError passes through to the caller.
int ProcMain(int argc, char** argv) { return Run(argc, argv); }

}  // namespace vx::tool
