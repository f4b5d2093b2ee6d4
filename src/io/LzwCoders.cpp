#include <vexora/io/LzwCoders.h>

#include <vexora/codecs/gif/GifLzw.h>
#include <vexora/codecs/tiff/TiffLzw.h>

#include <mutex>

namespace vx {

namespace {
std::mutex gInstall;

// Writes a hook only when it changes: codecs on other threads read the hooks
// without a lock, and a second installation must not race with them.
template <class F>
void Put(F& Hook, F Value) {
  if (Hook != Value) Hook = Value;
}
}  // namespace

void VXInstallLzwCoders() {
  std::lock_guard<std::mutex> g(gInstall);
  Put(DefGIF_LZWDECOMPFUNC, &GIFLZWDecompress);
  Put(DefGIF_LZWCOMPFUNC, &GIFLZWCompress);
  Put(DefTIFF_LZWDECOMPFUNC, &TIFFLZWDecompress);
  Put(DefTIFF_LZWCOMPFUNC, &TIFFLZWCompress);
}

void VXRemoveLzwCoders() {
  std::lock_guard<std::mutex> g(gInstall);
  DefGIF_LZWDECOMPFUNC = nullptr;
  DefGIF_LZWCOMPFUNC = nullptr;
  DefTIFF_LZWDECOMPFUNC = nullptr;
  DefTIFF_LZWCOMPFUNC = nullptr;
}

}  // namespace vx
