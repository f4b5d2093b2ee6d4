// vexora proc: runs processing-component operations on a picture file, by
// their method names and arguments, in order, optionally within a selection.
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <vexora/io/VexoraIO.h>
#include "tools/Commands.h"
#include <vexora/platform/core/Streams.h>
#include <vexora/proc/VexoraProc.h>

namespace vx::tool {

namespace {

struct ProcUsage {
  std::string msg;
};

enum class TArg { Int, Real, Bool, Colour, Text, File, Filter, Preset, Resample, Flip };

struct TParam {
  const char* name;
  TArg type;
};

// Values of one parsed operation, in parameter order.
struct TValues {
  std::vector<int> i;
  std::vector<double> d;
  std::vector<bool> b;
  std::vector<TRGB> c;
  std::vector<std::string> s;
};

struct TOpDef {
  const char* name;
  std::vector<TParam> params;
  std::function<void(TVexoraProc&, const TValues&)> run;
  const char* what;
};

const char* kFilters[] = {"rfNone", "rfTriangle", "rfHermite", "rfBell", "rfBSpline", "rfLanczos3", "rfMitchell"};
const char* kPresets[] = {"fpNone", "fpBlur", "fpEdge", "fpEmboss", "fpHighPass1", "fpHighPass2", "fpHighPass3",
                          "LowPass1", "LowPass2"};
const char* kFlips[] = {"fdHorizontal", "fdVertical"};

std::unique_ptr<TBitmap> LoadPicture(const std::string& file) {
  auto b = std::make_unique<TBitmap>();
  TVexoraIO io;
  io.SetAttachedBitmap(b.get());
  io.LoadFromFile(file);
  if (io.Aborting() || b->Empty()) throw std::runtime_error(file + ": " + (io.LastError().empty() ? "cannot be read" : io.LastError()));
  if (b->PixelFormat() != pf24bit) b->SetPixelFormat(pf24bit);
  return b;
}

const std::vector<TOpDef>& Ops() {
  using P = TVexoraProc;
  using V = TValues;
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
       [](P& p, const V& v) { p.Resample(v.i[0], v.i[1], static_cast<TResampleFilter>(v.i[2])); },
       "a negative side keeps the aspect ratio; rfNone rfTriangle rfHermite rfBell rfBSpline rfLanczos3 rfMitchell"},
      {"ImageResize", {{"width", TArg::Int}, {"height", TArg::Int}}, [](P& p, const V& v) { p.ImageResize(v.i[0], v.i[1]); },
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
      {"CropSel", {}, [](P& p, const V&) { p.CropSel(); }, ""},
      {"Undo", {}, [](P& p, const V&) { p.Undo(); }, "back to before the previous operation"},
  };
  return ops;
}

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
  }
  return "";
}

int ParseInt(const std::string& op, const TParam& p, const std::string& s) {
  char* end = nullptr;
  long v = std::strtol(s.c_str(), &end, 10);
  if (s.empty() || *end || v < -1000000000L || v > 1000000000L)
    throw ProcUsage{op + ": " + p.name + " must be an integer, got '" + s + "'"};
  return static_cast<int>(v);
}

TRGB ParseColour(const std::string& op, const TParam& p, const std::string& s) {
  int r, g, b;
  char tail;
  if (s.size() == 7 && s[0] == '#' && std::sscanf(s.c_str() + 1, "%2x%2x%2x%c", &r, &g, &b, &tail) == 3)
    return CreateRGB(static_cast<uint8_t>(r), static_cast<uint8_t>(g), static_cast<uint8_t>(b));
  if (std::sscanf(s.c_str(), "%d,%d,%d%c", &r, &g, &b, &tail) == 3 && r >= 0 && r <= 255 && g >= 0 && g <= 255 &&
      b >= 0 && b <= 255)
    return CreateRGB(static_cast<uint8_t>(r), static_cast<uint8_t>(g), static_cast<uint8_t>(b));
  throw ProcUsage{op + ": " + p.name + " must be a colour (r,g,b or #RRGGBB), got '" + s + "'"};
}

template <size_t N>
int ParseEnum(const std::string& op, const TParam& p, const std::string& s, const char* const (&names)[N]) {
  for (size_t k = 0; k < N; ++k)
    if (s == names[k]) return static_cast<int>(k);
  std::string all;
  for (const char* n : names) all += std::string(all.empty() ? "" : " ") + n;
  throw ProcUsage{op + ": " + p.name + " must be one of " + all + ", got '" + s + "'"};
}

struct TBound {
  const TOpDef* def;
  TValues values;
};

