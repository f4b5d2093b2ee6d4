// Helpers of the GIF tests: a scratch folder, peer tools run as
// subprocesses, and giflib's text dump of a GIF parsed into frames.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include <vexora/foundation/VxDefs.h>
#include <vexora/codecs/IOParams.h>

namespace gt {

// A scratch folder for this test process (removed at exit).
const std::string& TempDir();
std::string TempPath(const std::string& name);
// Runs a shell command; returns its standard output. Status receives the
// exit status.
std::string Run(const std::string& cmd, int* status = nullptr);
std::string Quote(const std::string& s);

std::vector<uint8_t> ReadFileBytes(const std::string& path);
void WriteFileBytes(const std::string& path, const std::vector<uint8_t>& bytes);

struct DumpFrame {
  int left = 0, top = 0, width = 0, height = 0;
  bool interlaced = false;
  std::vector<vx::TRGB> localMap;  // empty when the frame has none
  std::vector<uint8_t> index;      // width × height
  bool hasControl = false;
  int disposal = 0, delay = 0, transparent = -1;
};
struct Dump {
  int screenWidth = 0, screenHeight = 0, background = 0;
  std::vector<vx::TRGB> globalMap;
  std::vector<DumpFrame> frames;
  int loop = -1;  // as giflib prints it; -1 without a looping extension
  bool ok = false;
};
// giflib's reading of a GIF ("gifbuild -d"), frame by frame at each frame's own size.
Dump GiflibDump(const std::string& path);

// The fields giftext prints for each frame, and those ImageMagick's
// identify gives (page size, offset, delay, size).
struct FrameFields {
  int screenWidth = 0, screenHeight = 0;
  int left = 0, top = 0, width = 0, height = 0, delay = 0;
  bool interlaced = false, transparent = false;
};
std::vector<FrameFields> GiftextFields(const std::string& path);
std::vector<FrameFields> MagickFields(const std::string& path);

// An RGB picture (red, green, blue bytes, rows top to bottom).
struct Picture {
  int width = 0, height = 0;
  std::vector<uint8_t> rgb;
};
void WritePPM(const std::string& path, const Picture& p);
// ImageMagick's reading of frame Index at its own size.
Picture MagickFrame(const std::string& path, int Index);
// A deterministic picture of at most Colours different colours.
Picture TestPicture(int w, int h, int Colours, unsigned seed);

// Our reader: frame Index of a file. Returns false when it aborted.
bool ReadFrame(const std::string& path, int Index, vx::TBitmap& bmp, vx::TIOParamsVals& params, int& count);
// Colour of a pixel of a 24-bit or 1-bit bitmap.
vx::TRGB PixelOf(vx::TBitmap& bmp, int x, int y);
// The picture of a dumped frame: its palette applied to its indices.
Picture DumpPicture(const Dump& d, const DumpFrame& f);
Picture BitmapPicture(vx::TBitmap& bmp);
// A 24-bit bitmap of the picture.
void ToBitmap(const Picture& p, vx::TBitmap& b);

// A minimal GIF around coded data: header with a global table of the given
// palette (padded to 2^bits), optional graphic control extension, one image.
std::vector<uint8_t> GifContainer(int w, int h, int bits, const std::vector<vx::TRGB>& palette, bool interlaced,
                                  const std::vector<uint8_t>& imageData);

}  // namespace gt
