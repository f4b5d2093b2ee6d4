#include "tools/Commands.h"

#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include <vexora/codecs/LzwCoders.h>
#include <vexora/foundation/VxDefs.h>
#include <vexora/codecs/FormatRegistry.h>
#include <vexora/codecs/IOParams.h>
#include <vexora/io/VexoraIO.h>
#include <vexora/platform/core/Streams.h>
#include <vexora/platform/graphics/PixelLimit.h>

namespace vx::tool {

// Videos (tools/AviCommand.cpp).
bool AviIsVideo(const std::string& File);
bool AviIsVideoName(const std::string& File);
int AviInfo(const std::string& File, bool Json, const char* Prefix, const char* Suffix);
bool AviLoadFrame(const std::string& File, int Page, TBitmap& Bitmap, TIOParamsVals& Params, std::string& Why);
bool GifIsAnimationName(const std::string& File);
bool GifLoadComposed(const std::string& File, int Page, TBitmap& Bitmap, TIOParamsVals& Params, std::string& Why);
int AviWriteVideo(const std::string& In, const std::string& Out, const std::vector<std::string>& Sets);

namespace {
const char* kVersion = "0.1.0";

void Usage(FILE* f) {
  std::fprintf(f,
               "usage: vexora info [--json] FILE...\n"
               "       vexora convert IN OUT [--page N] [--keep] [--set FIELD=VALUE]... [--detect]\n"
               "       vexora convert MOVIE.avi FRAME.png --page N\n"
               "       vexora convert ANIM.gif|PAGES.tif OUT.avi [--set AVI_Compressor=uncompressed|rle8|mjpg]\n"
               "       vexora proc IN OUT \"OP ARG...\" [\"OP ARG...\"]... [--select X1 Y1 X2 Y2]\n"
               "       vexora proc --list\n"
               "       vexora view FILE...\n"
               "       vexora formats\n"
               "       vexora testpattern OUT [WIDTHxHEIGHT]\n"
               "       vexora selfcheck\n"
               "       vexora --version\n"
               "\n"
               "convert writes the decoded pixels exactly (24-bit, or 1-bit for a 1-bit picture)\n"
               "unless --keep carries the source's depth and palette settings; --set overrides\n"
               "any parameter field by its name (BMP_Compression=ioBMP_RLE, JPEG_Quality=90 ...).\n"
               "--page N picks the TIFF page, GIF frame, video frame or icon entry (from 0); --detect loads IN\n"
               "by its content instead of its extension.\n"
               "--max-pixels N (before or after the command) sets the largest picture any reader decodes\n"
               "(width x height; default 268435456).\n"
               "Exit status: 0 success, 1 a file could not be read or written, 2 bad command line.\n");
}

struct UsageError {
  std::string msg;
};

// ------------------------------------------------------------------ progress bar

// Drawn on stderr only when it is a terminal, and only once an operation has
// run long enough to be worth watching.
class ProgressBar : public TObject {
 public:
  explicit ProgressBar(const std::string& what) : what_(what), tty_(isatty(2) != 0) { Restart(); }
  ~ProgressBar() override { Done(); }
  void Restart() { start_ = std::chrono::steady_clock::now(); }
  void OnProgress(TObject*, int per) {
    if (!tty_) return;
    if (!shown_ && std::chrono::steady_clock::now() - start_ < std::chrono::milliseconds(300)) return;
    per = per < 0 ? 0 : per > 100 ? 100 : per;
    if (shown_ && per == last_) return;
    shown_ = true;
    last_ = per;
    int filled = per * 30 / 100;
    std::fprintf(stderr, "\r%s [%.*s%*s] %3d%%", what_.c_str(), filled, "##############################", 30 - filled,
                 "", per);
    std::fflush(stderr);
  }
  void Done() {
    if (shown_) std::fprintf(stderr, "\n");
    shown_ = false;
  }
  void SetWhat(const std::string& w) { what_ = w; }

