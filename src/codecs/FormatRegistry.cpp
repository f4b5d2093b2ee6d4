/*
 * Keeps one process-wide list of image formats and answers lookups by type code or by file
 * extension. The list fills with the built-in formats on first use, and applications append or
 * remove entries at run time. Lookups scan in insertion order and the first match wins, so an
 * added format with a code or extension already present stays hidden behind the earlier entry.
 * Extension lists are stored as given and split or upper-cased only when asked for.
 */
#include <vexora/codecs/FormatRegistry.h>

#include <algorithm>
#include <cctype>
#include <memory>

namespace vx {

namespace {
// The list holds plain pointers into records held by owned. Each record has its own heap
// allocation, so these pointers survive growth of either vector.
struct Registry {
  std::vector<std::unique_ptr<TVXFileFormatInfo>> owned;
  std::vector<PVXFileFormatInfo> list;
  Registry() {
    static const struct { int t; const char* n; const char* e; } kBuiltIn[] = {
        {1, "TIFF Bitmap", "TIF;TIFF"},
        {2, "CompuServe Bitmap", "GIF"},
        {3, "JPEG Bitmap", "JPG;JPEG;JPE"},
        {4, "PaintBrush", "PCX"},
        {5, "Windows Bitmap", "BMP"},
        {6, "Windows Icon", "ICO"},
        {7, "Windows Cursor", "CUR"},
        {8, "Portable Network Graphics", "PNG"},
        {9, "Windows Metafile", "WMF"},
        {10, "Enhanced Windows Metafile", "EMF"},
    };
    for (const auto& b : kBuiltIn) {
      TVXFileFormatInfo i;
      i.FileType = b.t;
      i.FullName = b.n;
      i.Extensions = b.e;
      Add(i);
    }
  }
  void Add(const TVXFileFormatInfo& i) {
    owned.push_back(std::make_unique<TVXFileFormatInfo>(i));
    list.push_back(owned.back().get());
  }
};

Registry& Reg() {
  static Registry r;
  return r;
}

std::string Upper(std::string s) {
  // toupper is undefined for negative values, which a plain char above 127 can be, hence the cast.
  for (auto& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}
}  // namespace

std::vector<PVXFileFormatInfo>& vxgFileFormats() { return Reg().list; }

PVXFileFormatInfo VXFileFormatGetInfo(int FileType) {
  for (auto* i : Reg().list)
    if (i->FileType == FileType) return i;
  return nullptr;
}

PVXFileFormatInfo VXFileFormatGetInfo2(const std::string& Ext) {
  std::string e = Upper(Ext);
  if (!e.empty() && e[0] == '.') e.erase(0, 1);
  if (e.empty()) return nullptr;
  for (auto* i : Reg().list) {
    std::string list = Upper(i->Extensions);
    size_t start = 0;
    // Compares whole items, never prefixes. For "TIFF" against "TIF;TIFF", the item at 0 to 3
    // fails, then start becomes 4 and the item at 4 to 8 matches.
    while (start <= list.size()) {
      size_t end = list.find(';', start);
      if (end == std::string::npos) end = list.size();
      if (list.compare(start, end - start, e) == 0 && end - start == e.size()) return i;
      start = end + 1;
    }
  }
  return nullptr;
}

void VXRegisterFileFormat(const TVXFileFormatInfo& Info) {
  TVXFileFormatInfo i = Info;
  if (i.FullName.size() > 80) i.FullName.resize(80);
  if (i.Extensions.size() > 80) i.Extensions.resize(80);
  Reg().Add(i);
}

void VXFileFormatAdd(const TVXFileFormatInfo& Info) { VXRegisterFileFormat(Info); }

void VXFileFormatRemove(int FileType) {
  auto& r = Reg();
  for (size_t k = 0; k < r.list.size(); ++k) {
    if (r.list[k]->FileType != FileType) continue;
    PVXFileFormatInfo p = r.list[k];
    r.list.erase(r.list.begin() + static_cast<std::ptrdiff_t>(k));
    // Erasing the owner frees the record, so pointers obtained earlier from a lookup dangle from
    // here on.
    for (size_t o = 0; o < r.owned.size(); ++o)
      if (r.owned[o].get() == p) {
        r.owned.erase(r.owned.begin() + static_cast<std::ptrdiff_t>(o));
        break;
      }
    return;
  }
}

namespace {
std::vector<std::string> SplitExt(const std::string& s) {
  std::vector<std::string> out;
  if (s.empty()) return out;
  size_t start = 0;
  // "JPG;JPEG;JPE" yields three items; a trailing ";" yields a last empty one, which counts too.
  for (;;) {
    size_t end = s.find(';', start);
    out.push_back(s.substr(start, end == std::string::npos ? std::string::npos : end - start));
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return out;
}
}  // namespace

std::string VXFileFormatGetExt(int FileType, int Index) {
  PVXFileFormatInfo i = VXFileFormatGetInfo(FileType);
  if (!i || Index < 0) return "";
  auto items = SplitExt(i->Extensions);
  return static_cast<size_t>(Index) < items.size() ? items[static_cast<size_t>(Index)] : "";
}

int VXFileFormatGetExtCount(int FileType) {
  PVXFileFormatInfo i = VXFileFormatGetInfo(FileType);
  return i ? static_cast<int>(SplitExt(i->Extensions).size()) : 0;
}

std::string VXFirstExtension(const TVXFileFormatInfo& Info) {
  std::string e = Info.Extensions.substr(0, Info.Extensions.find(';'));
  return Upper(e);
}

}  // namespace vx
