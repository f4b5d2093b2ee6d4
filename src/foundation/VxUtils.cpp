/*
 * Reverses bits through a 256-entry table built at compile time, stores strings as a length
 * followed by their bytes, and converts between bit counts, colour counts and pixel formats. The
 * string writer and reader form a pair, and the reader limits the stored length to what the stream
 * still holds before it allocates. The conversions answer input outside their range with a fixed
 * value such as 0, -1 or pfCustom.
 */
#include <cctype>
#include <vexora/foundation/VxUtils.h>

#include <algorithm>
#include <array>
#include <limits>

namespace vx {

namespace {
constexpr std::array<uint8_t, 256> MakeReversed() {
  std::array<uint8_t, 256> t{};
  for (unsigned v = 0; v < 256; ++v) {
    unsigned r = 0;
    for (int i = 0; i < 8; ++i) r |= ((v >> i) & 1u) << (7 - i);
    t[v] = static_cast<uint8_t>(r);
  }
  return t;
}
}  // namespace

constinit const std::array<uint8_t, 256> kReversedBits = MakeReversed();

void ReverseBits(uint32_t& v) {
  uint32_t x = v;
  // Each byte is reversed by table and moved to the mirrored position, so 0x00000001 becomes
  // 0x80000000.
  v = (static_cast<uint32_t>(kReversedBits[x & 0xFF]) << 24) | (static_cast<uint32_t>(kReversedBits[(x >> 8) & 0xFF]) << 16) |
      (static_cast<uint32_t>(kReversedBits[(x >> 16) & 0xFF]) << 8) | kReversedBits[x >> 24];
}

void ReverseBitsB(uint8_t& b) { b = kReversedBits[b]; }

void SaveStringToStream(TStream* Stream, const std::string& s) {
  Stream->WriteI32LE(static_cast<int32_t>(s.size()));
  Stream->WriteBuffer(s.data(), static_cast<int64_t>(s.size()));
}

bool LoadStringFromStream(TStream* Stream, std::string& s) {
  int32_t len = Stream->ReadI32LE();
  int64_t avail = Stream->Remaining();
  // A stored length of 10 with 4 bytes left gives n = 4: four bytes are read and the result is
  // false.
  int64_t n = len < 0 ? 0 : std::min<int64_t>(len, avail);
  s.assign(static_cast<size_t>(n), '\0');
  if (n > 0) Stream->ReadBuffer(s.data(), n);
  return len >= 0 && n == len;
}

namespace algo {

int GetBitCount(uint32_t mask) {
  // Without a set bit the shift loop below would never end.
  if (mask == 0) return 0;
  while ((mask & 1u) == 0) mask >>= 1;
  int n = 0;
  while (mask & 1u) {
    ++n;
    mask >>= 1;
  }
  return n;
}

int NColToBitsPixel(int64_t n) {
  if (n <= 0) return -1;
  // 2^62 is the largest power of two below INT64_MAX; anything bigger needs 63 bits.
  int b = 0;
  while (b < 63 && (int64_t(1) << b) < n) ++b;
  return b;
}

int64_t GetNumCol(int bits, int samples) {
  if (bits < 0 || samples < 0) return 0;
  int64_t total = static_cast<int64_t>(bits) * samples;
  // 1 << 63 does not fit a signed 64-bit value, so 62 is the largest shift used.
  if (total >= 63) return std::numeric_limits<int64_t>::max();
  return int64_t(1) << total;
}

int Pixelformat2BitCount(TPixelFormat pf) {
  switch (pf) {
    case pf1bit: return 1;
    case pf4bit: return 4;
    case pf8bit: return 8;
    case pf15bit: return 15;
    case pf16bit: return 16;
    case pf24bit: return 24;
    case pf32bit: return 32;
    default: return 0;
  }
}

TPixelFormat Bitcount2Pixelformat(int bits) {
  switch (bits) {
    case 1: return pf1bit;
    case 4: return pf4bit;
    case 8: return pf8bit;
    case 15: return pf15bit;
    case 16: return pf16bit;
    case 24: return pf24bit;
    case 32: return pf32bit;
    default: return pfCustom;
  }
}

int64_t getfilesize(const std::string& FileName) { return FileSize64(FileName); }

std::string LowerFileExt(const std::string& Name) {
  size_t slash = Name.find_last_of("/\\");
  size_t dot = Name.find_last_of('.');
  // A dot before the last slash belongs to a folder, so "a.b/c" has no extension.
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return "";
  std::string e = Name.substr(dot);
  for (auto& c : e) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return e;
}

}  // namespace algo

}  // namespace vx
