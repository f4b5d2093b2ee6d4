/*
 * Gives the GIF tests views of a file that do not depend on the codec under test, and input to
 * feed it. The programs gifbuild, giftext and ImageMagick run through a shell, and their output is
 * parsed into frames, fields or pixels; the codec itself is called only in ReadFrame. Pixels from
 * either side end up in a Picture, with rows from the top as red, green, blue bytes without
 * padding, so two of them compare directly. TestPicture and GifContainer work the other way and
 * build pictures and files from plain values.
 */
#include "GifTestUtil.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

#include <vexora/codecs/gif/GifCodec.h>
#include <vexora/platform/core/Streams.h>
#include "support/Shell.h"
#include "support/TestFiles.h"

namespace gt {

const std::string& TempDir() { return vxtest::RunTempDir().Path(); }
std::string TempPath(const std::string& name) { return TempDir() + "/" + name; }

std::string Quote(const std::string& s) { return vxtest::ShellQuote(s); }

// The status is optional. What the caller gets is the exit code, already taken out of the shell's
// wait status, so it can be compared with plain numbers.
std::string Run(const std::string& cmd, int* status) {
  int st = -1;
  std::string out = vxtest::ShellOutput(cmd, &st);
  if (status) *status = vxtest::ExitCodeOf(st);
  return out;
}

std::vector<uint8_t> ReadFileBytes(const std::string& path) { return vxtest::ReadBytes(path); }
void WriteFileBytes(const std::string& path, const std::vector<uint8_t>& bytes) { vxtest::WriteBytes(path, bytes); }

// ------------------------------------------------------------------ giflib dump

namespace {
// Single-character pixels of the dump, index 0 to 63.
const std::string kDumpLetters = "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ!\"";

// Reads on from the caller's stream and uses up the lines through "end", so the caller goes on
// behind the block. Entries are appended in order, which makes the position in the vector the
// colour index. The result is false when the text stops before "end".
bool ReadMap(std::istringstream& in, std::vector<vx::TRGB>& map) {
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream ls(line);
    std::string w;
    ls >> w;
    if (w == "end") return true;
    if (w == "rgb") {
      int r, g, b;
      ls >> r >> g >> b;
      map.push_back(vx::CreateRGB(uint8_t(r), uint8_t(g), uint8_t(b)));
    }
  }
  return false;
}
}  // namespace

// The first two words of each line choose what it means, and nested blocks (colour maps, graphic
// control, pixel rows) are read from the same stream inside their branch. Lines that match nothing
// are skipped.
Dump GiflibDump(const std::string& path) {
  Dump d;
  int st = 0;
  std::string text = Run("gifbuild -d " + Quote(path) + " 2>/dev/null", &st);
  if (st != 0) return d;
  std::istringstream in(text);
  std::string line;
  DumpFrame pending;  // graphic control waiting for its frame
  DumpFrame* cur = nullptr;
  while (std::getline(in, line)) {
    std::istringstream ls(line);
    std::string a, b;
    ls >> a >> b;
    if (a == "screen" && b == "width") ls >> d.screenWidth;
    else if (a == "screen" && b == "height") ls >> d.screenHeight;
    else if (a == "screen" && b == "background") ls >> d.background;
    else if (a == "screen" && b == "map") ReadMap(in, d.globalMap);
    else if (a == "netscape" && b == "loop") ls >> d.loop;
    else if (a == "graphics" && b == "control") {
      pending = DumpFrame();
      pending.hasControl = true;
      while (std::getline(in, line)) {
        std::istringstream gs(line);
        std::string k1, k2;
        gs >> k1 >> k2;
        if (k1 == "end") break;
        // The value is the third word for disposal and transparent but the second for delay, where
        // it has already been read into k2.
        if (k1 == "disposal") gs >> pending.disposal;
        else if (k1 == "delay") { pending.delay = std::stoi(k2); }
        else if (k1 == "transparent") gs >> pending.transparent;
      }
    } else if (a == "image" && b == "#") {
      // A control block belongs to the image after it. Clearing pending once it is used keeps its
      // delay and transparency from leaking into a later image without a block.
      d.frames.push_back(pending);
      pending = DumpFrame();
      // Adding a frame can move the whole vector, so the pointer is taken afresh after each
      // push_back.
      cur = &d.frames.back();
    } else if (cur && a == "image" && b == "left") ls >> cur->left;
    else if (cur && a == "image" && b == "top") ls >> cur->top;
    else if (cur && a == "image" && b == "interlaced") cur->interlaced = true;
    else if (cur && a == "image" && b == "map") ReadMap(in, cur->localMap);
    else if (cur && a == "image" && b == "bits") {
      // The line reads width, "by", height and perhaps "hex"; without the last word the string
      // stays empty and pixels are single characters.
      std::string by, hex;
      ls >> cur->width >> by >> cur->height >> hex;
      const bool isHex = hex == "hex";
      // The height is tested before getline, so no line behind the last row is used up.
      for (int y = 0; y < cur->height && std::getline(in, line); ++y) {
        for (int x = 0; x < cur->width; ++x) {
          int v = 0;
          // In hex form each pixel takes two digits: column 3 is at characters 6 and 7. Otherwise
          // the position in kDumpLetters is the index, so the letter a means 10.
          if (isHex) v = std::stoi(line.substr(size_t(x) * 2, 2), nullptr, 16);
          else v = static_cast<int>(kDumpLetters.find(line[size_t(x)]));
          cur->index.push_back(uint8_t(v));
        }
      }
    }
  }
  // Set only here, after gifbuild has succeeded and its text is read to the end.
  d.ok = true;
  return d;
}

