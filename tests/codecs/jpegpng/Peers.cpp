#include "Peers.h"

#include <sys/wait.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>

#include <vexora/codecs/jpeg/JpegCodec.h>
#include <vexora/codecs/png/PngCodec.h>
#include <vexora/platform/core/Streams.h>
#include "support/Shell.h"

namespace vxtest {

TempDir::TempDir() {
  char tmpl[] = "/tmp/vx_jpegpng_XXXXXX";
  char* p = mkdtemp(tmpl);
  path_ = p ? p : "/tmp";
}
TempDir::~TempDir() {
  std::error_code ec;
  if (path_ != "/tmp") std::filesystem::remove_all(path_, ec);
}

int Run(const std::string& cmd) {
  int rc = std::system(("( " + cmd + " ) >/dev/null 2>&1").c_str());
  return WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
}

std::string Capture(const std::string& cmd) { return vxtest::ShellOutput(cmd + " 2>/dev/null"); }

std::vector<uint8_t> ReadBytes(const std::string& file) {
  std::ifstream in(file, std::ios::binary);
  return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void WriteBytes(const std::string& file, const std::vector<uint8_t>& bytes) {
  std::ofstream out(file, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

namespace {

struct Cursor {
  const std::vector<uint8_t>& d;
  size_t i = 0;
  void SkipSpace() {
    while (i < d.size()) {
      if (d[i] == '#') {
        while (i < d.size() && d[i] != '\n') ++i;
      } else if (std::isspace(d[i])) {
        ++i;
      } else {
        break;
      }
    }
  }
  long Number() {
    SkipSpace();
    long v = 0;
    while (i < d.size() && std::isdigit(d[i])) v = v * 10 + (d[i++] - '0');
    return v;
  }
  std::string Word() {
    SkipSpace();
    std::string s;
    while (i < d.size() && !std::isspace(d[i])) s += static_cast<char>(d[i++]);
    return s;
  }
};

}  // namespace

Pnm ReadPnm(const std::string& file) {
  Pnm p;
  std::vector<uint8_t> d = ReadBytes(file);
  if (d.size() < 3 || d[0] != 'P') return p;
  const char kind = static_cast<char>(d[1]);
  Cursor c{d, 2};
  if (kind == '7') {
    for (;;) {
      std::string key = c.Word();
      if (key == "ENDHDR" || key.empty()) break;
      if (key == "WIDTH") p.width = static_cast<int>(c.Number());
      else if (key == "HEIGHT") p.height = static_cast<int>(c.Number());
      else if (key == "DEPTH") p.depth = static_cast<int>(c.Number());
      else if (key == "MAXVAL") p.maxval = static_cast<int>(c.Number());
      else if (key == "TUPLTYPE") c.Word();
    }
    ++c.i;
  } else {
    p.width = static_cast<int>(c.Number());
    p.height = static_cast<int>(c.Number());
    p.depth = (kind == '3' || kind == '6') ? 3 : 1;
    p.maxval = (kind == '1' || kind == '4') ? 1 : static_cast<int>(c.Number());
    ++c.i;
  }
  const size_t n = size_t(p.width) * p.height * p.depth;
  p.samples.resize(n);
  if (kind == '4') {
    const size_t rowBytes = (size_t(p.width) + 7) / 8;
    if (c.i + rowBytes * p.height > d.size()) return p;
    for (int y = 0; y < p.height; ++y)
      for (int x = 0; x < p.width; ++x)  // PBM: 1 is black
        p.samples[size_t(y) * p.width + x] = (d[c.i + y * rowBytes + x / 8] & (0x80 >> (x & 7))) ? 0 : 1;
  } else if (kind == '5' || kind == '6' || kind == '7') {
    const int bps = p.maxval > 255 ? 2 : 1;
    if (c.i + n * bps > d.size()) return p;
    for (size_t k = 0; k < n; ++k)
      p.samples[k] = bps == 2 ? (d[c.i + 2 * k] << 8) | d[c.i + 2 * k + 1] : d[c.i + k];
  } else {
    for (size_t k = 0; k < n; ++k) p.samples[k] = static_cast<uint32_t>(c.Number());
    if (kind == '1')
      for (auto& s : p.samples) s = 1 - s;
  }
  p.ok = true;
  return p;
}

void Pnm::RGB8(int x, int y, int& r, int& g, int& b) const {
  const uint32_t* s = &samples[(size_t(y) * width + x) * depth];
  auto scale = [&](uint32_t v) {
    if (maxval == 255) return static_cast<int>(v);
    if (maxval == 65535) return static_cast<int>(v >> 8);
    return static_cast<int>(v * 255 / maxval);
  };
  if (depth >= 3) {
    r = scale(s[0]), g = scale(s[1]), b = scale(s[2]);
  } else {
    r = g = b = scale(s[0]);
  }
}

void TestPixel(int w, int h, int x, int y, uint32_t seed, int& r, int& g, int& b) {
  uint32_t n = (uint32_t(x) * 73856093u) ^ (uint32_t(y) * 19349663u) ^ (seed * 83492791u);
  n ^= n >> 13;
  n *= 0x5bd1e995u;
  n ^= n >> 15;
  const int noise = static_cast<int>(n % 17) - 8;
  r = x * 255 / (w > 1 ? w - 1 : 1);
  g = y * 255 / (h > 1 ? h - 1 : 1);
  b = ((x / 7 + y / 5) % 2) ? 200 : 40;  // hard edges
  r = vx::blimit(r + noise), g = vx::blimit(g - noise), b = vx::blimit(b + noise / 2);
}

void WriteTestPpm(const std::string& file, int w, int h, uint32_t seed) {
  std::ofstream out(file, std::ios::binary);
  out << "P6\n" << w << " " << h << "\n255\n";
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      int r, g, b;
      TestPixel(w, h, x, y, seed, r, g, b);
      out.put(static_cast<char>(r)).put(static_cast<char>(g)).put(static_cast<char>(b));
    }
}

namespace {
template <class F>
void ReadWith(F f, const std::string& file, Decoded& d, bool preview) {
  vx::TFileStream s(file, vx::fmOpenRead);
  vx::TProgressRec pr;
  d.aborting = false;
  pr.Aborting = &d.aborting;
  f(&s, &d.bitmap, d.params, pr, preview);
}
}  // namespace

void ReadJpegFile(const std::string& file, Decoded& d, bool preview) { ReadWith(vx::ReadJPegStream, file, d, preview); }
void ReadPngFile(const std::string& file, Decoded& d, bool preview) { ReadWith(vx::ReadPNGStream, file, d, preview); }

int MaxDiff(const vx::TBitmap& b, const Pnm& p) {
  if (!p.ok || b.Width() != p.width || b.Height() != p.height) return -1;
  int worst = 0;
  for (int y = 0; y < p.height; ++y) {
    const uint8_t* row = b.Scanline(y);
    for (int x = 0; x < p.width; ++x) {
      int r, g, bl;
      p.RGB8(x, y, r, g, bl);
      int br, bg, bb;
      if (b.PixelFormat() == vx::pf1bit) {
        br = bg = bb = (row[x >> 3] & (0x80 >> (x & 7))) ? 255 : 0;
      } else {
        bb = row[3 * x], bg = row[3 * x + 1], br = row[3 * x + 2];
      }
      worst = std::max({worst, std::abs(br - r), std::abs(bg - g), std::abs(bb - bl)});
    }
  }
  return worst;
}

}  // namespace vxtest
