// Little- and big-endian reads and writes of unaligned bytes: the one set
// every file format, block layout and stored record of the library uses.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

namespace vx {

inline uint16_t GetLE16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
inline uint32_t GetLE32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
         (static_cast<uint32_t>(p[3]) << 24);
}
inline uint64_t GetLE64(const uint8_t* p) { return GetLE32(p) | (static_cast<uint64_t>(GetLE32(p + 4)) << 32); }
inline int16_t GetLEi16(const uint8_t* p) { return static_cast<int16_t>(GetLE16(p)); }
inline int32_t GetLEi32(const uint8_t* p) { return static_cast<int32_t>(GetLE32(p)); }
inline float GetLEf32(const uint8_t* p) {
  uint32_t u = GetLE32(p);
  float f;
  std::memcpy(&f, &u, 4);
  return f;
}
inline uint16_t GetBE16(const uint8_t* p) { return static_cast<uint16_t>((p[0] << 8) | p[1]); }
inline uint32_t GetBE32(const uint8_t* p) {
  return (static_cast<uint32_t>(p[0]) << 24) | (static_cast<uint32_t>(p[1]) << 16) |
         (static_cast<uint32_t>(p[2]) << 8) | static_cast<uint32_t>(p[3]);
}

inline void PutLE16(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}
inline void PutLE32(uint8_t* p, uint32_t v) {
  for (int k = 0; k < 4; ++k) p[k] = static_cast<uint8_t>(v >> (8 * k));
}
// Appending forms, for records built in a byte vector.
inline void PutLE16(std::vector<uint8_t>& b, uint32_t v) {
  b.push_back(static_cast<uint8_t>(v));
  b.push_back(static_cast<uint8_t>(v >> 8));
}
inline void PutLE32(std::vector<uint8_t>& b, uint32_t v) {
  for (int k = 0; k < 4; ++k) b.push_back(static_cast<uint8_t>(v >> (8 * k)));
}
inline void PutLE64(std::vector<uint8_t>& b, uint64_t v) {
  PutLE32(b, static_cast<uint32_t>(v));
  PutLE32(b, static_cast<uint32_t>(v >> 32));
}
// Overwrites four bytes at an offset already written (sizes filled in later).
inline void SetLE32(std::vector<uint8_t>& b, size_t At, uint32_t v) { PutLE32(b.data() + At, v); }

}  // namespace vx
