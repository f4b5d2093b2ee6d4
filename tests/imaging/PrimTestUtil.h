// Small helpers for the primitive tests: deterministic pictures, a scratch
// folder and running peer tools.
#pragma once
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include <unistd.h>

#include <vexora/foundation/VxDefs.h>
#include "support/Shell.h"
#include "support/TestFiles.h"

namespace vxtest {

inline std::filesystem::path ScratchDir(const std::string& name) {
  auto p = std::filesystem::temp_directory_path() / ("vx_prim_" + name + "_" + std::to_string(::getpid()));
  std::filesystem::create_directories(p);
  return p;
}

inline void WriteFile(const std::filesystem::path& p, const std::vector<uint8_t>& bytes) { WriteBytes(p.string(), bytes); }
inline std::vector<uint8_t> ReadFile(const std::filesystem::path& p) { return ReadBytes(p.string()); }

// Runs a shell command, returns its standard output bytes; status in *rc.
inline std::vector<uint8_t> RunCapture(const std::string& cmd, int* rc = nullptr) {
  const std::string out = vxtest::ShellOutput(cmd, rc);
  return std::vector<uint8_t>(out.begin(), out.end());
}

inline void FillRandom(vx::TBitmap& b, uint32_t seed) {
  std::mt19937 rng(seed);
  for (size_t i = 0; i < b.ByteSize(); ++i) b.Bits()[i] = static_cast<uint8_t>(rng());
}

// A smooth colourful picture (gradients plus a little noise).
inline void FillSmooth(vx::TBitmap& b, uint32_t seed) {
  std::mt19937 rng(seed);
  for (int y = 0; y < b.Height(); ++y) {
    uint8_t* p = b.Scanline(y);
    for (int x = 0; x < b.Width(); ++x, p += 3) {
      p[0] = static_cast<uint8_t>((x * 255) / (b.Width() > 1 ? b.Width() - 1 : 1));
      p[1] = static_cast<uint8_t>((y * 255) / (b.Height() > 1 ? b.Height() - 1 : 1));
      p[2] = static_cast<uint8_t>(((x + y) * 97 + static_cast<int>(rng() % 16)) & 255);
    }
  }
}

}  // namespace vxtest
