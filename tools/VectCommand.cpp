// vexora info and convert for vector files: VXV object blocks and DXF
// drawings. Converting draws the objects onto a picture (a VXV block over
// --over PICTURE, or white) and saves it in any format the tool writes.
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include <vexora/io/VexoraIO.h>
#include <vexora/platform/core/Streams.h>
#include <vexora/platform/ui/Backend.h>
#include <vexora/vect/DxfImport.h>
#include <vexora/vect/VexoraVect.h>
#include <vexora/vect/VxvStream.h>
#include "tools/Commands.h"

namespace vx::tool {

namespace {

std::string Lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}
// Only s is lowered, so e must already be in lower case. "PLAN.DXF" then matches ".dxf".
bool EndsWith(const std::string& s, const char* e) {
  std::string l = Lower(s), x = e;
  return l.size() >= x.size() && l.compare(l.size() - x.size(), x.size(), x) == 0;
}
bool IsVxv(const std::string& f) { return EndsWith(f, ".vxv"); }
bool IsDxf(const std::string& f) { return EndsWith(f, ".dxf"); }

// Indexed by the Kind of an object record, so the order has to follow the vxk constants and the
// length has to cover kVXVKindCount.
const char* const kKindNames[] = {"frame", "line", "box", "ellipse", "arc", "bitmap", "text"};

// Makes a JSON string: quotes and backslashes get a backslash, and control characters are dropped
// instead of escaped. The unsigned cast lets UTF-8 bytes through, which would be negative, and so
// below 32, where char is signed.
std::string Quote(const std::string& s) {
  std::string o = "\"";
  for (char c : s) {
    if (c == '"' || c == '\\') o += '\\';
    if (static_cast<unsigned char>(c) < 32) continue;
    o += c;
  }
  return o + "\"";
}

std::string ReadAll(const std::string& file) {
  TFileStream f(file, fmOpenRead);
  int64_t n = f.Size();
  // Limits a text to 2 GiB before memory is taken for it, and also stops a negative size from
  // turning into a huge size_t.
  if (n < 0 || n > (int64_t(1) << 31)) throw std::runtime_error(file + ": too large");
  std::string t(static_cast<size_t>(n), '\0');
  f.ReadBuffer(t.data(), n);
  return t;
}

int InfoVxv(const std::string& file, bool json) {
  TFileStream f(file, fmOpenRead);
  TVXVBlock b;
  algo::ReadVXVBlock(&f, b);
  int kinds[kVXVKindCount] = {};
  int64_t r = 0, bt = 0;
  for (const auto& o : b.Objects) {
    ++kinds[o.Record.Kind];
    // Frames are counted but do not widen the extents. Corners may come in either order, so the
    // larger one is used, plus 1 because it is itself a covered pixel: a corner at 99 gives 100.
    // Widening to 64 bits before the addition avoids overflow at the largest int.
    if (o.Record.Kind == vxkFRAME) continue;
    r = std::max<int64_t>(r, int64_t(std::max(o.Record.X1, o.Record.X2)) + 1);
    bt = std::max<int64_t>(bt, int64_t(std::max(o.Record.Y1, o.Record.Y2)) + 1);
  }
  int pictures = 0;
  for (const auto& s : b.Slots) pictures += s.Bitmap ? 1 : 0;
  std::ostringstream os;
  if (json) {
    os << "{\"file\":" << Quote(file) << ",\"format\":\"VXV\",\"version\":" << b.Version
       << ",\"objects\":" << b.Objects.size() << ",\"kinds\":{";
    bool first = true;
    // Kinds that do not occur are left out. The comma operator keeps "first = false" inside the
    // if, so a skipped kind does not cause a leading comma.
    for (int k = 0; k < kVXVKindCount; ++k)
      if (kinds[k]) os << (first ? "" : ",") << "\"" << kKindNames[k] << "\":" << kinds[k], first = false;
    os << "},\"bitmaps\":" << pictures << ",\"extents\":[0,0," << r << "," << bt << "],\"scale\":" << b.Scale << "}";
  } else {
    os << file << ": VXV" << b.Version << ", " << b.Objects.size() << " objects (";
    bool first = true;
    for (int k = 0; k < kVXVKindCount; ++k)
      if (kinds[k]) os << (first ? "" : ", ") << kKindNames[k] << " " << kinds[k], first = false;
    os << "), " << pictures << " bitmaps, extents 0,0-" << r << "," << bt << ", scale " << b.Scale;
  }
  std::printf("%s\n", os.str().c_str());
  return 0;
}

int InfoDxf(const std::string& file, bool json) {
  TDXFImport d;
  TVXVObject t;
  // The import runs just for the statistics it leaves in d; the converted object t is thrown away.
  algo::ImportDXFText(ReadAll(file), 1000, 1000, t, d);
  const char* from = d.ExtentsFromEntities ? "entities" : d.HasExtents ? "header" : "none";
  int n = d.Lines + d.Circles + d.Arcs + d.Polylines;
  std::ostringstream os;
  if (json) {
    os << "{\"file\":" << Quote(file) << ",\"format\":\"DXF\",\"entities\":" << n << ",\"kinds\":{\"LINE\":" << d.Lines
       << ",\"CIRCLE\":" << d.Circles << ",\"ARC\":" << d.Arcs << ",\"POLYLINE\":" << d.Polylines
       << "},\"skipped\":" << d.Skipped << ",\"extents\":[" << d.MinX << "," << d.MinY << "," << d.MaxX << ","
       << d.MaxY << "],\"extents_from\":\"" << from << "\"}";
  } else {
    os << file << ": DXF, " << n << " entities (LINE " << d.Lines << ", CIRCLE " << d.Circles << ", ARC " << d.Arcs
       << ", polylines " << d.Polylines << ")";
    if (d.Skipped) os << ", " << d.Skipped << " incomplete skipped";
    os << ", extents " << d.MinX << "," << d.MinY << " - " << d.MaxX << "," << d.MaxY << " (" << from << ")";
    if (!d.ConversionError.empty()) os << ", stops at " << d.ConversionError;
  }
  std::printf("%s\n", os.str().c_str());
  // A drawing that stops part way still gets its line of output, but the status is 1 so that a
  // script can tell.
  return d.ConversionError.empty() ? 0 : 1;
}

struct TSize2 {
  int W = 0, H = 0;
};

// The order differs by format. A DXF drawing is imported onto a picture that already has its size,
// while a VXV block is loaded first because the default size comes from its objects. With a
// background, the picture's own size is used and size is ignored. Failures leave as exceptions for
// VectMain to report.
int Convert(const std::vector<std::string>& pos, TSize2 size, const std::string& background) {
  if (!SelectBackend("headless")) throw std::runtime_error("no window system");
  const std::string &in = pos[0], &out = pos[1];
  TVexoraVect v(nullptr);
  TBitmap* b = v.Bitmap();
  b->SetPixelFormat(pf24bit);
  if (!background.empty()) {
    TVexoraIO io;
    io.SetAttachedBitmap(b);
    io.LoadFromFile(background);
    if (io.Aborting() || b->Empty()) throw std::runtime_error(background + ": cannot be read");
    // Loading can leave the bitmap in the file's own format, so it is brought back to the 24 bits
    // set above.
    if (b->PixelFormat() != pf24bit) b->SetPixelFormat(pf24bit);
  }
  if (IsDxf(in)) {
    if (background.empty()) {
      b->SetSize(size.W ? size.W : 800, size.H ? size.H : 600);
      b->Fill(clWhite);
    }
    v.Update();
    v.ImportDXF(in);
  } else {
    v.LoadFromFileVXV(in);
    if (background.empty()) {
      TRect e = v.GetObjectsExtents();
      // The extents are clamped to the range that --size accepts: a right edge of 0 gives a width
      // of 1, and 20000 gives 16384. A zero in size means that it was not given.
      b->SetSize(size.W ? size.W : std::clamp(e.Right, 1, 16384), size.H ? size.H : std::clamp(e.Bottom, 1, 16384));
      b->Fill(clWhite);
    }
  }
  v.Update();
  // The objects are kept apart from the bitmap until this call draws them into it. SaveToFile
  // writes the bitmap alone, so without this step they would be missing from the output.
  v.CopyObjectsToBack();
  TVexoraIO io;
  io.SetAttachedBitmap(v.Bitmap());
  io.SaveToFile(out);
  if (io.Aborting()) throw std::runtime_error(out + ": cannot be written");
  return 0;
}

}  // namespace

