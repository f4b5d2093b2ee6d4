// Content detection: which format a stream or file holds, from its first
// bytes (the 12-byte stream headers, the codecs' own signatures, then the
// registered application formats).
#include <vexora/io/VexoraIO.h>

#include <cstring>

#include <vexora/foundation/VxUtils.h>

#include <vexora/codecs/gif/GifCodec.h>
#include <vexora/codecs/tiff/TiffCodec.h>
#include <vexora/codecs/bmp/BmpCodec.h>
#include <vexora/codecs/IOFailure.h>
#include <vexora/codecs/jpeg/JpegCodec.h>
#include <vexora/codecs/pcx/PcxCodec.h>
#include <vexora/codecs/png/PngCodec.h>
#include <vexora/platform/core/Exceptions.h>

namespace vx {

// Registered formats are asked before the built-in checks, and the first TryFunction that accepts
// the stream decides; 0 means nothing matched.
int FindStreamFormat(TStream* Stream) {
  int64_t pos = 0;
  int result = 0;
  try {
    pos = Stream->Position();
    int64_t size = Stream->Size() - pos;
    auto back = [&] { Stream->SetPosition(pos); };
    // Rewinds on both sides of the probe, so each one starts at the same byte however much the
    // previous one read.
    auto tryFn = [&](auto fn) {
      back();
      bool r = fn(Stream);
      back();
      return r;
    };
    for (PVXFileFormatInfo i : vxgFileFormats()) {
      if (i->TryFunction && tryFn(i->TryFunction)) {
        back();
        return i->FileType;
      }
    }
    // Zero-filled, so a stream with fewer than 16 bytes left leaves zeros behind its data.
    uint8_t b[16] = {};
    back();
    Stream->Read(b, sizeof b);
    back();
    // First match wins, so order matters: the two-byte 0x0A test for PCX is reached only after the
    // longer JFIF, GIF and PCX marks have failed.
    if (tryFn(JpegTryStream)) result = ioJPEG;
    else if (size > 12 && std::memcmp(b, "JFIF\0", 5) == 0) result = ioJPEG;
    else if (size > 13 && std::memcmp(b, "GIF", 3) == 0) result = ioGIF;
    else if (size > 12 && std::memcmp(b, "PCX2\0", 5) == 0) result = ioPCX;
    else if (size > 4 && std::memcmp(b, "PCX\0", 4) == 0) result = ioPCX;
    else if (size > 14 && b[0] == 'B' && b[1] == 'M') result = ioBMP;
    else if (size > 128 && b[0] == 0x0A && b[1] <= 5) result = ioPCX;
    else if (size > 12 && std::memcmp(b, "TIFF\0", 5) == 0) result = ioTIFF;
    else if (size > 8 && ((b[0] == 'I' && b[1] == 'I') || (b[0] == 'M' && b[1] == 'M'))) result = ioTIFF;
    else if (size > 8 && tryFn(IsPNGStream)) result = ioPNG;
    else if (tryFn(ICOTryStream)) result = ioICO;
    else if (tryFn(CURTryStream)) result = ioCUR;
    back();
  } catch (const std::exception&) {
    // Restoring the position can throw as well on a failing stream; that is swallowed so the
    // caller still gets a result.
    try {
      Stream->SetPosition(pos);
    } catch (const std::exception&) {
    }
  }
  return result;
}

int FindFileFormat(const std::string& FileName, bool Verify) {
  int r = 0;
  try {
    TFileStream fs(FileName, fmOpenRead);
    r = FindStreamFormat(&fs);
  } catch (const std::exception&) {
    return 0;
  }
  // With Verify the extension must belong to the detected type: PNG data in a file named x.gif
  // gives 0.
  if (Verify) {
    std::string e = algo::LowerFileExt(FileName);
    // The empty test comes first because substr(1) on an empty string throws, and this code is
    // outside the try block.
    PVXFileFormatInfo info = e.empty() ? nullptr : VXFileFormatGetInfo2(e.substr(1));
    if (!info || info->FileType != r) return 0;
  }
  return r;
}

}  // namespace vx
