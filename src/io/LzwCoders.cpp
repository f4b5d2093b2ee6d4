#include <vexora/io/LzwCoders.h>

#include <vexora/codecs/gif/GifLzw.h>
#include <vexora/codecs/tiff/TiffLzw.h>

namespace vx {

void VXInstallLzwCoders() {
  DefGIF_LZWDECOMPFUNC = GIFLZWDecompress;
  DefGIF_LZWCOMPFUNC = GIFLZWCompress;
  DefTIFF_LZWDECOMPFUNC = TIFFLZWDecompress;
  DefTIFF_LZWCOMPFUNC = TIFFLZWCompress;
}

void VXRemoveLzwCoders() {
  DefGIF_LZWDECOMPFUNC = nullptr;
  DefGIF_LZWCOMPFUNC = nullptr;
  DefTIFF_LZWDECOMPFUNC = nullptr;
  DefTIFF_LZWCOMPFUNC = nullptr;
}

}  // namespace vx
