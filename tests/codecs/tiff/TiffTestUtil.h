// Helpers of the TIFF tests: a temporary folder, peer tools run through the
// shell, and our reader's pixels compared with what a peer decodes.
#pragma once
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <vexora/io/LzwCoders.h>
#include <vexora/codecs/tiff/TiffDir.h>
#include <vexora/codecs/tiff/TiffCodec.h>
#include <vexora/codecs/IOParams.h>
#include <vexora/platform/core/Streams.h>
#include "support/Shell.h"
#include "support/TestFiles.h"
#include "support/TestPixels.h"

namespace tifftest {

inline std::string Quote(const std::string& s) { return "'" + s + "'"; }

using vxtest::TempDir;

// Runs a shell command; the test fails when it does not exit 0.
inline bool Sh(const std::string& cmd) {
  int rc = std::system((cmd + " 2>/dev/null").c_str());
  EXPECT_EQ(rc, 0) << cmd;
  return rc == 0;
}

inline std::string Capture(const std::string& cmd) { return vxtest::ShellOutput(cmd); }

inline std::vector<uint8_t> ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

struct Decoded {
  std::unique_ptr<vx::TBitmap> bm = std::make_unique<vx::TBitmap>();
  std::unique_ptr<vx::TIOParamsVals> params = std::make_unique<vx::TIOParamsVals>();
  int pages = 0;
  bool aborting = false;
};

inline void DecodeStream(vx::TStream& s, int index, Decoded& d, bool paramsOnly = false) {
  vx::VXInstallLzwCoders();
  d.params->SetDefaultParams();
  d.params->TIFF_ImageIndex = index;
  vx::TProgressRec pr;
  pr.Aborting = &d.aborting;
  vx::TIFFReadStream(d.bm.get(), &s, d.pages, d.params.get(), pr, paramsOnly);
}

inline Decoded DecodeFile(const std::string& path, int index = 0) {
  Decoded d;
  vx::TMemoryStream s;
  s.LoadFromFile(path);
  DecodeStream(s, index, d);
  return d;
}

// Pixels of the bitmap as R, G, B bytes (1-bit rows: 1 = white).
inline std::vector<uint8_t> RGBOf(vx::TBitmap& bm) {
  std::vector<uint8_t> out;
  out.reserve(static_cast<size_t>(bm.Width()) * bm.Height() * 3);
  for (int y = 0; y < bm.Height(); ++y) {
    const uint8_t* r = bm.Scanline(y);
    for (int x = 0; x < bm.Width(); ++x) {
      if (bm.PixelFormat() == vx::pf1bit) {
        uint8_t v = (r[x >> 3] >> (7 - (x & 7))) & 1 ? 255 : 0;
        out.insert(out.end(), {v, v, v});
      } else {
        out.insert(out.end(), {r[3 * x + 2], r[3 * x + 1], r[3 * x]});
      }
    }
  }
  return out;
}

// What ImageMagick decodes for one page, as 8-bit R, G, B.
inline std::vector<uint8_t> PeerRGB(const std::string& path, int page = 0) {
  std::string out = Capture("convert-im6.q16 " + Quote(path + "[" + std::to_string(page) + "]") +
                            " -alpha off -colorspace sRGB -depth 8 rgb:- 2>/dev/null");
  return std::vector<uint8_t>(out.begin(), out.end());
}

// Largest channel difference, or 999 when sizes differ or nothing was read.
inline int MaxDiff(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
  const int d = a.empty() ? -1 : vxtest::MaxDiff(a, b);
  return d < 0 ? 999 : d;
}

}  // namespace tifftest
