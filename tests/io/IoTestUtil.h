// Helpers of the I/O tests: a temp folder per test, running peer tools,
// reading their raw RGB output, and decoding through our codecs.
#pragma once
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <vexora/io/LzwCoders.h>
#include <vexora/foundation/VxDefs.h>
#include <vexora/codecs/bmp/BmpCodec.h>
#include <vexora/codecs/IOFailure.h>
#include <vexora/codecs/pcx/PcxCodec.h>
#include <vexora/io/VexoraIO.h>
#include <vexora/platform/core/Streams.h>
#include "support/Shell.h"

namespace vxt {

using Bytes = std::vector<uint8_t>;

inline const char* IM() { return "convert-im6.q16"; }

// Exit status of a shell command (stdout/stderr left alone unless redirected).
inline int Sh(const std::string& cmd) {
  int r = std::system(cmd.c_str());
  return WIFEXITED(r) ? WEXITSTATUS(r) : -1;
}

// Stdout of a shell command.
inline Bytes ShOut(const std::string& cmd) {
  const std::string out = vxtest::ShellOutput(cmd);
  return Bytes(out.begin(), out.end());
}

inline Bytes ReadFile(const std::string& f) {
  std::ifstream in(f, std::ios::binary);
  return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}
inline void WriteFile(const std::string& f, const Bytes& b) {
  std::ofstream out(f, std::ios::binary);
  out.write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
}

// RGB bytes, top row first, of any picture ImageMagick reads (Name may carry
// a format prefix or a frame suffix, "ico:x.ico[1]").
inline Bytes PeerRGB(const std::string& name) {
  return ShOut(std::string(IM()) + " '" + name + "' -alpha off -depth 8 rgb:- 2>/dev/null");
}

// A PNM (P4, P5, P6) parsed to RGB.
struct Pnm {
  int w = 0, h = 0;
  Bytes rgb;
};
inline Pnm ParsePnm(const Bytes& b) {
  Pnm r;
  size_t i = 0;
  auto tok = [&]() {
    while (i < b.size()) {
      if (b[i] == '#') {
        while (i < b.size() && b[i] != '\n') ++i;
      } else if (isspace(b[i])) {
        ++i;
      } else {
        break;
      }
    }
    std::string t;
    while (i < b.size() && !isspace(b[i])) t += static_cast<char>(b[i++]);
    return t;
  };
  std::string magic = tok();
  if (magic != "P4" && magic != "P5" && magic != "P6") return r;
  r.w = std::atoi(tok().c_str());
  r.h = std::atoi(tok().c_str());
  int maxv = magic == "P4" ? 1 : std::atoi(tok().c_str());
  ++i;
  (void)maxv;
  for (int y = 0; y < r.h; ++y)
    for (int x = 0; x < r.w; ++x) {
      if (magic == "P6") {
        for (int c = 0; c < 3; ++c) r.rgb.push_back(i < b.size() ? b[i++] : 0);
      } else if (magic == "P5") {
        uint8_t v = i < b.size() ? b[i++] : 0;
        r.rgb.insert(r.rgb.end(), 3, v);
      } else {
        size_t rowBytes = static_cast<size_t>((r.w + 7) / 8);
        size_t at = i + static_cast<size_t>(y) * rowBytes + static_cast<size_t>(x / 8);
        bool black = at < b.size() && ((b[at] >> (7 - x % 8)) & 1);
        r.rgb.insert(r.rgb.end(), 3, black ? 0 : 255);
      }
    }
  return r;
}

// RGB bytes of one of our bitmaps, top row first.
inline Bytes OurRGB(vx::TBitmap& b) {
  Bytes out;
  out.reserve(static_cast<size_t>(b.Width()) * static_cast<size_t>(b.Height()) * 3);
  for (int y = 0; y < b.Height(); ++y) {
    const uint8_t* row = b.Scanline(y);
    for (int x = 0; x < b.Width(); ++x) {
      if (b.PixelFormat() == vx::pf1bit) {
        uint8_t v = ((row[x >> 3] >> (7 - (x & 7))) & 1) ? 255 : 0;
        out.insert(out.end(), 3, v);
      } else {
        out.push_back(row[3 * x + 2]);
        out.push_back(row[3 * x + 1]);
        out.push_back(row[3 * x]);
      }
    }
  }
  return out;
}

// Decodes a file through the component (by extension, or by content).
struct Loaded {
  vx::TBitmap bmp;
  bool aborting = false;
  std::string reason;
  int fileType = 0;
  int bits = 0, spp = 0, pal = 0;
};
inline void Load(const std::string& file, Loaded& L, bool byContent = false, int page = 0) {
  vx::TVexoraIO io;
  io.SetAttachedBitmap(&L.bmp);
  io.IOParams().ICO_ImageIndex = io.IOParams().CUR_ImageIndex = page;
  if (byContent) {
    vx::TFileStream fs(file, vx::fmOpenRead);
    io.LoadFromStream(&fs);
  } else {
    io.LoadFromFile(file);
  }
  L.aborting = io.Aborting();
  L.reason = io.LastError();
  L.fileType = io.IOParams().FileType;
  L.bits = io.IOParams().BitsPerSample;
  L.spp = io.IOParams().SamplesPerPixel;
  L.pal = io.IOParams().ColorMapCount;
}

// A 24-bit picture with smooth ramps, hard edges and a few exact colours.
inline void Pattern(vx::TBitmap& b, int w, int h, int colours = 0) {
  b.SetPixelFormat(vx::pf24bit);
  b.SetSize(w, h);
  for (int y = 0; y < h; ++y) {
    auto* row = reinterpret_cast<vx::TRGB*>(b.Scanline(y));
    for (int x = 0; x < w; ++x) {
      if (colours > 0) {
        int k = (x / 3 + y / 2) % colours;
        row[x] = vx::CreateRGB(static_cast<uint8_t>(k * 37 % 256), static_cast<uint8_t>(255 - k * 16),
                               static_cast<uint8_t>(k * 90 % 256));
      } else {
        row[x] = vx::CreateRGB(static_cast<uint8_t>(x * 255 / (w - 1)), static_cast<uint8_t>(y * 255 / (h - 1)),
                               static_cast<uint8_t>((x ^ y) * 7));
      }
    }
  }
}

// Writes a bitmap as binary PPM (the input peers convert from).
inline void WritePpm(vx::TBitmap& b, const std::string& f) {
  Bytes rgb = OurRGB(b);
  std::string head = "P6\n" + std::to_string(b.Width()) + " " + std::to_string(b.Height()) + "\n255\n";
  Bytes out(head.begin(), head.end());
  out.insert(out.end(), rgb.begin(), rgb.end());
  WriteFile(f, out);
}

class TempDirTest : public ::testing::Test {
 protected:
  void SetUp() override {
    vx::VXInstallLzwCoders();
    char tmpl[] = "/tmp/vxio-XXXXXX";
    dir_ = mkdtemp(tmpl);
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }
  std::string P(const std::string& name) const { return dir_ + "/" + name; }
  std::string dir_;
};

// Little-endian byte pushers for hand-made fixtures.
inline void Put16(Bytes& b, uint32_t v) {
  b.push_back(uint8_t(v));
  b.push_back(uint8_t(v >> 8));
}
inline void Put32(Bytes& b, uint32_t v) {
  Put16(b, v & 0xFFFF);
  Put16(b, v >> 16);
}
inline void Set32(Bytes& b, size_t at, uint32_t v) {
  for (int k = 0; k < 4; ++k) b[at + k] = uint8_t(v >> (8 * k));
}

}  // namespace vxt
