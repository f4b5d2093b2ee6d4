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
#include "support/TestFiles.h"
#include "support/TestPixels.h"
#include <vexora/platform/core/ByteOrder.h>
#include <memory>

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

inline Bytes ReadFile(const std::string& f) { return vxtest::ReadBytes(f); }
inline void WriteFile(const std::string& f, const Bytes& b) { vxtest::WriteBytes(f, b); }

// RGB bytes, top row first, of any picture ImageMagick reads (Name may carry
// a format prefix or a frame suffix, "ico:x.ico[1]").
inline Bytes PeerRGB(const std::string& name) {
  return ShOut(std::string(IM()) + " '" + name + "' -alpha off -depth 8 rgb:- 2>/dev/null");
}

// A PNM parsed to RGB.
struct Pnm {
  int w = 0, h = 0;
  Bytes rgb;
};
inline Pnm ParsePnm(const Bytes& b) {
  const vxtest::Pnm p = vxtest::ParsePnm(b);
  return Pnm{p.width, p.height, vxtest::PnmRGB(p)};
}

// RGB bytes of one of our bitmaps, top row first.
inline Bytes OurRGB(const vx::TBitmap& b) { return vxtest::BitmapRGB(b); }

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
inline void WritePpm(const vx::TBitmap& b, const std::string& f) { vxtest::WritePpm(b, f); }

class TempDirTest : public ::testing::Test {
 protected:
  void SetUp() override {
    vx::VXInstallLzwCoders();
    tmp_ = std::make_unique<vxtest::TempDir>();
    dir_ = tmp_->Path();
  }
  void TearDown() override { tmp_.reset(); }
  std::string P(const std::string& name) const { return dir_ + "/" + name; }
  std::unique_ptr<vxtest::TempDir> tmp_;
  std::string dir_;
};

// Little-endian byte pushers for hand-made fixtures.
inline void Put16(Bytes& b, uint32_t v) { vx::PutLE16(b, v); }
inline void Put32(Bytes& b, uint32_t v) { vx::PutLE32(b, v); }
inline void Set32(Bytes& b, size_t at, uint32_t v) { vx::SetLE32(b, at, v); }

}  // namespace vxt