// Returns true when the command was handled here, with the exit code in Status. False leaves the
// arguments to the caller, as for another command, an unknown option, or a list that mixes a VXV
// file with a PNG.
bool VectMain(int argc, char** argv, int& Status) {
  if (argc < 2) return false;
  std::string cmd = argv[1];
  std::vector<std::string> pos;
  bool json = false;
  TSize2 size;
  std::string background;
  for (int i = 2; i < argc; ++i) {
    std::string s = argv[i];
    if (s == "--json") json = true;
    else if ((s == "--size" || s == "--over") && i + 1 < argc) {
      std::string val = argv[++i];
      if (s == "--over") {
        background = val;
        continue;
      }
      char tail;
      // The extra %c catches trailing text: "800x600" fills two fields, "800x600px" three and is
      // refused.
      if (std::sscanf(val.c_str(), "%dx%d%c", &size.W, &size.H, &tail) != 2 || size.W < 1 || size.H < 1 ||
          size.W > 16384 || size.H > 16384) {
        std::fprintf(stderr, "vexora %s: --size must be WIDTHxHEIGHT, 1 to 16384 each\n", cmd.c_str());
        Status = 2;
        return true;
      }
    } else if (s.size() > 1 && s[0] == '-') {
      pos.push_back(s);  // an option of the picture commands: not ours
      return false;
    } else {
      pos.push_back(s);
    }
  }
  try {
    if (cmd == "info") {
      if (pos.empty() || !std::all_of(pos.begin(), pos.end(), [](auto& f) { return IsVxv(f) || IsDxf(f); }))
        return false;
      Status = 0;
      // Keeps the worst status, so an incomplete drawing early in the list is not hidden by a good
      // one after it. An exception, however, ends the list.
      for (const auto& f : pos) Status = std::max(Status, IsVxv(f) ? InfoVxv(f, json) : InfoDxf(f, json));
      return true;
    }
    if (cmd == "convert") {
      if (pos.size() != 2 || !(IsVxv(pos[0]) || IsDxf(pos[0]))) return false;
      Status = Convert(pos, size, background);
      return true;
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "vexora %s: %s\n", cmd.c_str(), e.what());
    Status = 1;
    return true;
  }
  return false;
}

}  // namespace vx::tool