// ------------------------------------------------------------------ giftext and identify

std::vector<FrameFields> GiftextFields(const std::string& path) {
  std::vector<FrameFields> frames;
  std::string text = Run("giftext " + Quote(path) + " 2>/dev/null");
  std::istringstream in(text);
  std::string line;
  // giftext prints the control block before the image it applies to, so delay and transparency are
  // held here until the image line arrives.
  int sw = 0, sh = 0, delay = 0;
  bool transparent = false;
  while (std::getline(in, line)) {
    int a, b, c, d;
    if (std::sscanf(line.c_str(), " Screen Size - Width = %d, Height = %d.", &a, &b) == 2) {
      sw = a;
      sh = b;
    } else if (line.find("graphics control") != std::string::npos) {
      delay = 0;
      transparent = false;
    } else if (std::sscanf(line.c_str(), " DelayTime: %d", &a) == 1) {
      delay = a;
    } else if (line.find("Transparency on: yes") != std::string::npos) {
      transparent = true;
    } else if (std::sscanf(line.c_str(), " Image Size - Left = %d, Top = %d, Width = %d, Height = %d.", &a, &b, &c, &d) == 4) {
      FrameFields f;
      f.screenWidth = sw;
      f.screenHeight = sh;
      f.left = a;
      f.top = b;
      f.width = c;
      f.height = d;
      f.delay = delay;
      f.transparent = transparent;
      frames.push_back(f);
      // Back to the defaults, so that an image without a control block reports no delay and no
      // transparency.
      delay = 0;
      transparent = false;
    } else if (!frames.empty() && line.find("Image is Interlaced") != std::string::npos) {
      // This line follows the size line of its image, so it applies to the frame added last.
      frames.back().interlaced = true;
    }
  }
  return frames;
}

// The fields are screen size, offset, delay, then frame size. Offsets are printed with a sign,
// which %d accepts. A line that does not give all seven numbers adds no frame.
std::vector<FrameFields> MagickFields(const std::string& path) {
  std::vector<FrameFields> frames;
  std::istringstream in(Run("identify-im6.q16 -format '%W %H %X %Y %T %w %h\\n' " + Quote(path) + " 2>/dev/null"));
  std::string line;
  while (std::getline(in, line)) {
    FrameFields f;
    if (std::sscanf(line.c_str(), "%d %d %d %d %d %d %d", &f.screenWidth, &f.screenHeight, &f.left, &f.top, &f.delay,
                    &f.width, &f.height) == 7)
      frames.push_back(f);
  }
  return frames;
}

// ------------------------------------------------------------------ pictures

void WritePPM(const std::string& path, const Picture& p) {
  // Binary mode keeps pixel bytes equal to a line break from being translated on some platforms.
  // One line break ends the header, and the pixels follow at once.
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << "P6\n" << p.width << " " << p.height << "\n255\n";
  out.write(reinterpret_cast<const char*>(p.rgb.data()), static_cast<std::streamsize>(p.rgb.size()));
}

Picture MagickFrame(const std::string& path, int Index) {
  Picture p;
  // The index in brackets is quoted together with the path, as the shell would otherwise take the
  // brackets for a file pattern.
  std::string frameArg = Quote(path + "[" + std::to_string(Index) + "]");
  std::string size = Run("identify-im6.q16 -format '%w %h' " + frameArg + " 2>/dev/null");
  std::istringstream ss(size);
  ss >> p.width >> p.height;
  std::string raw = Run("convert-im6.q16 " + frameArg + " -depth 8 rgb:- 2>/dev/null");
  p.rgb.assign(raw.begin(), raw.end());
  return p;
}

Picture TestPicture(int w, int h, int Colours, unsigned seed) {
  Picture p;
  p.width = w;
  p.height = h;
  std::vector<uint8_t> pal(size_t(Colours) * 3);
  unsigned s = seed * 2654435761u + 1;
  // A small generator of its own makes the same seed give the same picture everywhere. The upper
  // bits are used, 0 to 32767, because the low bits of such a generator repeat quickly.
  auto rnd = [&]() { s = s * 1103515245u + 12345u; return (s >> 16) & 0x7FFF; };
  for (int i = 0; i < Colours; ++i) {
    // distinct colours: spread over the cube, never two alike
    pal[size_t(i) * 3] = uint8_t((i * 37 + 11) & 0xFF);
    pal[size_t(i) * 3 + 1] = uint8_t((i * 101 + 50) & 0xFF);
    // Blue is the index itself, so up to 256 colours are certain to differ.
    pal[size_t(i) * 3 + 2] = uint8_t(i);
  }
  // The base index steps every 3 columns and 2 rows: x = 7, y = 4 gives 2 + 2 = 4. About one pixel
  // in four gets a random offset that breaks the run.
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      // runs and patterns, so that coders meet both
      int c = ((x / 3 + y / 2) + (rnd() % 4 == 0 ? int(rnd()) : 0)) % Colours;
      for (int k = 0; k < 3; ++k) p.rgb.push_back(pal[size_t(c) * 3 + size_t(k)]);
    }
  return p;
}

