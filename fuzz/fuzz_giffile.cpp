// File-level GIF insertion (the screen size is read from the file, the frame
// inserted and the looping block added in one edit) on the input as a file.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include <vexora/codecs/IOParams.h>
#include <vexora/io/LzwCoders.h>
#include <vexora/codecs/gif/GifCodec.h>
#include <vexora/platform/core/Exceptions.h>
#include <vexora/platform/core/Streams.h>
#include <vexora/platform/graphics/PixelLimit.h>

using namespace vx;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Pictures of millions of pixels from a few bytes are legal and only slow;
  // a smaller limit keeps the runs fast.
  static const bool limited = (vx::VXSetMaxPixels(uint64_t(1) << 22), true);
  (void)limited;
  static bool installed = (VXInstallLzwCoders(), true);
  (void)installed;
  // In memory-backed /dev/shm where there is one: saves sync to disk, and a
  // loaded machine's disk would time the harness out.
  static const std::string file = std::string(::access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp") +
                                  "/vx_fuzz_giffile_" + std::to_string(::getpid()) + ".gif";
  {
    TMemoryStream m;
    if (size) m.WriteBuffer(data, static_cast<int64_t>(size));
    m.SaveToFile(file);
  }
  TBitmap frame(7, 5, pf1bit);
  frame.SetPixel(2, 2, clWhite);
  TIOParamsVals p;
  p.GIF_ImageIndex = size ? data[0] % 4 : 0;
  p.BitsPerSample = 1;
  bool aborting = false;
  TProgressRec pr;
  pr.Aborting = &aborting;
  try {
    algo::InsertToFileGif(file, &frame, p, pr);
    aborting = false;
    algo::DeleteGifIm(file, 0, true, pr);
  } catch (const EStreamError&) {
  }
  std::remove(file.c_str());
  return 0;
}
