#include <vexora/codecs/jpeg/JpegExif.h>

#include <cstring>

namespace vx {

int ExifOrientation(const uint8_t* Data, size_t Size) {
  if (!Data || Size < 6 + 8 || std::memcmp(Data, "Exif\0\0", 6) != 0) return 0;
  const uint8_t* t = Data + 6;  // the embedded TIFF header; offsets count from here
  const size_t n = Size - 6;
  bool le;
  if (t[0] == 'I' && t[1] == 'I') le = true;
  else if (t[0] == 'M' && t[1] == 'M') le = false;
  else return 0;
  auto u16 = [&](size_t o) -> uint32_t { return le ? t[o] | t[o + 1] << 8 : t[o] << 8 | t[o + 1]; };
  auto u32 = [&](size_t o) -> uint32_t {
    return le ? uint32_t(t[o]) | uint32_t(t[o + 1]) << 8 | uint32_t(t[o + 2]) << 16 | uint32_t(t[o + 3]) << 24
              : uint32_t(t[o]) << 24 | uint32_t(t[o + 1]) << 16 | uint32_t(t[o + 2]) << 8 | uint32_t(t[o + 3]);
  };
  if (u16(2) != 42) return 0;
  const uint32_t ifd = u32(4);
  if (ifd < 8 || ifd > n - 2) return 0;
  const uint32_t count = u16(ifd);
  // Only the entries that lie wholly inside the block are looked at.
  const size_t fit = (n - ifd - 2) / 12;
  for (size_t i = 0; i < count && i < fit; ++i) {
    const size_t e = ifd + 2 + 12 * i;
    if (u16(e) != 0x0112) continue;
    if (u16(e + 2) != 3 || u32(e + 4) < 1) return 0;  // SHORT, at least one value
    const uint32_t v = u16(e + 8);
    return v >= 1 && v <= 8 ? static_cast<int>(v) : 0;
  }
  return 0;
}

}  // namespace vx