 private:
  std::string what_;
  bool tty_;
  bool shown_ = false;
  int last_ = -1;
  std::chrono::steady_clock::time_point start_;
};

// ------------------------------------------------------------------ IOParams fields by name

int ParseInt(const std::string& field, const std::string& v) {
  char* end = nullptr;
  errno = 0;
  long r = std::strtol(v.c_str(), &end, 0);
  if (v.empty() || *end || errno || r < INT32_MIN || r > INT32_MAX)
    throw UsageError{"--set " + field + ": '" + v + "' is not an integer"};
  return static_cast<int>(r);
}

bool ParseBool(const std::string& field, const std::string& v) {
  if (v == "true" || v == "1" || v == "yes" || v == "True") return true;
  if (v == "false" || v == "0" || v == "no" || v == "False") return false;
  throw UsageError{"--set " + field + ": '" + v + "' is not true or false"};
}

TRGB ParseRGB(const std::string& field, const std::string& v) {
  unsigned r = 0, g = 0, b = 0;
  char tail = 0;
  if (v.size() == 7 && v[0] == '#' && std::sscanf(v.c_str() + 1, "%2x%2x%2x%c", &r, &g, &b, &tail) == 3)
    return CreateRGB(uint8_t(r), uint8_t(g), uint8_t(b));
  if (std::sscanf(v.c_str(), "%u,%u,%u%c", &r, &g, &b, &tail) == 3 && r < 256 && g < 256 && b < 256)
    return CreateRGB(uint8_t(r), uint8_t(g), uint8_t(b));
  throw UsageError{"--set " + field + ": '" + v + "' is not a colour (#RRGGBB or r,g,b)"};
}

template <class E>
E ParseEnum(const std::string& field, const std::string& v, std::initializer_list<const char*> names) {
  int k = 0;
  std::string all;
  for (const char* n : names) {
    if (v == n) return static_cast<E>(k);
    all += (k ? ", " : "") + std::string(n);
    ++k;
  }
  throw UsageError{"--set " + field + ": '" + v + "' is not one of " + all};
}

using Setter = std::function<void(TIOParamsVals&, const std::string&, const std::string&)>;

const std::map<std::string, Setter>& Fields() {
  static const std::map<std::string, Setter> m = [] {
    std::map<std::string, Setter> f;
#define VX_INT(F) f[#F] = [](TIOParamsVals& p, const std::string& n, const std::string& v) { p.F = ParseInt(n, v); };
#define VX_BOOL(F) f[#F] = [](TIOParamsVals& p, const std::string& n, const std::string& v) { p.F = ParseBool(n, v); };
#define VX_STR(F) f[#F] = [](TIOParamsVals& p, const std::string&, const std::string& v) { p.F = v; };
#define VX_RGB(F) f[#F] = [](TIOParamsVals& p, const std::string& n, const std::string& v) { p.F = ParseRGB(n, v); };
#define VX_ENUM(F, T, ...)                                                                   \
  f[#F] = [](TIOParamsVals& p, const std::string& n, const std::string& v) {                 \
    p.F = ParseEnum<T>(n, v, {__VA_ARGS__});                                                  \
  };
    VX_INT(BitsPerSample) VX_INT(SamplesPerPixel) VX_INT(Width) VX_INT(Height) VX_INT(DpiX) VX_INT(DpiY)
    VX_INT(FileType)
    VX_ENUM(TIFF_Compression, TIOTIFFCompression, "ioTIFF_UNCOMPRESSED", "ioTIFF_CCITT1D", "ioTIFF_G3FAX1D",
            "ioTIFF_G3FAX2D", "ioTIFF_G4FAX", "ioTIFF_LZW", "ioTIFF_OLDJPEG", "ioTIFF_JPEG", "ioTIFF_PACKBITS")
    VX_INT(TIFF_ImageIndex)
    VX_ENUM(TIFF_PhotometInterpret, TIOTIFFPhotometInterpret, "ioTIFF_WHITEISZERO", "ioTIFF_BLACKISZERO",
            "ioTIFF_RGB", "ioTIFF_RGBPALETTE", "ioTIFF_TRANSPMASK", "ioTIFF_CMYK", "ioTIFF_YCBCR", "ioTIFF_CIELAB")
    VX_INT(TIFF_PlanarConf) VX_INT(TIFF_XPos) VX_INT(TIFF_YPos)
    VX_STR(TIFF_DocName) VX_STR(TIFF_ImageDescription) VX_STR(TIFF_PageName)
    VX_INT(TIFF_PageNumber) VX_INT(TIFF_PagesCount)
    VX_STR(GIF_Version) VX_INT(GIF_ImageIndex) VX_INT(GIF_XPos) VX_INT(GIF_YPos) VX_INT(GIF_DelayTime)
    VX_BOOL(GIF_FlagTranspColor) VX_RGB(GIF_TranspColor) VX_BOOL(GIF_Interlaced)
    VX_INT(GIF_WinWidth) VX_INT(GIF_WinHeight) VX_RGB(GIF_Background) VX_INT(GIF_Ratio)
    VX_ENUM(JPEG_ColorSpace, TIOJPEGColorspace, "ioJPEG_RGB", "ioJPEG_GRAYLEV", "ioJPEG_YCbCr", "ioJPEG_CMYK",
            "ioJPEG_YCbCrK")
    VX_INT(JPEG_Quality)
    VX_ENUM(JPEG_DCTMethod, TIOJPEGDctMethod, "ioJPEG_ISLOW", "ioJPEG_IFAST", "ioJPEG_FLOAT")
    VX_BOOL(JPEG_OptimalHuffman) VX_INT(JPEG_Smooth) VX_BOOL(JPEG_Progressive)
    VX_ENUM(JPEG_Scale, TIOJPEGScale, "ioJPEG_AUTOCALC", "ioJPEG_FULLSIZE", "ioJPEG_HALF", "ioJPEG_QUARTER",
            "ioJPEG_EIGHTH")
    VX_INT(PCX_Version)
    VX_ENUM(PCX_Compression, TIOPCXCompression, "ioPCX_UNCOMPRESSED", "ioPCX_RLE")
    VX_ENUM(BMP_Version, TIOBMPVersion, "ioBMP_BM", "ioBMP_BM3", "ioBMP_BMOS2V1", "ioBMP_BMOS2V2")
    VX_ENUM(BMP_Compression, TIOBMPCompression, "ioBMP_UNCOMPRESSED", "ioBMP_RLE")
    VX_INT(ICO_ImageIndex) VX_INT(CUR_ImageIndex) VX_INT(CUR_XHotSpot) VX_INT(CUR_YHotSpot)
    VX_BOOL(PNG_Interlaced) VX_RGB(PNG_Background)
    VX_ENUM(PNG_Filter, TIOPNGFilter, "ioPNG_FILTER_NONE", "ioPNG_FILTER_SUB", "ioPNG_FILTER_PAETH")
    VX_INT(PNG_Compression) VX_STR(FileName)
#undef VX_INT
#undef VX_BOOL
#undef VX_STR
#undef VX_RGB
#undef VX_ENUM
    return f;
  }();
  return m;
}

void ApplySet(TIOParamsVals& p, const std::string& assignment) {
  size_t eq = assignment.find('=');
  if (eq == std::string::npos || eq == 0) throw UsageError{"--set needs FIELD=VALUE, got '" + assignment + "'"};
  std::string field = assignment.substr(0, eq), value = assignment.substr(eq + 1);
  auto it = Fields().find(field);
  if (it == Fields().end()) {
    if (field == "ColorMap" || field == "ColorMapCount" || field.find("LZW") != std::string::npos)
      throw UsageError{"--set: field " + field + " cannot be set from the command line"};
    throw UsageError{"--set: no parameter field named " + field};
  }
  it->second(p, field, value);
}

// ------------------------------------------------------------------ info

std::string JsonEscape(const std::string& s) {
  std::string r;
  for (unsigned char c : s) {
    if (c == '"' || c == '\\') {
      r += '\\';
      r += static_cast<char>(c);
    } else if (c < 0x20) {
      char b[8];
      std::snprintf(b, sizeof b, "\\u%04x", c);
      r += b;
    } else {
      r += static_cast<char>(c);
    }
  }
  return r;
}

// The format's compression or variant in words.
std::string Variant(const TIOParamsVals& p) {
  std::string d = p.GetFileTypeStr();
  size_t close = d.find(')');
  std::string tail = close == std::string::npos ? "" : d.substr(close + 1);
  while (!tail.empty() && tail[0] == ' ') tail.erase(0, 1);
  switch (p.FileType) {
    case ioBMP: return tail + (p.BMP_Compression == ioBMP_RLE ? ", RLE" : ", uncompressed");
    case ioPCX:
      return "version " + std::to_string(p.PCX_Version) +
             (p.PCX_Compression == ioPCX_RLE ? ", RLE" : ", uncompressed");
    case ioPNG:
    case ioGIF: return tail.empty() ? "non-interlaced" : "interlaced";
    case ioJPEG: return tail.empty() ? "RGB" : tail;
    default: return tail.empty() ? "-" : tail;
  }
}

std::string FormatName(const TIOParamsVals& p) {
  PVXFileFormatInfo i = VXFileFormatGetInfo(p.FileType);
  return i ? i->FullName : "unknown";
}

bool Multi(int ft) { return ft == ioGIF || ft == ioTIFF || ft == ioICO || ft == ioCUR; }

int Info(const std::vector<std::string>& files, bool json) {
  int status = 0;
  TVexoraIO io;
  if (json && files.size() > 1) std::printf("[\n");
  for (size_t k = 0; k < files.size(); ++k) {
    const std::string& f = files[k];
    if (AviIsVideo(f)) {
      const bool many = files.size() > 1;
      if (AviInfo(f, json, many ? "  " : "", many && k + 1 < files.size() ? "," : "")) status = 1;
      continue;
    }
    io.IOParams().SetDefaultParams();
    if (!FileExists(f)) {
      std::fprintf(stderr, "vexora: %s: cannot open file\n", f.c_str());
      status = 1;
      continue;
    }
    io.ParamsFromFile(f);
    TIOParamsVals& p = io.IOParams();
    if (io.Aborting() || p.FileType == 0) {
      std::string why = io.LastError();
      if (p.FileType == 0)
        why = FindFileFormat(f, false) != 0 ? "content does not match the file name's extension"
                                            : "not a picture file this tool can read";
      std::fprintf(stderr, "vexora: %s: %s\n", f.c_str(), why.empty() ? "cannot be read" : why.c_str());
      status = 1;
      continue;
    }
    if (json) {
      std::printf("%s{\"file\": \"%s\", \"format\": \"%s\", \"FileType\": %d, \"Width\": %d, \"Height\": %d, "
                  "\"BitsPerSample\": %d, \"SamplesPerPixel\": %d, \"DpiX\": %d, \"DpiY\": %d, "
                  "\"compression\": \"%s\", \"palette\": %d",
                  files.size() > 1 ? "  " : "", JsonEscape(f).c_str(), JsonEscape(FormatName(p)).c_str(), p.FileType,
                  p.Width, p.Height, p.BitsPerSample, p.SamplesPerPixel, p.DpiX, p.DpiY,
                  JsonEscape(Variant(p)).c_str(), p.ColorMapCount);
      if (Multi(p.FileType)) std::printf(", \"pages\": %d", io.PageCount());
      if (p.FileType == ioGIF)
        std::printf(", \"frames\": %d", io.PageCount());
      std::printf("}%s\n", files.size() > 1 && k + 1 < files.size() ? "," : "");
    } else {
      std::printf("%s: %s\n", f.c_str(), FormatName(p).c_str());
      std::printf("  FileType %d  Width %d  Height %d  BitsPerSample %d  SamplesPerPixel %d  DpiX %d  DpiY %d\n",
                  p.FileType, p.Width, p.Height, p.BitsPerSample, p.SamplesPerPixel, p.DpiX, p.DpiY);
      std::printf("  compression %s  palette %d", Variant(p).c_str(), p.ColorMapCount);
      if (p.FileType == ioGIF)
        std::printf("  frames %d", io.PageCount());
      else if (Multi(p.FileType))
        std::printf("  pages %d", io.PageCount());
      std::printf("\n");
    }
  }
  if (json && files.size() > 1) std::printf("]\n");
  return status;
}

// ------------------------------------------------------------------ convert

struct ConvertArgs {
  std::string in, out;
  int page = -1;
  bool keep = false;
  bool detect = false;
  std::vector<std::string> sets;
};

int Fail(const std::string& file, const std::string& why) {
  std::fprintf(stderr, "vexora: %s: %s\n", file.c_str(), why.empty() ? "failed" : why.c_str());
  return 1;
}

int Convert(const ConvertArgs& a) {
  if (AviIsVideoName(a.out)) return AviWriteVideo(a.in, a.out, a.sets);
  // Check the assignments before any work is done.
  {
    TIOParamsVals probe;
    for (const auto& s : a.sets) ApplySet(probe, s);
  }
  TBitmap bmp;
  TVexoraIO io;
  io.SetAttachedBitmap(&bmp);
  ProgressBar bar("reading " + a.in);
  io.OnProgress = TProgressEvent(&bar, &ProgressBar::OnProgress);
  TIOParamsVals& p = io.IOParams();
  if (a.page >= 0) {
    p.TIFF_ImageIndex = a.page;
    p.GIF_ImageIndex = a.page;
    p.ICO_ImageIndex = a.page;
    p.CUR_ImageIndex = a.page;
  }
  if (!FileExists(a.in)) return Fail(a.in, "cannot open file");
  try {
    if (AviIsVideo(a.in)) {
      std::string why;
      if (!AviLoadFrame(a.in, a.page, bmp, p, why)) {
        bar.Done();
        return Fail(a.in, why);
      }
    } else if (GifIsAnimationName(a.in) && !a.detect) {
      std::string why;
      if (!GifLoadComposed(a.in, a.page, bmp, p, why)) {
        bar.Done();
        return Fail(a.in, why);
      }
    } else if (a.detect) {
      TFileStream fs(a.in, fmOpenRead);
      io.LoadFromStream(&fs);
    } else {
      io.LoadFromFile(a.in);
    }
  } catch (const std::exception& e) {
    bar.Done();
    return Fail(a.in, e.what());
  }
  bar.Done();
  if (io.Aborting()) return Fail(a.in, io.LastError());
  // Damage the reader got past (a truncated JPEG): the picture is written, the user told.
  if (!io.LastWarning().empty()) std::fprintf(stderr, "vexora: %s: warning: %s\n", a.in.c_str(), io.LastWarning().c_str());
  if (bmp.Empty())
    return Fail(a.in, a.page >= 0 ? "no picture " + std::to_string(a.page) + " in the file" : "no picture decoded");

  if (!a.keep) {
    // The decoded pixels exactly: 1-bit stays 1-bit, everything else 24-bit;
    // the source's format settings do not follow the pixels.
    int dx = p.DpiX, dy = p.DpiY;
    p.SetDefaultParams();
    p.DpiX = dx;
    p.DpiY = dy;
    p.Width = bmp.Width();
    p.Height = bmp.Height();
    bool mono = bmp.PixelFormat() == pf1bit;
    p.BitsPerSample = mono ? 1 : 8;
    p.SamplesPerPixel = mono ? 1 : 3;
  }
  for (const auto& s : a.sets) ApplySet(p, s);

  bar.SetWhat("writing " + a.out);
  bar.Restart();
  try {
    io.SaveToFile(a.out);
  } catch (const std::exception& e) {
    bar.Done();
    return Fail(a.out, e.what());
  }
  bar.Done();
  if (io.Aborting()) {
    // Saves replace the destination only when complete: a failed one left
    // the previous file (or none) in place, and nothing is deleted here.
    std::string why = io.LastError();
    return Fail(a.out, why.empty() ? "cannot be written in this format" : why);
  }
  return 0;
}

// ------------------------------------------------------------------ selfcheck, formats

// Exercises the foundation end to end: a bitmap, a stored parameter record
// read back through a memory stream, the registry.
int SelfCheck() {
  TBitmap bmp(9, 2, pf1bit);
  bool ok = bmp.RowLen() == 4;
  TIOParamsVals a, b;
  a.FileType = ioBMP;
  a.Width = 640;
  a.Height = 480;
  TRGB pal[2] = {CreateRGB(0, 0, 0), CreateRGB(255, 255, 255)};
  a.SetColorMap(pal, 2);
  TMemoryStream ms;
  a.SaveToStream(&ms);
  ms.SetPosition(0);
  ok = b.LoadFromStream(&ms) && ok;
  ok = ok && b.Width == 640 && b.ColorMapCount == 2 && b.ColorMap[1].r == 255;
  ok = ok && vxgFileFormats().size() >= 10;
  std::printf("selfcheck: %s\n", ok ? "ok" : "FAILED");
  return ok ? 0 : 1;
}

// Colour bars over a grey ramp, a fine checkerboard and a colour gradient:
// every channel value, sharp edges and long runs, for codec demos.
void DrawTestPattern(TBitmap& b, int w, int h) {
  b.SetPixelFormat(pf24bit);
  b.SetSize(w, h);
  static const TRGB bars[8] = {CreateRGB(255, 255, 255), CreateRGB(255, 255, 0), CreateRGB(0, 255, 255),
                               CreateRGB(0, 255, 0),     CreateRGB(255, 0, 255), CreateRGB(255, 0, 0),
                               CreateRGB(0, 0, 255),     CreateRGB(0, 0, 0)};
  for (int y = 0; y < h; ++y) {
    auto* row = reinterpret_cast<TRGB*>(b.Scanline(y));
    for (int x = 0; x < w; ++x) {
      TRGB c;
      if (y < h / 2) {
        c = bars[x * 8 / w];
      } else if (y < h * 5 / 8) {
        uint8_t g = static_cast<uint8_t>(x * 255 / (w > 1 ? w - 1 : 1));
        c = CreateRGB(g, g, g);
      } else if (y < h * 6 / 8) {
        c = ((x / 2 + y / 2) & 1) ? bars[0] : bars[7];
      } else {
        c = CreateRGB(static_cast<uint8_t>(x * 255 / (w > 1 ? w - 1 : 1)),
                      static_cast<uint8_t>((y - h * 6 / 8) * 255 / (h - h * 6 / 8 > 1 ? h - h * 6 / 8 - 1 : 1)),
                      static_cast<uint8_t>(255 - x * 255 / (w > 1 ? w - 1 : 1)));
      }
      row[x] = c;
    }
  }
}

int TestPattern(const std::vector<std::string>& args) {
  if (args.empty() || args.size() > 2) throw UsageError{"testpattern: needs OUT [WIDTHxHEIGHT]"};
  int w = 256, h = 192;
  if (args.size() == 2) {
    char tail = 0;
    if (std::sscanf(args[1].c_str(), "%dx%d%c", &w, &h, &tail) != 2 || w < 8 || h < 8 || w > 16384 || h > 16384)
      throw UsageError{"testpattern: size must be WIDTHxHEIGHT, 8 to 16384 each"};
  }
  TBitmap bmp;
  DrawTestPattern(bmp, w, h);
  TVexoraIO io;
  io.SetAttachedBitmap(&bmp);
  io.IOParams().DpiX = io.IOParams().DpiY = 96;
  try {
    io.SaveToFile(args[0]);
  } catch (const std::exception& e) {
    return Fail(args[0], e.what());
  }
  if (io.Aborting()) {
    return Fail(args[0], io.LastError().empty() ? "cannot be written in this format" : io.LastError());
  }
  return 0;
}

int Formats() {
  for (auto* f : vxgFileFormats()) std::printf("%3d  %-28s %s\n", f->FileType, f->FullName.c_str(), f->Extensions.c_str());
  return 0;
}

int Run(int argc, char** argv) {
  std::string cmd = argv[1];
  if (cmd == "--version" || cmd == "version") {
    std::printf("vexora %s\n", kVersion);
    return 0;
  }
  if (cmd == "selfcheck") return SelfCheck();
  if (cmd == "proc") return ProcMain(argc, argv);
  if (cmd == "formats") return Formats();
  if (cmd == "view") return vx::tool::ViewMain(argc - 1, argv + 1);
  if (cmd == "--help" || cmd == "-h" || cmd == "help") {
    Usage(stdout);
    return 0;
  }
  if (cmd == "testpattern") return TestPattern(std::vector<std::string>(argv + 2, argv + argc));
  if (cmd == "info") {
    bool json = false;
    std::vector<std::string> files;
    for (int i = 2; i < argc; ++i) {
      std::string s = argv[i];
      if (s == "--json")
        json = true;
      else if (s.size() > 1 && s[0] == '-')
        throw UsageError{"info: unknown option " + s};
      else
        files.push_back(s);
    }
    if (files.empty()) throw UsageError{"info: no file given"};
    return Info(files, json);
  }
  if (cmd == "convert") {
    ConvertArgs a;
    std::vector<std::string> pos;
    for (int i = 2; i < argc; ++i) {
      std::string s = argv[i];
      auto next = [&]() -> std::string {
        if (i + 1 >= argc) throw UsageError{"convert: " + s + " needs a value"};
        return argv[++i];
      };
      if (s == "--page") {
        std::string v = next();
        a.page = ParseInt("--page", v);
        if (a.page < 0) throw UsageError{"convert: --page must be 0 or more"};
      } else if (s == "--keep") {
        a.keep = true;
      } else if (s == "--detect") {
        a.detect = true;
      } else if (s == "--set") {
        a.sets.push_back(next());
      } else if (s.rfind("--set=", 0) == 0) {
        a.sets.push_back(s.substr(6));
      } else if (s.size() > 1 && s[0] == '-') {
        throw UsageError{"convert: unknown option " + s};
      } else {
        pos.push_back(s);
      }
    }
    if (pos.size() != 2) throw UsageError{"convert: needs IN and OUT"};
    a.in = pos[0];
    a.out = pos[1];
    return Convert(a);
  }
  throw UsageError{"unknown command '" + cmd + "'"};
}
// Removes "--max-pixels N" (or "--max-pixels=N") wherever it stands and sets
// the library's pixel limit; an empty result after a message for a bad value.
std::vector<char*> TakeMaxPixels(int argc, char** argv) {
  std::vector<char*> rest;
  for (int i = 0; i < argc; ++i) {
    std::string s = argv[i];
    std::string v;
    if (i > 0 && s == "--max-pixels") {
      if (i + 1 >= argc) {
        std::fprintf(stderr, "vexora: --max-pixels needs a value\n");
        return {};
      }
      v = argv[++i];
    } else if (i > 0 && s.rfind("--max-pixels=", 0) == 0) {
      v = s.substr(13);
    } else {
      rest.push_back(argv[i]);
      continue;
    }
    char* end = nullptr;
    errno = 0;
    const unsigned long long n = std::strtoull(v.c_str(), &end, 10);
    if (v.empty() || v[0] == '-' || *end || errno || n == 0) {
      std::fprintf(stderr, "vexora: --max-pixels must be a positive number of pixels, not '%s'\n", v.c_str());
      return {};
    }
    VXSetMaxPixels(n);
  }
  rest.push_back(nullptr);  // argv[argc] stays a null pointer
  return rest;
}

}  // namespace

int Main(int argc, char** argv) {
  if (argc < 2) {
    Usage(stderr);
    return 2;
  }
  VXInstallLzwCoders();
  std::vector<char*> args = TakeMaxPixels(argc, argv);
  if (args.empty()) return 2;
  argc = static_cast<int>(args.size()) - 1;
  argv = args.data();
  if (argc < 2) {
    Usage(stderr);
    return 2;
  }
  // A file-size limit then fails the write like a full disk does: the save
  // reports it and removes its temporary file instead of being killed.
  std::signal(SIGXFSZ, SIG_IGN);
  try {
    return Run(argc, argv);
  } catch (const UsageError& e) {
    std::fprintf(stderr, "vexora: %s\n", e.msg.c_str());
    Usage(stderr);
    return 2;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "vexora: %s\n", e.what());
    return 1;
  }
}

}  // namespace vx::tool
