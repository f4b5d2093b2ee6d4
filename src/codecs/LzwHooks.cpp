/*
 * Defines the shared hook pointers, null before any static constructor runs.
 */
#include <vexora/codecs/LzwHooks.h>

namespace vx {

TGIFLZWDecompFunc DefGIF_LZWDECOMPFUNC = nullptr;
TGIFLZWCompFunc DefGIF_LZWCOMPFUNC = nullptr;
TTIFFLZWDecompFunc DefTIFF_LZWDECOMPFUNC = nullptr;
TTIFFLZWCompFunc DefTIFF_LZWCOMPFUNC = nullptr;

}  // namespace vx
