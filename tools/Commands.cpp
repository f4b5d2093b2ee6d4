/*
 * Takes the tool's command line from the raw arguments to an exit status and holds the info,
 * convert, formats, testpattern and selfcheck commands. The global options are stripped first,
 * then the command is looked up in a table and run with the remaining arguments. Bad usage travels
 * as a thrown UsageError and ends in status 2, while file errors are printed where they happen and
 * return 1. Conversion loads one picture into a bitmap that shares a parameter record with the
 * loader and saver, so the order in which that record is filled, reset and overridden matters.
 */
#include <vexora/Version.h>
#include "tools/Commands.h"

#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include <vexora/io/LzwCoders.h>
#include <vexora/foundation/VxDefs.h>
#include <vexora/codecs/FormatRegistry.h>
#include <vexora/codecs/IOParams.h>
#include <vexora/io/VexoraIO.h>
#include <vexora/platform/core/Streams.h>
#include <vexora/platform/graphics/PixelLimit.h>
#include <vexora/proc/Orientation.h>
#include "tools/ToolSupport.h"

namespace vx::tool {

// Videos (tools/AviCommand.cpp).
bool AviIsVideo(const std::string& File);
// These declarations must match the definitions in the video source exactly, since no header is
// shared between the two; a changed parameter list would show up only when linking.
bool AviIsVideoName(const std::string& File);
int AviInfo(const std::string& File, bool Json, const char* Prefix, const char* Suffix);
bool AviLoadFrame(const std::string& File, int Page, TBitmap& Bitmap, TIOParamsVals& Params, std::string& Why);
bool GifIsAnimationName(const std::string& File);
bool GifLoadComposed(const std::string& File, int Page, TBitmap& Bitmap, TIOParamsVals& Params, std::string& Why);
int AviWriteVideo(const std::string& In, const std::string& Out, const std::vector<std::string>& Sets);

namespace {
const char* kVersion = VX_VERSION_STRING;

// The subcommands, in the order `vexora --help` lists them. A new subcommand
// adds one line here (and its entry point in Commands.h). The dispatcher
// answers `vexora NAME --help` with the usage lines and the Help text (none
// when Help is null), unless Help is kOwnHelp: then the subcommand does.
struct TSubcommand {
  const char* Name;
  const char* Usage;  // one line per form, without the leading "vexora "; a line
                      // starting with a blank continues the one before
  const char* Help;   // what follows the usage lines in `vexora NAME --help`
  // Called with the arguments from the command's name on, so argv[0] is the name and the options
  // start at index 1.
  int (*Run)(int argc, char** argv);
};

// A marker that is compared by address and not by its text, so an entry has to point at this very
// array to answer --help itself.
const char kOwnHelp[] = "(the subcommand's own)";

const char* kConvertHelp =
    "Writes the decoded pixels exactly (24-bit, or 1-bit for a 1-bit picture) unless\n"
    "--keep carries the source's depth and palette settings (a picture of at most N\n"
    "colours keeps exactly its colours; a 1-bit picture keeps its two colours).\n"
    "  --set FIELD=VALUE   a parameter field by its name (BMP_Compression=ioBMP_RLE,\n"
    "                      JPEG_Quality=1..100, PNG_Compression=0..9 ...); values out\n"
    "                      of range are refused\n"
    "  --page N            the TIFF page, GIF frame, video frame or icon entry (from 0)\n"
    "  --detect            read IN by its content instead of its extension\n"
    "  --background COLOR  flatten transparency onto COLOR (name, #RRGGBB or r,g,b;\n"
    "                      default white); only GIF to GIF without it keeps its\n"
    "                      transparent entry\n"
    "  --auto-orient       turn the picture upright from its EXIF/TIFF orientation\n"
    "  --format EXT        the output format when OUT is - (standard output)\n"
    "IN may be - for standard input (format from the content). JPEG is written at\n"
    "quality 90 unless --set JPEG_Quality=N says otherwise.\n";

const char* kScanHelp =
    "Scans from a TWAIN source manager (VX_TWAIN_DSM, libtwaindsm.so) or SANE\n"
    "(VX_SCAN_MANAGER=twain|sane|none chooses). One page into OUT (any written format),\n"
    "or with --pages a multi-page TIFF written page by page; Ctrl+C stops and keeps\n"
    "the pages written (exit status 1).\n"
    "  --device NAME        a SANE device name (test:0) or the start of a source's name\n"
    "  --dpi N              resolution   --mode color|gray|lineart   --source flatbed|adf\n"
    "  --area X,Y,W,H       the area in millimetres\n"
    "  --option NAME=VALUE  a device's own option (SANE), e.g. test-picture=Grid\n"
    "  --native             native transfers instead of memory transfers\n"
    "  --list               the sources with their resolutions, modes and area\n";

const char* kInfoHelp =
    "Describes each file; a file that cannot be read gets an error line on stderr and\n"
    "the others are still described (exit status 1 at the end).\n"
    "  --json   one JSON object per line and file, keys in lower case with underscores:\n"
    "           file, format, file_type, width, height, bits_per_sample,\n"
    "           samples_per_pixel, dpi_x, dpi_y, compression, palette, pages, alpha\n"
    "           (none|channel|key: what the file had; pictures are read without it),\n"
    "           orientation (1..8)\n";

// Entries are searched from the top and the first equal name wins, so names must differ. An entry
// whose Help is null still answers --help, with its usage lines only.
const TSubcommand kSubcommands[] = {
    {"info", "info [--json] FILE...", kInfoHelp, InfoMain},
    {"convert",
     "convert IN OUT [--page N] [--keep] [--set FIELD=VALUE]... [--detect] [--background COLOR] [--auto-orient]\n"
     "convert MOVIE.avi FRAME.png --page N\n"
     "convert ANIM.gif|PAGES.tif OUT.avi [--set AVI_Compressor=uncompressed|rle8|mjpg]\n"
     "convert DRAWING.dxf|OBJECTS.vxv OUT [--size WxH] [--over PICTURE]",
     kConvertHelp, ConvertMain},
    {"proc", "proc IN OUT OP [ARG...] [OP [ARG...]]... [--select X1 Y1 X2 Y2]\nproc --list | --help [OP]", kOwnHelp,
     ProcMain},
    {"view", "view [--size WxH] [--zoom N] [--filter NAME] [--origin X,Y] [--select X1 Y1 X2 Y2] [--exit-after MS]\n"
     "     [--thumbs] FILE...\n"
     "view --camera [DEVICE] [--size WxH] [--exit-after MS]", kOwnHelp,
     ViewMain},
    {"hist", "hist IN OUT.png [--kind red|green|blue|gray|all] [--size WxH] [--style bars|lines] [--plain]", kOwnHelp,
     HistMain},
    {"montage", "montage IN... OUT [--grid N] [--size WxH]", kOwnHelp, MontageMain},
    {"draw", "draw IN OUT \"LINE x1 y1 x2 y2 [pen=...]\" \"TEXT x y 'text'\"... [--interactive MODE]\ndraw --list", nullptr, DrawMain},
    {"gallery", "gallery OUT.png\ngallery --show [--exit-after MS] [--print NAME,...]",
     "Draws the form with every standard control: into OUT.png without a window system,\n"
     "or in a real window with --show (--print writes the named controls' texts at exit).\n",
     GalleryMain},
    {"scan",
     "scan OUT [--device NAME] [--dpi N] [--mode color|gray|lineart] [--source flatbed|adf] [--pages N|all] "
     "[--area X,Y,W,H] [--option NAME=VALUE]... [--native]\nscan --list",
     kScanHelp, ScanMain},
    {"form", "form FILE.json [--exit-after MS] | --png OUT.png",
     "Opens the form a description file holds (its components and their properties)\n"
     "in a window, or draws it into OUT.png without a window system.\n",
     FormMain},
    {"capture", "capture [--device DEV | --test] [--size WxH] [--rate N] [--frames N | --seconds S] OUT.avi|OUT.png",
     kOwnHelp, CaptureMain},
    {"formats", "formats", "Lists each format with whether it is read and written, and its extensions.\n",
     FormatsMain},
    {"testpattern", "testpattern OUT [WIDTHxHEIGHT]",
     "Draws colour bars, a grey ramp, a checkerboard and a gradient (default 256x192).\n", TestPatternMain},
    {"selfcheck", "selfcheck", "Checks the library's foundation end to end; prints ok.\n", SelfCheckMain},
};

// Prints the lines of one Usage text. The lead is a reference so that it carries over between
// calls: the first line printed gets "usage: " and the later ones get seven blanks, across all
// commands when the caller keeps the same variable.
void UsageLines(FILE* f, const TSubcommand& c, const char*& lead) {
  const char* u = c.Usage;
  while (*u) {
    const char* nl = std::strchr(u, '\n');
    const int n = nl ? static_cast<int>(nl - u) : static_cast<int>(std::strlen(u));
    // A continuation line is indented by 14 columns, seven for "usage: " and seven for "vexora ",
    // and its own leading blanks come on top of that.
    if (*u == ' ')
      std::fprintf(f, "       %*s%.*s\n", 7, "", n, u);  // under the command's name
    else
      std::fprintf(f, "%svexora %.*s\n", lead, n, u);
    lead = "       ";
    // Steps over the newline if there was one; on the last line it lands on the terminating zero
    // and ends the loop.
    u += n + (nl ? 1 : 0);
  }
}

void Usage(FILE* f) {
  // Shared by all the calls in the loop, so only the very first command is introduced by "usage:
  // ".
  const char* lead = "usage: ";
  for (const TSubcommand& c : kSubcommands) UsageLines(f, c, lead);
  std::fprintf(f,
               "       vexora --version\n"
               "\n"
               "'vexora COMMAND --help' explains one command. Pictures are read without\n"
               "transparency: convert flattens PNG alpha, GIF transparency and icon alpha or\n"
               "masks onto white or --background COLOR; 'vexora info' says what a file had\n"
               "(its alpha field). convert and proc write JPEG at quality 90 unless\n"
               "--set JPEG_Quality=N. - stands for standard input or output.\n"
               "--max-pixels N (before or after the command) sets the largest picture any reader\n"
               "decodes (width x height; default 268435456).\n"
               "--threads N (anywhere) sets the threads the pixel loops use (default: one per core).\n"
               "Exit status: 0 success, 1 a file could not be read or written, 2 bad command line.\n");
}

// Returns a pointer into the static table, valid for the whole run, or null when the name is
// unknown. Names are compared exactly, with case.
const TSubcommand* FindSubcommand(const std::string& name) {
  for (const TSubcommand& c : kSubcommands)
    if (name == c.Name) return &c;
  return nullptr;
}

// ------------------------------------------------------------------ IOParams fields by name

int ParseInt(const std::string& field, const std::string& v) {
  // Base 0 lets strtol read the prefixes of C, so 0x10 is 16 and 010 is 8. It reports overflow
  // only through errno, which is therefore cleared first; the limits of 32 bits are tested as well
  // because long may be wider than int.
  char* end = nullptr;
  errno = 0;
  long r = std::strtol(v.c_str(), &end, 0);
  if (v.empty() || *end || errno || r < INT32_MIN || r > INT32_MAX)
    throw UsageError{field + ": '" + v + "' is not an integer"};
  return static_cast<int>(r);
}

// Both ends belong to the range. Text that is not an integer is already refused by ParseInt, so
// the message here is only about size.
int ParseRange(const std::string& field, const std::string& v, long lo, long hi) {
  const int r = ParseInt(field, v);
  if (r < lo || r > hi)
    throw UsageError{field + ": " + v + " is out of range (" + std::to_string(lo) + " to " + std::to_string(hi) + ")"};
  return r;
}

int ParseOneOf(const std::string& field, const std::string& v, std::initializer_list<int> allowed) {
  const int r = ParseInt(field, v);
  // Collects the permitted values on the way, so that the error can list them all once none has
  // matched.
  std::string all;
  for (int a : allowed) {
    if (r == a) return r;
    all += (all.empty() ? "" : ", ") + std::to_string(a);
  }
  throw UsageError{field + ": " + v + " is not one of " + all};
}

// Accepts just these spellings, case included; "TRUE" or "on" is an error rather than false.
bool ParseBool(const std::string& field, const std::string& v) {
  if (v == "true" || v == "1" || v == "yes" || v == "True") return true;
  if (v == "false" || v == "0" || v == "no" || v == "False") return false;
  throw UsageError{field + ": '" + v + "' is not true or false"};
}

TRGB ParseRGB(const std::string& field, const std::string& v) {
  TRGB c;
  if (ParseColour(v, c)) return c;
  throw UsageError{field + ": '" + v + "' is not a colour (a name, #RRGGBB or r,g,b)"};
}

// The position of the name in the list becomes the enum value, so the names must stand in the
// order of the enum's values, starting at 0 and with no gaps. For TIFF_Compression, "ioTIFF_LZW"
// is the sixth name and yields 5. Leaving a name out would silently shift all the later ones.
template <class E>
E ParseEnum(const std::string& field, const std::string& v, std::initializer_list<const char*> names) {
  int k = 0;
  std::string all;
  for (const char* n : names) {
    if (v == n) return static_cast<E>(k);
    all += (k ? ", " : "") + std::string(n);
    ++k;
  }
  throw UsageError{field + ": '" + v + "' is not one of " + all};
}

using Setter = std::function<void(TIOParamsVals&, const std::string&, const std::string&)>;

// Ranges are those the writers can honour: a value outside them would be
// clamped or misread silently, so it is refused here instead.
const std::map<std::string, Setter>& Fields() {
  // Built on the first call and kept for the rest of the run, so returned iterators and references
  // stay good.
  static const std::map<std::string, Setter> m = [] {
    std::map<std::string, Setter> f;
// The macros use the field's name twice, as text for the key and as a member of the record, so a
// misspelt field does not compile. They are undefined again once the table is filled.
#define VX_INT(F, LO, HI) \
  f[#F] = [](TIOParamsVals& p, const std::string& n, const std::string& v) { p.F = ParseRange(n, v, LO, HI); };
#define VX_ONEOF(F, ...) \
  f[#F] = [](TIOParamsVals& p, const std::string& n, const std::string& v) { p.F = ParseOneOf(n, v, {__VA_ARGS__}); };
#define VX_BOOL(F) f[#F] = [](TIOParamsVals& p, const std::string& n, const std::string& v) { p.F = ParseBool(n, v); };
#define VX_STR(F) f[#F] = [](TIOParamsVals& p, const std::string&, const std::string& v) { p.F = v; };
#define VX_RGB(F) f[#F] = [](TIOParamsVals& p, const std::string& n, const std::string& v) { p.F = ParseRGB(n, v); };
#define VX_ENUM(F, T, ...)                                                                   \
  f[#F] = [](TIOParamsVals& p, const std::string& n, const std::string& v) {                 \
    p.F = ParseEnum<T>(n, v, {__VA_ARGS__});                                                  \
  };
    // The upper limit for TIFF_XPos and TIFF_YPos is kBig / 10000, which is 214748, so a value
    // within it can be multiplied by 10000 and still fit a 32-bit int.
    constexpr long k16 = 65535, kBig = 0x7FFFFFFF;
    VX_ONEOF(BitsPerSample, 1, 4, 5, 8, 16) VX_ONEOF(SamplesPerPixel, 1, 3, 4)
    VX_INT(Width, 0, kBig) VX_INT(Height, 0, kBig) VX_INT(DpiX, 0, k16) VX_INT(DpiY, 0, k16)
    VX_INT(FileType, 0, kBig)
    VX_ENUM(TIFF_Compression, TIOTIFFCompression, "ioTIFF_UNCOMPRESSED", "ioTIFF_CCITT1D", "ioTIFF_G3FAX1D",
            "ioTIFF_G3FAX2D", "ioTIFF_G4FAX", "ioTIFF_LZW", "ioTIFF_OLDJPEG", "ioTIFF_JPEG", "ioTIFF_PACKBITS")
    VX_INT(TIFF_ImageIndex, 0, k16)
    VX_ENUM(TIFF_PhotometInterpret, TIOTIFFPhotometInterpret, "ioTIFF_WHITEISZERO", "ioTIFF_BLACKISZERO",
            "ioTIFF_RGB", "ioTIFF_RGBPALETTE", "ioTIFF_TRANSPMASK", "ioTIFF_CMYK", "ioTIFF_YCBCR", "ioTIFF_CIELAB")
    VX_ONEOF(TIFF_PlanarConf, 1, 2) VX_INT(TIFF_XPos, 0, kBig / 10000) VX_INT(TIFF_YPos, 0, kBig / 10000)
    VX_STR(TIFF_DocName) VX_STR(TIFF_ImageDescription) VX_STR(TIFF_PageName)
    VX_INT(TIFF_PageNumber, 0, k16) VX_INT(TIFF_PagesCount, 0, k16)
    f["GIF_Version"] = [](TIOParamsVals& p, const std::string& n, const std::string& v) {
      // This field is a string with only two permitted values, which neither the free-text macro
      // nor the enum macro covers, so it has a setter of its own.
      if (v != "GIF87a" && v != "GIF89a") throw UsageError{n + ": '" + v + "' is not one of GIF87a, GIF89a"};
      p.GIF_Version = v;
    };
    VX_INT(GIF_ImageIndex, 0, k16) VX_INT(GIF_XPos, 0, k16) VX_INT(GIF_YPos, 0, k16) VX_INT(GIF_DelayTime, 0, k16)
    VX_BOOL(GIF_FlagTranspColor) VX_RGB(GIF_TranspColor) VX_BOOL(GIF_Interlaced)
    VX_INT(GIF_WinWidth, 0, k16) VX_INT(GIF_WinHeight, 0, k16) VX_RGB(GIF_Background) VX_INT(GIF_Ratio, 0, 255)
    VX_ENUM(JPEG_ColorSpace, TIOJPEGColorspace, "ioJPEG_RGB", "ioJPEG_GRAYLEV", "ioJPEG_YCbCr", "ioJPEG_CMYK",
            "ioJPEG_YCbCrK")
    VX_INT(JPEG_Quality, 1, 100)
    VX_ENUM(JPEG_DCTMethod, TIOJPEGDctMethod, "ioJPEG_ISLOW", "ioJPEG_IFAST", "ioJPEG_FLOAT")
    VX_BOOL(JPEG_OptimalHuffman) VX_INT(JPEG_Smooth, 0, 100) VX_BOOL(JPEG_Progressive)
    VX_ENUM(JPEG_Scale, TIOJPEGScale, "ioJPEG_AUTOCALC", "ioJPEG_FULLSIZE", "ioJPEG_HALF", "ioJPEG_QUARTER",
            "ioJPEG_EIGHTH")
    VX_ONEOF(PCX_Version, 0, 2, 3, 4, 5)
    VX_ENUM(PCX_Compression, TIOPCXCompression, "ioPCX_UNCOMPRESSED", "ioPCX_RLE")
    VX_ENUM(BMP_Version, TIOBMPVersion, "ioBMP_BM", "ioBMP_BM3", "ioBMP_BMOS2V1", "ioBMP_BMOS2V2")
    VX_ENUM(BMP_Compression, TIOBMPCompression, "ioBMP_UNCOMPRESSED", "ioBMP_RLE")
    VX_INT(ICO_ImageIndex, 0, k16) VX_INT(CUR_ImageIndex, 0, k16) VX_INT(CUR_XHotSpot, 0, k16)
    VX_INT(CUR_YHotSpot, 0, k16)
    VX_BOOL(PNG_Interlaced) VX_RGB(PNG_Background)
    VX_ENUM(PNG_Filter, TIOPNGFilter, "ioPNG_FILTER_NONE", "ioPNG_FILTER_SUB", "ioPNG_FILTER_PAETH")
    VX_INT(PNG_Compression, 0, 9) VX_STR(FileName)
#undef VX_INT
#undef VX_ONEOF
#undef VX_BOOL
#undef VX_STR
#undef VX_RGB
#undef VX_ENUM
    return f;
  }();
  return m;
}

// Returns the field's name.
std::string ApplySet(TIOParamsVals& p, const std::string& assignment) {
  // Only the first equals sign separates, so a value may contain more of them: TIFF_DocName=a=b
  // sets the name "a=b". An empty value is passed on, and the field's parser decides whether to
  // take it.
  size_t eq = assignment.find('=');
  if (eq == std::string::npos || eq == 0) throw UsageError{"--set needs FIELD=VALUE, got '" + assignment + "'"};
  std::string field = assignment.substr(0, eq), value = assignment.substr(eq + 1);
  auto it = Fields().find(field);
  if (it == Fields().end()) {
    // These fields are named apart so that the user learns that they cannot be set here, instead
    // of being told that they do not exist.
    if (field == "ColorMap" || field == "ColorMapCount" || field.find("LZW") != std::string::npos)
      throw UsageError{"--set: field " + field + " cannot be set from the command line"};
    throw UsageError{"--set: no parameter field named " + field};
  }
  // The name passed along serves the error messages, which then start with "--set" and the field
  // at fault.
  it->second(p, "--set " + field, value);
  return field;
}

// ------------------------------------------------------------------ info

std::string JsonEscape(const std::string& s) {
  std::string r;
  // The unsigned type matters: as signed char, UTF-8 bytes would be negative and fall into the
  // branch for control characters.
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
  // Works on the library's description of the file type: what follows the first closing bracket,
  // without leading blanks, is the variant. If there is no bracket the rest is taken as empty.
  std::string d = p.GetFileTypeStr();
  size_t close = d.find(')');
  std::string tail = close == std::string::npos ? "" : d.substr(close + 1);
  while (!tail.empty() && tail[0] == ' ') tail.erase(0, 1);
  switch (p.FileType) {
    case ioBMP: return tail + (p.BMP_Compression == ioBMP_RLE ? ", RLE" : ", uncompressed");
    case ioPCX:
      return "version " + std::to_string(p.PCX_Version) +
             (p.PCX_Compression == ioPCX_RLE ? ", RLE" : ", uncompressed");
    // For PNG and GIF the text itself does not matter: anything after the bracket counts as
    // interlaced, and nothing as not interlaced.
    case ioPNG:
    case ioGIF: return tail.empty() ? "non-interlaced" : "interlaced";
    case ioJPEG: return tail.empty() ? "RGB" : tail;
    default: return tail.empty() ? "-" : tail;
  }
}

std::string FormatName(const TIOParamsVals& p) {
  // A type with no registry entry gives a null pointer, which is answered with "unknown".
  PVXFileFormatInfo i = VXFileFormatGetInfo(p.FileType);
  return i ? i->FullName : "unknown";
}

const char* AlphaName(TIOAlpha a) {
  switch (a) {
    case ioALPHA_CHANNEL: return "channel";
    case ioALPHA_KEY: return "key";
    default: return "none";
  }
}

// The formats that can hold several pictures in one file; for the others the caller reports one
// page without asking the reader.
bool Multi(int ft) { return ft == ioGIF || ft == ioTIFF || ft == ioICO || ft == ioCUR; }

// Describes the files one after another with a single reader. An error is printed, sets the status
// to 1 and moves on to the next file, so the result is 0 only when every file could be described.
int Info(const std::vector<std::string>& files, bool json) {
  int status = 0;
  TVexoraIO io;
  for (const std::string& name : files) {
    std::string f = name;
    std::string temp;
    if (IsStdio(name)) {
      std::string why;
      // For standard input f is the path of the temporary copy, while name stays "-" for all
      // output. An empty path means that the copy failed and there is nothing to remove.
      temp = f = StdinToTempFile(why);
      if (f.empty()) {
        std::fprintf(stderr, "vexora: -: %s\n", why.c_str());
        status = 1;
        continue;
      }
    }
    // Declared inside the loop so that the temporary copy goes at the end of each pass, including
    // those left by continue. For an ordinary file the path is empty and nothing is deleted.
    struct TRemove {
      std::string path;
      ~TRemove() {
        if (!path.empty()) std::remove(path.c_str());
      }
    } cleanup{temp};
    if (temp.empty() && AviIsVideo(f)) {
      if (AviInfo(f, json, "", "")) status = 1;
      continue;
    }
    // The reader is shared by all the files, so its record is reset here; otherwise values from
    // the previous file could appear in the description of this one.
    io.IOParams().SetDefaultParams();
    if (!FileExists(f)) {
      std::fprintf(stderr, "vexora: %s: cannot open file\n", name.c_str());
      status = 1;
      continue;
    }
    if (!temp.empty()) {
      // Standard input: by its content.
      int ft = FindFileFormat(f, false);
      PVXFileFormatInfo fi = ft ? VXFileFormatGetInfo(ft) : nullptr;
      if (fi) {
        const std::string renamed = temp + "." + VXFileFormatGetExt(ft, 0);
        // The clean-up path has to follow the new name, or the renamed copy would stay behind. If
        // renaming fails, the old name is kept for both reading and removal.
        if (std::rename(temp.c_str(), renamed.c_str()) == 0) cleanup.path = f = renamed;
      }
    }
    io.ParamsFromFile(f);
    TIOParamsVals& p = io.IOParams();
    if (io.Aborting() || p.FileType == 0) {
      std::string why = io.LastError();
      // With no type recorded, the content is examined again to choose the message: a recognised
      // format means that the extension is misleading, and an unrecognised one that this is no
      // picture the tool knows.
      if (p.FileType == 0)
        why = FindFileFormat(f, false) != 0 ? "content does not match the file name's extension"
                                            : "not a picture file this tool can read";
      std::fprintf(stderr, "vexora: %s: %s\n", name.c_str(), why.empty() ? "cannot be read" : why.c_str());
      status = 1;
      continue;
    }
    const int pages = Multi(p.FileType) ? io.PageCount() : 1;
    if (json) {
      std::printf("{\"file\": \"%s\", \"format\": \"%s\", \"file_type\": %d, \"width\": %d, \"height\": %d, "
                  "\"bits_per_sample\": %d, \"samples_per_pixel\": %d, \"dpi_x\": %d, \"dpi_y\": %d, "
                  "\"compression\": \"%s\", \"palette\": %d, \"pages\": %d, \"alpha\": \"%s\", "
                  "\"orientation\": %d}\n",
                  JsonEscape(name).c_str(), JsonEscape(FormatName(p)).c_str(), p.FileType, p.Width, p.Height,
                  p.BitsPerSample, p.SamplesPerPixel, p.DpiX, p.DpiY, JsonEscape(Variant(p)).c_str(), p.ColorMapCount,
                  pages, AlphaName(p.Alpha), p.Orientation);
    } else {
      std::printf("%s: %s\n", name.c_str(), FormatName(p).c_str());
      std::printf("  FileType %d  Width %d  Height %d  BitsPerSample %d  SamplesPerPixel %d  DpiX %d  DpiY %d\n",
                  p.FileType, p.Width, p.Height, p.BitsPerSample, p.SamplesPerPixel, p.DpiX, p.DpiY);
      std::printf("  compression %s  palette %d  pages %d  alpha %s", Variant(p).c_str(), p.ColorMapCount, pages,
                  AlphaName(p.Alpha));
      // The text form mentions the orientation only when it differs from 1, the upright one; the
      // JSON form has it for every picture.
      if (p.Orientation != 1) std::printf("  orientation %d", p.Orientation);
      std::printf("\n");
    }
    // Flushed for each picture, so that with output going to a pipe its lines are not held back
    // behind error messages for later files.
    std::fflush(stdout);
  }
  return status;
}

// ------------------------------------------------------------------ convert

struct ConvertArgs {
  std::string in, out, format;
  // Here -1 means that no page was asked for, which differs from page 0: it leaves the index
  // fields alone and changes the message for an empty result.
  int page = -1;
  bool keep = false;
  bool detect = false;
  bool autoOrient = false;
  bool haveBackground = false;
  TRGB background = CreateRGB(255, 255, 255);
  std::vector<std::string> sets;
};

int Fail(const std::string& file, const std::string& why) {
  std::fprintf(stderr, "vexora: %s: %s\n", file.c_str(), why.empty() ? "failed" : why.c_str());
  return 1;
}

// Removes a temporary file when the command ends, however it ends.
struct TTempFile {
  // Set once the file exists; an empty path means that there is nothing to remove.
  std::string path;
  ~TTempFile() {
    if (!path.empty()) std::remove(path.c_str());
  }
};

// Runs the conversion in a fixed order: check the arguments, load into the bitmap, settle the
// output parameters, save. Bad arguments are thrown as UsageError, while trouble with a file is
// printed and returns 1.
int Convert(const ConvertArgs& a) {
  if (IsStdio(a.out) && a.format.empty()) throw UsageError{"OUT - (standard output) needs --format EXT"};
  const std::string outExt = IsStdio(a.out) ? "." + a.format : LowerExtension(a.out);
  // A video as output is handed over whole, before the settings are checked below, because
  // AVI_Compressor is no field of the parameter record and ApplySet would refuse it.
  if (!IsStdio(a.in) && AviIsVideoName(a.out)) return AviWriteVideo(a.in, a.out, a.sets);
  // Check the assignments before any work is done.
  bool setQuality = false;
  {
    // The settings are tried on a throwaway record, so a wrong one stops the command before
    // standard input is read or a file is touched. The real record gets them just before saving.
    TIOParamsVals probe;
    for (const auto& s : a.sets)
      if (ApplySet(probe, s) == "JPEG_Quality") setQuality = true;
  }
  TTempFile inTemp, outTemp;
  std::string in = a.in;
  if (IsStdio(a.in)) {
    std::string why;
    in = inTemp.path = StdinToTempFile(why);
    if (in.empty()) return Fail("-", why);
  }
  TBitmap bmp;
  TVexoraIO io;
  io.SetAttachedBitmap(&bmp);
  TProgressBar bar("reading " + a.in);
  io.OnProgress = TProgressEvent(&bar, &TProgressBar::OnProgress);
  TIOParamsVals& p = io.IOParams();
  // The input's format is not known yet, so the number goes into the index field of each format
  // that holds several pictures, and the reader uses its own.
  if (a.page >= 0) {
    p.TIFF_ImageIndex = a.page;
    p.GIF_ImageIndex = a.page;
    p.ICO_ImageIndex = a.page;
    p.CUR_ImageIndex = a.page;
  }
  if (!FileExists(in)) return Fail(a.in, "cannot open file");
  // Transparency goes onto the chosen colour, white unless told; only a GIF
  // written as GIF with no colour asked for keeps its transparent entry.
  int inType = 0;
  // A failure here leaves the type at 0 and says nothing, since the load below meets the same
  // trouble and reports it.
  try {
    TFileStream probe(in, fmOpenRead);
    inType = FindStreamFormat(&probe);
  } catch (const std::exception&) {
  }
  // The input is judged by content and the output by extension. A GIF converted to .gif with
  // --background is flattened like everything else.
  const bool keepKey = inType == ioGIF && outExt == ".gif" && !a.haveBackground;
  p.FlattenTransparency = !keepKey;
  p.FlattenColor = a.background;
  try {
    // The order of these cases decides who reads the file: a video found by name or content comes
    // first, then a .gif by name, composed from its frames; with --detect or standard input the
    // content decides, and otherwise the extension.
    if (!IsStdio(a.in) && AviIsVideo(in)) {
      std::string why;
      if (!AviLoadFrame(in, a.page, bmp, p, why)) {
        bar.Done();
        return Fail(a.in, why);
      }
    } else if (!IsStdio(a.in) && GifIsAnimationName(a.in) && !a.detect) {
      std::string why;
      if (!GifLoadComposed(in, a.page, bmp, p, why)) {
        bar.Done();
        return Fail(a.in, why);
      }
    } else if (a.detect || IsStdio(a.in)) {
      TFileStream fs(in, fmOpenRead);
      // A stream has no name to go by, so the loader has to recognise the format from the bytes.
      io.LoadFromStream(&fs);
    } else {
      io.LoadFromFile(in);
    }
  } catch (const std::exception& e) {
    bar.Done();
    return Fail(a.in, e.what());
  }
  bar.Done();
  // Loading can fail without an exception, so the abort flag is tested as well, and before the
  // warning, which is meant for pictures that were decoded.
  if (io.Aborting()) return Fail(a.in, io.LastError());
  // Damage the reader got past (a truncated JPEG): the picture is written, the user told.
  if (!io.LastWarning().empty()) std::fprintf(stderr, "vexora: %s: warning: %s\n", a.in.c_str(), io.LastWarning().c_str());
  // An empty bitmap without an error is reported too; if a page was asked for, its number is given
  // as the likely cause.
  if (bmp.Empty())
    return Fail(a.in, a.page >= 0 ? "no picture " + std::to_string(a.page) + " in the file" : "no picture decoded");

  // The transparency flag and its colour are copied out now because SetDefaultParams below wipes
  // them from the record.
  const bool keepFlag = keepKey && p.GIF_FlagTranspColor;
  const TRGB key = p.GIF_TranspColor;

  const int orientation = p.Orientation;
  if (a.autoOrient && orientation != 1) {
    // A quarter turn swaps the sides, so a picture of 640 by 480 becomes 480 by 640, and the
    // record has to take its size from the bitmap again.
    algo::AutoOrient(&bmp, orientation);
    p.Width = bmp.Width();
    p.Height = bmp.Height();
  }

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
  // Set in either case, because with --keep the source's flag would still be in the record
  // although its transparent pixels have been flattened.
  p.GIF_FlagTranspColor = keepFlag;
  if (keepFlag) p.GIF_TranspColor = key;
  // The library's default JPEG quality is a low 50; the tool writes 90.
  if (!setQuality) p.JPEG_Quality = 90;
  // Applied last so that the user's settings win over the defaults, the carried values and the
  // quality of 90.
  for (const auto& s : a.sets) ApplySet(p, s);

  std::string out = a.out;
  if (IsStdio(a.out)) {
    // The temporary file gets the output extension because the save is told the format only
    // through the file name.
    out = outTemp.path = TempPath(outExt);
    if (out.empty()) return Fail("-", "cannot make a temporary file for standard output");
  }
  bar.SetWhat("writing " + a.out);
  bar.Restart();
  try {
    io.SaveToFile(out);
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
  // The bytes go to standard output only after the save has succeeded, so a failed conversion
  // sends no partial picture down a pipe. The temporary file is removed when the function returns.
  if (IsStdio(a.out) && !CopyFileToStdout(out)) return Fail("-", "cannot write standard output");
  return 0;
}

// ------------------------------------------------------------------ selfcheck, formats

// Exercises the foundation end to end: a bitmap, a stored parameter record
// read back through a memory stream, the registry.
int SelfCheck() {
  TBitmap bmp(9, 2, pf1bit);
  // Nine pixels of one bit need two bytes, and rows are padded to a multiple of four, so the
  // length must be 4.
  bool ok = bmp.RowLen() == 4;
  TIOParamsVals a, b;
  a.FileType = ioBMP;
  a.Width = 640;
  a.Height = 480;
  TRGB pal[2] = {CreateRGB(0, 0, 0), CreateRGB(255, 255, 255)};
  a.SetColorMap(pal, 2);
  TMemoryStream ms;
  a.SaveToStream(&ms);
  // Saving leaves the position at the end of the data, so the stream is rewound before it is read
  // back.
  ms.SetPosition(0);
  // The load stands first so that it runs even if the row check has failed. In the next line the
  // count is tested before ColorMap[1] is read, so a missing colour map is not touched.
  ok = b.LoadFromStream(&ms) && ok;
  ok = ok && b.Width == 640 && b.ColorMapCount == 2 && b.ColorMap[1].r == 255;
  ok = ok && vxgFileFormats().size() >= 10;
  std::printf("selfcheck: %s\n", ok ? "ok" : "FAILED");
  return ok ? 0 : 1;
}

// Colour bars over a grey ramp, a fine checkerboard and a colour gradient:
// every channel value, sharp edges and long runs, for codec demos.
void DrawTestPattern(TBitmap& b, int w, int h) {
  // The rows are written through TRGB pointers of three bytes a pixel, which is right only for the
  // 24-bit format set here.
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
        // Divides the width into eight equal bars: with 256 columns, 0 to 31 take the first and 32
        // to 63 the second. As x stays below w, the index never exceeds 7.
        c = bars[x * 8 / w];
      } else if (y < h * 5 / 8) {
        // Dividing by w - 1 makes the last column reach 255 exactly; the test avoids a division by
        // zero for a width of 1.
        uint8_t g = static_cast<uint8_t>(x * 255 / (w > 1 ? w - 1 : 1));
        c = CreateRGB(g, g, g);
      } else if (y < h * 6 / 8) {
        // Halving both coordinates makes cells of two by two pixels, and the lowest bit of the sum
        // alternates between white and black.
        c = ((x / 2 + y / 2) & 1) ? bars[0] : bars[7];
      } else {
        // Red rises and blue falls from left to right, while green rises from the first row of
        // this band to its last.
        c = CreateRGB(static_cast<uint8_t>(x * 255 / (w > 1 ? w - 1 : 1)),
                      static_cast<uint8_t>((y - h * 6 / 8) * 255 / (h - h * 6 / 8 > 1 ? h - h * 6 / 8 - 1 : 1)),
                      static_cast<uint8_t>(255 - x * 255 / (w > 1 ? w - 1 : 1)));
      }
      row[x] = c;
    }
  }
}

int TestPattern(const std::vector<std::string>& args) {
  if (args.empty() || args.size() > 2) throw UsageError{"needs OUT [WIDTHxHEIGHT]"};
  int w = 256, h = 192;
  if (args.size() == 2) {
    char tail = 0;
    // The extra %c catches trailing text: "640x480" converts two items, but "640x480px" converts
    // three and is refused.
    if (std::sscanf(args[1].c_str(), "%dx%d%c", &w, &h, &tail) != 2 || w < 8 || h < 8 || w > 16384 || h > 16384)
      throw UsageError{"size must be WIDTHxHEIGHT, 8 to 16384 each"};
  }
  TBitmap bmp;
  DrawTestPattern(bmp, w, h);
  TVexoraIO io;
  io.SetAttachedBitmap(&bmp);
  io.IOParams().DpiX = io.IOParams().DpiY = 96;
  io.IOParams().JPEG_Quality = 90;
  try {
    io.SaveToFile(args[0]);
  } catch (const std::exception& e) {
    return Fail(args[0], e.what());
  }
  // A save can also fail without throwing, so the abort flag has to be tested after the call.
  if (io.Aborting()) {
    return Fail(args[0], io.LastError().empty() ? "cannot be written in this format" : io.LastError());
  }
  return 0;
}

// ------------------------------------------------------------------ formats

bool Writable(int ft) { return ft == ioTIFF || ft == ioGIF || ft == ioJPEG || ft == ioPCX || ft == ioBMP || ft == ioPNG; }

int Formats() {
  std::printf("%4s  %-28s %-5s %-6s %s\n", "type", "format", "read", "write", "extensions");
  for (auto* f : vxgFileFormats()) {
    std::string ext;
    for (int k = 0; k < VXFileFormatGetExtCount(f->FileType); ++k) {
      std::string e = VXFileFormatGetExt(f->FileType, k);
      for (char& c : e) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      ext += (k ? " ." : ".") + e;
    }
    // Built-in types lie between ioTIFF and ioEMF and count as readable. A type outside that range
    // can do only what it registered a function for.
    const bool builtIn = f->FileType >= ioTIFF && f->FileType <= ioEMF;
    const bool read = builtIn || f->ReadFunction;
    const bool write = Writable(f->FileType) || (!builtIn && f->WriteFunction);
    std::printf("%4d  %-28s %-5s %-6s %s\n", f->FileType, f->FullName.c_str(), read ? "yes" : "no",
                write ? "yes" : "no", ext.c_str());
  }
  // The registry loop gives no row for video frames, so this one is added by hand, with a dash in
  // place of a type number.
  std::printf("%4s  %-28s %-5s %-6s %s\n", "-", "AVI video (frames)", "yes", "yes", ".avi");
  return 0;
}

}  // namespace

int SelfCheckMain(int, char**) { return SelfCheck(); }

int FormatsMain(int argc, char**) {
  if (argc > 1) throw UsageError{"takes no arguments"};
  return Formats();
}

// Skips argv[0], the command's name, so the vector holds only what the user typed after it.
int TestPatternMain(int argc, char** argv) { return TestPattern(std::vector<std::string>(argv + 1, argv + argc)); }

int InfoMain(int argc, char** argv) {
  bool json = false;
  std::vector<std::string> files;
  for (int i = 1; i < argc; ++i) {
    std::string s = argv[i];
    if (s == "--json")
      json = true;
    else if (s.size() > 1 && s[0] == '-')
      throw UsageError{"unknown option " + s};
    else
      files.push_back(s);
  }
  if (files.empty()) throw UsageError{"no file given"};
  return Info(files, json);
}

int ConvertMain(int argc, char** argv) {
  ConvertArgs a;
  std::vector<std::string> pos;
  for (int i = 1; i < argc; ++i) {
    std::string s = argv[i];
    // Returns the following argument and advances the loop index, so the value is not looked at as
    // an option; this is how a value may itself begin with a dash.
    auto next = [&]() -> std::string {
      if (i + 1 >= argc) throw UsageError{s + " needs a value"};
      return argv[++i];
    };
    if (s == "--page") {
      std::string v = next();
      a.page = ParseInt("--page", v);
      // Negative numbers are refused because -1 is used inside to say that no page was given.
      if (a.page < 0) throw UsageError{"--page must be 0 or more"};
    } else if (s == "--keep") {
      a.keep = true;
    } else if (s == "--detect") {
      a.detect = true;
    } else if (s == "--auto-orient") {
      a.autoOrient = true;
    } else if (s == "--background") {
      a.background = ParseRGB("--background", next());
      a.haveBackground = true;
    } else if (s == "--format") {
      std::string v = next();
      // Case and a leading dot do not matter: ".PNG" becomes "png". The stored form has no dot, as
      // Convert puts one in front.
      for (char& c : v) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      if (!v.empty() && v[0] == '.') v.erase(0, 1);
      PVXFileFormatInfo fi = VXFileFormatGetInfo2(v);
      if (!fi || !Writable(fi->FileType)) throw UsageError{"--format: '" + v + "' is not a format the tool writes"};
      a.format = v;
    } else if (s == "--set") {
      a.sets.push_back(next());
    } else if (s.rfind("--set=", 0) == 0) {
      // Six is the length of "--set=", so what is left is the FIELD=VALUE text. It is only
      // collected here; Convert checks it.
      a.sets.push_back(s.substr(6));
    } else if (s.size() > 1 && s[0] == '-') {
      throw UsageError{"unknown option " + s};
    } else {
      pos.push_back(s);
    }
  }
  if (pos.size() != 2) throw UsageError{"needs IN and OUT"};
  a.in = pos[0];
  a.out = pos[1];
  return Convert(a);
}

namespace {

// Starts at 2 because argv[1] is the command itself. A request for help counts wherever it stands,
// even after arguments that would be wrong.
bool AsksForHelp(int argc, char** argv) {
  for (int i = 2; i < argc; ++i)
    if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) return true;
  return false;
}

// Runs the command and returns its exit status. The name goes back through cmd so that the caller
// can put it into the message when a UsageError is thrown.
int Run(int argc, char** argv, std::string& cmd) {
  cmd = argv[1];
  if (cmd == "--version" || cmd == "version") {
    std::printf("vexora %s\n", kVersion);
    return 0;
  }
  if (cmd == "--help" || cmd == "-h" || cmd == "help") {
    Usage(stdout);
    return 0;
  }
  // VectMain is asked first and may claim the command line; only if it returns false does the
  // table decide.
  if (int rc = 0; VectMain(argc, argv, rc)) return rc;
  const TSubcommand* c = FindSubcommand(cmd);
  if (!c) {
    std::string known = cmd;
    // Clearing the name makes the message point to the general help, since there is no help page
    // for a command that does not exist.
    cmd.clear();
    throw UsageError{"unknown command '" + known + "'"};
  }
  // The help text is found by the pointer. Commands with the marker get their arguments untouched,
  // and the others never see --help.
  if (c->Help != kOwnHelp && AsksForHelp(argc, argv)) {
    const char* lead = "usage: ";
    UsageLines(stdout, *c, lead);
    if (c->Help) std::printf("\n%s", c->Help);
    return 0;
  }
  // Shifts the arguments by one so that the command sees its own name as argv[0].
  return c->Run(argc - 1, argv + 1);
}
// Removes "--max-pixels N" (or "--max-pixels=N") wherever it stands and sets
// the library's pixel limit; an empty result after a message for a bad value.
std::vector<char*> TakeMaxPixels(int argc, char** argv) {
  // On success this holds at least the closing null pointer, so an empty vector can stand for an
  // error that has already been reported.
  std::vector<char*> rest;
  for (int i = 0; i < argc; ++i) {
    std::string s = argv[i];
    std::string v;
    // Index 0 is the program's own name and is kept as it is. If the option is given more than
    // once, each value is set in turn and the last one holds.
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
    // strtoull takes a minus sign and wraps the number round to a huge one, so a leading minus is
    // refused here. Overflow shows only in errno, and 0 would allow no picture at all.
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

// Returns the exit status of the whole tool: 2 for a bad command line, 1 for an exception that no
// command dealt with, otherwise what the command returned.
int Main(int argc, char** argv) {
  if (argc < 2) {
    Usage(stderr);
    return 2;
  }
  VXInstallLzwCoders();
  std::vector<char*> args = TakeMaxPixels(argc, argv);
  // The size includes the closing null pointer, hence the minus one. TakeThreads works like the
  // function before it, with an empty result meaning that the message is already out.
  if (!args.empty()) args = TakeThreads(static_cast<int>(args.size()) - 1, args.data());
  if (args.empty()) return 2;
  argc = static_cast<int>(args.size()) - 1;
  // From here argv points into the vector, so args has to stay alive and unchanged until the
  // command is done.
  argv = args.data();
  // Tested again because the removed options may have been all there was, as in "vexora
  // --max-pixels 1000".
  if (argc < 2) {
    Usage(stderr);
    return 2;
  }
  // A file-size limit then fails the write like a full disk does: the save
  // reports it and removes its temporary file instead of being killed.
  std::signal(SIGXFSZ, SIG_IGN);
  // Declared outside the try block so that the handler can still read which command was running.
  // It is empty when the command was unknown.
  std::string cmd;
  try {
    return Run(argc, argv, cmd);
  } catch (const UsageError& e) {
    // The one line at fault, not the whole usage.
    if (cmd.empty())
      std::fprintf(stderr, "vexora: %s (try 'vexora --help')\n", e.msg.c_str());
    else
      std::fprintf(stderr, "vexora %s: %s (try 'vexora %s --help')\n", cmd.c_str(), e.msg.c_str(), cmd.c_str());
    return 2;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "vexora: %s\n", e.what());
    return 1;
  }
}

}  // namespace vx::tool