bool ReadFrame(const std::string& path, int Index, vx::TBitmap& bmp, vx::TIOParamsVals& params, int& count) {
  bool aborting = false;
  vx::TProgressRec pr;
  // The codec reports failure through this flag, so the result is its negation. It is a local
  // variable, and pr must not be kept beyond the call.
  pr.Aborting = &aborting;
  params.GIF_ImageIndex = Index;
  vx::ReadGif(path, &bmp, count, params, pr);
  return !aborting;
}

vx::TRGB PixelOf(vx::TBitmap& bmp, int x, int y) {
  // The highest bit is the leftmost pixel: x = 10 is byte 1, mask 0x20. A set bit counts as white
  // whatever the table says. Any other format is read as 24-bit, so only these two may be passed.
  if (bmp.PixelFormat() == vx::pf1bit) {
    bool white = bmp.Scanline(y)[x >> 3] & (0x80 >> (x & 7));
    return white ? vx::CreateRGB(255, 255, 255) : vx::CreateRGB(0, 0, 0);
  }
  return reinterpret_cast<const vx::TRGB*>(bmp.Scanline(y))[x];
}

Picture DumpPicture(const Dump& d, const DumpFrame& f) {
  Picture p;
  p.width = f.width;
  p.height = f.height;
  const auto& map = f.localMap.empty() ? d.globalMap : f.localMap;
  for (uint8_t i : f.index) {
    // An index beyond the map gives a default colour instead of a read past its end.
    vx::TRGB c = i < map.size() ? map[i] : vx::TRGB{};
    p.rgb.push_back(c.r);
    p.rgb.push_back(c.g);
    p.rgb.push_back(c.b);
  }
  return p;
}

Picture BitmapPicture(vx::TBitmap& bmp) {
  Picture p;
  p.width = bmp.Width();
  p.height = bmp.Height();
  for (int y = 0; y < p.height; ++y)
    for (int x = 0; x < p.width; ++x) {
      vx::TRGB c = PixelOf(bmp, x, y);
      p.rgb.push_back(c.r);
      p.rgb.push_back(c.g);
      p.rgb.push_back(c.b);
    }
  return p;
}

void ToBitmap(const Picture& p, vx::TBitmap& b) {
  // Emptied first, so the format change has no old pixels to convert.
  b.SetSize(0, 0);
  b.SetPixelFormat(vx::pf24bit);
  b.SetSize(p.width, p.height);
  for (int y = 0; y < p.height; ++y) {
    vx::TRGB* row = reinterpret_cast<vx::TRGB*>(b.Scanline(y));
    for (int x = 0; x < p.width; ++x) {
      // The source has no row padding, so the offset comes from the width alone: x = 4, y = 2 in a
      // picture 10 wide is (20 + 4) * 3 = 72.
      const uint8_t* s = &p.rgb[(size_t(y) * size_t(p.width) + size_t(x)) * 3];
      row[x] = vx::CreateRGB(s[0], s[1], s[2]);
    }
  }
}

std::vector<uint8_t> GifContainer(int w, int h, int bits, const std::vector<vx::TRGB>& palette, bool interlaced,
                                  const std::vector<uint8_t>& imageData) {
  std::vector<uint8_t> g = {'G', 'I', 'F', '8', '9', 'a'};
  // GIF stores numbers low byte first: 300 becomes 0x2C, 0x01.
  auto u16 = [&](int v) { g.push_back(uint8_t(v)); g.push_back(uint8_t(v >> 8)); };
  u16(w);
  u16(h);
  // The top bit announces a global table, and bits - 1 goes in twice, as colour resolution and as
  // table size; bits = 2 gives 0x91. The fields have three bits, so bits must be 1 to 8.
  g.push_back(uint8_t(0x80 | ((bits - 1) << 4) | (bits - 1)));
  g.push_back(0);
  g.push_back(0);
  // The table must have exactly 2 to the power of bits entries, or the blocks after it would be
  // misread. A short palette is filled up, a long one cut.
  for (int i = 0; i < (1 << bits); ++i) {
    vx::TRGB c = size_t(i) < palette.size() ? palette[size_t(i)] : vx::TRGB{};
    g.push_back(c.r);
    g.push_back(c.g);
    g.push_back(c.b);
  }
  g.push_back(0x2C);
  u16(0);
  u16(0);
  u16(w);
  u16(h);
  g.push_back(interlaced ? 0x40 : 0);
  // Inserted unchanged, so the caller supplies the minimum code size byte, the sub-blocks and the
  // closing zero block.
  g.insert(g.end(), imageData.begin(), imageData.end());
  g.push_back(0x3B);
  return g;
}

}  // namespace gt