TBound Parse(const std::string& text) {
  std::istringstream in(text);
  std::string name;
  in >> name;
  const TOpDef* def = nullptr;
  for (const TOpDef& d : Ops())
    if (name == d.name) def = &d;
  if (!def) throw ProcUsage{"unknown operation '" + name + "' (vexora proc --list shows them)"};
  std::vector<std::string> args;
  std::string a;
  // A text argument takes the rest of the operation string.
  if (!def->params.empty() && def->params.back().type == TArg::Text) {
    for (size_t k = 0; k + 1 < def->params.size() && in >> a;) args.push_back(a), ++k;
    std::string rest;
    std::getline(in, rest);
    size_t f = rest.find_first_not_of(' ');
    if (f != std::string::npos) args.push_back(rest.substr(f));
  } else {
    while (in >> a) args.push_back(a);
  }
  if (args.size() != def->params.size())
    throw ProcUsage{name + ": needs " + std::to_string(def->params.size()) + " argument(s), got " + std::to_string(args.size())};
  TBound b{def, {}};
  for (size_t k = 0; k < args.size(); ++k) {
    const TParam& p = def->params[k];
    const std::string& s = args[k];
    switch (p.type) {
      case TArg::Int: b.values.i.push_back(ParseInt(name, p, s)); break;
      case TArg::Real: {
        char* end = nullptr;
        double v = std::strtod(s.c_str(), &end);
        if (s.empty() || *end) throw ProcUsage{name + ": " + p.name + " must be a number, got '" + s + "'"};
        b.values.d.push_back(v);
        break;
      }
      case TArg::Bool:
        if (s == "true" || s == "True") b.values.b.push_back(true);
        else if (s == "false" || s == "False") b.values.b.push_back(false);
        else throw ProcUsage{name + ": " + p.name + " must be true or false, got '" + s + "'"};
        break;
      case TArg::Colour: b.values.c.push_back(ParseColour(name, p, s)); break;
      case TArg::Text:
      case TArg::File:
      case TArg::Filter: b.values.s.push_back(s); break;
      case TArg::Flip: b.values.i.push_back(ParseEnum(name, p, s, kFlips)); break;
      case TArg::Preset: b.values.i.push_back(ParseEnum(name, p, s, kPresets)); break;
      case TArg::Resample: b.values.i.push_back(ParseEnum(name, p, s, kFilters)); break;
    }
  }
  return b;
}

void List() {
  for (const TOpDef& d : Ops()) {
    std::string line = d.name;
    for (const TParam& p : d.params) line += std::string(" ") + p.name + ":" + TypeName(p.type);
    if (*d.what) std::printf("%-60s %s\n", line.c_str(), d.what);
    else std::printf("%s\n", line.c_str());
  }
}

void ProcUsageText(FILE* f) {
  std::fprintf(f,
               "usage: vexora proc IN OUT \"OP ARG...\" [\"OP ARG...\"]... [--select X1 Y1 X2 Y2]\n"
               "       vexora proc --list\n"
               "Operations run in order, restricted to the selection when given (inclusive\n"
               "bitmap coordinates). Exit status: 0 success, 1 a file could not be read or\n"
               "written, 2 bad command line.\n");
}

int Run(int argc, char** argv) {
  std::vector<std::string> pos;
  bool select = false;
  int sel[4] = {};
  for (int i = 1; i < argc; ++i) {
    std::string s = argv[i];
    if (s == "--list") {
      List();
      return 0;
    }
    if (s == "--help" || s == "-h") {
      ProcUsageText(stdout);
      return 0;
    }
    if (s == "--select") {
      if (i + 4 >= argc) throw ProcUsage{"--select needs X1 Y1 X2 Y2"};
      for (int k = 0; k < 4; ++k) sel[k] = ParseInt("--select", TParam{"coordinate", TArg::Int}, argv[++i]);
      select = true;
      continue;
    }
    if (s.size() > 1 && s[0] == '-' && s[1] == '-') throw ProcUsage{"unknown option " + s};
    pos.push_back(s);
  }
  if (pos.size() < 3) throw ProcUsage{"needs IN, OUT and at least one operation"};
  std::vector<TBound> ops;
  for (size_t k = 2; k < pos.size(); ++k) ops.push_back(Parse(pos[k]));

  TBitmap bmp;
  TVexoraIO io;
  io.SetAttachedBitmap(&bmp);
  try {
    io.LoadFromFile(pos[0]);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "vexora: %s: %s\n", pos[0].c_str(), e.what());
    return 1;
  }
  if (io.Aborting() || bmp.Empty()) {
    std::fprintf(stderr, "vexora: %s: %s\n", pos[0].c_str(), io.LastError().empty() ? "cannot be read" : io.LastError().c_str());
    return 1;
  }
  if (bmp.PixelFormat() != pf1bit && bmp.PixelFormat() != pf24bit) bmp.SetPixelFormat(pf24bit);
  TVexoraProc proc;
  proc.SetAttachedBitmap(&bmp);
  if (select) proc.Select(sel[0], sel[1], sel[2], sel[3]);
  for (const TBound& b : ops) {
    try {
      b.def->run(proc, b.values);
    } catch (const std::exception& e) {
      std::fprintf(stderr, "vexora: proc: %s: %s\n", b.def->name, e.what());
      return 1;
    }
  }
  io.SetAttachedBitmap(&bmp);
  io.IOParams().SetDefaultParams();
  io.IOParams().Width = bmp.Width();
  io.IOParams().Height = bmp.Height();
  bool mono = bmp.PixelFormat() == pf1bit;
  io.IOParams().BitsPerSample = mono ? 1 : 8;
  io.IOParams().SamplesPerPixel = mono ? 1 : 3;
  io.SetAborting(false);
  try {
    io.SaveToFile(pos[1]);
  } catch (const std::exception& e) {
    std::remove(pos[1].c_str());
    std::fprintf(stderr, "vexora: %s: %s\n", pos[1].c_str(), e.what());
    return 1;
  }
  if (io.Aborting()) {
    std::remove(pos[1].c_str());
    std::fprintf(stderr, "vexora: %s: %s\n", pos[1].c_str(), io.LastError().empty() ? "cannot be written" : io.LastError().c_str());
    return 1;
  }
  return 0;
}

}  // namespace

int ProcMain(int argc, char** argv) {
  try {
    return Run(argc, argv);
  } catch (const ProcUsage& e) {
    std::fprintf(stderr, "vexora: proc: %s\n", e.msg.c_str());
    ProcUsageText(stderr);
    return 2;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "vexora: proc: %s\n", e.what());
    return 1;
  }
}

}  // namespace vx::tool
