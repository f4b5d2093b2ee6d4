// Helpers of the AVI tests: a scratch folder, peer commands, pixels as
// ffmpeg decodes them, and a small hand-made RIFF builder for recipes.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include <vexora/foundation/VxDefs.h>

namespace avt {

using Bytes = std::vector<uint8_t>;

const std::string& TempDir();
std::string TempPath(const std::string& name);
std::string Quote(const std::string& s);
// Runs a shell command; returns its standard output. Status in *status.
std::string Run(const std::string& cmd, int* status = nullptr);
Bytes ReadFile(const std::string& path);
void WriteFile(const std::string& path, const Bytes& b);

// Frames decoded by ffmpeg as rgb24, each W × H × 3 bytes.
std::vector<Bytes> FfmpegFrames(const std::string& file, int w, int h);
// ffprobe's answers for the first video stream.
struct Probe {
  std::string codec;
  int width = 0, height = 0;
  long frames = -1;
  std::string rate;  // r_frame_rate as "num/den"
};
Probe FfProbe(const std::string& file);

// Largest difference between a bitmap and rgb24 bytes; -1 when sizes differ.
int MaxDiff(vx::TBitmap& b, const Bytes& rgb);

// Little-endian building blocks for hand-made files.
void Put16(Bytes& b, uint32_t v);
void Put32(Bytes& b, uint32_t v);
void Fcc(Bytes& b, const char* f);
// A chunk (id, size, data, pad byte).
void Chunk(Bytes& b, const char* id, const Bytes& data);
// A list (LIST, size, type, children already encoded).
void List(Bytes& b, const char* type, const Bytes& children);
// A 40-byte bitmap header.
Bytes DibHeader(int w, int h, int bits, uint32_t comp, uint32_t clrUsed = 0);
// A whole AVI with one video stream of the given format and frame chunks
// ("00dc"), a legacy index with offsets from the movi list, main header at
// usec per frame and rate/scale as given; keys[k] false flags a delta frame;
// ids[k] replaces "00dc" (e.g. "00pc" for a colour-table change).
Bytes MakeAvi(const Bytes& strf, const std::vector<Bytes>& frames, uint32_t rate, uint32_t scale, int w, int h,
              uint32_t usecPerFrame = 0, const char* handler = "\0\0\0\0", bool withIdx1 = true,
              const std::vector<bool>& keys = {}, const std::vector<std::string>& ids = {});

}  // namespace avt
